// Cells as HTML: the CSS of a style, the list of distinct styles, the "td"
// element of a range and the clipboard's "HTML Format" envelope.
#include "grid/cellhtml.h"

#include <gtest/gtest.h>

#include <functional>

#include "grid/fastgrid.h"
#include "grid/screencanvas.h"
#include "grid/style.h"
#include "tests/grid/reportgrid.h"
#include "tests/grid/testgrid.h"
#include "tests/platform/recordingcanvas.h"

namespace tarq {
namespace {

class CellHtmlTest : public ::testing::Test {
 protected:
  // Makes every canvas the code asks for a recording one, so no screen is needed. TearDown removes
  // the maker again so no other test inherits it.
  void SetUp() override { SetScreenCanvasMaker([] { return std::make_unique<TRecordingCanvas>(); }); }
  void TearDown() override { SetScreenCanvasMaker(nullptr); }

  TTestRepRange& Put(const TRect& rect, const char* text) { return grid.Put(rect, text); }
  // A null clip measures the whole range. A null styles list puts the CSS inline; otherwise the
  // cell gets a class naming the style's index.
  std::string Cell(TFastRange& range, const TRect* clip = nullptr, TFastStyles* styles = nullptr, int zoom = 100) {
    std::string text;
    RangeToHTMLCell(range, zoom, clip, text, styles);
    return text;
  }

