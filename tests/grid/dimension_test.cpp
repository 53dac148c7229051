/*
 * Tests the grid's column and row objects against a fake cell host. Each object takes a unique,
 * rising id, enters the host's registry under it and leaves when destroyed, unless the host is
 * being destroyed. Visibility is stored as text in which only "0" hides. Assign copies chosen
 * fields, and XML attributes are written only where they differ from the defaults, then read back
 * with sizes rescaled by the file's resolution and gated by part bits. Deleting a row moves,
 * shortens or frees the ranges it lists and logs each change through the host.
 */
#include "grid/dimension.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fakecellhost.h"
#include "grid/loadparts.h"

namespace tarq {
namespace {

using TLog = std::vector<std::string>;

TEST(FastColTest, StartsVisibleAtTheDefaultWidth) {
  TFakeCellHost grid;
  grid.defaultColWidth = 80;
  TFastCol col(grid);
  EXPECT_EQ(col.Width, 80);
  EXPECT_EQ(col.VisibleText, "1");
  EXPECT_TRUE(col.GetVisible());
  EXPECT_EQ(col.Level, 0);
  EXPECT_EQ(col.Grid, &grid);
  EXPECT_EQ(grid.registry.at(col.Id()), &col);
}

TEST(FastDimensionTest, IdsAreUniqueAndLeaveTheRegistryWithTheirObject) {
  TFakeCellHost grid;
  int firstId;
  {
    TFastCol first(grid);
    TFastRow second(grid);
    TFastCol third(grid);
    firstId = first.Id();
    EXPECT_GT(firstId, 0);
    EXPECT_GT(second.Id(), firstId);
    EXPECT_GT(third.Id(), second.Id());
    EXPECT_EQ(grid.registry.size(), 3u);
  }
  EXPECT_TRUE(grid.registry.empty());
  TFastCol later(grid);
  // Ids are not reused: three were taken before, so a later one is above firstId plus 2.
  EXPECT_GT(later.Id(), firstId + 2);

  // A grid being destroyed drops its registry as a whole.
  grid.destroying = true;
  { TFastRow row(grid); }
  // The row made while the host was destroying stays listed after its destructor, beside later,
  // which makes two.
  EXPECT_EQ(grid.registry.size(), 2u);
  grid.destroying = false;
}

TEST(FastDimensionTest, OnlyZeroHides) {
  TFakeCellHost grid;
  TFastCol col(grid);
  TFastRow row(grid);
  const std::pair<std::string, bool> cases[] = {{"1", true}, {"0", false}, {"2", true},
                                                {"", true},  {"00", true}, {"нет", true}};
  // Only exactly "0" hides; empty text, "00" and any other word count as visible for columns and
  // rows alike.
  for (const auto& [text, visible] : cases) {
    col.VisibleText = text;
    row.VisibleText = text;
    EXPECT_EQ(col.GetVisible(), visible) << text;
    EXPECT_EQ(row.GetVisible(), visible) << text;
  }
  col.VisibleText = "2";
  col.SetVisible(true);
  EXPECT_EQ(col.VisibleText, "2");  // visible already: kept
  col.SetVisible(false);
  EXPECT_EQ(col.VisibleText, "0");
  col.SetVisible(true);
  EXPECT_EQ(col.VisibleText, "1");
}

TEST(FastColTest, AssignCopiesWidthAndLevelOnly) {
  TFakeCellHost grid;
  TFastCol source(grid), target(grid);
  source.Width = 120;
  source.Level = -2;
  source.VisibleText = "0";
  // VisibleText is not copied, so the target keeps its default "1" although the source is hidden.
  target.Assign(source);
  EXPECT_EQ(target.Width, 120);
  EXPECT_EQ(target.Level, -2);
  EXPECT_EQ(target.VisibleText, "1");
}

TEST(FastColTest, WritesAndReadsItsAttributes) {
  TFakeCellHost grid;
  TFastCol col(grid);
  std::string attrs = "x", text = "y";
  col.WriteXMLAttrs(attrs, text, 1);
  // With default values nothing is written, and the strings are replaced rather than appended to,
  // so the earlier "x" and "y" are gone.
  EXPECT_EQ(attrs, "");
  EXPECT_EQ(text, "");

  col.Width = 100;
  col.VisibleText = "0";
  col.Level = 3;
  col.WriteXMLAttrs(attrs, text, 1);
  EXPECT_EQ(attrs, " width=\"100\" visible=\"0\" level=\"3\"");

  TFastCol read(grid);
  read.ReadXMLAttrs(TMapAttrs(attrs), 96, gpAll);
  EXPECT_EQ(read.Width, 100);
  EXPECT_EQ(read.VisibleText, "0");
  EXPECT_EQ(read.Level, 3);

  // Widths only with their part bit, rescaled from the file's resolution.
  TFastCol sized(grid);
  TMapAttrs wide(" width=\"80\"");
  sized.ReadXMLAttrs(wide, 120, gpCols);
  // 80 pixels saved at 120 per inch become 80 * 96 / 120 = 64 on the 96 base.
  EXPECT_EQ(sized.Width, 64);
  sized.Width = 10;
  sized.ReadXMLAttrs(wide, 120, gpCols | gpColSizes);
  EXPECT_EQ(sized.Width, 64);
  sized.Width = 10;
  sized.ReadXMLAttrs(TMapAttrs(" width=\"0\""), 96, gpAll);
  // A width of 0 is ignored and the earlier 10 stays.
  EXPECT_EQ(sized.Width, 10);
}

TEST(FastRowTest, StartsVisiblePrintedAndWithoutLevel) {
  TFakeCellHost grid;
  TFastRow row(grid);
  EXPECT_EQ(row.Height, 0);
  EXPECT_EQ(row.GetHeight(), 0);
  EXPECT_EQ(row.HeaderLevel, 0);
  EXPECT_EQ(row.VisibleText, "1");
  EXPECT_EQ(row.PrintFlag, 1);
  EXPECT_TRUE(row.GetPrint());
  EXPECT_EQ(row.PageBreak, pbNone);
  EXPECT_TRUE(row.Ranges.empty());
  EXPECT_EQ(row.GetPrintHeaderKind(), 0);
  EXPECT_FALSE(row.IsHat());
  EXPECT_FALSE(row.IsHeaderOrFooter());
  EXPECT_EQ(grid.registry.at(row.Id()), &row);
  row.PrintFlag = 0;
  EXPECT_FALSE(row.GetPrint());
  row.PrintFlag = -1;
  // Any flag other than 0 counts as printed, -1 included.
  EXPECT_TRUE(row.GetPrint());
}

TEST(FastRowTest, HeaderLevelChangesReachTheView) {
  TFakeCellHost grid;
  TFastRow row(grid);
  row.Index = 7;
  row.SetHeaderLevel(2);
  row.SetHeaderLevel(2);
  row.SetHeaderLevel(-1);
  EXPECT_EQ(row.HeaderLevel, -1);
  // The view hears of a level only when it changes: the repeated 2 adds no log lines, and each
  // change is followed by an invalidation of the row.
  EXPECT_EQ(grid.log, (TLog{"header level 7 2", "invalidate row 7", "header level 7 -1",
                            "invalidate row 7"}));
}

TEST(FastRowTest, AssignCopiesManualBreaksOnlyWhenAsked) {
  TFakeCellHost grid;
  TFastRow source(grid), target(grid);
  target.Index = 4;
  source.Height = 30;
  source.HeaderLevel = 1;
  source.VisibleText = "0";
  source.PrintFlag = 0;

  struct TCase {
    uint8_t sourceKind;
    bool withPageBreak;
    uint8_t expected;
  };
  // When asked, the manual kinds and kind 4 are copied, while automatic and none leave the
  // target's pbManualAlt. When not asked, the target keeps its own kind.
  const TCase cases[] = {{pbAutomatic, true, pbManualAlt}, {pbNone, true, pbManualAlt},
                         {pbManual, true, pbManual},       {pbManualAlt, true, pbManualAlt},
                         {pbKind4, true, pbKind4},         {pbManual, false, pbManualAlt}};
  for (const auto& c : cases) {
    target.PageBreak = pbManualAlt;
    source.PageBreak = c.sourceKind;
    target.Assign(source, c.withPageBreak);
    EXPECT_EQ(target.PageBreak, c.expected)
        << "kind " << int(c.sourceKind) << (c.withPageBreak ? " with" : " without");
  }
  EXPECT_EQ(target.Height, 30);
  EXPECT_EQ(target.HeaderLevel, 1);
  EXPECT_EQ(target.VisibleText, "0");
  // PrintFlag is not copied: the target keeps 1 although the source has 0.
  EXPECT_EQ(target.PrintFlag, 1);
  // the header level was told once, when it changed
  EXPECT_EQ(grid.log, (TLog{"header level 4 1"}));
}

TEST(FastRowTest, WritesAndReadsItsAttributes) {
  TFakeCellHost grid;
  TFastRow row(grid);
  std::string attrs, text;
  row.WriteXMLAttrs(attrs, text, 1);
  EXPECT_EQ(attrs, "");

  row.Height = 30;
  row.PageBreak = pbManualAlt;
  row.VisibleText = "0";
  row.PrintFlag = 0;
  row.HeaderLevel = -2;
  row.WriteXMLAttrs(attrs, text, 1);
  // pbManualAlt is saved as page_break="2", and the attributes follow a fixed order.
  EXPECT_EQ(attrs, " height=\"30\" page_break=\"2\" visible=\"0\" print=\"0\" headers=\"-2\"");
  EXPECT_EQ(text, "");

  // Kinds that are not saved write nothing.
  for (uint8_t kind : {pbAutomatic, pbKind4}) {
    TFastRow other(grid);
    other.PageBreak = kind;
    other.WriteXMLAttrs(attrs, text, 1);
    EXPECT_EQ(attrs, "");
  }

  TFastRow read(grid);
  read.ReadXMLAttrs(TMapAttrs(" height=\"30\" page_break=\"2\" visible=\"0\" print=\"0\" headers=\"-2\""),
                    120, gpAll);
  // 30 saved at 120 per inch read as 30 * 96 / 120 = 24.
  EXPECT_EQ(read.Height, 24);
  EXPECT_EQ(read.PageBreak, pbManualAlt);
  EXPECT_EQ(read.VisibleText, "0");
  EXPECT_EQ(read.PrintFlag, 0);
  EXPECT_EQ(read.HeaderLevel, -2);
}

TEST(FastRowTest, ReadingMapsBreakKindsAndResetsOmittedValues) {
  TFakeCellHost grid;
  const std::pair<std::string, uint8_t> breaks[] = {
      {"1", pbManual}, {"2", pbManualAlt}, {"4", pbKind4}, {"3", pbAutomatic}, {"", pbAutomatic}};
  for (const auto& [value, kind] : breaks) {
    TFastRow row(grid);
    row.PageBreak = pbAutomatic;
    TMapAttrs attrs;
    if (!value.empty()) attrs.values["page_break"] = value;
    row.ReadXMLAttrs(attrs, 96, gpAll);
    EXPECT_EQ(row.PageBreak, kind) << "page_break \"" << value << "\"";
  }

  // A row element without attributes, read over a hidden, unprinted header
  // row, makes it visible, printed and without level; its height goes to 0
  // only when heights are read.
  TFastRow row(grid);
  row.VisibleText = "0";
  row.PrintFlag = 0;
  row.HeaderLevel = 3;
  row.Height = 40;
  row.ReadXMLAttrs(TMapAttrs(), 96, gpRows);
  EXPECT_EQ(row.VisibleText, "1");
  EXPECT_EQ(row.PrintFlag, 1);
  EXPECT_EQ(row.HeaderLevel, 0);
  EXPECT_EQ(row.Height, 40);
  // With the size bit added, the missing height resets it to 0.
  row.ReadXMLAttrs(TMapAttrs(), 96, gpRows | gpRowSizes);
  EXPECT_EQ(row.Height, 0);
}

// Three rows with a range over rows 1..3 in column 2, one-row ranges in
// rows 1 and 2 (column 1), and a range over rows 2..3 in column 3.
class FastRowRangesTest : public ::testing::Test {
 protected:
  // Ranges are made with new and counted by the host's liveRanges, which drops as deletions free
  // them. The lower range spans columns 3 to 4.
  void SetUp() override {
    grid.AddRows(3);
    tall = new TFakeRange(grid, TRect{2, 1, 2, 3});
    single1 = new TFakeRange(grid, TRect{1, 1, 1, 1});
    single2 = new TFakeRange(grid, TRect{1, 2, 1, 2});
    lower = new TFakeRange(grid, TRect{3, 2, 4, 3});
  }

