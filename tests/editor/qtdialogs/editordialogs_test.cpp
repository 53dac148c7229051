// The small editing dialogs opened through their routines, driven through
// their widgets as a user drives them, and captured for a person to look at.
#include "editor/qt/editordialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolButton>

#include "core/hashtree.h"
#include "editor/dialogs/commform.h"
#include "editor/dialogs/helpform.h"
#include "editor/dialogs/logform.h"
#include "editor/dialogs/qt/commformview.h"
#include "editor/dialogs/qt/helpview.h"
#include "editor/dialogs/qt/logformview.h"
#include "editor/dialogs/qt/selectassertionview.h"
#include "editor/dialogs/qt/selectrowsview.h"
#include "editor/dialogs/qt/taxisdupview.h"
#include "editor/dialogs/qt/tooltipview.h"
#include "editor/dialogs/selectassertion.h"
#include "editor/dialogs/selectrows.h"
#include "editor/dialogs/taxisdupform.h"
#include "editor/dialogs/tooltipform.h"
#include "platform/settingsstore.h"
#include "tests/editor/qtdialogs/dialogdriver.h"
#include "tests/platform/tempdir.h"
#include "tests/repgrid/demogrid.h"
#include "tests/xmls/widgetdriver.h"

namespace tarq {
namespace {

using test::SaveScreen;
using test::WhenModal;
using test::WhenShown;


// Shared by the plain dialog tests. The suite installs the Qt dialog views, and each test holds a
// test::TQtMessageBoxes member while it runs.
class EditorDialogs : public ::testing::Test {
 protected:
  // Runs once, before the suite's first test, so every dialog routine below finds its view
  // installed.
  static void SetUpTestSuite() { InstallEditorDialogViews(); }
  test::TQtMessageBoxes boxes_;
};

// The dialog is modal, so ShowTaxisDuplicates does not return until it closes. The handler is
// therefore armed with WhenView first, and it runs inside the dialog's own event loop. Each group
// key holds its captions as a tab-separated list. The box lists column groups first, so the column
// key "RUB\t2024" with column 3 appears near the top of its text.
TEST_F(EditorDialogs, TaxisDuplicatesContinueWhenTheUserChoosesIt) {
  THashTree columns;
  THashTree rows;
  TStringList& cols = *columns.FindOrAdd("RUB\t2024")->GetStrings();
  cols.Add("3");
  cols.Add("5");
  TStringList& lines = *rows.FindOrAdd("ООО «Ромашка»\tМосква")->GetStrings();
  lines.Add("110.1");
  lines.Add("110.4");
  WhenView<TtaxisDupView>([](TtaxisDupView* view) {
    EXPECT_EQ(view->windowTitle(), "Дублирование наборов значений открытых осей, Баланс");
    EXPECT_TRUE(view->RbCancel->isChecked());
    EXPECT_TRUE(view->Box->isReadOnly());
    EXPECT_TRUE(view->Box->toPlainText().startsWith("По группам колонок:\n\nКолонка: 3\tЗначения осей: RUB\t2024"));
    // Choosing RbContinue before OK is what makes ShowTaxisDuplicates return true below. Leaving
    // the default RbCancel gives false.
    Click(view->RbContinue);
    SaveScreen(view, "taxis_duplicates");
    Click(view->BtnOk);
  });
  EXPECT_TRUE(ShowTaxisDuplicates("Дублирование наборов значений открытых осей, Баланс", columns, rows));

  // The dialog opens again with RbCancel checked, so the earlier choice is not carried over.
  // Rejecting the dialog, as closing its window does, gives false.
  WhenView<TtaxisDupView>([](TtaxisDupView* view) {
    EXPECT_TRUE(view->RbCancel->isChecked());
    view->reject();
  });
  EXPECT_FALSE(ShowTaxisDuplicates("c", columns, rows));
}

// EditText shows the text's "\r\n" breaks as plain line breaks in the box. It hands the edited
// lines back joined by "\r\n". Here Return is typed at the end and then "третья", so the two
// starting lines become three.
TEST_F(EditorDialogs, EditTextTakesTheTypedLinesOnOk) {
  WhenView<TcommFormView>([](TcommFormView* view) {
    EXPECT_EQ(view->windowTitle(), "Описание файла");
    EXPECT_EQ(view->Box->toPlainText(), "Отчет за год\nвторая строка");
    view->Box->moveCursor(QTextCursor::End);
    QTest::keyClick(view->Box, Qt::Key_Return);
    test::TypeText(view->Box, "третья");
    SaveScreen(view, "edit_text");
    Click(view->BtnOk);
  });
  std::string text = "Отчет за год\r\nвторая строка";
  EXPECT_TRUE(EditText("Описание файла", text));
  EXPECT_EQ(text, "Отчет за год\r\nвторая строка\r\nтретья");

  // Clear followed by Cancel must leave the caller's string untouched. Clear followed by OK, in
  // the next step, writes back the empty text.
  WhenView<TcommFormView>([](TcommFormView* view) {
    Click(view->BtnClear);
    EXPECT_EQ(view->Box->toPlainText(), "");
    Click(view->BtnCancel);
  });
  EXPECT_FALSE(EditText("c", text));
  EXPECT_EQ(text, "Отчет за год\r\nвторая строка\r\nтретья");

  WhenView<TcommFormView>([](TcommFormView* view) {
    Click(view->BtnClear);
    Click(view->BtnOk);
  });
  EXPECT_TRUE(EditText("c", text));
  EXPECT_EQ(text, "");
}

// Uses RepGridTest for its Load, Cell and grid helpers, and installs the dialog views just as
// EditorDialogs does.
class SelectRowsWindow : public RepGridTest {
 protected:
  static void SetUpTestSuite() { InstallEditorDialogViews(); }
};

TEST_F(SelectRowsWindow, FoundAndTickedRowsShowAfterOk) {
  Load("pnl.xmlm");
  // A caption too long for one line of the list.
  const QString longCaption = QString("Чистая прибыль (убыток) отчетного периода ").repeated(5).trimmed();
  Cell(1, 11).SetText(longCaption.toStdString());
  // Only filled lines are shown in the work mode. Filling cell (3, 6) therefore keeps row 6
  // visible whatever is chosen in the list.
  grid->OnlyFilledLines = true;
  grid->SetWorkMode(wmWork);
  Cell(3, 6).SetText("12");
  WhenView<TfrmSelectRowsView>([&longCaption](TfrmSelectRowsView* view) {
    QListWidgetItem* wrapped = view->List->findItems(longCaption, Qt::MatchExactly).value(0);
    ASSERT_NE(wrapped, nullptr);
    // A wrapped item must be close to twice the height of a one-line item. The 10 pixels allow it
    // to fall a little short of exactly two rows.
    EXPECT_GE(view->List->visualItemRect(wrapped).height(),
              2 * view->List->visualItemRect(view->List->item(0)).height() - 10);
    EXPECT_EQ(view->windowTitle(), "Выберите видимые незаполненные строки");
    EXPECT_FALSE(view->BtnNext->isEnabled());
    EXPECT_FALSE(view->BtnPrev->isEnabled());
    EXPECT_FALSE(view->MiNext->isEnabled());
    ASSERT_GE(view->List->count(), 4);
    EXPECT_EQ(view->List->item(1)->checkState(), Qt::Checked);
    QTest::keyClick(view->EditFind, Qt::Key_A, Qt::NoModifier);
    view->EditFind->clear();
    // Typing the search text moves the current row to the first match, "Прочие доходы", and
    // enables BtnNext. Next then steps to the second match and enables BtnPrev.
    test::TypeText(view->EditFind, "Прочие");
    EXPECT_TRUE(view->BtnNext->isEnabled());
    const int first = view->List->currentRow();
    EXPECT_EQ(view->List->currentItem()->text(), "Прочие доходы");
    Click(view->BtnNext);
    EXPECT_EQ(view->List->currentItem()->text(), "Прочие расходы");
    EXPECT_TRUE(view->BtnPrev->isEnabled());
    // Tick both found rows in the check column.
    for (int row : {first, view->List->currentRow()}) {
      const QRect rect = view->List->visualItemRect(view->List->item(row));
      // The click lands 8 pixels in from the item's left edge, inside the check column, so it
      // toggles the tick instead of only selecting the row.
      QTest::mouseClick(view->List->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 8, rect.center().y()));
      EXPECT_EQ(view->List->item(row)->checkState(), Qt::Checked) << row;
    }
    // A ticked row is drawn bold, so it may need more height.
    const QListWidgetItem* ticked = view->List->item(first);
    // The ticked item's height must match ItemHeight computed for bold text at the viewport's
    // width. This ties the drawn row to the same measuring routine.
    EXPECT_EQ(view->List->visualItemRect(ticked).height(),
              TfrmSelectRowsView::ItemHeight(view->List->font(), ticked->text(), true,
                                             view->List->viewport()->width()));
    SaveScreen(view, "choose_visible_rows");
    Click(view->BtnOk);
  });
  // After OK, each of rows 5 to 11 is visible only if it was found and ticked, or if it is the
  // filled row 6. The ticked rows also get "0" in column 3.
  ChooseVisibleRows(*grid, 5, 5);
  for (int row = 5; row <= 11; ++row) {
    const std::string caption = grid->RepRow(row)->CaptionText();
    const bool found = caption == "Прочие доходы" || caption == "Прочие расходы";
    EXPECT_EQ(grid->RepRow(row)->GetVisible(), found || row == 6) << caption;
    if (found) {
      EXPECT_EQ(Cell(3, row).GetText(), "0");
    }
  }
}

// The tooltip remembers its "no more" tick in a settings file inside a temporary directory, so no
// real settings are touched.
TEST_F(EditorDialogs, TooltipTickedOnceShowsNoMore) {
  test::TempDir dir;
  TSettingsStore store(dir.File("registry.ini"));
  int shown = 0;
  // WhenModal acts on one dialog only. If the second ShowTooltip showed a window, nothing would
  // close it, and shown would not stay at 1.
  WhenView<TfrmTooltipView>([&shown](TfrmTooltipView* view) {
    ++shown;
    EXPECT_EQ(view->windowTitle(), "Информация");
    EXPECT_TRUE(view->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(view->Label->text(), "Незаполненные строки скрыты. Показать их можно командой меню.");
    ASSERT_TRUE(view->CbNoMore->isVisible());
    EXPECT_FALSE(view->CbNoMore->isChecked());
    Click(view->CbNoMore);
    SaveScreen(view, "tooltip");
    Click(view->BtnOk);
  });
  ShowTooltip("hiddenLines", "Незаполненные строки скрыты. Показать их можно командой меню.", &store);
  ShowTooltip("hiddenLines", "Незаполненные строки скрыты. Показать их можно командой меню.", &store);
  EXPECT_EQ(shown, 1);
  // Ticking CbNoMore and pressing OK stores "1" under kTooltipKey for the tooltip's key. The
  // second call reads that value and shows nothing.
  EXPECT_EQ(store.ReadString(kTooltipKey, "hiddenLines"), "1");

  // With an empty key there is nothing to remember, so the checkbox is hidden.
  WhenView<TfrmTooltipView>([](TfrmTooltipView* view) {
    EXPECT_FALSE(view->CbNoMore->isVisible());
    Click(view->BtnOk);
  });
  ShowTooltip("", "Без флага", &store);
}

// AssertionDetails gives a fixed formula followed by the assertion's name in brackets. TestFormula
// refuses any formula containing "!" and returns an empty string otherwise. The chooser takes the
// empty string as acceptance, as the corrected formula below shows.
class FakeFormulas : public IFormulaService {
 public:
  std::string AssertionDetails(const std::string& assertion) override {
    return "$Revenue - $CostOfSales = $GrossProfit\r\n(" + assertion + ")";
  }
  std::string TestFormula(const std::string& formula) override {
    return formula.find("!") != std::string::npos ? "Неизвестный символ \"!\" в позиции 7" : "";
  }
};

// The refusal's message box is modal within the modal chooser. WhenShown is therefore armed before
// the first OK click, because that click does not return until the box closes. The correction and
// the second OK happen inside the box's handler, after the box is accepted.
TEST_F(EditorDialogs, RecalcFormulaRefusesARejectedOwnFormula) {
  FakeFormulas service;
  std::string chosen = "DEM_PNL_GROSS";
  std::string own;
  std::string note;
  std::vector<std::string> refusals;
  WhenView<TselectAssertionView>([&refusals](TselectAssertionView* view) {
    EXPECT_EQ(view->windowTitle(), "Выбор формулы пересчета");
    EXPECT_EQ(view->Headline->text(), "Выберите формулу пересчета из возможных");
    EXPECT_EQ(view->Tabs->currentIndex(), 0);
    EXPECT_FALSE(view->BtnClear->isVisible());
    EXPECT_FALSE(view->BtnClose->isVisible());
    EXPECT_TRUE(view->Memos[0]->isReadOnly());
    EXPECT_TRUE(view->Memos[0]->toPlainText().startsWith("$Revenue"));
    view->Tabs->setCurrentIndex(1);
    EXPECT_EQ(view->Tabs->tabText(1), "Своя");
    EXPECT_TRUE(view->BtnClear->isVisible());
    EXPECT_TRUE(view->BtnHelp->isVisible());
    EXPECT_TRUE(view->NoteMemo->isVisible());
    view->OwnFormulaMemo->setFocus();
    test::TypeText(view->OwnFormulaMemo, "=110:3!");
    test::TypeText(view->NoteMemo, "выручка без НДС");
    // The help window opened from the chooser is closed straight away. This checks only that
    // BtnHelp opens it while the chooser is showing.
    Click(view->BtnHelp);
    ASSERT_NE(HelpWindow(), nullptr);
    EXPECT_TRUE(HelpWindow()->isVisible());
    HelpWindow()->close();
    WhenShown([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
              [&refusals, view](QWidget* box) {
                auto* message = static_cast<QMessageBox*>(box);
                refusals.push_back(message->windowTitle().toStdString() + "|" + message->text().toStdString());
                message->accept();
                // Still open: the formula is corrected and OK chosen again.
                EXPECT_TRUE(view->isVisible());
                view->OwnFormulaMemo->clear();
                test::TypeText(view->OwnFormulaMemo, "=110:3-120:3");
                SaveScreen(view, "choose_recalc_formula");
                Click(view->BtnOk);
              });
    Click(view->BtnOk);
  });
  // The chosen name, the own formula and the note are all returned by reference. The refusal text
  // comes from FakeFormulas::TestFormula for "=110:3!".
  EXPECT_TRUE(ChooseRecalcFormula(service, {"DEM_PNL_GROSS", "Своя формула"}, chosen, own, note));
  EXPECT_EQ(refusals, (std::vector<std::string>{"Ошибка в формуле|Неизвестный символ \"!\" в позиции 7"}));
  EXPECT_EQ(chosen, "Своя формула");
  EXPECT_EQ(own, "=110:3-120:3");
  EXPECT_EQ(note, "выручка без НДС");

  // One candidate: only "Закрыть", which closes without a choice.
  WhenView<TselectAssertionView>([](TselectAssertionView* view) {
    EXPECT_EQ(view->Headline->text(), "Используется формула пересчета");
    EXPECT_FALSE(view->BtnOk->isVisible());
    EXPECT_FALSE(view->BtnCancel->isVisible());
    ASSERT_TRUE(view->BtnClose->isVisible());
    Click(view->BtnClose);
  });
  EXPECT_FALSE(ChooseRecalcFormula(service, {"DEM_PNL_GROSS"}, chosen, own, note));
  EXPECT_EQ(chosen, "Своя формула");
}

// Starting from an own formula, the chooser opens on its "Своя" tab. The help window is then
// clicked through the window system instead of the widget. That way the test shows whether the
// modal chooser blocks input to it.
TEST_F(EditorDialogs, HelpOpenedFromTheFormulaChooserClosesWithItsOk) {
  FakeFormulas service;
  std::string chosen = "Своя формула";
  std::string own = "=110:3";
  std::string note;
  WhenView<TselectAssertionView>([](TselectAssertionView* view) {
    ASSERT_EQ(view->Tabs->tabText(view->Tabs->currentIndex()), "Своя");
    Click(view->BtnHelp);
    ThelpFrmView* help = HelpWindow();
    ASSERT_NE(help, nullptr);
    ASSERT_TRUE(help->isVisible());
    EXPECT_EQ(help->windowTitle(), "Подсказка");
    // Clicked as the user clicks: through the window, where a window that
    // the modal chooser blocks takes no input.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(help));
    QApplication::processEvents();
    // A whole-screen grab records how the help window sits over the chooser. It is skipped when
    // the window has no screen.
    if (QScreen* screen = help->screen()) {
      QDir().mkpath(QString(TARQ_BINARY_DIR) + "/screens");
      EXPECT_TRUE(screen->grabWindow(0).save(QString(TARQ_BINARY_DIR) + "/screens/help_over_chooser.png"));
    }
    // help->BtnOk->mapTo(help, …) gives the button's centre in the top-level widget's coordinates.
    // These are also the coordinates of its window handle.
    QTest::mouseClick(help->windowHandle(), Qt::LeftButton, {},
                      help->BtnOk->mapTo(help, help->BtnOk->rect().center()));
    EXPECT_FALSE(help->isVisible());
    // The chooser goes on as before.
    EXPECT_TRUE(view->isVisible());
    Click(view->BtnCancel);
  });
  EXPECT_FALSE(ChooseRecalcFormula(service, {"DEM_PNL_GROSS", "Своя формула"}, chosen, own, note));
  EXPECT_EQ(own, "=110:3");
}

// ShowHelpTopic returns at once because the help window is not modal. A second call reuses the
// same window object instead of making a new one.
TEST_F(EditorDialogs, HelpShowsTheFormulasTopicWithoutWaiting) {
  ShowHelpTopic("formulas");
  ThelpFrmView* help = HelpWindow();
  ASSERT_NE(help, nullptr);
  ASSERT_TRUE(help->isVisible());
  EXPECT_FALSE(help->isModal());
  EXPECT_EQ(help->windowTitle(), "Подсказка");
  EXPECT_TRUE(help->Text->toPlainText().contains("round"));
  SaveScreen(help, "help_formulas");
  Click(help->BtnOk);
  EXPECT_FALSE(help->isVisible());
  ShowHelpTopic("formulas");
  EXPECT_EQ(HelpWindow(), help);
  help->close();
}

// LogWindow exists before anything is logged, and it starts hidden. The first ShowLog sets the
// caption and the first line, and the calls with an empty caption add lines. After three steps the
// text holds four lines joined by three breaks, and the progress bar reads 3.
TEST_F(EditorDialogs, LogGrowsWithProgressAndClosesEmpty) {
  TlogFormView* window = LogWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->isVisible());
  ShowLog("Копирование данных", "/home/user/xbrl-reps -> /srv/xbrl-reps", 3);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), "Копирование данных");
  EXPECT_TRUE(window->Progress->isVisible());
  for (int step = 1; step <= 3; ++step)
    ShowLog("", "Период 31.12.202" + std::to_string(step) + " скопирован", step);
  EXPECT_EQ(window->Progress->value(), 3);
  EXPECT_EQ(window->Log->toPlainText().count('\n'), 3);
  SaveScreen(window, "log");
  // Closing the window clears both the view's text and the model's lines, so the next log starts
  // empty.
  Click(window->BtnClose);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->Log->toPlainText(), "");
  EXPECT_TRUE(logForm().Lines().empty());

  // A new log without progress.
  ShowLog("Дублирование псевдонимов", "Псевдоним \"A\" дублируется для строк [5,8]", 0);
  EXPECT_FALSE(window->Progress->isVisible());
  EXPECT_EQ(window->Log->toPlainText(), "Псевдоним \"A\" дублируется для строк [5,8]");
  window->close();
  EXPECT_FALSE(logForm().Visible());
}


