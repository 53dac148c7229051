// Drawing, printing and measuring of cell ranges, on the recording canvas:
// Times New Roman 10 (height -13) sets 6 pixels a character and lines of 16.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fakerangehost.h"
#include "grid/area.h"
#include "grid/range.h"
#include "grid/style.h"

namespace tarq {
namespace {

using Calls = std::vector<std::string>;

// The font call that selecting the style's font records on the canvas; the vertical-text test
// expects it again after the turned font, once the text is drawn.
const std::string kStyleFont = "font Times New Roman -13 style 0 color 80000008 esc 0/0";

// Count lines of "1" joined by newlines, so Lines(3) is "1\n1\n1". A count of 0 or 1 gives a
// single "1", and each line measures 16 pixels.
std::string Lines(int count) {
  std::string text = "1";
  for (int i = 1; i < count; ++i) text += "\n1";
  return text;
}

TEST(RangeAutoHeightTest, WrapsToTheRangesVisibleColumnsAndStopsAt600) {
  struct TCase {
    const char* name;
    std::vector<int> widths;
    TRect rect;
    int extra;
    std::string text;
    int fontSize;
    int height;
  };
  // At 6 pixels a character the 11 characters take 66 pixels, so 64 pixels split them after "222 "
  // while 128 pixels hold them on one line.
  const std::string wraps = "111 222 333";  // 66 pixels: two lines in 64, one in 128
  // Each height is the lines times 16 plus 6: 2 of top padding, 2 of bottom padding and 2 more. 37
  // lines give 598, just under the cap, and 56 lines give 902, which is cut to 600. A blank value
  // counts no lines and no padding.
  const TCase cases[] = {
      {"blank", {64}, {1, 1, 1, 1}, 0, " \t ", 10, 0},
      {"one line and the padding", {64}, {1, 1, 1, 1}, 0, " 12 ", 10, 16 + 2 + 2 + 2},
      {"in the style's font", {64}, {1, 1, 1, 1}, 0, "12", 20, 30 + 6},
      {"one column", {64}, {1, 1, 1, 1}, 0, wraps, 10, 2 * 16 + 6},
      {"two columns", {64, 64}, {1, 1, 2, 1}, 0, wraps, 10, 16 + 6},
      {"a hidden column counts 0", {64, 0}, {1, 1, 2, 1}, 0, wraps, 10, 2 * 16 + 6},
      {"columns past the grid's last", {64}, {1, 1, 3, 1}, 0, wraps, 10, 2 * 16 + 6},
      {"extra narrows the width", {64, 64}, {1, 1, 2, 1}, 64, wraps, 10, 2 * 16 + 6},
      {"under the limit", {64}, {1, 1, 1, 1}, 0, Lines(37), 10, 37 * 16 + 6},
      {"900 pixels give 600", {64}, {1, 1, 1, 1}, 0, Lines(56), 10, 600},
  };
  // Each case builds its own host, so widths and recorded calls never carry over from the case
  // before.
  for (const TCase& c : cases) {
    TFakeRangeHost grid(3, c.widths);
    TARange range(grid, c.rect);
    range.SetText(c.text);
    // The size is set on the range's own style, so it is that font which measures; size 20 gives
    // lines of 30.
    range.GetOwnStyle()->Font.SetSize(c.fontSize);
    EXPECT_EQ(range.GetAutoHeight(c.extra), c.height) << c.name;
  }
}

TEST(RangeAutoHeightTest, MeasuresOnACanvasOfItsOwn) {
  TFakeRangeHost grid(1, {64});
  TARange range(grid, TRect{1, 1, 1, 1});
  range.SetText("x");
  // SetText may have drawn already, so the canvas is emptied first and only what GetAutoHeight
  // does is checked.
  grid.canvas.calls.clear();
  range.GetAutoHeight(0);
  EXPECT_EQ(grid.measureCanvases, 1);
  EXPECT_EQ(grid.canvas.calls, Calls{});
}

TEST(RangeMeasureTest, WrapsAPixelNarrowerThanAsked) {
  // Below the width of "www" (18) text is not wrapped and counts one line.
  TFakeRangeHost grid(1, {64});
  TARange range(grid, TRect{1, 1, 1, 1});
  TRecordingCanvas canvas;
  // The width asked for is made a pixel narrower: 19 becomes 18, the width of "www", so "1\n2"
  // wraps into two lines (32). 18 becomes 17, below it, so the text counts one line (16).
  EXPECT_EQ(range.MeasureText(canvas, "1\n2", 0, 19), 32);
  EXPECT_EQ(range.MeasureText(canvas, "1\n2", 0, 18), 16);
}

TEST(RangeBackgroundTest, FillsTheCellAndTheSelectedPartApart) {
  struct TCase {
    const char* name;
    bool isCursor, inZone, fixed, selected;
    TColor background;
    TPixelRect selection;
    Calls fills;
  };
  // part lies inside the 20 x 10 cell, and all reaches a pixel past each of its edges.
  const TPixelRect part{5, 2, 15, 8};
  const TPixelRect all{-1, -1, 21, 11};
  // Cell colours are white when plain, F3F3F3 in a zone, and F0F0F0 when fixed, which wins over
  // the zone. The range's own background wins over both. A selected part is F0CAA6, but white
  // under the cursor. The rest of a selected cell is filled as four strips turning round the part
  // (left, top, right, bottom). A strip with no area is left out, and a selection reaching past
  // the cell is cut to it.
  const TCase cases[] = {
      {"plain", false, false, false, false, clNoBackground, {}, {"fill 0,0,20,10 FFFFFF"}},
      {"in a zone", false, true, false, false, clNoBackground, {}, {"fill 0,0,20,10 F3F3F3"}},
      {"fixed before zone", false, true, true, false, clNoBackground, {}, {"fill 0,0,20,10 F0F0F0"}},
      {"own background first", false, true, true, false, 0x00FF00, {}, {"fill 0,0,20,10 00FF00"}},
      {"selected part and four strips", false, true, false, true, clNoBackground, part,
       {"fill 5,2,15,8 F0CAA6", "fill 0,0,5,8 FFFFFF", "fill 5,0,20,2 FFFFFF", "fill 15,2,20,10 FFFFFF",
        "fill 0,8,15,10 FFFFFF"}},
      {"the cursor's part is white", true, false, false, true, clNoBackground, part,
       {"fill 5,2,15,8 FFFFFF", "fill 0,0,5,8 FFFFFF", "fill 5,0,20,2 FFFFFF", "fill 15,2,20,10 FFFFFF",
        "fill 0,8,15,10 FFFFFF"}},
      {"strips of a fixed cell", false, false, true, true, clNoBackground, part,
       {"fill 5,2,15,8 F0CAA6", "fill 0,0,5,8 F0F0F0", "fill 5,0,20,2 F0F0F0", "fill 15,2,20,10 F0F0F0",
        "fill 0,8,15,10 F0F0F0"}},
      {"strips with the own background", false, false, false, true, 0x123456,
       TPixelRect{0, 0, 20, 5}, {"fill 0,0,20,5 F0CAA6", "fill 0,5,20,10 123456"}},
      {"a selection past the cell stays inside it", false, false, false, true, clNoBackground, all,
       {"fill 0,0,20,10 F0CAA6"}},
  };
  for (const TCase& c : cases) {
    TFakeRangeHost grid(1, {64});
    TARange range(grid, TRect{1, 1, 1, 1});
    range.GetOwnStyle()->BgColor = c.background;
    // The fifth argument, false here, is the one that the dots test sets to draw the blue level
    // dots.
    range.DrawBackground(TPixelRect{0, 0, 20, 10}, c.isCursor, c.selection, c.inZone, false, c.fixed, c.selected);
    EXPECT_EQ(grid.canvas.Calls("fill"), c.fills) << c.name;
  }
}

TEST(RangeBackgroundTest, DotsMarkFixedCellsAndCellsWithALevel) {
  TFakeRangeHost grid(1, {64});
  TARange range(grid, TRect{1, 1, 1, 1});
  range.DrawBackground(TPixelRect{0, 0, 12, 12}, false, {}, false, false, true, false);
  // A fixed cell gets four grey dots, placed from the rectangle's top-left corner.
  EXPECT_EQ(grid.canvas.Calls("pixel"),
            (Calls{"pixel 3,3 C0C0C0", "pixel 3,6 C0C0C0", "pixel 6,3 C0C0C0", "pixel 6,6 C0C0C0"}));
  // Cleared so that the second draw's dots are checked alone.
  grid.canvas.calls.clear();
  range.DrawBackground(TPixelRect{10, 20, 26, 36}, false, {}, false, true, false, false);
  EXPECT_EQ(grid.canvas.Calls("pixel"),
            (Calls{"pixel 15,25 0000FF", "pixel 15,30 0000FF", "pixel 20,25 0000FF", "pixel 20,30 0000FF"}));
}

// A range of one 64 x 24 cell drawn into the band rectangle (0, 0, 66, 26):
// the value goes into (3, 3, 63, 23), 60 x 20 pixels.
class RangeContentTest : public ::testing::Test {
 protected:
  RangeContentTest() : range(grid, TRect{1, 1, 1, 1}) {}
  TFastStyle& Style() { return *range.GetOwnStyle(); }
  // Empties the host's canvas, draws with every flag off and the given ellipsis, and returns what
  // was recorded. DrawContent is expected to answer 0 each time.
  Calls Draw(bool ellipsis = false, TPixelRect rect = {0, 0, 66, 26}) {
    grid.canvas.calls.clear();
    EXPECT_EQ(range.DrawContent(rect, false, ellipsis, {}, false, false, false, false), 0);
    return grid.canvas.calls;
  }

