// The report editing window on the offscreen platform over the real XBRL
// runtime: the demo's accounting part opened through the registry, a value
// typed into the balance sheet, recalculated, saved with its key and read
// back from the runtime, the window captured with its data, its close
// question, the input held while an operation runs and handed on after it,
// and the alternative representation of the income statement.
#include "editor/qt/editformview.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include "editor/editcommands.h"
#include "grid/qt/findform.h"
#include "grid/typededitors.h"
#include "grid/qt/qtscreencanvas.h"
#include "repgrid/qt/repgridwidget.h"
#include "repgrid/reprange.h"
#include "repgrid/repstyle.h"
#include "tests/editor/qtdialogs/dialogdriver.h"
#include "tests/editor/qtedit/openedwindow.h"
#include "tests/editor/qtedit/queuedinput.h"
#include "tests/editor/registryenv.h"
#include "tests/editor/textlines.h"

namespace tarq {
namespace {

using test::Lines;

using EditFormWindow = test::EditFormWindowEnvironment;

TEST_F(EditFormWindow, AValueTypedIntoTheBalanceSheetIsSavedWithItsKeyAndReadBack) {
  TXBRLEditFormView* view = test::OpenShownWindow(*registry_, "FIN");
  ASSERT_NE(view, nullptr);
  TXBRLEditForm* part = view->Part();

  EXPECT_EQ(view->windowTitle(), "Бухгалтерская отчетность");
  ASSERT_EQ(view->Pages->count(), 2);
  EXPECT_TRUE(view->Pages->tabBar()->isVisible());
  EXPECT_EQ(view->Pages->tabText(0), "Бухгалтерский баланс");
  EXPECT_EQ(view->Pages->tabText(1), "Отчет о финансовых результатах");
  EXPECT_EQ(view->eModel->text(), "Модель: BAL");
  EXPECT_FALSE(view->Action(cmd::kSave)->isEnabled());
  EXPECT_FALSE(view->Action(cmd::kSaveBtn)->isEnabled());
  QStringList menus;
  for (QAction* menu : view->menuBar()->actions()) menus << menu->text();
  EXPECT_EQ(menus, (QStringList{"Файл", "Вид", "Правка", "Данные", "Настройка"}));

  TypeInto(view->Grids[0], 3, 7, "1500");
  TypeInto(view->Grids[0], 3, 8, "700");
  EXPECT_EQ(part->Page(0).RangeAt(TPoint{3, 7}, true)->GetText(), "1500");
  EXPECT_TRUE(view->Action(cmd::kSave)->isEnabled());
  EXPECT_TRUE(view->Action(cmd::kSaveBtn)->isEnabled());
  EXPECT_EQ(view->lockedBy->text().toStdString(), "Редактируется: " + configuration_->GetOwnerName());
  EXPECT_EQ(Commands({"LOCK"}), Lines{"LOCK $BAL"});

  // The button bar's recalculation fills the total of the assets.
  view->Action(cmd::kCalculateBtn)->trigger();
  EXPECT_EQ(part->Page(0).RangeAt(TPoint{3, 11}, true)->GetText(), "2200");
  EXPECT_TRUE(view->Action(cmd::kSave)->isEnabled());

  QTest::keyClick(view->Grids[0], Qt::Key_S, Qt::ControlModifier);
  EXPECT_FALSE(view->Action(cmd::kSave)->isEnabled());
  EXPECT_TRUE(view->StatusText->text().startsWith("Сохранено ")) << view->StatusText->text().toStdString();
  EXPECT_EQ(Commands({"DELETE_MODEL_FACTS", "PUT_MODEL_FACTS"}),
            (Lines{"DELETE_MODEL_FACTS BAL", "PUT_MODEL_FACTS BAL last=1"}));
  test::SaveScreen(view, "editform_fin");

  TXBRLRepGrid stored;
  registry_->PrepareModelGrid(stored, "BAL", false, false);
  registry_->LoadModelData(stored);
  EXPECT_EQ(stored.RangeAt(TPoint{3, 7}, true)->GetText(), "1500");
  EXPECT_EQ(stored.RangeAt(TPoint{3, 8}, true)->GetText(), "700");
  EXPECT_EQ(stored.RangeAt(TPoint{3, 11}, true)->GetText(), "2200");
}

TEST_F(EditFormWindow, CounterpartiesAddedAndDeletedAtTheKeysComeBackStepByStepOnCtrlZAndAreSavedSo) {
  std::optional<test::TShownPart> shown = test::ShowPart(*registry_, "RCV");
  ASSERT_TRUE(shown);
  auto& [view, part, page, grid] = *shown;
  // The list of counterparties starts here: name, tax id, amount.
  constexpr int kItemRow = 5;
  constexpr int kNameCol = 1;
  constexpr int kAmountCol = 3;
  TypeInto(grid, kNameCol, kItemRow, QString::fromUtf8("ООО Альфа"));
  TypeInto(grid, kAmountCol, kItemRow, "1200");
  // Each row of the list: its item number and cells.
  const auto items = [&] {
    Lines shown;
    for (int r = kItemRow; r <= page.GetMaxRow(); ++r) {
      std::string line = page.RowAxis().GetOid(r) + ":";
      for (int c = kNameCol; c <= kAmountCol; ++c) {
        TXBRLRepRange* cell = page.RangeAt(TPoint{c, r}, true);
        line += (c > kNameCol ? "|" : "") + (cell != nullptr ? cell->GetText() : std::string("-"));
      }
      shown.push_back(line);
    }
    return shown;
  };
  const Lines typed = items();
  ASSERT_EQ(typed.front(), "1:ООО Альфа||1200");

  // On Альфа's name: Ctrl+Ins adds an empty row after it; Ctrl+Del, asked
  // in Qt's box and answered "Да" with the mouse, takes Альфа away.
  page.SetCursorCell(TPoint{kNameCol, kItemRow});
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_Insert, Qt::ControlModifier);
  const Lines added = items();
  ASSERT_EQ(added.size(), typed.size() + 1);
  EXPECT_EQ(added[1], "2:||");
  {
    test::TQtMessageBoxes boxes;
    std::vector<std::string> questions;
    test::AnswerQuestion(questions, QMessageBox::Yes);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(questions, Lines{"Подтверждение|Вы действительно хотите удалить строку?"});
  }
  // What the window system reported meanwhile is handled before the next
  // key comes, as in the program's event loop.
  QApplication::processEvents();
  ASSERT_EQ(items().size(), typed.size());
  ASSERT_EQ(items().front(), "1:||");

