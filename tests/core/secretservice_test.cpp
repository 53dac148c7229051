// The desktop secret-service back end over a real session bus: a private
// bus daemon with an in-memory secret service on it, a bus that is away,
// and one that takes the connection and never answers.
#include "core/secretservice.h"

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "platform/exceptions.h"
#include "tests/core/scratchfolder.h"

extern char** environ;

namespace tarq {
namespace {

using namespace std::chrono_literals;
using testing::EnvGuard;
using testing::ScratchFolder;
using testing::WriteFile;

constexpr char kBusDaemon[] = "/usr/bin/dbus-daemon";
constexpr char kPython[] = "/usr/bin/python3";

// A program run for one test with this process's environment, stopped with
// the object.
class TChild {
 public:
  explicit TChild(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    if (posix_spawn(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0) pid_ = -1;
  }
  ~TChild() { Stop(); }
  TChild(const TChild&) = delete;
  TChild& operator=(const TChild&) = delete;

  bool Running() const { return pid_ > 0; }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// Polls until done, at most 200 times 50 ms.
bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 200; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return done();
}

std::string BusConfig(const std::string& socket) {
  return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n"
         "  <type>session</type>\n"
         "  <listen>unix:path=" + socket + "</listen>\n"
         "  <auth>EXTERNAL</auth>\n"
         "  <policy context=\"default\">\n"
         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
         "    <allow eavesdrop=\"true\"/>\n"
         "    <allow own=\"*\"/>\n"
         "  </policy>\n"
         "</busconfig>\n";
}

TEST(SecretServiceStore, KeepsPasswordsInTheServiceWhileItRuns) {
  if (access(kBusDaemon, X_OK) != 0 || access(kPython, X_OK) != 0)
    GTEST_SKIP() << "scripts/deps.sh installs dbus-daemon and python3-dbus for this test";
  ScratchFolder scratch;
  const std::string socket = scratch / "bus";
  WriteFile(scratch / "bus.conf", BusConfig(socket));
  EnvGuard session("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket).c_str());
  EnvGuard config("XDG_CONFIG_HOME", (scratch / "config").c_str());
  TChild bus({kBusDaemon, "--config-file=" + scratch / "bus.conf", "--nofork", "--nopidfile"});
  ASSERT_TRUE(bus.Running());
  TChild service({kPython, std::string(TARQ_TEST_DATA) + "/secretservice/fakesecretservice.py"});
  ASSERT_TRUE(service.Running());
  TSecretServiceStore store(1000ms, 5000ms);
  ASSERT_TRUE(WaitFor([&] { return store.Available(); })) << "no secret service came up";

  const std::string secret("пароль\0и \xff", 17);
  EXPECT_TRUE(store.Store("00aa", secret));
  EXPECT_TRUE(store.Store("00bb", "other"));
  EXPECT_EQ(store.Lookup("00aa"), secret);
  EXPECT_EQ(store.Lookup("00bb"), "other");
  EXPECT_EQ(store.Lookup("00cc"), std::nullopt);

  // The stored text only names the item.
  auto old = SetSecretStore(std::make_unique<TSecretServiceStore>(1000ms, 5000ms));
  const std::string stored = EncodePassword("секрет");
  EXPECT_TRUE(stored.starts_with("secret-service:")) << stored;
  EXPECT_EQ(DecodePassword(stored), "секрет");

  // Once the service is gone nothing waits for it: the password cannot be
  // had, and new ones go to the key file.
  service.Stop();
  EXPECT_TRUE(WaitFor([&] { return !store.Available(); }));
  EXPECT_EQ(store.Lookup("00aa"), std::nullopt);
  EXPECT_THROW(DecodePassword(stored), Exception);
  EXPECT_TRUE(EncodePassword("секрет").starts_with("key-file:"));
  SetSecretStore(std::move(old));
  bus.Stop();
}

// No bus at all, or one that takes the connection and never says a word:
// both read as no service, within the probe's time, and a password then
// goes to the key file.
TEST(SecretServiceStore, ABusThatIsAwayOrSilentIsNoService) {
  ScratchFolder scratch;
  const std::string silent = scratch / "bus";
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(silent.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, silent.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 8), 0);

  EnvGuard config("XDG_CONFIG_HOME", (scratch / "config").c_str());
  for (const std::string& bus : {"unix:path=" + scratch / "none", "unix:path=" + silent}) {
    SCOPED_TRACE(bus);
    EnvGuard session("DBUS_SESSION_BUS_ADDRESS", bus.c_str());
    TSecretServiceStore store(200ms, 200ms);
    EXPECT_FALSE(store.Available());
    EXPECT_FALSE(store.Store("00", "pw"));
    EXPECT_EQ(store.Lookup("00"), std::nullopt);

    auto old = SetSecretStore(std::make_unique<TSecretServiceStore>(200ms));
    const std::string stored = EncodePassword("pw");
    EXPECT_TRUE(stored.starts_with("key-file:")) << stored;
    EXPECT_EQ(DecodePassword(stored), "pw");
    SetSecretStore(std::move(old));
  }
  close(listener);
}

}  // namespace
}  // namespace tarq
