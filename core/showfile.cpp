#include "core/showfile.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/uitimers.h"

extern char** environ;

namespace tarq {
namespace {

std::mutex launcherMutex;
TProgramLauncher currentLauncher;

struct TWorkers {
  std::mutex mutex;
  std::condition_variable changed;
  bool stopping = false;
  int running = 0;
};

TWorkers& Workers() {
  static TWorkers* workers = new TWorkers;  // outlives detached workers at exit
  return *workers;
}

bool Exists(const std::string& fileName) {
  struct stat st {};
  return lstat(fileName.c_str(), &st) == 0;
}

std::string AbsolutePath(const std::string& fileName) {
  if (fileName[0] == '/') return fileName;
  char buffer[4096];
  if (getcwd(buffer, sizeof buffer) == nullptr) return "./" + fileName;
  return std::string(buffer) + "/" + fileName;
}

void RunDeleteWorker(const std::string& fileName, TDeleteFileTimings timings) {
  TWorkers& workers = Workers();
  std::unique_lock<std::mutex> lock(workers.mutex);
  auto waitFor = [&](int ms) {
    return !workers.changed.wait_for(lock, std::chrono::milliseconds(ms),
                                     [&] { return workers.stopping; });
  };
  if (waitFor(timings.FirstWaitMs)) {
    while (Exists(fileName)) {
      unlink(fileName.c_str());
      if (!waitFor(timings.RetryMs)) break;
    }
  }
  --workers.running;
  workers.changed.notify_all();
}

// A child that could not be waited for (reaped elsewhere) has left no
// verdict; it started, which is all that is known.
bool Succeeded(pid_t done, pid_t pid, int status) {
  return done != pid || (WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// How often the user-interface thread looks whether a program has ended.
constexpr int kWatchIntervalMs = 100;

// Reaps the program once it ends and tells onEnd how. With the
// user-interface timers a timer looks at it now and then, so that the window
// never waits; without them a thread waits for it.
void WatchProgram(pid_t pid, TProgramEnd onEnd) {
  if (IUiTimers* timers = UiTimers()) {
    auto id = std::make_shared<int>(0);
    *id = timers->StartTimer(kWatchIntervalMs, [pid, id, onEnd = std::move(onEnd)] {
      int status = 0;
      const pid_t done = waitpid(pid, &status, WNOHANG);
      if (done == 0 || (done < 0 && errno == EINTR)) return;
      // Stopped before onEnd runs: onEnd may show a box, whose event loop
      // ticks the timers on.
      const TProgramEnd end = onEnd;
      if (IUiTimers* current = UiTimers()) current->StopTimer(*id);
      if (end) end(Succeeded(done, pid, status));
    });
    return;
  }
  std::thread([pid, onEnd = std::move(onEnd)] {
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (onEnd) onEnd(Succeeded(done, pid, status));
  }).detach();
}

}  // namespace

TProgramLauncher DefaultProgramLauncher() {
  return [](const std::vector<std::string>& argv, TProgramEnd onEnd) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
    WatchProgram(pid, std::move(onEnd));
    return true;
  };
}

TProgramLauncher SetProgramLauncher(TProgramLauncher launcher) {
  std::lock_guard<std::mutex> lock(launcherMutex);
  std::swap(currentLauncher, launcher);
  return launcher;
}

bool LaunchProgram(const std::vector<std::string>& argv, TProgramEnd onEnd) {
  TProgramLauncher launcher;
  {
    std::lock_guard<std::mutex> lock(launcherMutex);
    launcher = currentLauncher ? currentLauncher : DefaultProgramLauncher();
  }
  return launcher(argv, std::move(onEnd));
}

bool ShowFile(const std::string& fileName, const std::string& params, bool autoDelete,
              const TDeleteFileTimings& timings, TProgramEnd onEnd) {
  (void)params;
  if (fileName.empty()) return false;
  // An absolute path can never be taken for an option of xdg-open.
  return LaunchProgram({"xdg-open", AbsolutePath(fileName)},
                       [fileName, autoDelete, timings, onEnd = std::move(onEnd)](bool opened) {
                         // The viewer may still be reading it: the wait starts now.
                         if (opened && autoDelete) TDeleteFileThread::Start(fileName, timings);
                         if (onEnd) onEnd(opened);
                       });
}

void TDeleteFileThread::Start(const std::string& fileName, const TDeleteFileTimings& timings) {
  TWorkers& workers = Workers();
  {
    std::lock_guard<std::mutex> lock(workers.mutex);
    workers.stopping = false;
    ++workers.running;
  }
  std::thread(RunDeleteWorker, fileName, timings).detach();
}

void TDeleteFileThread::StopAll() {
  TWorkers& workers = Workers();
  std::unique_lock<std::mutex> lock(workers.mutex);
  workers.stopping = true;
  workers.changed.notify_all();
  workers.changed.wait(lock, [&] { return workers.running == 0; });
  workers.stopping = false;
}

int TDeleteFileThread::Running() {
  TWorkers& workers = Workers();
  std::lock_guard<std::mutex> lock(workers.mutex);
  return workers.running;
}

}  // namespace tarq