  // The keys go on to the window: Ctrl+Z brings Альфа back, and again
  // takes the added row away.
  QTest::keyClick(grid, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(items(), added);
  QTest::keyClick(grid, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(items(), typed);

  // Saved so: Альфа with its amount, and no second counterparty.
  QTest::keyClick(grid, Qt::Key_S, Qt::ControlModifier);
  EXPECT_FALSE(view->Action(cmd::kSave)->isEnabled());
  TXBRLRepGrid stored;
  registry_->PrepareModelGrid(stored, "RCV", false, false);
  registry_->LoadModelData(stored);
  EXPECT_EQ(stored.RangeAt(TPoint{kNameCol, kItemRow}, true)->GetText(), "ООО Альфа");
  EXPECT_EQ(stored.RangeAt(TPoint{kAmountCol, kItemRow}, true)->GetText(), "1200");
  EXPECT_EQ(stored.GetMaxRow(), page.GetMaxRow());
}

TEST_F(EditFormWindow, ClosingWithUnsavedChangesAsksAndCancelKeepsTheWindow) {
  TXBRLEditFormView* view = test::OpenShownWindow(*registry_, "FIN");
  ASSERT_NE(view, nullptr);
  TypeInto(view->Grids[0], 3, 7, "42");
  answer_ = kIdCancel;
  view->close();
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(messages_, Lines{"Подтверждение|Бухгалтерская отчетность\r\nСохранить изменения?"});
  // "Закрыть" asks again; No closes without saving and unregisters.
  answer_ = kIdNo;
  Commands();
  view->Action(cmd::kClose)->trigger();
  EXPECT_FALSE(view->isVisible());
  EXPECT_TRUE(registry_->Parts().empty());
  EXPECT_EQ(Commands({"DELETE_MODEL_FACTS", "UNLOCK"}), (Lines{"UNLOCK $BAL", "UNLOCK $PNL"}));
}

std::string CellText(TXBRLRepGrid& page, int col, int row) { return page.RangeAt(TPoint{col, row}, true)->GetText(); }

// A click on a cell of a grid window, then an amount and Return typed where
// the keyboard is, key by key, as a user does.
void ClickAndType(TXBRLRepGridWidget* grid, TPoint cell, const QString& amount) {
  const TPixelRect r = grid->Grid().GetEditorRect(TRect{cell.X, cell.Y, cell.X, cell.Y});
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
  const auto keyboard = [grid] {
    QWidget* focus = QApplication::focusWidget();
    return focus != nullptr ? focus : grid->window();
  };
  for (const QChar ch : amount) test::TypeText(keyboard(), QString(ch));
  QTest::keyClick(keyboard(), Qt::Key_Return);
}

// An operation the user starts from the window, with work done once while
// it runs and processes messages; true when work ran.
struct TOperationRoad {
  const char* Name;
  std::function<bool(TXBRLEditFormView*, const std::function<void()>&)> RunWith;
  // The cell the user clicks meanwhile.
  TPoint Clicked;
};

// "Пересчитать" on the button bar; work runs while the recalculation polls
// its job.
bool RecalculateWith(TXBRLEditFormView* view, const std::function<void()>& work) {
  TXBRLEditForm* part = view->Part();
  int tries = 0;
  QTimer probe;
  probe.setInterval(0);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    const std::string& status = part->StatusText();
    const bool stage = status.starts_with("Начало пересчета") || status.starts_with("Пересчет: ");
    if (tries > 0 || part->BusyOperation() != kBusyRecalculating || !stage) return;
    ++tries;
    work();
  });
  probe.start();
  view->Action(cmd::kCalculateBtn)->trigger();
  probe.stop();
  return tries == 1;
}

// "Проверить" on the button bar; work runs while the check runs.
bool CheckWith(TXBRLEditFormView* view, const std::function<void()>& work) {
  bool ran = false;
  const TPartValidationRunner old = SetPartValidationRunner([&](TProxy&, const TValidationRequest&) {
    ran = view->Part()->BusyOperation() == kBusyTesting;
    work();
  });
  view->Action(cmd::kTestBtn)->trigger();
  SetPartValidationRunner(old);
  return ran;
}

// A recalculation or a check started while a value is still in a cell's
// editor takes the value in. While it runs (and processes messages), the
// window shows the wait and holds what the user does: a click on a cell and
// an amount typed after it are neither refused nor taken then. Once the
// operation is over they arrive in their order: the amount lands whole in
// the clicked cell, not in the cell the cursor was in, which keeps the
// user's value; the page keeps the focus. Saved, both are stored.
TEST_F(EditFormWindow, AClickAndAnAmountWhileAnOperationRunsLandWholeInTheClickedCellAfterIt) {
  std::optional<test::TShownPart> shown = test::ShowPart(*registry_, "FIN");
  ASSERT_TRUE(shown);
  auto& [view, part, page, grid] = *shown;
  TypeInto(grid, 3, 7, "1500");
  const TOperationRoad roads[] = {
      {"the recalculation", RecalculateWith, {3, 9}},
      {"the check", CheckWith, {3, 10}},
  };
  for (const TOperationRoad& road : roads) {
    SCOPED_TRACE(road.Name);
    TypeIntoEditor(grid, 3, 8, "700");
    bool waitCursor = false;
    std::string during;
    ASSERT_TRUE(road.RunWith(view, [&] {
      waitCursor =
          QApplication::overrideCursor() != nullptr && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
      if (road.Clicked.Y == 9) test::SaveScreen(view, "editform_busy");
      ClickAndType(grid, road.Clicked, "7100003");
      during = CellText(page, road.Clicked.X, road.Clicked.Y) + "|" + CellText(page, 3, 8);
    }));
    EXPECT_TRUE(waitCursor);
    EXPECT_EQ(during, "|700");
    EXPECT_TRUE(part->BusyOperation().empty());
    EXPECT_EQ(CellText(page, 3, 11), "2200");

    QApplication::processEvents();
    EXPECT_EQ(CellText(page, road.Clicked.X, road.Clicked.Y), "7100003");
    EXPECT_EQ(CellText(page, 3, 8), "700");
    EXPECT_EQ(grid->Grid().GetEditor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), grid);
    view->Action(cmd::kSaveBtn)->trigger();
    EXPECT_FALSE(view->Action(cmd::kSave)->isEnabled());
    TXBRLRepGrid stored;
    registry_->PrepareModelGrid(stored, "BAL", false, false);
    registry_->LoadModelData(stored);
    EXPECT_EQ(CellText(stored, road.Clicked.X, road.Clicked.Y), "7100003");
    EXPECT_EQ(CellText(stored, 3, 8), "700");
  }
}


