#include <gtest/gtest.h>

#include "grid/dimension.h"
#include "grid/fastgrid.h"
#include "grid/range.h"
#include "printing/gridprinter.h"
#include "tests/platform/recordingcanvas.h"

namespace tarq {
namespace {

// Where each printed page starts: its first row and column page.
std::vector<std::pair<int, int>> PageStarts(TFastGrid& grid) {
  TGridPrinter printer(grid);
  TRecordingCanvas canvas;
  TPrintOptions* job = printer.BeginPrint(nullptr, 0);
  std::vector<std::pair<int, int>> starts;
  int height = 0;
  for (int guard = 0; guard < 200; ++guard) {
    const std::pair<int, int> at{job->Area.Top, job->ColPage};
    if (!printer.PrintPage(1, canvas, job, height)) break;
    starts.push_back(at);
  }
  printer.EndPrint(job);
  return starts;
}

// Three columns of 100 and 12 rows of the default height 30, every cell
// holding "col/row".
void FillTwelveRows(TFastGrid& grid) {
  grid.SetSize(TPoint{3, 12});
  grid.SetDefaultRowHeight(30);
  for (int col = 1; col <= 3; ++col) grid.SetColWidth(col, 100);
  for (int row = 1; row <= 12; ++row)
    for (int col = 1; col <= 3; ++col)
      grid.ObtainCellRange(col, row)->SetText(std::to_string(col) + "/" + std::to_string(row));
}

TEST(GridPrinterTest, BandsAndColumnPagesFallWhereTheyAreCounted) {
  struct Case {
    const char* what;
    int pageWidth, pageHeight, manualBreak;
    std::vector<std::pair<int, int>> starts;
  };
  // 12 rows that print 30 high (the default row height, above what their
  // values need) and three columns of 100; a band ends before the row that
  // would leave less than 1 pixel of the page.
  const Case cases[] = {
      {"four rows a page", 1000, 150, 0, {{1, 1}, {5, 1}, {9, 1}}},
      {"five rows a page", 1000, 151, 0, {{1, 1}, {6, 1}, {11, 1}}},
      {"a manual break starts a page", 1000, 150, 3, {{1, 1}, {3, 1}, {7, 1}, {11, 1}}},
      {"one column a page", 150, 200, 0, {{1, 1}, {1, 2}, {1, 3}, {7, 1}, {7, 2}, {7, 3}}},
      {"two columns, then one", 250, 240, 0, {{1, 1}, {1, 2}, {8, 1}, {8, 2}}},
  };
  for (const Case& c : cases) {
    TFastGrid grid;
    FillTwelveRows(grid);
    for (int row = 1; row <= 12; ++row) grid.SetRowHeight(row, 20);
    grid.SetPageWidth(c.pageWidth);
    grid.SetPageHeight(c.pageHeight);
    if (c.manualBreak) grid.GetRow(c.manualBreak).PageBreak = pbManual;
    EXPECT_EQ(PageStarts(grid), c.starts) << c.what;
  }
}

TEST(GridPrinterTest, PrintedPagesHoldTheCellsOfTheirBandAndColumns) {
  TFastGrid grid;
  FillTwelveRows(grid);
  grid.SetPageWidth(150);
  grid.SetPageHeight(200);
  TGridPrinter printer(grid);
  TPrintOptions* job = printer.BeginPrint(nullptr, 30);
  TRecordingCanvas first, second;
  int height = 0;
  ASSERT_TRUE(printer.PrintPage(1, first, job, height));
  // The taken top comes first; five rows of 30 fit below it.
  EXPECT_EQ(height, 30 + 5 * 30);
  std::string texts;
  for (const std::string& call : first.Calls("text")) texts += call.substr(call.find('\'')) + " ";
  EXPECT_NE(texts.find("'1/1'"), std::string::npos);
  EXPECT_NE(texts.find("'1/5'"), std::string::npos);
  EXPECT_EQ(texts.find("'1/6'"), std::string::npos);
  EXPECT_EQ(texts.find("'2/1'"), std::string::npos);
  height = 0;
  ASSERT_TRUE(printer.PrintPage(2, second, job, height));
  EXPECT_FALSE(second.Calls("text").empty());
  EXPECT_NE(second.Calls("text").front().find("'2/1'"), std::string::npos);
  printer.EndPrint(job);
}

}  // namespace
}  // namespace tarq
