/*
 * Tests the undo log's own bookkeeping: where its position stands, which entries it keeps or
 * drops, how groups and suspension nest, and which records one Undo hands to the grid. The fixture
 * logs records under invented codes with an empty rectangle and turns the grid's reversal off, so
 * each Undo only collects the codes the log passed to ApplyUndo. Groups appear in the log as
 * complex_undo_start and complex_undo_end markers around their entries. One Undo takes back a
 * whole group, newest first, and never passes the markers to the grid.
 */
#include "grid/undolog.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/endian.h"
#include "platform/exceptions.h"
#include "tests/grid/undogrid.h"

namespace tarq {
namespace {

using Codes = std::vector<std::string>;

// The log of a small grid; records under made-up codes, which the grid's
// reversal ignores, so that only the log's own bookkeeping shows.
class UndoLogTest : public ::testing::Test {
 protected:
  UndoLogTest() {
    log.UndoLogEnabled = true;
    // With reversal off, ApplyUndo only appends the code to grid.undone, so invented codes never
    // reach the real grid.
    grid.reverse = false;
  }

  void Add(const char* code) { log.LogUndoRect(TRect{}, code); }
  Codes Entries() const {
    Codes out;
    for (int i = 0; i < log.Count(); ++i) out.push_back(log.Entry(i).Code);
    return out;
  }
  // The list is cleared first, so the result holds only what this one call reversed; an empty
  // result means nothing reached the grid.
  Codes Undo() {
    grid.undone.clear();
    log.Undo(grid);
    return grid.undone;
  }

