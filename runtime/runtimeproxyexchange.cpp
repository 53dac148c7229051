#include "runtime/runtimeproxyexchange.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <thread>
#include <vector>

#include "core/localsocket.h"
#include "core/programfile.h"
#include "core/runtimeendpoints.h"
#include "platform/exceptions.h"
#include "platform/sysutils.h"
#include "runtime/runtimelib.h"

extern char** environ;

namespace tarq {

namespace {

using TClock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kRetryStep{20};

std::string ProgramFolder(const TRuntimeProxyOptions& options) {
  const std::string program = options.ProgramFile.empty() ? ProgramFileName() : options.ProgramFile;
  return program.empty() ? std::string() : ExtractFilePath(program);
}

// Between fork and exec only plain system calls are made, so everything
// the child needs is built before.
struct TSpawnPlan {
  std::vector<std::string> Args;
  std::vector<std::string> Environment;
  std::vector<char*> Argv;
  std::vector<char*> Envp;
};

void PlanSpawn(const TRuntimeProxyOptions& options, const std::string& program, TSpawnPlan& plan) {
  plan.Args = {program};
  const std::string override = "XDG_RUNTIME_DIR=";
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    if (!options.SocketFolder.empty() && std::string_view(*e).starts_with(override)) continue;
    plan.Environment.emplace_back(*e);
  }
  if (!options.SocketFolder.empty()) plan.Environment.push_back(override + options.SocketFolder);
  for (std::string& a : plan.Args) plan.Argv.push_back(a.data());
  plan.Argv.push_back(nullptr);
  for (std::string& e : plan.Environment) plan.Envp.push_back(e.data());
  plan.Envp.push_back(nullptr);
}

// The proxy's process after the second fork: standard streams on /dev/null,
// no descriptor of ours left open in it, signals as a new program expects
// them whatever this thread blocked or this program ignored.
[[noreturn]] void ExecProxy(const TSpawnPlan& plan, int nullFd, int reportFd) {
  for (int fd = 0; fd <= 2; ++fd) ::dup2(nullFd, fd);
  (void)!::chdir("/");
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  for (int signal : {SIGPIPE, SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &standard, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    for (int fd = 3; fd < 4096; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  ::execve(plan.Argv[0], plan.Argv.data(), plan.Envp.data());
  const int error = errno;
  (void)!::write(reportFd, &error, sizeof error);
  ::_exit(127);
}

// The socket file and the process behind the connection both belong to
// this user.
bool TrustedProxy(int socket, const std::string& path, std::string& error) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != ::geteuid()) {
    error = "сокет " + path + " не принадлежит пользователю";
    return false;
  }
  TPeerCredentials peer;
  if (!GetPeerCredentials(socket, peer) || peer.Uid != ::geteuid()) {
    error = "прокси на сокете " + path + " запущен другим пользователем";
    return false;
  }
  return true;
}

// Connects until the deadline while the proxy is busy taking connections
// (and, when waitForStart is set, while nothing listens yet). Otherwise a
// socket nobody listens on ends the tries at once: there is no proxy to
// wait for.
int TryConnect(const std::string& path, TClock::time_point deadline, bool waitForStart) {
  for (;;) {
    const int socket = ConnectLocalSocket(path);
    if (socket >= 0) return socket;
    const bool absent = errno == ENOENT || errno == ECONNREFUSED;
    if (!(errno == EAGAIN || (absent && waitForStart)) || TClock::now() >= deadline) return -1;
    std::this_thread::sleep_for(kRetryStep);
  }
}

}  // namespace

std::string RuntimeProxyProgram(const TRuntimeProxyOptions& options) {
  const std::string folder = ProgramFolder(options);
  return folder.empty() ? std::string() : folder + "proxy/runtimeProxy";
}

std::string RuntimeProxyContainer(const TRuntimeProxyOptions& options) {
  const std::string folder = ProgramFolder(options);
  return folder.empty() ? std::string() : folder + kRuntimeContainer64;
}

std::string RuntimeProxySocket(const TRuntimeProxyOptions& options) {
  if (options.SocketFolder.empty()) return LocalSocketPath(kRuntimeProxySocketName);
  return IncludeTrailingPathDelimiter(options.SocketFolder) + kRuntimeProxySocketName;
}

bool RuntimeProxyAvailable(const TRuntimeProxyOptions& options) {
  const std::string program = RuntimeProxyProgram(options);
  struct stat info {};
  return !program.empty() && ::stat(program.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(program.c_str(), X_OK) == 0;
}

bool StartRuntimeProxy(const TRuntimeProxyOptions& options, std::string& error) {
  if (!RuntimeProxyAvailable(options)) {
    error = "программа " + RuntimeProxyProgram(options) + " не установлена";
    return false;
  }
  TSpawnPlan plan;
  PlanSpawn(options, RuntimeProxyProgram(options), plan);
  const int nullFd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  int report[2];
  if (nullFd < 0 || ::pipe2(report, O_CLOEXEC) != 0) {
    error = SysErrorMessage(errno);
    if (nullFd >= 0) ::close(nullFd);
    return false;
  }
  // Two forks: the proxy's parent ends at once, so the proxy outlives this
  // process without ever being left for it to reap.
  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    const pid_t proxy = ::fork();
    if (proxy == 0) ExecProxy(plan, nullFd, report[1]);
    ::_exit(proxy < 0 ? 1 : 0);
  }
  const int forkError = errno;
  ::close(report[1]);
  ::close(nullFd);
  int status = 0;
  bool started = child > 0;
  if (child > 0) {
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    started = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  // The report pipe closes without a word when the program runs.
  int execError = 0;
  ssize_t got = 0;
  if (started) {
    do {
      got = ::read(report[0], &execError, sizeof execError);
    } while (got < 0 && errno == EINTR);
  }
  ::close(report[0]);
  if (child < 0 || !started) {
    error = "не удается запустить " + plan.Args[0] + ": " +
            SysErrorMessage(child < 0 ? forkError : EAGAIN);
    return false;
  }
  if (got == sizeof execError) {
    error = "не удается запустить " + plan.Args[0] + ": " + SysErrorMessage(execError);
    return false;
  }
  return true;
}

int ConnectRuntimeProxy(const TRuntimeProxyOptions& options, std::string& error) {
  std::string path;
  try {
    path = RuntimeProxySocket(options);
  } catch (const Exception& e) {
    error = e.Message();
    return -1;
  }
  int socket = TryConnect(path, TClock::now() + options.ConnectWait, false);
  if (socket < 0) {
    if (!StartRuntimeProxy(options, error)) return -1;
    socket = TryConnect(path, TClock::now() + options.StartPause + options.ConnectWait, true);
    if (socket < 0) {
      error = "прокси не ответил на сокете " + path;
      return -1;
    }
  }
  if (!TrustedProxy(socket, path, error)) {
    ::close(socket);
    return -1;
  }
  return socket;
}

// ---- The exchange ----------------------------------------------------------------

TProxyExchange::TProxyExchange(int socket, std::chrono::milliseconds answerTimeout)
    : connection_(socket), writer_(message_), reader_(connection_) {
  connection_.SetTimeout(static_cast<int>(answerTimeout.count()));
}

TProxyExchange::~TProxyExchange() {
  try {
    Flush();
  } catch (...) {
    // The proxy went away; whoever needed its reply has raised already.
  }
}

void TProxyExchange::Flush() {
  if (message_.Size() == 0) return;
  connection_.WriteBuffer(message_.Memory(), message_.Size());
  message_.Clear();
}

void TProxyExchange::FlushAndWaitForClose() {
  Flush();
  char unexpected[256];
  while (connection_.Read(unexpected, sizeof unexpected) > 0) {
  }
}

std::unique_ptr<TProxyExchange> OpenProxyExchange(const TRuntimeProxyOptions& options,
                                                  std::string& error) {
  const int socket = ConnectRuntimeProxy(options, error);
  if (socket < 0) return nullptr;
  return std::make_unique<TProxyExchange>(socket, options.AnswerTimeout);
}

}  // namespace tarq
