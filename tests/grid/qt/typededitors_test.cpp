// The typed cell editors on the real window, on the offscreen platform:
// each opened over a cell of a demo form in a stand-in report grid, typed
// into with Qt key and mouse events and committed; the list editor's
// drop-down and the interval dialog driven to a result. The list editor and
// the dialog are kept as PNG files in <build>/screens for a person to look
// at.
#include <QApplication>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "grid/qt/fastgridpickers.h"
#include "grid/qt/fastgridwidget.h"
#include "grid/qt/intervaleditorform.h"
#include "grid/typededitors.h"
#include "tests/grid/demoform.h"
#include "tests/grid/qt/gridwindow.h"
#include "tests/grid/reportgrid.h"

namespace tarq {
namespace {

void KeepPicture(const QPixmap& picture, const char* name) {
  const QString folder = QString::fromUtf8(TARQ_BINARY_DIR) + "/screens";
  QDir().mkpath(folder);
  EXPECT_TRUE(picture.save(folder + "/" + name)) << name;
}

// Events handled, closed editors deleted.
void Settle() {
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::processEvents();
}

class TypedEditorWindowTest : public ::testing::Test {
 protected:
  // form shown in the window; editors of class TEditor.
  void Show(const char* form) {
    grid.LoadFromXMLFile(DemoForm(form));
    ASSERT_TRUE(ShowGridWindow(grid, window, widget, other));
    window.resize(900, 500);
    QApplication::processEvents();
  }
  template <class TEditor>
  void Use() {
    grid.MakeEditor = [](int, int) { return std::make_unique<TEditor>(); };
  }
  // The centre of cell (col, row) in the grid's window.
  QPoint CellCentre(int col, int row) {
    const TPixelRect r = grid.GetEditorRect(TRect{col, row, col, row});
    return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  void DoubleClick(int col, int row) {
    QTest::mouseClick(widget->viewport(), Qt::LeftButton, {}, CellCentre(col, row));
    QTest::mouseDClick(widget->viewport(), Qt::LeftButton, {}, CellCentre(col, row));
  }
  template <class TWidget>
  TWidget* Shown() {
    for (TWidget* edit : widget->viewport()->findChildren<TWidget*>())
      if (edit->isVisible() && edit->parentWidget() == widget->viewport()) return edit;
    return nullptr;
  }
  std::string Value(int col, int row) { return grid.Cell(col, row).GetText(); }
  // The "..." button of the open editor.
  QToolButton* DotsButton() {
    for (QToolButton* button : widget->viewport()->findChildren<QToolButton*>())
      if (button->isVisible() && button->text() == "...") return button;
    return nullptr;
  }

  TTestRepGrid grid;
  QWidget window;
  TFastGridWidget* widget = nullptr;
  QLineEdit* other = nullptr;
};

// The amounts of the balance sheet (column 3, rows 7 to 15): each numeric
// editor takes what its rule lets through.
TEST_F(TypedEditorWindowTest, NumericEditorsTakeTheirKeysOnADemoAmount) {
  Show("bal.xmlm");
  struct TCase {
    std::function<std::unique_ptr<IFastInplaceEditor>()> make;
    const char* typed;
    const char* stored;
  };
  const TCase cases[] = {
      // Separators out of place are refused; a letter is taken as typed,
      // for the cell to keep and mark.
      {[] { return std::make_unique<TFastIntEditor>(); }, "-12.5,x", "-125x"},
      {[] { return std::make_unique<TFastFloat1Editor>(); }, "12,345", "12.3"},
      {[] { return std::make_unique<TFastFloat2Editor>(); }, "-1-2,345", "-12.34"},
      {[] { return std::make_unique<TFastFloat3Editor>(); }, "7.12345", "7.123"},
      {[] { return std::make_unique<TFastFloat4Editor>(); }, "7.12345", "7.1234"},
      {[] { return std::make_unique<TFastFloat5Editor>(); }, "7.123456", "7.12345"},
      {[] { return std::make_unique<TFastFloat6Editor>(); }, "0.1234567", "0.123456"},
      {[] { return std::make_unique<TFastFloat20Editor>(); }, "1.5..5", "1.55"},
      {[] { return std::make_unique<TFastFloatUnlimEditor>(); }, "1,2,3.4.5", "1,2,3.45"},
  };
  int row = 7;
  for (const TCase& c : cases) {
    grid.MakeEditor = [&c](int, int) { return c.make(); };
    grid.SetCursorCell(TPoint{3, row});
    // The first key opens the editor over the cell, the rest go to it.
    QTest::keyClicks(widget, QString::fromUtf8(c.typed).left(1));
    QLineEdit* edit = Shown<QLineEdit>();
    ASSERT_NE(edit, nullptr) << c.typed;
    EXPECT_TRUE(edit->alignment() & Qt::AlignRight);
    QTest::keyClicks(edit, QString::fromUtf8(c.typed).mid(1));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(grid.GetEditor(), nullptr);
    EXPECT_EQ(Value(3, row), c.stored) << c.typed;
    Settle();
    row = row == 11 ? 13 : row + 1;
  }
}

TEST_F(TypedEditorWindowTest, TheDateEditorTakesTypedDigitsAndTheCalendar) {
  Show("rcv.xmlm");
  Use<TFastDateEditor>();
  grid.Period = "31.12.2024";
  // Due date of the first debtor: column 4, row 5. Typed digits fill day,
  // month and year.
  grid.SetCursorCell(TPoint{4, 5});
  QTest::keyClick(widget, Qt::Key_1);
  auto* edit = Shown<QDateTimeEdit>();
  ASSERT_NE(edit, nullptr);
  QTest::keyClicks(edit, "5032021");
  EXPECT_EQ(edit->text(), "15.03.2021");
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(Value(4, 5), "15.03.2021");
  Settle();

  // A double click opens the calendar at the cell's date; the next day,
  // taken with Enter in the calendar and then in the editor.
  DoubleClick(4, 5);
  edit = Shown<QDateTimeEdit>();
  ASSERT_NE(edit, nullptr);
  auto* control = dynamic_cast<TFastDateControl*>(dynamic_cast<TFastInplaceEditor*>(grid.GetEditor())->Control());
  ASSERT_NE(control, nullptr);
  QCalendarWidget* calendar = control->Calendar();
  ASSERT_NE(calendar, nullptr);
  ASSERT_TRUE(calendar->isVisible());
  EXPECT_EQ(calendar->selectedDate(), QDate(2021, 3, 15));
  QWidget* days = calendar->focusWidget() ? calendar->focusWidget() : calendar;
  QTest::keyClick(days, Qt::Key_Right);
  QTest::keyClick(days, Qt::Key_Return);
  EXPECT_FALSE(calendar->isVisible());
  EXPECT_EQ(edit->date(), QDate(2021, 3, 16));
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(Value(4, 5), "16.03.2021");
  Settle();

  // An empty cell shows the default period; Esc leaves it empty.
  grid.SetCursorCell(TPoint{4, 6});
  DoubleClick(4, 6);
  edit = Shown<QDateTimeEdit>();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->date(), QDate(2024, 12, 31));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);  // the calendar
  QTest::keyClick(edit, Qt::Key_Escape);
  EXPECT_EQ(grid.GetEditor(), nullptr);
  EXPECT_EQ(Value(4, 6), "");
}

TEST_F(TypedEditorWindowTest, TheListEditorDropsTheDictionaryDownAndStoresTheKey) {
  Show("bal.xmlm");
  Use<TFastListEditor>();
  // The legal form: column 3, row 3, list OPF shown by its names.
  grid.Dictionaries["OPF"] = std::make_shared<TTestDictionary>(std::vector<std::string>{
      "01=Общество с ограниченной ответственностью", "02=Акционерное общество", "03=Производственный кооператив"});
  TTestRepRange& cell = grid.Cell(3, 3);
  cell.List = "OPF";
  cell.DictMap = "@;*";
  grid.SetCursorCell(TPoint{3, 3});
  QTest::keyClick(widget, Qt::Key_Space);
  auto* edit = Shown<QLineEdit>();
  ASSERT_NE(edit, nullptr);
  auto* control = dynamic_cast<TFastListControl*>(dynamic_cast<TFastInplaceEditor*>(grid.GetEditor())->Control());
  ASSERT_NE(control, nullptr);
  TPopupListbox* list = control->DropDownList();
  ASSERT_TRUE(list->isVisible());
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->currentRow(), 0);
  QTest::keyClick(edit, Qt::Key_Down);
  EXPECT_EQ(list->currentRow(), 1);
  EXPECT_EQ(edit->text(), QString::fromUtf8("Акционерное общество"));
  // Directly below the editor, at least as wide, every name in full.
  EXPECT_EQ(list->geometry().top(), edit->mapToGlobal(QPoint(0, edit->height())).y());
  EXPECT_GE(list->width(), edit->width());
  for (int row = 0; row < list->count(); ++row)
    EXPECT_LT(list->fontMetrics().horizontalAdvance(list->item(row)->text()) + 4,
              std::min(list->visualItemRect(list->item(row)).right(), list->viewport()->width()));
  {
    QPixmap picture = window.grab();
    QPainter painter(&picture);
    painter.drawPixmap(list->mapToGlobal(QPoint(0, 0)) - window.mapToGlobal(QPoint(0, 0)), list->grab());
    painter.end();
    KeepPicture(picture, "list_editor.png");
  }
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_FALSE(list->isVisible());
  Settle();  // the posted Enter
  EXPECT_EQ(grid.GetEditor(), nullptr);
  EXPECT_EQ(Value(3, 3), "02");
  EXPECT_EQ(grid.GetCursorCell(), (TPoint{3, 4}));

