// What a page computes and how it is shown: the formula in force for a
// cell, the calculation items of a recalculation, the report caption, the
// plain view and its way back, header and footer forms, and title rows
// that print on the first page only.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/calcitems.h"
#include "core/context.h"
#include "platform/streams.h"
#include "printing/gridprinter.h"
#include "tests/repgrid/demogrid.h"

namespace tarq {
namespace {

class PageViewsTest : public RepGridTest {
 protected:
  void Open(const std::string& path) {
    grid->LoadFromXMLFile(path);
    grid->Entity = "http://www.cbr.ru#1234567890123";
    grid->SetDefaultPeriod("31.12.2024");
    grid->SetWorkMode(wmWork);
  }
  void OpenFixture() {
    Open(RepGridTestData() + "plainview.xmlm");
    grid->modelId = "STR";
  }

  // concept | period | active formula | formulas, in list order.
  std::vector<std::string> Items(const TRect& rect) {
    TCalculateItems items;
    grid->BuildCalculateItems(items, rect);
    std::vector<std::string> out;
    for (int i = 0; i < items.Count(); ++i) {
      const TCalculateItem& item = *items.GetItem(i);
      EXPECT_EQ(item.Context.Entity, grid->Entity);
      out.push_back(item.Concept + "|" + item.Context.Period.GetText() + "|" + item.ActiveFormula + "|" +
                    item.Formulas);
    }
    return out;
  }
  std::vector<std::string> AllItems() { return Items(TRect{1, 1, grid->GetMaxCol(), grid->GetMaxRow()}); }

