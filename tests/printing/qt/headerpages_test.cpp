/*
 * Builds a ruled table of kDataRows rows whose heading row is marked to repeat on each page,
 * prints it through TFastPages into page metafiles, and checks every page. PageTexts plays a page
 * file back onto a recording canvas and keeps each text with its y position, so the test can see
 * that the title is only on the first page, the headings are on every page above the data rows,
 * and the data rows run on from page to page with none skipped. Each page is also rendered to a
 * PNG in the screens folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "grid/range.h"
#include "grid/style.h"
#include "platform/qt/qtcanvas.h"
#include "printing/emf.h"
#include "printing/fastpages.h"
#include "printing/gridprinter.h"
#include "printing/qt/pageoutput.h"
#include "tests/platform/recordingcanvas.h"
#include "tests/printing/printgrid.h"

namespace tarq {
namespace {

// Sets both the grid's height and the final check that the last page ends on the last data row.
constexpr int kDataRows = 100;

// A ruled table of kDataRows rows under a title and one row of column
// headings, the headings repeated on every page.
void MakeTable(TPrintGrid& grid) {
  // Four columns; the rows are the data rows plus the title row and the heading row.
  grid.SetSize(TPoint{4, kDataRows + 2});
  const int widths[] = {260, 120, 120, 120};
  for (int col = 1; col <= 4; ++col) grid.SetColWidth(col, widths[col - 1]);
  // The title spans all four columns of row 1.
  grid.MergeCells(TRect{1, 1, 4, 1});
  TFastRange* title = grid.ObtainCellRange(1, 1);
  title->SetText("Ведомость остатков по статьям");
  title->GetOwnStyle()->Font.SetStyle(fsBold);
  const char* headings[] = {"Наименование", "Код", "На начало", "На конец"};
  for (int col = 1; col <= 4; ++col) {
    TFastRange* cell = grid.ObtainCellRange(col, 2);
    cell->SetText(headings[col - 1]);
    TFastStyle* style = cell->GetOwnStyle();
    style->Font.SetStyle(fsBold);
    style->HAlign = 3;
    style->Borders = {1, 1, 1, 1};
  }
  // headerKind 1 is what TPrintRow::GetPrintHeaderKind reports for row 2, the row the printer is
  // expected to repeat on each page; the title row keeps 0 and so prints only once.
  grid.Row(2).headerKind = 1;
  for (int n = 1; n <= kDataRows; ++n) {
    const int row = n + 2;
    // Values differ by row: row 5 gives "Статья 5", "1005", "185" (5 × 37 % 1000) and "265" (5 ×
    // 53 % 1000).
    const std::string values[] = {"Статья " + std::to_string(n), std::to_string(1000 + n),
                                  std::to_string(n * 37 % 1000), std::to_string(n * 53 % 1000)};
    for (int col = 1; col <= 4; ++col) {
      TFastRange* cell = grid.ObtainCellRange(col, row);
      cell->SetText(values[col - 1]);
      cell->GetOwnStyle()->Borders = {1, 1, 1, 1};
    }
  }
}

struct TTextAt {
  std::string Text;
  int Y;
};

// The grid's texts on a page file, in the page's own drawing order.
std::vector<TTextAt> PageTexts(const std::string& path) {
  const std::vector<uint8_t> data = ReadWholeFile(path);
  TRecordingCanvas canvas;
  PlayEnhMetaFile(canvas, TEmfFile(data), TXForm{});
  std::vector<TTextAt> texts;
  // The y coordinate is read between the first comma and the first quote of each recorded text
  // call, and the text between the first two single quotes.
  for (const std::string& call : canvas.Calls("text ")) {
    const size_t comma = call.find(',');
    const size_t open = call.find('\'');
    texts.push_back({call.substr(open + 1, call.find('\'', open + 1) - open - 1),
                     std::stoi(call.substr(comma + 1, open - comma - 1))});
  }
  return texts;
}

TEST(HeaderPagesTest, EveryPageStartsWithTheColumnHeadings) {
  TPrintGrid grid;
  MakeTable(grid);
  TQtImageCanvas measure(1, 1);
  const std::string folder = std::string(TARQ_BINARY_DIR) + "/test-pages/header-rows";
  TFastPages pages(folder, measure);
  pages.PageNumbers = pnBottomCenter;
  pages.AddComponentTask(std::make_shared<TGridPrinter>(grid), 0, true);
  pages.Start(1);
  pages.Run();
  // Once Run returns, the grid must no longer be in its printing state.
  EXPECT_FALSE(grid.IsPrinting());
  std::vector<std::string> files;
  for (int page = 1; std::filesystem::exists(PageFileName(folder, page)); ++page)
    files.push_back(PageFileName(folder, page));
  // 24-pixel rows on a page of 1047: three pages for the table.
  ASSERT_EQ(files.size(), 3u);
  const std::string screens = std::string(TARQ_BINARY_DIR) + "/screens";
  std::filesystem::create_directories(screens);
  // The last data row number seen on the previous page; the next page must start at lastRow + 1.
  int lastRow = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::vector<TTextAt> texts = PageTexts(files[i]);
    auto at = [&](const std::string& text) {
      return std::find_if(texts.begin(), texts.end(), [&](const TTextAt& t) { return t.Text == text; });
    };
    const bool hasTitle = at("Ведомость остатков по статьям") != texts.end();
    // The title belongs only to the first page; later pages start with the repeated headings.
    EXPECT_EQ(hasTitle, i == 0) << "page " << i + 1;
    const auto heading = at("Наименование");
    ASSERT_NE(heading, texts.end()) << "page " << i + 1;
    // Data rows follow on from the last page, all below the headings.
    int first = 0, last = 0;
    for (const TTextAt& text : texts) {
      if (!text.Text.starts_with("Статья ")) continue;
      const int n = std::stoi(text.Text.substr(std::string("Статья ").size()));
      // Texts come in drawing order, so first is the page's first data row and last ends as its
      // last one.
      if (first == 0) first = n;
      last = n;
      EXPECT_GT(text.Y, heading->Y) << text.Text;
    }
    EXPECT_EQ(first, lastRow + 1) << "page " << i + 1;
    lastRow = last;
    EXPECT_TRUE(RenderPageFile(files[i], 96)
                    .save(QString::fromStdString(screens + "/printing_header_rows_page" + std::to_string(i + 1) + ".png")));
  }
  // Across all pages, every row up to kDataRows was printed.
  EXPECT_EQ(lastRow, kDataRows);
}

}  // namespace
}  // namespace tarq