// The log must stay usable while a modal dialog runs. Its window becomes transient for that
// dialog, and it must keep that owner while a message box it owns is open.
TEST_F(EditorDialogs, TheLogStaysUsableOverAModalWindowAndOwnsItsMessageBoxes) {
  TlogFormView* window = LogWindow();
  ASSERT_NE(window, nullptr);
  QDialog modal;
  modal.setWindowTitle("Подготовка отчета к отправке");
  bool checked = false;
  // The single-shot timer fires once modal.exec has started its loop. The work below therefore
  // runs while the modal dialog is up.
  QTimer::singleShot(0, &modal, [&] {
    // Work under the modal window writes the log: the log belongs to that
    // window, which therefore does not block it.
    ShowLog("Протокол", "Начало операции.", 0);
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowHandle()->transientParent(), modal.windowHandle());
    // A message box the log owns blocks the rest; the log does not become
    // the box's own (a loop of owners would hang the program).
    QMessageBox box(QMessageBox::Information, "Информация", "Операция выполнена.", QMessageBox::Ok,
                    window);
    // This runs inside box.exec, so it checks the log's owner while the log's own message box is
    // open. It then accepts the box so exec returns.
    QTimer::singleShot(0, &box, [&] {
      EXPECT_EQ(window->windowHandle()->transientParent(), modal.windowHandle());
      checked = true;
      box.accept();
    });
    box.exec();
    window->close();
    modal.reject();
  });
  // This returns after modal.reject in the timer's work. checked proves that the nested box's
  // handler actually ran.
  modal.exec();
  EXPECT_TRUE(checked);
  // The modal window gone, the log is nobody's.
  EXPECT_EQ(window->windowHandle()->transientParent(), nullptr);
}

}  // namespace
}  // namespace tarq
