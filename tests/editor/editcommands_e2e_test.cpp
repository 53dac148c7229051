// The editing commands of the report window on the demo's balance sheet
// over the real runtime: each command run through the part as its menu item
// runs it, with the page's cells, the undo log and, where the change is
// saved, the runtime's stored facts checked.
#include <filesystem>
#include <functional>

#include "core/showfile.h"
#include "editor/dialogs/commform.h"
#include "editor/editcommands.h"
#include "editor/validation/validationrun.h"
#include "grid/undolog.h"
#include "printing/fastprinting.h"
#include "repgrid/repcol.h"
#include "repgrid/reprow.h"
#include "tests/core/launcherspy.h"
#include "tests/editor/democells.h"
#include "tests/editor/editformenv.h"
#include "tests/editor/textlines.h"

namespace tarq {
namespace {

using test::Lines;

using test::kFirstAmountRow;
using test::kValueCol;
constexpr int kNameRow = 2;  // the company's name: a text cell

class EditCommandsEndToEnd : public test::EditFormEnvironment {
 protected:
  void SetUp() override {
    EditFormEnvironment::SetUp();
    if (!Ready()) return;
    oldLauncher_ =
        SetProgramLauncher(testing::ImmediateLauncher([this](const std::vector<std::string>& argv) {
          launched_.push_back(argv.back());
          return opens_;
        }));
  }
  void TearDown() override {
    SetProgramLauncher(oldLauncher_);
    SetCommFormRunner(nullptr);
    SetInputBoxRunner(nullptr);
    SetPartValidationRunner(nullptr);
    EditFormEnvironment::TearDown();
  }

  TXBRLEditForm* OpenBalance() {
    TXBRLEditForm* part = Open("FIN");
    if (part != nullptr) part->SetActivePage(0);
    return part;
  }
  static void Select(TXBRLRepGridEx& page, TRect rect) { page.SetSelection(rect, true); }
  static std::string Text(TXBRLRepGridEx& page, int col, int row) {
    TXBRLRepRange* cell = page.RangeAt(TPoint{col, row}, true);
    return cell != nullptr ? cell->GetText() : "<no cell>";
  }
  // The codes of the undo log from index on.
  static Lines UndoCodes(TXBRLRepGridEx& page, int from) {
    Lines codes;
    const TFastUndoLog& log = page.GetUndoLog();
    for (int i = from; i < log.Count(); ++i) codes.push_back(log.Entry(i).Code);
    return codes;
  }

