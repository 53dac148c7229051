// The editing window meeting writes of the store while the user types, on
// the offscreen platform over the real XBRL runtime: a reload waits for an
// open cell editor and its value is carried onto what is stored, the notice
// of the carry stops no key and moves no cell under the pointer, the status
// line shows a reload with its time, and the keyboard goes back to the page
// after a save started with an editor open.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <functional>

#include "editor/qt/editformview.h"
#include "repgrid/axis.h"
#include "repgrid/qt/repgridwidget.h"
#include "repgrid/reprange.h"
#include "runtime/facade.h"
#include "tests/editor/qtdialogs/dialogdriver.h"
#include "tests/editor/qtedit/openedwindow.h"
#include "tests/editor/registryenv.h"

namespace tarq {
namespace {

class EditFormStoreWrites : public test::EditFormWindowEnvironment {
 protected:
  // The text of the balance's cell on a page, or as stored.
  static std::string Shown(TXBRLRepGrid& page, int col, int row) {
    TXBRLRepRange* cell = page.RangeAt(TPoint{col, row}, true);
    return cell != nullptr ? cell->GetText() : "<no cell>";
  }
  std::string Stored(int col, int row) {
    TXBRLRepGrid stored;
    registry_->PrepareModelGrid(stored, "BAL", false, false);
    registry_->LoadModelData(stored);
    return Shown(stored, col, row);
  }

  // Another write of the balance while the window is open (a task of this
  // user beside it): the amounts of cells changed and stored.
  void WriteBalance(const std::vector<std::pair<TPoint, std::string>>& amounts) {
    TXBRLRepGrid grid;
    registry_->PrepareModelGrid(grid, "BAL", false, false);
    registry_->LoadModelData(grid);
    for (const auto& [cell, amount] : amounts) grid.RangeAt(cell, true)->SetText(amount);
    ASSERT_TRUE(registry_->SaveModelData(grid, false));
  }

  // The round of the main window, with the store's counts as they are now.
  void FollowStore(TXBRLEditForm& part) {
    part.FollowStore([this](const std::string& model) { return FactsChangeIn(facade_->ReadFactsChanges(), model); });
  }

