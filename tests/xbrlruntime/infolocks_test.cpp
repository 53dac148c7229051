// Instance information, locks and the event log of a data place.
#include <sqlite3.h>

#include <optional>

#include "tests/xbrlruntime/runtimefixture.h"
#include "xbrlruntime/core/rterrors.h"

namespace tarq::test {
namespace {

class InfoLocksTest : public RuntimeTest {
 protected:
  // The keys refused, "key=holder" each.
  std::string Lock(const std::string& keys, const std::string& owner) {
    TCall call("LOCK", Place());
    call.Args().WriteString(keys);
    call.Args().WriteString(owner);
    auto answer = Run(call);
    EXPECT_EQ(answer->Error, "");
    TStringList refused;
    answer->Reader().ReadStrings(refused);
    return refused.Text();
  }

  // owner null: the request names none, as older clients send it.
  void Unlock(const std::string& keys, const char* owner = nullptr) {
    TCall call("UNLOCK", Place());
    call.Args().WriteString(keys);
    if (owner != nullptr) call.Args().WriteString(owner);
    RunQuiet(call);
  }

  std::string Locks() {
    TCall call("GET_LOCKS", Place());
    auto answer = Run(call);
    EXPECT_EQ(answer->Error, "");
    TStringList lines;
    answer->Reader().ReadStrings(lines);
    return lines.Text();
  }