  TProgramLauncher oldLauncher_;
  Lines launched_;
  bool opens_ = true;  // whether a desktop program opens what is launched
};

TEST_F(EditCommandsEndToEnd, ClearingMonetaryValuesIsOneUndoStepAndIsSaved) {
  TXBRLEditForm* part = OpenBalance();
  ASSERT_NE(part, nullptr);
  TXBRLRepGridEx& page = part->Page(0);
  Type(page, kValueCol, kNameRow, "ООО Ромашка");
  Type(page, kValueCol, kFirstAmountRow, "1500");
  Type(page, kValueCol + 1, kFirstAmountRow + 1, "700");
  const int before = page.GetUndoLog().Count();

  EXPECT_TRUE(part->RunCommand(cmd::kClearMonetary));
  EXPECT_EQ(Text(page, kValueCol, kFirstAmountRow), "");
  EXPECT_EQ(Text(page, kValueCol + 1, kFirstAmountRow + 1), "");
  EXPECT_EQ(Text(page, kValueCol, kNameRow), "ООО Ромашка");
  const Lines codes = UndoCodes(page, before);
  ASSERT_GE(codes.size(), 3u);
  EXPECT_EQ(codes.front(), kUndoGroupStart);
  EXPECT_EQ(codes.back(), kUndoGroupEnd);

  // One undo brings both amounts back.
  EXPECT_TRUE(part->RunCommand(cmd::kUndo));
  EXPECT_EQ(Text(page, kValueCol, kFirstAmountRow), "1500");
  EXPECT_EQ(Text(page, kValueCol + 1, kFirstAmountRow + 1), "700");

  part->RunCommand(cmd::kClearMonetary);
  ASSERT_TRUE(part->Save());
  EXPECT_EQ(StoredText("BAL", kValueCol, kFirstAmountRow), "");
  EXPECT_EQ(StoredText("BAL", kValueCol, kNameRow), "ООО Ромашка");

  // "Очистить все" asks first; No keeps the data, Yes clears it.
  answer_ = kIdNo;
  messages_.clear();
  EXPECT_TRUE(part->RunCommand(cmd::kClearAll));
  EXPECT_EQ(messages_, Lines{"Подтверждение|Все данные будут удалены. Продолжить?"});
  EXPECT_EQ(Text(page, kValueCol, kNameRow), "ООО Ромашка");
  answer_ = kIdYes;
  part->RunCommand(cmd::kClearAll);
  EXPECT_EQ(Text(page, kValueCol, kNameRow), "");
  ASSERT_TRUE(part->Save());
  EXPECT_EQ(StoredText("BAL", kValueCol, kNameRow), "");
}

TEST_F(EditCommandsEndToEnd, DatesAreConvertedInTextCellsOnly) {
  struct Case {
    std::string typed;
    const char* command;
    std::string expected;
  };
  const Case cases[] = {
      {"учреждено 01.02.2024 г.", cmd::kDatesToIso, "2024-02-01"},
      {"2024-02-01", cmd::kDatesFromIso, "01.02.2024"},
      {"без даты", cmd::kDatesToIso, "без даты"},
      {"1.2.2024", cmd::kDatesToIso, "1.2.2024"},
  };
  TXBRLEditForm* part = OpenBalance();
  ASSERT_NE(part, nullptr);
  TXBRLRepGridEx& page = part->Page(0);
  for (const Case& c : cases) {
    Type(page, kValueCol, kNameRow, c.typed);
    Type(page, kValueCol, kFirstAmountRow, "1500");
    Select(page, TRect{1, kNameRow, 4, kFirstAmountRow});
    const int before = page.GetUndoLog().Count();
    EXPECT_TRUE(part->RunCommand(c.command)) << c.typed;
    EXPECT_EQ(Text(page, kValueCol, kNameRow), c.expected) << c.typed;
    EXPECT_EQ(Text(page, kValueCol, kFirstAmountRow), "1500");
    if (c.expected != c.typed) {
      EXPECT_EQ(UndoCodes(page, before).front(), kUndoGroupStart);
      part->RunCommand(cmd::kUndo);
      EXPECT_EQ(Text(page, kValueCol, kNameRow), c.typed);
    }
  }
  ASSERT_TRUE(part->Save());
  EXPECT_EQ(StoredText("BAL", kValueCol, kNameRow), "1.2.2024");
}

TEST_F(EditCommandsEndToEnd, UnitsAndDecimalsOfTheSelectedCells) {
  TXBRLEditForm* part = OpenBalance();
  ASSERT_NE(part, nullptr);
  TXBRLRepGridEx& page = part->Page(0);
  Select(page, TRect{1, kFirstAmountRow, 4, kFirstAmountRow + 1});
  EXPECT_TRUE(part->RunCommand(std::string(cmd::kCurrency) + "USD"));
  TXBRLRepRange* amount = page.RangeAt(TPoint{kValueCol, kFirstAmountRow}, true);
  ASSERT_NE(amount, nullptr);
  EXPECT_EQ(amount->CellUnit(), "USD");
  EXPECT_EQ(page.RangeAt(TPoint{kValueCol + 1, kFirstAmountRow + 1}, true)->CellUnit(), "USD");
  EXPECT_EQ(page.RangeAt(TPoint{kValueCol, kFirstAmountRow + 2}, true)->CellUnit(), "RUB");
  part->RunCommand(std::string(cmd::kCurrency) + "Reset");
  EXPECT_EQ(amount->CellUnit(), "RUB");

  // Four cells of two concepts: each concept gets its decimals once.
  EXPECT_TRUE(part->RunCommand(std::string(cmd::kDecimals) + "2"));
  EXPECT_EQ(page.ConceptDecimals.Count(), 2);
  EXPECT_EQ(page.ConceptDecimals.GetValue("dem:FixedAssets"), "2");
  EXPECT_EQ(page.ConceptDecimals.GetValue("dem:Inventories"), "2");
  part->RunCommand(std::string(cmd::kDecimals) + "Reset");
  EXPECT_EQ(page.ConceptDecimals.Count(), 0);
}

TEST_F(EditCommandsEndToEnd, ColumnWidthsVisibilityOrientationAndPrintSettings) {
  TXBRLEditForm* part = OpenBalance();
  ASSERT_NE(part, nullptr);
  TXBRLRepGridEx& page = part->Page(0);
  // Three whole columns of 60, 140 and 140 answered with 310: each loses 10.
  const TRect columns{2, 1, 4, page.GetMaxRow()};
  Select(page, columns);
  EXPECT_TRUE(part->Command(cmd::kColWidths).Visible);
  std::string asked;
  SetInputBoxRunner([&](const std::string& caption, const std::string& prompt, std::string& value) {
    asked = caption + "|" + prompt + "|" + value;
    value = "310";
    return true;
  });
  EXPECT_TRUE(part->RunCommand(cmd::kColWidths));
  EXPECT_EQ(asked, "Ширина колонок|Ширина отмеченных колонок|340");
  EXPECT_EQ(page.GetColWidth(2), 50);
  EXPECT_EQ(page.GetColWidth(4), 130);
  for (const char* ignored : {"", "abc", "0"}) {
    EXPECT_FALSE(SetColumnsWidth(page, columns, ignored));
    EXPECT_EQ(page.GetColWidth(3), 130) << ignored;
  }
  // Truncated toward zero: 100, 100 and 101 answered with 200 lose 33 each.
  page.SetColWidth(2, 100);
  page.SetColWidth(3, 100);
  page.SetColWidth(4, 101);
  EXPECT_TRUE(SetColumnsWidth(page, columns, "200"));
  EXPECT_EQ(page.GetColWidth(2), 67);
  EXPECT_EQ(page.GetColWidth(4), 68);

  // Hidden and shown again: whole columns, then whole rows.
  part->RunCommand(cmd::kHideRowsCols);
  EXPECT_FALSE(page.RepCol(3)->GetVisible());
  part->RunCommand(cmd::kShowHidden);
  EXPECT_TRUE(page.RepCol(3)->GetVisible());
  Select(page, TRect{1, kFirstAmountRow, page.GetMaxCol(), kFirstAmountRow + 1});
  part->RunCommand(cmd::kHideRowsCols);
  EXPECT_EQ(page.RepRow(kFirstAmountRow + 1)->VisibleText, "0");
  EXPECT_EQ(page.RepRow(kFirstAmountRow + 2)->VisibleText, "1");
  part->RunCommand(cmd::kShowHidden);
  EXPECT_EQ(page.RepRow(kFirstAmountRow + 1)->VisibleText, "1");

  part->RunCommand(cmd::kLandscape);
  EXPECT_EQ(page.GetPageWidth(), 1047);
  EXPECT_EQ(page.GetPageHeight(), 680);
  EXPECT_TRUE(part->Command(cmd::kLandscape).Checked);
  part->RunCommand(cmd::kPortrait);
  EXPECT_EQ(page.GetPageWidth(), 680);
  EXPECT_TRUE(part->Command(cmd::kPortrait).Checked);

  Select(page, TRect{1, 1, 2, page.GetMaxRow()});
  part->RunCommand(cmd::kRepeatCols);
  EXPECT_TRUE(page.RepCol(1)->Repeated && page.RepCol(2)->Repeated);
  EXPECT_FALSE(page.RepCol(3)->Repeated);
  part->RunCommand(cmd::kResetRepeatCols);
  EXPECT_FALSE(page.RepCol(1)->Repeated);

  part->RunCommand(std::string(cmd::kPrintScale) + "50");
  EXPECT_EQ(page.GetPrintScale(), 50);
  EXPECT_TRUE(part->Command(std::string(cmd::kPrintScale) + "50").Checked);
  EXPECT_FALSE(part->Command(std::string(cmd::kPrintScale) + "100").Checked);
  part->RunCommand(cmd::kDontPrintEmpty);
  EXPECT_TRUE(page.DontPrintEmptyRows);
  part->RunCommand(cmd::kDontPrintEmpty);
  EXPECT_FALSE(page.DontPrintEmptyRows);
}

TEST_F(EditCommandsEndToEnd, CaptionsOfCellsAndOfThePart) {
  TXBRLEditForm* part = OpenBalance();
  ASSERT_NE(part, nullptr);
  TXBRLRepGridEx& page = part->Page(0);
  const TPoint heading{1, kFirstAmountRow};
  const std::string own = Text(page, heading.X, heading.Y);
  Lines shown;
  std::string answer = "Основные средства\r\n(нетто)";
  SetCommFormRunner([&](TcommForm& form) {
    shown.push_back(form.Caption + "|" + form.Box());
    form.SetBox(answer);
    return true;
  });
  Select(page, TRect{heading.X, heading.Y, heading.X, heading.Y});
  EXPECT_TRUE(part->RunCommand(cmd::kReplaceText));
  const std::string key = CaptionOverrideKey(page, heading);
  EXPECT_EQ(page.Captions.Values(key), "Основные средства\\r\\n(нетто)");
  EXPECT_EQ(CaptionOverrideText(page, heading), answer);
  // Given its own text back, the cell loses the override.
  answer = own;
  part->RunCommand(cmd::kReplaceText);
  EXPECT_EQ(shown.back(), "Задайте альтернативное описание|" + std::string("Основные средства\r\n(нетто)"));
  EXPECT_LT(page.Captions.IndexOfName(key), 0);

  const std::string loaded = page.LoadedRole;
  answer = "Баланс на конец года";
  EXPECT_TRUE(part->RunCommand(cmd::kPartCaption));
  EXPECT_EQ(shown.back().rfind("Новый заголовок части отчета|", 0), 0u);
  EXPECT_EQ(page.GetXbrlRole(), "Баланс на конец года");
  answer = "";
  part->RunCommand(cmd::kPartCaption);
  EXPECT_EQ(page.GetXbrlRole(), loaded);
}

TEST_F(EditCommandsEndToEnd, ASwitchedOffCellMarksThePage) {
  TXBRLEditForm* part = OpenBalance();
  ASSERT_NE(part, nullptr);
  TXBRLRepGridEx& page = part->Page(0);
  // A heading cell cannot be switched off.
  Select(page, TRect{1, kFirstAmountRow, 1, kFirstAmountRow});
  part->RunCommand(cmd::kCellDisabled);
  EXPECT_FALSE(page.DisabledCellsChanged);
  Select(page, TRect{kValueCol, kFirstAmountRow, kValueCol, kFirstAmountRow});
  part->RunCommand(cmd::kCellDisabled);
  EXPECT_TRUE(page.RangeAt(TPoint{kValueCol, kFirstAmountRow}, true)->GetDisabled());
  EXPECT_TRUE(page.DisabledCellsChanged);
  EXPECT_TRUE(part->Command(cmd::kCellDisabled).Checked);
  part->RunCommand(cmd::kCellDisabled);
  EXPECT_FALSE(page.RangeAt(TPoint{kValueCol, kFirstAmountRow}, true)->GetDisabled());
  EXPECT_FALSE(part->Command(cmd::kCellDisabled).Checked);
}

TEST_F(EditCommandsEndToEnd, ExportsWriteEveryPageAndWordLeavesOneFile) {
  TXBRLEditForm* part = OpenBalance();
  ASSERT_NE(part, nullptr);
  Type(part->Page(0), kValueCol, kFirstAmountRow, "1500");
  const std::filesystem::path excel = folders_ / "book.xls";
  TEditCommands(*part).ExportToExcel(excel.string(), true, nullptr, false);
  ASSERT_TRUE(std::filesystem::exists(excel));
  EXPECT_GT(std::filesystem::file_size(excel), 1000u);
  const std::set<std::string> none = {"NONE"};
  TEditCommands(*part).ExportToExcel(excel.string(), false, &none, true);
  EXPECT_TRUE(std::filesystem::exists(excel));

  EXPECT_TRUE(part->RunCommand(cmd::kHtmlBtn));
  ASSERT_EQ(launched_.size(), 1u);
  const std::filesystem::path document = launched_[0];
  EXPECT_EQ(document.extension(), ".doc");
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(document.parent_path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1);
  std::ifstream in(document);
  const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(html.find(">1 500<"), std::string::npos);
  EXPECT_NE(html.find("Отчет о финансовых результатах"), std::string::npos);
  EXPECT_NE(html.find("</html>"), std::string::npos);
}

TEST_F(EditCommandsEndToEnd, AnExportNoDesktopProgramOpensIsSaidWithItsPlaceAndKept) {
  TXBRLEditForm* part = OpenBalance();
  ASSERT_NE(part, nullptr);
  opens_ = false;
  for (const char* command : {cmd::kExportExcel, cmd::kHtmlBtn}) {
    SCOPED_TRACE(command);
    launched_.clear();
    messages_.clear();
    EXPECT_TRUE(part->RunCommand(command));
    ASSERT_EQ(launched_.size(), 1u);
    const std::string file = launched_[0];
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0],
              "Ошибка|Не удалось открыть файл: на компьютере нет программы, которая открывает такие "
              "файлы.\r\nФайл сохранен:\r\n" + file);
    // Nothing is set to delete it.
    EXPECT_EQ(TDeleteFileThread::Running(), 0);
    EXPECT_TRUE(std::filesystem::exists(file));
    std::filesystem::remove(file);
  }
}

