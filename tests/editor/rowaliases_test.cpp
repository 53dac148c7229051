/*
 * Tests the dialog that edits row aliases (AltPrefix) of a report grid, driving TAdjustPrefixesFrm
 * in code. The fixture loads a demo form in work mode and swaps the dialog's runner, so no window
 * opens. Prepare builds the dialog's own grid from the report grid, giving an alias cell only to
 * rows that carry a number prefix. EditRowAliases hands a prepared dialog to the runner: a true
 * answer puts the aliases into the report grid, and false leaves it unchanged.
 */
#include "editor/dialogs/rowaliases.h"

#include <gtest/gtest.h>

#include "editor/dialogs/logform.h"
#include <filesystem>

#include "platform/exceptions.h"
#include "tests/platform/tempdir.h"
#include "tests/repgrid/demogrid.h"

namespace tarq {
namespace {

class RowAliases : public RepGridTest {
 protected:
  void SetUp() override {
    RepGridTest::SetUp();
    // The runner is cleared here as well as in TearDown, so every test starts from the default
    // runner.
    SetAdjustPrefixesRunner({});
  }
  void TearDown() override {
    SetAdjustPrefixesRunner({});
    RepGridTest::TearDown();
  }
  // Load comes before SetWorkMode, so the mode applies to the freshly loaded form.
  void LoadWork(const char* form) {
    Load(form);
    grid->SetWorkMode(wmWork);
  }
  // The dialog's alias cell of the row with number prefix.
  static TXBRLRepRange& AliasOf(TAdjustPrefixesFrm& form, const std::string& prefix) {
    // Rows are 1-based, so the bound is inclusive. The first matching row that has an alias cell
    // wins. The throw makes a missing prefix fail the test instead of dereferencing a null cell.
    for (int r = 1; r <= form.Grid().GetMaxRow(); ++r)
      if (form.Grid().RepRow(r)->Prefix == prefix && form.AliasCell(r) != nullptr) return *form.AliasCell(r);
    throw std::runtime_error("no alias cell for " + prefix);
  }
};

TEST_F(RowAliases, OnlyNumberedValueRowsTakeAnAliasAndTheRestIsClosed) {
  LoadWork("pnl.xmlm");
  grid->RepRow(6)->AltPrefix = "12а";
  TAdjustPrefixesFrm form;
  form.Prepare(*grid);
  TXBRLRepGrid& dialog = form.Grid();
  // The dialog grid is one column wider than the report grid, which room for the alias column
  // takes.
  EXPECT_EQ(dialog.GetMaxCol(), grid->GetMaxCol() + 1);
  EXPECT_EQ(dialog.GetColWidth(1), 200);
  EXPECT_EQ(dialog.GetColWidth(3), 250);
  EXPECT_EQ(dialog.GetScrollBars(), ssBoth);
  EXPECT_EQ(form.AliasCell(3), nullptr);  // a heading row has no number
  ASSERT_NE(form.AliasCell(5), nullptr);
  EXPECT_EQ(form.AliasCell(5)->GetText(), "110");
  // An AltPrefix already set on the report row seeds its alias cell.
  EXPECT_EQ(form.AliasCell(6)->GetText(), "12а");
  // Every cell of row 5 that starts past column 1 must carry itNone. A cell starting in column 1
  // is skipped by the Left check.
  dialog.IterateCells(TRect{2, 5, dialog.GetMaxCol(), 5},
                      [](TXBRLRepGrid&, int, int, TXBRLRepRow&, TXBRLRepRange& cell, void*, bool&) {
                        if (cell.Rect.Left > 1) {
                          EXPECT_EQ(cell.ItemType(), itNone) << cell.GetText();
                        }
                      },
                      nullptr);
}

TEST_F(RowAliases, OkWritesAliasesToTemplateAndCloneRowsPastTheCustomHeader) {
  LoadWork("rcv.xmlm");
  // Row 5 is the debtor item: one more debtor, and a header row on top.
  ASSERT_GT(grid->RowAxis().ExecuteItemCommand(5, TXBRLAxis::icAddAfter), 0);
  // The inserted row shifts everything down by one: debtor 5 becomes 6, its clone 7, and 090
  // becomes 8.
  grid->InsertRows(1, 1);
  grid->RepRow(1)->NodeId = "header_1";
  ASSERT_EQ(grid->RepRow(6)->Prefix, "010");
  ASSERT_EQ(grid->RepRow(7)->Prefix, "010");
  ASSERT_EQ(grid->RepRow(8)->Prefix, "090");
  grid->RepRow(8)->AltPrefix = "90а";

  int shown = 0;
  SetAdjustPrefixesRunner([&shown](TAdjustPrefixesFrm& form) {
    ++shown;
    EXPECT_EQ(AliasOf(form, "090").GetText(), "90а");
    // Only the first 010 row is edited, yet rows 6 and 7 both end up with 10.1, so the template's
    // alias reaches its clone.
    AliasOf(form, "010").SetText("10.1");
    AliasOf(form, "090").SetText("090");  // its own number: the alias stays
    return form.BitBtn1Click();
  });
  EXPECT_TRUE(EditRowAliases(*grid));
  EXPECT_EQ(shown, 1);
  // The header row has no number, so it gets no alias.
  EXPECT_EQ(grid->RepRow(1)->AltPrefix, "");
  EXPECT_EQ(grid->RepRow(6)->AltPrefix, "10.1");
  EXPECT_EQ(grid->RepRow(7)->AltPrefix, "10.1");
  EXPECT_EQ(grid->RepRow(8)->AltPrefix, "90а");

  // A cleared alias cell drops the alias.
  SetAdjustPrefixesRunner([](TAdjustPrefixesFrm& form) {
    AliasOf(form, "090").SetText("");
    return true;
  });
  EXPECT_TRUE(EditRowAliases(*grid));
  EXPECT_EQ(grid->RepRow(8)->AltPrefix, "");
  // With AltPrefix empty, DisplayPrefix falls back to the row's own prefix.
  EXPECT_EQ(grid->RepRow(8)->DisplayPrefix(), "090");

  // Cancel changes nothing.
  SetAdjustPrefixesRunner([](TAdjustPrefixesFrm& form) {
    AliasOf(form, "010").SetText("77");
    return false;
  });
  // A false answer makes EditRowAliases return false, and the earlier alias 10.1 survives.
  EXPECT_FALSE(EditRowAliases(*grid));
  EXPECT_EQ(grid->RepRow(6)->AltPrefix, "10.1");
}

TEST_F(RowAliases, RepeatedAliasesWithinOneZIndexKeepTheDialogOpen) {
  LoadWork("pnl.xmlm");
  TAdjustPrefixesFrm form;
  form.Prepare(*grid);
  // Row 110 keeps its own number, so 110, 120 and 130 all resolve to 110. That gives the first
  // duplicate line with three rows.
  AliasOf(form, "120").SetText("110");
  AliasOf(form, "130").SetText("110");
  // Cleared: counts with its own number.
  AliasOf(form, "150").SetText("");
  AliasOf(form, "160").SetText("150");
  // Closing the log first means the caption checked below comes from this click.
  logForm().CloseLog();
  // False means the dialog stays open when the check fails.
  EXPECT_FALSE(form.BitBtn1Click());
  EXPECT_EQ(logForm().Caption(), "Дублирование псевдонимов");
  EXPECT_EQ(form.DuplicateLines(),
            "\r\nПсевдоним \".110\" дублируется для строк [110,120,130]"
            "\r\nПсевдоним \".150\" дублируется для строк [150,160]");

  // The same alias under different zIndex values is allowed.
  for (int r = 1; r <= form.Grid().GetMaxRow(); ++r) {
    TXBRLRepRow& row = *form.Grid().RepRow(r);
    // Moving 120 and 160 to zIndex 2 separates 160 from 150. It still leaves 110 and 130 together,
    // so 130 is cleared next.
    if (row.Prefix == "120" || row.Prefix == "160") row.ZIndex = "2";
  }
  AliasOf(form, "130").SetText("");
  // DuplicateLines reflects the current cells without another click.
  EXPECT_EQ(form.DuplicateLines(), "");
  EXPECT_TRUE(form.BitBtn1Click());
}

TEST_F(RowAliases, AFormThatCannotBeReadKeepsTheDialogShut) {
  test::TempDir dir;
  const std::string copy = dir.File("pnl.xmlm");
  std::filesystem::copy_file(DemoForm("pnl.xmlm"), copy);
  grid->LoadFromXMLFile(copy);
  grid->SetWorkMode(wmWork);
  // Deleting the copy after loading leaves the grid tied to a form that can no longer be read.
  // EditRowAliases then throws before the runner is called.
  std::filesystem::remove(copy);
  bool shown = false;
  SetAdjustPrefixesRunner([&shown](TAdjustPrefixesFrm&) { return shown = true; });
  EXPECT_THROW(EditRowAliases(*grid), Exception);
  EXPECT_FALSE(shown);
}

}  // namespace
}  // namespace tarq
