// The editing window on the real lock server, where another user's program
// writes the model the window shows: the keys typed at once after Ctrl+S
// wait for the save and then reach the page, none refused or lost, whether
// the save writes the page or carries the user's value onto what the other
// user stored.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <functional>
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
  static std::string Notice(TXBRLEditFormView* view) { return view->NoticeText->text().toStdString(); }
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
// for it while the user types the page's first amount, autosave ticks
// coming all along: a tick in the middle of the entry waits for its end,
// the entry's end asks for the lock and finds the store busy, the keys
// wait for each try as they wait for a save, nothing comes up in a box,
// the amount goes whole into the cell aimed at, and the page is not taken
// for held (its lock was never had, not lost). Once the file is free, the
// main window's next round takes the lock and the save stores the amount
// whole.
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
  ASSERT_TRUE(QTest::qWaitFor([&] { return page.GetEditor() != nullptr; }, 30000));
  // A tick in the middle of the entry asks the store nothing.
  part->AutosaveTimerTimer();
  QApplication::processEvents();
  EXPECT_NE(part->StatusText(), kLockNotGranted);
  EXPECT_EQ(messages_, std::vector<std::string>{});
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

// An amount the user types is one entry from its first key to its end,
// whatever the program meets in its middle: an autosave tick on a busy
// store or with the lock server gone, a round that learns another user
// took the page, or one that finds the page freed by his save. However
// the entry ends (Return, a click on another cell, or the user turning to
// another window, back from which he goes down to the next amount), the
// amount goes whole into its cell or is said whole, once; the amount typed
// after it is an entry of its own; nothing comes up in a box, and what was
// typed in the other window stays there.
TEST_F(EditFormWindowOnLockServer, AnEntryIsOneActWhateverTheProgramMeetsInItsMiddle) {
  const int row = kFirstAmountRow + 1;
  const int next = kFirstAmountRow + 2;
  std::unique_ptr<testing::TSqliteHold> store;
  auto bob = testing::TLockServerProcess::NewClient();
  const auto round = [] {
    EditorReportForms()->RefreshHolders();
    QApplication::processEvents();
  };
  // An amount entered and locked before the entry: the page is this
  // user's, and the autosave has his change to write.
  int turn = 0;
  const auto editedBefore = [&turn](TXBRLEditFormView* view, TXBRLRepGridWidget* grid) {
    test::QueueClickAndAmount(grid->viewport(), test::CellCenter(grid, kValueCol, kFirstAmountRow),
                              QString::number(turn));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->Part()->Page(0).LockHolder == Structure().GetOwnerName(); },
                                30000));
  };
  const auto autosaveTick = [](TXBRLEditForm& part) { part.AutosaveTimerTimer(); };
  struct TFault {
    const char* Name;
    std::function<void(TXBRLEditFormView*, TXBRLRepGridWidget*)> Before;
    // With the entry's head typed.
    std::function<void(TXBRLEditForm&)> During;
    // Once both amounts are typed: the cause is gone.
    std::function<void()> After;
    // The status line once the entries have ended, while the cause is
    // still there (the autosave that waited for them has run).
    std::string Status;
    // Typed on a page held as it began: said whole, never stored.
    bool Said;
    // The amount after it lands in its cell (the page takes it).
    bool NextLands;
  };
  const TFault faults[] = {
      {"an autosave tick on a busy store", editedBefore,
       [&](TXBRLEditForm& part) {
         store = std::make_unique<testing::TSqliteHold>(ServerDataFile(), std::initializer_list<const char*>{"BEGIN IMMEDIATE"});
         ASSERT_TRUE(store->Held());
         autosaveTick(part);
       },
       [&] { store.reset(); }, std::string(kAutosaveFailed) + kStoreBusyReason, false, true},
      {"an autosave tick with the lock server gone", editedBefore,
       [&](TXBRLEditForm& part) {
         server_.Stop();
         autosaveTick(part);
       },
       [&] {
         std::string error;
         ASSERT_TRUE(server_.Start(server_.Port(), error)) << error;
       },
       kAutosaveFailed, false, true},
      {"a round that learns another user took the page", nullptr,
       [&](TXBRLEditForm&) {
         ASSERT_TRUE(bob->Lock("$BAL", "pc2/bob", place_));
         round();
       },
       [&] {
         ASSERT_TRUE(bob->Unlock("$BAL", place_));
         round();
       },
       "", false, false},
      {"a round that finds the page freed by a save that keeps its cell",
       [&](TXBRLEditFormView*, TXBRLRepGridWidget*) {
         ASSERT_TRUE(bob->Lock("$BAL", "pc2/bob", place_));
         round();
       },
       [&](TXBRLEditForm&) {
         StoreBalanceAs(*bob, "9002");
         ASSERT_TRUE(bob->Unlock("$BAL", place_));
         round();
       },
       nullptr, "", true, true},
  };
  enum class TEnd { Return, Click, Switch };
  const std::pair<TEnd, const char*> ends[] = {
      {TEnd::Return, "Return"}, {TEnd::Click, "a click on another cell"}, {TEnd::Switch, "another window"}};
  for (const TFault& fault : faults) {
    for (const auto& [end, endName] : ends) {
      SCOPED_TRACE(std::string(fault.Name) + ", ended by " + endName);
      const std::string amount = std::to_string(1005087 + 1000 * ++turn);
      const std::string second = std::to_string(2812690 + turn);
      const std::string storedBefore = Stored(row);
      std::optional<test::TShownPart> shown = test::ShowPart(*EditorReportForms(), "FIN");
      ASSERT_TRUE(shown);
      auto& [view, part, page, grid] = *shown;
      if (fault.Before) {
        ASSERT_NO_FATAL_FAILURE(fault.Before(view, grid));
      }
      messages_.clear();
      test::QueueClick(grid->viewport(), test::CellCenter(grid, kValueCol, row));
      test::QueueDigits(view, QString::fromStdString(amount.substr(0, 3)));
      ASSERT_TRUE(QTest::qWaitFor([&] { return page.GetEditor() != nullptr || page.UntakenInputOpen(); }, 30000));
      for (int pass = 0; pass < 3; ++pass) QApplication::processEvents();
      // A key on its way as the program meets the fault: read in its
      // middle, or held for after it.
      test::QueueDigits(view, QString::fromStdString(amount.substr(3, 1)));
      ASSERT_NO_FATAL_FAILURE(fault.During(*part));

      QLineEdit other;
      test::QueueDigits(view, QString::fromStdString(amount.substr(4)));
      if (end == TEnd::Click) {
        test::QueueClick(grid->viewport(), test::CellCenter(grid, kValueCol, next));
      } else if (end == TEnd::Return) {
        // Return goes down to the next amount.
        test::QueueKey(view, Qt::Key_Return, QStringLiteral("\r"));
      } else {
        other.show();
        test::QueueSwitchTo(&other);
        test::QueueDigits(&other, "9");
        // The entry ends while the user is away.
        EXPECT_TRUE(QTest::qWaitFor([&] { return other.text() == "9" && !part->EntryOpen(); }, 60000))
            << Text(page, kValueCol, row) << " / " << Notice(view);
        test::QueueSwitchTo(view);
        test::QueueKey(view, Qt::Key_Down, QString());
      }
      test::QueueAmount(view, QString::fromStdString(second));
      const auto said = [&](const std::string& text) { return Notice(view).find(": " + text) != std::string::npos; };
      EXPECT_TRUE(QTest::qWaitFor(
          [&] {
            return page.GetEditor() == nullptr && !page.UntakenInputOpen() &&
                   (Text(page, kValueCol, next) == second || said(second)) &&
                   part->StatusText().starts_with(fault.Status);
          },
          60000))
          << Text(page, kValueCol, row) << " / " << Text(page, kValueCol, next) << " / " << Notice(view) << " / "
          << part->StatusText();
      if (end == TEnd::Switch) {
        EXPECT_EQ(other.text(), "9");
      }
      other.close();
      if (fault.After) {
        ASSERT_NO_FATAL_FAILURE(fault.After());
      }
      for (int pass = 0; pass < 3; ++pass) QApplication::processEvents();

      EXPECT_EQ(messages_, std::vector<std::string>{});
      EXPECT_EQ(Notice(view).find(amount + second), std::string::npos) << Notice(view);
      if (fault.Said) {
        EXPECT_TRUE(said(amount)) << Notice(view);
        EXPECT_EQ(Notice(view).find("Не введено"), Notice(view).rfind("Не введено")) << Notice(view);
        EXPECT_NE(Text(page, kValueCol, row), amount);
      } else {
        EXPECT_EQ(Text(page, kValueCol, row), amount);
      }
      if (fault.NextLands) {
        EXPECT_EQ(Text(page, kValueCol, next), second);
      }
      view->Action(cmd::kSaveBtn)->trigger();
      EXPECT_EQ(messages_, std::vector<std::string>{});
      EXPECT_EQ(Stored(row), fault.Said ? storedBefore : amount);
      if (fault.NextLands) {
        EXPECT_EQ(Stored(next), second);
      }
      // Read: what was said goes with the notice.
      if (view->NoticePanel->isVisible()) QTest::mouseClick(view->NoticePanel->findChild<QToolButton*>(), Qt::LeftButton);
      view->close();
      ASSERT_TRUE(EditorReportForms()->Parts().empty());
      ASSERT_EQ(AwaitHolder("BAL", ""), "");
    }
  }
}

