// Group operations worked by the editing window's parts without a window,
// against the real runtime: a model recalculated and saved, the numeric
// zeros of a part cleared and nothing else, and a part whose model another
// client holds passed over with the warning and left as it was.
#include <string>
#include <thread>
#include <vector>

#include "editor/groupoperations.h"
#include "editor/recalculation.h"
#include "tests/editor/editformenv.h"

namespace tarq {
namespace {

using Lines = std::vector<std::string>;

constexpr int kValueCol = 3;

class GroupRunEndToEnd : public test::EditFormEnvironment {
 protected:
  void SetUp() override {
    EditFormEnvironment::SetUp();
    oldInterval_ = SetRecalcPollInterval(std::chrono::milliseconds(5));
  }
  void TearDown() override {
    SetRecalcPollInterval(oldInterval_);
    EditFormEnvironment::TearDown();
  }

  // The balance sheet's cells (row, text) of the column "На отчетную дату"
  // stored for the model.
  void StoreBalance(const std::vector<std::pair<int, const char*>>& cells) {
    TXBRLRepGrid grid;
    registry_->PrepareModelGrid(grid, "BAL", false, false);
    registry_->LoadModelData(grid);
    for (const auto& [row, text] : cells) grid.RangeAt(TPoint{kValueCol, row}, true)->SetText(text);
    ASSERT_TRUE(registry_->SaveModelData(grid, true));
  }

  Lines StoredColumn(const std::vector<int>& rows) {
    Lines texts;
    for (int row : rows) texts.push_back(StoredText("BAL", kValueCol, row));
    return texts;
  }

  IReportPart::TStatusEvent Status() {
    return [this](TXBRLRepGrid*, const std::string& text) { statuses_.push_back(text); };
  }

  std::chrono::milliseconds oldInterval_{};
};

TEST_F(GroupRunEndToEnd, AModelIsRecalculatedAndSaved) {
  StoreBalance({{7, "100"}, {8, "20"}, {9, "30"}, {10, "5"}, {11, "999"}, {13, "40"}, {15, "55"}});
  registry_->RecalculateModel("FIN", Status());
  EXPECT_EQ(StoredColumn({7, 11, 13, 16}), (Lines{"100", "155", "40", "95"}));
  // The part made for the run took the model's locks and gave them back.
  const Lines locks = Commands({"LOCK", "UNLOCK"});
  ASSERT_EQ(locks.size(), 2u) << locks.size();
  EXPECT_EQ(locks[0], "LOCK $BAL\t$PNL");
  EXPECT_EQ(locks[1], "UNLOCK $BAL\t$PNL");
  TStringList held;
  ASSERT_TRUE(facade_->GetLocks(held));
  EXPECT_EQ(held.IndexOfName("$BAL"), -1) << held.Text();
}

TEST_F(GroupRunEndToEnd, ClearingZerosRemovesTheNumericZerosOnly) {
  StoreBalance({{2, "0"}, {7, "100"}, {8, "0"}, {9, "-"}, {10, "0"}, {13, "40"}});
  registry_->ClearZeroNumerics("FIN", Status());
  EXPECT_EQ(StoredText("BAL", kValueCol, 2), "0");
  EXPECT_EQ(StoredColumn({7, 8, 9, 10, 13}), (Lines{"100", "", "", "", "40"}));
}

TEST_F(GroupRunEndToEnd, APartWhoseModelAnotherClientHoldsIsPassedOver) {
  StoreBalance({{7, "100"}, {8, "0"}});
  const std::string place = configuration_->GetDataFileName();
  ASSERT_TRUE(facade_->Server().Lock("$BAL", "pc2/bob", place));
  Commands();
  registry_->ClearZeroNumerics("FIN", Status());
  EXPECT_EQ(messages_, Lines{std::string("Предупреждение|") + kGroupModelsHeld + "\r\nBAL используется pc2/bob"});
  EXPECT_TRUE(Commands({"LOCK", "DELETE_MODEL_FACTS", "PUT_MODEL_FACTS"}).empty());
  EXPECT_EQ(StoredColumn({7, 8}), (Lines{"100", "0"}));

  // Once he lets it go (and the locks table shows it), the next run clears
  // the zero.
  ASSERT_TRUE(facade_->Server().Unlock("$BAL", place));
  for (int i = 0; i < 500 && !registry_->GetLockHolder("BAL").empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  messages_.clear();
  registry_->ClearZeroNumerics("FIN", Status());
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(StoredColumn({7, 8}), (Lines{"100", ""}));
}

}  // namespace
}  // namespace tarq
