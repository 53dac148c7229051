// The shared log window's model: a new log with or without a progress bar,
// lines appended by later calls, and what a window following it is told.
#include "editor/dialogs/logform.h"

#include <gtest/gtest.h>

namespace tarq {
namespace {

class RecordingView : public ILogFormView {
 public:
  void LogCleared() override { calls.push_back("cleared"); }
  void LineAdded(const std::string& line) override { calls.push_back("line " + line); }
  void StateChanged() override { calls.push_back("state"); }
  void ShowAndRaise() override { calls.push_back("show"); }
  void HideWindow() override { calls.push_back("hide"); }
  void ProcessMessages() override { calls.push_back("pump"); }
  void* Handle() override { return this; }
  std::vector<std::string> calls;
};

TEST(LogForm, CaptionStartsANewLogLaterCallsAppendAndMoveTheBar) {
  TlogForm log;
  RecordingView view;
  log.SetView(&view);
  log.ShowLog("Копирование данных", "/a -> /b", 3);
  EXPECT_EQ(log.Caption(), "Копирование данных");
  EXPECT_TRUE(log.Visible());
  EXPECT_TRUE(log.ProgressVisible());
  EXPECT_EQ(log.ProgressMax(), 3);
  EXPECT_EQ(view.calls, (std::vector<std::string>{"cleared", "state", "show", "line /a -> /b", "pump"}));
  log.ShowLog("", "2024", 2);
  log.ShowLog("", "без шага", 0);
  EXPECT_EQ(log.ProgressPosition(), 2);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"/a -> /b", "2024", "без шага"}));

  // A caption with number 0 hides the bar and starts afresh.
  view.calls.clear();
  log.ShowLog("Дублирование псевдонимов", "первая\r\nвторая", 0);
  EXPECT_FALSE(log.ProgressVisible());
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"первая", "вторая"}));
  EXPECT_EQ(log.Handle(), &view);

  // "Закрыть протокол".
  log.CloseLog();
  EXPECT_FALSE(log.Visible());
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_EQ(log.ProgressPosition(), 0);
  EXPECT_EQ(view.calls.back(), "hide");
}

TEST(LogForm, AnotherWindowFeedsItShowingItWhenHidden) {
  TlogForm log;
  log.Add("без окна");
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"без окна"}));
  EXPECT_EQ(log.Handle(), nullptr);

  RecordingView view;
  log.SetView(&view);
  log.WindowClosed();
  log.Clear();
  log.Add("a");
  log.Add("b");
  log.BringToFront();
  EXPECT_EQ(view.calls, (std::vector<std::string>{"cleared", "show", "line a", "pump", "line b", "pump", "show"}));
  EXPECT_EQ(log.Caption(), kLogFormCaption);
}

TEST(LogForm, TheProcessHasOneLog) {
  ShowLog("Протокол проверки", "строка", 0);
  EXPECT_EQ(&logForm(), &logForm());
  EXPECT_EQ(logForm().Lines(), (std::vector<std::string>{"строка"}));
  logForm().CloseLog();
}

}  // namespace
}  // namespace tarq