std::string StoredText(TEditorReportForms& registry, const std::string& model, int col, int row) {
  TXBRLRepGrid stored;
  registry.PrepareModelGrid(stored, model, false, false);
  registry.LoadModelData(stored);
  return CellText(stored, col, row);
}

// A group operation of the data operations window run on the open window
// ("Пересчет показателей отчета" or "Очистить числовые нулевые показатели"
// of its part); work runs once while it writes the pages and processes
// messages.
struct TGroupRoad {
  const char* Name;
  std::function<void(TEditorReportForms&)> Run;
};
const TGroupRoad kGroupRoads[] = {
    {"the group recalculation", [](TEditorReportForms& registry) { registry.RecalculateModel("FIN", {}); }},
    {"the clearing of zeros", [](TEditorReportForms& registry) { registry.ClearZeroNumerics("FIN", {}); }},
};

bool GroupRunWith(TXBRLEditFormView* view, const TGroupRoad& road, TEditorReportForms& registry,
                  const std::function<void()>& work) {
  TXBRLEditForm* part = view->Part();
  int tries = 0;
  QTimer probe;
  probe.setInterval(0);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (tries > 0 || !part->StatusText().starts_with("Выполнение сохранения")) return;
    ++tries;
    work();
  });
  probe.start();
  road.Run(registry);
  probe.stop();
  return tries == 1;
}

// A group operation on the open window is one operation of it: a click on a
// cell and an amount typed while it writes the pages are held, not taken
// half into another cell, and land whole in the clicked cell once it is
// over, on the page the user had; what the operation did is stored.
TEST_F(EditFormWindow, AClickAndAnAmountWhileAGroupOperationRunsLandWholeInTheClickedCellAfterIt) {
  std::optional<test::TShownPart> shown = test::ShowPart(*registry_, "FIN");
  ASSERT_TRUE(shown);
  auto& [view, part, page, grid] = *shown;
  const TPoint clicked{3, 9};
  for (const TGroupRoad& road : kGroupRoads) {
    SCOPED_TRACE(road.Name);
    TypeInto(grid, 3, 7, "1500");
    TypeInto(grid, 3, 8, "0");
    TypeInto(grid, 3, 10, "700");
    grid->Grid().SetCursorCell(TPoint{3, 13});
    std::string during;
    ASSERT_TRUE(GroupRunWith(view, road, *registry_, [&] {
      ClickAndType(grid, clicked, "7450001");
      during = CellText(page, clicked.X, clicked.Y) + "|" + CellText(page, 3, 13);
    }));
    EXPECT_EQ(during, "|");
    EXPECT_EQ(messages_, std::vector<std::string>{});
    EXPECT_TRUE(part->BusyOperation().empty());
    EXPECT_EQ(StoredText(*registry_, "BAL", 3, 7), "1500");
    // Cleared as a zero, or computed anew.
    EXPECT_EQ(StoredText(*registry_, "BAL", 3, 8), std::string(road.Name) == "the clearing of zeros" ? "" : "0");
    EXPECT_EQ(part->ActivePageIndex(), 0);

    QApplication::processEvents();
    EXPECT_EQ(CellText(page, clicked.X, clicked.Y), "7450001");
    EXPECT_EQ(CellText(page, 3, 13), "");
    EXPECT_EQ(QApplication::focusWidget(), grid);
    view->Action(cmd::kSaveBtn)->trigger();
    EXPECT_FALSE(view->Action(cmd::kSave)->isEnabled());
    EXPECT_EQ(StoredText(*registry_, "BAL", clicked.X, clicked.Y), "7450001");
    EXPECT_EQ(StoredText(*registry_, "BAL", 3, 13), "");
    grid->Grid().SetCursorCell(clicked);
    QTest::keyClick(grid, Qt::Key_Delete);
  }
}

// A group recalculation of the open window shows its pages in turn (the
// run on the form's key, as the registry takes it; the group windows are
// modal and pass the keys of single pages, so a held click on another page
// comes from no pointer today, but it is delivered as every held click). A
// click on a cell of the second page while the run shows it, and the
// amount after it, wait in the window system's queue: once the run is
// over they land in that cell, on that page, and not where the first
// page's cursor stands.
TEST_F(EditFormWindow, AClickOnThePageAGroupRunShowsTakesTheKeysAfterItOnThatPage) {
  std::optional<test::TShownPart> shown = test::ShowPart(*registry_, "FIN");
  ASSERT_TRUE(shown);
  auto& [view, part, page, grid] = *shown;
  ASSERT_EQ(view->Grids.size(), 2u);
  TXBRLRepGridWidget* income = view->Grids[1];
  const TPoint clicked{3, 8};
  grid->Grid().SetCursorCell(TPoint{3, 13});
  QApplication::setActiveWindow(view);
  int tries = 0;
  QTimer probe;
  probe.setInterval(0);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (tries > 0 || part->ActivePageIndex() != 1 || view->Pages->currentWidget() != income) return;
    ++tries;
    const TPixelRect r = income->Grid().GetCellsWindowRect(TRect{clicked.X, clicked.Y, clicked.X, clicked.Y});
    test::QueueClickAndAmount(income->viewport(), QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2), "4444");
  });
  probe.start();
  registry_->RecalculateModel("FIN", {});
  probe.stop();
  ASSERT_EQ(tries, 1);
  for (int pass = 0; pass < 3; ++pass) QApplication::processEvents();
  EXPECT_EQ(messages_, std::vector<std::string>{});
  EXPECT_EQ(CellText(part->Page(1), clicked.X, clicked.Y), "4444");
  EXPECT_EQ(CellText(page, 3, 13), "");
  EXPECT_EQ(part->ActivePageIndex(), 1);
  answer_ = kIdNo;
  view->close();
}

