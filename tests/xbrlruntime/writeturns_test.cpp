// Writers of one data file inside this process take turns: a writer that
// waits is not told the file is busy while the process's other threads
// write turn after turn, and is told so when one turn keeps the file.
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "tests/platform/tempdir.h"
#include "xbrlruntime/core/rterrors.h"
#include "xbrlruntime/core/sqlitedb.h"

namespace tarq::test {
namespace {

using std::chrono::milliseconds;

constexpr int kTimeoutMs = 1000;

// The test's turns last as long as it means them to: commits do not wait
// for the disk, so that a busy machine's disk cannot stretch them past the
// timeout.
void QuickCommits(TSqlDatabase& db) { db.Exec("PRAGMA synchronous = OFF"); }

std::string MakeDataFile(const std::string& file) {
  TSqlDatabase db(file, true, kTimeoutMs);
  db.Exec("PRAGMA journal_mode = WAL");
  db.Exec("CREATE TABLE t(n INTEGER)");
  return file;
}

class WriteTurns : public ::testing::Test {
 protected:
  WriteTurns() { QuickCommits(own_); }

  // A write of its own connection on another thread, in a transaction or
  // as a statement alone; its error, or "".
  std::future<std::string> WriteOnAnotherThread(int n, bool inTransaction = true) {
    return std::async(std::launch::async, [this, n, inTransaction] {
      try {
        TSqlDatabase db(file_, false, kTimeoutMs);
        QuickCommits(db);
        std::optional<TSqlTransaction> transaction;
        if (inTransaction) transaction.emplace(db);
        TSqlStatement insert(db, "INSERT INTO t VALUES (?)");
        insert.Bind(1, n).Run();
        if (transaction) transaction->Commit();
        return std::string();
      } catch (const Exception& e) {
        return e.Message();
      }
    });
  }

  TempDir dir_;
  const std::string file_ = MakeDataFile(dir_.File("data.xbrldb"));
  TSqlDatabase own_{file_, false, kTimeoutMs};
};

TEST_F(WriteTurns, AWriterWaitingItsTurnIsNotRefusedWhileAnotherThreadWritesTurnAfterTurn) {
  // Each turn of this thread is shorter than the timeout, the two together
  // longer: the waiting writer must not lose the file to the second one.
  for (const bool inTransaction : {true, false}) {
    SCOPED_TRACE(inTransaction ? "a transaction waits" : "a statement alone waits");
    own_.Exec("DELETE FROM t");
    std::optional<TSqlTransaction> turn(std::in_place, own_);
    std::future<std::string> waiting = WriteOnAnotherThread(2, inTransaction);
    std::this_thread::sleep_for(milliseconds(kTimeoutMs * 6 / 10));
    own_.Exec("INSERT INTO t VALUES (1)");
    turn->Commit();
    turn.emplace(own_);
    waiting.wait_for(milliseconds(kTimeoutMs * 6 / 10));
    own_.Exec("INSERT INTO t VALUES (3)");
    turn->Commit();
    turn.reset();
    EXPECT_EQ(waiting.get(), "");
    EXPECT_EQ(own_.QueryInt("SELECT count(*) FROM t"), 3);
  }
}

TEST_F(WriteTurns, ATurnThatKeepsTheFileLongerThanTheTimeoutMakesItBusy) {
  std::optional<TSqlTransaction> turn(std::in_place, own_);
  // Another thread waits, bounded; this thread's second connection inside
  // its own turn does not wait for itself for good either.
  std::future<std::string> waiting = WriteOnAnotherThread(2);
  TSqlDatabase second(file_, false, kTimeoutMs);
  EXPECT_THROW(TSqlTransaction nested(second), EDatabaseBusy);
  EXPECT_EQ(waiting.get(), kBusyText);
  turn.reset();
  EXPECT_EQ(WriteOnAnotherThread(4).get(), "");
  EXPECT_EQ(own_.QueryInt("SELECT count(*) FROM t"), 1);
}

}  // namespace
}  // namespace tarq::test
