// Report parts of the editing window on the real lock server, made by the
// factory of hidden parts for the process-wide registry as a headless
// program makes them: another user's client sees the lock of a first edit,
// a page held by him is read-only with his notice, and a save broken off
// when the lock server goes away keeps every edit and says why, so that it
// can be saved once the server is back.
#include <chrono>
#include <thread>

#include "editor/editform.h"
#include "editor/reportforms.h"
#include "grid/screencanvas.h"
#include "repgrid/reprange.h"
#include "tests/editor/reportlocksenv.h"
#include "tests/platform/recordingcanvas.h"

namespace tarq {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

constexpr int kAmountCol = 3;
constexpr int kAmountRow = 7;

class EditFormLocksEndToEnd : public test::ReportLocksEnvironment {
 protected:
  void SetUp() override {
    // Grids measure their rows' texts.
    SetScreenCanvasMaker([] { return std::make_unique<TRecordingCanvas>(); });
    oldFactory_ = InstallHiddenReportParts();
    test::ReportLocksEnvironment::SetUp();
  }
  void TearDown() override {
    if (EditorReportForms() != nullptr) EditorReportForms()->FreeParts();
    test::ReportLocksEnvironment::TearDown();
    SetReportPartFactory(oldFactory_);
    SetScreenCanvasMaker(nullptr);
  }

  TXBRLEditForm* Open(const std::string& key) {
    EditorReportForms()->OpenForm(key, nullptr);
    for (IReportPart* part : EditorReportForms()->Parts())
      if (part->PartKey() == key) return dynamic_cast<TXBRLEditForm*>(part);
    return nullptr;
  }

  static std::string Text(TXBRLRepGridEx& page, int col, int row) {
    TXBRLRepRange* cell = page.RangeAt(TPoint{col, row}, true);
    return cell != nullptr ? cell->GetText() : "<no cell>";
  }

  TReportPartFactory oldFactory_;
};

TEST_F(EditFormLocksEndToEnd, AnotherUserSeesTheLockOfAFirstEditAndHisOwnLockLocksPagesOut) {
  TXBRLEditForm* part = Open("FIN");
  ASSERT_NE(part, nullptr);
  ASSERT_EQ(part->PageCount(), 2);
  part->Page(0).RangeAt(TPoint{kAmountCol, kAmountRow}, true)->SetText("1500");
  auto bob = testing::TLockServerProcess::NewClient();
  TStringList locks;
  ASSERT_TRUE(bob->GetLocks(locks, place_));
  EXPECT_EQ(locks.Values("$BAL"), Structure().GetOwnerName()) << locks.Text();

  // Bob edits the debtors; the income statement shares their facts.
  SetRelatedFormsSource([](const std::string& form, std::vector<std::string>& related) {
    if (form != "PNL") return false;
    related = {"RCV"};
    return true;
  });
  ASSERT_TRUE(bob->Lock("$RCV", "pc2/bob", place_));
  ASSERT_EQ(AwaitHolder("PNL", "*pc2/bob*"), "*pc2/bob*");
  // The main window's timer hands the holder of every loaded page over.
  part->SetActivePage(1);
  part->SetModelHolder("PNL", EditorReportForms()->GetLockHolder("PNL"));
  EXPECT_TRUE(part->Page(1).ReadOnly);
  EXPECT_FALSE(part->Page(0).ReadOnly);
  EXPECT_EQ(part->LockedByText(), "Заблокировано: *pc2/bob*");
  // A part opened now shows his lock from the start.
  TXBRLEditForm* statement = Open("PNL");
  ASSERT_NE(statement, nullptr);
  ASSERT_EQ(statement->PageCount(), 1);
  EXPECT_TRUE(statement->ActiveGrid()->ReadOnly);
  EXPECT_EQ(statement->LockedByText(), "Заблокировано: *pc2/bob*");
  ASSERT_TRUE(bob->Unlock("$RCV", place_));
}

TEST_F(EditFormLocksEndToEnd, ASaveBrokenOffByALostLockServerKeepsTheEditsAndSaysWhy) {
  TXBRLEditForm* part = Open("FIN");
  ASSERT_NE(part, nullptr);
  part->Page(0).RangeAt(TPoint{kAmountCol, kAmountRow}, true)->SetText("1500");
  part->Page(1).RangeAt(TPoint{kAmountCol, kAmountRow}, true)->SetText("800");
  ASSERT_TRUE(part->Page(0).Edited && part->Page(1).Edited);

  // The server goes away once the balance is written, as the income
  // statement's save begins.
  int begun = 0;
  part->OnStatus = [&](TXBRLRepGrid*, const std::string& text) {
    if (text == "Выполнение сохранения 0%" && ++begun == 2) server_.Stop();
  };
  messages_.clear();
  part->SaveCommand();
  part->OnStatus = nullptr;
  ASSERT_EQ(begun, 2);
  ASSERT_FALSE(messages_.empty());
  EXPECT_EQ(messages_.back().rfind("Ошибка|", 0), 0u) << messages_.back();
  EXPECT_GT(messages_.back().size(), std::string("Ошибка|").size());
  EXPECT_EQ(part->StatusText(), "Сохранение отменено");
  EXPECT_TRUE(part->Modified());
  EXPECT_TRUE(part->BusyOperation().empty());
  EXPECT_EQ(Text(part->Page(0), kAmountCol, kAmountRow), "1500");
  EXPECT_EQ(Text(part->Page(1), kAmountCol, kAmountRow), "800");
  EXPECT_TRUE(part->Page(1).Edited);

  // Back on the same port, the same save goes through.
  std::string error;
  ASSERT_TRUE(server_.Start(server_.Port(), error)) << error;
  messages_.clear();
  part->SaveCommand();
  EXPECT_EQ(messages_, Lines{});
  EXPECT_FALSE(part->Modified());
  TXBRLRepGrid check;
  EditorReportForms()->PrepareModelGrid(check, "PNL", false, false);
  EditorReportForms()->LoadModelData(check);
  EXPECT_EQ(check.RangeAt(TPoint{kAmountCol, kAmountRow}, true)->GetText(), "800");
}

}  // namespace
}  // namespace tarq