TEST_F(EditCommandsEndToEnd, TheCheckRunsThePartsRolesAndIsBusyMeanwhile) {
  TXBRLEditForm* part = OpenBalance();
  ASSERT_NE(part, nullptr);
  std::string busy;
  TValidationRequest seen;
  SetPartValidationRunner([&](TProxy&, const TValidationRequest& request) {
    busy = part->BusyOperation();
    seen = request;
  });
  EXPECT_TRUE(part->RunCommand(cmd::kTestBtn));
  EXPECT_EQ(busy, kBusyTesting);
  EXPECT_TRUE(part->BusyOperation().empty());
  EXPECT_EQ(seen.Selection, part->Page(0).LoadedRole + "\r\n" + part->Page(1).LoadedRole);
  EXPECT_EQ(seen.DataFile, "@");
  EXPECT_EQ(seen.TimeLimit, 120);
  EXPECT_EQ(seen.ViolationsLimit, 5);
  EXPECT_EQ(seen.StatisticsDocument, nullptr);

  // Asked for while a recalculation waits for its job, the check does not
  // start: one operation at a time, and the recalculation keeps its busy
  // name.
  busy.clear();
  part->SetBusyOperation(kBusyRecalculating);
  EXPECT_FALSE(part->RunCommand(cmd::kTest));
  EXPECT_EQ(busy, "");
  EXPECT_EQ(part->BusyOperation(), kBusyRecalculating);
  part->SetBusyOperation(std::string());

  // A failing run still leaves the window idle.
  SetPartValidationRunner([](TProxy&, const TValidationRequest&) { throw std::runtime_error("GET_XBRL"); });
  EXPECT_THROW(part->RunCommand(cmd::kTest), std::runtime_error);
  EXPECT_TRUE(part->BusyOperation().empty());
}

