// The editing window on the real lock server, where another user's program
// writes the model the window shows: the keys typed at once after Ctrl+S
// wait for the save and then reach the page, none refused or lost, whether
// the save writes the page or carries the user's value onto what the other
// user stored.
#include <QApplication>
#include <QTest>

#include <algorithm>
#include <memory>

#include "editor/qt/editformview.h"
#include "grid/qt/qtscreencanvas.h"
#include "repgrid/qt/repgridwidget.h"
#include "repgrid/reprange.h"
#include "tests/editor/democells.h"
#include "tests/editor/qtdialogs/dialogdriver.h"
#include "tests/editor/qtedit/openedwindow.h"
#include "tests/editor/qtedit/queuedinput.h"
#include "tests/editor/reportlocksenv.h"
#include "tests/runtime/sqlitehold.h"

namespace tarq {
namespace {

using test::kFirstAmountRow;
using test::kValueCol;

class EditFormWindowOnLockServer : public test::ReportPartsEnvironment {
 protected:
  TReportPartFactory InstallParts() override {
    InstallQtScreenCanvas();
    return SetReportPartFactory([] { return NewEditFormWithView(nullptr); });
  }

  std::string Stored(int row) {
    TXBRLRepGrid grid;
    EditorReportForms()->PrepareModelGrid(grid, "BAL", false, false);
    EditorReportForms()->LoadModelData(grid);
    return Text(grid, kValueCol, row);
  }

