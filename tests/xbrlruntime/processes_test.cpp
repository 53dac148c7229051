// Several processes on one data place: nothing written is lost, and a
// process that cannot get the file in time is told with the busy text.
#include "tests/xbrlruntime/runtimefixture.h"

namespace tarq::test {
namespace {

TEST_F(RuntimeTest, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kWrites = 60;
  const std::string place = Place();
  const TCallOptions options = Options();
  EXPECT_TRUE(RunProcessesAtOnce(2, [&](int p) {
    int unexpected = 0;
    for (int i = 0; i < kWrites; ++i) {
      unexpected += RetryWhileBusy(
          [&] {
            TCall call("SET_INSTANCE_INFO", place);
            call.Args().WriteString("p" + std::to_string(p) + "-" + std::to_string(i));
            call.Args().WriteString("n");
            call.Args().WriteString(std::to_string(i));
            return call.Run(options)->Error;
          },
          10);
    }
    return unexpected;
  }));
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
