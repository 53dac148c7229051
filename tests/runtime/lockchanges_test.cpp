// The locks table against answers of the server fetched while this
// computer's LOCK and UNLOCK were on their way.
#include "runtime/lockchanges.h"

#include <gtest/gtest.h>

namespace tarq {
namespace {

// The table the server answers put in place.
void Answer(TLockChanges& changes,
            std::initializer_list<std::pair<const char*, const char*>> locks) {
  TMHashTree fetched;
  for (const auto& [key, owner] : locks) fetched.SetValue(key, owner);
  changes.Replace(fetched);
}

TEST(LockChanges, AnAnswerOlderThanAChangeDoesNotUndoIt) {
  TMHashTree table;
  TLockChanges changes(table);
  table.SetValue("$PNL", "me");

  // Asked for before LOCK and UNLOCK reached the server.
  changes.FetchBegins();
  const uint64_t lock = changes.Enter("$BAL", "me");
  const uint64_t unlock = changes.Enter("$PNL", "");
  EXPECT_EQ(table.GetValue("$BAL"), "me");
  EXPECT_EQ(table.GetValue("$PNL"), "");
  changes.Done(lock);
  Answer(changes, {{"$PNL", "me"}, {"$RCV", "pc2/bob"}});
  EXPECT_EQ(table.GetValue("$BAL"), "me");
  EXPECT_EQ(table.GetValue("$PNL"), "");
  EXPECT_EQ(table.GetValue("$RCV"), "pc2/bob");

  // The next fetch begins while UNLOCK is still on its way: only the done
  // LOCK is left to the answer, which says another computer got there first.
  changes.FetchBegins();
  Answer(changes, {{"$BAL", "pc3/ann"}, {"$PNL", "me"}});
  EXPECT_EQ(table.GetValue("$BAL"), "pc3/ann");
  EXPECT_EQ(table.GetValue("$PNL"), "");
  EXPECT_EQ(table.GetValue("$RCV"), "");

  // Once every command has returned before a fetch, the answer holds whole.
  changes.Done(unlock);
  changes.FetchBegins();
  Answer(changes, {{"$PNL", "pc3/ann"}});
  EXPECT_EQ(table.GetValue("$PNL"), "pc3/ann");
  EXPECT_EQ(table.GetValue("$BAL"), "");
}

}  // namespace
}  // namespace tarq
