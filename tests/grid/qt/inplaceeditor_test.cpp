// Editing a cell in place on the real window, on the offscreen platform:
// opened by a typed key and by a double click, typed into, committed with
// Enter, by clicking another control or by turning to another window,
// cancelled with Esc; what each edit leaves in the cell and in the undo log.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grid/fastgrid.h"
#include "grid/inplaceeditor.h"
#include "grid/qt/fastgridwidget.h"
#include "grid/range.h"
#include "tests/grid/loggedvalue.h"
#include "tests/grid/qt/gridwindow.h"

namespace tarq {
namespace {

class InplaceEditorTest : public GridWindowTest<TFastGrid> {
 protected:
  void SetUp() override {
    GridWindowTest::SetUp();
    grid.SetUndoLogEnabled(true);
    grid.ObtainCellRange(1, 1)->SetText("old");
    grid.ObtainCellRange(1, 2)->SetText("keep");
    grid.ObtainCellRange(2, 3)->SetText("text");
    grid.ClearUndoLog();
  }

  // The editor shown over the grid, or nullptr.
  QPlainTextEdit* Shown() {
    for (QPlainTextEdit* edit : widget->viewport()->findChildren<QPlainTextEdit*>())
      if (edit->isVisible()) return edit;
    return nullptr;
  }
  std::string Value(int col, int row) {
    TFastRange* range = grid.RangeAt(TPoint{col, row});
    return range ? range->GetText() : "<none>";
  }
  // Events handled, closed editors deleted.
  static void Settle() {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
};

TEST_F(InplaceEditorTest, ATypedKeyOpensTheEditorAndEnterCommits) {
  QTest::keyClick(widget, Qt::Key_7);
  QPlainTextEdit* editor = Shown();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->toPlainText(), "7");
  EXPECT_TRUE(editor->hasFocus());
  // Over cell (1, 1): x 20..84, y 20..44, less a pixel on each side.
  EXPECT_EQ(editor->geometry(), QRect(21, 21, 63, 23));
  QTest::keyClicks(editor, "25");
  EXPECT_EQ(editor->toPlainText(), "725");
  {
    QApplication::processEvents();
    const QString folder = QString::fromUtf8(TARQ_BINARY_DIR) + "/screens";
    QDir().mkpath(folder);
    EXPECT_TRUE(widget->grab().save(folder + "/fastgrid_editor.png"));
  }

  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_EQ(grid.GetEditor(), nullptr);
  EXPECT_EQ(Value(1, 1), "725");
  EXPECT_EQ(grid.GetCursorCell(), (TPoint{1, 2}));
  Settle();
  EXPECT_EQ(Shown(), nullptr);
  EXPECT_TRUE(widget->viewport()->findChildren<QPlainTextEdit*>().isEmpty());
  EXPECT_EQ(QApplication::focusWidget(), widget);
  // One record, which holds the value before the edit.
  EXPECT_EQ(grid.GetUndoLog().Count(), 1);
  const TLoggedValue logged = LastLoggedValue(grid, TPoint{1, 1});
  EXPECT_EQ(logged.Code, "RC");
  EXPECT_EQ(logged.Rect, (TRect{1, 1, 1, 1}));
  EXPECT_EQ(logged.Text, "old");

