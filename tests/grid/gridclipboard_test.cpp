// A block of cells as clipboard text and as HTML tables: the text's tabs
// and line breaks, the sizing row's shares, header rows that start a new
// table and tables without cells of their own left out.
#include "grid/gridclipboard.h"

#include <gtest/gtest.h>

#include "grid/cellhtml.h"
#include "grid/dimension.h"
#include "grid/screencanvas.h"
#include "tests/grid/reportgrid.h"
#include "tests/platform/recordingcanvas.h"

namespace tarq {
namespace {

class THatRow : public TFastRow {
 public:
  using TFastRow::TFastRow;
  bool IsHat() const override { return Hat; }
  bool Hat = false;
};

// A report grid whose rows can be table header rows.
class THatGrid : public TTestRepGrid {
 public:
  THatGrid() { RemakeParts(); }
  std::unique_ptr<TFastRow> CreateRow() override { return std::make_unique<THatRow>(*this); }
  void SetHat(int row) { static_cast<THatRow&>(GetRow(row)).Hat = true; }
};

class GridClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override { SetScreenCanvasMaker([] { return std::make_unique<TRecordingCanvas>(); }); }
  void TearDown() override { SetScreenCanvasMaker(nullptr); }

  TTestRepRange& Put(const TRect& rect, const char* text) { return grid.Put(rect, text); }

  THatGrid grid;
};

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST_F(GridClipboardTest, TextHasATabAfterEachColumnWhereARangeStarts) {
  grid.SetSize(TPoint{5, 5});
  Put({1, 1, 2, 1}, "Показатель");
  Put({3, 1, 3, 1}, "");
  Put({1, 2, 1, 2}, "Строка\r\nвторая").ShowsValueFlag = false;
  Put({2, 2, 2, 2}, "12\r\n5");
  Put({3, 2, 3, 2}, "7");
  Put({5, 2, 5, 2}, "вне");  // outside the copied block
  // Row 3 starts no range, row 4 is hidden.
  Put({1, 4, 1, 4}, "скрыто");
  grid.SetRowVisibility(4, "0");
  EXPECT_EQ(GridClipboardText(grid, TRect{1, 1, 3, 4}),
            "Показатель\t\t-\r\n"
            " Строка\n вторая\t12\n5\t7\r\n");
  // A hidden column gives neither text nor tab.
  grid.SetColVisible(2, false);
  EXPECT_EQ(GridClipboardText(grid, TRect{1, 1, 3, 2}), "Показатель\t-\r\n Строка\n вторая\t7");
}

TEST_F(GridClipboardTest, HeaderRowsAfterBodyRowsStartANewTable) {
  grid.SetSize(TPoint{3, 5});
  grid.SetColWidth(1, 64);
  grid.SetColWidth(2, 64);
  grid.SetColWidth(3, 65);
  Put({1, 1, 3, 1}, "Шапка");
  grid.SetHat(1);
  Put({1, 2, 1, 2}, "a");
  Put({3, 2, 3, 2}, "c");
  grid.SetHat(3);
  Put({1, 3, 3, 3}, "Вторая шапка");
  // Row 4 holds no cell: the second table has no content of its own.
  grid.SetHat(5);
  Put({1, 5, 3, 5}, "Третья шапка");
  const std::string html = GridHtmlTables(grid, TRect{1, 1, 3, 5}, nullptr, 100);
  EXPECT_EQ(Count(html, "<table "), 1u);
  EXPECT_EQ(Count(html, "Вторая шапка"), 0u);
  EXPECT_EQ(Count(html, "Третья шапка"), 0u);
  const std::string sizing = "<td style=\"padding:0px; font-size:1pt\" width=\"";
  // 64 and 65 of 193: 33.16 and 33.68 (rounded).
  EXPECT_EQ(Count(html, sizing + "33.16%\">&nbsp;</td>\r\n"), 2u);
  EXPECT_EQ(Count(html, sizing + "33.68%\">&nbsp;</td>\r\n"), 1u);
  EXPECT_NE(html.find("<thead>\r\n<tr height=\"2px\">\r\n"), std::string::npos);
  EXPECT_NE(html.find("</tr>\r\n<tr><td colspan=\"3\""), std::string::npos);
  // A place without any range is a filler cell.
  EXPECT_NE(html.find("a</td><td style=\"font-size:1pt\">&nbsp;</td><td"), std::string::npos);
  EXPECT_NE(html.find("</thead>\r\n<tbody>\r\n<tr style=\"padding: 0pt 0pt 0pt 0pt;\">"), std::string::npos);
  EXPECT_EQ(html.substr(html.size() - 27), "</tr>\r\n</tbody>\r\n</table>\r\n");

  // With content in row 4 the second table is written too.
  Put({2, 4, 2, 4}, "b");
  const std::string two = GridHtmlTables(grid, TRect{1, 1, 3, 5}, nullptr, 100);
  EXPECT_EQ(Count(two, "<table "), 2u);
  EXPECT_EQ(Count(two, "Вторая шапка"), 1u);
  EXPECT_EQ(Count(two, "Третья шапка"), 0u);
}

TEST_F(GridClipboardTest, StylesGoToTheListWhenGiven) {
  grid.SetSize(TPoint{2, 1});
  Put({1, 1, 1, 1}, "a");
  Put({2, 1, 2, 1}, "b");
  TFastStyles styles;
  const std::string html = GridHtmlTables(grid, TRect{1, 1, 2, 1}, &styles, 120);
  EXPECT_EQ(Count(html, "<td class='mv0'>"), 2u);
  ASSERT_EQ(styles.Count(), 1);
  EXPECT_EQ(styles.GetItem(0).Font.Size(), 12);
}

}  // namespace
}  // namespace tarq
