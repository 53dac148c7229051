// Open-axis items as the user reaches them: confirmations of the item
// commands, the keys, the popup menus with their collapse item, where the
// selection goes after a command, and the hints over cells and rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grid/gridinput.h"
#include "runtime/messagehook.h"
#include "tests/repgrid/demogrid.h"

namespace tarq {
namespace {

// A title row, the item template of the open axis A over rows 2 to 5 (a
// key row and three rows of amounts), and a total row.
constexpr const char* kLongItemForm =
    "<fastgrid from_col=\"1\" to_col=\"2\" from_row=\"1\" to_row=\"6\" xmlns:t=\"http://t\">\r\n"
    "<styles>\r\n<style id=\"1\" itype=\"1\"/>\r\n<style id=\"2\" itype=\"2\"/>\r\n</styles>\r\n"
    "<cols>\r\n<col id=\"1\" width=\"200\" prefix=\"1\"/>\r\n<col id=\"2\" width=\"100\" prefix=\"2\"/>\r\n</cols>\r\n"
    "<rows>\r\n<row id=\"2\" prefix=\"010\" aspect_1=\"A\"/>\r\n<row id=\"3\" prefix=\"011\" aspect_1=\"A\"/>\r\n"
    "<row id=\"4\" prefix=\"012\" aspect_1=\"A\"/>\r\n<row id=\"5\" prefix=\"013\" aspect_1=\"A\"/>\r\n</rows>\r\n"
    "<cells>\r\n<cell row=\"1\" col=\"1\" colspan=\"2\">Title</cell>\r\n"
    "<cell row=\"2\" col=\"1\" style=\"1\" taxis_1=\"A\"/>\r\n"
    "<cell row=\"3\" col=\"2\" style=\"2\" concept=\"t:One\" scenario_1=\"A=*\"/>\r\n"
    "<cell row=\"4\" col=\"2\" style=\"2\" concept=\"t:Two\" scenario_1=\"A=*\"/>\r\n"
    "<cell row=\"5\" col=\"2\" style=\"2\" concept=\"t:Three\" scenario_1=\"A=*\"/>\r\n"
    "<cell row=\"6\" col=\"1\">Total</cell>\r\n</cells>\r\n</fastgrid>\r\n";


class ItemMenusTest : public RepGridTest {
 protected:
  void SetUp() override {
    RepGridTest::SetUp();
    oldHook = SetMessageHook([this](void*, const std::string& text, const std::string&, unsigned flags) {
      asked.push_back(text);
      EXPECT_EQ(flags & 0x0F, kMbYesNo);
      return answer;
    });
    grid->OnItemMenu = [this](TXBRLRepGrid&, TItemMenu& menu, int, int) { popped.push_back(&menu); };
    defaults = grid->GetOptions();
  }
  void TearDown() override {
    SetMessageHook(oldHook);
    RepGridTest::TearDown();
  }

  void Open(const char* form, TFastRepGridOptions extra = 0) {
    grid->LoadFromXMLString(form);
    grid->SetOptions(defaults | extra);
    grid->SetWorkMode(wmWork);
  }
  // The rcv demo form with items of three counterparties in rows 5 to 7.
  void OpenReceivables(TFastRepGridOptions extra = 0) {
    Load("rcv.xmlm");
    grid->SetOptions(defaults | extra);
    grid->SetWorkMode(wmWork);
    Cell(1, 5).SetText("Первый");
    ASSERT_TRUE(grid->RowItemCommand(5, TXBRLAxis::icAddAfter));
    Cell(1, 6).SetText("Второй");
    ASSERT_TRUE(grid->RowItemCommand(6, TXBRLAxis::icAddAfter));
    Cell(1, 7).SetText("Третий");
    asked.clear();
  }
  void Key(uint16_t key) {
    uint16_t k = key;
    grid->KeyDown(k, ssCtrl);
  }
  // A click that leaves whole row r (column c) selected.
  void ClickRow(int r) {
    grid->SetSelection(TRect{1, r, grid->GetMaxCol(), r}, true);
    grid->MouseUp(mbLeft, 0, 5, 5);
  }
  void ClickCol(int c) {
    grid->SetSelection(TRect{c, 1, c, grid->GetMaxRow()}, true);
    grid->MouseUp(mbLeft, 0, 5, 5);
  }
  const TItemMenuItem& MenuItem(const TItemMenu& menu, const std::string& caption) {
    for (const TItemMenuItem& item : menu.Items)
      if (item.Caption == caption) return item;
    throw std::runtime_error("no menu item " + caption);
  }
  std::string Keys() {
    std::string keys;
    for (int r = 5; r < grid->GetMaxRow(); ++r) keys += (r > 5 ? "," : "") + Cell(1, r).GetText();
    return keys;
  }

