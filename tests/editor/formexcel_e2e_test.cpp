// Every demo form, prepared as the export prepares its hidden grids and
// filled with values, exported into one workbook and read back by xlrd, an
// independent reader of .xls files: each sheet's name, each cell's value
// and each merged area as the grid holds them.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "editor/reportforms.h"
#include "platform/sysutils.h"
#include "repgrid/excelexport.h"
#include "repgrid/repgrid.h"
#include "repgrid/reprange.h"
#include "tests/editor/registryenv.h"
#include "tests/platform/tempdir.h"
#include "tests/platform/xlrddump.h"

namespace tarq {
namespace {

// The lines of a cell's text as the sheet holds them.
std::string SheetLines(const std::string& text) {
  return StringReplaceAll(StringReplaceAll(text, "\r", "\n"), "\n\n", "\n");
}

// What xlrd must print for the sheet name of grid: every range at its
// top-left cell, the merged areas and the hidden columns.
std::string ExpectedSheet(TXBRLRepGrid& grid, const std::string& name) {
  std::string lines = "S " + test::JsonText(name) + "\n";
  std::vector<std::string> merges;
  for (int row = 1; row <= grid.GetMaxRow(); ++row)
    for (int col = 1; col <= grid.GetMaxCol(); ++col) {
      TXBRLRepRange* cell = grid.RangeAt(TPoint{col, row}, true);
      if (cell == nullptr || cell->Rect.Left != col || cell->Rect.Top != row) continue;
      const std::string at = std::to_string(row - 1) + " " + std::to_string(col - 1) + " ";
      const std::string display = cell->GetDisplayText();
      const bool empty = Trim(cell->GetText()).empty();
      const int type = cell->ItemType();
      if (!cell->IsValueCell() && display != "x")
        lines += "T " + at + test::JsonText(" " + SheetLines(display)) + "\n";
      else if (empty)
        lines += "T " + at + "\"-\"\n";
      else if (cell->IsValueCell() && (type == itInteger || type == itDecimal))
        // The value as typed or loaded, not as shown.
        lines += "N " + at + test::PythonNumber(std::stod(cell->GetText())) + "\n";
      else
        lines += "T " + at + test::JsonText(SheetLines(display)) + "\n";
      const TRect& r = cell->Rect;
      if (r.Right > r.Left || r.Bottom > r.Top)
        merges.push_back("M " + std::to_string(r.Top - 1) + " " + std::to_string(r.Bottom) + " " +
                         std::to_string(r.Left - 1) + " " + std::to_string(r.Right) + "\n");
    }
  std::sort(merges.begin(), merges.end(), [](const std::string& a, const std::string& b) {
    return std::stoi(a.substr(2)) < std::stoi(b.substr(2));
  });
  for (const std::string& m : merges) lines += m;
  for (int col = 1; col <= grid.GetMaxCol(); ++col)
    if (!grid.IsColVisible(col)) lines += "H " + std::to_string(col - 1) + "\n";
  return lines;
}

// The printed lines without the number format line, which the sheets of
// this test do not fix.
std::string WithoutFormats(const std::string& printed) {
  std::string kept;
  size_t start = 0;
  while (start < printed.size()) {
    size_t end = printed.find('\n', start);
    end = end == std::string::npos ? printed.size() : end + 1;
    if (printed.compare(start, 2, "F ") != 0) kept += printed.substr(start, end - start);
    start = end;
  }
  return kept;
}

class FormExcelEndToEnd : public test::RegistryEnvironment {};

TEST_F(FormExcelEndToEnd, EveryDemoFormReadsBackWithItsValuesMergesAndSheetName) {
  if (!Ready()) return;
  PutDebtors(3);
  struct Form {
    std::string Key;
    // Longer names are cut to the 31 characters a sheet name holds.
    std::string Sheet;
  };
  const std::vector<Form> forms = {
      {"BAL", "Бухгалтерский баланс"},
      {"PNL", "Отчет о финансовых результатах"},
      {"RCV", "Расшифровка дебиторской задолже"},
  };
  test::TempDir dir;
  const std::string file = dir.File("forms.xls");
  TFastGridExcel excel;
  std::vector<std::unique_ptr<TXBRLRepGrid>> grids;
  std::string expected;
  int n = 0;
  for (const Form& form : forms) {
    SCOPED_TRACE(form.Key);
    auto grid = std::make_unique<TXBRLRepGrid>();
    registry_->PrepareModelGrid(*grid, form.Key, false, false);
    registry_->LoadModelData(*grid);
    TModelInfo info;
    configuration_->GetModelInfo(form.Key, info);
    // Every empty amount gets a value, every third one negative (shown in
    // brackets); every empty text a Cyrillic one, every empty date a date.
    int values = 0;
    for (int row = 1; row <= grid->GetMaxRow(); ++row)
      for (int col = 1; col <= grid->GetMaxCol(); ++col) {
        TXBRLRepRange* cell = grid->RangeAt(TPoint{col, row}, true);
        if (cell == nullptr || !cell->IsValueCell() || cell->Rect.Left != col || cell->Rect.Top != row) continue;
        ++values;
        if (!cell->GetText().empty()) continue;
        ++n;
        if (cell->ItemType() == itInteger)
          cell->SetText(std::to_string(n % 3 == 0 ? -1000 * n - 7 : 1000 * n + 7));
        else if (cell->ItemType() == itDecimal)
          cell->SetText(std::to_string(n) + ".25");
        else if (cell->ItemType() == itText)
          cell->SetText("Примечание «" + std::to_string(n) + "»");
        else if (cell->ItemType() == itDate)
          cell->SetText(std::to_string(10 + n % 18) + ".06.2025");
      }
    EXPECT_GT(values, 0);
    excel.ExportSheet(file, info.Caption, false, &form == &forms.back(), grid.get());
    expected += ExpectedSheet(*grid, form.Sheet);
    grids.push_back(std::move(grid));
  }
  // The debtors came from the place: their names are open-axis items.
  EXPECT_NE(expected.find("\"Дебитор 1002\""), std::string::npos) << expected;
  EXPECT_NE(expected.find(" 20.0\n"), std::string::npos) << expected;
  EXPECT_NE(expected.find(".06.2025\""), std::string::npos) << expected;

  const std::string printed = test::XlrdDump(file, dir.File("dump.py"));
  EXPECT_EQ(WithoutFormats(printed), expected);
}

}  // namespace
}  // namespace tarq
