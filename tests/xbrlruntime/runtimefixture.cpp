#include "tests/xbrlruntime/runtimefixture.h"

#include <sys/wait.h>
#include <unistd.h>

namespace tarq::test {

bool RunInChild(const std::function<bool()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    bool passed = false;
    try {
      passed = body() && !::testing::Test::HasFailure();
    } catch (...) {
    }
    ::_exit(passed ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace tarq::test