  // Declared before range so that it is built first, because range takes it by reference in the
  // constructor.
  TFakeRangeHost grid{1, {64}};
  TARange range;
};

TEST_F(RangeContentTest, DrawsTheValueInTheStylesFontOnAClearBrush) {
  range.SetText("abc");
  // The background fills the band less a pixel on each side (1, 1, 65, 25). The clear brush then
  // leaves the text without its own background, and the 2-pixel padding puts it at (3, 3).
  EXPECT_EQ(Draw(), (Calls{"brush FFFFFF", "fill 1,1,65,25 FFFFFF", kStyleFont, "brush clear",
                           "text 3,3 'abc' clip 3,3,63,23"}));
}

TEST_F(RangeContentTest, AlignsByTheStyle) {
  struct TCase {
    uint8_t hAlign, vAlign;
    const char* text;
  };
  // Alignment values 0 and 1 are left and top. Right is 2: 63 - 18 = 45, "abc" being 18 pixels.
  // Centre is 3: 3 + (60 - 18) / 2 = 24. Bottom is 23 - 16 = 7 and the vertical centre is 3 + (20
  // - 16) / 2 = 5. The clip's top follows the text's top.
  const TCase cases[] = {
      {0, 0, "text 3,3 'abc' clip 3,3,63,23"},  {1, 1, "text 3,3 'abc' clip 3,3,63,23"},
      {2, 0, "text 45,3 'abc' clip 3,3,63,23"}, {3, 0, "text 24,3 'abc' clip 3,3,63,23"},
      {0, 2, "text 3,7 'abc' clip 3,7,63,23"},  {2, 3, "text 45,5 'abc' clip 3,5,63,23"},
  };
  range.SetText("abc");
  for (const TCase& c : cases) {
    Style().HAlign = c.hAlign;
    Style().VAlign = c.vAlign;
    EXPECT_EQ(Draw().back(), c.text) << int(c.hAlign) << " " << int(c.vAlign);
  }
}

TEST_F(RangeContentTest, ABlankValueDrawsTheBackgroundOnly) {
  range.SetText("  ");
  // A value of blanks only selects no font and draws no text.
  EXPECT_EQ(Draw(), (Calls{"brush FFFFFF", "fill 1,1,65,25 FFFFFF"}));
}

TEST_F(RangeContentTest, PaddingComesFromTheStyle) {
  range.SetText("abc");
  Style().SetPadding(TRect{10, 0, 4, 6});
  // Padding counts from the filled rectangle (1, 1, 65, 25): left 1 + 10 = 11, top 1 + 0 = 1,
  // right 65 - 4 = 61, bottom 25 - 6 = 19.
  EXPECT_EQ(Draw().back(), "text 11,1 'abc' clip 11,1,61,19");
}

TEST_F(RangeContentTest, WrappedTextLeavesOutALastLineThatWouldShowInPart) {
  range.SetText("111 222 333");  // two lines at 60 pixels
  Style().SetWordWrap(true);
  // The second line would lie at 19 to 35, past the bottom at 23, so it is left out. With the
  // ellipsis, "..." takes the shown line's trailing space.
  EXPECT_EQ(Draw(false).back(), "text 3,3 '111 222 ' clip 3,3,63,23");
  EXPECT_EQ(Draw(true).back(), "text 3,3 '111 222...' clip 3,3,63,23");
  // The last draw recorded a single text call.
  EXPECT_EQ(grid.canvas.Calls("text").size(), 1u);
  // A taller cell shows both lines.
  Draw(false, TPixelRect{0, 0, 66, 42});
  // At 42 pixels high the clip ends at 39, which holds both lines; the second line starts 16
  // lower, and both lines share one clip.
  EXPECT_EQ(grid.canvas.Calls("text"),
            (Calls{"text 3,3 '111 222 ' clip 3,3,63,39", "text 3,19 '333' clip 3,3,63,39"}));
}

TEST_F(RangeContentTest, TextIsWrappedToTheCellEvenWithoutWordWrap) {
  range.SetText("111 222 333");
  Draw(false, TPixelRect{0, 0, 66, 42});
  EXPECT_EQ(grid.canvas.Calls("text"),
            (Calls{"text 3,3 '111 222 ' clip 3,3,63,39", "text 3,19 '333' clip 3,3,63,39"}));
  // A carriage return asks for the word-break layout too.
  range.SetText("1\r\n2\r\n3");
  Draw();
  // Only the first line fits the 20-pixel height.
  EXPECT_EQ(grid.canvas.Calls("text"), (Calls{"text 3,3 '1' clip 3,3,63,23"}));
}

TEST_F(RangeContentTest, VerticalTextTurnsTheFontForTheDrawingOnly) {
  range.SetText("abc");
  Style().SetVertical(true);
  Style().SetHAlign(3);
  const std::string turned = "font Times New Roman -13 style 0 color 80000008 esc 900/900";
  // The turned font (escapement 900) is selected just for the text, and the style's font is
  // selected again after it.
  EXPECT_EQ(Draw(true), (Calls{"brush FFFFFF", "fill 1,1,65,25 FFFFFF", kStyleFont, "brush clear", turned,
                               "text 3,7 'abc' clip 3,3,63,23", kStyleFont}));
}

TEST_F(RangeContentTest, PrintsWithoutBackgroundOrClipping) {
  TRecordingCanvas page;
  range.SetText("abc");
  Style().SetHAlign(2);
  EXPECT_TRUE(range.PrintCell(page, TPixelRect{0, 0, 66, 26}));
  // A printed cell gets no brush fill and no clip rectangle. Right alignment still places the text
  // at 45.
  EXPECT_EQ(page.calls, (Calls{kStyleFont, "brush clear", "text 45,3 'abc'"}));
  // Printing draws nothing on the grid's own canvas.
  EXPECT_EQ(grid.canvas.calls, Calls{});
}

TEST_F(RangeContentTest, PrintCellTellsWhetherTheCellShowsAnything) {
  struct TCase {
    const char* value;
    uint8_t border;
    bool printed;
    size_t calls;
  };
  // The one range is reused, so each case sets both its text and its right border. An empty value
  // with a border still counts as printed, but records nothing on the page; "x" records the font,
  // the brush and the text.
  for (const TCase& c : {TCase{"", 0, false, 0}, TCase{" ", 0, false, 0}, TCase{"", 3, true, 0},
                         TCase{"x", 0, true, 3}}) {
    TRecordingCanvas page;
    range.SetText(c.value);
    Style().Borders[sdRight] = c.border;
    EXPECT_EQ(range.PrintCell(page, TPixelRect{0, 0, 66, 26}), c.printed) << c.value << int(c.border);
    EXPECT_EQ(page.calls.size(), c.calls) << c.value << int(c.border);
  }
}

TEST_F(RangeContentTest, PrintHeightMeasuresInTheStylesFontAndRestoresTheCanvas) {
  TRecordingCanvas page;
  const TCanvasFont pageFont{.Name = "Arial", .Height = -30};
  page.SetFont(pageFont);
  range.SetText("");
  // An empty value measures 0, padding included.
  EXPECT_EQ(range.GetPrintHeight(page, 64), 0);
  range.SetText("1\n2");
  // The page font of height -30 is not what measures: the style's font gives lines of 16.
  EXPECT_EQ(range.GetPrintHeight(page, 64), 2 * 16 + 6);
  Style().SetPadding(TRect{2, 5, 2, 1});
  EXPECT_EQ(range.GetPrintHeight(page, 64), 2 * 16 + 5 + 1 + 2);
  // The page's font is selected again once measuring is done.
  EXPECT_EQ(page.GetFont(), pageFont);
  // The width given is widened by 2 before the padding comes off and
  // measured a pixel narrower: 21 + 2 - 4 - 1 is 18, the width of "www" from
  // which text wraps; from 20 it is not wrapped and counts one line.
  EXPECT_EQ(range.GetPrintHeight(page, 21), 2 * 16 + 5 + 1 + 2);
  EXPECT_EQ(range.GetPrintHeight(page, 20), 16 + 5 + 1 + 2);
}

}  // namespace
}  // namespace tarq
