// The editing window meeting writes of the store while the user types, on
// the offscreen platform over the real XBRL runtime: a reload waits for an
// open cell editor and its value is carried onto what is stored, the notice
// of the carry stops no key and moves no cell under the pointer, the status
// line shows a reload with its time, and the keyboard goes back to the page
// after a save started with an editor open.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <tuple>

#include "editor/qt/editformview.h"
#include "core/progress.h"
#include "dicts/dictform.h"
#include "grid/cellrect.h"
#include "grid/dictionary.h"
#include "grid/typededitors.h"
#include "platform/clipboard.h"
#include "platform/qt/eventpump.h"
#include "repgrid/axis.h"
#include "repgrid/qt/repgridwidget.h"
#include "repgrid/reprange.h"
#include "runtime/facade.h"
#include "runtime/xbrlserver.h"
#include "tests/editor/qtdialogs/dialogdriver.h"
#include "tests/editor/linkedconfig.h"
#include "tests/editor/qtedit/device/deviceinput.h"
#include "tests/editor/qtedit/openedwindow.h"
#include "tests/editor/qtedit/queuedinput.h"
#include "tests/editor/registryenv.h"

namespace tarq {
namespace {

// What the screen shows of a grid: its viewport's pixels as its window last
// put them out (the platform's backing store), not painted anew for the
// asking.
QImage OnScreen(TXBRLRepGridWidget* grid) {
  QWidget* top = grid->window();
  const QPoint corner = grid->viewport()->mapTo(top, QPoint(0, 0));
  const QSize size = grid->viewport()->size();
  return top->screen()
      ->grabWindow(top->winId(), corner.x(), corner.y(), size.width(), size.height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

// Whether two pictures of a grid show the same where both reach: a notice
// that came meanwhile took its room from the grid's bottom.
bool SameWhereBothReach(const QImage& one, const QImage& other) {
  const QRect both = one.rect() & other.rect();
  return !both.isEmpty() && one.copy(both) == other.copy(both);
}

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
  // A grid as the screen shows it, and where each debtor's amount stands
  // in it.
  struct TScreenPicture {
    QImage Image;
    std::map<std::string, QRect> Amounts;
  };
  // The window is the active one, its page's grid has the keyboard, and
  // the grid shows its page: as the screen shows it then.
  static TScreenPicture FocusedPicture(const test::TShownPart& shown) {
    QApplication::setActiveWindow(shown.view);
    shown.grid->setFocus();
    for (int pass = 0; pass < 3; ++pass) QApplication::processEvents();
    TScreenPicture picture{OnScreen(shown.grid), {}};
    for (const auto& [name, amount] : Debtors(shown.page)) {
      const int row = RowOf(shown.page, name);
      const TPixelRect r = shown.grid->Grid().GetCellsWindowRect(TRect{3, row, 3, row});
      picture.Amounts[name] = QRect(r.Left, r.Top, r.Width(), r.Height());
    }
    return picture;
  }
  // The debtor whose amount the screen shows at a point of a grid: as the
  // picture taken before showed it while the screen still shows that, else
  // as the page stands now.
  static std::string DebtorOnScreenAt(TXBRLRepGridWidget* grid, TXBRLRepGrid& shown, const TScreenPicture& before,
                                      QPoint at) {
    if (SameWhereBothReach(OnScreen(grid), before.Image)) {
      for (const auto& [name, amount] : before.Amounts)
        if (amount.contains(at)) return name;
      return std::string();
    }
    return Shown(shown, 1, grid->Grid().MouseToCell(at.x(), at.y()).Y);
  }
  // A click and 999 queued as the window system queues them, while the
  // part works, at the first status when takes: once whatever the part
  // paints has been painted, at the point where gives then; with the debtor
  // whose amount the screen showed under the pointer.
  struct TClickOnScreen {
    bool Queued = false;
    std::string AimedAt;
  };
  static void QueueClickAtStatus(const test::TShownPart& shown, const TScreenPicture& before,
                                 std::function<bool(const std::string&)> when, std::function<QPoint()> where,
                                 TClickOnScreen& click) {
    shown.part->OnStatus = [&shown, &before, when, where, &click](TXBRLRepGrid*, const std::string& status) {
      if (click.Queued || !when(status)) return;
      click.Queued = true;
      for (int pass = 0; pass < 3; ++pass) ProcessPendingEvents();
      const QPoint at = where();
      click.AimedAt = DebtorOnScreenAt(shown.grid, shown.page, before, at);
      test::QueueClickAndAmount(shown.grid->viewport(), at, "999");
    };
  }
  // Where the middle of a cell is in the window: where a click aimed at
  // it goes.
  static QPoint CellInWindow(TXBRLEditFormView* view, TXBRLRepGridWidget* grid, TPoint cell) {
    const TPixelRect r = grid->Grid().GetEditorRect(TRect{cell.X, cell.Y, cell.X, cell.Y});
    return grid->viewport()->mapTo(view, QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
  }
  // The middle of the amount (column 3) of a row in its grid's viewport:
  // where a click aimed at it goes.
  static QPoint AmountPoint(TXBRLRepGridWidget* grid, int row) { return test::CellCenter(grid, 3, row); }
  static void KeyOn(Qt::Key key) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, key);
  }
  // The row of the debtors' total ("Итого", row 030 of the balance).
  static int TotalRow(TXBRLRepGrid& shown) {
    for (int row = 1; row <= shown.GetMaxRow(); ++row)
      if (Shown(shown, 1, row).starts_with("Итого")) return row;
    return 0;
  }
  // The debtors' total as another write stores it.
  void WriteDebtorsTotal(const std::string& amount) {
    TXBRLRepGrid debtors;
    registry_->PrepareModelGrid(debtors, "RCV", false, false);
    registry_->LoadModelData(debtors);
    debtors.RangeAt(TPoint{3, TotalRow(debtors)}, true)->SetText(amount);
    ASSERT_TRUE(registry_->SaveModelData(debtors, false));
  }
  std::string StoredTotal() {
    TXBRLRepGrid stored;
    registry_->PrepareModelGrid(stored, "RCV", false, false);
    registry_->LoadModelData(stored);
    return Shown(stored, 3, TotalRow(stored));
  }
  // Another write of the debtors, and the debtors the page shows after it.
  struct TDebtorsWrite {
    const char* Name;
    std::vector<std::pair<int, int>> Debtors;
    std::map<std::string, std::string> Then;
  };
  // The notice of the carry as the bar shows it.
  static std::string Notice(TXBRLEditFormView* view) { return view->NoticeText->text().toStdString(); }
  using TShownPart = test::TShownPart;
  std::optional<TShownPart> Show(const std::string& key) { return test::ShowPart(*registry_, key); }
  // The debtors 1001 onwards, count of them, shown in their window, which
  // is active with the keys going to the grid.
  std::optional<TShownPart> ShowDebtorsForKeys(int count) {
    PutDebtors(count);
    std::optional<TShownPart> shown = Show("RCV");
    if (shown) {
      QApplication::setActiveWindow(shown->view);
      shown->grid->setFocus();
    }
    return shown;
  }
  // The debtors 1001 and 1002 shown, 999 typed for 1002, and another write
  // that keeps only 1001 (15): the value typed finds no place.
  std::optional<TShownPart> ShowValueOfADebtorRemoved() {
    PutDebtors(2);
    std::optional<TShownPart> shown = Show("RCV");
    if (!shown) return shown;
    const int second = RowOf(shown->page, "Дебитор 1002");
    if (second <= 0) return std::nullopt;
    TypeInto(shown->grid, 3, second, "999");
    PutDebtors({{1, 15}});
    return shown;
  }
  // The holder of a model once the locks table shows it.
  void AwaitHolder(const std::string& model, const std::string& holder) {
    for (int i = 0; i < 3000 && registry_->GetLockHolder(model) != holder; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(registry_->GetLockHolder(model), holder);
  }
  // The balance's page related to the debtors: whoever takes the debtors
  // holds it too.
  static void RelateBalanceToDebtors() {
    SetRelatedFormsSource([](const std::string& form, std::vector<std::string>& related) {
      if (form != "BAL") return false;
      related = {"RCV"};
      return true;
    });
  }
  // The balance shown (RelateBalanceToDebtors), with 7107 typed into an
  // editor on its first line and not entered; then other takes the debtors
  // (HolderComes). Null, with the failure noted, when any of it did not
  // happen.
  std::optional<TShownPart> ShowBalanceHeldWhileTyping(TtarqXBRLServer& other) {
    RelateBalanceToDebtors();
    std::optional<TShownPart> shown = Show("FIN");
    if (!shown) return std::nullopt;
    TypeIntoEditor(shown->grid, 3, 7, "7107");
    HolderComes(other, shown->page);
    if (HasFatalFailure()) return std::nullopt;
    return shown;
  }
  // Another session of the same user takes the debtors, and the page turns
  // read-only under the open editor; then lets them go.
  void HolderComes(TtarqXBRLServer& other, TXBRLRepGridEx& page) {
    const std::string owner = configuration_->GetOwnerName();
    ASSERT_TRUE(other.Lock("$RCV", owner, configuration_->GetDataFileName()));
    ASSERT_NO_FATAL_FAILURE(AwaitHolder("BAL", "*" + owner + "*"));
    registry_->RefreshHolders();
    ASSERT_TRUE(page.ReadOnly);
    ASSERT_NE(page.GetEditor(), nullptr);
  }
  // Closes the debtors' window without saving, once nobody holds them.
  void CloseDebtorsUnsaved(TXBRLEditFormView* view) {
    answer_ = kIdNo;
    view->close();
    ASSERT_TRUE(registry_->Parts().empty());
    ASSERT_NO_FATAL_FAILURE(AwaitHolder("RCV", ""));
  }
  void HolderGoes(TtarqXBRLServer& other) {
    ASSERT_TRUE(other.Unlock("$RCV", configuration_->GetDataFileName()));
    ASSERT_NO_FATAL_FAILURE(AwaitHolder("BAL", ""));
    messages_.clear();
    registry_->RefreshHolders();
    QApplication::processEvents();
  }
};

// A click at a point of a grid window and an amount with Return, waiting in
// the queue as they do when the user clicks and types while the window is
// about to work: the keys go where the keyboard is.
void PostClickAndType(TXBRLRepGridWidget* grid, QPoint at, const QString& amount) {
  QWidget* viewport = grid->viewport();
  for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
    QCoreApplication::postEvent(
        viewport, new QMouseEvent(type, QPointF(at), QPointF(viewport->mapToGlobal(at)), Qt::LeftButton,
                                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier));
  const auto key = [grid](int code, const QString& text) {
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
      QCoreApplication::postEvent(grid, new QKeyEvent(type, code, Qt::NoModifier, text));
  };
  for (const QChar ch : amount) key(Qt::Key_0 + ch.digitValue(), QString(ch));
  key(Qt::Key_Return, QStringLiteral("\r"));
}

// The debtors' page is loaded anew while a click on a cell and an amount
// wait for it (another write took a debtor away, or added one above the
// total). The click goes to the cell the user saw under the pointer, found
// by its fact and its debtor: the total, wherever it went; never the cell
// of the row that took its place. A debtor taken away takes neither the
// click nor the amount, which is typed nowhere else and is said.
TEST_F(EditFormStoreWrites, AClickHeldWhileThePageIsLoadedAnewLandsInTheCellClickedOrIsSaid) {
  struct TWrite {
    const char* Name;
    std::vector<std::pair<int, int>> Debtors;
    // The debtor clicked; empty: the total.
    const char* Clicked;
    // Clicked on the cell's left border, which the grid takes as the cell
    // though an editor there would not cover it.
    bool OnBorder;
    // The click and the keys wait in the window system's queue, read only
    // once the reload processes messages or is over; else they were sent
    // to the grid window.
    bool Queued;
  };
  const TWrite writes[] = {
      {"a debtor taken away", {{1, 10}, {3, 30}}, "Дебитор 1002", false, false},
      {"a debtor added", {{1, 10}, {2, 20}, {3, 30}, {4, 40}}, "", false, false},
      {"a debtor taken away, its border clicked", {{1, 10}, {3, 30}}, "Дебитор 1002", true, false},
      {"a debtor added, the total's border clicked", {{1, 10}, {2, 20}, {3, 30}, {4, 40}}, "", true, false},
      {"a debtor taken away, queued by the window system", {{1, 10}, {3, 30}}, "Дебитор 1002", false, true},
      {"a debtor added, queued by the window system", {{1, 10}, {2, 20}, {3, 30}, {4, 40}}, "", false, true},
  };
  for (const TWrite& write : writes) {
    SCOPED_TRACE(write.Name);
    PutDebtors(3);
    std::optional<TShownPart> shown = Show("RCV");
    ASSERT_TRUE(shown);
    auto& [view, part, page, grid] = *shown;
    const bool total = *write.Clicked == '\0';
    const int row = total ? TotalRow(page) : RowOf(page, write.Clicked);
    ASSERT_GT(row, 0);
    const std::string before = Shown(page, 3, TotalRow(page));
    const TPixelRect r = grid->Grid().GetCellsWindowRect(TRect{3, row, 3, row});
    const QPoint at(write.OnBorder ? r.Left : (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    ASSERT_EQ(grid->Grid().MouseToCell(at.x(), at.y()), (TPoint{3, row}));
    QApplication::setActiveWindow(view);
    grid->setFocus();
    QApplication::processEvents();
    PutDebtors(write.Debtors);

    messages_.clear();
    if (write.Queued)
      test::QueueClickAndAmount(grid->viewport(), at, "999");
    else
      PostClickAndType(grid, at, "999");
    FollowStore(*part);
    for (int pass = 0; pass < 3; ++pass) QApplication::processEvents();
    EXPECT_EQ(messages_, std::vector<std::string>{});
    std::map<std::string, std::string> debtors;
    for (const auto& [i, amount] : write.Debtors) debtors["Дебитор " + std::to_string(1000 + i)] = std::to_string(amount);
    EXPECT_EQ(Debtors(page), debtors);
    if (total) {
      EXPECT_EQ(Shown(page, 3, TotalRow(page)), "999");
      EXPECT_TRUE(part->Modified());
    } else {
      EXPECT_EQ(Shown(page, 3, TotalRow(page)), before);
      EXPECT_FALSE(part->Modified());
      ASSERT_TRUE(view->NoticePanel->isVisible());
      const std::string notice = Notice(view);
      EXPECT_NE(notice.find(std::string(kInputNotPlaced) + "\r\n"), std::string::npos) << notice;
      EXPECT_NE(notice.find("(Дебитор 1002): 999"), std::string::npos) << notice;
      // What was typed as an editor would have taken it: the Return that
      // ended it leaves no mark.
      EXPECT_EQ(notice.substr(notice.rfind('\n') + 1), "Строка:010.2, Графа:3 (Дебитор 1002): 999");
      if (!write.OnBorder && !write.Queued) test::SaveScreen(view, "editform_input_not_placed");
      // Said until the user closes it: closing asks meanwhile.
      answer_ = kIdCancel;
      view->close();
      EXPECT_EQ(messages_, std::vector<std::string>{"Подтверждение|" + part->Caption() + "\r\nСохранить изменения?"});
      ASSERT_TRUE(view->isVisible());
      QTest::mouseClick(view->NoticePanel->findChild<QToolButton*>(), Qt::LeftButton);
    }
    ASSERT_NO_FATAL_FAILURE(CloseDebtorsUnsaved(view));
  }
}

// A save that finds the debtors written meanwhile loads the page anew
// with the user's change carried, while the whole program's input waits in
// the window system's queue; a click on a debtor the other write took away
// and an amount made before it wait there too. They are read as the save
// ends, aimed at the page the user saw: typed nowhere, and said.
TEST_F(EditFormStoreWrites, AClickQueuedDuringASaveThatLoadsThePageAnewGoesToTheCellSeenOrIsSaid) {
  PutDebtors(3);
  std::optional<TShownPart> shown = Show("RCV");
  ASSERT_TRUE(shown);
  auto& [view, part, page, grid] = *shown;
  TypeInto(grid, 3, RowOf(page, "Дебитор 1001"), "15");
  const int second = RowOf(page, "Дебитор 1002");
  const TPixelRect r = grid->Grid().GetCellsWindowRect(TRect{3, second, 3, second});
  const QPoint at((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  QApplication::setActiveWindow(view);
  grid->setFocus();
  QApplication::processEvents();
  PutDebtors({{1, 10}, {3, 30}});

  messages_.clear();
  test::QueueClickAndAmount(grid->viewport(), at, "999");
  view->Action(cmd::kSaveBtn)->trigger();
  for (int pass = 0; pass < 3; ++pass) QApplication::processEvents();
  EXPECT_EQ(Debtors(page), (std::map<std::string, std::string>{{"Дебитор 1001", "15"}, {"Дебитор 1003", "30"}}));
  const std::string notice = Notice(view);
  EXPECT_NE(notice.find(std::string(kInputNotPlaced) + "\r\n"), std::string::npos) << notice;
  EXPECT_NE(notice.find("(Дебитор 1002): 999"), std::string::npos) << notice;
  answer_ = kIdNo;
  view->close();
}

// A save finds that another owner added Дебитор 1002 while 15 typed for 1001
// waited unsaved: it loads the page anew, carries the 15 and goes on. While
// it goes on, the user clicks at the amount where the new page stands 1002
// and types 999, as the window system queues them. The amount lands in the
// debtor the screen showed under the pointer when he clicked, in no other;
// once the save is over the screen shows the page it loaded.
TEST_F(EditFormStoreWrites, AClickOnThePictureShownDuringASaveLandsInTheDebtorShownThere) {
  PutDebtors({{1, 10}, {3, 30}});
  std::optional<TShownPart> shown = Show("RCV");
  ASSERT_TRUE(shown);
  auto& [view, part, page, grid] = *shown;
  TypeInto(grid, 3, RowOf(page, "Дебитор 1001"), "15");
  // The screen before the save.
  const TScreenPicture before = FocusedPicture(*shown);
  ASSERT_FALSE(before.Image.isNull());
  PutDebtors({{1, 10}, {2, 20}, {3, 30}});

  messages_.clear();
  // As the save goes on, where the page it carried stands 1002's amount.
  TClickOnScreen click;
  QueueClickAtStatus(
      *shown, before,
      [&, page = &page](const std::string& status) {
        return status == "Проверка уникальности открытых осей" && RowOf(*page, "Дебитор 1002") > 0;
      },
      [&, grid = grid, page = &page] { return AmountPoint(grid, RowOf(*page, "Дебитор 1002")); }, click);
  view->Action(cmd::kSaveBtn)->trigger();
  part->OnStatus = nullptr;
  for (int pass = 0; pass < 3; ++pass) QApplication::processEvents();
  ASSERT_TRUE(click.Queued);
  ASSERT_TRUE(click.AimedAt.starts_with("Дебитор ")) << click.AimedAt;
  std::map<std::string, std::string> debtors{{"Дебитор 1001", "15"}, {"Дебитор 1002", "20"}, {"Дебитор 1003", "30"}};
  debtors[click.AimedAt] = "999";
  EXPECT_EQ(Debtors(page), debtors);
  EXPECT_EQ(messages_, std::vector<std::string>{});
  // The page the save loaded, as the grid paints it now.
  const QImage after = OnScreen(grid);
  EXPECT_FALSE(SameWhereBothReach(after, before.Image));
  EXPECT_EQ(after, grid->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32));
  answer_ = kIdNo;
  view->close();
}

// Another owner adds Дебитор 1003, which the list shows above 1002, while
// the user clicks the amount of 1002 and types 999: the main window's round
// loads the page anew, and as it does he clicks where the screen shows
// 1002's amount. The amount lands in the debtor the screen showed under the
// pointer, 1002, never in 1003, which took its row; once the input is read
// the screen shows the page loaded.
TEST_F(EditFormStoreWrites, AClickOnThePictureShownWhileThePageIsLoadedAnewLandsInTheDebtorShownThere) {
  PutDebtors({{1, 10}, {2, 20}});
  std::optional<TShownPart> shown = Show("RCV");
  ASSERT_TRUE(shown);
  auto& [view, part, page, grid] = *shown;
  const TScreenPicture before = FocusedPicture(*shown);
  ASSERT_FALSE(before.Image.isNull());
  const int clickedRow = RowOf(page, "Дебитор 1002");
  ASSERT_GT(clickedRow, 0);
  PutDebtors({{1, 10}, {2, 20}, {3, 30}});

  messages_.clear();
  // As the page is loaded anew, where the screen showed 1002's amount.
  TClickOnScreen click;
  QueueClickAtStatus(
      *shown, before, [](const std::string& status) { return status.starts_with(kPageReloaded); },
      [&] { return before.Amounts.at("Дебитор 1002").center(); }, click);
  FollowStore(*part);
  part->OnStatus = nullptr;
  ASSERT_TRUE(click.Queued);
  // The added debtor took the row where 1002 stood.
  ASSERT_EQ(RowOf(page, "Дебитор 1003"), clickedRow);
  const auto typed = [&] {
    const std::map<std::string, std::string> debtors = Debtors(page);
    return std::any_of(debtors.begin(), debtors.end(), [](const auto& debtor) { return debtor.second == "999"; });
  };
  EXPECT_TRUE(QTest::qWaitFor(typed, 10000));
  EXPECT_EQ(click.AimedAt, "Дебитор 1002");
  EXPECT_EQ(Debtors(page), (std::map<std::string, std::string>{
                               {"Дебитор 1001", "10"}, {"Дебитор 1002", "999"}, {"Дебитор 1003", "30"}}));
  EXPECT_EQ(messages_, std::vector<std::string>{});
  // The page loaded anew, as the grid paints it now.
  const auto painted = [&, grid = grid] {
    return OnScreen(grid) == grid->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  };
  EXPECT_TRUE(QTest::qWaitFor(painted, 10000));
  EXPECT_FALSE(SameWhereBothReach(OnScreen(grid), before.Image));
  answer_ = kIdNo;
  view->close();
}

// The window's first load, its empty page on screen: a click on the total
// and an amount wait in the window system's queue while the debtors load.
// They land in the total, wherever the debtors moved it, never in the
// debtor's row that stands where the empty page showed the total.
TEST_F(EditFormStoreWrites, AClickOnThePageShownBeforeTheFirstLoadLandsInTheCellClicked) {
  PutDebtors(3);
  // Where the empty page shows the total; clicked as the load ends, before
  // the page shows the debtors.
  TXBRLRepGridWidget* grid = nullptr;
  QPoint at;
  int emptyTotalRow = 0;
  bool queued = false;
  const TProgressHandlerId handler = AddProgressHandler([&](const std::string& text, int, int) {
    if (grid == nullptr && text.starts_with("Загрузка данных. Получение данных")) {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* view = qobject_cast<TXBRLEditFormView*>(top);
        if (view == nullptr || !view->isVisible() || view->Grids.empty()) continue;
        emptyTotalRow = TotalRow(view->Part()->Page(0));
        const TPixelRect r = view->Grids[0]->Grid().GetCellsWindowRect(TRect{3, emptyTotalRow, 3, emptyTotalRow});
        at = QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
        if (view->Grids[0]->viewport()->rect().contains(at)) grid = view->Grids[0];
        QApplication::setActiveWindow(view);
      }
    } else if (grid != nullptr && !queued && text == "Данные загружены.") {
      test::QueueClickAndAmount(grid->viewport(), at, "999");
      queued = true;
    }
  });
  registry_->OpenForm("RCV", nullptr);
  RemoveProgressHandler(handler);
  ASSERT_TRUE(queued);
  ASSERT_EQ(registry_->Parts().size(), 1u);
  auto* part = dynamic_cast<TXBRLEditForm*>(registry_->Parts()[0]);
  ASSERT_NE(part, nullptr);
  for (int pass = 0; pass < 3; ++pass) QApplication::processEvents();
  TXBRLRepGridEx& page = part->Page(0);
  // Below the debtors loaded, the total stands lower than it stood.
  ASSERT_GT(TotalRow(page), emptyTotalRow);
  EXPECT_EQ(Shown(page, 3, TotalRow(page)), "999");
  EXPECT_EQ(Debtors(page), (std::map<std::string, std::string>{
                               {"Дебитор 1001", "10"}, {"Дебитор 1002", "20"}, {"Дебитор 1003", "30"}}));
  EXPECT_EQ(messages_, std::vector<std::string>{});
  answer_ = kIdNo;
  part->Close();
}

// An editor open on 1000 while the same cell is stored as 4242 and
// another as 555: the page is not loaded anew under the editor (it would go
// on showing 1000, and its commit would write over 4242 unseen). The value
// the user commits meets the write: the page is loaded anew with it carried,
// his value standing over 4242, in a notice that takes no key: what he
// types next reaches the page. Saved, both stand.
TEST_F(EditFormStoreWrites, AReloadWaitsForAnOpenCellEditorAndItsValueIsCarried) {
  std::optional<test::TShownPart> shown = test::ShowPart(*registry_, "FIN");
  ASSERT_TRUE(shown);
  auto& [view, part, page, grid] = *shown;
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
  std::optional<test::TShownPart> shown = test::ShowPart(*registry_, "FIN");
  ASSERT_TRUE(shown);
  auto& [view, part, page, grid] = *shown;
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
  std::optional<test::TShownPart> shown = test::ShowPart(*registry_, "RCV");
  ASSERT_TRUE(shown);
  auto& [view, part, page, grid] = *shown;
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

// A value being typed in the balance's cell editor while the same user
// changes the debtors' form in another program (it holds the receivables
// the balance shows): the balance turns read-only with the editor open;
// when the holder lets go, what he stored is not loaded under the editor.
// Enter commits the value, which meets his write and is carried onto it.
// Saved, both stand.
TEST_F(EditFormStoreWrites, AnEditorOpenWhileAHolderComesAndGoesKeepsItsValueAndCommitsIt) {
  TtarqXBRLServer other;
  std::optional<TShownPart> shown = ShowBalanceHeldWhileTyping(other);
  ASSERT_TRUE(shown);
  auto& [view, part, page, grid] = *shown;
  ASSERT_NO_FATAL_FAILURE(WriteDebtorsTotal("2500"));
  ASSERT_NO_FATAL_FAILURE(HolderGoes(other));
  EXPECT_FALSE(page.ReadOnly);
  ASSERT_NE(page.GetEditor(), nullptr);
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), "7107");
  EXPECT_TRUE(part->Modified());

  KeyOn(Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(Shown(page, 3, 7), "7107");
  EXPECT_EQ(Shown(page, 3, 9), "2500");
  EXPECT_TRUE(part->Modified());
  EXPECT_EQ(messages_, std::vector<std::string>{});
  view->Action(cmd::kSaveBtn)->trigger();
  EXPECT_FALSE(part->Modified());
  EXPECT_EQ(Stored(3, 7), "7107");
  EXPECT_EQ(Stored(3, 9), "2500");
}

// Enter, Tab or Down pressed while the page is held ends the edit as on a
// free page: the frame moves on, the value stays out of the read-only cell
// and is said whole in the notice, and the next value typed is never
// joined to it. Once the holder goes, the value is carried onto the page
// and saved.
TEST_F(EditFormStoreWrites, AKeyEndingAnEditOnAHeldPageEndsItAsOnAFreePage) {
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Tab, Qt::Key_Down}) {
    SCOPED_TRACE(key);
    TtarqXBRLServer other;
    std::optional<TShownPart> shown = ShowBalanceHeldWhileTyping(other);
    ASSERT_TRUE(shown);
    auto& [view, part, page, grid] = *shown;
    KeyOn(key);
    QApplication::processEvents();
    EXPECT_EQ(page.GetEditor(), nullptr);
    EXPECT_NE(page.GetCursorCell(), (TPoint{3, 7}));
    EXPECT_EQ(Shown(page, 3, 7), "");
    EXPECT_TRUE(part->Modified());
    EXPECT_TRUE(part->LockedByText().starts_with(kLockedNotice)) << part->LockedByText();
    const std::string notice = Notice(view);
    EXPECT_TRUE(notice.starts_with(kValuesHeld)) << notice;
    EXPECT_NE(notice.find(": 7107"), std::string::npos) << notice;
    // The next amount is an entry of its own.
    TypeOn("55");
    KeyOn(Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(Notice(view).find("710755"), std::string::npos) << Notice(view);

    ASSERT_NO_FATAL_FAILURE(HolderGoes(other));
    EXPECT_FALSE(page.ReadOnly);
    EXPECT_EQ(Shown(page, 3, 7), "7107");
    view->Action(cmd::kSaveBtn)->trigger();
    EXPECT_FALSE(part->Modified());
    EXPECT_EQ(Stored(3, 7), "7107");
    // Cleared again for the next key's turn.
    grid->Grid().SetCursorCell(TPoint{3, 7});
    QTest::keyClick(grid, Qt::Key_Delete);
    view->Action(cmd::kSaveBtn)->trigger();
    ASSERT_EQ(Stored(3, 7), "");
    view->close();
    ASSERT_TRUE(registry_->Parts().empty());
  }
}

// A page another user holds, which waited for a cell editor opened before
// he came, follows what he stores once the editor is closed unchanged.
TEST_F(EditFormStoreWrites, AHeldPageFollowsTheStoreOnceTheEditorItWaitedForIsClosed) {
  RelateBalanceToDebtors();
  std::optional<TShownPart> shown = Show("FIN");
  ASSERT_TRUE(shown);
  auto& [view, part, page, grid] = *shown;
  test::DoubleClick(grid, {3, 7});
  TtarqXBRLServer other;
  ASSERT_NO_FATAL_FAILURE(HolderComes(other, page));
  WriteBalance({{{3, 9}, "555"}});
  FollowStore(*part);
  EXPECT_EQ(Shown(page, 3, 9), "");

  KeyOn(Qt::Key_Escape);
  QApplication::processEvents();
  ASSERT_EQ(page.GetEditor(), nullptr);
  FollowStore(*part);
  EXPECT_EQ(Shown(page, 3, 9), "555");
  EXPECT_TRUE(page.ReadOnly);
  EXPECT_FALSE(part->Modified());
  ASSERT_NO_FATAL_FAILURE(HolderGoes(other));
}

// Every other road that ends an edit on a page held meanwhile (a click on
// another cell, the save, the close answered "Да") keeps the value typed:
// not in the read-only cell, but in the window, unsaved and named in the
// notice; a save names the page and its holder, and the close stays open.
// Once the holder goes, the value is carried onto the page, over what he
// stored meanwhile or onto what was stored before, and saved with it.
struct THeldRoad {
  const char* Name;
  // What the user does with the editor open on the held page.
  std::function<void(TXBRLEditFormView*, TXBRLRepGridWidget*)> Do;
  // The save and the close say the page was not written.
  bool SaysLockedOut;
  // The holder writes the debtors' total (2500) before he goes.
  bool Writes;
};

void PrintTo(const THeldRoad& road, std::ostream* out) { *out << road.Name; }

class EditFormHeldValue : public EditFormStoreWrites, public ::testing::WithParamInterface<THeldRoad> {};

TEST_P(EditFormHeldValue, AnEditEndedOnAHeldPageKeepsItsValueUntilThePageIsFree) {
  const THeldRoad& road = GetParam();
  TtarqXBRLServer other;
  std::optional<TShownPart> shown = ShowBalanceHeldWhileTyping(other);
  ASSERT_TRUE(shown);
  auto& [view, part, page, grid] = *shown;

  messages_.clear();
  answer_ = kIdYes;
  road.Do(view, grid);
  QApplication::processEvents();
  EXPECT_EQ(page.GetEditor(), nullptr);
  EXPECT_EQ(Shown(page, 3, 7), "");
  EXPECT_TRUE(part->Modified());
  EXPECT_TRUE(view->isVisible());
  ASSERT_TRUE(view->NoticePanel->isVisible());
  std::string notice = Notice(view);
  EXPECT_TRUE(notice.starts_with(kValuesHeld)) << notice;
  EXPECT_NE(notice.find(": 7107"), std::string::npos) << notice;
  if (road.Writes) test::SaveScreen(view, QString("editform_held_value_") + road.Name);
  if (road.SaysLockedOut) {
    ASSERT_FALSE(messages_.empty());
    EXPECT_NE(messages_.back().find(kNotSavedLockedOut), std::string::npos) << messages_.back();
    EXPECT_NE(messages_.back().find(page.Caption), std::string::npos) << messages_.back();
  } else {
    EXPECT_EQ(messages_, std::vector<std::string>{});
  }
  EXPECT_EQ(Stored(3, 7), "");

  if (road.Writes) {
    ASSERT_NO_FATAL_FAILURE(WriteDebtorsTotal("2500"));
  }
  ASSERT_NO_FATAL_FAILURE(HolderGoes(other));
  EXPECT_FALSE(page.ReadOnly);
  EXPECT_EQ(Shown(page, 3, 7), "7107");
  EXPECT_EQ(Shown(page, 3, 9), road.Writes ? "2500" : "");
  EXPECT_TRUE(part->Modified());
  notice = Notice(view);
  EXPECT_NE(notice.find(road.Writes ? "изменены в хранилище" : kHeldValuesCarried), std::string::npos) << notice;
  EXPECT_NE(notice.find(": 7107"), std::string::npos) << notice;
  view->Action(cmd::kSaveBtn)->trigger();
  EXPECT_EQ(messages_, std::vector<std::string>{});
  EXPECT_FALSE(part->Modified());
  EXPECT_FALSE(view->NoticePanel->isVisible());
  EXPECT_EQ(Stored(3, 7), "7107");
  EXPECT_EQ(Stored(3, 9), road.Writes ? "2500" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Roads, EditFormHeldValue,
    ::testing::Values(
        THeldRoad{"ClickOnAnotherCell",
                  [](TXBRLEditFormView*, TXBRLRepGridWidget* grid) {
                    const TPixelRect r = grid->Grid().GetEditorRect(TRect{3, 13, 3, 13});
                    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                                      QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
                  },
                  false, true},
        THeldRoad{"Save", [](TXBRLEditFormView* view, TXBRLRepGridWidget*) { view->Action(cmd::kSaveBtn)->trigger(); },
                  true, false},
        THeldRoad{"CloseAnsweredYes", [](TXBRLEditFormView* view, TXBRLRepGridWidget*) { view->close(); }, true, true}),
    [](const ::testing::TestParamInfo<THeldRoad>& info) { return std::string(info.param.Name); });

// A debtor the user adds after the last and the total he types below the
// list, carried onto what another write stored: each lands in its own
// cell, the total found where it is once the new debtor took its row; the
// new debtor's name is no invalid value. Saved, both are stored, and the
// notice goes.
TEST_F(EditFormStoreWrites, ACarriedNewDebtorAndTheTotalBelowItEachLandInTheirOwnCell) {
  // The debtors' names are checked against the members the data holds.
  CreateDictionaryRegistry();
  struct TRegistryFreed {
    ~TRegistryFreed() { FreeDictionaryRegistry(); }
  } freed;
  PutDebtors(3);
  std::optional<TShownPart> shown = Show("RCV");
  ASSERT_TRUE(shown);
  auto& [view, part, page, grid] = *shown;
  constexpr int kNameCol = 1;
  constexpr int kAmountCol = 3;
  const int last = std::max({RowOf(page, "Дебитор 1001"), RowOf(page, "Дебитор 1002"), RowOf(page, "Дебитор 1003")});
  ASSERT_TRUE(page.RowItemCommand(last, TXBRLAxis::icAddAfter));
  // The name is added to the members' list the cell's button opens, as a
  // new member, and taken from there.
  SetDictFormRunner([](TDictForm& form) { return form.AddValue("ООО Гамма"); });
  auto* button = dynamic_cast<IFastButtonEditor*>(page.ShowEditor(kNameCol, last + 1));
  ASSERT_NE(button, nullptr);
  button->ClickButton();
  page.HideEditor();
  SetDictFormRunner(nullptr);
  ASSERT_EQ(Shown(page, kNameCol, last + 1), "ООО Гамма");
  ASSERT_FALSE(page.RangeAt(TPoint{kNameCol, last + 1}, true)->IsInvalid());
  // The pick put the new member's only column, its name, in its tax id.
  TypeInto(grid, 2, last + 1, "7700000077");
  TypeInto(grid, kAmountCol, last + 1, "700");
  ASSERT_GT(TotalRow(page), last + 1);
  TypeInto(grid, kAmountCol, TotalRow(page), "999");
  // The members' list forgets what was added to it whenever it is reset
  // (every save resets it): the name is no member of it now.
  page.ResetDictionaries();
  PutDebtors({{1, 10}, {2, 20}, {3, 3000}});

  messages_.clear();
  view->Action(cmd::kSaveBtn)->trigger();
  EXPECT_EQ(messages_, std::vector<std::string>{});
  const std::map<std::string, std::string> debtors{
      {"Дебитор 1001", "10"}, {"Дебитор 1002", "20"}, {"Дебитор 1003", "3000"}, {"ООО Гамма", "700"}};
  EXPECT_EQ(Debtors(page), debtors);
  EXPECT_EQ(Shown(page, kAmountCol, TotalRow(page)), "999");
  const int added = RowOf(page, "ООО Гамма");
  ASSERT_GT(added, 0);
  EXPECT_FALSE(page.RangeAt(TPoint{kNameCol, added}, true)->IsInvalid());
  EXPECT_TRUE(part->Modified());
  ASSERT_TRUE(view->NoticePanel->isVisible());
  const std::string notice = Notice(view);
  EXPECT_NE(notice.find("(ООО Гамма): 700"), std::string::npos) << notice;
  EXPECT_NE(notice.find(page.CellPlaceText(*page.RangeAt({kAmountCol, TotalRow(page)}, true)) + ": 999"),
            std::string::npos)
      << notice;
  ExpectNoticeFitsItsText(view);
  test::SaveScreen(view, "editform_carried_item");

  view->Action(cmd::kSaveBtn)->trigger();
  EXPECT_FALSE(part->Modified());
  EXPECT_FALSE(view->NoticePanel->isVisible());
  EXPECT_EQ(StoredDebtors(), debtors);
  EXPECT_EQ(StoredTotal(), "999");
}

// Keys typed while an autosave of a moved page runs are held for the page
// as the user saw it: they land first, in the total he aimed at, and are
// carried with his other values; the page is not carried under them (the
// debtor he added would take the total's row, and the keys with it).
TEST_F(EditFormStoreWrites, KeysHeldByAnAutosaveLandWhereTheyWereAimedBeforeThePageIsCarried) {
  PutDebtors(2);
  std::optional<TShownPart> shown = Show("RCV");
  ASSERT_TRUE(shown);
  auto& [view, part, page, grid] = *shown;
  const int last = std::max(RowOf(page, "Дебитор 1001"), RowOf(page, "Дебитор 1002"));
  ASSERT_TRUE(page.RowItemCommand(last, TXBRLAxis::icAddAfter));
  TypeInto(grid, 1, last + 1, QString::fromUtf8("ООО Гамма"));
  TypeInto(grid, 3, last + 1, "700");
  PutDebtors({{1, 10}, {2, 20}});
  grid->Grid().SetCursorCell(TPoint{3, TotalRow(page)});
  grid->setFocus();

  messages_.clear();
  // A tick of the hourly autosave: the next one does not come in this test.
  view->AutosaveTimer().Start(3600000);
  // Typed while the save runs and processes messages.
  part->Window().Pump().Post([] {
    TypeOn("999");
    KeyOn(Qt::Key_Return);
  });
  part->AutosaveTimerTimer();
  for (int pass = 0; pass < 3; ++pass) QApplication::processEvents();
  view->AutosaveTimer().Stop();
  EXPECT_EQ(messages_, std::vector<std::string>{});
  EXPECT_EQ(Shown(page, 3, TotalRow(page)), "999");
  EXPECT_EQ(Debtors(page),
            (std::map<std::string, std::string>{{"Дебитор 1001", "10"}, {"Дебитор 1002", "20"}, {"ООО Гамма", "700"}}));
  EXPECT_TRUE(view->NoticePanel->isVisible());
}

// A tax id and an amount typed into the empty line of an empty list, before
// the debtor's name: carried onto what another write stored they are a new
// item of the list, whether that write put a debtor into it or left it
// empty. Named and saved, the new debtor is stored.
TEST_F(EditFormStoreWrites, ValuesTypedIntoTheEmptyLineOfAnEmptyListBeforeItsNameBecomeANewItem) {
  struct Write {
    const char* Name;
    std::vector<std::pair<int, int>> Debtors;
  };
  for (const Write& write : {Write{"a debtor written", {{1, 10}}}, Write{"the list left empty", {}}}) {
    SCOPED_TRACE(write.Name);
    PutDebtors(std::vector<std::pair<int, int>>{});
    std::optional<TShownPart> shown = Show("RCV");
    ASSERT_TRUE(shown);
    auto& [view, part, page, grid] = *shown;
    int line = 0;
    for (int row = 1; row <= page.GetMaxRow() && line == 0; ++row)
      if (page.RowAxis().Level(row) > 0) line = row;
    ASSERT_GT(line, 0);
    TypeInto(grid, 2, line, "7700000099");
    TypeInto(grid, 3, line, "4500");
    ASSERT_EQ(Shown(page, 3, line), "4500");
    ASSERT_TRUE(part->Modified());
    PutDebtors(write.Debtors);

    messages_.clear();
    view->Action(cmd::kSaveBtn)->trigger();
    EXPECT_EQ(messages_, std::vector<std::string>{});
    const std::string notice = Notice(view);
    EXPECT_EQ(notice.find(kNotCarriedCells), std::string::npos) << notice;
    EXPECT_TRUE(part->Modified());
    int typed = 0;
    for (int row = 1; row <= page.GetMaxRow() && typed == 0; ++row)
      if (page.RowAxis().Level(row) > 0 && Shown(page, 3, row) == "4500") typed = row;
    ASSERT_GT(typed, 0);
    EXPECT_EQ(Shown(page, 2, typed), "7700000099");
    EXPECT_EQ(Shown(page, 1, typed), "");
    EXPECT_EQ(Debtors(page).size(), write.Debtors.size());

    TypeInto(grid, 1, typed, QString::fromUtf8("ООО Дельта"));
    view->Action(cmd::kSaveBtn)->trigger();
    EXPECT_FALSE(part->Modified());
    std::map<std::string, std::string> stored{{"ООО Дельта", "4500"}};
    if (!write.Debtors.empty()) stored.emplace("Дебитор 1001", "10");
    EXPECT_EQ(StoredDebtors(), stored);
    // Closed, the window lets go of the model for the next case.
    view->close();
    ASSERT_NO_FATAL_FAILURE(AwaitHolder("RCV", ""));
  }
}

// A value typed for a debtor another write took away finds no place on the
// page loaded anew: it is named with its value, and closing asks. The next
// save (the button's, or the next autosave tick's) stores the page as it
// was carried, but the value stays said and closing still asks, until the
// user closes the notice himself: then the window closes unasked.
TEST_F(EditFormStoreWrites, AValueThatFindsNoPlaceStaysSaidUntilTheUserClosesTheNotice) {
  struct Road {
    const char* Name;
    std::function<void(TXBRLEditFormView*)> Save;
  };
  const Road roads[] = {
      {"Сохранить", [](TXBRLEditFormView* view) { view->Action(cmd::kSaveBtn)->trigger(); }},
      {"the autosave",
       [](TXBRLEditFormView* view) {
         // A tick of the hourly autosave: the next one does not come here.
         view->AutosaveTimer().Start(3600000);
         view->Part()->AutosaveTimerTimer();
         view->AutosaveTimer().Stop();
       }},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.Name);
    std::optional<TShownPart> shown = ShowValueOfADebtorRemoved();
    ASSERT_TRUE(shown);
    auto& [view, part, page, grid] = *shown;
    const std::string question = "Подтверждение|" + part->Caption() + "\r\nСохранить изменения?";

    for (const char* save : {"the save that carries", "the save that writes"}) {
      SCOPED_TRACE(save);
      messages_.clear();
      road.Save(view);
      for (int pass = 0; pass < 3; ++pass) QApplication::processEvents();
      EXPECT_EQ(messages_, std::vector<std::string>{});
      ASSERT_TRUE(view->NoticePanel->isVisible());
      const std::string notice = Notice(view);
      const size_t lost = notice.find(std::string(kNotCarriedCells) + "\r\n");
      ASSERT_NE(lost, std::string::npos) << notice;
      EXPECT_NE(notice.find("(Дебитор 1002): 999", lost), std::string::npos) << notice;
      // Saved, the page has nothing unsaved to tell of: the values that
      // found no place are what stays said.
      EXPECT_EQ(notice.find(kEditsCarried) == std::string::npos, std::string(save) == "the save that writes")
          << notice;
      EXPECT_EQ(Debtors(page), (std::map<std::string, std::string>{{"Дебитор 1001", "15"}}));
      // Neither "Отмена" nor "Да" gives the value up: no save places it.
      for (int answer : {kIdCancel, kIdYes}) {
        messages_.clear();
        answer_ = answer;
        view->close();
        EXPECT_EQ(messages_, std::vector<std::string>{question});
        ASSERT_TRUE(view->isVisible());
        ASSERT_TRUE(view->NoticePanel->isVisible());
      }
    }
    EXPECT_EQ(StoredDebtors(), (std::map<std::string, std::string>{{"Дебитор 1001", "15"}}));

    auto* close = view->NoticePanel->findChild<QToolButton*>();
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(view->NoticePanel->isVisible());
    messages_.clear();
    view->close();
    EXPECT_EQ(messages_, std::vector<std::string>{});
    ASSERT_TRUE(registry_->Parts().empty());
    ASSERT_NO_FATAL_FAILURE(AwaitHolder("RCV", ""));
  }
}

// A notice that comes while values that found no place are named keeps
// them below it: a later carry names its own cells above them, and once its
// page is saved only they stay.
TEST_F(EditFormStoreWrites, ALaterNoticeKeepsTheValuesThatFoundNoPlaceBelowIt) {
  std::optional<TShownPart> shown = ShowValueOfADebtorRemoved();
  ASSERT_TRUE(shown);
  auto& [view, part, page, grid] = *shown;
  view->Action(cmd::kSaveBtn)->trigger();
  ASSERT_NE(Notice(view).find("(Дебитор 1002): 999"), std::string::npos) << Notice(view);

  TypeInto(grid, 3, RowOf(page, "Дебитор 1001"), "77");
  PutDebtors({{1, 16}});
  messages_.clear();
  view->Action(cmd::kSaveBtn)->trigger();
  EXPECT_EQ(messages_, std::vector<std::string>{});
  std::string notice = Notice(view);
  const size_t later = notice.find("(Дебитор 1001): 77 (в хранилище: 16)");
  ASSERT_NE(later, std::string::npos) << notice;
  EXPECT_NE(notice.find("(Дебитор 1002): 999", later), std::string::npos) << notice;

  view->Action(cmd::kSaveBtn)->trigger();
  EXPECT_EQ(StoredDebtors(), (std::map<std::string, std::string>{{"Дебитор 1001", "77"}}));
  ASSERT_TRUE(view->NoticePanel->isVisible());
  notice = Notice(view);
  EXPECT_EQ(notice.find("77"), std::string::npos) << notice;
  EXPECT_NE(notice.find("(Дебитор 1002): 999"), std::string::npos) << notice;
}

// An undo on a page whose model another write changed meanwhile meets the
// store as a typed edit does: the page is loaded anew with the user's other
// values carried onto it, the undone cell showing what the other wrote. The
// carry is one step of undo: taken back, the page is what is stored, with
// nothing to save. A cell the user cleared is named as cleared.
TEST_F(EditFormStoreWrites, AnUndoOnAMovedPageIsCheckedAndTheCarryIsOneUndoStep) {
  std::optional<TShownPart> shown = Show("FIN");
  ASSERT_TRUE(shown);
  auto& [view, part, page, grid] = *shown;
  TypeInto(grid, 3, 13, "300");
  view->Action(cmd::kSaveBtn)->trigger();
  ASSERT_EQ(Stored(3, 13), "300");
  TypeInto(grid, 3, 7, "41");
  grid->Grid().SetCursorCell(TPoint{3, 13});
  QTest::keyClick(grid, Qt::Key_Delete);
  ASSERT_EQ(Shown(page, 3, 13), "");
  TypeInto(grid, 3, 10, "43");
  WriteBalance({{{3, 9}, "555"}, {{3, 10}, "606"}});

  messages_.clear();
  view->Action(cmd::kUndo)->trigger();
  QApplication::processEvents();
  EXPECT_EQ(Shown(page, 3, 9), "555");
  EXPECT_EQ(Shown(page, 3, 10), "606");
  EXPECT_EQ(Shown(page, 3, 7), "41");
  EXPECT_EQ(Shown(page, 3, 13), "");
  EXPECT_TRUE(part->Modified());
  EXPECT_EQ(messages_, std::vector<std::string>{});
  ASSERT_TRUE(view->NoticePanel->isVisible());
  const std::string notice = Notice(view);
  EXPECT_NE(notice.find(page.CellPlaceText(*page.RangeAt({3, 13}, true)) + ": " + kClearedCell), std::string::npos)
      << notice;
  ExpectNoticeFitsItsText(view);
  test::SaveScreen(view, "editform_carried_cleared");

  view->Action(cmd::kUndo)->trigger();
  EXPECT_EQ(Shown(page, 3, 7), "");
  EXPECT_EQ(Shown(page, 3, 13), "300");
  EXPECT_EQ(Shown(page, 3, 9), "555");
  EXPECT_FALSE(part->Modified());
  EXPECT_FALSE(part->Command(cmd::kUndo).Enabled);
  EXPECT_FALSE(view->NoticePanel->isVisible());
}


// The cell framed on screen is the cell the keys edit, step by step as the
// user meets the page: a click, a page another user holds (what is typed
// there is said, Return moves as on a free page) and lets go, a reload that
// moves the framed debtor, a carry onto it, and one that takes it away.
// Where the cell is gone nothing is framed, and what is typed goes into no
// other debtor: it is said; a right click and every command on the cells
// selected find no cell either. A caption or a blank cell stays framed
// through a reload.
TEST_F(EditFormStoreWrites, TheFramedCellIsTheCellTheKeysEditThroughClickHoldFreeReloadAndCarry) {
  PutDebtors(3);
  std::optional<TShownPart> shown = Show("RCV");
  ASSERT_TRUE(shown);
  auto& [view, part, page, grid] = *shown;
  QApplication::setActiveWindow(view);
  const auto click = [&, grid = grid](const std::string& debtor) {
    const int row = RowOf(page, debtor);
    ASSERT_GT(row, 0) << debtor;
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, AmountPoint(grid, row));
    QApplication::processEvents();
  };
  // The debtor whose amount is framed, and the keys' cell with it; empty:
  // no cell framed, and none takes the keys.
  const auto expectFramed = [&](const std::string& debtor) {
    TRect frame;
    TRect selection;
    if (debtor.empty()) {
      EXPECT_TRUE(page.CursorLost());
      EXPECT_FALSE(page.GetCursorFrame(frame));
      EXPECT_FALSE(page.GetSelection(selection));
      return;
    }
    const int row = RowOf(page, debtor);
    ASSERT_GT(row, 0) << debtor;
    EXPECT_FALSE(page.CursorLost());
    EXPECT_TRUE(page.GetSelection(selection));
    EXPECT_EQ(selection, (TRect{3, row, 3, row})) << "the outline is not on " << debtor << "'s amount";
    EXPECT_TRUE(page.GetCursorFrame(frame));
    EXPECT_EQ(frame, selection);
    EXPECT_EQ(page.GetCursorCell(), (TPoint{3, row})) << "the keys would not edit " << debtor << "'s amount";
  };
  const auto type = [](const QString& amount) {
    TypeOn(amount);
    KeyOn(Qt::Key_Return);
    QApplication::processEvents();
  };

  {
    SCOPED_TRACE("a click");
    click("Дебитор 1002");
    expectFramed("Дебитор 1002");
  }
  TtarqXBRLServer bob;
  {
    SCOPED_TRACE("a click on the page another user holds");
    ASSERT_TRUE(bob.Lock("$RCV", "pc2/bob", configuration_->GetDataFileName()));
    ASSERT_NO_FATAL_FAILURE(AwaitHolder("RCV", "pc2/bob"));
    registry_->RefreshHolders();
    ASSERT_TRUE(page.ReadOnly);
    click("Дебитор 1001");
    expectFramed("Дебитор 1001");
    // Refused as any input of a held page: no editor, on this cell or
    // another; said with the holder, and Return moves on as on a free page,
    // not onto the next debtor's name, which a held page still opens.
    const TPoint below{3, RowOf(page, "Дебитор 1001") + 1};
    type("7");
    EXPECT_EQ(page.GetEditor(), nullptr);
    TRect selection;
    EXPECT_TRUE(page.GetSelection(selection));
    EXPECT_EQ(selection, (TRect{below.X, below.Y, below.X, below.Y}));
    EXPECT_EQ(page.GetCursorCell(), below);
    const std::string notice = Notice(view);
    EXPECT_NE(notice.find(std::string(kInputOnHeldPage) + "pc2/bob:\r\n"), std::string::npos) << notice;
    EXPECT_NE(notice.find("(Дебитор 1001): 7"), std::string::npos) << notice;
    test::SaveScreen(view, "editform_keys_on_a_held_page");
    click("Дебитор 1001");
  }
  {
    SCOPED_TRACE("the page comes free");
    ASSERT_TRUE(bob.Unlock("$RCV", configuration_->GetDataFileName()));
    ASSERT_NO_FATAL_FAILURE(AwaitHolder("RCV", ""));
    registry_->RefreshHolders();
    QApplication::processEvents();
    ASSERT_FALSE(page.ReadOnly);
    expectFramed("Дебитор 1001");
    type("999");
    EXPECT_EQ(Debtors(page), (std::map<std::string, std::string>{
                                 {"Дебитор 1001", "999"}, {"Дебитор 1002", "20"}, {"Дебитор 1003", "30"}}));
    view->Action(cmd::kSaveBtn)->trigger();
    ASSERT_FALSE(part->Modified());
    click("Дебитор 1002");
  }
  {
    SCOPED_TRACE("a reload that moves the framed debtor");
    const int before = RowOf(page, "Дебитор 1002");
    PutDebtors({{1, 999}, {2, 20}});
    FollowStore(*part);
    QApplication::processEvents();
    ASSERT_NE(RowOf(page, "Дебитор 1002"), before);
    expectFramed("Дебитор 1002");
    type("25");
    click("Дебитор 1002");
  }
  {
    SCOPED_TRACE("a save that carries the page onto one that moves the framed debtor back");
    const int before = RowOf(page, "Дебитор 1002");
    PutDebtors({{1, 999}, {2, 20}, {3, 30}});
    view->Action(cmd::kSaveBtn)->trigger();
    QApplication::processEvents();
    ASSERT_NE(RowOf(page, "Дебитор 1002"), before);
    expectFramed("Дебитор 1002");
    // Carried, the change waits for the user's look and a save of his.
    view->Action(cmd::kSaveBtn)->trigger();
    EXPECT_EQ(StoredDebtors(), (std::map<std::string, std::string>{
                                   {"Дебитор 1001", "999"}, {"Дебитор 1002", "25"}, {"Дебитор 1003", "30"}}));
    expectFramed("Дебитор 1002");
  }
  {
    SCOPED_TRACE("a reload that takes the framed debtor away");
    PutDebtors({{1, 999}});
    FollowStore(*part);
    QApplication::processEvents();
    expectFramed("");
    type("55");
    // Nor does a paste or a Delete find a cell.
    Clipboard().SetFormats({{kMimeText, "77"}});
    EXPECT_FALSE(page.CanPaste());
    KeyOn(Qt::Key_Delete);
    QApplication::processEvents();
    EXPECT_EQ(Debtors(page), (std::map<std::string, std::string>{{"Дебитор 1001", "999"}}));
    const std::string notice = Notice(view);
    EXPECT_NE(notice.find(std::string(kCursorCellGone) + "\r\n"), std::string::npos) << notice;
    EXPECT_NE(notice.find("(Дебитор 1002): 55"), std::string::npos) << notice;
    expectFramed("");
  }
  {
    SCOPED_TRACE("a right click, and every command on the cells selected, with nothing framed");
    // The total has taken the row the framed debtor had.
    const TPoint total{3, TotalRow(page)};
    const std::map<std::string, std::string> before = Debtors(page);
    const int widths = page.GetColWidth(1) + page.GetColWidth(2) + page.GetColWidth(3) + page.GetColWidth(4);
    // A command that acted on a cell could open its dialog: it is closed,
    // and counts as a failure.
    QTimer dialogs;
    QObject::connect(&dialogs, &QTimer::timeout, [] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        ADD_FAILURE() << "a command opened \"" << modal->windowTitle().toStdString() << "\"";
        modal->close();
      }
    });
    dialogs.start(50);
    test::QueueClick(grid->viewport(), AmountPoint(grid, total.Y), Qt::RightButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->WorkMenuBasic->isVisible(); }, 10000));
    expectFramed("");
    for (const TEditMenuItem& item : TXBRLEditForm::MenuItems()) {
      const bool popup = item.Path.empty() || item.Path.starts_with("|");
      const bool onSelection = item.Id == cmd::kDatesToIso || item.Id == cmd::kDatesFromIso ||
                               item.Id == cmd::kHideRowsCols || item.Id == cmd::kShowHidden ||
                               item.Id == cmd::kRepeatCols || item.Id.starts_with(cmd::kDecimals);
      if ((!popup && !onSelection) || item.Id == cmd::kRelations) continue;
      SCOPED_TRACE(item.Caption);
      if (QAction* action = view->Action(item.Id)) action->trigger();
      // Asked of the window itself too, as a key or a button would.
      part->RunCommand(item.Id);
      QApplication::processEvents();
    }
    view->WorkMenuBasic->hide();
    dialogs.stop();
    expectFramed("");
    EXPECT_EQ(Debtors(page), before);
    TXBRLRepRange* sum = page.RangeAt(total, true);
    ASSERT_NE(sum, nullptr);
    EXPECT_FALSE(sum->IsFormulaDisabled()) << "the total's recalculation was switched off";
    EXPECT_EQ(sum->StyleUnit(), "RUB");
    for (int row = 1; row <= page.GetMaxRow(); ++row) EXPECT_TRUE(page.IsRowVisible(row)) << row;
    EXPECT_EQ(page.GetColWidth(1) + page.GetColWidth(2) + page.GetColWidth(3) + page.GetColWidth(4), widths);
    EXPECT_EQ(Clipboard().GetFormat(kMimeText), "77");
    EXPECT_FALSE(part->Modified());
  }
  {
    SCOPED_TRACE("a click after it");
    click("Дебитор 1001");
    expectFramed("Дебитор 1001");
    EXPECT_TRUE(page.CanPaste());
    type("35");
    EXPECT_EQ(Debtors(page), (std::map<std::string, std::string>{{"Дебитор 1001", "35"}}));
    view->Action(cmd::kSaveBtn)->trigger();
    ASSERT_FALSE(part->Modified());
  }
  // A caption, and a blank cell beside it, framed while another write
  // changes a debtor's amount: the page is loaded anew, its lists emptied
  // and filled again, and the frame stays on the cell clicked, below them.
  PutDebtors(3);
  FollowStore(*part);
  QApplication::processEvents();
  for (const int col : {1, 2}) {
    SCOPED_TRACE(col == 1 ? "the total's caption" : "the blank cell beside it");
    const auto framedHere = [&] {
      const TPoint cell{col, TotalRow(page)};
      TRect selection;
      EXPECT_FALSE(page.CursorLost());
      EXPECT_EQ(page.GetCursorCell(), cell);
      EXPECT_TRUE(page.GetSelection(selection));
      EXPECT_TRUE(PointInRect(cell, selection));
    };
    const TPixelRect r = grid->Grid().GetCellsWindowRect(TRect{col, TotalRow(page), col, TotalRow(page)});
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
    QApplication::processEvents();
    framedHere();
    PutDebtors({{1, 40 + col}, {2, 20}, {3, 30}});
    FollowStore(*part);
    QApplication::processEvents();
    framedHere();
    // No cell there takes the keys: no debtor is renamed.
    type("77");
    EXPECT_EQ(Debtors(page), (std::map<std::string, std::string>{
                                 {"Дебитор 1001", std::to_string(40 + col)}, {"Дебитор 1002", "20"}, {"Дебитор 1003", "30"}}));
    EXPECT_TRUE(Shown(page, 1, TotalRow(page)).starts_with("Итого"));
  }
  answer_ = kIdNo;
  view->close();
}