  // "." and "Ё" open nothing.
  QTest::keyClick(widget, Qt::Key_Period);
  QKeyEvent yo(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("Ё"));
  QApplication::sendEvent(widget, &yo);
  EXPECT_EQ(grid.GetEditor(), nullptr);
}

TEST_F(InplaceEditorTest, EscapeLeavesTheValueTheCellHad) {
  grid.SetCursorCell(TPoint{1, 2});
  QTest::keyClick(widget, Qt::Key_A);
  QPlainTextEdit* editor = Shown();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->toPlainText(), "a");
  QTest::keyClicks(editor, "bc");
  QTest::keyClick(editor, Qt::Key_Escape);
  EXPECT_EQ(grid.GetEditor(), nullptr);
  EXPECT_EQ(Value(1, 2), "keep");
  EXPECT_EQ(grid.GetCursorCell(), (TPoint{1, 2}));
  EXPECT_FALSE(grid.CanUndo());
  Settle();
  EXPECT_EQ(Shown(), nullptr);
}

TEST_F(InplaceEditorTest, ADoubleClickOpensTheEditorAndLeavingItCommits) {
  // Cell (2, 3): x 84..148, y 68..92. The platform sends the first press
  // and release of a double click as a click.
  QTest::mouseClick(widget->viewport(), Qt::LeftButton, {}, QPoint(110, 80));
  QTest::mouseDClick(widget->viewport(), Qt::LeftButton, {}, QPoint(110, 80));
  EXPECT_EQ(grid.GetCursorCell(), (TPoint{2, 3}));
  QPlainTextEdit* editor = Shown();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->toPlainText(), "text");
  EXPECT_EQ(editor->textCursor().selectedText(), "text");
  // Typing replaces the selected value; a line break comes with Ctrl+Enter.
  QTest::keyClicks(editor, "new");
  QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
  QTest::keyClicks(editor, "line");
  EXPECT_EQ(editor->toPlainText(), "new\nline");
  EXPECT_NE(grid.GetEditor(), nullptr);

  QTest::mouseClick(other, Qt::LeftButton);
  Settle();
  EXPECT_EQ(grid.GetEditor(), nullptr);
  EXPECT_EQ(Value(2, 3), "new\nline");
  EXPECT_EQ(QApplication::focusWidget(), other);
  EXPECT_EQ(Shown(), nullptr);
  const TLoggedValue logged = LastLoggedValue(grid, TPoint{2, 3});
  EXPECT_EQ(logged.Code, "RC");
  EXPECT_EQ(logged.Text, "text");
}

TEST_F(InplaceEditorTest, UpLeavesAThreeLineTextOnlyFromItsFirstLine) {
  grid.ObtainCellRange(1, 5)->SetText("one\ntwo\nthree");
  grid.SetRowHeight(5, 60);
  grid.SetCursorCell(TPoint{1, 5});
  QTest::mouseDClick(widget->viewport(), Qt::LeftButton, {}, QPoint(40, 130));
  QPlainTextEdit* editor = Shown();
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(editor, Qt::Key_Up);
  QTest::keyClick(editor, Qt::Key_Up);
  EXPECT_EQ(editor->textCursor().blockNumber(), 0);
  EXPECT_EQ(grid.GetCursorCell(), (TPoint{1, 5}));
  QTest::keyClick(editor, Qt::Key_Up);
  EXPECT_EQ(grid.GetEditor(), nullptr);
  EXPECT_EQ(grid.GetCursorCell(), (TPoint{1, 4}));
  EXPECT_EQ(Value(1, 5), "one\ntwo\nthree");
}