  // A key where the keyboard is, as a user presses it: the window's focus,
  // or the window itself when none of its widgets has it.
  static void KeyOn(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus != nullptr ? focus : window, key, modifiers);
  }
  // The server's own data file of the place the window works on.
  std::string ServerDataFile() const {
    std::string path = place_.substr(server_.DataRoot().size());
    std::replace(path.begin(), path.end(), '\\', '/');
    return server_.Root() + path;
  }
  static void TypeOn(QWidget* window, const QString& text) {
    for (const QChar ch : text) {
      QWidget* focus = QApplication::focusWidget();
      test::TypeText(focus != nullptr ? focus : window, QString(ch));
    }
  }
};

// A value still in a cell's editor, Ctrl+S, and at once Down and the next
// amount, whose first keys arrive while the save runs: every key waits for
// the save and then reaches the page in its order, so the amount lands
// whole in the cell below. On a page another user's program wrote
// since the window loaded it, the save carries the typed value onto his
// amount; on a page nobody else wrote, the save writes it.
TEST_F(EditFormWindowOnLockServer, KeysTypedRightAfterCtrlSAllLand) {
  TXBRLEditFormView* view = test::OpenShownWindow(*EditorReportForms(), "FIN");
  ASSERT_NE(view, nullptr);
  TXBRLEditForm* part = view->Part();
  TXBRLRepGridEx& page = part->Page(0);
  TXBRLRepGridWidget* grid = view->Grids[0];
  struct Case {
    const char* Name;
    bool Moved;
    // The stage of the save the first keys arrive in: its status.
    std::string Stage;
    int Row;
  };
  const Case cases[] = {
      {"a page another user wrote", true, kPageReloaded, kFirstAmountRow + 1},
      {"a page the save writes", false, "Выполнение сохранения", kFirstAmountRow + 3},
  };
  for (const Case& run : cases) {
    SCOPED_TRACE(run.Name);
    if (run.Moved) {
      auto bob = testing::TLockServerProcess::NewClient();
      ASSERT_TRUE(bob->Lock("$BAL", "pc2/bob", place_));
      StoreBalanceAs(*bob, "9002");
      ASSERT_TRUE(bob->Unlock("$BAL", place_));
    }
    TypeIntoEditor(grid, kValueCol, run.Row, "12");
    bool typed = false;
    part->OnStatus = [&](TXBRLRepGrid*, const std::string& status) {
      if (typed || !status.starts_with(run.Stage)) return;
      typed = true;
      KeyOn(view, Qt::Key_Down);
      TypeOn(view, "45");
    };
    KeyOn(view, Qt::Key_S, Qt::ControlModifier);
    part->OnStatus = nullptr;
    ASSERT_TRUE(typed) << part->StatusText();
    EXPECT_TRUE(part->BusyOperation().empty());
    // What the window held is handed on after the save, before what the
    // user types next.
    QApplication::processEvents();
    TypeOn(view, "67892");
    KeyOn(view, Qt::Key_Return);
    EXPECT_EQ(Text(page, kValueCol, run.Row), "12");
    EXPECT_EQ(Text(page, kValueCol, run.Row + 1), "4567892");
    EXPECT_EQ(Text(page, kValueCol, kFirstAmountRow), "9002");
    EXPECT_TRUE(part->Modified());
    if (run.Moved) {
      EXPECT_TRUE(view->NoticePanel->isVisible());
      test::SaveScreen(view, "editform_keys_after_save");
    }

    view->Action(cmd::kSaveBtn)->trigger();
    EXPECT_FALSE(part->Modified());
    EXPECT_EQ(Stored(run.Row), "12");
    EXPECT_EQ(Stored(run.Row + 1), "4567892");
    EXPECT_EQ(Stored(kFirstAmountRow), "9002");
  }
}

// Another program keeps the data file's write lock past the store's wait
// for it while the user types the page's first amount, an autosave tick
// meeting the entry under way: the keys wait for each try as they wait for
// a save, nothing comes up in a box, the amount goes whole into the cell
// aimed at, and the page is not taken for held (its lock was never had,
// not lost). Once the file is free, the main window's next round takes
// the lock and the save stores the amount whole.
TEST_F(EditFormWindowOnLockServer, TheFirstAmountTypedWhileTheStoreIsBusyLandsWholeAndThePageStaysFree) {
  std::optional<test::TShownPart> shown = test::ShowPart(*EditorReportForms(), "FIN");
  ASSERT_TRUE(shown);
  auto& [view, part, page, grid] = *shown;
  const std::string owner = Structure().GetOwnerName();
  const int row = kFirstAmountRow + 1;
  test::QueueClick(grid->viewport(), test::CellCenter(grid, kValueCol, row));
  ASSERT_TRUE(QTest::qWaitFor([&] { return page.GetCursorCell() == TPoint{kValueCol, row}; }, 10000));

  testing::TSqliteHold store(ServerDataFile(), {"BEGIN IMMEDIATE"});
  ASSERT_TRUE(store.Held()) << ServerDataFile();
  messages_.clear();
  view->AutosaveTimer().Start(150);
  test::QueueDigits(view, "10");
  // An autosave tick comes while the entry is under way and cannot have
  // the lock.
  ASSERT_TRUE(QTest::qWaitFor([&] { return part->StatusText() == kLockNotGranted || !messages_.empty(); }, 60000))
      << part->StatusText();
  test::QueueDigits(view, "05087");
  test::QueueKey(view, Qt::Key_Return, QStringLiteral("\r"));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return page.GetEditor() == nullptr && Text(page, kValueCol, row) == "1005087"; }, 60000))
      << Text(page, kValueCol, row);
  EXPECT_EQ(messages_, std::vector<std::string>{});
  EXPECT_FALSE(page.ReadOnly);
  EXPECT_EQ(page.LockHolder, owner);
  EXPECT_EQ(part->StatusText(), kLockNotGranted);
  EXPECT_TRUE(part->Modified());
  test::SaveScreen(view, "editform_store_busy_at_first_edit");

  store.Release();
  // The main window's round: the lock is taken, nothing is said.
  EditorReportForms()->RefreshHolders();
  view->AutosaveTimer().Stop();
  TStringList locks;
  ASSERT_TRUE(client_->GetLocks(locks, place_));
  EXPECT_EQ(locks.Values("$BAL"), owner) << locks.Text();
  EXPECT_FALSE(page.ReadOnly);
  EXPECT_EQ(part->LockedByText(), kEditingNotice + owner);
  // A save the busy store refuses says so on the status line, the amount
  // kept; the same save goes through once the file is free.
  {
    testing::TSqliteHold again(ServerDataFile(), {"BEGIN IMMEDIATE"});
    ASSERT_TRUE(again.Held());
    view->Action(cmd::kSaveBtn)->trigger();
    EXPECT_EQ(part->StatusText(), kSaveStoreBusy);
    EXPECT_TRUE(part->Modified());
    EXPECT_EQ(Text(page, kValueCol, row), "1005087");
  }
  view->Action(cmd::kSaveBtn)->trigger();
  EXPECT_FALSE(part->Modified());
  EXPECT_EQ(Stored(row), "1005087");
  EXPECT_EQ(messages_, std::vector<std::string>{});
}

}  // namespace
}  // namespace tarq
