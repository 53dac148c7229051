#include "runtime/mountcommand.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

namespace tarq {
namespace {

using Clock = std::chrono::steady_clock;

class TFd {
 public:
  TFd() = default;
  explicit TFd(int fd) : fd_(fd) {}
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  ~TFd() { Close(); }
  int Get() const { return fd_; }
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

bool HasLineBreak(const std::string& text) {
  return text.find_first_of("\r\n") != std::string::npos;
}

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, strlen(prefix), prefix) == 0;
}

// The answer goes out through a socket rather than a pipe, so that a tool that
// has already quit costs an EPIPE and not a SIGPIPE to the whole process.
void SendLine(int fd, const std::string& text) {
  std::string line = text + "\n";
  size_t sent = 0;
  while (sent < line.size()) {
    const ssize_t n = ::send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  explicit_bzero(line.data(), line.size());
}

int Remaining(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

int StatusCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return EIO;
}

// Waits for the child until the deadline; kills its process group after that.
int Reap(pid_t pid, Clock::time_point deadline) {
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return StatusCode(status);
    if (done < 0 && errno != EINTR) return ECHILD;
    if (Remaining(deadline) == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(-pid, SIGKILL);
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return ETIMEDOUT;
}

int Spawn(const std::vector<std::string>& argv, int childIn, int childOut, pid_t& pid) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, childIn, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, childOut, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  // Its own process group, so that a timeout also ends whatever it started;
  // default signal handling whatever this process ignores or blocks.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  const int rc = ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return rc;
}

}  // namespace

int RunMountCommand(const std::vector<std::string>& argv, const TMountAnswers& answers,
                    int timeoutMs) {
  if (argv.empty()) return EINVAL;
  if (HasLineBreak(answers.User) || HasLineBreak(answers.Domain) ||
      HasLineBreak(answers.Password)) {
    return EINVAL;
  }

  int sockets[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) return errno;
  TFd input(sockets[0]), childIn(sockets[1]);
  int pipes[2];
  if (::pipe2(pipes, O_CLOEXEC) != 0) return errno;
  TFd output(pipes[0]), childOut(pipes[1]);

  pid_t pid = 0;
  if (const int rc = Spawn(argv, childIn.Get(), childOut.Get(), pid)) return rc;
  childIn.Close();
  childOut.Close();

  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  bool passwordGiven = false;
  std::string pending;  // what the tool printed since its last line break
  char buffer[512];
  for (;;) {
    pollfd fds{output.Get(), POLLIN, 0};
    const int ready = ::poll(&fds, 1, Remaining(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;  // timed out: Reap kills it
    const ssize_t n = ::read(output.Get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the tool closed its output: it is ending
    pending.append(buffer, static_cast<size_t>(n));
    const size_t lineBreak = pending.rfind('\n');
    if (lineBreak != std::string::npos) pending.erase(0, lineBreak + 1);
    if (pending.size() < 2 || pending.compare(pending.size() - 2, 2, ": ") != 0) continue;

    if (StartsWith(pending, "User")) {
      SendLine(input.Get(), answers.User);
    } else if (StartsWith(pending, "Domain")) {
      SendLine(input.Get(), answers.Domain);
    } else if (StartsWith(pending, "Password") && !passwordGiven) {
      SendLine(input.Get(), answers.Password);
      passwordGiven = true;
    } else {
      ::shutdown(input.Get(), SHUT_WR);
    }
    pending.clear();
  }
  input.Close();
  output.Close();
  return Reap(pid, deadline);
}

}  // namespace tarq
