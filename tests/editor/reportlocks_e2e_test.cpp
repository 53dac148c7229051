// Holders of models on the real lock server: the registry of this program,
// made process-wide as the program makes it, and another user's client meet
// on the locks of one data place.
#include <chrono>
#include <thread>

#include "editor/reportforms.h"
#include "tests/editor/fakepart.h"
#include "tests/editor/reportlocksenv.h"

namespace tarq {
namespace {

using namespace std::chrono_literals;

using ReportLocksEndToEnd = test::ReportLocksEnvironment;

TEST_F(ReportLocksEndToEnd, TheHolderTextsOfTwoUsers) {
  TEditorReportForms* registry = EditorReportForms();
  ASSERT_NE(registry, nullptr);
  SetRelatedFormsSource([](const std::string& form, std::vector<std::string>& related) {
    if (form != "FIN") return false;
    related = {"BAL", "PNL"};
    return true;
  });
  EXPECT_EQ(registry->GetLockHolder("FIN"), "");

  // Another user edits the income statement.
  auto bob = testing::TLockServerProcess::NewClient();
  ASSERT_TRUE(bob->Lock("$PNL", "pc2/bob", place_));
  EXPECT_EQ(AwaitHolder("PNL", "pc2/bob"), "pc2/bob");
  EXPECT_EQ(registry->GetLockHolder("FIN"), "*pc2/bob*");
  EXPECT_EQ(registry->GetLockHolder("BAL"), "");

  // The first edit of the balance here locks it for this computer, and the
  // other user sees who holds it.
  test::TPartLog log;
  test::TFakePart part(log);
  registry->LockModel(part, "BAL");
  TStringList locks;
  ASSERT_TRUE(bob->GetLocks(locks, place_));
  EXPECT_EQ(locks.Values("$BAL"), Structure().GetOwnerName()) << locks.Text();
  EXPECT_EQ(registry->GetLockHolder("FIN"), "*" + Structure().GetOwnerName() + "*");

  // A model the other user holds stays his.
  registry->LockModel(part, "PNL");
  ASSERT_TRUE(bob->GetLocks(locks, place_));
  EXPECT_EQ(locks.Values("$PNL"), "pc2/bob") << locks.Text();

  // Once he lets it go, nobody holds it.
  ASSERT_TRUE(bob->Unlock("$PNL", place_));
  EXPECT_EQ(AwaitHolder("PNL", ""), "");
}

}  // namespace
}  // namespace tarq