  // Types text where the keyboard is, as a user does: no widget chosen.
  static void TypeOn(const QString& text) {
    for (const QChar ch : text) {
      QWidget* focus = QApplication::focusWidget();
      ASSERT_NE(focus, nullptr);
      test::TypeText(focus, QString(ch));
    }
  }
  // The notice once its bar has taken the height its text needs at the
  // bar's width (a wrap at another width takes a layout pass or two): as
  // high as its lines, with no empty band under them pushing the page down.
  static void ExpectNoticeFitsItsText(TXBRLEditFormView* view) {
    for (int pass = 0; pass < 3; ++pass) QApplication::processEvents();
    const int text = view->NoticeText->heightForWidth(view->NoticeText->width());
    EXPECT_LE(view->NoticeText->height(), text);
    EXPECT_GE(view->NoticeText->height(), std::min(text, view->NoticeScroll->maximumHeight()));
  }
  // The debtors a grid of the debtors' model shows, by name, with their
  // amounts; and those stored.
  static std::map<std::string, std::string> Debtors(TXBRLRepGrid& shown) {
    std::map<std::string, std::string> debtors;
    for (int row = 1; row <= shown.GetMaxRow(); ++row) {
      const std::string name = Shown(shown, 1, row);
      if (name.starts_with("Дебитор ") || name.starts_with("ООО ")) debtors[name] = Shown(shown, 3, row);
    }
    return debtors;
  }
  // The row of a debtor's name; 0 when none shows it.
  static int RowOf(TXBRLRepGrid& shown, const std::string& name) {
    for (int row = 1; row <= shown.GetMaxRow(); ++row)
      if (Shown(shown, 1, row) == name) return row;
    return 0;
  }
  std::map<std::string, std::string> StoredDebtors() {
    TXBRLRepGrid stored;
    registry_->PrepareModelGrid(stored, "RCV", false, false);
    registry_->LoadModelData(stored);
    return Debtors(stored);
  }
  // Where the middle of a cell is in the window: where a click aimed at
  // it goes.
  static QPoint CellInWindow(TXBRLEditFormView* view, TXBRLRepGridWidget* grid, TPoint cell) {
    const TPixelRect r = grid->Grid().GetEditorRect(TRect{cell.X, cell.Y, cell.X, cell.Y});
    return grid->viewport()->mapTo(view, QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
  }
  static void KeyOn(Qt::Key key) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, key);
  }
};

// An editor open on 1000 while the same cell is stored as 4242 and
// another as 555: the page is not loaded anew under the editor (it would go
// on showing 1000, and its commit would write over 4242 unseen). The value
// the user commits meets the write: the page is loaded anew with it carried,
// his value standing over 4242, in a notice that takes no key: what he
// types next reaches the page. Saved, both stand.
TEST_F(EditFormStoreWrites, AReloadWaitsForAnOpenCellEditorAndItsValueIsCarried) {
  TXBRLEditFormView* view = test::OpenShownWindow(*registry_, "FIN");
  ASSERT_NE(view, nullptr);
  TXBRLEditForm* part = view->Part();
  TXBRLRepGridEx& page = part->Page(0);
  TXBRLRepGridWidget* grid = view->Grids[0];
  TypeInto(grid, 3, 7, "1000");
  view->Action(cmd::kSaveBtn)->trigger();
  ASSERT_EQ(Stored(3, 7), "1000");
  test::DoubleClick(grid, {3, 7});
  ASSERT_NE(page.GetEditor(), nullptr);
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  ASSERT_EQ(editor->text(), "1000");

  WriteBalance({{{3, 7}, "4242"}, {{3, 9}, "555"}});
  FollowStore(*part);
  EXPECT_EQ(Shown(page, 3, 7), "1000");
  EXPECT_EQ(Shown(page, 3, 9), "");
  ASSERT_NE(page.GetEditor(), nullptr);

  messages_.clear();
  // The user aims at the cell below as he enters the value.
  const QPoint aimed = CellInWindow(view, grid, {3, 8});
  KeyOn(Qt::Key_End);
  TypeOn("1");
  KeyOn(Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(Shown(page, 3, 7), "10001");
  EXPECT_EQ(Shown(page, 3, 9), "555");
  EXPECT_TRUE(part->Modified());
  // Told in the window, not in a box that would take the next key.
  EXPECT_EQ(messages_, std::vector<std::string>{});
  EXPECT_TRUE(view->NoticePanel->isVisible());
  const std::string notice = view->NoticeText->text().toStdString();
  EXPECT_NE(notice.find(std::string(kCarriedOverStored) + "\r\n" + page.CellPlaceText(*page.RangeAt({3, 7}, true)) +
                        ": 10001 (в хранилище: 4242)"),
            std::string::npos)
      << notice;
  ExpectNoticeFitsItsText(view);
  // The notice moved nothing under his pointer.
  EXPECT_EQ(CellInWindow(view, grid, {3, 8}), aimed);
  test::SaveScreen(view, "editform_carried");

  // The keys go on where the user was: the cell below.
  TypeOn("8");
  KeyOn(Qt::Key_Return);
  EXPECT_EQ(Shown(page, 3, 8), "8");

  view->Action(cmd::kSaveBtn)->trigger();
  EXPECT_FALSE(part->Modified());
  EXPECT_EQ(Stored(3, 7), "10001");
  EXPECT_EQ(Stored(3, 8), "8");
  EXPECT_EQ(Stored(3, 9), "555");
}

// An autosave tick while a value is being typed on a page whose model was
// written meanwhile: the page is not written, nor loaded anew under the
// editor, whose keys go on; the value entered meets the write, and the
// page is loaded anew with it and the earlier edit carried.
TEST_F(EditFormStoreWrites, KeysTypedAcrossAnAutosaveOfAMovedPageAreCarried) {
  TXBRLEditFormView* view = test::OpenShownWindow(*registry_, "FIN");
  ASSERT_NE(view, nullptr);
  TXBRLEditForm* part = view->Part();
  TXBRLRepGridEx& page = part->Page(0);
  TXBRLRepGridWidget* grid = view->Grids[0];
  TypeInto(grid, 3, 7, "41");
  WriteBalance({{{3, 9}, "555"}});
  TypeIntoEditor(grid, 3, 8, "12");
  messages_.clear();
  // A tick of the hourly autosave: the next one does not come in this test.
  view->AutosaveTimer().Start(3600000);
  part->AutosaveTimerTimer();
  QApplication::processEvents();
  EXPECT_EQ(messages_, std::vector<std::string>{});
  EXPECT_EQ(Stored(3, 7), "");
  ASSERT_NE(page.GetEditor(), nullptr);
  EXPECT_EQ(Shown(page, 3, 9), "");

  TypeOn("34");
  KeyOn(Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(Shown(page, 3, 7), "41");
  EXPECT_EQ(Shown(page, 3, 8), "1234");
  EXPECT_EQ(Shown(page, 3, 9), "555");
  EXPECT_TRUE(part->Modified());
  EXPECT_TRUE(view->NoticePanel->isVisible());
  EXPECT_EQ(messages_, std::vector<std::string>{});
  view->AutosaveTimer().Stop();
  view->Action(cmd::kSaveBtn)->trigger();
  EXPECT_EQ(Stored(3, 7), "41");
  EXPECT_EQ(Stored(3, 8), "1234");
  EXPECT_EQ(Stored(3, 9), "555");
}

// "Сохранить" with a value still in a cell's editor: the value is saved,
// and the keys typed on go to the page, not nowhere.
TEST_F(EditFormStoreWrites, KeysTypedAfterASaveStartedWithAnEditorOpenReachTheNextCell) {
  TXBRLEditFormView* view = test::OpenShownWindow(*registry_, "FIN");
  ASSERT_NE(view, nullptr);
  TXBRLEditForm* part = view->Part();
  TXBRLRepGridWidget* grid = view->Grids[0];
  struct Road {
    const char* Name;
    std::function<void()> Save;
  };
  const Road roads[] = {
      {"the button", [view] { view->Action(cmd::kSaveBtn)->trigger(); }},
      {"Ctrl+S", [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier); }},
  };
  int row = 7;
  for (const Road& road : roads) {
    SCOPED_TRACE(road.Name);
    TypeIntoEditor(grid, 3, row, "12");
    road.Save();
    QApplication::processEvents();
    EXPECT_EQ(Stored(3, row), "12");
    EXPECT_EQ(QApplication::focusWidget(), grid);
    KeyOn(Qt::Key_Down);
    TypeOn("34");
    KeyOn(Qt::Key_Return);
    EXPECT_EQ(Shown(part->Page(0), 3, row + 1), "34");
    row += 2;
  }
}

// A page loaded anew names itself and what wrote when in the status line,
// at the width of a small screen: whole where it fits (the balance); a
// longer one (the debtors' form's caption is long) loses its middle, never
// its beginning or the time of the write, and shows whole as its tip.
TEST_F(EditFormStoreWrites, TheStatusLineShowsAReloadWithItsTime) {
  PutDebtors(2);
  struct Case {
    const char* Key;
    std::function<void()> Write;
    bool Whole;
  };
  const Case cases[] = {
      {"FIN", [this] { WriteBalance({{{3, 7}, "4242"}}); }, true},
      {"RCV", [this] { PutDebtors({{1, 15}, {2, 25}}); }, false},
  };
  for (const Case& run : cases) {
    SCOPED_TRACE(run.Key);
    TXBRLEditFormView* view = test::OpenShownWindow(*registry_, run.Key);
    ASSERT_NE(view, nullptr);
    TXBRLEditForm* part = view->Part();
    view->resize(1024, 640);
    QApplication::processEvents();
    run.Write();
    FollowStore(*part);
    const QString whole = QString::fromStdString(part->StatusText());
    ASSERT_TRUE(whole.startsWith(kPageReloaded)) << whole.toStdString();
    QApplication::processEvents();
    test::SaveScreen(view, QString("editform_reloaded_") + run.Key);
    const QString shown = view->StatusText->text();
    EXPECT_GE(view->StatusText->contentsRect().width(), view->StatusText->fontMetrics().horizontalAdvance(shown))
        << shown.toStdString();
    EXPECT_EQ(shown == whole, run.Whole) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QString(kPageReloaded).left(25))) << shown.toStdString();
    // The time of the write ends it: ", HH:MM:SS)".
    EXPECT_TRUE(shown.endsWith(whole.right(10))) << shown.toStdString();
    EXPECT_EQ(view->StatusText->toolTip(), run.Whole ? QString() : whole);
    view->close();
    ASSERT_TRUE(registry_->Parts().empty());
  }
}

