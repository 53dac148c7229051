#include "runtime/newprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/uitimers.h"

namespace tarq {
namespace {

using Clock = std::chrono::steady_clock;

// How often the thread looks at the program and its output.
constexpr int PollMs = 10;

}  // namespace

TNewProcess::TNewProcess(const std::string& commandLine, const std::string& workingFolder,
                         int restartDelayMs, const std::string& quitText,
                         TOutputLineEvent onOutputLine, TFinishedEvent onFinished,
                         TStopBounds bounds)
    : argv_(SplitCommandLine(commandLine)),
      folder_(workingFolder),
      restartDelayMs_(restartDelayMs),
      quitText_(quitText),
      onOutputLine_(std::move(onOutputLine)),
      onFinished_(std::move(onFinished)),
      bounds_(bounds) {
  if (onOutputLine_) {
    hasList_ = true;
    if (IUiTimers* timers = UiTimers()) {
      timerId_ = timers->StartTimer(DeliveryIntervalMs, [this] { Deliver(); });
    }
  }
  // Started here rather than on the thread, so that input written right
  // after creation already has a program to go to.
  const bool started = StartProgram();
  thread_ = std::thread([this, started] { Execute(started); });
}

TNewProcess::~TNewProcess() {
  if (timerId_ != 0) {
    if (IUiTimers* timers = UiTimers()) timers->StopTimer(timerId_);
    timerId_ = 0;
  }
  {
    std::lock_guard<std::mutex> lock(listLock_);
    hasList_ = false;
    list_.clear();
  }
  {
    std::lock_guard<std::mutex> lock(stopLock_);
    stop_ = true;
  }
  stopSignal_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void TNewProcess::WriteInput(const std::string& text) {
  if (finished_) return;
  std::lock_guard<std::mutex> lock(ioLock_);
  if (input_.Get() >= 0) SendAll(input_.Get(), text);
}

bool TNewProcess::StartProgram() {
  // Standard error is discarded: a program that writes much to it must not
  // block on a pipe nobody reads.
  TFd input, output;
  pid_t pid = 0;
  if (SpawnPiped(argv_, folder_, input, output, pid) != 0) return false;
  ::fcntl(output.Get(), F_SETFL, ::fcntl(output.Get(), F_GETFL) | O_NONBLOCK);
  std::lock_guard<std::mutex> lock(ioLock_);
  pid_ = pid;
  input_.Reset(input.Release());
  output_.Reset(output.Release());
  return true;
}

void TNewProcess::ClosePipes() {
  std::lock_guard<std::mutex> lock(ioLock_);
  input_.Close();
  output_.Close();
}

void TNewProcess::AddText(std::string text, bool complete) {
  {
    std::lock_guard<std::mutex> lock(listLock_);
    if (hasList_) list_.emplace_back(std::move(text), complete);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Reads what waits in the output pipe and cuts it into lines: each ends at
// the first line end, CR LF or LF, which is removed; what follows the last
// line end goes out as an incomplete text, possibly empty. Returns false when
// the pipe has reached its end.
bool TNewProcess::ReadOutput() {
  const int fd = output_.Get();  // only this thread changes it
  if (fd < 0) return false;
  bool any = false, open = true;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      pending_.append(buffer, static_cast<size_t>(n));
      any = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) open = false;
    break;  // nothing more now, the end, or a read failure: skipped
  }
  if (!any) return open;
  size_t start = 0;
  for (size_t lf = pending_.find('\n'); lf != std::string::npos; lf = pending_.find('\n', start)) {
    const size_t end = lf > start && pending_[lf - 1] == '\r' ? lf - 1 : lf;
    AddText(pending_.substr(start, end - start), true);
    start = lf + 1;
  }
  AddText(pending_.substr(start), false);
  pending_.clear();
  return open;
}

void TNewProcess::ProgramEnded(int status) {
  lastExitCode_ = ChildStatusCode(status);
  std::lock_guard<std::mutex> lock(ioLock_);
  pid_ = 0;
}

// Waits up to timeoutMs for the program to end, reading its output meanwhile.
bool TNewProcess::WaitForEnd(int timeoutMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_ || (done < 0 && errno == ECHILD)) {
      ReadOutput();
      ProgramEnded(status);
      return true;
    }
    const int left = RemainingMs(deadline);
    if (left == 0) return false;
    pollfd fds{output_.Get(), POLLIN, 0};
    if (::poll(&fds, 1, std::min(left, PollMs)) > 0) {
      if (!ReadOutput()) std::this_thread::sleep_for(std::chrono::milliseconds(PollMs));
    }
  }
}

void TNewProcess::StopProgram() {
  if (!quitText_.empty()) WriteInput(quitText_);
  if (WaitForEnd(bounds_.QuitWaitMs)) return;
  ::kill(-pid_, SIGTERM);
  if (WaitForEnd(bounds_.CloseWaitMs)) return;
  ::kill(-pid_, SIGKILL);
  const pid_t pid = pid_;
  if (!WaitForEnd(bounds_.KillWaitMs)) {
    // SIGKILL cannot be refused: reap it for good rather than leave a zombie.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ProgramEnded(status);
  }
  lastExitCode_ = ForcedExitCode;
}

void TNewProcess::Execute(bool started) {
  auto stopRequested = [this] {
    std::lock_guard<std::mutex> lock(stopLock_);
    return stop_;
  };
  while (started && !stopRequested()) {
    if (!WaitForEnd(PollMs)) continue;
    if (restartDelayMs_ == 0) {
      returnValue_ = 1;
      break;
    }
    ClosePipes();
    {
      std::unique_lock<std::mutex> lock(stopLock_);
      stopSignal_.wait_for(lock, std::chrono::milliseconds(restartDelayMs_), [this] { return stop_; });
      if (stop_) break;
    }
    started = StartProgram();
  }
  if (pid_ != 0) StopProgram();
  ClosePipes();
  finished_ = true;
}

void TNewProcess::Deliver() {
  // Read the flag first: once it is set, every text is already in the list.
  const bool finished = finished_;
  std::vector<std::pair<std::string, bool>> texts;
  {
    std::lock_guard<std::mutex> lock(listLock_);
    texts.swap(list_);
  }
  for (const auto& [text, complete] : texts) {
    try {
      onOutputLine_(*this, text, complete);
    } catch (...) {
      // The owner's failure with one text does not keep the next from it.
    }
  }
  if (!finished) return;
  if (IUiTimers* timers = UiTimers()) timers->StopTimer(timerId_);
  timerId_ = 0;
  // The owner may free this runner in its handler: nothing of it is touched after.
  const TFinishedEvent onFinished = onFinished_;
  if (onFinished) onFinished(*this);
}

}  // namespace tarq
