// The end by SIGTERM while another process holds the data file the
// editing window saves into (BEGIN IMMEDIATE, as a writer holds it), the
// program's windows in this process on the offscreen platform with the
// real XBRL runtime: a hold shorter than the end's wait is waited out and
// the amount stored; one longer is given up, and the amount, with its
// cell, said on standard error and in the system's event log.
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/qt/programwindows.h"
#include "app/unattendedend.h"
#include "xmls/xmltreelistwidget.h"
#include "editor/editform.h"
#include "editor/reportforms.h"
#include "platform/systemlog.h"
#include "repgrid/reprange.h"
#include "runtime/facade.h"
#include "runtime/messagehook.h"
#include "runtime/structure.h"
#include "tests/app/programenv.h"
#include "tests/app/qt/financialswindow.h"
#include "tests/runtime/sqlitehold.h"

namespace tarq {
namespace {

using namespace std::chrono_literals;

// The balance sheet's cell the amount is typed into, and its name.
constexpr TPoint kCell{3, 7};

class UnattendedEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!env_.Prepare()) GTEST_SKIP() << "this build has no XBRL runtime";
    oldLog_ = SetSystemLogWriter([this](const std::string& text) { logged_.push_back(text); });
  }
  void TearDown() override {
    SetSystemLogWriter(oldLog_);
    SetOpenReportPart(nullptr);
    SetMessageHook({});
  }

  static std::string Stored() {
    TXBRLRepGrid balance;
    EditorReportForms()->PrepareModelGrid(balance, "BAL", false, false);
    EditorReportForms()->LoadModelData(balance);
    return balance.RangeAt(kCell, true)->GetText();
  }

  testing::TProgramEnv env_;
  TSystemLogWriter oldLog_;
  std::vector<std::string> logged_;
};

TEST_F(UnattendedEnd, ABusyStoreIsWaitedOutWithinTheBoundAndGivenUpAfterItSayingTheValues) {
  env_.StoreDemoChoice();
  struct TCase {
    const char* road;
    // The end's wait; the hold is let go after the first save it refused
    // (the store free again within the wait), or only after the end.
    std::chrono::milliseconds wait;
    bool freedWithinTheWait;
  };
  const TCase cases[] = {{"the store frees within the wait", kEndStoreWait, true},
                         {"the store stays busy past the wait", 500ms, false}};
  for (const TCase& run : cases) {
    SCOPED_TRACE(run.road);
    TProgramModules modules(env_.Options());
    SetMessageHook([](void*, const std::string&, const std::string&, unsigned) { return kIdOk; });
    logged_.clear();
    const std::string amount = run.freedWithinTheWait ? "5151" : "6262";
    std::optional<testing::TSqliteHold> hold;
    std::string cellName;
    std::string stderrText;
    {
      TProgramWindows windows(Structure(), &env_.Store());
      windows.SetEndStoreWait(run.wait);
      TmainFormWindow& window = windows.MainWindow();
      ASSERT_TRUE(QTest::qWaitFor([&] { return window.Tree->isVisible(); }, 30000));
      TXBRLEditForm* part = testing::OpenFinancials();
      ASSERT_NE(part, nullptr);
      TXBRLRepGridEx& page = part->Page(0);
      cellName = page.CellPlaceText(*page.RangeAt(kCell, true));
      page.RangeAt(kCell, true)->SetText(amount);
      ASSERT_TRUE(part->Modified());

      hold.emplace(Structure().GetDataFileName(), std::initializer_list<const char*>{"BEGIN IMMEDIATE"});
      ASSERT_TRUE(hold->Held());
      // Let go once the store has refused a save of the end, while the
      // window is still there to say so.
      QTimer release;
      QObject::connect(&release, &QTimer::timeout, [&] {
        if (!run.freedWithinTheWait || part->StatusText() != kSaveStoreBusy) return;
        hold.reset();
        release.stop();
      });
      release.start(20);
      ::testing::internal::CaptureStderr();
      ASSERT_EQ(::raise(SIGTERM), 0);
      const bool ended = QTest::qWaitFor([&] { return window.Model().Closing(); }, 120000);
      stderrText = ::testing::internal::GetCapturedStderr();
      ASSERT_TRUE(ended) << stderrText;
      EXPECT_TRUE(EditorReportForms()->Parts().empty());
    }
    hold.reset();
    const std::string said = std::string(kEndValuesLost) + "\n\"Бухгалтерский баланс\":\n" + cellName + ": " + amount;
    if (run.freedWithinTheWait) {
      EXPECT_EQ(Stored(), amount);
      EXPECT_EQ(stderrText.find(kEndValuesLost), std::string::npos) << stderrText;
      EXPECT_TRUE(logged_.empty());
      // The locks went back last, once the store had the amount.
      TStringList locks;
      ASSERT_TRUE(Proxy()->GetLocks(locks));
      EXPECT_EQ(locks.Count(), 0) << locks.Text();
    } else {
      EXPECT_NE(Stored(), amount);
      EXPECT_NE(stderrText.find("tarqReports: " + said + "\n"), std::string::npos) << stderrText;
      EXPECT_EQ(logged_, std::vector<std::string>{said});
    }
  }
}

}  // namespace
}  // namespace tarq