// While the store is busy and a page's lock waits to be asked, the main
// window's round asks nothing as long as the user types into a cell of
// another page: the round would hold every window for the store's busy
// timeout in the middle of the amount. The round after the entry's end
// asks, and once the store answers the lock is the user's.
TEST_F(EditFormWindowOnLockServer, ARoundAsksNoPendingLockWhileAnotherPageIsTypedInto) {
  std::optional<test::TShownPart> shown = test::ShowPart(*EditorReportForms(), "FIN");
  ASSERT_TRUE(shown);
  auto& [view, part, page, grid] = *shown;
  const auto asking = part->OnFirstEdit;
  int asks = 0;
  part->OnFirstEdit = [&](IReportPart& form, const std::string& model, TStoreWait wait) {
    ++asks;
    return asking(form, model, wait);
  };
  auto store = std::make_unique<testing::TSqliteHold>(ServerDataFile(), std::initializer_list<const char*>{"BEGIN IMMEDIATE"});
  ASSERT_TRUE(store->Held());
  test::QueueClickAndAmount(grid->viewport(), test::CellCenter(grid, kValueCol, kFirstAmountRow), "1500");
  ASSERT_TRUE(QTest::qWaitFor([&] { return page.LockPending && part->StatusText() == kLockNotGranted; }, 60000))
      << part->StatusText();

  view->Pages->setCurrentIndex(1);
  TXBRLRepGridWidget* other = view->Grids[1];
  TypeIntoEditor(other, kValueCol, 5, "70");
  ASSERT_TRUE(part->EntryOpen());
  asks = 0;
  EditorReportForms()->RefreshHolders();
  EXPECT_EQ(asks, 0);
  EXPECT_TRUE(page.LockPending);
  TypeOn(view, "0");
  KeyOn(view, Qt::Key_Return);
  EXPECT_EQ(Text(part->Page(1), kValueCol, 5), "700");

  store.reset();
  EditorReportForms()->RefreshHolders();
  EXPECT_GE(asks, 1);
  EXPECT_FALSE(page.LockPending);
  EXPECT_EQ(messages_, std::vector<std::string>{});
  view->Action(cmd::kSaveBtn)->trigger();
  EXPECT_EQ(Stored(kFirstAmountRow), "1500");
}

}  // namespace
}  // namespace tarq
