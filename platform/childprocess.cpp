/*
 * Starts child programs through posix_spawnp with standard streams on chosen descriptors, waits
 * for them against a deadline, splits command lines into argument vectors and writes text to
 * sockets without raising SIGPIPE. SpawnPiped builds on SpawnChild: it makes a socket pair and a
 * pipe, passes the child's ends to SpawnChild, and hands this process's ends to the caller only
 * once the start succeeded. ReapChild can end a child together with whatever it started by
 * signalling -pid, because SpawnChild makes every child the leader of a new process group whose id
 * is its pid.
 */
#include "platform/childprocess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

// Passed to posix_spawnp so the child inherits this process's environment.
extern char** environ;

namespace tarq {

// Resetting to -1 makes a second Close, or the destructor after Close, do nothing.
void TFd::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int SpawnChild(const std::vector<std::string>& argv, const std::string& folder, int childIn,
               int childOut, int childErr, pid_t& pid) {
  // Nothing is started for an empty argument vector or an empty program name.
  if (argv.empty() || argv[0].empty()) return ENOENT;
  std::vector<char*> args;
  // posix_spawnp takes char* const*, hence the cast; the pointers stay valid while argv lives,
  // which covers the spawn call, and the list must end with a null pointer.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const int fds[3] = {childIn, childOut, childErr};
  // Targets 0, 1 and 2 are standard input, output and error; the copy dup2 makes does not carry
  // close-on-exec, so descriptors opened with CLOEXEC in SpawnPiped still reach the child.
  for (int target = 0; target < 3; ++target) {
    if (fds[target] >= 0) {
      posix_spawn_file_actions_adddup2(&actions, fds[target], target);
    } else {
      // A -1 descriptor gets /dev/null, read-only for input and write-only for output and error.
      posix_spawn_file_actions_addopen(&actions, target, "/dev/null",
                                       target == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    }
  }
  // The _np action is a platform extension; with an empty folder the child keeps this process's
  // working directory.
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The empty mask unblocks every signal in the child, and the three listed signals are reset to
  // default because an ignored disposition would otherwise survive exec.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGINT);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // Group 0 makes the child's group id equal its own pid.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  // posix_spawnp returns an errno value rather than -1, and pid is meaningful only when it returns
  // 0.
  const int rc = ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return rc;
}

int SpawnPiped(const std::vector<std::string>& argv, const std::string& folder, TFd& input,
               TFd& output, pid_t& pid) {
  int sockets[2];
  // sockets[1] becomes the child's standard input and sockets[0] stays here.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) return errno;
  TFd ourIn(sockets[0]), childIn(sockets[1]);
  int pipes[2];
  // On this early return the socket holders built above close both socket ends.
  if (::pipe2(pipes, O_CLOEXEC) != 0) return errno;
  TFd ourOut(pipes[0]), childOut(pipes[1]);
  // If the start fails, every holder closes its descriptor and input and output are left
  // untouched.
  if (const int rc = SpawnChild(argv, folder, childIn.Get(), childOut.Get(), -1, pid)) return rc;
  // The child's ends close as childIn and childOut leave scope, so the output pipe reports end of
  // file once the child and anything it started exit.
  input.Reset(ourIn.Release());
  output.Reset(ourOut.Release());
  return 0;
}

// Exit status 3 gives 3; death by signal 9 gives 137; a status that is neither gives EIO.
int ChildStatusCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return EIO;
}

// The cast truncates, so 0.9 ms left counts as 0.
int RemainingMs(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Polls with WNOHANG every 10 ms instead of blocking, so the deadline can be kept; a return of 0
// means still running and EINTR just retries.
int ReapChild(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return ChildStatusCode(status);
    if (done < 0 && errno != EINTR) return ECHILD;
    // Checked after the first poll, so a deadline already past still collects a child that has
    // ended.
    if (RemainingMs(deadline) == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(-pid, SIGKILL);
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return ETIMEDOUT;
}

// For a "b c"  ""d the result is a, "b c" and d; "" alone gives an empty argument, and an unclosed
// quote keeps the rest of the line in one argument.
std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
  std::vector<std::string> args;
  std::string current;
  bool inArgument = false, quoted = false;
  for (const char c : commandLine) {
    if (c == '"') {
      quoted = !quoted;
      inArgument = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (inArgument) args.push_back(current);
      current.clear();
      inArgument = false;
    } else {
      current += c;
      inArgument = true;
    }
  }
  if (inArgument) args.push_back(current);
  return args;
}

// send may write only part of the text, so it loops; EINTR retries, while 0 or another error gives
// false, and MSG_NOSIGNAL turns a gone reader into EPIPE.
bool SendAll(int fd, const std::string& text) {
  size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace tarq