// A group operation started from another window while the open window
// recalculates (its computed cells cleared for the run) is refused with
// its reason, and stores nothing: the total stored stays as it was, and
// the recalculation ends as it would have.
TEST_F(EditFormWindow, AGroupOperationDuringARecalculationIsRefusedAndStoresNoHalfDonePage) {
  std::optional<test::TShownPart> shown = test::ShowPart(*registry_, "FIN");
  ASSERT_TRUE(shown);
  auto& [view, part, page, grid] = *shown;
  TypeInto(grid, 3, 7, "1500");
  TypeInto(grid, 3, 8, "700");
  view->Action(cmd::kCalculateBtn)->trigger();
  view->Action(cmd::kSaveBtn)->trigger();
  ASSERT_EQ(StoredText(*registry_, "BAL", 3, 11), "2200");
  for (const TGroupRoad& road : kGroupRoads) {
    SCOPED_TRACE(road.Name);
    TypeInto(grid, 3, 9, "100");
    std::string refusal;
    ASSERT_TRUE(RecalculateWith(view, [&] {
      try {
        road.Run(*registry_);
      } catch (const std::exception& error) {
        refusal = error.what();
      }
    }));
    EXPECT_NE(refusal.find("активной операции пересчета"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find(part->Caption()), std::string::npos) << refusal;
    EXPECT_EQ(StoredText(*registry_, "BAL", 3, 11), "2200");
    EXPECT_EQ(StoredText(*registry_, "BAL", 3, 9), "");
    EXPECT_EQ(CellText(page, 3, 11), "2300");
    EXPECT_TRUE(part->Modified());
    // Once the recalculation is over, the same run goes through.
    road.Run(*registry_);
    EXPECT_EQ(StoredText(*registry_, "BAL", 3, 11), "2300");
    EXPECT_EQ(StoredText(*registry_, "BAL", 3, 9), "100");
    grid->Grid().SetCursorCell(TPoint{3, 9});
    QTest::keyClick(grid, Qt::Key_Delete);
    view->Action(cmd::kCalculateBtn)->trigger();
    view->Action(cmd::kSaveBtn)->trigger();
  }
}

// Ticks of the window's own autosave timer at a short interval; true once
// one of them has saved.
bool AutosaveTicks(TXBRLEditFormView* view) {
  view->AutosaveTimer().Start(10);
  return QTest::qWaitFor([view] { return view->Part()->StatusText().starts_with("Сохранено автоматически "); },
                         30000);
}

using test::DoubleClick;

// An autosave tick while a value is being typed waits for the entry's end:
// the cell's editor stays as it is (open, with its text, selection and
// caret, and the focus), nothing of the value is stored meanwhile, the
// keys that follow continue the same value, and once Enter puts the whole
// value into its cell the tick that waited stores it.
TEST_F(EditFormWindow, AnAutosaveTickInTheMiddleOfAnEntryWaitsForItsEndAndStoresItWhole) {
  TXBRLEditFormView* view = test::OpenShownWindow(*registry_, "FIN");
  ASSERT_NE(view, nullptr);
  TXBRLEditForm* part = view->Part();
  TXBRLRepGridWidget* grid = view->Grids[0];
  TypeIntoEditor(grid, 3, 8, "12");
  QPointer<QLineEdit> editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  editor->setSelection(0, 1);
  ASSERT_TRUE(part->EntryOpen());
  part->AutosaveTimerTimer();
  QApplication::processEvents();
  ASSERT_FALSE(editor.isNull());
  EXPECT_EQ(QApplication::focusWidget(), editor.data());
  EXPECT_NE(grid->Grid().GetEditor(), nullptr);
  EXPECT_EQ(editor->text(), "12");
  EXPECT_EQ(editor->selectedText(), "1");
  EXPECT_EQ(editor->cursorPosition(), 1);
  EXPECT_EQ(CellText(part->Page(0), 3, 8), "");
  EXPECT_EQ(StoredText(*registry_, "BAL", 3, 8), "");
  EXPECT_TRUE(view->Action(cmd::kSave)->isEnabled());

  QTest::keyClick(editor, Qt::Key_End);
  test::TypeText(editor, "34");
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_EQ(CellText(part->Page(0), 3, 8), "1234");
  EXPECT_EQ(grid->Grid().GetEditor(), nullptr);
  // No other tick comes: the one that waited saves.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view->Action(cmd::kSave)->isEnabled(); }, 30000));
  EXPECT_TRUE(part->StatusText().starts_with("Сохранено автоматически ")) << part->StatusText();
  EXPECT_EQ(StoredText(*registry_, "BAL", 3, 8), "1234");
}

// The user turns to another window in the middle of an amount: the entry
// ends there as on a click on another cell, the amount goes whole into its
// cell and the autosave tick that waited for the entry's end stores it
// while he is away; a key he types there stays there. A modal window that
// comes up over the editing window leaves the entry open, the amount in
// its editor and nothing stored, until the user is back and ends it.
TEST_F(EditFormWindow, TurningToAnotherWindowEndsTheEntryAndTheTickThatWaitedStoresIt) {
  std::optional<test::TShownPart> shown = test::ShowPart(*registry_, "FIN");
  ASSERT_TRUE(shown);
  auto& [view, part, page, grid] = *shown;
  struct Case {
    const char* Name;
    Qt::WindowModality Modality;
    int Row;
    const char* Amount;
  };
  const Case cases[] = {
      {"another window", Qt::NonModal, 7, "1234"},
      {"a modal window over the editing window", Qt::ApplicationModal, 8, "5678"},
  };
  for (const Case& run : cases) {
    SCOPED_TRACE(run.Name);
    const QString amount = QString::fromLatin1(run.Amount);
    TypeIntoEditor(grid, 3, run.Row, amount);
    QPointer<QWidget> editor = QApplication::focusWidget();
    part->AutosaveTimerTimer();
    QApplication::processEvents();
    ASSERT_TRUE(part->EntryOpen());
    EXPECT_EQ(StoredText(*registry_, "BAL", 3, run.Row), "");

    QLineEdit other;
    other.setWindowModality(run.Modality);
    other.show();
    test::QueueSwitchTo(&other);
    test::QueueDigits(&other, "9");
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.text() == "9"; }, 10000));
    if (run.Modality == Qt::NonModal) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return !part->Modified(); }, 30000)) << part->StatusText();
      EXPECT_TRUE(part->StatusText().starts_with("Сохранено автоматически ")) << part->StatusText();
      EXPECT_EQ(page.GetEditor(), nullptr);
      EXPECT_EQ(CellText(page, 3, run.Row), run.Amount);
      EXPECT_EQ(QApplication::activeWindow(), &other);
      // Back, the keys go to the grid.
      test::QueueSwitchTo(view);
      ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == view; }, 10000));
      EXPECT_EQ(QApplication::focusWidget(), grid);
    } else {
      for (int pass = 0; pass < 3; ++pass) QApplication::processEvents();
      ASSERT_FALSE(editor.isNull());
      EXPECT_NE(page.GetEditor(), nullptr);
      EXPECT_EQ(qobject_cast<QLineEdit*>(editor.data())->text(), amount);
      EXPECT_EQ(CellText(page, 3, run.Row), "");
      EXPECT_TRUE(part->Modified());
      other.close();
      QApplication::setActiveWindow(view);
      ASSERT_EQ(QApplication::focusWidget(), editor.data());
      QTest::keyClick(editor, Qt::Key_Return);
      EXPECT_EQ(CellText(page, 3, run.Row), run.Amount);
      ASSERT_TRUE(QTest::qWaitFor([&] { return !part->Modified(); }, 30000)) << part->StatusText();
    }
    EXPECT_EQ(StoredText(*registry_, "BAL", 3, run.Row), run.Amount);
    EXPECT_EQ(other.text(), "9");
  }
}