  std::string GridXML() {
    TMemoryStream stream;
    grid->SaveFragment(stream, TRect{1, 1, grid->GetMaxCol(), grid->GetMaxRow()}, true);
    return std::string(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
  }

  // Per row: its mark, then each cell starting in it as left-right:text:left padding.
  std::vector<std::string> Layout() {
    std::vector<std::string> rows;
    for (int r = 1; r <= grid->GetMaxRow(); ++r) {
      std::string line = std::to_string(grid->RepRow(r)->PlainMark);
      grid->IterateCells(TRect{1, r, grid->GetMaxCol(), r},
                         [&](TXBRLRepGrid&, int, int, TXBRLRepRow&, TXBRLRepRange& cell, void*, bool&) {
                           if (cell.Rect.Left > 3 || cell.GetText().empty()) return;
                           line += " " + std::to_string(cell.Rect.Left) + "-" + std::to_string(cell.Rect.Right) + ":" +
                                   cell.GetText() + ":" + std::to_string(cell.GetStyle().Padding.Left);
                         },
                         nullptr);
      rows.push_back(line);
    }
    return rows;
  }
};

TEST_F(PageViewsTest, FormulaInForceFollowsChoiceAndUserFormula) {
  OpenFixture();
  TXBRLRepRange& machines = Cell(5, 5);
  const TRect at{5, 5, 5, 5};
  EXPECT_EQ(grid->ActiveFormula(machines), "DEM_MACH_A");
  grid->SetDefaultFormula(at, "DEM_MACH_B");
  EXPECT_EQ(grid->ActiveFormulaAt(at), "DEM_MACH_B");
  // A text that is none of the cell's alternatives is not taken.
  grid->SetDefaultFormula(at, "DEM_OTHER");
  EXPECT_EQ(grid->ActiveFormulaAt(at), "DEM_MACH_B");
  grid->UserFormulas.SetValue(machines.GetFactKey(), "dem:Machines = 1");
  grid->SetDefaultFormula(at, "Своя формула");
  EXPECT_EQ(grid->ActiveFormulaAt(at), "dem:Machines = 1");
  // A choice the form no longer offers falls back to the user formula, and
  // without one the cell is not calculated.
  grid->DefaultFormulas.SetValue(machines.GetFactKey(), "DEM_GONE");
  EXPECT_EQ(grid->ActiveFormulaAt(at), "dem:Machines = 1");
  grid->UserFormulas.Clear();
  EXPECT_EQ(grid->ActiveFormulaAt(at), "");
  // A cell without formula calculates its user formula; the empty corner nothing.
  grid->UserFormulas.SetValue(Cell(5, 3).GetFactKey(), "dem:CurrentAssets = 2");
  EXPECT_EQ(grid->ActiveFormulaAt(TRect{5, 3, 5, 3}), "dem:CurrentAssets = 2");
  EXPECT_EQ(grid->ActiveFormulaAt(TRect{2, 7, 2, 7}), "");
}

TEST_F(PageViewsTest, DemoPageYieldsItsCalculationItems) {
  Open(DemoForm("pnl.xmlm"));
  grid->modelId = "PNL";
  EXPECT_TRUE(grid->HasFormulas());
  EXPECT_EQ(AllItems(), (std::vector<std::string>{
                            "dem:GrossProfit|01.01.2024 31.12.2024|DEM_PNL_GROSS|DEM_PNL_GROSS",
                            "dem:GrossProfit|01.01.2023 31.12.2023|DEM_PNL_GROSS|DEM_PNL_GROSS",
                            "dem:NetProfit|01.01.2024 31.12.2024|DEM_PNL_NET|DEM_PNL_NET",
                            "dem:NetProfit|01.01.2023 31.12.2023|DEM_PNL_NET|DEM_PNL_NET",
                        }));
  // Only cells lying wholly in the rectangle's columns.
  EXPECT_EQ(Items(TRect{3, 1, 3, grid->GetMaxRow()}).size(), 2u);
}

TEST_F(PageViewsTest, CalculationItemsLeaveOutWhatIsNotCalculated) {
  OpenFixture();
  // "*" is never calculated; two alternatives calculate the first.
  EXPECT_EQ(AllItems(), (std::vector<std::string>{
                            "dem:Machines|31.12.2024|DEM_MACH_A|DEM_MACH_A,DEM_MACH_B",
                            "dem:NonCurrentAssets|31.12.2024|DEM_NCA|DEM_NCA",
                        }));
  // Two cells of one fact key make one item.
  grid->DuplicateRows(7, 6, 6, 0);
  EXPECT_EQ(AllItems().size(), 2u);
  // A hidden row only when forced; a disabled formula not at all.
  grid->SetRowVisibility(6, "0");
  grid->SetRowVisibility(7, "0");
  EXPECT_EQ(AllItems().size(), 1u);
  grid->RepRow(7)->ForceCalculate = true;
  EXPECT_EQ(AllItems().size(), 2u);
  Cell(5, 5).SetFormulaDisabled(true);
  EXPECT_EQ(AllItems(), (std::vector<std::string>{"dem:NonCurrentAssets|31.12.2024|DEM_NCA|DEM_NCA"}));
  // A user formula makes a plain cell calculated.
  grid->UserFormulas.SetValue(Cell(5, 4).GetFactKey(), "dem:Buildings = 3");
  EXPECT_EQ(AllItems().front(), "dem:Buildings|31.12.2024|dem:Buildings = 3|");
}

TEST_F(PageViewsTest, ReportCaptionReplacesTheTitle) {
  OpenFixture();
  EXPECT_EQ(grid->GetXbrlRole(), "Структура имущества");
  grid->SetXbrlRole("Имущество\r\nна конец года");
  EXPECT_EQ(grid->GetXbrlRole(), "Имущество\r\nна конец года");
  EXPECT_EQ(Cell(1, 1).GetText(), "Имущество\r\nна конец года");
  // Without a caption nothing is replaced: empty cells stay empty.
  grid->Attributes.Clear();
  grid->SetXbrlRole("Новая");
  EXPECT_EQ(Cell(1, 1).GetText(), "Имущество\r\nна конец года");
  EXPECT_EQ(Cell(4, 3).GetText(), "");
  EXPECT_EQ(grid->GetXbrlRole(), "Новая");
}

TEST_F(PageViewsTest, OnlyFilledLinesHidesEmptyConceptRows) {
  OpenFixture();
  Cell(5, 4).SetText("100");
  grid->SetOnlyFilledLines(true);
  EXPECT_TRUE(grid->RepRow(1)->GetVisible());  // title
  EXPECT_TRUE(grid->RepRow(4)->GetVisible());
  EXPECT_FALSE(grid->RepRow(5)->GetVisible());
  grid->SetOnlyFilledLines(false);
  EXPECT_TRUE(grid->RepRow(5)->GetVisible());
}

TEST_F(PageViewsTest, PlainViewFoldsCaptionsAndComesBack) {
  OpenFixture();
  grid->SetPageWidth(680);
  Cell(5, 4).SetText("100");
  const std::string before = GridXML();
  const std::vector<int> widths{grid->GetColWidth(1), grid->GetColWidth(2), grid->GetColWidth(3)};

  grid->SetPlainView(true);
  EXPECT_TRUE(grid->PlainView);
  EXPECT_EQ(Layout(), (std::vector<std::string>{
                          "0 1-5:Структура имущества:2",
                          "0 1-3:Наименование показателя:2",
                          "4 1-3:Активы:2",
                          "-1 1-3:Оборотные активы:22",
                          "3 1-3:Внеоборотные активы:22",
                          "-2 1-3:Здания:42",
                          "-2 1-3:Машины:42",
                          "-2 1-3:Итого внеоборотных:42",
                          "0 1-3:Итого активов:2",
                      }));
  EXPECT_FALSE(grid->IsColVisible(2));
  EXPECT_FALSE(grid->IsColVisible(3));
  EXPECT_EQ(grid->GetColWidth(1), widths[0] + widths[1] + widths[2]);
  EXPECT_EQ(Cell(5, 6).GetText(), "100");
  EXPECT_FALSE(grid->CanUndo());

  grid->SetPlainView(false);
  EXPECT_EQ(GridXML(), before);
  EXPECT_EQ(grid->RepCol(1)->FullWidth, widths[0] + widths[1] + widths[2]);
  // The second time the first column takes the width it had in the plain view.
  grid->SetColWidth(1, 100);
  grid->SetPlainView(true);
  EXPECT_EQ(grid->GetColWidth(1), widths[0] + widths[1] + widths[2]);
  grid->SetPlainView(false);
  EXPECT_EQ(grid->GetColWidth(1), 100);
}

TEST_F(PageViewsTest, PlainViewWidthStaysWithinThePage) {
  OpenFixture();
  grid->SetPageWidth(250);
  grid->SetPlainView(true);
  EXPECT_EQ(grid->GetColWidth(1), 240);
  // Cleared, the grid forgets the view without restoring anything.
  grid->Clear();
  EXPECT_FALSE(grid->PlainView);
}

TEST_F(PageViewsTest, HeaderAndFooterFormsComeAndGo) {
  OpenFixture();
  grid->HeaderFooterFolder = RepGridTestData();
  const int rows = grid->GetMaxRow();
  // Disabled, only the names are kept.
  grid->SetCustomFooter("signature.xmlm");
  EXPECT_EQ(grid->GetMaxRow(), rows);
  grid->SetPrintScale(50);
  grid->SetHeaderFooterEnabled(true);
  ASSERT_EQ(grid->GetMaxRow(), rows + 2);
  EXPECT_EQ(grid->RepRow(rows + 1)->NodeId, "footer_1");
  EXPECT_EQ(grid->RepRow(rows + 2)->NodeId, "footer_2");
  EXPECT_EQ(Cell(1, rows + 1).GetText(), "Организация");
  // Scaled for a print scale of 50 %: the form's 200 and 150 pixels doubled.
  const TRect organisation = Cell(1, rows + 1).Rect;
  int width = 0;
  for (int c = organisation.Left; c <= organisation.Right; ++c) width += grid->GetColWidth(c);
  EXPECT_EQ(width, 400);
  // The page keeps its own caption.
  EXPECT_EQ(grid->GetXbrlRole(), "Структура имущества");

  grid->SetCustomHeader(RepGridTestData() + "signature.xmlm");
  EXPECT_EQ(grid->RepRow(1)->NodeId, "header_1");
  EXPECT_EQ(grid->RepRow(2)->NodeId, "header_2");
  EXPECT_EQ(Cell(1, 3).GetText(), "Структура имущества");
  EXPECT_EQ(grid->GetMaxRow(), rows + 4);

  // A form of one row, or none at all, leaves no block and no name.
  grid->SetCustomFooter("oneline.xmlm");
  EXPECT_EQ(grid->CustomFooterFile, "");
  EXPECT_EQ(grid->GetMaxRow(), rows + 2);
  grid->SetCustomHeader("missing.xmlm");
  EXPECT_EQ(grid->CustomHeaderFile, "");
  EXPECT_EQ(grid->GetMaxRow(), rows);
  EXPECT_EQ(Cell(1, 1).GetText(), "Структура имущества");

  grid->SetCustomHeader("signature.xmlm");
  grid->SetHeaderFooterEnabled(false);
  EXPECT_EQ(grid->GetMaxRow(), rows);
  EXPECT_EQ(grid->CustomHeaderFile, "signature.xmlm");
}

TEST_F(PageViewsTest, TitleRowPrintsOnTheFirstPageOnly) {
  OpenFixture();
  // Narrow pages: the page's columns go over two pages side by side.
  grid->SetPageWidth(260);
  grid->SetPageHeight(1047);
  TGridPrinter printer(*grid);
  TPrintOptions options;
  TPrintOptions* job = printer.BeginPrint(&options, 0);
  std::vector<std::vector<std::string>> pages;
  std::vector<int> titleHeights;
  for (int page = 1; page <= 2; ++page) {
    TRecordingCanvas canvas;
    int height = 0;
    ASSERT_TRUE(printer.PrintPage(page, canvas, job, height));
    pages.push_back(canvas.Calls("text "));
    titleHeights.push_back(printer.PrintRowHeight(1));
  }
  printer.EndPrint(job);
  const auto printed = [](const std::vector<std::string>& texts, const std::string& text) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& c) { return c.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(printed(pages[0], "Структура имущества"));
  EXPECT_FALSE(printed(pages[1], "Структура имущества"));
  EXPECT_TRUE(printed(pages[1], "Здания"));
  EXPECT_GT(titleHeights[0], 10);
  EXPECT_EQ(titleHeights[1], 10);
  EXPECT_EQ(grid->GetPrintPage(), 0);
}

}  // namespace
}  // namespace tarq