// An output (print, export, package) asked for while the window's
// recalculation runs saves nothing inside it: the window says the save
// waits for the operation, which keeps its busy name, and the output does
// not go on. Once the operation is over the output's question saves.
TEST_F(EditCommandsEndToEnd, AnOutputWaitsForTheWindowsOperationBeforeItsSave) {
  TXBRLEditForm* part = OpenBalance();
  ASSERT_NE(part, nullptr);
  const std::string stored = StoredText("BAL", kValueCol, kFirstAmountRow);
  Type(part->Page(0), kValueCol, kFirstAmountRow, "4646");
  part->SetBusyOperation(kBusyRecalculating);
  messages_.clear();
  boxes_.clear();
  EXPECT_FALSE(part->OutputQuery());
  EXPECT_EQ(part->BusyOperation(), kBusyRecalculating);
  EXPECT_EQ(StoredText("BAL", kValueCol, kFirstAmountRow), stored);
  EXPECT_EQ(messages_, std::vector<std::string>{});
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(boxes_[0].find(std::string(" до окончания\r\nактивной операции ") + kBusyRecalculating),
            std::string::npos)
      << boxes_[0];

  part->SetBusyOperation(std::string());
  answer_ = kIdYes;
  EXPECT_TRUE(part->OutputQuery());
  EXPECT_EQ(StoredText("BAL", kValueCol, kFirstAmountRow), "4646");
  EXPECT_FALSE(part->Modified());
}