  TFakeCellHost grid;
  TFakeRange* tall;
  TFakeRange* single1;
  TFakeRange* single2;
  TFakeRange* lower;
};

TEST_F(FastRowRangesTest, TopRowMovesTheRangesItStarts) {
  grid.DeleteRow(1);
  // single1 lay wholly in row 1 and is freed. tall started there and moves down, and the log gives
  // its old rectangle and the cell it moves to.
  EXPECT_EQ(grid.liveRanges, 3);  // single1 is gone
  EXPECT_EQ(tall->Rect, (TRect{2, 2, 2, 3}));
  EXPECT_EQ(grid.log, (TLog{"CB 2,1,2,3 cell 2,2"}));
  // the moves change the rectangles only; the rows keep their lists
  EXPECT_EQ(grid.Row(1)->Ranges, (std::vector<TFastRangeBase*>{tall, single2, lower}));
}

TEST_F(FastRowRangesTest, MiddleRowFreesOnlyItsOwnRanges) {
  grid.DeleteRow(2);
  EXPECT_EQ(grid.liveRanges, 3);  // single2 is gone
  EXPECT_EQ(tall->Rect, (TRect{2, 1, 2, 3}));
  // single2 lay wholly in row 2 and is freed. tall spans past row 2 and is unchanged, while lower
  // started in row 2 and now starts at row 3.
  EXPECT_EQ(lower->Rect, (TRect{3, 3, 4, 3}));
  EXPECT_EQ(grid.log, (TLog{"CB 3,2,4,3 cell 3,3"}));
}

TEST_F(FastRowRangesTest, BottomRowShortensTheRangesThatEndThere) {
  grid.DeleteRow(3);
  // Nothing lies wholly in row 3, so no range is freed; tall and lower end there and lose a row
  // each.
  EXPECT_EQ(grid.liveRanges, 4);
  EXPECT_EQ(tall->Rect, (TRect{2, 1, 2, 2}));
  EXPECT_EQ(lower->Rect, (TRect{3, 2, 4, 2}));
  // walked from the last range listed to the first
  EXPECT_EQ(grid.log, (TLog{"CB 3,2,4,3 cell 3,2", "CB 2,1,2,3 cell 2,1"}));
}

TEST_F(FastRowRangesTest, DestroyedGridFreesEveryRange) {
  grid.destroying = true;
  grid.DeleteRow(3);
  // During destruction, row 3's listed ranges, tall and lower, are freed without moves or logs.
  // The three rows stay in the registry.
  EXPECT_EQ(grid.liveRanges, 2);  // tall and lower went with row 3
  EXPECT_TRUE(grid.log.empty());
  EXPECT_EQ(grid.registry.size(), 3u);
}

}  // namespace
}  // namespace tarq