// Runs work once inside the save of an autosave tick, when the status
// starts with stage; true once that tick has saved.
bool DuringAutosave(TXBRLEditFormView* view, const std::string& stage, const std::function<void()>& work) {
  TXBRLEditForm* part = view->Part();
  bool done = false;
  QTimer probe;
  probe.setInterval(0);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (done || !part->Saving() || !part->StatusText().starts_with(stage)) return;
    done = true;
    work();
  });
  probe.start();
  const bool saved = AutosaveTicks(view);
  probe.stop();
  return saved && done;
}

// A key typed while an autosave writes (between two entries) waits for the
// save and then begins the entry it was typed as, before the keys that
// follow: "3" during the save, "4" and Enter after it give 34.
TEST_F(EditFormWindow, AKeyTypedWhileAnAutosaveRunsBeginsTheNextEntryAfterIt) {
  TXBRLEditFormView* view = test::OpenShownWindow(*registry_, "FIN");
  ASSERT_NE(view, nullptr);
  TXBRLEditForm* part = view->Part();
  TXBRLRepGridWidget* grid = view->Grids[0];
  TypeInto(grid, 3, 7, "12");
  grid->Grid().SetCursorCell(TPoint{3, 8});
  bool editorDuring = true;
  ASSERT_TRUE(DuringAutosave(view, "Выполнение сохранения", [&] {
    test::TypeText(QApplication::focusWidget(), "3");
    editorDuring = grid->Grid().GetEditor() != nullptr;
  })) << part->StatusText();
  view->AutosaveTimer().Stop();
  EXPECT_FALSE(editorDuring);
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid->Grid().GetEditor() != nullptr; }, 5000));
  test::TypeText(QApplication::focusWidget(), "4");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(CellText(part->Page(0), 3, 8), "34");
  EXPECT_EQ(StoredText(*registry_, "BAL", 3, 7), "12");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !part->Saving(); }, 30000));
  view->Action(cmd::kSaveBtn)->trigger();
  EXPECT_EQ(StoredText(*registry_, "BAL", 3, 8), "34");
}

// A value that reaches a cell while a save writes, after its page was
// written, keeps the page changed: "Сохранить" stays enabled, and the next
// save stores it.
TEST_F(EditFormWindow, AValueCommittedWhileASaveWritesLeavesThePageChanged) {
  TXBRLEditFormView* view = test::OpenShownWindow(*registry_, "FIN");
  ASSERT_NE(view, nullptr);
  TXBRLEditForm* part = view->Part();
  TypeInto(view->Grids[0], 3, 7, "41");
  ASSERT_TRUE(DuringAutosave(view, "Выполнение сохранения 100", [&] {
    part->Page(0).RangeAt(TPoint{3, 9}, true)->SetText("555");
  })) << part->StatusText();
  view->AutosaveTimer().Stop();
  EXPECT_EQ(StoredText(*registry_, "BAL", 3, 7), "41");
  EXPECT_EQ(CellText(part->Page(0), 3, 9), "555");
  EXPECT_TRUE(part->Modified());
  EXPECT_TRUE(view->Action(cmd::kSave)->isEnabled());
  view->Action(cmd::kSaveBtn)->trigger();
  EXPECT_EQ(StoredText(*registry_, "BAL", 3, 9), "555");
  EXPECT_FALSE(view->Action(cmd::kSave)->isEnabled());
}

// A tick while a list's drop-down (a window of its own) is open waits for
// the entry's end, as any entry: nothing is saved while the user picks;
// the item picked ends the entry, and the tick that waited stores it with
// the value entered before.
TEST_F(EditFormWindow, AnAutosaveTickWhileAListIsDroppedDownStoresTheItemPicked) {
  TXBRLEditFormView* view = test::OpenShownWindow(*registry_, "FIN");
  ASSERT_NE(view, nullptr);
  TXBRLEditForm* part = view->Part();
  TXBRLRepGridWidget* grid = view->Grids[0];
  TypeInto(grid, 3, 7, "43");
  auto* cell = dynamic_cast<TXBRLRepRange*>(grid->Grid().RangeAt(TPoint{3, 3}));
  ASSERT_NE(cell, nullptr);
  cell->GetRepStyle()->SetItemType(itList);
  DoubleClick(grid, {3, 3});
  auto* list = dynamic_cast<TFastListEditor*>(grid->Grid().GetEditor());
  ASSERT_NE(list, nullptr);
  list->DropDown();
  QListWidget* popup = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* shown = qobject_cast<QListWidget*>(top); shown != nullptr && shown->isVisible()) popup = shown;
  ASSERT_NE(popup, nullptr);
  ASSERT_GE(popup->count(), 2);
  const std::string before = CellText(part->Page(0), 3, 3);
  const int row = popup->currentRow() == 1 ? 0 : 1;
  part->AutosaveTimerTimer();
  QApplication::processEvents();
  EXPECT_TRUE(popup->isVisible());
  EXPECT_EQ(StoredText(*registry_, "BAL", 3, 7), "");
  const QPoint at = popup->visualItemRect(popup->item(row)).center();
  QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, at);
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid->Grid().GetEditor() == nullptr; }, 5000));
  const std::string picked = CellText(part->Page(0), 3, 3);
  EXPECT_NE(picked, before);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !part->Modified(); }, 30000)) << part->StatusText();
  EXPECT_EQ(StoredText(*registry_, "BAL", 3, 3), picked);
  EXPECT_EQ(StoredText(*registry_, "BAL", 3, 7), "43");
}

