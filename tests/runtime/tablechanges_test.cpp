// The façade's tables against answers of the server fetched while this
// computer's LOCK and UNLOCK, or a field of instance information it set,
// were on their way.
#include "runtime/tablechanges.h"

#include <gtest/gtest.h>

namespace tarq {
namespace {

// The table the server answers put in place.
void Answer(TTableChanges& changes,
            std::initializer_list<std::pair<const char*, const char*>> locks) {
  TMHashTree fetched;
  for (const auto& [key, owner] : locks) fetched.SetValue(key, owner);
  changes.Replace(fetched);
}

TEST(TableChanges, AnAnswerOlderThanAChangeDoesNotUndoIt) {
  TMHashTree table;
  TTableChanges changes(table, ApplyLockChange);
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

// A version this computer stores is not taken back by a refresh that read
// the table before the store reached the server.
TEST(TableChanges, AnInformationFieldSetMeanwhileOutlivesAnOlderAnswer) {
  TMHashTree table;
  TTableChanges changes(table, ApplyInfoChange);
  const auto answer = [&](const char* version, const char* comments) {
    TMHashTree fetched;
    THashTree* general = fetched.FindOrAdd("general")->GetChildren();
    general->SetValue("version", version);
    general->SetValue("comments", comments);
    changes.Replace(fetched);
  };
  const auto value = [&](const char* field) {
    return table.FindNode("general")->GetChildren()->GetValue(field);
  };

  changes.FetchBegins();
  const uint64_t set = changes.Enter(InfoChangeKey("general", "version"), "1.2");
  EXPECT_EQ(value("version"), "1.2");
  changes.Done(set);
  answer("1.1", "старый");
  EXPECT_EQ(value("version"), "1.2");
  EXPECT_EQ(value("comments"), "старый");

  // Fetched after the store had returned: the answer holds whole.
  changes.FetchBegins();
  answer("1.3", "новый");
  EXPECT_EQ(value("version"), "1.3");
  EXPECT_EQ(value("comments"), "новый");

  // A set member is known by its file's name, which may hold a line break.
  changes.Enter(InfoChangeKey("ATT\\a\nb.txt", "changed"), "01.01.2025");
  ASSERT_NE(table.FindNode("ATT\\a\nb.txt"), nullptr);
  EXPECT_EQ(table.FindNode("ATT\\a\nb.txt")->GetChildren()->GetValue("changed"), "01.01.2025");
}

}  // namespace
}  // namespace tarq
