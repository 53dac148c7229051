// Rows, columns and styles of the report grid: heights in work mode,
// visibility by tag and by content, printing of empty rows and of header
// rows, repeated columns, and the style's format following its type and
// decimals.
#include <gtest/gtest.h>

#include "core/numberformat.h"
#include "tests/repgrid/demogrid.h"

namespace tarq {
namespace {

using RepRowColTest = RepGridTest;

// Design mode reports the designed Height (20); work mode reports AutoHeight (60) instead.
// SetHeight in work mode writes only AutoHeight (80) and leaves Height at 20, so switching back to
// design mode shows 20 again.
TEST_F(RepRowColTest, WorkModeRowsAreAsHighAsTheirCellsNeed) {
  grid->SetSize(TPoint{2, 2});
  TXBRLRepRow& row = *grid->RepRow(1);
  row.Height = 20;
  EXPECT_EQ(row.GetHeight(), 20);
  grid->SetWorkMode(wmWork);
  row.AutoHeight = 60;
  EXPECT_EQ(row.GetHeight(), 60);
  row.SetHeight(80);
  EXPECT_EQ(row.AutoHeight, 80);
  EXPECT_EQ(row.Height, 20);
  grid->SetWorkMode(wmDesign);
  EXPECT_EQ(row.GetHeight(), 20);
}

TEST_F(RepRowColTest, AutosizedTextGrowsItsRowInWorkModeOnly) {
  Load("rcv.xmlm");
  // 150 wide characters are far more than one line of column 1 can hold, so the text must wrap.
  const std::string longName(150, 'W');
  // In design mode the text does not change the row's height, which stays at the form's 24.
  Cell(1, 5).SetText(longName);
  EXPECT_EQ(grid->GetRowHeight(5), 24);
  grid->SetWorkMode(wmWork);
  // The same text is set again after the mode switch so that the work-mode height is recomputed
  // from it.
  Cell(1, 5).SetText(longName);
  EXPECT_GT(grid->GetRowHeight(5), 24);
  // Emptying the cell brings the row back to 24, so the work-mode height follows the current
  // content and can shrink as well as grow.
  Cell(1, 5).SetText("");
  EXPECT_EQ(grid->GetRowHeight(5), 24);
}

// A header row grows in work mode to the caption that wraps the most, as
// the print does; one whose captions fit keeps its height.
TEST_F(RepRowColTest, HeaderRowsGrowToTheirCaptionsInWorkMode) {
  Load("bal.xmlm");
  ASSERT_TRUE(grid->RepRow(5)->IsHat());
  ASSERT_TRUE(grid->RepRow(6)->IsHat());
  ASSERT_EQ(Cell(4, 5).GetText(), "На 31 декабря предыдущего года");
  EXPECT_EQ(grid->GetRowHeight(5), 24);
  grid->SetWorkMode(wmWork);
  // The print height is measured on the grid's measure canvas at column 4's width, the same width
  // the row uses on screen.
  std::unique_ptr<TCanvas> canvas = grid->CreateMeasureCanvas();
  const int printed = Cell(4, 5).GetPrintHeight(*canvas, grid->GetColWidth(4));
  EXPECT_GT(printed, 24);
  EXPECT_GE(grid->GetRowHeight(5), printed);
  // Row 6 is also a header row, but its captions fit, so it keeps the designed 24.
  EXPECT_EQ(grid->GetRowHeight(6), 24);
  // Rows of values stay as designed with their captions.
  EXPECT_EQ(grid->GetRowHeight(7), 24);
  // Back in design mode the grown header row returns to its designed height.
  grid->SetWorkMode(wmDesign);
  EXPECT_EQ(grid->GetRowHeight(5), 24);
}

// VisibleText "0" hides a row in design mode as well. A tag such as "Big" hides its row or column
// only in work mode, until the grid's VisibilityTags holds it; "big" matches "Big", so the match
// ignores case.
TEST_F(RepRowColTest, TagsHideRowsAndColumnsInWorkModeOnly) {
  grid->SetSize(TPoint{3, 3});
  TXBRLRepRow& hidden = *grid->RepRow(1);
  TXBRLRepRow& tagged = *grid->RepRow(2);
  TXBRLRepCol& column = *grid->RepCol(2);
  hidden.VisibleText = "0";
  tagged.VisibleText = "Big";
  column.VisibleText = "Big";
  EXPECT_FALSE(hidden.GetVisible());
  EXPECT_TRUE(tagged.GetVisible());
  EXPECT_TRUE(column.GetVisible());
  grid->SetWorkMode(wmWork);
  EXPECT_FALSE(tagged.GetVisible());
  EXPECT_FALSE(column.GetVisible());
  EXPECT_FALSE(column.IsShown());
  grid->VisibilityTags.Add("big");
  EXPECT_TRUE(tagged.GetVisible());
  EXPECT_TRUE(column.GetVisible());
  // Adding "0" to the tags does not show the row with "0"; it stays hidden whatever the tags hold.
  grid->VisibilityTags.Add("0");
  EXPECT_FALSE(hidden.GetVisible());
}

TEST_F(RepRowColTest, OnlyFilledLinesHidesEmptyRowsOfFacts) {
  Load("bal.xmlm");
  grid->SetWorkMode(wmWork);
  grid->OnlyFilledLines = true;
  // HeaderLevel 1 marks rows 5 and 8 as title rows, which OnlyFilledLines never hides even when
  // they hold concept cells.
  grid->RepRow(5)->HeaderLevel = 1;
  grid->RepRow(8)->HeaderLevel = 1;
  EXPECT_FALSE(grid->RepRow(7)->GetVisible());  // facts, all empty
  EXPECT_TRUE(grid->RepRow(8)->GetVisible());   // a title row
  EXPECT_TRUE(grid->RepRow(4)->GetVisible());   // no concept cells
  Cell(4, 7).SetText("12");
  EXPECT_TRUE(grid->RepRow(7)->GetVisible());
  // Setting one value and then clearing it hides the row again, so visibility is recomputed from
  // the current cells rather than kept from the first entry.
  Cell(4, 7).SetText("13");
  Cell(4, 7).SetText("");
  EXPECT_FALSE(grid->RepRow(7)->GetVisible());
}

TEST_F(RepRowColTest, DontPrintEmptyRowsKeepsCaptionsAndFilledRows) {
  Load("bal.xmlm");
  grid->DontPrintEmptyRows = true;
  EXPECT_TRUE(grid->RepRow(7)->GetPrint());  // design mode prints everything
  grid->SetWorkMode(wmWork);
  // In work mode caption rows are still printed; only rows whose value cells are all empty are
  // dropped.
  EXPECT_TRUE(grid->RepRow(5)->GetPrint());   // captions only
  EXPECT_FALSE(grid->RepRow(7)->GetPrint());  // value cells all empty
  Cell(3, 7).SetText("1");
  EXPECT_TRUE(grid->RepRow(7)->GetPrint());
  // Without the setting a row's own print value 2 asks the same.
  grid->DontPrintEmptyRows = false;
  EXPECT_TRUE(grid->RepRow(8)->GetPrint());
  // PrintFlag 2 on the row asks for the same empty-row test, and row 8 has no filled values, so it
  // is not printed.
  grid->RepRow(8)->PrintFlag = 2;
  EXPECT_FALSE(grid->RepRow(8)->GetPrint());
}

TEST_F(RepRowColTest, HeaderRowsOfPrintAndTheRowsQuestions) {
  Load("bal.xmlm");
  // The mapping is inverted: HeaderLevel 2 gives print header kind 1, level 1 gives kind 2, and no
  // level gives 0.
  grid->RepRow(5)->HeaderLevel = 2;
  grid->RepRow(6)->HeaderLevel = 1;
  EXPECT_EQ(grid->RepRow(5)->GetPrintHeaderKind(), 1);
  EXPECT_EQ(grid->RepRow(6)->GetPrintHeaderKind(), 2);
  EXPECT_EQ(grid->RepRow(7)->GetPrintHeaderKind(), 0);
  // A NodeId of "header_1" is enough for the row to count as a header or footer, while its other
  // answers stay those of a value row.
  grid->RepRow(7)->NodeId = "header_1";
  EXPECT_TRUE(grid->RepRow(7)->IsHeaderOrFooter());
  EXPECT_TRUE(grid->RepRow(7)->HasConcepts());
  EXPECT_TRUE(grid->RepRow(7)->HasValueCells());
  EXPECT_TRUE(grid->RepRow(7)->HasRowCodeCells());
  EXPECT_FALSE(grid->RepRow(5)->HasValueCells());
  // CaptionText joins the texts of the row's cells with ", ", in column order.
  EXPECT_EQ(grid->RepRow(5)->CaptionText(), "Показатель, Код, На отчетную дату, На 31 декабря предыдущего года");
  EXPECT_TRUE(grid->RepCol(2)->HasColumnCodeCells());
  // AltPrefix replaces the row's Prefix ("010") in what DisplayPrefix returns.
  grid->RepRow(7)->AltPrefix = "010а";
  EXPECT_EQ(grid->RepRow(7)->DisplayPrefix(), "010а");
}

TEST_F(RepRowColTest, RowAndColumnCopiesCarryTheReportFields) {
  Load("rcv.xmlm");
  TXBRLRepRow& source = *grid->RepRow(5);
  source.Aspects().SetValue("dem:CounterpartyAxis", "A");
  source.DesignId = 7;
  TXBRLRepRow& target = *grid->RepRow(2);
  // Assign copies Prefix, Oid, DesignId and the aspect values from row 5 onto row 2.
  target.Assign(source, false);
  EXPECT_EQ(target.Prefix, "010");
  EXPECT_EQ(target.Oid(), "1");
  EXPECT_EQ(target.DesignId, 7);
  EXPECT_EQ(target.Aspects().GetValue("dem:CounterpartyAxis"), "A");
  // A copy of its own.
  target.ClearAspectValues();
  EXPECT_EQ(source.Aspects().GetValue("dem:CounterpartyAxis"), "A");

  TXBRLRepCol& col = *grid->RepCol(2);
  // SetRepeated also moves Level, to 1 when set and back to 0 when cleared.
  col.SetRepeated(true);
  EXPECT_EQ(col.Level, 1);
  // Column Assign copies Repeated and Prefix ("2") as well.
  grid->RepCol(4)->Assign(col);
  EXPECT_TRUE(grid->RepCol(4)->Repeated);
  EXPECT_EQ(grid->RepCol(4)->Prefix, "2");
  col.SetRepeated(false);
  EXPECT_EQ(col.Level, 0);
}

TEST_F(RepRowColTest, ASplitColumnsNewHalfKeepsItsCodeAndAxis) {
  Load("bal.xmlm");
  grid->RepCol(3)->SetRepeated(true);
  grid->RepCol(3)->SetOid("1");
  // The axis is given an empty value so that the test can check the node itself is copied, even
  // with nothing in it.
  grid->RepCol(3)->Aspects().SetValue("dem:Axis", "");
  grid->RepCol(4)->VisibleText = "Big";
  // Splitting column 3 inserts a new column 4 after it, so the form's 4 columns become 5. The new
  // column copies Prefix "3", Repeated, Level 1, Oid and the axis node.
  grid->SplitCols(3);
  ASSERT_EQ(grid->GetMaxCol(), 5);
  TXBRLRepCol& fresh = *grid->RepCol(4);
  EXPECT_EQ(fresh.Prefix, "3");
  EXPECT_TRUE(fresh.Repeated);
  EXPECT_EQ(fresh.Level, 1);
  EXPECT_EQ(fresh.Oid(), "1");
  EXPECT_NE(fresh.Aspects().FindNode("dem:Axis"), nullptr);
  // Every selected column at once.
  grid->SetSelection(TRect{4, 1, 5, grid->GetMaxRow()}, true);
  grid->SplitCols(-1);
  ASSERT_EQ(grid->GetMaxCol(), 7);
  EXPECT_EQ(grid->RepCol(5)->Prefix, "3");
  EXPECT_EQ(grid->RepCol(7)->Prefix, "4");
  EXPECT_EQ(grid->RepCol(7)->VisibleText, "Big");
}

TEST_F(RepRowColTest, RepeatedColumnsPrintOnLaterPages) {
  Load("bal.xmlm");
  // With no repeated columns the answer is {0, 0}.
  EXPECT_EQ(grid->GetRepeatedCols(1, 2), (TPoint{0, 0}));
  grid->RepCol(1)->SetRepeated(true);
  grid->RepCol(2)->SetRepeated(true);
  // Columns 1 and 2 are repeated, yet the range 1 to 1 gives {0, 0}, while 1 to 2 gives the span
  // {1, 2}.
  EXPECT_EQ(grid->GetRepeatedCols(1, 1), (TPoint{0, 0}));
  EXPECT_EQ(grid->GetRepeatedCols(1, 2), (TPoint{1, 2}));
  EXPECT_TRUE(Cell(1, 7).HasLevel());
  // Column 2 is no longer shown, so it drops out of the repeated span, which narrows to {1, 1},
  // and it prints with width 0.
  grid->RepCol(2)->Shown = false;
  EXPECT_EQ(grid->GetRepeatedCols(1, 3), (TPoint{1, 1}));
  EXPECT_EQ(grid->GetPrintColWidth(2), 0);
}

TEST_F(RepRowColTest, TheFormatFollowsTypeAndDecimalsWhileItIsTheDefault) {
  TXBRLRepStyle style(grid.get());
  // As long as Format is still the default for the item type, SetDecimals rewrites it from the
  // decimals: 2, then 3.
  style.SetItemType(itDecimal);
  style.SetDecimals(2);
  EXPECT_EQ(style.Format, DecimalsFormatOf(2));
  style.SetDecimals(3);
  EXPECT_EQ(style.Format, DecimalsFormatOf(3));
  // Once Format is set by hand, later SetDecimals calls leave it alone.
  style.Format = "0.0";
  style.SetDecimals(4);
  EXPECT_EQ(style.Format, "0.0");
  EXPECT_EQ(style.GetValueKind(), 14);

  TXBRLRepStyle integer(grid.get());
  // An integer style gets its own default format. Moving it to a date type replaces that format,
  // since the format was still the integer default.
  integer.SetItemType(itInteger);
  EXPECT_EQ(integer.Format, "#,##;(#,##);0");
  integer.SetItemType(itDate);
  EXPECT_EQ(integer.Format, "DD.MM.YYYY");
  EXPECT_EQ(integer.GetValueKind(), 1);

  // Two styles differing only in their unit are two looks.
  TXBRLRepStyle a(grid.get()), b(grid.get());
  // Only the unit differs here; once both have "RUB" the styles compare equal.
  a.SetUnit("RUB");
  EXPECT_FALSE(a.SameAs(&b, 100));
  b.SetUnit("RUB");
  EXPECT_TRUE(a.SameAs(&b, 100));
}

TEST_F(RepRowColTest, TextAndDateStylesGrowTheirRowsWhateverTheFileSays) {
  Load("rcv.xmlm");
  // The file gives this style item type 1 and no autosize, yet it reads back with Autosize and
  // WordWrap set, so the type alone turns them on.
  auto& text = static_cast<TXBRLRepStyle&>(Cell(2, 5).GetStyle());  // itype 1 without autosize
  EXPECT_TRUE(text.Autosize);
  EXPECT_TRUE(text.WordWrap);
  // Cell (4,5) grows its row and cell (3,5) does not.
  EXPECT_TRUE(Cell(4, 5).IsAutosize());
  EXPECT_FALSE(Cell(3, 5).IsAutosize());
}

}  // namespace
}  // namespace tarq