// An autosave tick meets an open editor that shows a date or a list item
// other than its cell's, or letters in an amount: it waits, the editor
// stays open with what it shows and nothing is stored, not even the other
// values entered. Escape ends the entry, and the tick that waited stores
// what its end left with the other values.
TEST_F(EditFormWindow, AnAutosaveTickWaitsForAnOpenEditorAndStoresWhatItsEndLeft) {
  struct Case {
    const char* Name;
    const char* Part;
    const char* Model;
    TPoint Other;  // a value typed and entered here makes the tick save
    TPoint Cell;
    std::function<void(TXBRLRepGridWidget* grid)> Edit;  // leaves the cell's editor open and changed
  };
  const Case cases[] = {
      {"another item of a list", "FIN", "BAL", {3, 7}, {3, 3},
       [](TXBRLRepGridWidget* grid) {
         // The legal form shown as a drop-down list of its dictionary.
         auto* cell = dynamic_cast<TXBRLRepRange*>(grid->Grid().RangeAt(TPoint{3, 3}));
         ASSERT_NE(cell, nullptr);
         cell->GetRepStyle()->SetItemType(itList);
         DoubleClick(grid, {3, 3});
         ASSERT_NE(dynamic_cast<TFastListEditor*>(grid->Grid().GetEditor()), nullptr);
         QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
       }},
      {"another day of a date", "RCV", "RCV", {3, 5}, {4, 5},
       [](TXBRLRepGridWidget* grid) {
         DoubleClick(grid, {4, 5});
         ASSERT_NE(dynamic_cast<TFastDateEditor*>(grid->Grid().GetEditor()), nullptr);
         QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
       }},
      {"letters in an amount", "FIN", "BAL", {3, 7}, {3, 8},
       [](TXBRLRepGridWidget* grid) { TypeIntoEditor(grid, 3, 8, "1x"); }},
  };
  int value = 70;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string other = std::to_string(++value);
    TXBRLEditFormView* view = test::OpenShownWindow(*registry_, c.Part);
    ASSERT_NE(view, nullptr);
    TXBRLRepGridWidget* grid = view->Grids[0];
    // The debtor's amount needs the debtor.
    if (std::string(c.Part) == "RCV") TypeInto(grid, 1, c.Other.Y, "Romashka");
    TypeInto(grid, c.Other.X, c.Other.Y, QString::fromStdString(other));
    const std::string stored = StoredText(*registry_, c.Model, c.Other.X, c.Other.Y);
    c.Edit(grid);
    ASSERT_NE(grid->Grid().GetEditor(), nullptr);
    const std::string before = CellText(view->Part()->Page(0), c.Cell.X, c.Cell.Y);
    ASSERT_TRUE(view->Part()->Modified());
    view->Part()->AutosaveTimerTimer();
    QApplication::processEvents();
    EXPECT_NE(grid->Grid().GetEditor(), nullptr);
    EXPECT_EQ(CellText(view->Part()->Page(0), c.Cell.X, c.Cell.Y), before);
    EXPECT_EQ(StoredText(*registry_, c.Model, c.Other.X, c.Other.Y), stored);

    // Escape closes a list's drop-down first.
    for (int i = 0; i < 2 && grid->Grid().GetEditor() != nullptr; ++i) {
      // The drop-down closed, the window takes the keys again.
      if (QApplication::focusWidget() == nullptr) QApplication::setActiveWindow(view);
      ASSERT_NE(QApplication::focusWidget(), nullptr);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    }
    ASSERT_EQ(grid->Grid().GetEditor(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->Part()->Modified(); }, 30000)) << view->Part()->StatusText();
    EXPECT_EQ(StoredText(*registry_, c.Model, c.Other.X, c.Other.Y), other);
    EXPECT_EQ(StoredText(*registry_, c.Model, c.Cell.X, c.Cell.Y),
              CellText(view->Part()->Page(0), c.Cell.X, c.Cell.Y));
    answer_ = kIdNo;
    view->close();
    ASSERT_TRUE(registry_->Parts().empty());
  }
}

// An editor opened and left as it was is no change: "Сохранить" stays
// disabled and the close asks nothing. The first key typed is a change, and
// taking it back is none again.
TEST_F(EditFormWindow, AnEditorOpenedAndLeftUnchangedIsNoChange) {
  TXBRLEditFormView* view = test::OpenShownWindow(*registry_, "FIN");
  ASSERT_NE(view, nullptr);
  TXBRLRepGridWidget* grid = view->Grids[0];
  DoubleClick(grid, {3, 7});
  ASSERT_NE(grid->Grid().GetEditor(), nullptr);
  QWidget* editor = QApplication::focusWidget();
  ASSERT_NE(editor, grid);
  EXPECT_FALSE(view->Part()->Modified());
  EXPECT_FALSE(view->Action(cmd::kSave)->isEnabled());
  EXPECT_FALSE(view->Action(cmd::kSaveBtn)->isEnabled());

  test::TypeText(editor, "5");
  EXPECT_TRUE(view->Action(cmd::kSave)->isEnabled());
  QTest::keyClick(editor, Qt::Key_Backspace);
  EXPECT_FALSE(view->Action(cmd::kSave)->isEnabled());

  messages_.clear();
  view->close();
  EXPECT_EQ(messages_, Lines{});
  EXPECT_TRUE(registry_->Parts().empty());
}

// "Альтернативное представление" of the income statement: the unsaved
// edit of the balance sheet is saved first (the question answered Yes), the
// alternative form opens modally, and what it stored shows in the window
// once it is closed.
TEST_F(EditFormWindow, TheAlternativeRepresentationSavesFirstAndShowsWhatItStored) {
  TXBRLEditFormView* view = test::OpenShownWindow(*registry_, "FIN");
  ASSERT_NE(view, nullptr);
  TXBRLEditForm* part = view->Part();
  TypeInto(view->Grids[0], 3, 7, "4242");
  EXPECT_FALSE(view->Action(cmd::kImportFormBtn)->isVisible());
  view->Pages->setCurrentIndex(1);
  ASSERT_TRUE(view->Action(cmd::kImportFormBtn)->isVisible());
  answer_ = kIdYes;
  std::string alternative;
  test::WhenModal([&](QWidget* modal) {
    auto* shown = qobject_cast<TXBRLEditFormView*>(modal);
    ASSERT_NE(shown, nullptr);
    alternative = shown->Part()->PartKey();
    shown->setGeometry(60, 60, 900, 480);
    TypeInto(shown->Grids[0], 3, 5, "800");
    test::SaveScreen(shown, "editform_alternative");
    shown->Action(cmd::kSaveBtn)->trigger();
    shown->close();
  });
  view->Action(cmd::kImportFormBtn)->trigger();
  EXPECT_EQ(alternative, "PNL_imp");
  EXPECT_EQ(messages_, Lines{"Подтверждение|Бухгалтерская отчетность\r\nСохранить изменения?"});
  EXPECT_EQ(CellText(part->Page(0), 3, 7), "4242");
  EXPECT_EQ(CellText(part->Page(1), 3, 5), "800");
  EXPECT_FALSE(view->Action(cmd::kSave)->isEnabled());
  TXBRLRepGrid stored;
  registry_->PrepareModelGrid(stored, "BAL", false, false);
  registry_->LoadModelData(stored);
  EXPECT_EQ(CellText(stored, 3, 7), "4242");
}

