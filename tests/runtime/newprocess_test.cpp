/*
 * Tests TNewProcess, which runs a command line without a shell, writes to its standard input, and
 * hands its output to the owner line by line from UI timer ticks, followed by one finish notice.
 * TTestTimers registers itself as the timer service, and the tests tick it by hand with PumpUntil,
 * so every handler runs on the test thread between sleeps. Other cases cover the quit text sent
 * when the runner is destroyed, the forced stop of a program that ignores it, restarts after a
 * delay, start failure and the command-line splitter.
 */
#include "runtime/newprocess.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/uitimers.h"

namespace tarq {
namespace {

using Clock = std::chrono::steady_clock;
using Texts = std::vector<std::pair<std::string, bool>>;

// Timers that the test ticks itself on its own (the user-interface) thread.
class TTestTimers final : public IUiTimers {
 public:
  // Each test declares the timers before the runner, so the service is still registered while the
  // runner stops its timers on destruction.
  TTestTimers() { SetUiTimers(this); }
  ~TTestTimers() override { SetUiTimers(nullptr); }
  // Ids start at 1 and are never reused, so a stale id can only miss.
  int StartTimer(int intervalMs, std::function<void()> tick) override {
    timers_[++lastId_] = {intervalMs, std::move(tick)};
    return lastId_;
  }
  void StopTimer(int id) override { timers_.erase(id); }
  size_t Count() const { return timers_.size(); }

  // Ticks every timer at its interval until done() or the bound has passed.
  bool PumpUntil(const std::function<bool()>& done, int boundMs = 10000) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(boundMs);
    while (!done()) {
      if (Clock::now() > end) return false;
      // Each round waits one delivery interval and ticks every timer once, whatever interval it
      // registered.
      std::this_thread::sleep_for(std::chrono::milliseconds(TNewProcess::DeliveryIntervalMs));
      // The ids are copied first because a tick may start or stop timers and change the map during
      // the loop.
      std::vector<int> ids;
      for (const auto& entry : timers_) ids.push_back(entry.first);
      for (const int id : ids) {
        const auto found = timers_.find(id);
        // A timer stopped by an earlier tick in this round is skipped.
        if (found == timers_.end()) continue;
        // The tick is copied because it may stop its own timer, which erases the function being
        // called.
        const std::function<void()> tick = found->second.second;
        tick();
      }
    }
    return true;
  }

