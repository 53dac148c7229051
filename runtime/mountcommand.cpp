#include "runtime/mountcommand.h"

#include "platform/childprocess.h"

#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace tarq {
namespace {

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
  SendAll(fd, line);
  explicit_bzero(line.data(), line.size());
}

}  // namespace

int RunMountCommand(const std::vector<std::string>& argv, const TMountAnswers& answers,
                    int timeoutMs) {
  if (argv.empty()) return EINVAL;
  if (HasLineBreak(answers.User) || HasLineBreak(answers.Domain) ||
      HasLineBreak(answers.Password)) {
    return EINVAL;
  }

  TFd input, output;
  pid_t pid = 0;
  if (const int rc = SpawnPiped(argv, "", input, output, pid)) return rc;

  const std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool passwordGiven = false;
  std::string pending;  // what the tool printed since its last line break
  char buffer[512];
  for (;;) {
    pollfd fds{output.Get(), POLLIN, 0};
    const int ready = ::poll(&fds, 1, RemainingMs(deadline));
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
  return ReapChild(pid, deadline);
}

}  // namespace tarq