TEST_F(EditCommandsEndToEnd, TemplateRowsMoveUpAndDownAsOneUndoStep) {
  TXBRLEditForm* part = OpenBalance();
  ASSERT_NE(part, nullptr);
  TXBRLRepGridEx& page = part->Page(0);
  const std::string first = Text(page, 1, kFirstAmountRow);
  const std::string second = Text(page, 1, kFirstAmountRow + 1);
  // The second amount row goes above the first.
  TRect selection{kValueCol, kFirstAmountRow + 1, kValueCol, kFirstAmountRow + 1};
  ASSERT_TRUE(MoveRowsCols(page, selection, TMoveDirection::Up));
  EXPECT_EQ(Text(page, 1, kFirstAmountRow), second);
  EXPECT_EQ(Text(page, 1, kFirstAmountRow + 1), first);
  EXPECT_EQ(selection.Top, kFirstAmountRow);
  EXPECT_EQ(selection.Bottom, kFirstAmountRow);
  EXPECT_EQ(page.RangeAt(TPoint{kValueCol, kFirstAmountRow}, true)->Concept(), "dem:Inventories");
  // And back down past it again.
  ASSERT_TRUE(MoveRowsCols(page, selection, TMoveDirection::Down));
  EXPECT_EQ(Text(page, 1, kFirstAmountRow), first);
  EXPECT_EQ(Text(page, 1, kFirstAmountRow + 1), second);
  EXPECT_EQ(selection.Top, kFirstAmountRow + 1);
  // One undo takes one move back.
  page.Undo();
  EXPECT_EQ(Text(page, 1, kFirstAmountRow), second);
  // Nothing above the first row to move past.
  TRect top{1, 1, 1, 1};
  EXPECT_FALSE(MoveRowsCols(page, top, TMoveDirection::Up));
  // Columns: the last one moves left of the one before.
  const std::string left = Text(page, kValueCol, 5);
  const std::string right = Text(page, kValueCol + 1, 5);
  TRect column{kValueCol + 1, 5, kValueCol + 1, 5};
  ASSERT_TRUE(MoveRowsCols(page, column, TMoveDirection::Left));
  EXPECT_EQ(Text(page, kValueCol, 5), right);
  EXPECT_EQ(Text(page, kValueCol + 1, 5), left);
  EXPECT_EQ(column.Left, kValueCol);
}

