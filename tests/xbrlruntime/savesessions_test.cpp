// Saves staged block by block: nothing reaches the data file before the
// last block, and a save that stops half way leaves the previous facts.
#include "xbrlruntime/core/savesessions.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/xbrlruntime/factsfixture.h"
#include "xbrlruntime/core/rterrors.h"
#include "xbrlruntime/core/sqlitedb.h"

namespace tarq::test {
namespace {

TFactSet Block(int first, int count, int modelIndexBase) {
  TFactSet block;
  for (int i = first; i < first + count; ++i) {
    TStoreContext context =
        FactsTest::Context(kYear, {"dem:CounterpartyAxis=P" + std::to_string(i % 50)});
    context.ModelIndexes["F1"] = modelIndexBase + i;
    FactsTest::Add(block, context, "dem:Revenue", std::to_string(i));
  }
  return block;
}

TEST(SaveSessions, BlocksJoinByContextSignatureUntilTheLast) {
  TSaveSessions sessions;
  const int32_t token = sessions.Begin("/p/data.xbrldb", "F1", {});
  EXPECT_GT(token, 0);
  EXPECT_FALSE(sessions.Add(token, "/p/data.xbrldb", "F1", Block(0, 50, 100), false));
  std::optional<TSaveSession> done =
      sessions.Add(token, "/p/data.xbrldb", "F1", Block(50, 50, 0), true);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->Staged.Facts.size(), 100u);
  // Fresh instances per block restart their ids, but contexts meet by
  // signature, and the smaller model index of a context wins.
  EXPECT_EQ(done->Staged.Contexts.size(), 50u);
  for (const TStoreContext& context : done->Staged.Contexts)
    EXPECT_LT(context.ModelIndexes.at("F1"), 100);
  // The session is gone with its last block.
  EXPECT_THROW(sessions.Add(token, "/p/data.xbrldb", "F1", TFactSet(), true), ERequestError);
}

TEST(SaveSessions, BlocksOfAnotherModelOrPlaceOrAnUnknownTokenAreRefused) {
  TSaveSessions sessions;
  const int32_t token = sessions.Begin("/p/data.xbrldb", "F1", {});
  EXPECT_THROW(sessions.Add(token + 1, "/p/data.xbrldb", "F1", TFactSet(), true), ERequestError);
  EXPECT_THROW(sessions.Add(token, "/p/data.xbrldb", "F2", TFactSet(), true), ERequestError);
  // A refused block ends its session.
  EXPECT_THROW(sessions.Add(token, "/p/data.xbrldb", "F1", TFactSet(), true), ERequestError);
  const int32_t other = sessions.Begin("/p/data.xbrldb", "F1", {});
  EXPECT_THROW(sessions.Add(other, "/q/data.xbrldb", "F1", TFactSet(), false), ERequestError);
}

// A process killed while its save's transaction is open (the client or the
// proxy dying mid-save) leaves the previous facts readable and whole.
TEST_F(FactsTest, AProcessKilledInTheMiddleOfASaveLeavesThePreviousFacts) {
  UploadModel("F1");
  Store(Block(0, 200, 0));
  const std::string before = DescribeAll();
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    auto db = Open();
    TSqlTransaction transaction(*db);
    ReplaceModelFacts(*db, "F1", {}, Block(1000, 20000, 0), "сохранение");
    const char done = 1;
    [[maybe_unused]] ssize_t n = ::write(ready[1], &done, 1);
    ::pause();  // killed before it could commit
    ::_exit(0);
  }
  char done = 0;
  ASSERT_EQ(::read(ready[0], &done, 1), 1);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(DescribeAll(), before);
  auto db = Open();
  TSqlStatement check(*db, "PRAGMA integrity_check");
  ASSERT_TRUE(check.Step());
  EXPECT_EQ(check.Text(0), "ok");
}

}  // namespace
}  // namespace tarq::test