// The user turns to another window of the program, or to another
// program, in the middle of an entry: the entry ends as on a click
// elsewhere, the value typed in its cell (or said, on a read-only grid
// that takes none), also when the grid's own window is modal; on his
// return the keys go to the grid. A modal window that comes up over the
// grid's (a dialog opened from the edit) leaves the edit open with its
// text.
TEST_F(InplaceEditorTest, TurningToAnotherWindowEndsTheEntryButAModalWindowOverItDoesNot) {
  std::vector<std::string> said;
  grid.OnInputNotTaken = [&](TFastGrid&, TPoint, const std::string&, const std::string& typed) {
    said.push_back(typed);
  };
  struct Case {
    const char* Name;
    // The window turned to: none of the program's (another program's) or
    // one shown for the case, modal or not.
    bool Away;
    Qt::WindowModality AwayModality;
    Qt::WindowModality GridModality;
    bool ReadOnly;
    bool Ends;
  };
  const Case cases[] = {
      {"another window of the program", true, Qt::NonModal, Qt::NonModal, false, true},
      {"another program", false, Qt::NonModal, Qt::NonModal, false, true},
      {"another program, the grid's window modal", false, Qt::NonModal, Qt::ApplicationModal, false, true},
      {"another window, typed on a read-only grid", true, Qt::NonModal, Qt::NonModal, true, true},
      {"a modal window over the grid's", true, Qt::ApplicationModal, Qt::NonModal, false, false},
  };
  int row = 1;
  for (const Case& run : cases) {
    SCOPED_TRACE(run.Name);
    if (window.windowModality() != run.GridModality) {
      window.hide();
      window.setWindowModality(run.GridModality);
      window.show();
    }
    QApplication::setActiveWindow(&window);
    widget->setFocus();
    grid.ReadOnly = run.ReadOnly;
    grid.SetCursorCell(TPoint{1, ++row});
    said.clear();
    QTest::keyClick(widget, Qt::Key_4);
    QTest::keyClicks(QApplication::focusWidget(), "25");
    QPlainTextEdit* editor = Shown();
    ASSERT_EQ(editor != nullptr, !run.ReadOnly);

    QLineEdit away;
    away.setWindowModality(run.AwayModality);
    if (run.Away) away.show();
    QApplication::setActiveWindow(run.Away ? &away : nullptr);
    Settle();
    if (run.Ends) {
      EXPECT_EQ(grid.GetEditor(), nullptr);
      EXPECT_EQ(Shown(), nullptr);
      EXPECT_EQ(Value(1, row), run.ReadOnly ? "<none>" : "425");
      EXPECT_EQ(said, run.ReadOnly ? std::vector<std::string>{"425"} : std::vector<std::string>{});
      away.close();
      QApplication::setActiveWindow(&window);
      EXPECT_EQ(QApplication::focusWidget(), widget);
    } else {
      EXPECT_NE(grid.GetEditor(), nullptr);
      ASSERT_EQ(Shown(), editor);
      EXPECT_EQ(editor->toPlainText(), "425");
      away.close();
      QApplication::setActiveWindow(&window);
      QTest::keyClick(editor, Qt::Key_Return);
      EXPECT_EQ(Value(1, row), "425");
    }
    Settle();
  }
}

// A grid whose editors are one-line edits.
class TOneLineGrid : public TFastGrid {
 public:
  std::unique_ptr<IFastInplaceEditor> CreateEditor(int, int) override {
    return std::make_unique<TFastInplaceEditor>();
  }
};

using OneLineEditorTest = GridWindowTest<TOneLineGrid>;

TEST_F(OneLineEditorTest, AOneLineEditTakesTheCellsAlignmentAndHandsUpAndDownToTheGrid) {
  TFastRange* range = grid.ObtainCellRange(2, 2);
  range->SetText("12");
  range->GetOwnStyle()->SetHAlign(2);
  grid.SetCursorCell(TPoint{2, 2});
  QTest::keyClick(widget, Qt::Key_F2);  // no editor: F2 types nothing
  EXPECT_EQ(grid.GetEditor(), nullptr);
  QTest::mouseClick(widget->viewport(), Qt::LeftButton, {}, QPoint(110, 56));
  QTest::mouseDClick(widget->viewport(), Qt::LeftButton, {}, QPoint(110, 56));
  QLineEdit* editor = nullptr;
  for (QLineEdit* edit : widget->viewport()->findChildren<QLineEdit*>())
    if (edit->isVisible()) editor = edit;
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), "12");
  EXPECT_TRUE(editor->alignment() & Qt::AlignRight);
  QTest::keyClick(editor, Qt::Key_End);
  QTest::keyClicks(editor, "3");
  QTest::keyClick(editor, Qt::Key_Down);
  EXPECT_EQ(grid.GetEditor(), nullptr);
  EXPECT_EQ(grid.GetCursorCell(), (TPoint{2, 3}));
  EXPECT_EQ(range->GetText(), "123");
}

}  // namespace
}  // namespace tarq
