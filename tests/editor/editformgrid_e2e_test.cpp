// The report grid inside the editing window on the demo configuration and
// the real runtime, where a fault of the grid loses what the user typed:
// items of a typed open axis that would save into one context, undo after a
// paste too long to undo, member dictionaries shared by two windows, the
// look of a loaded cell after undo, and a text that fails its cell's type.
#include <algorithm>

#include "editor/editform.h"
#include "editor/dialogs/taxisdupform.h"
#include "grid/inplaceeditor.h"
#include "repgrid/clipboard.h"
#include "repgrid/reprow.h"
#include "tests/grid/fakeviewport.h"
#include "repgrid/axis.h"
#include "tests/editor/editformenv.h"
#include "tests/editor/linkedconfig.h"
#include "tests/editor/textlines.h"

namespace tarq {
namespace {

using test::Lines;

// The receivables' form: the open axis of counterparties (typed) starts at
// this row, with the name, the tax id and the amount in these columns.
constexpr int kItemRow = 5;
constexpr int kNameCol = 1;
constexpr int kTaxIdCol = 2;
constexpr int kItemAmountCol = 3;

class EditFormGridEndToEnd : public test::EditFormEnvironment {
 protected:
  void TearDown() override {
    SetTaxisDupRunner(nullptr);
    test::EditFormEnvironment::TearDown();
  }
  TFakeViewport viewport_{1000, 800};