  // Changes the place behind the runtime's back, as another process or the
  // passing of time would.
  void Execute(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Place().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
};

TEST_F(InfoLocksTest, InstanceInformationComesInTheAskedFieldOrder) {
  SetInfo(Place(), "FIN", "user", "host/ivanov");
  SetInfo(Place(), "FIN", "changed", "31.12.2024 10:00:00");
  SetInfo(Place(), "FIN", "comments", "two\r\nlines\twith a tab");
  SetInfo(Place(), "general", "version", "1.1");
  SetInfo(Place(), "FIN\\att.pdf", "description", "a=b");
  EXPECT_EQ(Infos(Place(), "user,changed,comments,description,files,version"),
            "FIN=host/ivanov\t31.12.2024 10:00:00\ttwo\r\nlines with a tab\t\t\t\r\n"
            "FIN\\att.pdf=\t\t\ta=b\t\t\r\n"
            "general=\t\t\t\t\t1.1\r\n");
  // An empty value clears the field, and a name without fields disappears.
  SetInfo(Place(), "FIN\\att.pdf", "description", "");
  SetInfo(Place(), "FIN", "comments", "");
  EXPECT_EQ(Infos(Place(), "version,user"), "FIN=\thost/ivanov\r\ngeneral=1.1\t\r\n");
}

TEST_F(InfoLocksTest, ReadsOfAMissingPlaceAreEmptyAndCreateNothing) {
  EXPECT_EQ(Infos(Place(), "user"), "");
  EXPECT_EQ(Locks(), "");
  EXPECT_EQ(Logs(Place()), "");
  Unlock("$F1");
  EXPECT_FALSE(Exists(Place()));
}

TEST_F(InfoLocksTest, LocksAreGrantedRenewedAndLeftToTheirHolder) {
  EXPECT_EQ(Lock("$F1\t$F2", "pc1/ivanov"), "");
  EXPECT_EQ(Locks(), "$F1=pc1/ivanov\r\n$F2=pc1/ivanov\r\n");
  Execute("UPDATE locks SET renewed = renewed - 0.0001");
  EXPECT_EQ(Lock("$F1", "pc1/ivanov"), "");  // the keep-alive renews
  // Another owner is refused without an error: the answer names the
  // holder of each key refused, and the log tells it once.
  EXPECT_EQ(Lock("$F1", "pc2/petrov"), "$F1=pc1/ivanov\r\n");
  EXPECT_EQ(Lock("$F3\t$F1", "pc2/petrov"), "$F1=pc1/ivanov\r\n");
  EXPECT_EQ(Locks(), "$F1=pc1/ivanov\r\n$F2=pc1/ivanov\r\n$F3=pc2/petrov\r\n");
  EXPECT_EQ(Logs(Place()),
            "Предупреждение: Блокировка \"$F1\" для pc2/petrov не установлена: ее держит "
            "pc1/ivanov\n");
  Unlock("$F1\t$F2\t$F3");
  EXPECT_EQ(Locks(), "");
}

// An ask that carries a bound is answered at its end with the busy text
// while another process writes the file, as every command is at the end of
// the store's own wait; the runtime then answers the next asks, bounded or
// not, as before: the kept connection waits again as it did.
TEST_F(InfoLocksTest, ABoundedAskOnABusyFileIsAnsweredBusyAndLeavesTheNextAsksAsTheyWere) {
  const auto ask = [&](const std::string& key, std::optional<int32_t> bound) {
    TCall call("LOCK", Place());
    call.Args().WriteString(key);
    call.Args().WriteString("pc1/ivanov");
    if (bound) call.Args().WriteInteger(*bound);
    return Run(call);
  };
  EXPECT_EQ(Lock("$F1", "pc1/ivanov"), "");
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(Place().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  for (const int32_t bound : {0, 150}) {
    SCOPED_TRACE(bound);
    auto answer = ask("$F2", bound);
    EXPECT_NE((answer->Error + answer->ErrorRecords()).find(kBusyText), std::string::npos);
  }
  sqlite3_close(other);
  for (const std::optional<int32_t> bound : {std::optional<int32_t>(150), std::optional<int32_t>()}) {
    auto answer = ask("$F2", bound);
    EXPECT_EQ(answer->Error, "");
  }
  EXPECT_EQ(Locks(), "$F1=pc1/ivanov\r\n$F2=pc1/ivanov\r\n");
}

// The lock that must live is set ten seconds short of its end: the clock
// goes on while the test runs, and a busy machine may take seconds for it.
TEST_F(InfoLocksTest, ALockNotRenewedFor180SecondsExpires) {
  Lock("$F1\t$F2", "pc1/ivanov");
  Execute("UPDATE locks SET renewed = renewed - 181.0 / 86400 WHERE key = '$F1'");
  Execute("UPDATE locks SET renewed = renewed - 170.0 / 86400 WHERE key = '$F2'");
  EXPECT_EQ(Locks(), "$F2=pc1/ivanov\r\n");
  Lock("$F1\t$F2", "pc2/petrov");
  EXPECT_EQ(Locks(), "$F1=pc2/petrov\r\n$F2=pc1/ivanov\r\n");
}

// An UNLOCK that names no owner: only the process that locked a key may
// release it while the lock lives.
TEST_F(InfoLocksTest, UnlockReleasesOnlyTheCallersOwnLiveLocks) {
  Lock("$F1\t$F2\t$F3", "pc1/ivanov");
  Execute("UPDATE locks SET peer = 'pc2/4711' WHERE key IN ('$F2', '$F3')");
  Execute("UPDATE locks SET renewed = renewed - 200.0 / 86400 WHERE key = '$F3'");
  Unlock("$F1\t$F2\t$F3");
  EXPECT_EQ(Locks(), "$F2=pc1/ivanov\r\n");
  EXPECT_EQ(Logs(Place()),
            "Предупреждение: Блокировка \"$F2\" (pc1/ivanov) не снята: ее установил другой "
            "процесс\n");
}

// An UNLOCK that names its owner releases that owner's keys, wherever they
// were locked from, and never another owner's live lock, though it came from
// the same process (or, on a lock server, the same address).
TEST_F(InfoLocksTest, UnlockOfAnOwnerReleasesOnlyThatOwnersLiveLocks) {
  Lock("$F1\t$F2\t$F3", "pc1/ivanov");
  Execute("UPDATE locks SET peer = 'pc2/4711' WHERE key = '$F2'");
  Execute("UPDATE locks SET renewed = renewed - 200.0 / 86400 WHERE key = '$F3'");
  Unlock("$F1\t$F3", "pc2/petrov");
  EXPECT_EQ(Locks(), "$F1=pc1/ivanov\r\n$F2=pc1/ivanov\r\n");
  EXPECT_EQ(Logs(Place()),
            "Предупреждение: Блокировка \"$F1\" для pc2/petrov не снята: ее держит pc1/ivanov\n");
  Unlock("$F1\t$F2", "pc1/ivanov");
  EXPECT_EQ(Locks(), "");
}

TEST_F(InfoLocksTest, TheLogFiltersByKindAndDate) {
  SetInfo(Place(), "general", "version", "1.0");
  Execute("INSERT INTO log(time, kind, text) VALUES "
          "(45657.5, 1, 'old error'), (45658.25, 2, 'warning'), (45658.75, 32, 'saved'), "
          "(45658.999999, 1, 'late error')");
  TCall call("GET_LOGS", Place());
  call.Args().WriteInteger(3);
  call.Args().WriteDate(45658);  // 01.01.2025
  auto answer = Run(call);
  TStringList lines;
  answer->Reader().ReadStrings(lines);
  EXPECT_EQ(lines.Text(),
            "Предупреждение\t01.01.2025 06:00:00\twarning\r\n"
            "Ошибка\t01.01.2025 23:59:59\tlate error\r\n");
  EXPECT_EQ(Logs(Place(), 0x20), "Успешно: saved\n");
}

TEST_F(InfoLocksTest, FailedCommandsAreLoggedAsErrors) {
  SetInfo(Place(), "general", "version", "1.0");
  TCall call("SET_INSTANCE_INFO", Place());
  call.Args().WriteString("general");
  auto answer = Run(call);
  ASSERT_NE(answer->Error, "");
  EXPECT_EQ(Logs(Place(), 1), "Ошибка: SET_INSTANCE_INFO: " + answer->Error + "\n");
}

}  // namespace
}  // namespace tarq::test