// Ctrl+Delete and Ctrl+Insert act on the cursor's row. Where a reload took
// the cursor's cell away, they find no row: not the debtor that took its
// place on the page, which the user never framed.
TEST_F(EditFormStoreWrites, RowKeysFindNoRowWhileTheCursorsCellIsGone) {
  PutDebtors(3);
  std::optional<TShownPart> shown = Show("RCV");
  ASSERT_TRUE(shown);
  auto& [view, part, page, grid] = *shown;
  QApplication::setActiveWindow(view);
  // The debtor on the first debtor row goes, so that another takes its row.
  int first = 0;
  int firstRow = page.GetMaxRow() + 1;
  for (int n = 1; n <= 3; ++n) {
    const int row = RowOf(page, "Дебитор " + std::to_string(1000 + n));
    if (row > 0 && row < firstRow) std::tie(first, firstRow) = std::pair(n, row);
  }
  ASSERT_GT(first, 0);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, AmountPoint(grid, firstRow));
  QApplication::processEvents();
  std::vector<std::pair<int, int>> rest;
  for (int n = 1; n <= 3; ++n)
    if (n != first) rest.emplace_back(n, n * 10);
  PutDebtors(rest);
  FollowStore(*part);
  QApplication::processEvents();
  ASSERT_TRUE(page.CursorLost());
  ASSERT_TRUE(Shown(page, 1, firstRow).starts_with("Дебитор ")) << "no debtor took the row";
  const std::map<std::string, std::string> before = Debtors(page);
  const int rows = page.GetMaxRow();
  answer_ = kIdYes;
  for (Qt::Key key : {Qt::Key_Delete, Qt::Key_Insert}) {
    SCOPED_TRACE(key == Qt::Key_Delete ? "Ctrl+Delete" : "Ctrl+Insert");
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), key, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(Debtors(page), before);
    EXPECT_EQ(page.GetMaxRow(), rows);
  }
  answer_ = kIdNo;
  view->close();
}


