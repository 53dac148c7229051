// Runs a console program beside the system: feeds text to its standard input,
// collects its standard output as lines and hands them to the owner on the
// user-interface thread every 100 ms, can start it again after it ends, and
// stops it in order: the quit text, then SIGTERM to its process group, last
// SIGKILL. The command line is split into arguments and started without a
// shell (SplitCommandLine), so nothing in it can chain other commands.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/childprocess.h"

namespace tarq {

// How long each step of a runner's stop sequence waits for the program to end.
struct TProcessStopBounds {
  int QuitWaitMs = 10000;
  int CloseWaitMs = 1000;
  int KillWaitMs = 1000;
};

class TNewProcess {
 public:
  using TOutputLineEvent =
      std::function<void(TNewProcess& sender, const std::string& text, bool completeLine)>;
  using TFinishedEvent = std::function<void(TNewProcess& sender)>;

  using TStopBounds = TProcessStopBounds;

  // The code recorded for a program that had to be ended by force.
  static constexpr int ForcedExitCode = 4;
  static constexpr int DeliveryIntervalMs = 100;

  // Starts at once. With an output handler the lines are delivered through
  // the installed user-interface timers (UiTimers), which must exist then.
  // An empty working folder is this process's current folder.
  TNewProcess(const std::string& commandLine, const std::string& workingFolder,
              int restartDelayMs, const std::string& quitText, TOutputLineEvent onOutputLine,
              TFinishedEvent onFinished, TStopBounds bounds = {});
  TNewProcess(const TNewProcess&) = delete;
  TNewProcess& operator=(const TNewProcess&) = delete;
  // Stops delivery, then the program (the stop sequence) and the thread.
  ~TNewProcess();

  // Writes text unchanged to the program's standard input while the runner
  // has not finished; nothing is added.
  void WriteInput(const std::string& text);

  bool Finished() const { return finished_; }
  // 1 when the program ended by itself and no restart was asked for, else 0;
  // meaningful once Finished.
  int ReturnValue() const { return returnValue_; }
  // The status code of the last run that ended (ForcedExitCode when forced),
  // -1 while none has ended.
  int LastExitCode() const { return lastExitCode_; }

 private:
  void Execute(bool started);
  bool StartProgram();
  void ClosePipes();
  bool ReadOutput();
  void AddText(std::string text, bool complete);
  bool WaitForEnd(int timeoutMs);
  void ProgramEnded(int status);
  void StopProgram();
  void Deliver();

  const std::vector<std::string> argv_;
  const std::string folder_;
  const int restartDelayMs_;
  const std::string quitText_;
  const TOutputLineEvent onOutputLine_;
  const TFinishedEvent onFinished_;
  const TStopBounds bounds_;

  std::mutex ioLock_;  // the program and our ends of its pipes
  pid_t pid_ = 0;
  TFd input_;
  TFd output_;
  std::string pending_;  // output since the last line end, thread only

  std::mutex listLock_;
  bool hasList_ = false;
  std::vector<std::pair<std::string, bool>> list_;

  std::mutex stopLock_;
  std::condition_variable stopSignal_;
  bool stop_ = false;

  std::atomic<bool> finished_{false};
  std::atomic<int> returnValue_{0};
  std::atomic<int> lastExitCode_{-1};
  int timerId_ = 0;
  std::thread thread_;
};

}  // namespace tarq
