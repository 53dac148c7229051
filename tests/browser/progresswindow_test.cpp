// The progress window's life: one window for a run of positions, kept on
// the screen its minimum time, and the cancel question.
#include "browser/progresswindow.h"

#include <gtest/gtest.h>

namespace tarq {
namespace {

// Runs TProgressWindow against a fake screen whose services are lambdas that write to one shared
// TFakeScreen. TFakeDialog counts open windows in its constructor and destructor, and mirrors
// title, line and progress into the screen. FakeServices hands the window a dialog factory that
// counts creations, a clock read from screen.now, a Wait that records each delay and moves the
// clock on, and a cancel question that returns screen.confirm. Each test then calls Show and reads
// back the screen's counters.
struct TFakeScreen {
  uint32_t now = 100000;
  int created = 0;
  int open = 0;
  std::vector<int> waits;
  bool cancelPressed = false;
  bool confirm = false;
  int questions = 0;
  std::string title, line;
  int position = -1, max = -1;
};

class TFakeDialog : public IProgressDialog {
 public:
  explicit TFakeDialog(TFakeScreen& screen) : screen_(screen) { ++screen_.open; }
  ~TFakeDialog() override { --screen_.open; }
  void SetTitle(const std::string& title) override { screen_.title = title; }
  void SetLine(const std::string& text) override { screen_.line = text; }
  void SetProgress(int position, int max) override {
    screen_.position = position;
    screen_.max = max;
  }
  bool CancelPressed() override { return screen_.cancelPressed; }

 private:
  TFakeScreen& screen_;
};

TProgressServices FakeServices(TFakeScreen& screen) {
  TProgressServices services;
  services.CreateDialog = [&screen] {
    ++screen.created;
    return std::make_unique<TFakeDialog>(screen);
  };
  services.Clock = [&screen] { return screen.now; };
  // Moving the clock forward by each wait lets later Show calls see that the time has passed.
  services.Wait = [&screen](int ms) {
    screen.waits.push_back(ms);
    screen.now += static_cast<uint32_t>(ms);
  };
  services.ConfirmCancel = [&screen] {
    ++screen.questions;
    return screen.confirm;
  };
  return services;
}

TEST(ProgressWindow, OneWindowForARunStaysItsMinimumTime) {
  TFakeScreen screen;
  TProgressWindow window(FakeServices(screen));
  EXPECT_TRUE(window.Show("Ход выполнения", "Загрузка", 0, 100));
  screen.now += 300;
  EXPECT_TRUE(window.Show("Ход выполнения", "Загрузка", 50, 100));
  EXPECT_EQ(screen.position, 50);
  EXPECT_EQ(screen.line, "Загрузка");
  screen.now += 400;
  EXPECT_TRUE(window.Show("Ход выполнения", "Загрузка", 100, 100));
  EXPECT_EQ(screen.created, 1);
  EXPECT_EQ(screen.open, 0);
  // The window opened at 100000 and 700 ms passed before the end (300 + 400), so it waits the 4400
  // ms left of its 5100 ms minimum. It is then closed, which leaves open at 0.
  EXPECT_EQ(screen.waits, std::vector<int>{5100 - 700});

  // Shown long enough already: no wait.
  EXPECT_TRUE(window.Show("t", "x", 0, 10));
  // 6000 ms is more than the 5100 ms minimum, so this end adds no wait.
  screen.now += 6000;
  EXPECT_TRUE(window.Show("t", "x", 10, 10));
  EXPECT_EQ(screen.waits.size(), 1u);
}

TEST(ProgressWindow, TheEndWithoutAWindowShowsNothingUnlessBothAreZero) {
  TFakeScreen screen;
  TProgressWindow window(FakeServices(screen));
  // An end position with no window open creates none.
  EXPECT_TRUE(window.Show("t", "x", 100, 100));
  EXPECT_EQ(screen.created, 0);
  EXPECT_TRUE(window.Show("t", "x", 0, 0));
  EXPECT_EQ(screen.created, 1);
  EXPECT_TRUE(window.Shown());
}

TEST(ProgressWindow, CancelAsksAndOnlyYesStops) {
  TFakeScreen screen;
  TProgressWindow window(FakeServices(screen));
  window.Show("t", "x", 0, 100);
  screen.cancelPressed = true;
  // No: a fresh window on the same call.
  EXPECT_TRUE(window.Show("t", "x", 10, 100));
  EXPECT_EQ(screen.questions, 1);
  EXPECT_EQ(screen.created, 2);
  EXPECT_EQ(screen.open, 1);
  screen.confirm = true;
  // A "yes" answer makes Show return false and closes the window.
  EXPECT_FALSE(window.Show("t", "x", 20, 100));
  EXPECT_EQ(screen.questions, 2);
  EXPECT_EQ(screen.open, 0);
  EXPECT_FALSE(window.Shown());
}

}  // namespace
}  // namespace tarq