// A click read on the picture on screen, and a reload right after it that
// takes the clicked debtor away or moves it; the amount comes at machine
// speed, queued as the window system queues keys. It lands in the clicked
// debtor wherever it went, or, where it is gone, in no other debtor: said.
TEST_F(EditFormStoreWrites, KeysRightAfterAReloadGoToTheClickedCellOrAreSaid) {
  const TDebtorsWrite writes[] = {
      {"the clicked debtor taken away", {{1, 10}, {3, 30}}, {{"Дебитор 1001", "10"}, {"Дебитор 1003", "30"}}},
      {"the debtor before it taken away", {{1, 10}, {2, 20}}, {{"Дебитор 1001", "10"}, {"Дебитор 1002", "999"}}},
  };
  for (const TDebtorsWrite& write : writes) {
    SCOPED_TRACE(write.Name);
    std::optional<TShownPart> shown = ShowDebtorsForKeys(3);
    ASSERT_TRUE(shown);
    auto& [view, part, page, grid] = *shown;
    const int row = RowOf(page, "Дебитор 1002");
    test::QueueClick(grid->viewport(), AmountPoint(grid, row));
    QApplication::processEvents();
    ASSERT_EQ(page.GetCursorCell(), (TPoint{3, row}));

    PutDebtors(write.Debtors);
    FollowStore(*part);
    test::QueueAmount(view, "999");
    for (int pass = 0; pass < 3; ++pass) QApplication::processEvents();
    EXPECT_EQ(Debtors(page), write.Then);
    if (write.Then.count("Дебитор 1002") == 0) {
      const std::string notice = Notice(view);
      EXPECT_NE(notice.find("(Дебитор 1002): 999"), std::string::npos) << notice;
      EXPECT_FALSE(part->Modified());
      QTest::mouseClick(view->NoticePanel->findChild<QToolButton*>(), Qt::LeftButton);
    }
    ASSERT_NO_FATAL_FAILURE(CloseDebtorsUnsaved(view));
  }
}