// A debtor's row another write took away, while the user had changed its
// amount: the save names the amount with the value typed, carries the
// amount typed for a debtor that is still there over what was stored for
// it, and the debtor the user added as a new item of the list. Saved again,
// what was carried stands.
TEST_F(EditFormStoreWrites, ADebtorAnotherWriteTookAwayIsNamedWithItsValueAndOneAddedIsCarried) {
  PutDebtors(3);
  TXBRLEditFormView* view = test::OpenShownWindow(*registry_, "RCV");
  ASSERT_NE(view, nullptr);
  TXBRLEditForm* part = view->Part();
  TXBRLRepGridEx& page = part->Page(0);
  TXBRLRepGridWidget* grid = view->Grids[0];
  constexpr int kNameCol = 1;
  constexpr int kAmountCol = 3;
  const int second = RowOf(page, "Дебитор 1002");
  const int third = RowOf(page, "Дебитор 1003");
  ASSERT_GT(second, 0);
  ASSERT_GT(third, 0);
  TypeInto(grid, kAmountCol, second, "999");
  TypeInto(grid, kAmountCol, third, "333");
  // A debtor the user adds after the last.
  const int last = std::max({RowOf(page, "Дебитор 1001"), second, third});
  ASSERT_TRUE(page.RowItemCommand(last, TXBRLAxis::icAddAfter));
  TypeInto(grid, kNameCol, last + 1, QString::fromUtf8("ООО Гамма"));
  TypeInto(grid, kAmountCol, last + 1, "700");
  PutDebtors({{1, 10}, {3, 3000}});

  messages_.clear();
  view->Action(cmd::kSaveBtn)->trigger();
  EXPECT_EQ(messages_, std::vector<std::string>{});
  EXPECT_EQ(RowOf(page, "Дебитор 1002"), 0);
  ASSERT_GT(RowOf(page, "Дебитор 1003"), 0);
  EXPECT_EQ(Shown(page, kAmountCol, RowOf(page, "Дебитор 1003")), "333");
  EXPECT_TRUE(part->Modified());
  const std::string notice = view->NoticeText->text().toStdString();
  const size_t lost = notice.find(std::string(kNotCarriedCells) + "\r\n");
  ASSERT_NE(lost, std::string::npos) << notice;
  const std::string named = notice.substr(lost);
  EXPECT_NE(named.find("Дебитор 1002"), std::string::npos) << notice;
  EXPECT_NE(named.find(": 999"), std::string::npos) << notice;
  EXPECT_NE(notice.find("(Дебитор 1003): 333 (в хранилище: 3000)"), std::string::npos) << notice;
  EXPECT_EQ(named.find("Гамма"), std::string::npos) << notice;
  EXPECT_NE(notice.find(": ООО Гамма"), std::string::npos) << notice;
  EXPECT_NE(notice.find(": 700"), std::string::npos) << notice;
  ASSERT_GT(RowOf(page, "ООО Гамма"), 0);
  EXPECT_EQ(Shown(page, kAmountCol, RowOf(page, "ООО Гамма")), "700");
  ExpectNoticeFitsItsText(view);
  test::SaveScreen(view, "editform_row_gone");

  view->Action(cmd::kSaveBtn)->trigger();
  EXPECT_FALSE(part->Modified());
  EXPECT_EQ(StoredDebtors(), (std::map<std::string, std::string>{
                                 {"Дебитор 1001", "10"}, {"Дебитор 1003", "333"}, {"ООО Гамма", "700"}}));
}

