/*
 * Runs a test body in several forked processes at once and gathers their results, and retries a
 * call for as long as the database reports itself busy.
 */
#include "tests/xbrlruntime/runtimefixture.h"

#include <sys/wait.h>
#include <unistd.h>

namespace tarq::test {

bool RunProcessesAtOnce(int count, const std::function<int(int)>& body) {
  std::vector<pid_t> children;
  for (int n = 0; n < count; ++n) {
    const pid_t child = ::fork();
    // In the child, an exception from the body or any gtest failure recorded in that process
    // counts as unexpected; _exit ends the child without running the exit handlers it inherited.
    if (child == 0) {
      int unexpected = 1;
      try {
        unexpected = body(n);
      } catch (...) {
      }
      if (::testing::Test::HasFailure()) unexpected = 1;
      ::_exit(unexpected == 0 ? 0 : 1);
    }
    children.push_back(child);
  }
  bool passed = true;
  // Every child is forked before any is waited for, so they run side by side; each must exit
  // normally with status 0.
  for (pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    passed = passed && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return passed;
}

int RetryWhileBusy(const std::function<std::string()>& attempt, int tries) {
  for (int n = 0; n < tries; ++n) {
    const std::string error = attempt();
    if (error.empty()) return 0;
    // Any other error ends the retries at once with 1, as does a busy answer on the last try.
    if (error != "Database file is busy by other process") return 1;
  }
  return 1;
}

}  // namespace tarq::test