// An amount typed on a debtor while another user holds the page, who
// writes the debtors and lets go in the middle of it: the page comes free
// loaded anew (the debtor's amount where it was, or a row lower, the frame
// with it, or the debtor gone and nothing framed), and the digits typed
// after are the same entry as those before. It goes into no cell and is
// said whole, once, of that debtor as it was named when the user typed, as
// on a page that comes free unwritten; never its tail alone in the cell,
// the digits before it gone unsaid, nor its head under the debtor that took
// the row.
TEST_F(EditFormStoreWrites, AnAmountBegunOnAHeldPageThatComesFreeLoadedAnewIsSaidWhole) {
  const TDebtorsWrite writes[] = {
      {"another debtor's amount changed", {{1, 15}, {2, 20}}, {{"Дебитор 1001", "15"}, {"Дебитор 1002", "20"}}},
      {"the debtor before it taken away", {{2, 20}}, {{"Дебитор 1002", "20"}}},
      // The list shows the latest first: the new debtor takes its row.
      {"a debtor added above it",
       {{1, 10}, {2, 20}, {3, 30}},
       {{"Дебитор 1001", "10"}, {"Дебитор 1002", "20"}, {"Дебитор 1003", "30"}}},
      // The debtor after it takes its row.
      {"the debtor itself taken away", {{1, 10}}, {{"Дебитор 1001", "10"}}},
  };
  for (const TDebtorsWrite& write : writes) {
    SCOPED_TRACE(write.Name);
    std::optional<TShownPart> shown = ShowDebtorsForKeys(2);
    ASSERT_TRUE(shown);
    auto& [view, part, page, grid] = *shown;
    TtarqXBRLServer bob;
    ASSERT_TRUE(bob.Lock("$RCV", "pc2/bob", configuration_->GetDataFileName()));
    ASSERT_NO_FATAL_FAILURE(AwaitHolder("RCV", "pc2/bob"));
    registry_->RefreshHolders();
    ASSERT_TRUE(page.ReadOnly);
    const int row = RowOf(page, "Дебитор 1002");
    // The debtor's amount as it is named on the page typed on.
    TXBRLRepRange* amount = page.RangeAt(TPoint{3, row}, true);
    ASSERT_NE(amount, nullptr);
    const std::string name = page.CellPlaceText(*amount) + " (Дебитор 1002)";
    test::QueueClick(grid->viewport(), AmountPoint(grid, row));
    test::QueueDigits(view, "16");
    QApplication::processEvents();
    ASSERT_EQ(page.GetCursorCell(), (TPoint{3, row}));

    PutDebtors(write.Debtors);
    ASSERT_TRUE(bob.Unlock("$RCV", configuration_->GetDataFileName()));
    ASSERT_NO_FATAL_FAILURE(AwaitHolder("RCV", ""));
    messages_.clear();
    registry_->RefreshHolders();
    ASSERT_FALSE(page.ReadOnly);
    test::QueueAmount(view, "71662");
    for (int pass = 0; pass < 3; ++pass) QApplication::processEvents();
    EXPECT_EQ(Debtors(page), write.Then);
    EXPECT_EQ(StoredDebtors(), write.Then);
    const std::string notice = Notice(view);
    const std::string said = std::string(kInputOnFreedPage) + "\r\n";
    const size_t line = notice.find(said);
    ASSERT_NE(line, std::string::npos) << notice;
    EXPECT_TRUE(notice.substr(line + said.size()).starts_with(name + ": 1671662")) << notice;
    // Said once: no other piece of it, nor any other input, said.
    EXPECT_EQ(notice.find("Не введено"), notice.rfind("Не введено")) << notice;
    EXPECT_EQ(messages_, std::vector<std::string>{});
    QTest::mouseClick(view->NoticePanel->findChild<QToolButton*>(), Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(CloseDebtorsUnsaved(view));
  }
}

// The debtors' form with the total's amount taken out: its caption row,
// below the list, has no value cell in it, nor in any row that no list
// parts from it.
class EditFormCaptionBelowAList : public EditFormStoreWrites {
 protected:
  std::string ConfigurationFolder() override {
    return test::DemoCopyWithFile(folders_ / "config", "forms/rcv.xmlm", [](std::string& form) {
      const size_t total = form.find("<cell row=\"6\" col=\"3\"");
      ASSERT_NE(total, std::string::npos);
      form.erase(total, form.find('\n', total) + 1 - total);
    });
  }
};

// A cell the carry cannot find again on the page loaded anew (the caption
// below the list, or the blank cell beside it) is framed no more once
// another write has added debtors: what is typed there goes into no cell,
// least of all the debtor that took its row, and is said by the name the
// cell had; a second reload leaves it so. The title above the list, which
// no reload moves, stays framed.
TEST_F(EditFormCaptionBelowAList, ACellTheCarryCannotFindIsFramedNoMoreAndWhatIsTypedThereIsSaid) {
  struct TClicked {
    const char* Name;
    TPoint (*Cell)(TXBRLRepGrid& page);
    // Framed no more after the reload, and what is typed said by the name
    // the cell had.
    bool Lost;
    std::string (*Named)(TPoint cell);
  };
  const TClicked cells[] = {
      {"the total's caption", [](TXBRLRepGrid& page) { return TPoint{1, TotalRow(page)}; }, true,
       [](TPoint) { return std::string("Строка:090, Графа:1"); }},
      {"the blank cell beside it", [](TXBRLRepGrid& page) { return TPoint{2, TotalRow(page)}; }, true,
       [](TPoint cell) { return "клетка (2, " + std::to_string(cell.Y) + ")"; }},
      {"the title above the list", [](TXBRLRepGrid&) { return TPoint{1, 1}; }, false, nullptr},
  };
  for (const TClicked& clicked : cells) {
    SCOPED_TRACE(clicked.Name);
    std::optional<TShownPart> shown = ShowDebtorsForKeys(3);
    ASSERT_TRUE(shown);
    auto& [view, part, page, grid] = *shown;
    const TPoint cell = clicked.Cell(page);
    ASSERT_GT(cell.Y, 0);
    ASSERT_EQ(page.RangeAt(TPoint{3, cell.Y}, true), nullptr) << "the row has a value cell";
    const auto clickCell = [&, grid = grid] {
      const TPixelRect r = grid->Grid().GetCellsWindowRect(TRect{cell.X, cell.Y, cell.X, cell.Y});
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
      QApplication::processEvents();
      ASSERT_EQ(page.GetCursorCell(), cell);
    };
    ASSERT_NO_FATAL_FAILURE(clickCell());
    for (const int count : {4, 5}) {
      SCOPED_TRACE(std::to_string(count) + " debtors");
      PutDebtors(count);
      FollowStore(*part);
      QApplication::processEvents();
      EXPECT_EQ(page.CursorLost(), clicked.Lost);
      if (!clicked.Lost) {
        EXPECT_EQ(page.GetCursorCell(), cell);
      }
      const std::string typed = std::to_string(count) + "7";
      TypeOn(QString::fromStdString(typed));
      KeyOn(Qt::Key_Return);
      QApplication::processEvents();
      std::map<std::string, std::string> debtors;
      for (int n = 1; n <= count; ++n) debtors["Дебитор " + std::to_string(1000 + n)] = std::to_string(n * 10);
      EXPECT_EQ(Debtors(page), debtors);
      EXPECT_FALSE(part->Modified());
      const std::string notice = Notice(view);
      if (clicked.Lost) {
        EXPECT_NE(notice.find(std::string(kCursorCellGone) + "\r\n" + clicked.Named(cell) + ": " + typed),
                  std::string::npos)
            << notice;
      } else {
        EXPECT_EQ(notice.find("Не введено"), std::string::npos) << notice;
        ASSERT_NO_FATAL_FAILURE(clickCell());
      }
    }
    if (clicked.Lost) QTest::mouseClick(view->NoticePanel->findChild<QToolButton*>(), Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(CloseDebtorsUnsaved(view));
  }
}

// Another user takes the debtors just before the user types his first
// amount, the page not showing it yet. The amount goes whole into its cell,
// and as its end meets the holder it is said at once, whole, with him; the
// page turns held with the amount kept in the window, nothing stored. At
// the main window's first round after the holder has gone (and written),
// the page is his again, loaded anew with the amount carried onto it, and
// the keys after go into it. A round that finds him gone in the middle of
// an entry begun while the page was held leaves the page held until the
// entry's end: the entry is said whole, with the holder, and the page is
// his right after it.
TEST_F(EditFormStoreWrites, AHolderWhoCameJustBeforeTheFirstAmountHasItSaidAtOnceAndThePageBackOnceHeGoes) {
  std::optional<TShownPart> shown = ShowDebtorsForKeys(2);
  ASSERT_TRUE(shown);
  auto& [view, part, page, grid] = *shown;
  const std::map<std::string, std::string> stored = StoredDebtors();
  const int row = RowOf(page, "Дебитор 1002");
  TXBRLRepRange* amount = page.RangeAt(TPoint{3, row}, true);
  ASSERT_NE(amount, nullptr);
  const std::string name = page.CellPlaceText(*amount) + " (Дебитор 1002)";
  TtarqXBRLServer bob;
  ASSERT_TRUE(bob.Lock("$RCV", "pc2/bob", configuration_->GetDataFileName()));
  ASSERT_FALSE(page.ReadOnly);
  messages_.clear();
  test::QueueClick(grid->viewport(), AmountPoint(grid, row));
  test::QueueAmount(view, "1176546");
  for (int pass = 0; pass < 3; ++pass) QApplication::processEvents();
  EXPECT_EQ(Shown(page, 3, row), "1176546");
  EXPECT_TRUE(page.ReadOnly);
  EXPECT_EQ(part->LockedByText(), "Заблокировано: pc2/bob");
  const std::string notice = Notice(view);
  EXPECT_NE(notice.find(kEditsHeld), std::string::npos) << notice;
  EXPECT_NE(notice.find("(pc2/bob):\r\n" + name + ": 1176546"), std::string::npos) << notice;
  test::SaveScreen(view, "editform_edits_held_at_lock");
  EXPECT_EQ(StoredDebtors(), stored);
  EXPECT_EQ(messages_, std::vector<std::string>{});
  // An entry begun while the page is held and ended after the round that
  // gives it back.
  const std::string otherName =
      page.CellPlaceText(*page.RangeAt(TPoint{3, RowOf(page, "Дебитор 1001")}, true)) + " (Дебитор 1001)";
  test::QueueClick(grid->viewport(), AmountPoint(grid, RowOf(page, "Дебитор 1001")));
  test::QueueDigits(view, "42");
  for (int pass = 0; pass < 3; ++pass) QApplication::processEvents();

  PutDebtors({{1, 15}, {2, 20}});
  ASSERT_TRUE(bob.Unlock("$RCV", configuration_->GetDataFileName()));
  // One round, whatever the locks table still shows.
  registry_->RefreshHolders();
  QApplication::processEvents();
  EXPECT_TRUE(page.ReadOnly);
  // Said whole as typed on the held page, not as held by the user; the
  // page his at once after it.
  test::QueueKey(view, Qt::Key_Return, QStringLiteral("\r"));
  for (int pass = 0; pass < 3; ++pass) QApplication::processEvents();
  const std::string said = Notice(view);
  EXPECT_NE(said.find(std::string(kInputOnHeldPage) + "pc2/bob:\r\n" + otherName + ": 42"), std::string::npos)
      << said;
  EXPECT_EQ(said.find("Не введено"), said.rfind("Не введено")) << said;
  EXPECT_FALSE(page.ReadOnly);
  EXPECT_EQ(part->LockedByText(), kEditingNotice + configuration_->GetOwnerName());
  EXPECT_EQ(Debtors(page), (std::map<std::string, std::string>{{"Дебитор 1001", "15"}, {"Дебитор 1002", "1176546"}}));
  test::QueueClick(grid->viewport(), AmountPoint(grid, RowOf(page, "Дебитор 1001")));
  test::QueueAmount(view, "77");
  for (int pass = 0; pass < 3; ++pass) QApplication::processEvents();
  view->Action(cmd::kSaveBtn)->trigger();
  EXPECT_EQ(StoredDebtors(), (std::map<std::string, std::string>{{"Дебитор 1001", "77"}, {"Дебитор 1002", "1176546"}}));
  EXPECT_EQ(messages_, std::vector<std::string>{});
}

// As users meet them, with a real mouse and keyboard on an X display: a
// click on a debtor's amount while another user holds the page, the page
// comes free, an amount typed: it is in that debtor's amount, stored, and
// no name changed. Then a click on another debtor, another write that takes
// it away, and an amount typed at once: in no other debtor, and said.
TEST_F(EditFormStoreWrites, ByDeviceTheKeysGoToTheFramedCellOnAHeldPageAndAfterAReload) {
  PutDebtors(3);
  std::optional<TShownPart> shown = Show("RCV");
  ASSERT_TRUE(shown);
  if (!test::DeviceInputReady()) GTEST_SKIP() << "no X display with XTEST: the run on the X11 platform makes the input";
  auto& [view, part, page, grid] = *shown;
  view->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(view));
  const auto click = [&, grid = grid](const std::string& debtor) {
    const int row = RowOf(page, debtor);
    ASSERT_GT(row, 0) << debtor;
    test::DeviceClick(grid->viewport()->mapToGlobal(AmountPoint(grid, row)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.GetCursorCell() == TPoint{3, row}; }, 10000)) << debtor;
  };

  TtarqXBRLServer bob;
  ASSERT_TRUE(bob.Lock("$RCV", "pc2/bob", configuration_->GetDataFileName()));
  ASSERT_NO_FATAL_FAILURE(AwaitHolder("RCV", "pc2/bob"));
  registry_->RefreshHolders();
  ASSERT_TRUE(page.ReadOnly);
  click("Дебитор 1002");
  ASSERT_TRUE(bob.Unlock("$RCV", configuration_->GetDataFileName()));
  ASSERT_NO_FATAL_FAILURE(AwaitHolder("RCV", ""));
  registry_->RefreshHolders();
  test::DeviceType("999");
  EXPECT_TRUE(QTest::qWaitFor([&] { return Shown(page, 3, RowOf(page, "Дебитор 1002")) == "999"; }, 10000));
  view->Action(cmd::kSaveBtn)->trigger();
  EXPECT_EQ(StoredDebtors(), (std::map<std::string, std::string>{
                                 {"Дебитор 1001", "10"}, {"Дебитор 1002", "999"}, {"Дебитор 1003", "30"}}));

  click("Дебитор 1003");
  PutDebtors({{1, 10}, {2, 999}});
  FollowStore(*part);
  test::DeviceType("55");
  EXPECT_TRUE(QTest::qWaitFor([&] { return Notice(view).find("(Дебитор 1003): 55") != std::string::npos; }, 10000))
      << Notice(view);
  EXPECT_EQ(Debtors(page), (std::map<std::string, std::string>{{"Дебитор 1001", "10"}, {"Дебитор 1002", "999"}}));
  test::SaveScreen(view, "editform_keys_of_a_cell_gone");
  QTest::mouseClick(view->NoticePanel->findChild<QToolButton*>(), Qt::LeftButton);
  answer_ = kIdNo;
  view->close();
}

}  // namespace
}  // namespace tarq