  TTestRepGrid grid;
};

TEST_F(CellHtmlTest, StyleToCSSWritesTheDeclarationsInOrder) {
  struct TCase {
    const char* Name;
    std::function<void(TFastStyle&)> Change;
    int Zoom;
    const char* Css;
  };
  // Declarations come in a fixed order: font size, family, colour, borders, padding, weight,
  // style, decoration, text-align, vertical-align. A style colour prints as a decimal number,
  // while a system colour prints as #rrggbb.
  const TCase cases[] = {
      // No borders, left and top alignment: font, colour and padding only.
      {"plain", [](TFastStyle& s) { s.Font.SetColor(0x0000FF); }, 100,
       "font-size:10pt;font-family:Times New Roman;color:255;padding:2pt 2pt 2pt 2pt;"},
      {"no colour of its own", [](TFastStyle& s) { s.Font.SetColor(clNone); }, 100,
       "font-size:10pt;font-family:Times New Roman;padding:2pt 2pt 2pt 2pt;"},
      // A system colour is the colour it stands for (the window text's black,
      // the button face's grey).
      {"system colour", [](TFastStyle&) {}, 100,
       "font-size:10pt;font-family:Times New Roman;color:#000000;padding:2pt 2pt 2pt 2pt;"},
      {"system colours of borders",
       [](TFastStyle& s) {
         s.Font.SetColor(SystemColor(15));
         s.Borders = {1, 0, 0, 0};
         s.BorderColors = {SystemColor(5), 0, 0, 0};
       },
       100,
       "font-size:10pt;font-family:Times New Roman;color:#f0f0f0;"
       "border-left-style:solid;border-left-width:1;border-left-color:#ffffff;"
       "padding:2pt 2pt 2pt 2pt;"},
      {"zoom", [](TFastStyle& s) { s.Font.SetColor(clNone); }, 150,
       "font-size:15pt;font-family:Times New Roman;padding:2pt 2pt 2pt 2pt;"},
      {"bold italic underline, strike-out and background left out",
       [](TFastStyle& s) {
         s.Font.SetColor(clNone);
         s.Font.SetStyle(fsBold | fsItalic | fsUnderline | fsStrikeOut);
         s.BgColor = 0x00FFFF;
       },
       100,
       "font-size:10pt;font-family:Times New Roman;padding:2pt 2pt 2pt 2pt;"
       "font-weight:bold;font-style:italic;text-decoration:underline;"},
      // Left, right, top, bottom; kinds taken modulo 128; 14 and up give nothing.
      {"borders",
       [](TFastStyle& s) {
         s.Font.SetColor(clNone);
         // Left kind 1 with colour 0 gets no colour declaration. Top is 130 mod 128 = 2, which
         // gives solid width 2 with 0x102030 printed as 1056816. Right kind 6 gives double. Bottom
         // kind 14 gives nothing.
         s.Borders = {1, 130, 6, 14};  // left, top, right, bottom
         s.BorderColors = {0, 0x102030, 255, 255};
       },
       100,
       "font-size:10pt;font-family:Times New Roman;"
       "border-left-style:solid;border-left-width:1;"
       "border-right-style:double;border-right-width:1;border-right-color:255;"
       "border-top-style:solid;border-top-width:2;border-top-color:1056816;"
       "padding:2pt 2pt 2pt 2pt;"},
      {"every kind",
       [](TFastStyle& s) {
         s.Font.SetColor(clNone);
         s.Borders = {3, 5, 4, 8};
       },
       100,
       "font-size:10pt;font-family:Times New Roman;"
       "border-left-style:dashed;border-left-width:1;border-right-style:dotted;border-right-width:1;"
       "border-top-style:solid;border-top-width:3;border-bottom-style:dashed;border-bottom-width:2;"
       "padding:2pt 2pt 2pt 2pt;"},
      {"padding and alignments",
       [](TFastStyle& s) {
         s.Font.SetColor(clNone);
         s.Font.SetName("Arial");
         // TRect holds left, top, right, bottom, but CSS padding runs top, right, bottom, left,
         // which gives 2pt 3pt 2pt 3pt.
         s.Padding = TRect{3, 2, 3, 2};
         s.HAlign = 2;
         s.VAlign = 3;
       },
       100, "font-size:10pt;font-family:Arial;padding:2pt 3pt 2pt 3pt;text-align:right;vertical-align:middle;"},
      {"centre and bottom",
       [](TFastStyle& s) {
         s.Font.SetColor(clNone);
         s.HAlign = 3;
         s.VAlign = 2;
       },
       100, "font-size:10pt;font-family:Times New Roman;padding:2pt 2pt 2pt 2pt;text-align:center;vertical-align:bottom;"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFastStyle style;
    c.Change(style);
    EXPECT_EQ(StyleToCSS(style, c.Zoom), c.Css);
  }
}

TEST_F(CellHtmlTest, StylesHoldScaledCopiesOnceEach) {
  TFastStyle plain;
  TFastStyle bold;
  bold.Font.SetStyle(fsBold);
  TFastStyles styles;
  // The stored copy is scaled to 15pt, while plain itself stays at 10pt.
  EXPECT_EQ(styles.AddStyle(plain, 150), 0);
  EXPECT_EQ(styles.GetItem(0).Font.Size(), 15);
  EXPECT_EQ(plain.Font.Size(), 10);
  EXPECT_EQ(styles.AddStyle(bold, 150), 1);
  EXPECT_EQ(styles.AddStyle(plain, 150), 0);
  // The same look at another zoom is another class.
  EXPECT_EQ(styles.AddStyle(plain, 100), 2);
  EXPECT_EQ(styles.IndexOf(bold, 150), 1);
  EXPECT_EQ(styles.IndexOf(bold, 100), -1);
  EXPECT_EQ(styles.Count(), 3);
  styles.Clear();
  EXPECT_EQ(styles.Count(), 0);
  EXPECT_EQ(styles.IndexOf(plain, 150), -1);
}

TEST_F(CellHtmlTest, CellSpansCountVisibleRowsAndPrintedColumnsWithinTheClip) {
  grid.SetSize(TPoint{6, 6});
  TFastRange& merged = Put({1, 1, 3, 3}, "Итого");
  Restyle(merged, [](TFastStyle& s) {
    s.Font.SetColor(clNone);
    s.Font.SetStyle(fsBold);
  });
  const std::string css = "font-size:10pt;font-family:Times New Roman;padding:2pt 2pt 2pt 2pt;font-weight:bold;";
  EXPECT_EQ(Cell(merged), "<td rowspan=\"3\" colspan=\"3\" style='" + css + "'>Итого</td>");
  // The 3 by 3 range at 1..3 cut by a clip starting at column 2, row 2 keeps 2 rows and 2 columns.
  const TRect clip{2, 2, 6, 6};
  EXPECT_EQ(Cell(merged, &clip), "<td rowspan=\"2\" colspan=\"2\" style='" + css + "'>Итого</td>");

  // Hiding one column and one row of the range also brings both spans to 2.
  grid.SetColVisible(2, false);
  grid.SetRowVisibility(3, "0");
  EXPECT_EQ(Cell(merged), "<td rowspan=\"2\" colspan=\"2\" style='" + css + "'>Итого</td>");

  // A two-row range whose second row is hidden has no row span; one whose
  // rows are all hidden a span of 0.
  TFastRange& twoRows = Put({5, 2, 5, 3}, "a");
  // A span of 1 is left out, but a span of 0 is written.
  EXPECT_EQ(Cell(twoRows).substr(0, 10), "<td style=");
  grid.SetRowVisibility(2, "0");
  EXPECT_EQ(Cell(twoRows).substr(0, 18), "<td rowspan=\"0\" st");
}

TEST_F(CellHtmlTest, CellContentAndClasses) {
  grid.SetSize(TPoint{4, 4});
  TTestRepRange& blank = Put({1, 1, 1, 1}, "  ");
  TTestRepRange& caption = Put({2, 1, 2, 1}, "Раздел 1");
  caption.ShowsValueFlag = false;
  TTestRepRange& markup = Put({3, 1, 3, 1}, "a < b & c > d");
  TTestRepRange& other = Put({4, 1, 4, 1}, "x");
  Restyle(other, [](TFastStyle& s) { s.Font.SetStyle(fsItalic); });

  TFastStyles styles;
  // Whitespace-only text prints as "-". The first three cells share class mv0; the italic cell
  // adds mv1.
  EXPECT_EQ(Cell(blank, nullptr, &styles, 150), "<td class='mv0'>-</td>");
  // A range that does not show a value gets a leading &nbsp;.
  EXPECT_EQ(Cell(caption, nullptr, &styles, 150), "<td class='mv0'>&nbsp;Раздел 1</td>");
  // The text stays text.
  EXPECT_EQ(Cell(markup, nullptr, &styles, 150), "<td class='mv0'>a &lt; b &amp; c &gt; d</td>");
  EXPECT_EQ(Cell(other, nullptr, &styles, 150), "<td class='mv1'>x</td>");
  ASSERT_EQ(styles.Count(), 2);
  EXPECT_EQ(styles.GetItem(0).Font.Size(), 15);

  // An empty caption is no value: no "-".
  caption.SetText("");
  EXPECT_EQ(Cell(caption, nullptr, &styles, 150), "<td class='mv0'>&nbsp;</td>");
}

TEST_F(CellHtmlTest, ClipboardEnvelopeGivesTheTotalLengthAsTheFragmentsEnd) {
  std::string fragment;
  for (int i = 0; i < 100; ++i) fragment += "Ж";
  ASSERT_EQ(fragment.size(), 200u);
  std::string text;
  MakeClipboardHTML(fragment, text);
  // The header is 81 bytes with six-digit offsets. StartFragment is 81, and EndFragment is 81 +
  // 200 + 2 = 283, the total length including the trailing CRLF. Lengths count UTF-8 bytes, and
  // each "Ж" is two.
  EXPECT_EQ(text.size(), 283u);
  EXPECT_EQ(text.substr(0, 81),
            "Version:0.9\r\nStartHTML:-1\r\nEndHTML:-1\r\nStartFragment:000081\r\nEndFragment:000283\r\n");
  EXPECT_EQ(text.substr(81), fragment + "\r\n");

  // A fragment whose UTF-8 holds the marker byte 0xB0 ("а" is D0 B0) keeps it.
  MakeClipboardHTML("<td>аааааа</td>", text);
  EXPECT_EQ(text.size(), 81u + 21u + 2u);
  // Bytes 73 to 78 are EndFragment's digits: 81 + 21 + 2 = 104.
  EXPECT_EQ(text.substr(73, 6), "000104");
  EXPECT_EQ(text.substr(81), "<td>аааааа</td>\r\n");
}

}  // namespace
}  // namespace tarq
