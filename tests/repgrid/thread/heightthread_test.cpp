// The row auto-height thread: rows of a grid filled in bulk are measured off
// the user-interface thread and their heights handed back there, while the
// grid goes on being edited, shrunk, grown and freed. Built once more under
// ThreadSanitizer by ./test.sh.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "repgrid/autoheightqueue.h"
#include "repgrid/heightthread.h"
#include "tests/platform/tickedtimers.h"
#include "tests/repgrid/demogrid.h"

namespace tarq {
namespace {

// Ticks until no timer is left: every height is back.
void TickUntilIdle(TTickedTimers& timers) {
  while (timers.TickOnce()) std::this_thread::yield();
}


// Holds the thread inside its first measure until opened.
class TGate {
 public:
  void Pass() {
    std::unique_lock lock(mutex_);
    open_.wait(lock, [&] { return isOpen_; });
  }
  void Open() {
    {
      std::lock_guard lock(mutex_);
      isOpen_ = true;
    }
    open_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable open_;
  bool isOpen_ = false;
};

// The recording canvas's metrics, measured behind the gate and counted.
class TThreadCanvas : public TRecordingCanvas {
 public:
  TThreadCanvas(TGate& gate, std::atomic<int>& measures) : gate_(gate), measures_(measures) {}
  void SetFont(const TCanvasFont& font) override {
    ++measures_;
    TRecordingCanvas::SetFont(font);
    calls.clear();
  }
  int TextWidth(std::string_view text) const override {
    gate_.Pass();
    return TRecordingCanvas::TextWidth(text);
  }

 private:
  TGate& gate_;
  std::atomic<int>& measures_;
};

class HeightThreadTest : public RepGridTest {
 protected:
  void SetUp() override {
    RepGridTest::SetUp();
    StartAutoHeightThread([this] { return std::make_unique<TThreadCanvas>(gate, measures); });
  }
  void TearDown() override {
    gate.Open();
    StopAutoHeightThread();
    RepGridTest::TearDown();
  }

  // The demo form in work mode with count items of its open axis.
  void LoadItems(TXBRLRepGrid& target, int count) {
    target.LoadFromXMLFile(DemoForm("rcv.xmlm"));
    target.SetWorkMode(wmWork);
    for (int i = 1; i < count; ++i) target.RowAxis().ExecuteItemCommand(5, TXBRLAxis::icAddAfter);
  }
  // A name long enough to wrap in the first column, longer for larger n.
  static std::string Name(int n) { return std::string(static_cast<size_t>(60 + n % 7 * 40), 'W'); }
  // Cells of the row that answer a height without measuring a text.
  static int CountEmptyTexts(const TXBRLRepRow& row) {
    int empty = 0;
    for (const TRowHeightJob::TCell& cell : row.AutoHeightJob().Cells) empty += cell.Text.Text.empty();
    return empty;
  }
  // Every row has the height its cells need now.
  void ExpectMeasured(TXBRLRepGrid& target) {
    for (int r = 1; r <= target.GetMaxRow(); ++r)
      EXPECT_EQ(target.RepRow(r)->AutoHeight, target.RepRow(r)->MeasureAutoHeight()) << "row " << r;
  }