// A value still in its cell's editor is part of what the window holds:
// whichever road closes the window, the close question is asked about it
// and the answer Yes stores it.
TEST_F(EditFormWindow, AValueStillInItsEditorIsAskedAboutAndSavedAtEveryClose) {
  struct Road {
    const char* Name;
    std::function<void(TXBRLEditFormView*)> Close;
  };
  const Road roads[] = {
      {"the close button", [](TXBRLEditFormView* view) { view->close(); }},
      {"Закрыть", [](TXBRLEditFormView* view) { view->Action(cmd::kClose)->trigger(); }},
      {"the program's end",
       [this](TXBRLEditFormView*) {
         ASSERT_TRUE(registry_->CloseQueryAll());
         registry_->CloseParts();
       }},
      {"another period or data place", [this](TXBRLEditFormView*) { EXPECT_TRUE(registry_->CloseEveryPart()); }},
  };
  int value = 100;
  for (const Road& road : roads) {
    SCOPED_TRACE(road.Name);
    TXBRLEditFormView* view = test::OpenShownWindow(*registry_, "FIN");
    ASSERT_NE(view, nullptr);
    const std::string typed = std::to_string(++value);
    TypeIntoEditor(view->Grids[0], 3, 7, QString::fromStdString(typed));
    ASSERT_NE(CellText(view->Part()->Page(0), 3, 7), typed);
    EXPECT_TRUE(view->Action(cmd::kSave)->isEnabled());
    messages_.clear();
    answer_ = kIdYes;
    road.Close(view);
    EXPECT_EQ(messages_, Lines{"Подтверждение|Бухгалтерская отчетность\r\nСохранить изменения?"});
    EXPECT_TRUE(registry_->Parts().empty());
    EXPECT_EQ(StoredText(*registry_, "BAL", 3, 7), typed);
  }
}

// A value still in its editor counts as a change: "Сохранить" is enabled
// for it and stores it, and so do the autosave and the save before the
// reload of the alternative representation.
TEST_F(EditFormWindow, AValueStillInItsEditorIsSavedAutosavedAndSavedBeforeAReload) {
  TXBRLEditFormView* view = test::OpenShownWindow(*registry_, "FIN");
  ASSERT_NE(view, nullptr);
  TXBRLEditForm* part = view->Part();
  ASSERT_FALSE(view->Action(cmd::kSaveBtn)->isEnabled());
  TypeIntoEditor(view->Grids[0], 3, 9, "300");
  EXPECT_TRUE(view->Action(cmd::kSave)->isEnabled());
  ASSERT_TRUE(view->Action(cmd::kSaveBtn)->isEnabled());
  view->Action(cmd::kSaveBtn)->trigger();
  EXPECT_EQ(StoredText(*registry_, "BAL", 3, 9), "300");
  EXPECT_FALSE(view->Action(cmd::kSaveBtn)->isEnabled());

  TypeIntoEditor(view->Grids[0], 3, 8, "77");
  part->AutosaveTimerTimer();
  EXPECT_EQ(StoredText(*registry_, "BAL", 3, 8), "");
  // The tick waited for the entry's end.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !part->Modified(); }, 30000)) << part->StatusText();
  EXPECT_EQ(CellText(part->Page(0), 3, 8), "77");
  EXPECT_FALSE(part->Modified());
  EXPECT_TRUE(view->StatusText->text().startsWith("Сохранено автоматически ")) << view->StatusText->text().toStdString();
  EXPECT_EQ(StoredText(*registry_, "BAL", 3, 8), "77");

  view->Pages->setCurrentIndex(1);
  TypeIntoEditor(view->Grids[1], 3, 5, "640");
  answer_ = kIdYes;
  bool shown = false;
  test::WhenModal([&](QWidget* modal) {
    shown = true;
    modal->close();
  });
  view->Action(cmd::kImportFormBtn)->trigger();
  EXPECT_TRUE(shown);
  EXPECT_EQ(messages_, Lines{"Подтверждение|Бухгалтерская отчетность\r\nСохранить изменения?"});
  EXPECT_EQ(CellText(part->Page(1), 3, 5), "640");
  EXPECT_EQ(StoredText(*registry_, "PNL", 3, 5), "640");
}

// An amount in roubles past 2^31 typed into the balance sheet is a whole
// number like any other: saved as typed and read back.
TEST_F(EditFormWindow, AnAmountPastThirtyTwoBitsTypedIsStored) {
  TXBRLEditFormView* view = test::OpenShownWindow(*registry_, "FIN");
  ASSERT_NE(view, nullptr);
  TXBRLEditForm* part = view->Part();
  TypeInto(view->Grids[0], 3, 7, "3 000 000 000");
  EXPECT_FALSE(part->Page(0).RangeAt(TPoint{3, 7}, true)->IsInvalid());
  messages_.clear();
  view->Action(cmd::kSaveBtn)->trigger();
  EXPECT_EQ(messages_, Lines{});
  EXPECT_EQ(StoredText(*registry_, "BAL", 3, 7), "3000000000");
}