  // A click on a name in the list chooses it.
  DoubleClick(3, 3);
  ASSERT_NE(grid.GetEditor(), nullptr);
  control = dynamic_cast<TFastListControl*>(dynamic_cast<TFastInplaceEditor*>(grid.GetEditor())->Control());
  list = control->DropDownList();
  ASSERT_TRUE(list->isVisible());
  EXPECT_EQ(list->currentRow(), 1);
  const QRect third = list->visualItemRect(list->item(2));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, third.center());
  Settle();
  EXPECT_EQ(grid.GetEditor(), nullptr);
  EXPECT_EQ(Value(3, 3), "03");

  // Esc keeps the value.
  DoubleClick(3, 3);
  edit = Shown<QLineEdit>();
  ASSERT_NE(edit, nullptr);
  QTest::keyClick(edit, Qt::Key_Up);
  QTest::keyClick(edit, Qt::Key_Escape);
  Settle();
  EXPECT_EQ(grid.GetEditor(), nullptr);
  EXPECT_EQ(Value(3, 3), "03");
}

TEST_F(TypedEditorWindowTest, TheButtonEditorTakesTypingAndItsButtonPicks) {
  Show("bal.xmlm");
  Use<TFastBtnEditor>();
  auto dict = std::make_shared<TTestDictionary>(std::vector<std::string>{"Ромашка", "Лютик"});
  dict->Choice = "Лютик";
  grid.Dictionaries["ORG"] = dict;
  // The company's name: column 3, row 2.
  TTestRepRange& cell = grid.Cell(3, 2);
  cell.List = "ORG";
  cell.ListCap = "Организации";
  cell.DictMap = "@";
  grid.SetCursorCell(TPoint{3, 2});
  QTest::keyClick(widget, Qt::Key_R);
  auto* edit = Shown<QPlainTextEdit>();
  ASSERT_NE(edit, nullptr);
  QTest::keyClicks(edit, "omashka");
  QToolButton* button = DotsButton();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->geometry().right(), edit->geometry().right());
  EXPECT_EQ(button->geometry().top(), edit->geometry().top());
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(Value(3, 2), "romashka");
  Settle();

  DoubleClick(3, 2);
  button = DotsButton();
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(dict->Asked, "ORG|1|Организации|romashka");
  EXPECT_EQ(Value(3, 2), "Лютик");
  edit = Shown<QPlainTextEdit>();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->toPlainText(), QString::fromUtf8("Лютик"));
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(Value(3, 2), "Лютик");
}