TEST_F(EditCommandsEndToEnd, ThePreviewShowsEveryPageAndTheSourceModelIsLoaded) {
  std::vector<TFastPages*> previews;
  const TOpenPreviewForm before = SetOpenPreviewForm([&](TFastPages* pages) { previews.push_back(pages); });
  {
    TXBRLEditForm* part = OpenBalance();
    ASSERT_NE(part, nullptr);
    EXPECT_TRUE(part->RunCommand(cmd::kPreview));
    ASSERT_EQ(previews.size(), 1u);
    ASSERT_NE(previews[0], nullptr);
    // A second preview reuses the component.
    part->RunCommand(cmd::kPreview);
    ASSERT_EQ(previews.size(), 2u);
    EXPECT_EQ(previews[1], previews[0]);

    // The page's source model: its stored facts replace what the page holds.
    TXBRLRepGridEx& page = part->Page(0);
    Type(page, kValueCol, kFirstAmountRow, "1500");
    ASSERT_TRUE(part->Save());
    Type(page, kValueCol, kFirstAmountRow, "999");
    Type(page, kValueCol, kFirstAmountRow + 1, "5");
    page.SourceModel = "BAL";
    part->SetActivePage(0);
    EXPECT_TRUE(part->Command(cmd::kLoadOtherModel).Enabled);
    EXPECT_TRUE(part->RunCommand(cmd::kLoadOtherModel));
    EXPECT_EQ(Text(page, kValueCol, kFirstAmountRow), "1500");
    EXPECT_EQ(Text(page, kValueCol, kFirstAmountRow + 1), "");
    registry_->FreeParts();
  }
  SetOpenPreviewForm(before);
}