  TGate gate;
  std::atomic<int> measures{0};
};

TEST_F(HeightThreadTest, RowsFilledInBulkAreMeasuredOnTheThreadOnceEach) {
  gate.Open();
  LoadItems(*grid, 3);
  const int before = grid->GetRowHeight(6);
  measures = 0;
  {
    TXBRLRepGrid::TLoadingGuard loading(*grid);
    // Three changes queue the row once.
    Cell(1, 6).SetText("x");
    Cell(1, 6).SetText("xx");
    Cell(1, 6).SetText(Name(3));
    EXPECT_TRUE(TAutoHeightQueue::Instance().Contains(*grid->RepRow(6)));
  }
  // No timers: the heights are back when the filling ends.
  EXPECT_FALSE(grid->RowHeightsInFlight().Pending());
  EXPECT_GT(grid->GetRowHeight(6), before);
  // Each text of the row measured once.
  EXPECT_EQ(measures.load(), static_cast<int>(grid->RepRow(6)->AutoHeightJob().Cells.size()) -
                                 CountEmptyTexts(*grid->RepRow(6)));
  ExpectMeasured(*grid);
}

TEST_F(HeightThreadTest, TheWindowGoesOnWhileRowsAreMeasured) {
  TTickedTimers timers;
  LoadItems(*grid, 4);
  const int before = grid->GetRowHeight(7);
  {
    TXBRLRepGrid::TLoadingGuard loading(*grid);
    for (int r = 5; r <= 8; ++r) Cell(1, r).SetText(Name(r));
  }
  // The thread is held inside its first measure: the window is free, the
  // rows keep their heights and are painted.
  EXPECT_TRUE(grid->RowHeightsInFlight().Pending());
  ASSERT_EQ(timers.Count(), 1u);
  timers.TickOnce();
  EXPECT_EQ(grid->GetRowHeight(7), before);
  EXPECT_FALSE(PaintCalls().empty());
  gate.Open();
  TickUntilIdle(timers);
  EXPECT_FALSE(grid->RowHeightsInFlight().Pending());
  EXPECT_GT(grid->GetRowHeight(7), before);
  ExpectMeasured(*grid);
}

TEST_F(HeightThreadTest, RowsChangedOrFreedMeanwhileKeepWhatTheyHaveNow) {
  TTickedTimers timers;
  LoadItems(*grid, 5);
  auto other = std::make_unique<TXBRLRepGrid>();
  other->SetViewport(&viewport);
  LoadItems(*other, 3);
  {
    TXBRLRepGrid::TLoadingGuard loading(*grid);
    TXBRLRepGrid::TLoadingGuard loadingOther(*other);
    for (int r = 5; r <= 9; ++r) Cell(1, r).SetText(Name(6));
    for (int r = 5; r <= 7; ++r) other->RangeAt(TPoint{1, r}, true)->SetText(Name(6));
  }
  const int longHeight = Cell(1, 5).GetAutoHeight(0);
  // A value typed while its old height is on the way: the new one stays.
  Cell(1, 6).SetText("short");
  const int shortHeight = grid->GetRowHeight(6);
  EXPECT_LT(shortHeight, longHeight);
  // Rows, and a whole grid, freed while theirs are on the way.
  grid->DeleteRows(7, 8);
  other.reset();
  gate.Open();
  TickUntilIdle(timers);
  EXPECT_EQ(grid->GetRowHeight(6), shortHeight);
  EXPECT_EQ(grid->GetRowHeight(5), longHeight);
  EXPECT_EQ(grid->GetRowHeight(7), longHeight);
  ExpectMeasured(*grid);
}

TEST_F(HeightThreadTest, ARangeOverThreeRowsNeedsOnlyWhatTheTwoAboveLack) {
  gate.Open();
  grid->SetSize(TPoint{2, 4});
  auto* area = dynamic_cast<TXBRLARange*>(grid->RangeForRect(TRect{1, 1, 1, 3}));
  ASSERT_NE(area, nullptr);
  area->GetRepStyle()->SetItemType(itText);
  area->GetRepStyle()->SetAutosize(true);
  grid->SetWorkMode(wmWork);
  {
    TXBRLRepGrid::TLoadingGuard loading(*grid);
    Cell(1, 1).SetText(std::string(400, 'W'));
  }
  const int above = grid->GetRowHeight(1) + grid->GetRowHeight(2);
  EXPECT_EQ(grid->GetRowHeight(1), grid->GetDefaultRowHeight());
  EXPECT_EQ(grid->GetRowHeight(3), Cell(1, 1).GetAutoHeight(0) - above);
  EXPECT_GT(grid->GetRowHeight(3), grid->GetDefaultRowHeight());
}

// The user-interface thread keeps editing while the thread measures what it
// was handed: values typed, items deleted, moved and added, columns
// resized, grids filled again and freed. Every row ends with the height it
// needs now.
TEST_F(HeightThreadTest, EditsRacingTheQueue) {
  gate.Open();
  TTickedTimers timers;
  LoadItems(*grid, 40);
  for (int round = 0; round < 12; ++round) {
    auto other = std::make_unique<TXBRLRepGrid>();
    LoadItems(*other, 10);
    {
      TXBRLRepGrid::TLoadingGuard loading(*grid);
      TXBRLRepGrid::TLoadingGuard loadingOther(*other);
      for (int r = 5; r < grid->GetMaxRow() - 1; ++r) Cell(1, r).SetText(Name(r + round));
      for (int r = 5; r <= 14; ++r) other->RangeAt(TPoint{1, r}, true)->SetText(Name(r));
    }
    Cell(1, 5 + round).SetText(round % 2 ? "" : "short");
    timers.TickOnce();
    TXBRLAxis& items = grid->RowAxis();
    items.ExecuteItemCommand(10 + round, TXBRLAxis::icDelete);
    items.ExecuteItemCommand(10 + round, TXBRLAxis::icDelete);
    items.ExecuteItemCommand(6, TXBRLAxis::icMoveLast);
    items.ExecuteItemCommand(7, TXBRLAxis::icMoveBack);
    items.ExecuteItemCommand(5, TXBRLAxis::icAddAfter);
    items.ExecuteItemCommand(8, TXBRLAxis::icAddBefore);
    if (round % 4 == 3) grid->SetColWidth(1, 280 + round);
    other.reset();
    timers.TickOnce();
  }
  TickUntilIdle(timers);
  EXPECT_FALSE(grid->RowHeightsInFlight().Pending());
  ExpectMeasured(*grid);
}

}  // namespace
}  // namespace tarq