  static std::string Text(TXBRLRepGridEx& page, int col, int row) {
    TXBRLRepRange* cell = page.RangeAt(TPoint{col, row}, true);
    return cell != nullptr ? cell->GetText() : "<no cell>";
  }
  // Typed at the keyboard into the cell at (col, row), and the edit ends.
  static void TypeKeys(TXBRLRepGridEx& page, int col, int row, std::u32string_view keys) {
    TypeIntoEditor(page, col, row, keys);
    page.HideEditor();
  }
  // A new counterparty after the item at row; its row.
  static int AddCounterparty(TXBRLRepGridEx& page, int row) {
    const int next = page.RowAxis().ItemLast(row) + 1;
    EXPECT_GT(page.RowAxis().ExecuteItemCommand(row, TXBRLAxis::icAddAfter), 0);
    return next;
  }
};

TEST_F(EditFormGridEndToEnd, CounterpartiesWithoutNamesAreRefusedAsDuplicatesBeforeTheSave) {
  TXBRLEditForm* part = Open("RCV");
  ASSERT_NE(part, nullptr);
  TXBRLRepGridEx& page = part->Page(0);
  Type(page, kItemAmountCol, kItemRow, "100");
  const int second = AddCounterparty(page, kItemRow);
  Type(page, kItemAmountCol, second, "200");
  ASSERT_TRUE(part->Modified());

  std::string shown;
  SetTaxisDupRunner([&](TtaxisDupForm& form) { shown = form.Box; });
  Commands();
  statuses_.clear();
  EXPECT_FALSE(part->Save());
  // Both amounts would have gone to the counterparty not stated: the
  // duplicate check of the save names both rows, and nothing is written.
  EXPECT_EQ(shown,
            "По группам строк:\r\n\r\nСтрока: 010.1\tЗначения осей: НП\r\nСтрока: 010.2\tЗначения осей: НП\r\n");
  ASSERT_FALSE(statuses_.empty());
  EXPECT_EQ(statuses_.front(), "Проверка уникальности открытых осей");
  EXPECT_EQ(Commands({"DELETE_MODEL_FACTS", "PUT_MODEL_FACTS"}), Lines{});
  EXPECT_TRUE(part->Modified());
  EXPECT_EQ(Text(page, kItemAmountCol, kItemRow), "100");
  EXPECT_EQ(Text(page, kItemAmountCol, second), "200");

  // Once one of them is named both are stored.
  Type(page, kNameCol, second, "ООО Вектор");
  shown.clear();
  EXPECT_TRUE(part->Save());
  EXPECT_EQ(shown, "");
  TXBRLRepGrid stored;
  registry_->PrepareModelGrid(stored, "RCV", false, false);
  registry_->LoadModelData(stored);
  Lines amounts;
  for (int r = 1; r <= stored.GetMaxRow(); ++r)
    if (TXBRLRepRange* cell = stored.RangeAt(TPoint{kItemAmountCol, r}, true);
        cell != nullptr && !cell->GetConcept().empty() && stored.RepRow(r)->Aspects().Count() > 0)
      amounts.push_back(stored.RangeAt(TPoint{kNameCol, r}, true)->GetText() + "=" + cell->GetText());
  std::sort(amounts.begin(), amounts.end());
  EXPECT_EQ(amounts, (Lines{"НП=100", "ООО Вектор=200"}));
}

TEST_F(EditFormGridEndToEnd, UndoAfterAPasteTooLongToUndoTakesNothingBackOverTheRowsItAdded) {
  TXBRLEditForm* part = Open("RCV");
  ASSERT_NE(part, nullptr);
  TXBRLRepGridEx& page = part->Page(0);
  Type(page, kNameCol, kItemRow, "ООО Вектор");
  Type(page, kItemAmountCol, kItemRow, "100");
  ASSERT_TRUE(page.CanUndo());

  // Three counterparties pasted over the first, in a text longer than undo
  // takes; the question is answered "OK".
  std::string text = "ООО Альфа\t7701000001\t10\r\nООО Бета\t7701000002\t20\r\nООО Гамма\t7701000003\t30";
  text.append(kMaxUndoablePaste, '\t');
  answer_ = kIdOk;
  page.PasteText(text, TPoint{kNameCol, kItemRow}, pmText);
  ASSERT_EQ(Text(page, kNameCol, kItemRow + 2), "ООО Гамма");
  const auto amounts = [&] {
    Lines shown;
    for (int r = kItemRow; r <= page.GetMaxRow(); ++r) shown.push_back(Text(page, kItemAmountCol, r));
    return shown;
  };
  const Lines pasted = amounts();
  EXPECT_EQ(pasted, (Lines{"10", "20", "30", ""}));
  // What cannot be undone is still unsaved.
  EXPECT_TRUE(part->Modified());

  // Ctrl+Z has nothing from before the paste to replay against the moved
  // rows: every pasted amount stays.
  EXPECT_FALSE(page.CanUndo());
  part->ShortCut("Ctrl+Z");
  EXPECT_EQ(amounts(), pasted);
  EXPECT_TRUE(part->Modified());
}

TEST_F(EditFormGridEndToEnd, LettersTypedOverAnAmountAreKeptMarkedAndStopTheSave) {
  TXBRLEditForm* part = Open("RCV");
  ASSERT_NE(part, nullptr);
  TXBRLRepGridEx& page = part->Page(0);
  Type(page, kNameCol, kItemRow, "ООО Вектор");
  TypeKeys(page, kItemAmountCol, kItemRow, U"900");
  ASSERT_EQ(Text(page, kItemAmountCol, kItemRow), "900");
  ASSERT_TRUE(part->Save());
  Commands();

  TypeKeys(page, kItemAmountCol, kItemRow, U"abc");
  TXBRLRepRange& amount = *page.RangeAt(TPoint{kItemAmountCol, kItemRow}, true);
  EXPECT_EQ(amount.GetText(), "abc");
  EXPECT_EQ(amount.GetDisplayText(), "abc");
  EXPECT_TRUE(amount.IsInvalid());
  EXPECT_TRUE(part->Modified());
  // The hint over the cell, in a window of the page's own.
  page.SetViewport(&viewport_);
  const TPixelRect at = page.CellRectToClient(TRect{kItemAmountCol, kItemRow, kItemAmountCol, kItemRow}, 0);
  const std::string hint = page.HintAt(at.Left + 3, at.Top + 3);
  EXPECT_NE(hint.find("\r\nОжидается целое число"), std::string::npos) << hint;

  // The save writes no fact of it: it stops and says where and why; the
  // text stays in the window, unsaved, and the stored 900 is kept.
  messages_.clear();
  EXPECT_FALSE(part->Save());
  EXPECT_EQ(messages_, (Lines{"Ошибка|Значения не соответствуют типу клеток:\r\n1. Строка:010.1, Графа:3 \"abc\": "
                              "Ожидается целое число\r\nСохранение прервано."}));
  EXPECT_EQ(Commands({"DELETE_MODEL_FACTS", "PUT_MODEL_FACTS"}), Lines{});
  EXPECT_TRUE(part->Modified());
  EXPECT_EQ(amount.GetText(), "abc");

  // A tax id that misses its pattern is kept and marked the same way; it
  // is a text, and its fact is stored as typed.
  Type(page, kItemAmountCol, kItemRow, "1000");
  Type(page, kTaxIdCol, kItemRow, "12345");
  EXPECT_TRUE(page.RangeAt(TPoint{kTaxIdCol, kItemRow}, true)->IsInvalid());
  EXPECT_TRUE(part->Save());
  EXPECT_EQ(StoredText("RCV", kTaxIdCol, kItemRow), "12345");
  EXPECT_EQ(StoredText("RCV", kItemAmountCol, kItemRow), "1000");
}


// A form whose two pages share a fact: the balance's receivables are also
// the debtors' total.
class SharedFactPages : public EditFormGridEndToEnd {
 protected:
  std::string ConfigurationFolder() override {
    return test::DemoCopyWithStructure(folders_ / "shared", [](std::string& xml) {
      xml.insert(xml.find("</menu>"),
                 Utf8ToCp1251("<item caption=\"Вместе\"><form key=\"BOTH\" caption=\"Баланс и дебиторы\">"
                              "<page key=\"BAL2\" xmlm=\"forms\\bal.xmlm\" caption=\"Баланс\"/>"
                              "<page key=\"RCV2\" xmlm=\"forms\\rcv.xmlm\" caption=\"Дебиторы\"/></form></item>"));
    });
  }
};

// A page that the duplicate check kept from a save, while the save wrote
// the other page and with it a fact they share, is saved once mended: the
// store's change of its model was this window's own.
TEST_F(SharedFactPages, APageRefusedBySaveIsSavedOnceMendedAfterItsSharedFactWasWritten) {
  TXBRLEditForm* part = Open("BOTH");
  ASSERT_NE(part, nullptr);
  TXBRLRepGridEx& balance = part->Page(0);
  TXBRLRepGridEx& debtors = part->Page(1);
  ASSERT_EQ(debtors.modelId, "RCV2");
  Type(debtors, kItemAmountCol, kItemRow, "100");
  const int second = AddCounterparty(debtors, kItemRow);
  Type(debtors, kItemAmountCol, second, "200");
  constexpr int kReceivablesRow = 9;
  Type(balance, kItemAmountCol, kReceivablesRow, "300");
  SetTaxisDupRunner([](TtaxisDupForm&) {});
  part->Save();
  ASSERT_EQ(StoredText("BAL2", kItemAmountCol, kReceivablesRow), "300");
  ASSERT_TRUE(part->Modified());

  Type(debtors, kNameCol, second, "ООО Вектор");
  messages_.clear();
  EXPECT_TRUE(part->Save());
  EXPECT_EQ(messages_, Lines{});
  EXPECT_FALSE(part->Modified());
}

// A save that carries one page onto a write of its model, made meanwhile
// by a task of this user, while it writes the other page and with it a
// fact they share: the carried page's model was raised by this window's
// own write, so the next save writes it without carrying it again.
TEST_F(SharedFactPages, APageCarriedBySaveIsSavedNextAfterItsSharedFactWasWritten) {
  // What a task of this user writes into the debtors: Альфа's tax id, or
  // first Альфа himself.
  const auto task = [this](bool taxId) {
    TXBRLRepGrid grid;
    registry_->PrepareModelGrid(grid, "RCV2", false, false);
    registry_->LoadModelData(grid);
    if (taxId) {
      grid.RangeAt(TPoint{kTaxIdCol, kItemRow}, true)->SetText("7700000001");
    } else {
      grid.RangeAt(TPoint{kNameCol, kItemRow}, true)->SetText("ООО Альфа");
      grid.RangeAt(TPoint{kItemAmountCol, kItemRow}, true)->SetText("50");
    }
    ASSERT_TRUE(registry_->SaveModelData(grid, false));
  };
  task(false);
  TXBRLEditForm* part = Open("BOTH");
  ASSERT_NE(part, nullptr);
  TXBRLRepGridEx& balance = part->Page(0);
  TXBRLRepGridEx& debtors = part->Page(1);
  ASSERT_EQ(debtors.modelId, "RCV2");
  ASSERT_EQ(debtors.RangeAt(TPoint{kNameCol, kItemRow}, true)->GetText(), "ООО Альфа");
  Type(debtors, kItemAmountCol, kItemRow, "100");
  constexpr int kReceivablesRow = 9;
  Type(balance, kItemAmountCol, kReceivablesRow, "300");
  task(true);
  messages_.clear();
  EXPECT_FALSE(part->Save());
  ASSERT_EQ(messages_.size(), 1u) << ::testing::PrintToString(messages_);
  EXPECT_NE(messages_[0].find(kEditsCarried), std::string::npos) << messages_[0];
  ASSERT_EQ(StoredText("BAL2", kItemAmountCol, kReceivablesRow), "300");
  EXPECT_EQ(debtors.RangeAt(TPoint{kTaxIdCol, kItemRow}, true)->GetText(), "7700000001");
  EXPECT_EQ(debtors.RangeAt(TPoint{kItemAmountCol, kItemRow}, true)->GetText(), "100");

  messages_.clear();
  EXPECT_TRUE(part->Save());
  EXPECT_EQ(messages_, Lines{});
  EXPECT_FALSE(part->Modified());
  EXPECT_EQ(StoredText("RCV2", kTaxIdCol, kItemRow), "7700000001");
  EXPECT_EQ(StoredText("RCV2", kItemAmountCol, kItemRow), "100");
}

// While the window saves both pages, another write changes a debtor of
// its own (not the shared total): the balance is written, and with the
// shared total the debtors' count rises again, but the debtors' page does
// not take that count for its own. Its write is refused by the store, the
// other's debtor stays, and the page is carried onto it.
TEST_F(SharedFactPages, ASharedPageFollowsOnlyTheCountsOfTheSavesOwnWrite) {
  TXBRLEditForm* part = Open("BOTH");
  ASSERT_NE(part, nullptr);
  TXBRLRepGridEx& balance = part->Page(0);
  TXBRLRepGridEx& debtors = part->Page(1);
  ASSERT_EQ(debtors.modelId, "RCV2");
  constexpr int kReceivablesRow = 9;
  Type(balance, kItemAmountCol, kReceivablesRow, "300");
  Type(debtors, kNameCol, kItemRow, "ООО Альфа");
  bool landed = false;
  part->OnStatus = [&](TXBRLRepGrid*, const std::string& text) {
    if (landed || text != "Выполнение сохранения") return;
    landed = true;
    TXBRLRepGrid other;
    registry_->PrepareModelGrid(other, "RCV2", false, false);
    registry_->LoadModelData(other);
    TXBRLRepRange* amount = other.RangeAt(TPoint{kItemAmountCol, kItemRow}, true);
    ASSERT_NE(amount, nullptr);
    amount->SetText("555");
    ASSERT_TRUE(registry_->SaveModelData(other, false));
  };
  messages_.clear();
  EXPECT_FALSE(part->Save());
  part->OnStatus = nullptr;
  ASSERT_TRUE(landed);
  EXPECT_EQ(StoredText("BAL2", kItemAmountCol, kReceivablesRow), "300");
  EXPECT_EQ(StoredText("RCV2", kItemAmountCol, kItemRow), "555");
  EXPECT_NE(StoredText("RCV2", kNameCol, kItemRow), "ООО Альфа");
  // The page is carried onto what the store holds: the user's debtor
  // beside the other's amount, unsaved, and said once.
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find(kEditsCarried), std::string::npos) << messages_[0];
  EXPECT_NE(messages_[0].find(": ООО Альфа"), std::string::npos) << messages_[0];
  EXPECT_FALSE(balance.Unsaved);
  EXPECT_TRUE(debtors.Unsaved);
  int shown = 0;
  for (int row = kItemRow; row <= debtors.GetMaxRow(); ++row)
    if (Text(debtors, kNameCol, row) == "ООО Альфа") shown = row;
  EXPECT_GT(shown, 0);
}

}  // namespace
}  // namespace tarq
