#include "core/progress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace tarq {
namespace {

struct TReceived {
  std::string Text;
  int Position;
  int Max;
};

// Starts every test from no levels; handlers are added only after this.
class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override { ShowProgress(0, "", 0, 0); }
  void TearDown() override {
    for (TProgressHandlerId id : ids_) RemoveProgressHandler(id);
  }
  TProgressHandlerId Add(TProgressHandler handler) {
    ids_.push_back(AddProgressHandler(std::move(handler)));
    return ids_.back();
  }
  TProgressHandlerId Record(std::vector<TReceived>& into) {
    return Add([&into](const std::string& text, int position, int max) {
      into.push_back({text, position, max});
    });
  }

 private:
  std::vector<TProgressHandlerId> ids_;
};

TEST_F(ProgressTest, LevelsJoinFromTheFirstNonEmptyOneWithOneBlankEach) {
  struct Step {
    int level;
    const char* text;
    const char* line;
  } steps[] = {
      {1, "A", "A."},
      {2, "B", "A. B."},
      {3, "C", "A. B. C."},
      {1, "D", "D."},             // deeper levels are dropped
      {3, "F", "D.  F."},         // the missing level 2 is empty and still takes its blank
      {2, "", "D. ."},            // an empty text still gets its dot
      {0, "", ""},                // below level 1: nothing is left
      {3, "Deep", "Deep."},       // empty levels before the first text are skipped
      {2, "Загрузка", "Загрузка."},  // level 3 is dropped, the empty level 1 skipped
  };
  std::vector<TReceived> received;
  Record(received);
  int position = 0;
  for (const Step& step : steps) {
    ShowProgress(step.level, step.text, ++position, 100);
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back().Text, step.line) << "level " << step.level << " text " << step.text;
    EXPECT_EQ(received.back().Position, position);
    EXPECT_EQ(received.back().Max, 100);
  }
  EXPECT_EQ(received.size(), std::size(steps));
}

TEST_F(ProgressTest, HandlersRunInRegistrationOrderAndRemoveOnlyTheirOwnRegistration) {
  std::vector<std::string> calls;
  // Two windows registering the same method: one function, two registrations.
  auto window = [&calls](const char* name) {
    return [&calls, name](const std::string&, int, int) { calls.push_back(name); };
  };
  const TProgressHandlerId first = Add(window("first"));
  Add(window("other"));
  const TProgressHandlerId second = Add(window("second"));
  EXPECT_NE(first, second);

  ShowProgress(1, "x", 0, 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "other", "second"}));

  calls.clear();
  RemoveProgressHandler(second);
  RemoveProgressHandler(second);  // gone already: nothing happens
  RemoveProgressHandler(987654321);
  ShowProgress(1, "x", 0, 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "other"}));
}

TEST_F(ProgressTest, AHandlerMayRemoveHandlersWhileALineIsDelivered) {
  std::vector<std::string> calls;
  TProgressHandlerId self = 0, later = 0;
  self = Add([&](const std::string&, int, int) {
    calls.push_back("self");
    RemoveProgressHandler(self);
    RemoveProgressHandler(later);
  });
  Add([&](const std::string&, int, int) { calls.push_back("middle"); });
  later = Add([&](const std::string&, int, int) { calls.push_back("later"); });

  ShowProgress(1, "x", 0, 0);
  ShowProgress(1, "y", 0, 0);
  // The later handler was removed before its turn came in the first line.
  EXPECT_EQ(calls, (std::vector<std::string>{"self", "middle", "middle"}));
}

TEST_F(ProgressTest, AfterRemovalReturnsAHandlerIsNeverCalledFromAnotherThread) {
  std::atomic<bool> removed{false};
  std::atomic<int> callsAfterRemoval{0};
  std::atomic<int> calls{0};
  // A slow handler: a call still running when the removal returns shows too.
  const TProgressHandlerId id = AddProgressHandler([&](const std::string&, int, int) {
    std::this_thread::sleep_for(std::chrono::microseconds(50));
    if (removed.load()) ++callsAfterRemoval;
    ++calls;
  });
  std::atomic<bool> stop{false};
  std::atomic<int> reports{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&, w] {
      for (int i = 0; !stop.load(); ++i) {
        ShowProgress(1 + (i + w) % 3, "work", i, 0);
        ++reports;
      }
    });
  }
  while (calls.load() < 100) std::this_thread::yield();
  RemoveProgressHandler(id);
  removed.store(true);
  // Keep reporting for a while, with other handlers coming and going.
  const int reportsAtRemoval = reports.load();
  for (int i = 0; i < 200; ++i) RemoveProgressHandler(AddProgressHandler([](auto&&...) {}));
  while (reports.load() < reportsAtRemoval + 5000) std::this_thread::yield();
  stop.store(true);
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(callsAfterRemoval.load(), 0);
}

}  // namespace
}  // namespace tarq