  TFastRepGridOptions defaults = 0;
  TMessageHook oldHook;
  std::vector<std::string> asked;
  int answer = kIdYes;
  std::vector<TItemMenu*> popped;
};

TEST_F(ItemMenusTest, CtrlDeleteAsksOnceOnlyWithTheDeleteConfirmation) {
  for (const bool confirm : {true, false}) {
    SCOPED_TRACE(confirm);
    OpenReceivables(confirm ? OptionBit(goConfirmItemDelete) : 0);
    grid->SetCursorCell(TPoint{2, 6});
    answer = kIdNo;
    Key(VK_DELETE);
    if (confirm) {
      EXPECT_EQ(asked, (std::vector<std::string>{"Вы действительно хотите удалить строку?"}));
      EXPECT_EQ(Keys(), "Первый,Второй,Третий");
      answer = kIdYes;
      Key(VK_DELETE);
      EXPECT_EQ(asked.size(), 2u);
    } else {
      EXPECT_TRUE(asked.empty());
    }
    EXPECT_EQ(Keys(), "Первый,Третий");
    // Ctrl+Insert adds after the cursor's item (now the third) without
    // asking.
    asked.clear();
    Key(VK_INSERT);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(Keys(), "Первый,Третий,");
  }
}

TEST_F(ItemMenusTest, ClearingAColumnAsksOnlyWithTheClearConfirmation) {
  for (const bool confirm : {false, true}) {
    SCOPED_TRACE(confirm);
    Open(kOpenColumnsForm, confirm ? OptionBit(goConfirmItemClear) : 0);
    Cell(2, 1).SetText("Склад");
    Cell(2, 2).SetText("70");
    ASSERT_TRUE(grid->ColItemCommand(2, TXBRLAxis::icClear));
    EXPECT_EQ(asked, confirm ? std::vector<std::string>{"Вы действительно хотите очистить столбец?"}
                             : std::vector<std::string>{});
    EXPECT_EQ(grid->GetMaxCol(), 3);
    EXPECT_EQ(Cell(2, 2).GetText(), "");
    asked.clear();
  }
  // Lists are never cleared without asking, and a No changes nothing.
  Cell(2, 2).SetText("5");
  answer = kIdNo;
  EXPECT_FALSE(grid->ColItemCommand(2, TXBRLAxis::icClearList));
  EXPECT_EQ(asked, (std::vector<std::string>{"Вы действительно хотите очиcтить список?"}));
  EXPECT_EQ(Cell(2, 2).GetText(), "5");
  // Going to another item is for rows only.
  EXPECT_FALSE(grid->ColItemCommand(2, TXBRLAxis::icGoNext));
}

TEST_F(ItemMenusTest, SelectionAfterDeletingFromTheMenu) {
  OpenReceivables();
  // The middle item: the selection stays where it was.
  grid->SetCursorCell(TPoint{1, 6});
  grid->RowItemMenuClick(MenuItem(grid->RowItemMenu, "Удалить"));
  EXPECT_EQ(Keys(), "Первый,Третий");
  EXPECT_EQ(grid->GetSelectionRect().Top, 6);
  // The last one: the previous item is selected.
  grid->SetCursorCell(TPoint{1, 6});
  grid->RowItemMenuClick(MenuItem(grid->RowItemMenu, "Удалить"));
  EXPECT_EQ(Keys(), "Первый");
  EXPECT_EQ(grid->GetSelectionRect(), (TRect{1, 5, 1, 5}));
  // Adding below selects the new item; a command not allowed does nothing.
  grid->RowItemMenuClick(MenuItem(grid->RowItemMenu, "Добавить ниже"));
  EXPECT_EQ(grid->GetSelectionRect().Top, 6);
  grid->SetCursorCell(TPoint{1, 5});
  grid->RowItemMenuClick(MenuItem(grid->RowItemMenu, "Переместить выше"));
  EXPECT_EQ(Keys(), "Первый,");
}

TEST_F(ItemMenusTest, ItemMenusPopUpForWholeItemsWithTheCollapseItemOfLongOnes) {
  OpenReceivables();
  ClickRow(6);
  ASSERT_EQ(popped.size(), 1u);
  ASSERT_EQ(popped[0], &grid->RowItemMenu);
  EXPECT_FALSE(grid->RowItemMenu.Items.front().Visible);
  EXPECT_TRUE(MenuItem(grid->RowItemMenu, "Переместить выше").Enabled);
  // Not on a row without aspects, nor with the axis's values fixed.
  ClickRow(8);
  grid->FixedTaxisValues.Add("dem:CounterpartyAxis=Первый");
  ClickRow(6);
  EXPECT_EQ(popped.size(), 1u);

  Open(kLongItemForm);
  ClickRow(2);
  ASSERT_EQ(popped.size(), 2u);
  TItemMenuItem& collapse = grid->RowItemMenu.Items.front();
  EXPECT_TRUE(collapse.Visible);
  EXPECT_EQ(collapse.Caption, "Схлопнуть");
  EXPECT_EQ(collapse.Tag, 2);
  // Only the first row of an item has a menu.
  ClickRow(3);
  EXPECT_EQ(popped.size(), 2u);
  grid->ToggleCollapse(collapse);
  for (int r = 3; r <= 5; ++r) EXPECT_FALSE(grid->RepRow(r)->GetVisible()) << r;
  EXPECT_TRUE(grid->RepRow(2)->GetVisible());
  ClickRow(2);
  EXPECT_EQ(grid->RowItemMenu.Items.front().Caption, "Развернуть");
  grid->ToggleCollapse(grid->RowItemMenu.Items.front());
  for (int r = 3; r <= 5; ++r) EXPECT_TRUE(grid->RepRow(r)->GetVisible()) << r;

  Open(kOpenColumnsForm);
  ClickCol(2);
  ASSERT_EQ(popped.size(), 4u);
  EXPECT_EQ(popped.back(), &grid->ColItemMenu);
  EXPECT_FALSE(MenuItem(grid->ColItemMenu, "Переместить левее").Enabled);

  // With prefixes shown no menu pops up.
  Open(kOpenColumnsForm, OptionBit(goPrefixes));
  ClickCol(2);
  EXPECT_EQ(popped.size(), 4u);
}

TEST_F(ItemMenusTest, CtrlUpAndDownGoToTheItemsOfTheSameList) {
  OpenReceivables();
  grid->SetCursorCell(TPoint{3, 5});
  Key(VK_DOWN);
  EXPECT_EQ(grid->GetCursorCell(), (TPoint{3, 6}));
  Key(VK_DOWN);
  Key(VK_DOWN);
  EXPECT_EQ(grid->GetCursorCell(), (TPoint{3, 7}));
  Key(VK_UP);
  EXPECT_EQ(grid->GetCursorCell(), (TPoint{3, 6}));
}

TEST_F(ItemMenusTest, HintsOverRowsOfAListAndOverValueCells) {
  OpenReceivables();
  // Over the row header of row 6: the row and its list's extent.
  const TPixelRect row6 = grid->CellClientRect(TPoint{1, 6}, 0);
  EXPECT_EQ(grid->HintAt(2, row6.Top + 2), "6[5-7]");
  std::vector<std::string> shown;
  grid->OnHint = [&](TXBRLRepGrid&, const std::string& hint, int, int) { shown.push_back(hint); };
  grid->MouseMove(0, 2, row6.Top + 2);
  grid->MouseMove(0, 3, row6.Top + 3);
  // Over the amount of the second item; the form's period falls back on
  // the grid's default.
  const TPixelRect amount = grid->CellClientRect(TPoint{3, 6}, 0);
  grid->MouseMove(0, amount.Left + 2, amount.Top + 2);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], "6[5-7]");
  EXPECT_EQ(shown[1], "Строка:010.2, Графа:3\r\ndem:ReceivableAmount\r\n[01.01.2000]\r\nЕдиница: RUB, точность: 0");
  // An invalid key shows its pattern; a key cell shows its open axis.
  Cell(2, 6).SetText("12");
  const TPixelRect tax = grid->CellClientRect(TPoint{2, 6}, 0);
  EXPECT_EQ(grid->HintAt(tax.Left + 2, tax.Top + 2),
            "Строка:010.2, Графа:2\r\ndem:CounterpartyTaxId\r\n[01.01.2000]\r\nШаблон: ^(\\d{10}|\\d{12})$");
  const TPixelRect key = grid->CellClientRect(TPoint{1, 6}, 0);
  EXPECT_EQ(grid->HintAt(key.Left + 2, key.Top + 2), "Строка:010.2, Графа:1\r\n{dem:CounterpartyAxis}");
}

TEST_F(ItemMenusTest, HintsNameTheFormulaInForce) {
  OpenReceivables(OptionBit(goMarkFormulas));
  TXBRLRepRange& amount = Cell(3, 6);
  const TPixelRect at = grid->CellClientRect(TPoint{3, 6}, 0);
  const std::string where = "Строка:010.2, Графа:3\r\ndem:ReceivableAmount\r\n[01.01.2000]\r\nЕдиница: RUB, точность: 0";
  struct Case {
    const char* formula;
    bool disabled;
    const char* line;  // the hint's last line; empty for none
  };
  const Case cases[] = {
      {"", false, ""},
      {"A+B", false, "\r\nA+B"},
      {"A+B,C", false, "\r\nA+B ... "},
      {"*", false, ""},
      {"*,A", false, "\r\n ... "},
      {"A+B", true, "\r\nПересчет показателя отключен"},
  };
  for (const Case& c : cases) {
    amount.SetFormula(c.formula);
    if (*c.formula) amount.SetFormulaDisabled(c.disabled);
    EXPECT_EQ(grid->HintAt(at.Left + 2, at.Top + 2), where + c.line) << c.formula << " " << c.disabled;
  }
}

}  // namespace
}  // namespace tarq
