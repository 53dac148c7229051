// runtimeProxy: the XBRL runtime in a process of its own, reached by the
// system over the user's local socket. Started by the system when it finds
// none listening; ends by itself when idle.
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/localsocket.h"
#include "core/runtimeendpoints.h"
#include "xbrlruntime/frontend/serverlog.h"
#include "xbrlruntime/frontend/servicemain.h"
#include "xbrlruntime/proxy/proxyserver.h"

namespace {

// Printed to standard output for --help, and to standard error with exit code 2 for any argument
// the loop does not accept.
constexpr char kUsage[] =
    "Usage: runtimeProxy [--idle-timeout SECONDS] [--log FILE]\n"
    "Serves the XBRL runtime on the local socket tarqXbrlRuntime64 in $XDG_RUNTIME_DIR\n"
    "(else in a private folder under the temporary folder) for this user only.\n"
    "  --idle-timeout SECONDS  end after this long without a client (default 300)\n"
    "  --log FILE              append the log to FILE as well as to standard error\n";

bool ParseSeconds(std::string_view text, int& seconds) {
  // from_chars must take the whole text and give a positive value that fits in int, so "30s", "0",
  // "-5" and an overflowing number all fail.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  return error == std::errc() && end == text.data() + text.size() && seconds > 0;
}

}  // namespace

int main(int argc, char** argv) {
  tarq::TProxyOptions options;
  std::string logFile;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    int seconds = 0;
    // A value that does not parse makes the whole command line fail instead of keeping the
    // five-minute default.
    if (arg == "--idle-timeout" && hasValue && ParseSeconds(argv[i + 1], seconds)) {
      options.IdleTime = std::chrono::seconds(seconds);
      ++i;
    } else if (arg == "--log" && hasValue) {
      // The next argument is taken whatever it is, even one that starts with "--".
      logFile = argv[++i];
    } else if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }

  tarq::TServerLog log;
  return tarq::RunService(log, logFile, [&](tarq::TRuntimeCore& core, int stopFd) {
    options.SocketPath = tarq::LocalSocketPath(tarq::kRuntimeProxySocketName);
    tarq::TRuntimeProxy(core, log, options).Run(stopFd);
  });
}