// Letters in an amount of the balance sheet keep that page from being
// written, and only that page: the save (from the button, and the
// autosave) writes the income statement, names the page it could not
// write, and leaves its text in the window, unsaved.
TEST_F(EditFormWindow, APageWithARefusedValueIsNamedAndTheOtherPagesAreSaved) {
  TXBRLEditFormView* view = test::OpenShownWindow(*registry_, "FIN");
  ASSERT_NE(view, nullptr);
  TXBRLEditForm* part = view->Part();
  TypeInto(view->Grids[0], 3, 7, "abc");
  ASSERT_EQ(CellText(part->Page(0), 3, 7), "abc");
  ASSERT_TRUE(part->Page(0).RangeAt(TPoint{3, 7}, true)->IsInvalid());
  view->Pages->setCurrentIndex(1);
  TypeInto(view->Grids[1], 3, 5, "555");
  const std::string refused = std::string("Предупреждение|") + kNotSavedRefused + "\r\nБухгалтерский баланс";

  messages_.clear();
  view->Action(cmd::kSaveBtn)->trigger();
  ASSERT_EQ(messages_.size(), 2u) << ::testing::PrintToString(messages_);
  EXPECT_TRUE(messages_[0].starts_with("Ошибка|Значения не соответствуют типу клеток:")) << messages_[0];
  EXPECT_EQ(messages_[1], refused);
  EXPECT_EQ(StoredText(*registry_, "PNL", 3, 5), "555");
  EXPECT_EQ(StoredText(*registry_, "BAL", 3, 7), "");
  EXPECT_EQ(CellText(part->Page(0), 3, 7), "abc");
  EXPECT_TRUE(part->Modified());
  EXPECT_TRUE(view->Action(cmd::kSave)->isEnabled());

  // The autosave likewise, with a value still in its editor: at the
  // entry's end.
  TypeIntoEditor(view->Grids[1], 3, 6, "321");
  messages_.clear();
  part->AutosaveTimerTimer();
  EXPECT_EQ(messages_, Lines{});
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return messages_.size() >= 2; }, 30000)) << part->StatusText();
  ASSERT_EQ(messages_.size(), 2u) << ::testing::PrintToString(messages_);
  EXPECT_EQ(messages_[1], refused);
  EXPECT_EQ(StoredText(*registry_, "PNL", 3, 6), "321");
  EXPECT_EQ(StoredText(*registry_, "BAL", 3, 7), "");
  EXPECT_TRUE(part->Modified());
}

// The button bar at the widths a user's window has: each button that shows
// has its caption whole, those that do not fit sit whole in the bar's
// extension menu, and the notice naming who holds the page is never
// narrower than its text.
TEST_F(EditFormWindow, TheButtonBarShowsWholeCaptionsAndTheHoldersNotice) {
  TXBRLEditFormView* view = test::OpenShownWindow(*registry_, "FIN");
  ASSERT_NE(view, nullptr);
  TypeInto(view->Grids[0], 3, 7, "1500");  // the balance sheet is held from its first change
  view->Part()->SetModelHolder("PNL", "workstation-12/valentina.r");
  struct Case {
    int Page;  // the income statement has one button more
    int Width;
    bool AllShown;
  };
  const Case cases[] = {{0, 800, false}, {1, 800, false},  {0, 1024, false},
                        {1, 1024, false}, {0, 1326, true}, {1, 1326, false}};
  for (const Case& shown : cases) {
    SCOPED_TRACE(::testing::Message() << "page " << shown.Page << ", " << shown.Width << " px");
    view->Pages->setCurrentIndex(shown.Page);
    view->resize(shown.Width, 640);
    // A window whose bar asks for more than this cannot be made so narrow.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->TopPanel->width() == shown.Width; }, 10000))
        << view->TopPanel->width();
    QApplication::processEvents();
    const QString notice = view->lockedBy->text();
    ASSERT_TRUE(notice.startsWith("Редактируется: ")) << notice.toStdString();
    EXPECT_TRUE(view->lockedBy->isVisible());
    EXPECT_GE(view->lockedBy->width(), view->lockedBy->fontMetrics().horizontalAdvance(notice));
    QStringList folded, menu;
    for (QAction* action : view->Buttons->actions()) {
      if (!action->isVisible()) continue;
      QWidget* button = view->Buttons->widgetForAction(action);
      ASSERT_NE(button, nullptr) << action->text().toStdString();
      if (!button->isVisible()) {
        folded << action->text();
        continue;
      }
      EXPECT_TRUE(folded.isEmpty()) << action->text().toStdString() << " shows after a folded button";
      EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(action->text())) << action->text().toStdString();
      EXPECT_LE(button->mapTo(view->TopPanel, QPoint(button->width(), 0)).x(), view->lockedBy->x())
          << action->text().toStdString();
    }
    EXPECT_EQ(folded.isEmpty(), shown.AllShown) << folded.join(", ").toStdString();
    auto* extension = view->Buttons->findChild<QToolButton*>("qt_toolbar_ext_button");
    ASSERT_NE(extension, nullptr);
    EXPECT_EQ(extension->isVisible(), !folded.isEmpty());
    if (!folded.isEmpty() && extension->menu() != nullptr) {
      for (QAction* action : extension->menu()->actions())
        if (action->isVisible()) menu << action->text();
      EXPECT_EQ(menu.join(", ").toStdString(), folded.join(", ").toStdString());
    }
    QWidget* home = view->TopPanel->findChildren<QToolButton*>().value(0);
    for (QToolButton* button : view->TopPanel->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
      if (button->defaultAction() == view->Action(cmd::kHomeBtn)) home = button;
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(home->isVisible());
    EXPECT_GE(home->width(), home->fontMetrics().horizontalAdvance("На главную"));
    EXPECT_LE(home->mapTo(view, QPoint(home->width(), 0)).x(), shown.Width);
    if (shown.Width == 1024) test::SaveScreen(view, QString("editform_buttons_%1").arg(shown.Page));
  }
  EXPECT_TRUE(view->Action(cmd::kImportFormBtn)->isVisible());
}

TEST_F(EditFormWindow, FindSearchesTheActivePageAndLetsItGoWithTheWindow) {
  TXBRLEditFormView* view = test::OpenShownWindow(*registry_, "FIN");
  ASSERT_NE(view, nullptr);
  TXBRLEditForm* part = view->Part();
  part->SetActivePage(1);
  QTest::keyClick(view->Grids[1], Qt::Key_F, Qt::ControlModifier);
  TFindForm& find = TFindForm::Instance();
  EXPECT_TRUE(find.isVisible());
  EXPECT_EQ(find.Model().Grid, &part->Page(1));
  // Its notices come through the message hook.
  find.eText->setEditText(QStringLiteral("Нет такого текста нигде"));
  QTest::mouseClick(find.btnFind, Qt::LeftButton);
  EXPECT_EQ(messages_, Lines{"Сообщение|Больше совпадений не найдено"});

  // The dialog stays; the pages it searched go with their window.
  registry_->FreeParts();
  EXPECT_EQ(find.Model().Grid, nullptr);
  EXPECT_FALSE(find.isVisible());
}

}  // namespace
}  // namespace tarq