TEST_F(TypedEditorWindowTest, TheIntervalEditorsButtonRunsTheDialog) {
  Show("pnl.xmlm");
  Use<TFastIntervalEditor>();
  InstallQtIntervalEditor();
  grid.Period = "31.12.2024";
  grid.Cell(3, 5).SetText("01.01.2024-31.03.2024");
  DoubleClick(3, 5);
  QToolButton* button = DotsButton();
  ASSERT_NE(button, nullptr);

  // In the dialog: the calendars show the text's dates; a later end day
  // picked in the end calendar rewrites the text; OK takes it.
  bool seen = false;
  QTimer::singleShot(0, [&] {
    TIntervalEditorForm& form = TIntervalEditorForm::Instance();
    if (!form.isVisible()) return;
    seen = true;
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Интервал дат"));
    EXPECT_EQ(form.MonthCalendar1->selectedDate(), QDate(2024, 1, 1));
    EXPECT_EQ(form.MonthCalendar2->selectedDate(), QDate(2024, 3, 31));
    EXPECT_EQ(form.DateTimePicker2->date(), QDate(2024, 3, 31));
    EXPECT_EQ(form.ed->selectedText().toStdString(), "01.01.2024-31.03.2024");
    form.DateTimePicker2->setCurrentSection(QDateTimeEdit::DaySection);
    QTest::keyClick(form.DateTimePicker2, Qt::Key_Down);
    EXPECT_EQ(form.ed->text().toStdString(), "01.01.2024-30.03.2024");
    EXPECT_EQ(form.MonthCalendar2->selectedDate(), QDate(2024, 3, 30));
    // Typed into the text, the dates follow.
    form.ed->selectAll();
    QTest::keyClicks(form.ed, "01.04.2024-30.06.2024");
    EXPECT_EQ(form.MonthCalendar1->selectedDate(), QDate(2024, 4, 1));
    EXPECT_EQ(form.DateTimePicker2->date(), QDate(2024, 6, 30));
    QApplication::processEvents();
    KeepPicture(form.grab(), "interval_editor.png");
    QTest::mouseClick(form.OkButton, Qt::LeftButton);
  });
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(seen);
  EXPECT_EQ(Value(3, 5), "01.04.2024-30.06.2024");

  // Cancel leaves the text.
  QTimer::singleShot(0, [&] {
    TIntervalEditorForm& form = TIntervalEditorForm::Instance();
    QTest::keyClicks(form.ed, "junk");
    QTest::mouseClick(form.CancelButton, Qt::LeftButton);
  });
  QTest::mouseClick(button, Qt::LeftButton);
  auto* edit = Shown<QPlainTextEdit>();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->toPlainText(), "01.04.2024-30.06.2024");
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(Value(3, 5), "01.04.2024-30.06.2024");
  SetIntervalEditorHandler(nullptr);
}