// Debtors the user deleted are deleted again on the page loaded anew: one
// the other write left as it was goes, one whose amount it changed stays,
// named with what it holds now. Saved, the store follows.
TEST_F(EditFormStoreWrites, DebtorsTheUserDeletedAreDeletedAgainUnlessTheOtherWriteChangedThem) {
  PutDebtors(3);
  TXBRLEditFormView* view = test::OpenShownWindow(*registry_, "RCV");
  ASSERT_NE(view, nullptr);
  TXBRLEditForm* part = view->Part();
  TXBRLRepGridEx& page = part->Page(0);
  // "Да" to the question of the deletion.
  answer_ = kIdYes;
  for (const char* name : {"Дебитор 1002", "Дебитор 1001"}) {
    const int row = RowOf(page, name);
    ASSERT_GT(row, 0) << name;
    ASSERT_TRUE(page.RowItemCommand(row, TXBRLAxis::icDelete)) << name;
    ASSERT_EQ(RowOf(page, name), 0) << name;
  }
  ASSERT_TRUE(part->Modified());
  PutDebtors({{1, 15}, {2, 20}, {3, 3000}});

  answer_ = kIdNo;
  messages_.clear();
  view->Action(cmd::kSaveBtn)->trigger();
  EXPECT_EQ(messages_, std::vector<std::string>{});
  const std::map<std::string, std::string> after{{"Дебитор 1001", "15"}, {"Дебитор 1003", "3000"}};
  EXPECT_EQ(Debtors(page), after);
  EXPECT_TRUE(part->Modified());
  const std::string notice = view->NoticeText->text().toStdString();
  const size_t again = notice.find(std::string(kDeletedAgain) + "\r\n");
  ASSERT_NE(again, std::string::npos) << notice;
  EXPECT_NE(notice.find("Дебитор 1002", again), std::string::npos) << notice;
  const size_t kept = notice.find(std::string(kDeletedKept) + "\r\n");
  ASSERT_NE(kept, std::string::npos) << notice;
  EXPECT_NE(notice.find("(Дебитор 1001): 15 (было: 10)", kept), std::string::npos) << notice;

  view->Action(cmd::kSaveBtn)->trigger();
  EXPECT_FALSE(part->Modified());
  EXPECT_EQ(StoredDebtors(), after);
}

}  // namespace
}  // namespace tarq
