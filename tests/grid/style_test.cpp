/*
 * Checks the cell look kept by TFastStyle: a font, a background, padding, per-side borders and
 * border colours, alignment and text flags. The tests cover its defaults, how font size and height
 * follow the pixels per inch, which setters raise OnChange, the SameAs comparison, AssignDiff and
 * MergeChanges, and the XML attribute round trip. They also cover AddUniqueStyle and
 * TFastStyleList, which fold equal looks into one entry and free the duplicate offered.
 * TChangeCounter counts OnChange calls, and TCountedStyle counts destructions through a referenced
 * int.
 */
#include "grid/style.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "fakecellhost.h"
#include "grid/loadparts.h"
#include "grid/screenppi.h"

namespace tarq {
namespace {

// Counts OnChange calls of a style.
struct TChangeCounter {
  // The lambda captures this, so the counter must outlive every change made to the style. It also
  // replaces any OnChange handler already set.
  explicit TChangeCounter(TFastStyle& style) {
    style.OnChange = [this](TFastStyle&) { ++count; };
  }
  int count = 0;
};

TEST(FastStyleTest, StartsWithTheDefaultLook) {
  TFastStyle style;
  EXPECT_FALSE(style.Shared);
  EXPECT_EQ(style.Font.Name(), "Times New Roman");
  EXPECT_EQ(style.Font.Size(), 10);
  // Size 10 at 96 pixels per inch is 10 * 96 / 72 = 13.3 pixels, stored rounded to 13 and negated.
  EXPECT_EQ(style.Font.Height(), -13);
  EXPECT_EQ(style.Font.PixelsPerInch(), 96);
  EXPECT_EQ(style.Font.Color(), clWindowText);
  EXPECT_EQ(style.Font.Charset(), DEFAULT_CHARSET);
  EXPECT_EQ(style.Font.Pitch(), fpDefault);
  EXPECT_EQ(style.Font.Style(), 0);
  EXPECT_EQ(style.BgColor, 0x20000000u);
  EXPECT_EQ(style.Padding, (TRect{2, 2, 2, 2}));
  for (int side = sdLeft; side <= sdBottom; ++side) {
    EXPECT_EQ(style.GetBorder(side), 0);
    EXPECT_EQ(style.GetBorderColor(side), clBlack);
  }
  EXPECT_EQ(style.HAlign, 0);
  EXPECT_EQ(style.VAlign, 0);
  EXPECT_FALSE(style.WordWrap);
  EXPECT_FALSE(style.Vertical);
  EXPECT_EQ(style.GetValueKind(), 0);
  // Starting from "x" shows that GetFormat overwrites its argument rather than appending to it or
  // leaving it alone.
  std::string format = "x";
  style.GetFormat(format);
  EXPECT_EQ(format, "");
}

TEST(FastStyleTest, FontHeightFollowsTheScreenResolution) {
  // The resolution is read when the style is built, so setting it back to 96 right after
  // construction leaves this style at 120 and keeps the default for the other tests.
  SetScreenPixelsPerInch(120);
  TFastStyle style;
  SetScreenPixelsPerInch(96);
  EXPECT_EQ(style.Font.PixelsPerInch(), 120);
  // 10 * 120 / 72 = 16.7, which rounds to 17.
  EXPECT_EQ(style.Font.Height(), -17);
  EXPECT_EQ(style.Font.Size(), 10);
  // A font keeps its height when its resolution changes, so its size moves.
  style.Font.SetPixelsPerInch(72);
  EXPECT_EQ(style.Font.Height(), -17);
  // The size is derived from the kept height: 17 * 72 / 72 = 17.
  EXPECT_EQ(style.Font.Size(), 17);
}

TEST(FastStyleTest, RaisesOnChangeOncePerChangedProperty) {
  TFastStyle style;
  TChangeCounter changes(style);
  style.Font.SetName("Arial");
  style.Font.SetSize(12);
  style.Font.SetStyle(fsBold | fsItalic);
  style.Font.SetColor(0x0000FF);
  EXPECT_EQ(changes.count, 4);
  // Setting what is there already is no change.
  style.Font.SetName("Arial");
  style.Font.SetSize(12);
  style.SetHAlign(0);
  style.SetBorder(sdTop, 0);
  style.SetPadding(TRect{2, 2, 2, 2});
  style.SetWordWrap(false);
  style.SetVertical(false);
  EXPECT_EQ(changes.count, 4);
  style.SetHAlign(3);
  style.SetBorder(sdTop, 5);
  // A side outside sdLeft..sdBottom is neither stored nor reported as a change, so this call adds
  // nothing to the count of 9.
  style.SetBorder(7, 5);  // no such side
  style.SetPadding(TRect{1, 2, 3, 4});
  style.SetWordWrap(true);
  style.SetVertical(true);
  EXPECT_EQ(changes.count, 9);
  EXPECT_EQ(style.GetBorder(sdTop), 5);
  EXPECT_EQ(style.GetBorder(7), 0);
}

TEST(FastStyleTest, CopyingAndReadingRaiseNothing) {
  TFastStyle source;
  source.Font.SetName("Arial");
  source.Font.SetStyle(fsBold);
  source.BgColor = 0x00FF00;
  TFastStyle style;
  TChangeCounter changes(style);
  // AssignDiff with a null base and ReadXMLAttrs both write the font while its notification is
  // held back, so neither raises OnChange.
  style.AssignDiff(source, nullptr);
  TMapAttrs attrs;
  attrs.values = {{"font_name", "Courier New"}, {"font_size", "14"}, {"font_style", "I"}};
  style.ReadXMLAttrs(attrs, gpAll);
  EXPECT_EQ(changes.count, 0);
  EXPECT_EQ(style.Font.Name(), "Courier New");
  // font_style adds its bits to the bold copied from source; it does not replace the style.
  EXPECT_EQ(style.Font.Style(), fsBold | fsItalic);
  // the font is attached again afterwards
  style.Font.SetName("Arial");
  EXPECT_EQ(changes.count, 1);
}

// SameAs scales the argument's size by the percentage: ten at 150 is 15 and matches fifteen, while
// fifteen at 150 is 22.5 and matches no 10. A null argument never matches.
TEST(FastStyleTest, SameAsComparesTheScaledSize) {
  TFastStyle ten, fifteen;
  fifteen.Font.SetSize(15);
  EXPECT_TRUE(fifteen.SameAs(&ten, 150));
  EXPECT_FALSE(ten.SameAs(&fifteen, 150));
  EXPECT_FALSE(ten.SameAs(&fifteen, 100));
  EXPECT_TRUE(ten.SameAs(&ten, 100));
  EXPECT_FALSE(ten.SameAs(nullptr, 100));
}

TEST(FastStyleTest, SameAsSeesEveryPropertyButTheHeight) {
  using TChange = std::function<void(TFastStyle&)>;
  const std::pair<const char*, TChange> changes[] = {
      {"padding", [](TFastStyle& s) { s.Padding.Bottom = 3; }},
      {"background", [](TFastStyle& s) { s.BgColor = clWhite; }},
      {"word wrap", [](TFastStyle& s) { s.WordWrap = true; }},
      {"horizontal alignment", [](TFastStyle& s) { s.HAlign = 2; }},
      {"vertical alignment", [](TFastStyle& s) { s.VAlign = 3; }},
      {"vertical text", [](TFastStyle& s) { s.Vertical = true; }},
      {"border kind", [](TFastStyle& s) { s.Borders[sdRight] = 1; }},
      {"border colour", [](TFastStyle& s) { s.BorderColors[sdBottom] = 0xFF; }},
      {"font resolution", [](TFastStyle& s) { s.Font.SetPixelsPerInch(120); }},
      {"font charset", [](TFastStyle& s) { s.Font.SetCharset(204); }},
      {"font colour", [](TFastStyle& s) { s.Font.SetColor(clBlack); }},
      {"font name case", [](TFastStyle& s) { s.Font.SetName("times new roman"); }},
      {"font pitch", [](TFastStyle& s) { s.Font.SetPitch(1); }},
      {"font size", [](TFastStyle& s) { s.Font.SetSize(11); }},
      {"font style", [](TFastStyle& s) { s.Font.SetStyle(fsStrikeOut); }},
  };
  for (const auto& [what, change] : changes) {
    TFastStyle plain, changed;
    change(changed);
    // Each change alone breaks equality in both directions. The font name is compared with case.
    EXPECT_FALSE(changed.SameAs(&plain, 100)) << what;
    EXPECT_FALSE(plain.SameAs(&changed, 100)) << what;
  }
  // Two heights of one size are the same look.
  TFastStyle a, b;
  a.Font.SetPixelsPerInch(120);
  b.Font.SetPixelsPerInch(120);
  a.Font.SetHeight(-16);
  b.Font.SetHeight(-17);
  // At 120 pixels per inch, 16 * 72 / 120 = 9.6 and 17 * 72 / 120 = 10.2 both round to size 10, so
  // the heights do not matter.
  EXPECT_TRUE(a.SameAs(&b, 100));
}

TEST(FastStyleTest, AssignDiffCopiesOnlyWhatDiffersFromTheBase) {
  TFastStyle base;
  TFastStyle source;
  source.Font.SetStyle(fsBold);
  source.BgColor = 0x00FFFF;
  source.SetBorder(sdLeft, 2);
  TFastStyle target;
  target.Font.SetStyle(fsItalic);
  target.Font.SetName("Arial");
  target.SetBorder(sdBottom, 7);
  target.HAlign = 3;

  // Only what source has that differs from base is copied. The bold bit is OR-ed onto italic, and
  // the background and the left border are copied. The name, the bottom border and HAlign stay,
  // since source equals base there.
  target.AssignDiff(source, &base);
  EXPECT_EQ(target.Font.Style(), fsBold | fsItalic);
  EXPECT_EQ(target.Font.Name(), "Arial");
  EXPECT_EQ(target.BgColor, 0x00FFFFu);
  EXPECT_EQ(target.GetBorder(sdLeft), 2);
  EXPECT_EQ(target.GetBorder(sdBottom), 7);
  EXPECT_EQ(target.HAlign, 3);

  // Without a base everything is copied.
  target.AssignDiff(source, nullptr);
  EXPECT_TRUE(target.SameAs(&source, 100));
  EXPECT_TRUE(source.SameAs(&target, 100));
}

TEST(FastStyleTest, AssignDiffKeepsTheExactHeight) {
  TFastStyle base;
  TFastStyle source;
  source.Font.SetHeight(-14);  // 10.5 points, shown as 11
  TFastStyle target;
  // The height is copied as it is, not recomputed from the rounded size 11, which would give 11 *
  // 96 / 72 = 14.7, so -15.
  target.AssignDiff(source, &base);
  EXPECT_EQ(target.Font.Height(), -14);
  TFastStyle whole;
  whole.AssignDiff(source, nullptr);
  EXPECT_EQ(whole.Font.Height(), -14);
}

TEST(FastStyleTest, MergeChangesWithItselfChangesNothing) {
  TFastStyle style;
  style.Font.SetName("Arial");
  style.BgColor = 0x123456;
  TFastStyle mixed;
  mixed.Font.SetName("Other");
  mixed.BgColor = 0;
  TChangeCounter changes(style);
  // With other being the style itself nothing differs, so nothing from mixed is taken.
  style.MergeChanges(style, mixed);
  EXPECT_EQ(changes.count, 0);
  EXPECT_EQ(style.Font.Name(), "Arial");
  EXPECT_EQ(style.BgColor, 0x123456u);
}

TEST(FastStyleTest, MergeChangesMarksWhatDiffers) {
  TFastStyle style;
  style.Font.SetName("Arial");
  style.Font.SetSize(12);
  style.Font.SetStyle(fsBold | fsUnderline);
  style.BgColor = 0x111111;
  style.VAlign = 2;
  TFastStyle other;  // the default look: differs in name, size, bold, underline, background, valign
  other.VAlign = 2;
  TFastStyle mixed;
  mixed.Font.SetStyle(fsUnderline);
  mixed.BgColor = 0x222222;
  mixed.VAlign = 3;
  TChangeCounter changes(style);
  // Where this style and other differ, the value comes from mixed. The name and height are the
  // exceptions: they become the fixed name Multiply and 0, not mixed's. Style bits are taken one
  // by one: bold differs and mixed has none, so it is cleared; underline differs and mixed has it,
  // so it stays.
  style.MergeChanges(other, mixed);
  EXPECT_EQ(style.Font.Name(), "Multiply");
  EXPECT_EQ(style.Font.Height(), 0);
  EXPECT_EQ(style.Font.Size(), 0);
  EXPECT_EQ(style.Font.Style(), fsUnderline);
  EXPECT_EQ(style.BgColor, 0x222222u);
  EXPECT_EQ(style.VAlign, 2);  // equal to other's: kept
  // height, name and the bold bit changed; the underline bit stayed set
  EXPECT_EQ(changes.count, 3);
}

TEST(FastStyleTest, WritesOnlyWhatDiffersFromTheDefault) {
  TFastStyle defaults;
  TFastStyle style;
  std::string attrs;
  // The output string is replaced, not appended to, which lets attrs be reused for the second
  // write. Equal to defaults, only the id is written.
  style.WriteXMLAttrs(3, defaults, attrs);
  EXPECT_EQ(attrs, " id=\"3\"");

  style.BorderColors[sdTop] = SystemColor(16);
  style.SetBorder(sdLeft, 1);
  style.SetBorder(sdBottom, 13);
  style.BgColor = 0x00F0CAA6;
  style.HAlign = 2;
  style.VAlign = 3;
  style.WordWrap = true;
  style.Padding = TRect{2, 0, 4, 2};
  style.Font.SetColor(0x0000FF);
  style.Font.SetName("Arial \"Narrow\"");
  style.Font.SetSize(12);
  style.Font.SetStyle(fsBold | fsStrikeOut);
  // Padding writes only the sides that differ from the default: top 0 and right 4. font_height
  // comes with font_size: 12 * 96 / 72 = 16. Quotes in the name become &quot; and the style bits
  // become letters, here B and S.
  style.WriteXMLAttrs(1, defaults, attrs);
  EXPECT_EQ(attrs,
            " id=\"1\" color_top=\"-2147483632\" border_left=\"1\" border_bottom=\"13\""
            " bg_color=\"15780518\" halign=\"2\" valign=\"3\" wordwrap=\"1\" span_top=\"0\""
            " span_right=\"4\" font_color=\"255\" font_height=\"-16\""
            " font_name=\"Arial &quot;Narrow&quot;\" font_size=\"12\" font_style=\"BS\"");

  TFastStyle read;
  read.ReadXMLAttrs(TMapAttrs(attrs), gpAll);
  // Reading the written attributes back gives an equal look with the exact height and the
  // unescaped name.
  EXPECT_TRUE(read.SameAs(&style, 100));
  EXPECT_EQ(read.Font.Height(), -16);
  EXPECT_EQ(read.Font.Name(), "Arial \"Narrow\"");
}

TEST(FastStyleTest, ReadsStoredFormsOnTopOfTheCurrentLook) {
  TFastStyle style;
  style.WordWrap = true;
  style.Font.SetStyle(fsItalic);
  TMapAttrs attrs;
  attrs.values = {{"bg_color", "-2147483643"},  // the window colour
                  {"wordwrap", "0"},
                  {"vertical", "1"},
                  {"font_height", "-20"},
                  {"font_size", "8"},
                  {"font_style", "U"},
                  {"color_left", "4294967295"},
                  {"border_right", "x"}};
  // The attributes are read on top of the current look. wordwrap "0" does not clear the flag, and
  // font_style adds to the italic already set. A colour above the signed range is kept as the full
  // unsigned value. The unreadable "x" leaves the right border at 0.
  style.ReadXMLAttrs(attrs, gpAll);
  EXPECT_EQ(style.BgColor, clNoBackground);
  EXPECT_TRUE(style.WordWrap);  // never cleared
  EXPECT_TRUE(style.Vertical);
  EXPECT_EQ(style.Font.Size(), 8);  // the size wins over the height
  EXPECT_EQ(style.Font.Style(), fsItalic | fsUnderline);
  EXPECT_EQ(style.BorderColors[sdLeft], 0xFFFFFFFFu);
  EXPECT_EQ(style.GetBorder(sdRight), 0);

  // A height without a size stays as it is.
  TFastStyle exact;
  TMapAttrs height;
  height.values = {{"font_height", "-14"}};
  // With no font_size the stored height is used directly, not rounded through a size.
  exact.ReadXMLAttrs(height, gpAll);
  EXPECT_EQ(exact.Font.Height(), -14);
}

// A style that reports its own destruction.
struct TCountedStyle : TFastStyle {
  // Holds a reference, so the counter must outlive the style.
  explicit TCountedStyle(int& freed) : freed(freed) {}
  // The override shows that TFastStyle's destructor is virtual, so deleting through a TFastStyle
  // pointer still counts here.
  ~TCountedStyle() override { ++freed; }
  int& freed;
};

TEST(AddUniqueStyleTest, FindsTheLastEqualStyle) {
  int freed = 0;
  TFastStyle first, bold1, bold2;
  bold1.Font.SetStyle(fsBold);
  bold2.Font.SetStyle(fsBold);
  std::vector<TFastStyle*> list{&first, &bold1, &bold2};

  auto* probe = new TCountedStyle(freed);
  probe->Font.SetStyle(fsBold);
  // Both bold entries match, and the index of the later one, 2, is returned. With true the offered
  // style is deleted.
  EXPECT_EQ(AddUniqueStyle(list, probe, true), 2);
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(list.size(), 3u);

  TCountedStyle kept(freed);
  // With false the offered duplicate is left to the caller, so nothing is freed and a stack object
  // may be offered.
  EXPECT_EQ(AddUniqueStyle(list, &kept, false), 0);
  EXPECT_EQ(freed, 1);

  TFastStyle italic;
  italic.Font.SetStyle(fsItalic);
  // A look with no match is appended and its new index returned.
  EXPECT_EQ(AddUniqueStyle(list, &italic, true), 3);
  EXPECT_EQ(list.back(), &italic);
  EXPECT_FALSE(italic.Shared);  // left to the caller

  // An item offered again is found and stays.
  EXPECT_EQ(AddUniqueStyle(list, &italic, true), 3);
  EXPECT_EQ(list.size(), 4u);
}

TEST(FastStyleListTest, SharesEqualLooksAndKeepsItsDefault) {
  int freed = 0;
  // The list takes ownership of the default, keeps it at index 0 and marks it Shared.
  TFastStyleList list(std::make_unique<TCountedStyle>(freed));
  EXPECT_EQ(list.Count(), 1);
  EXPECT_TRUE(list.Default().Shared);

  auto* blue = new TCountedStyle(freed);
  blue->BgColor = 0xFF0000;
  // The list keeps the appended style even with false: it is freed later by KeepDefaultOnly, the
  // third count.
  EXPECT_EQ(list.AddUniqueStyle(blue, false), 1);
  auto* blueAgain = new TCountedStyle(freed);
  blueAgain->BgColor = 0xFF0000;
  EXPECT_EQ(list.AddUniqueStyle(blueAgain, true), 1);
  EXPECT_EQ(freed, 1);
  auto* plain = new TCountedStyle(freed);
  // A look equal to the default resolves to index 0, and the offered copy is freed.
  EXPECT_EQ(list.AddUniqueStyle(plain, true), 0);
  EXPECT_EQ(freed, 2);

  // Every style but the default is freed, and the default stays at index 0.
  list.KeepDefaultOnly();
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(freed, 3);
  EXPECT_EQ(list[0], &list.Default());
}

TEST(FastStyleListTest, FreesItsStyles) {
  int freed = 0;
  {
    TFastStyleList list(std::make_unique<TCountedStyle>(freed));
    auto* red = new TCountedStyle(freed);
    red->BgColor = 0x0000FF;
    list.AddUniqueStyle(red, true);
  }
  // The list's destructor frees its default and the appended red style.
  EXPECT_EQ(freed, 2);
}

}  // namespace
}  // namespace tarq
