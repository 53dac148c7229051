/*
 * Tests TGridPrinter, which splits a grid into bands of rows and pages of columns. Fill builds
 * uniform grids of labelled cells. PrintAll calls BeginPrint, PrintPage until it returns false,
 * and EndPrint. It notes where each page started, from the job's Area.Top and ColPage, and the
 * height it used. The case table gives expected page lists for page sizes, manual breaks and
 * repeating header rows. Further tests read the recorded text calls to see which cells land on
 * which page and where.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "grid/dimension.h"
#include "grid/fastgrid.h"
#include "grid/range.h"
#include "printing/gridprinter.h"
#include "tests/printing/printgrid.h"
#include "tests/platform/recordingcanvas.h"

namespace tarq {
namespace {

// cols x rows cells of 100 wide and 20 high, each holding "col/row"; rows
// print 30 high, the default row height being above what the values need.
void Fill(TFastGrid& grid, int cols, int rows) {
  grid.SetSize(TPoint{cols, rows});
  // The grid's own row heights are set to 20 below, but printing uses 30 per row; the single-page
  // case is the one that uses the grid's own 12 x 20.
  grid.SetDefaultRowHeight(30);
  for (int col = 1; col <= cols; ++col) grid.SetColWidth(col, 100);
  for (int row = 1; row <= rows; ++row) {
    grid.SetRowHeight(row, 20);
    for (int col = 1; col <= cols; ++col)
      grid.ObtainCellRange(col, row)->SetText(std::to_string(col) + "/" + std::to_string(row));
  }
}

struct TText {
  std::string Text;
  int X, Y;
};

// The texts drawn on canvas with where they were drawn.
std::vector<TText> Texts(const TRecordingCanvas& canvas) {
  std::vector<TText> texts;
  for (const std::string& call : canvas.Calls("text ")) {
    TText text{};
    char comma = 0;
    // Recorded text calls look like "text X,Y ... 'text'"; the position is read after the
    // five-character prefix, and the text is taken from between the first pair of quotes.
    std::istringstream(call.substr(5)) >> text.X >> comma >> text.Y;
    const size_t open = call.find('\'');
    text.Text = call.substr(open + 1, call.find('\'', open + 1) - open - 1);
    texts.push_back(text);
  }
  return texts;
}

// Returns the first text with that content, or nullptr.
const TText* Find(const std::vector<TText>& texts, const std::string& text) {
  for (const TText& t : texts)
    if (t.Text == text) return &t;
  return nullptr;
}

// A printed page: the band's first row, its column page, the height used.
struct TPage {
  int Row, ColPage, Height;
  friend bool operator==(const TPage&, const TPage&) = default;
  friend std::ostream& operator<<(std::ostream& out, const TPage& p) {
    return out << "{" << p.Row << "," << p.ColPage << "," << p.Height << "}";
  }
};

// Prints the whole grid and notes every page; the grid is marked as
// printing from BeginPrint to EndPrint.
std::vector<TPage> PrintAll(TFastGrid& grid, bool singlePage = false,
                            std::vector<std::vector<TText>>* texts = nullptr) {
  TGridPrinter printer(grid);
  TPrintOptions options;
  // SinglePage is passed as 1 or 0.
  options.SinglePage = singlePage ? 1 : 0;
  TPrintOptions* job = printer.BeginPrint(&options, 0);
  EXPECT_TRUE(grid.IsPrinting());
  std::vector<TPage> pages;
  // The guard of 200 pages ends the loop if the printer never reports the end.
  for (int guard = 0; guard < 200; ++guard) {
    // The band start and column page are read before PrintPage, which moves the job on to the next
    // page.
    const TPage at{job->Area.Top, job->ColPage, 0};
    TRecordingCanvas canvas;
    int height = 0;
    if (!printer.PrintPage(1, canvas, job, height)) break;
    EXPECT_TRUE(grid.IsPrinting());
    pages.push_back({at.Row, at.ColPage, height});
    if (texts) texts->push_back(Texts(canvas));
  }
  printer.EndPrint(job);
  EXPECT_FALSE(grid.IsPrinting());
  return pages;
}

TEST(GridPrinterTest, BandsAndColumnPagesFallWhereTheyAreCounted) {
  struct Case {
    const char* what;
    int pageWidth, pageHeight;
    std::function<void(TPrintGrid&)> setup;
    bool singlePage;
    std::vector<TPage> pages;
  };
  auto none = [](TPrintGrid&) {};
  auto headerRows = [](TPrintGrid& grid) {
    grid.Row(1).headerKind = 1;
    grid.Row(2).headerKind = 1;
  };
  // 12 rows of 3 columns (see Fill); a band ends before the row that would
  // leave less than 1 pixel of the page.
  const Case cases[] = {
      {"four rows a page", 1000, 150, none, false, {{1, 1, 120}, {5, 1, 120}, {9, 1, 120}}},
      {"five rows a page", 1000, 151, none, false, {{1, 1, 150}, {6, 1, 150}, {11, 1, 60}}},
      {"a manual break starts a page", 1000, 150, [](TPrintGrid& g) { g.GetRow(3).PageBreak = pbManual; }, false,
       {{1, 1, 60}, {3, 1, 120}, {7, 1, 120}, {11, 1, 60}}},
      {"one column a page", 150, 200, none, false,
       {{1, 1, 180}, {1, 2, 180}, {1, 3, 180}, {7, 1, 180}, {7, 2, 180}, {7, 3, 180}}},
      {"two columns, then one", 250, 240, none, false, {{1, 1, 210}, {1, 2, 210}, {8, 1, 150}, {8, 2, 150}}},
      // Rows 1 and 2 print on top of every later band and take its room:
      // two rows of their own fit below them.
      {"header rows repeat on later bands", 1000, 150, headerRows, false,
       {{1, 1, 120}, {5, 1, 120}, {7, 1, 120}, {9, 1, 120}, {11, 1, 120}}},
      {"header rows further down repeat from the band after them", 1000, 150,
       [](TPrintGrid& g) {
         g.Row(3).headerKind = 1;
         g.Row(4).headerKind = 1;
       },
       false, {{1, 1, 120}, {5, 1, 120}, {7, 1, 120}, {9, 1, 120}, {11, 1, 120}}},
      {"a row that ends the block stops the repeat", 1000, 150,
       [&](TPrintGrid& g) {
         headerRows(g);
         g.Row(3).headerKind = 2;
       },
       false, {{1, 1, 120}, {5, 1, 120}, {9, 1, 120}}},
      {"a hidden header row takes no room", 1000, 150,
       [&](TPrintGrid& g) {
         headerRows(g);
         g.GetRow(2).VisibleText = "0";
       },
       false, {{1, 1, 120}, {6, 1, 120}, {9, 1, 120}, {12, 1, 60}}},
      {"a manual break under header rows", 1000, 150,
       [&](TPrintGrid& g) {
         headerRows(g);
         g.GetRow(4).PageBreak = pbManual;
       },
       false, {{1, 1, 90}, {4, 1, 120}, {6, 1, 120}, {8, 1, 120}, {10, 1, 120}, {12, 1, 90}}},
      {"header rows on every column page", 150, 200, [](TPrintGrid& g) { g.Row(1).headerKind = 1; }, false,
       {{1, 1, 180}, {1, 2, 180}, {1, 3, 180}, {7, 1, 180}, {7, 2, 180}, {7, 3, 180}, {12, 1, 60}, {12, 2, 60},
        {12, 3, 60}}},
      {"page header rows only on the first column page", 150, 200, [](TPrintGrid& g) { g.Row(1).headerOrFooter = true; },
       false, {{1, 1, 180}, {1, 2, 150}, {1, 3, 150}, {7, 1, 180}, {7, 2, 180}, {7, 3, 180}}},
      {"a repeated page header row only on the first column page", 150, 200,
       [](TPrintGrid& g) {
         g.Row(1).headerKind = 1;
         g.Row(1).headerOrFooter = true;
       },
       false,
       {{1, 1, 180}, {1, 2, 150}, {1, 3, 150}, {7, 1, 180}, {7, 2, 150}, {7, 3, 150}, {12, 1, 60}, {12, 2, 30},
        {12, 3, 30}}},
      // The grid's own row heights, 12 x 20, on one page however small.
      {"single page", 150, 100, none, true, {{1, 1, 240}}},
      {"a row taller than the page prints cut", 1000, 20, [](TPrintGrid& g) { g.SetSize(TPoint{3, 3}); }, false,
       {{1, 1, 30}, {2, 1, 30}, {3, 1, 30}}},
  };
  for (const Case& c : cases) {
    TPrintGrid grid;
    Fill(grid, 3, 12);
    grid.SetPageWidth(c.pageWidth);
    grid.SetPageHeight(c.pageHeight);
    c.setup(grid);
    EXPECT_EQ(PrintAll(grid, c.singlePage), c.pages) << c.what;
  }
}

TEST(GridPrinterTest, HeaderRowsPrintAboveTheBandOnLaterPages) {
  TPrintGrid grid;
  Fill(grid, 3, 12);
  grid.SetPageWidth(1000);
  grid.SetPageHeight(150);
  grid.Row(1).headerKind = 1;
  grid.Row(2).headerKind = 1;
  std::vector<std::vector<TText>> pages;
  PrintAll(grid, false, &pages);
  ASSERT_GE(pages.size(), 2u);
  // Page 1 holds rows 1 to 4 once each.
  EXPECT_EQ(pages[0].size(), 12u);
  // Page 2: the header rows at the top, rows 5 and 6 below them.
  ASSERT_EQ(pages[1].size(), 12u);
  for (int col = 1; col <= 3; ++col) {
    const std::string c = std::to_string(col) + "/";
    const TText* one = Find(pages[1], c + "1");
    const TText* two = Find(pages[1], c + "2");
    const TText* five = Find(pages[1], c + "5");
    ASSERT_TRUE(one && two && five) << col;
    // Header rows fill the first 60 units, and row 5 follows between 60 and 90.
    EXPECT_LT(one->Y, 30);
    EXPECT_GE(two->Y, 30);
    EXPECT_LT(two->Y, 60);
    EXPECT_GE(five->Y, 60);
    EXPECT_LT(five->Y, 90);
    EXPECT_EQ(Find(pages[1], c + "3"), nullptr);
    EXPECT_EQ(Find(pages[1], c + "7"), nullptr);
  }
}

TEST(GridPrinterTest, EachRowPrintsItsOwnRepeatedColumns) {
  // Column 1 of rows 1 to 3 is repeated on later column pages; rows 4 to 6
  // repeat nothing, so their column pages hold only the page's column.
  TPrintGrid grid;
  Fill(grid, 3, 6);
  // SetLevel(1) on column 1 of rows 1 to 3 makes just those cells repeat on later column pages.
  for (int row = 1; row <= 3; ++row) grid.RangeAt(TPoint{1, row})->SetLevel(1);
  grid.SetPageWidth(150);
  grid.SetPageHeight(1000);
  std::vector<std::vector<TText>> pages;
  // The page height of 1000 holds all six rows, so there is one band over three column pages.
  EXPECT_EQ(PrintAll(grid, false, &pages), (std::vector<TPage>{{1, 1, 180}, {1, 2, 180}, {1, 3, 180}}));
  ASSERT_EQ(pages.size(), 3u);
  for (int page = 2; page <= 3; ++page) {
    const std::vector<TText>& texts = pages[page - 1];
    const std::string c = std::to_string(page) + "/";
    for (int row = 1; row <= 6; ++row) {
      const TText* own = Find(texts, c + std::to_string(row));
      ASSERT_TRUE(own) << page << " " << row;
      const TText* repeated = Find(texts, "1/" + std::to_string(row));
      if (row <= 3) {
        ASSERT_TRUE(repeated) << page << " " << row;
        EXPECT_LT(repeated->X, 100);
        EXPECT_GE(own->X, 100);
      } else {
        EXPECT_EQ(repeated, nullptr) << page << " " << row;
        EXPECT_LT(own->X, 100);
      }
    }
  }
}

TEST(GridPrinterTest, PrintedPagesHoldTheCellsOfTheirBandAndColumns) {
  TFastGrid grid;
  Fill(grid, 3, 12);
  grid.SetPageWidth(150);
  grid.SetPageHeight(200);
  TGridPrinter printer(grid);
  // Without options the printer supplies its own job; the 30 passed in is space already taken at
  // the top of the page.
  TPrintOptions* job = printer.BeginPrint(nullptr, 30);
  TRecordingCanvas first, second;
  int height = 0;
  ASSERT_TRUE(printer.PrintPage(1, first, job, height));
  // The taken top comes first; five rows of 30 fit below it.
  EXPECT_EQ(height, 30 + 5 * 30);
  std::string texts;
  for (const TText& text : Texts(first)) texts += "'" + text.Text + "' ";
  EXPECT_NE(texts.find("'1/1'"), std::string::npos);
  EXPECT_NE(texts.find("'1/5'"), std::string::npos);
  EXPECT_EQ(texts.find("'1/6'"), std::string::npos);
  EXPECT_EQ(texts.find("'2/1'"), std::string::npos);
  height = 0;
  ASSERT_TRUE(printer.PrintPage(2, second, job, height));
  ASSERT_FALSE(Texts(second).empty());
  // The second page is column 2's page of the same band, so it starts with cell 2/1.
  EXPECT_EQ(Texts(second).front().Text, "2/1");
  printer.EndPrint(job);
}

TEST(GridPrinterTest, ABandOfBlankCellsUsesNoHeight) {
  TFastGrid grid;
  grid.SetSize(TPoint{2, 4});
  grid.ObtainCellRange(1, 1)->SetText("");
  grid.ObtainCellRange(2, 4)->SetText("x");
  grid.SetDefaultRowHeight(30);
  grid.SetPageWidth(1000);
  grid.SetPageHeight(70);
  // Rows 1 and 2 hold no printed text and use height 0; rows 3 and 4 take 60, since a third row
  // would need 90 on a 70-high page.
  EXPECT_EQ(PrintAll(grid), (std::vector<TPage>{{1, 1, 0}, {3, 1, 60}}));
}

TEST(GridPrinterTest, TheGridIsNoLongerPrintingWhenAJobIsLeftOpen) {
  TFastGrid grid;
  Fill(grid, 1, 1);
  {
    TGridPrinter printer(grid);
    printer.BeginPrint(nullptr, 0);
    EXPECT_TRUE(grid.IsPrinting());
  }
  // Destroying the printer without EndPrint still clears the grid's printing state.
  EXPECT_FALSE(grid.IsPrinting());
}

}  // namespace
}  // namespace tarq