 private:
  int lastId_ = 0;
  std::map<int, std::pair<int, std::function<void()>>> timers_;
};

// A program given as a shell script: the runner itself never uses a shell.
std::string Script(const std::string& script) { return "sh -c \"" + script + "\""; }

// Collects each delivered text with its completeness flag and counts finish notices.
struct TOwner {
  Texts texts;
  int finishedCalls = 0;
  TNewProcess::TOutputLineEvent Output() {
    return [this](TNewProcess&, const std::string& text, bool complete) {
      texts.emplace_back(text, complete);
    };
  }
  TNewProcess::TFinishedEvent Finish() {
    return [this](TNewProcess&) { ++finishedCalls; };
  }
};

TEST(NewProcess, DeliversLinesExactly) {
  struct Case {
    const char* script;
    Texts expected;
  };
  // "\r\n" ends a line like "\n", and a lone "\r" stays inside the text. Text left after the last
  // newline comes as incomplete, and a final newline is followed by an empty incomplete text.
  const Case cases[] = {
      {"printf 'a\\r\\nb\\nc'", {{"a", true}, {"b", true}, {"c", false}}},
      {"printf 'x\\n'", {{"x", true}, {"", false}}},
      {"printf 'one\\rtwo\\n\\nthree'", {{"one\rtwo", true}, {"", true}, {"three", false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    TTestTimers timers;
    TOwner owner;
    TNewProcess runner(Script(c.script), "", 0, "", owner.Output(), owner.Finish());
    ASSERT_TRUE(timers.PumpUntil([&] { return owner.finishedCalls > 0; }));
    EXPECT_EQ(owner.texts, c.expected);
    EXPECT_EQ(owner.finishedCalls, 1);
    // ReturnValue is 1 for a program that started, whatever its exit code; LastExitCode holds the
    // exit code.
    EXPECT_EQ(runner.ReturnValue(), 1);
    EXPECT_EQ(runner.LastExitCode(), 0);
    EXPECT_EQ(timers.Count(), 0u);  // delivery ended with the finish notice
  }
}

TEST(NewProcess, InputReachesTheProgramInItsWorkingFolder) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("newprocess_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  {
    TTestTimers timers;
    TOwner owner;
    // The program runs in the given folder, so "seen" is written there. The quit text is written
    // when the runner is destroyed and answers the second read.
    TNewProcess runner(Script("read a; echo you said $a; read q; echo $q > seen"),
                       folder.string(), 0, "quit\n", owner.Output(), owner.Finish());
    // Input may be written before any tick has run.
    runner.WriteInput("hi there\n");
    ASSERT_TRUE(timers.PumpUntil([&] { return !owner.texts.empty(); }));
    EXPECT_EQ(owner.texts.front(), std::make_pair(std::string("you said hi there"), true));
  }  // the owner frees the runner: the quit text ends the program
  std::ifstream seen(folder / "seen");
  std::string quit;
  std::getline(seen, quit);
  EXPECT_EQ(quit, "quit");
  std::filesystem::remove_all(folder);
}

TEST(NewProcess, ProgramIgnoringItsQuitTextIsForcedDown) {
  TTestTimers timers;
  TOwner owner;
  // The program ignores its input and SIGTERM; the waits are shortened.
  auto runner = std::make_unique<TNewProcess>(
      Script("trap '' TERM; echo $$; while :; do sleep 0.05; done"), "", 0, "quit\n",
      owner.Output(), owner.Finish(), TNewProcess::TStopBounds{300, 300, 2000});
  ASSERT_TRUE(timers.PumpUntil([&] { return !owner.texts.empty(); }));
  // The script's first line is its own process id.
  const pid_t pid = std::stoi(owner.texts.front().first);
  const Clock::time_point before = Clock::now();
  runner.reset();
  EXPECT_LT(Clock::now() - before, std::chrono::seconds(5));
  // kill with signal 0 fails only once the process is gone and reaped.
  EXPECT_EQ(::kill(pid, 0), -1);  // ended and reaped
  EXPECT_EQ(owner.finishedCalls, 0);  // freed by its owner: no notice
}

TEST(NewProcess, OwnerMayFreeTheRunnerInItsFinishHandler) {
  TTestTimers timers;
  std::unique_ptr<TNewProcess> runner;
  int returnValue = -1;
  runner = std::make_unique<TNewProcess>(
      Script("echo bye"), "", 0, "", [](TNewProcess&, const std::string&, bool) {},
      [&](TNewProcess& sender) {
        returnValue = sender.ReturnValue();
        // Destroying the runner inside its own finish handler must be allowed; PumpUntil then sees
        // the empty pointer.
        runner.reset();
      });
  ASSERT_TRUE(timers.PumpUntil([&] { return !runner; }));
  EXPECT_EQ(returnValue, 1);
  EXPECT_EQ(timers.Count(), 0u);
}

TEST(NewProcess, RestartsAfterTheDelay) {
  TTestTimers timers;
  TOwner owner;
  // A 200 ms restart delay makes the program run again after each exit, so it never finishes and
  // sends no finish notice.
  TNewProcess runner(Script("echo run"), "", 200, "", owner.Output(), owner.Finish());
  const Clock::time_point before = Clock::now();
  ASSERT_TRUE(timers.PumpUntil([&] {
    int runs = 0;
    for (const auto& text : owner.texts) runs += text.first == "run";
    return runs >= 2;
  }));
  EXPECT_GE(Clock::now() - before, std::chrono::milliseconds(200));
  EXPECT_FALSE(runner.Finished());
  EXPECT_EQ(owner.finishedCalls, 0);
}

TEST(NewProcess, StartFailureFinishesAtOnce) {
  TTestTimers timers;
  TOwner owner;
  TNewProcess runner("/nonexistent/program --flag", "", 0, "", owner.Output(), owner.Finish());
  ASSERT_TRUE(timers.PumpUntil([&] { return owner.finishedCalls > 0; }));
  // A program that cannot start gives ReturnValue 0, no text and an immediate finish notice.
  EXPECT_EQ(runner.ReturnValue(), 0);
  EXPECT_TRUE(owner.texts.empty());
}

TEST(NewProcess, WithoutOutputHandlerNoDeliveryAndNoFinishNotice) {
  TTestTimers timers;
  int finished = 0;
  TNewProcess runner(Script("echo hi"), "", 0, "", nullptr, [&](TNewProcess&) { ++finished; });
  // With no output handler no timer is started, so Finished is polled directly and no finish
  // notice is sent.
  EXPECT_EQ(timers.Count(), 0u);
  const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
  while (!runner.Finished() && Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(runner.Finished());
  EXPECT_EQ(runner.ReturnValue(), 1);
  EXPECT_EQ(finished, 0);
}

TEST(NewProcess, HandlerErrorsDoNotStopDelivery) {
  TTestTimers timers;
  Texts texts;
  bool finished = false;
  TNewProcess runner(
      Script("printf 'bad\\ngood\\n'"), "", 0, "",
      [&](TNewProcess&, const std::string& text, bool complete) {
        texts.emplace_back(text, complete);
        // The exception is caught by the runner, and the following lines are still delivered.
        if (text == "bad") throw std::runtime_error("owner failed");
      },
      [&](TNewProcess&) { finished = true; });
  ASSERT_TRUE(timers.PumpUntil([&] { return finished; }));
  EXPECT_EQ(texts, (Texts{{"bad", true}, {"good", true}, {"", false}}));
}

TEST(NewProcess, CommandLineIsSplitWithoutAShell) {
  // Quotes group blanks, and quoted parts join the unquoted text next to them, so c"d e"f gives
  // "cd ef". A ";" stays an ordinary argument.
  EXPECT_EQ(SplitCommandLine("prog  \"a b\" c\"d e\"f ; rm -rf x"),
            (std::vector<std::string>{"prog", "a b", "cd ef", ";", "rm", "-rf", "x"}));
  // An empty pair of quotes gives an empty argument, while blanks alone give none.
  EXPECT_EQ(SplitCommandLine("\"\" x"), (std::vector<std::string>{"", "x"}));
  EXPECT_TRUE(SplitCommandLine("  ").empty());
}

}  // namespace
}  // namespace tarq
