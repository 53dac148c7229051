// Several processes on one data place: nothing written is lost, and a
// process that cannot get the file in time is told with the busy text.
#include <sys/wait.h>
#include <unistd.h>

#include "tests/xbrlruntime/runtimefixture.h"

namespace tarq::test {
namespace {

constexpr char kBusy[] = "Database file is busy by other process";

TEST_F(RuntimeTest, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kWrites = 60;
  const std::string place = Place();
  const TCallOptions options = Options();
  std::vector<pid_t> children;
  for (int p = 0; p < 2; ++p) {
    const pid_t child = ::fork();
    if (child == 0) {
      int unexpected = 0;
      for (int i = 0; i < kWrites; ++i) {
        for (int attempt = 0;; ++attempt) {
          TCall call("SET_INSTANCE_INFO", place);
          call.Args().WriteString("p" + std::to_string(p) + "-" + std::to_string(i));
          call.Args().WriteString("n");
          call.Args().WriteString(std::to_string(i));
          const std::string error = call.Run(options)->Error;
          if (error.empty()) break;
          if (error != kBusy || attempt == 10) {
            ++unexpected;
            break;
          }
        }
      }
      ::_exit(unexpected);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  const std::string infos = Infos(place, "n");
  for (int p = 0; p < 2; ++p)
    for (int i = 0; i < kWrites; ++i) {
      const std::string line = "p" + std::to_string(p) + "-" + std::to_string(i) + "=" +
                               std::to_string(i) + "\r\n";
      EXPECT_NE(infos.find(line), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace tarq::test
