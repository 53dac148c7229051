// The check of a lock server before it is used: the texts it gives for each
// step that fails, and the port it takes when the data root names none.
#include "runtime/lockservercheck.h"

#include <gtest/gtest.h>

#include "runtime/targetsocket.h"
#include "tests/runtime/fakelockserver.h"

namespace tarq {
namespace {

using testing::TFakeLockServer;

// These timeouts are shorter than the defaults and are passed where the server is silent or gone,
// so those checks end quickly.
constexpr TLockServerCheckTimeouts kQuick{2000, 2000, 200};

std::string Root(const std::string& address) { return "\\\\\\" + address + "\\base"; }

TEST(LockServerCheck, UsableServerGivesItsVersionAfterBothQuestions) {
  TFakeLockServer fake;
  std::string version, error;
  CheckLockServerVersion(Root(fake.Address()), "3.2", version, error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(version, "3.5");
  // The check sends VERSION first and FILESERVER second, each joined by tabs with ANY and DEFAULT.
  // Version 3.5 passes the required 3.2.
  EXPECT_EQ(fake.Lines(),
            (std::vector<std::string>{"VERSION\tANY\tDEFAULT", "FILESERVER\tANY\tDEFAULT"}));
  // The address alone, as the settings write it.
  EXPECT_EQ(CheckLockServer("\\\\\\ " + fake.Address() + " ", "3.2"), "");
}

TEST(LockServerCheck, EachFailingStepHasItsText) {
  std::string gone;
  {
    TFakeLockServer stopped;
    gone = stopped.Address();
  }
  struct TCase {
    const char* Name;
    std::string Version;
    std::string Route;
    bool Silent;
    std::string Expected;  // "@" stands for host:port
  };
  // Each case changes one answer of the fake. The version 3.1 is older than the required 3.2, an
  // empty route means no route to the database is set up, and a silent version answer times out.
  const TCase cases[] = {
      {"old version", "3.1", "sqlite", false,
       "Для работы программы требуется обновить сервер блокировок\r\n"
       "до версии \"3.2\". Текущая версия \"3.1\""},
      {"no route", "3.2", "", false,
       "На сервере блокировок @\r\nне произведена настройка маршрута к базе данных."},
      {"no version", "3.5", "sqlite", true,
       "Ошибка получения номера версии от сервера блокировок\r\n@\r\n110(Connection timed out)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFakeLockServer fake;
    fake.VersionLine = c.Version;
    fake.RouteLine = c.Route;
    fake.SilentVersion = c.Silent;
    std::string expected = c.Expected;
    // Only the first "@" is replaced, and each expected text holds at most one.
    if (const size_t at = expected.find('@'); at != std::string::npos)
      expected.replace(at, 1, fake.Address());
    std::string version, error;
    CheckLockServerVersion(Root(fake.Address()), "3.2", version, error, kQuick);
    EXPECT_EQ(error, expected);
  }

  // Starting version at "old" shows that a failed check clears it.
  std::string version = "old", error;
  CheckLockServerVersion(Root(gone), "3.2", version, error, kQuick);
  EXPECT_EQ(error, "Ошибка подключения к серверу блокировок\r\n" + gone +
                       "\r\n111(Connection refused)");
  EXPECT_EQ(version, "");
}

// Plain folders and two-backslash shares pass without a check. An empty or blank address after the
// three backslashes is an error.
TEST(LockServerCheck, OnlyLockServerRootsAreChecked) {
  EXPECT_EQ(CheckLockServer("/home/ann/xbrl-reps", "3.2"), "");
  EXPECT_EQ(CheckLockServer("\\\\share\\reps", "3.2"), "");
  EXPECT_EQ(CheckLockServer("\\\\\\", "3.2"), "Не указан адрес сервера блокировок");
  EXPECT_EQ(CheckLockServer("\\\\\\  \\base", "3.2"), "Не указан адрес сервера блокировок");
}

// The port is bound before the check, so the test is skipped when something else already holds it.
TEST(LockServerCheck, RootWithoutPortIsCheckedOnPort6603) {
  std::unique_ptr<TFakeLockServer> fake;
  try {
    fake = std::make_unique<TFakeLockServer>(6603);
  } catch (const std::exception&) {
    GTEST_SKIP() << "port 6603 is taken on this machine";
  }
  std::string version, error;
  CheckLockServerVersion("\\\\\\127.0.0.1\\base", "3.2", version, error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(version, "3.5");
}

TEST(LockServerCheck, AddressesSplitIntoHostAndPort) {
  struct TCase {
    const char* Address;
    const char* Host;
    const char* Port;
  };
  // A missing or empty port becomes 6603 and anything after a second colon is dropped. Brackets
  // around an IPv6 host are removed.
  const TCase cases[] = {
      {"locks", "locks", "6603"},         {"locks:7000", "locks", "7000"},
      {"locks:", "locks", "6603"},        {"locks:7000:x", "locks", "7000"},
      {"[::1]:7000", "::1", "7000"},      {"[::1]", "::1", "6603"},
  };
  for (const TCase& c : cases) {
    const TServerEndpoint endpoint = SplitServerAddress(c.Address);
    EXPECT_EQ(endpoint.Host, c.Host) << c.Address;
    EXPECT_EQ(endpoint.Port, c.Port) << c.Address;
  }
}

}  // namespace
}  // namespace tarq