// Values loaded from the source model into a page are the page's edit:
// locked, asked about at the close and saved, as typed ones are.
TEST_F(EditCommandsEndToEnd, ValuesLoadedFromTheSourceModelIntoAPageAreAnEdit) {
  TXBRLEditForm* part = OpenBalance();
  ASSERT_NE(part, nullptr);
  TXBRLRepGridEx& page = part->Page(0);
  ASSERT_EQ(Text(page, kValueCol, kFirstAmountRow), "");
  // The source model's facts, stored since the window was loaded.
  {
    TXBRLRepGrid source;
    registry_->PrepareModelGrid(source, "BAL", false, false);
    source.RangeAt(TPoint{kValueCol, kFirstAmountRow}, true)->SetText("1234");
    ASSERT_TRUE(registry_->SaveModelData(source, false, {}));
  }
  page.SourceModel = "BAL";
  part->SetActivePage(0);
  // The source here is the page's own model, written since the window
  // loaded it: the edit meets that write, so the page is loaded anew (with
  // what the source wrote) and the edit carried onto it, which leaves
  // nothing to carry: the store holds the same values, and nothing is told.
  Commands();
  messages_.clear();
  EXPECT_TRUE(part->RunCommand(cmd::kLoadOtherModel));
  part->Window().Pump().ProcessMessages();
  EXPECT_TRUE(page.Edited);
  EXPECT_FALSE(part->Modified());
  EXPECT_EQ(Text(page, kValueCol, kFirstAmountRow), "1234");
  EXPECT_EQ(messages_, Lines{});
  EXPECT_EQ(Commands({"LOCK"}), Lines{"LOCK $BAL"});
  messages_.clear();
  EXPECT_TRUE(part->RunCommand(cmd::kLoadOtherModel));
  EXPECT_EQ(Text(page, kValueCol, kFirstAmountRow), "1234");
  EXPECT_TRUE(page.Edited);
  EXPECT_TRUE(part->Modified());
  EXPECT_TRUE(part->Command(cmd::kSave).Enabled);
  // Not in the undo log: nothing undoes the window back to saved.
  EXPECT_FALSE(part->Command(cmd::kUndo).Enabled);

  answer_ = kIdCancel;
  EXPECT_FALSE(part->CloseQuery());
  EXPECT_EQ(messages_, Lines{"Подтверждение|Бухгалтерская отчетность\r\nСохранить изменения?"});
  EXPECT_TRUE(part->Save());
  EXPECT_EQ(Commands({"DELETE_MODEL_FACTS", "PUT_MODEL_FACTS"}),
            (Lines{"DELETE_MODEL_FACTS BAL", "PUT_MODEL_FACTS BAL last=1"}));
  EXPECT_FALSE(part->Modified());
}