  TUndoTestGrid grid{3, 3};
  TFastUndoLog& log = grid.Log();
};

// While the log is off, every kind of logging call and every group call is ignored; even two
// Begins leave the group level at 0.
TEST_F(UndoLogTest, NothingIsLoggedWhileTheLogIsOff) {
  log.UndoLogEnabled = false;
  Add("A");
  log.LogBoundsChange(TRect{1, 1, 2, 2}, TPoint{1, 1}, "CB");
  log.LogUndo(grid, TRect{1, 1, 1, 1}, "RC", TRect{1, 1, 1, 1});
  log.BeginUndoGroup();
  log.BeginUndoGroup();
  EXPECT_EQ(log.GroupLevel(), 0);
  log.EndUndoGroup();
  log.EndUndoGroup();
  EXPECT_EQ(log.Count(), 0);
  EXPECT_FALSE(log.CanUndo());
  EXPECT_TRUE(Undo().empty());

  log.UndoLogEnabled = true;
  // Suspension counts: after two suspends and one resume, Add("A") is still dropped. A resume at
  // count 0 is ignored, so the final Add("B") is logged.
  log.SuspendUndo();
  log.SuspendUndo();
  log.ResumeUndo();
  Add("A");
  log.ResumeUndo();
  log.ResumeUndo();  // not below 0
  EXPECT_EQ(log.Count(), 0);
  Add("B");
  EXPECT_EQ(Entries(), (Codes{"B"}));
}

TEST_F(UndoLogTest, UndoMovesBackAndANewChangeDropsWhatWasUndone) {
  Add("A");
  Add("B");
  Add("C");
  EXPECT_EQ(Undo(), (Codes{"C"}));
  EXPECT_EQ(Undo(), (Codes{"B"}));
  // Position is the index of the newest entry not undone: A, B, C leave it at 2, and two Undos
  // bring it to 0.
  EXPECT_EQ(log.Position(), 0);
  EXPECT_EQ(log.Count(), 3);  // entries stay until something new is logged
  // Logging after an Undo drops every entry past the position, here B and C.
  Add("D");
  EXPECT_EQ(Entries(), (Codes{"A", "D"}));
  EXPECT_EQ(Undo(), (Codes{"D"}));
  EXPECT_EQ(Undo(), (Codes{"A"}));
  EXPECT_FALSE(log.CanUndo());
  EXPECT_TRUE(Undo().empty());
  log.ClearUndoLog();
  EXPECT_EQ(log.Count(), 0);
  // -1 is the position of an empty log.
  EXPECT_EQ(log.Position(), -1);
}

// Only the outermost Begin and End write markers, so the inner group merges into the outer one.
TEST_F(UndoLogTest, NestedGroupsAreUndoneAsOneNewestFirst) {
  Add("before");
  log.BeginUndoGroup();
  Add("a");
  log.BeginUndoGroup();
  EXPECT_EQ(log.GroupLevel(), 2);
  Add("b");
  log.EndUndoGroup();
  Add("c");
  log.EndUndoGroup();
  EXPECT_EQ(log.GroupLevel(), 0);
  log.EndUndoGroup();  // unbalanced: nothing
  EXPECT_EQ(Entries(), (Codes{"before", "complex_undo_start", "a", "b", "c", "complex_undo_end"}));
  EXPECT_EQ(Undo(), (Codes{"c", "b", "a"}));
  // The group's six entries are consumed at once, leaving the position on "before" at index 0.
  EXPECT_EQ(log.Position(), 0);
  EXPECT_EQ(Undo(), (Codes{"before"}));
}

// An empty group still writes its two markers, so it costs one Undo that reaches nothing.
TEST_F(UndoLogTest, AGroupThatLoggedNothingIsConsumedByOneUndo) {
  Add("A");
  log.BeginUndoGroup();
  log.EndUndoGroup();
  EXPECT_TRUE(Undo().empty());
  EXPECT_EQ(log.Position(), 0);
  EXPECT_EQ(Undo(), (Codes{"A"}));
}

TEST_F(UndoLogTest, GroupsStayBalancedWhenLoggingIsSuspendedInBetween) {
  // Opened while logging, closed while suspended: the group still ends, so
  // the next one is a group of its own.
  log.BeginUndoGroup();
  Add("a");
  log.SuspendUndo();
  log.EndUndoGroup();
  log.ResumeUndo();
  EXPECT_EQ(log.GroupLevel(), 0);
  log.BeginUndoGroup();
  Add("b");
  // Opened while suspended, closed while logging: the open group is not
  // closed by it.
  log.SuspendUndo();
  log.BeginUndoGroup();
  log.ResumeUndo();
  log.EndUndoGroup();
  // The Begin made while suspended was never counted, so this End closes the group opened before
  // it.
  EXPECT_EQ(log.GroupLevel(), 1);
  Add("c");
  log.EndUndoGroup();
  EXPECT_EQ(Entries(), (Codes{"complex_undo_start", "a", "complex_undo_end", "complex_undo_start",
                              "b", "c", "complex_undo_end"}));
  EXPECT_EQ(Undo(), (Codes{"c", "b"}));
  EXPECT_EQ(Undo(), (Codes{"a"}));
}

// ClearUndoLog removes the start marker while the group stays open. Undo then walks back past b to
// the first entry and reaches nothing more.
TEST_F(UndoLogTest, AGroupWhoseStartWasClearedEndsAtTheFirstEntry) {
  log.BeginUndoGroup();
  Add("a");
  log.ClearUndoLog();
  Add("b");
  log.EndUndoGroup();
  EXPECT_EQ(Undo(), (Codes{"b"}));
  EXPECT_FALSE(log.CanUndo());
}

// Entries are A(0), start(1), boom(2), B(3) and end(4). B is reversed, then boom throws.
TEST_F(UndoLogTest, ReversalsRunSuspendedAndAFailureResumesLogging) {
  Add("A");
  log.BeginUndoGroup();
  Add("boom");
  Add("B");
  log.EndUndoGroup();
  grid.beforeApply = [](TUndoTestGrid& g, const std::string& code) {
    // Reversal runs with logging suspended, so a reversal cannot log records of its own.
    EXPECT_TRUE(g.IsUndoOff());
    if (code == "boom") throw Exception("cannot");
  };
  EXPECT_THROW(log.Undo(grid), Exception);
  EXPECT_EQ(grid.undone, (Codes{"B", "boom"}));
  // Suspension is lifted even though the reversal threw.
  EXPECT_FALSE(log.IsUndoOff());
  // The failed entry counts as taken back.
  EXPECT_EQ(log.Position(), 1);
}

// Group entries are start, CB, RD, CB, CB, CI, CB and end. The two CBs right after RD never reach
// the grid; the first and last CB do.
TEST_F(UndoLogTest, BoundsRecordsOfADeletionAreLeftToItsFragment) {
  log.BeginUndoGroup();
  Add("CB");  // not a deletion's
  Add("RD");
  Add("CB");
  Add("CB");
  Add("CI");
  Add("CB");  // after something else again
  log.EndUndoGroup();
  EXPECT_EQ(Undo(), (Codes{"CB", "CI", "RD", "CB"}));
  Add("CD");
  Add("CB");
  // A CB following a CD is skipped the same way, but skipping it still uses up one Undo call.
  EXPECT_TRUE(Undo().empty());
  EXPECT_EQ(log.Position(), 0);
  EXPECT_EQ(Undo(), (Codes{"CD"}));
}

TEST_F(UndoLogTest, RecordsHoldTheirRectangleAndData) {
  // A bounds record keeps the rectangle and stores the point as two little-endian 32-bit integers:
  // 7, then -1, in 8 bytes.
  log.LogBoundsChange(TRect{2, 3, 4, 5}, TPoint{7, -1}, "CB");
  const TUndoStream& cb = *log.Entry(0).Record;
  EXPECT_EQ(cb.Rect, (TRect{2, 3, 4, 5}));
  ASSERT_EQ(const_cast<TUndoStream&>(cb).Size(), 8);
  const auto* bytes = static_cast<const uint8_t*>(cb.Memory());
  EXPECT_EQ(static_cast<int32_t>(GetLE32(bytes)), 7);
  EXPECT_EQ(static_cast<int32_t>(GetLE32(bytes + 4)), -1);

  // A fragment is clipped to the grid's cells.
  log.SuspendUndo();
  grid.Put(TRect{3, 3, 3, 3}, "x");
  log.ResumeUndo();
  // The record keeps the first rectangle as given. The saved fragment comes from the second one,
  // clipped to the 3 x 3 grid: columns 0 to 9 become 1 to 3, and rows 2 to 9 become 2 to 3.
  log.LogUndo(grid, TRect{0, 0, 9, 9}, "RC", TRect{0, 2, 9, 9});
  TUndoStream& rc = *log.Entry(1).Record;
  EXPECT_EQ(rc.Rect, (TRect{0, 0, 9, 9}));
  const std::string doc(static_cast<const char*>(rc.Memory()), static_cast<size_t>(rc.Size()));
  EXPECT_NE(doc.find("from_col=\"1\" to_col=\"3\" from_row=\"2\" to_row=\"3\""), std::string::npos);
  // Cells are numbered from the fragment's corner, so the x at column 3, row 3 is saved as row
  // 3-2+1=2, column 3-1+1=3.
  EXPECT_NE(doc.find("<cell row=\"2\" col=\"3\">x</cell>"), std::string::npos);
}

}  // namespace
}  // namespace tarq