// While the dictionary's window or the interval dialog is up, the focus goes
// to another control: the grid ends the edit, the editor's widgets go, and
// the pick, when it comes back, is stored in its cell all the same.
TEST_F(TypedEditorWindowTest, APickGoesIntoItsCellWhenTheFocusLeftTheEditorMeanwhile) {
  Show("pnl.xmlm");
  grid.Period = "31.12.2024";
  auto dict = std::make_shared<TTestDictionary>(std::vector<std::string>{"01=ООО", "02=АО"});
  dict->Choice = "02";
  grid.Dictionaries["OPF"] = dict;
  TTestRepRange& button = grid.Cell(3, 4);
  button.List = "OPF";
  button.DictMap = "@";
  button.SetText("01");
  grid.Cell(3, 5).SetText("01.01.2024-31.03.2024");
  const auto focusLeaves = [this] {
    other->setFocus(Qt::OtherFocusReason);
    Settle();
    EXPECT_EQ(grid.GetEditor(), nullptr);
  };
  dict->WhileShown = focusLeaves;
  const TIntervalEditorHandler dialog = SetIntervalEditorHandler([&](std::string& text, TDateTime defaultDate) {
    focusLeaves();
    QTimer::singleShot(0, [] {
      TIntervalEditorForm& form = TIntervalEditorForm::Instance();
      form.ed->setText("01.04.2024-30.06.2024");
      QTest::mouseClick(form.OkButton, Qt::LeftButton);
    });
    return TIntervalEditorForm::Instance().Execute(text, defaultDate);
  });
  struct TCase {
    std::function<std::unique_ptr<IFastInplaceEditor>()> make;
    int row;
    const char* picked;
  };
  const TCase cases[] = {
      {[] { return std::make_unique<TFastBtnEditor>(); }, 4, "02"},
      {[] { return std::make_unique<TFastIntervalEditor>(); }, 5, "01.04.2024-30.06.2024"},
  };
  for (const TCase& c : cases) {
    grid.MakeEditor = [&c](int, int) { return c.make(); };
    grid.SetCursorCell(TPoint{3, c.row});
    widget->setFocus();
    DoubleClick(3, c.row);
    QToolButton* dots = DotsButton();
    ASSERT_NE(dots, nullptr) << c.picked;
    QTest::mouseClick(dots, Qt::LeftButton);
    Settle();
    EXPECT_EQ(grid.GetEditor(), nullptr) << c.picked;
    EXPECT_EQ(Value(3, c.row), c.picked);
    EXPECT_EQ(DotsButton(), nullptr) << c.picked;
  }
  SetIntervalEditorHandler(dialog);
}

TEST_F(TypedEditorWindowTest, TheAspectsEditorEditsTheConceptOfAnAmount) {
  Show("bal.xmlm");
  Use<TXBRLAspectsEditor>();
  TTestRepRange& cell = grid.Cell(3, 7);
  cell.Type = itInteger;
  cell.Aspect = "dem:FixedAssets";
  DoubleClick(3, 7);
  auto* edit = Shown<QLineEdit>();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text(), "dem:FixedAssets");
  QTest::keyClicks(edit, "dem:Cash");
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(cell.Aspect, "dem:Cash");
  EXPECT_EQ(Value(3, 7), "");
}

}  // namespace
}  // namespace tarq
