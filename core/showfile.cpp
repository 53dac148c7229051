#include "core/showfile.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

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

}  // namespace

TProgramLauncher DefaultProgramLauncher(int quickFailureMs) {
  return [quickFailureMs](const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
    // An opener that finds no program says so at once with its exit code.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(quickFailureMs);
    for (;;) {
      int status = 0;
      const pid_t done = waitpid(pid, &status, WNOHANG);
      if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
      if (done < 0 && errno != EINTR) return true;
      if (std::chrono::steady_clock::now() >= end) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Still running: the viewer is on its way; reap it without waiting here.
    std::thread([pid] {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
    return true;
  };
}

TProgramLauncher SetProgramLauncher(TProgramLauncher launcher) {
  std::lock_guard<std::mutex> lock(launcherMutex);
  std::swap(currentLauncher, launcher);
  return launcher;
}

bool LaunchProgram(const std::vector<std::string>& argv) {
  TProgramLauncher launcher;
  {
    std::lock_guard<std::mutex> lock(launcherMutex);
    launcher = currentLauncher ? currentLauncher : DefaultProgramLauncher();
  }
  return launcher(argv);
}

bool ShowFile(const std::string& fileName, const std::string& params, bool autoDelete,
              const TDeleteFileTimings& timings) {
  (void)params;
  if (fileName.empty()) return false;
  // An absolute path can never be taken for an option of xdg-open.
  if (!LaunchProgram({"xdg-open", AbsolutePath(fileName)})) return false;
  if (autoDelete) TDeleteFileThread::Start(fileName, timings);
  return true;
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