// "Альтернативное представление" reloads every page once the modal window
// of the alternative form closes: the window's unsaved edits (here on
// another page) are asked about first, as a close asks.
TEST_F(EditCommandsEndToEnd, TheAlternativeRepresentationAsksBeforeItReloadsOverUnsavedEdits) {
  TXBRLEditForm* part = OpenBalance();
  ASSERT_NE(part, nullptr);
  TXBRLRepGridEx& balance = part->Page(0);
  part->SetActivePage(1);
  ASSERT_EQ(part->Page(1).modelId, "PNL");
  ASSERT_TRUE(part->Command(cmd::kImportFormBtn).Visible);
  const auto modalShows = [this] {
    int shows = 0;
    for (const test::TTestEditWindow* window : windows_) shows += window->Modal;
    return shows;
  };
  struct Case {
    int Answer;
    const char* Typed;
    bool Opened;       // the alternative window was shown
    const char* Shown;  // the balance sheet's amount afterwards
    const char* Stored;
  };
  // Cancel keeps the window as it is; Yes saves, No gives the edit up,
  // and both then open the alternative form and reload.
  const Case cases[] = {{kIdCancel, "4242", false, "4242", ""},
                        {kIdYes, "4343", true, "4343", "4343"},
                        {kIdNo, "4444", true, "4343", "4343"}};
  for (const Case& run : cases) {
    SCOPED_TRACE(run.Typed);
    Type(balance, kValueCol, kFirstAmountRow, run.Typed);
    answer_ = run.Answer;
    messages_.clear();
    const int shown = modalShows();
    EXPECT_TRUE(part->RunCommand(cmd::kImportFormBtn));
    EXPECT_EQ(messages_, Lines{"Подтверждение|Бухгалтерская отчетность\r\nСохранить изменения?"});
    EXPECT_EQ(modalShows() - shown, run.Opened ? 1 : 0);
    EXPECT_EQ(Text(balance, kValueCol, kFirstAmountRow), run.Shown);
    EXPECT_EQ(StoredText("BAL", kValueCol, kFirstAmountRow), run.Stored);
    EXPECT_EQ(part->Modified(), !run.Opened);
  }
  bool alternative = false;
  for (IReportPart* open : registry_->Parts()) alternative = alternative || open->PartKey() == "PNL_imp";
  EXPECT_TRUE(alternative);
}

TEST_F(EditCommandsEndToEnd, TheSelectedItemsOpenAxisValuesRestrictRelatedForms) {
  PutDebtors(2);
  TXBRLEditForm* part = Open("RCV");
  ASSERT_NE(part, nullptr);
  TXBRLRepGridEx& page = part->Page(0);
  const std::string debtor = Text(page, 1, 6);
  ASSERT_EQ(debtor.rfind("Дебитор 100", 0), 0u) << debtor;
  page.SetSelection(TRect{1, 6, 1, 6}, true);
  TStringList values;
  TEditCommands(*part).GetSelectionTaxisValues(values);
  EXPECT_EQ(values.Text(), "dem:CounterpartyAxis=" + debtor + "\r\n");
  // A cell without an open axis restricts nothing.
  page.SetSelection(TRect{1, 1, 1, 1}, true);
  values.Clear();
  TEditCommands(*part).GetSelectionTaxisValues(values);
  EXPECT_EQ(values.Count(), 0);
}

}  // namespace
}  // namespace tarq
