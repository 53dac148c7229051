// The real grid in its window driven by keys and the mouse as a user drives
// it: moves over merged and hidden cells, Shift-selection, Page Down,
// Home and End, Delete, and a column border dragged in the header.
#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "grid/fastgrid.h"
#include "grid/range.h"
#include "tests/grid/qt/gridwindow.h"

namespace tarq {
namespace {

using GridKeysMouseTest = GridWindowTest<TFastGrid>;

TPoint Cursor(const TFastGrid& grid) { return grid.GetCursorCell(); }

void Move(QWidget* area, QPoint at) {
  QMouseEvent move(QEvent::MouseMove, QPointF(at), area->mapToGlobal(QPointF(at)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(area, &move);
}

void Drag(QWidget* area, QPoint at) {
  QMouseEvent move(QEvent::MouseMove, QPointF(at), area->mapToGlobal(QPointF(at)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(area, &move);
}

TEST_F(GridKeysMouseTest, ArrowsStepOverMergedAndHiddenCells) {
  static_cast<TFastRange*>(grid.ObtainRange(TRect{2, 2, 4, 2}))->SetText("merged");
  grid.SetRowVisibility(4, "0");
  grid.SetColVisible(6, false);
  grid.GoToCell(2, 1);
  QTest::keyClick(widget, Qt::Key_Right);
  EXPECT_EQ(Cursor(grid), (TPoint{2, 2}));
  EXPECT_EQ(grid.GetSelectionRect(), (TRect{2, 2, 4, 2}));
  QTest::keyClick(widget, Qt::Key_Right);
  EXPECT_EQ(Cursor(grid), (TPoint{5, 2}));
  QTest::keyClick(widget, Qt::Key_Down);
  QTest::keyClick(widget, Qt::Key_Down);
  EXPECT_EQ(Cursor(grid), (TPoint{5, 5}));
  QTest::keyClick(widget, Qt::Key_Right);
  EXPECT_EQ(Cursor(grid), (TPoint{7, 5}));
  QTest::keyClick(widget, Qt::Key_Left);
  EXPECT_EQ(Cursor(grid), (TPoint{5, 5}));
  QTest::keyClick(widget, Qt::Key_Up);
  EXPECT_EQ(Cursor(grid), (TPoint{5, 3}));
  // Into the merged range from below, and Left out of it from its middle.
  grid.GoToCell(3, 3);
  QTest::keyClick(widget, Qt::Key_Up);
  EXPECT_EQ(Cursor(grid), (TPoint{3, 2}));
  QTest::keyClick(widget, Qt::Key_Left);
  EXPECT_EQ(Cursor(grid), (TPoint{1, 2}));
}

TEST_F(GridKeysMouseTest, ShiftExtendsTheSelectionAndHomeEndAndPageDownMoveTheCursor) {
  // Keys put the selection's anchor where they leave the cursor.
  grid.GoToCell(2, 3);
  QTest::keyClick(widget, Qt::Key_Down);
  QTest::keyClick(widget, Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(widget, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(grid.GetSelectionRect(), (TRect{3, 3, 4, 4}));
  EXPECT_EQ(Cursor(grid), (TPoint{3, 3}));
  QTest::keyClick(widget, Qt::Key_End, Qt::ShiftModifier);
  EXPECT_EQ(grid.GetSelectionRect(), (TRect{3, 3, grid.GetMaxCol(), 4}));
  QTest::keyClick(widget, Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier);
  EXPECT_EQ(grid.GetSelectionRect(), (TRect{3, 3, grid.GetMaxCol(), grid.GetMaxRow()}));
  EXPECT_EQ(Cursor(grid), (TPoint{3, 3}));

  // A key without Shift starts the next selection at the cursor.
  QTest::keyClick(widget, Qt::Key_End);
  EXPECT_EQ(Cursor(grid), (TPoint{grid.GetMaxCol(), 3}));
  EXPECT_EQ(grid.GetSelectionRect(), (TRect{grid.GetMaxCol(), 3, grid.GetMaxCol(), 3}));
  QTest::keyClick(widget, Qt::Key_Home);
  EXPECT_EQ(Cursor(grid), (TPoint{1, 3}));
  QTest::keyClick(widget, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(Cursor(grid), (TPoint{1, 1}));
  EXPECT_EQ(grid.GetView().FirstScrollCol(), 1);

  const int lastShown = grid.GetView().LastScrollRow();
  QTest::keyClick(widget, Qt::Key_PageDown);
  EXPECT_GT(grid.GetView().FirstScrollRow(), lastShown);
  EXPECT_EQ(Cursor(grid), (TPoint{1, grid.GetView().LastScrollRow()}));
  QTest::keyClick(widget, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(Cursor(grid), (TPoint{1, grid.GetMaxRow()}));
  QTest::keyClick(widget, Qt::Key_PageDown);
  EXPECT_EQ(Cursor(grid), (TPoint{1, grid.GetMaxRow()}));
}

TEST_F(GridKeysMouseTest, DeleteClearsTheSelectionUnlessReadOnly) {
  static_cast<TFastRange*>(grid.ObtainRange(TRect{2, 2, 2, 2}))->SetText("a");
  static_cast<TFastRange*>(grid.ObtainRange(TRect{3, 2, 3, 2}))->SetText("b");
  grid.GoToCell(2, 2);
  QTest::keyClick(widget, Qt::Key_Right, Qt::ShiftModifier);
  grid.ReadOnly = true;
  QTest::keyClick(widget, Qt::Key_Delete);
  EXPECT_EQ(grid.RangeAt(TPoint{2, 2})->GetText(), "a");
  grid.ReadOnly = false;
  grid.GoToCell(2, 2);
  QTest::keyClick(widget, Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(widget, Qt::Key_Delete);
  EXPECT_EQ(grid.RangeAt(TPoint{2, 2})->GetText(), "");
  EXPECT_EQ(grid.RangeAt(TPoint{3, 2})->GetText(), "");
}

TEST_F(GridKeysMouseTest, AColumnBorderDraggedInTheHeaderSetsTheWidth) {
  QWidget* area = widget->viewport();
  // Header column 20 wide, columns 64: column 2 ends at x 148.
  Move(area, QPoint(148, 10));
  EXPECT_EQ(grid.GetResizeMode(), 1);
  EXPECT_EQ(area->cursor().shape(), Qt::SplitHCursor);
  QTest::mousePress(area, Qt::LeftButton, {}, QPoint(148, 10));
  Drag(area, QPoint(170, 12));
  Drag(area, QPoint(178, 12));
  // The guide shows the size the release will give.
  const QImage shot = area->grab().toImage();
  EXPECT_EQ(shot.pixelColor(178, 200), QColor(Qt::red));
  QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(178, 12));
  EXPECT_EQ(grid.GetColWidth(2), 94);
  EXPECT_EQ(grid.GetResizeMode(), 0);
  // Away from borders the pointer is the plain one again.
  Move(area, QPoint(120, 10));
  EXPECT_EQ(area->cursor().shape(), Qt::ArrowCursor);

  // A row border dragged in the row header.
  Move(area, QPoint(10, 44));
  EXPECT_EQ(grid.GetResizeMode(), 2);
  QTest::mousePress(area, Qt::LeftButton, {}, QPoint(10, 44));
  Drag(area, QPoint(10, 60));
  QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(10, 60));
  EXPECT_EQ(grid.GetRowHeight(1), 40);
}


// The cell framed is the cell the keys edit, whatever moved it: a click on a
// cell no key may edit (a read-only grid), the keys, a selection set from
// outside, a lost cursor and the move that ends it. After every step the
// outline drawn and the cursor's frame stand on the cursor's cell. What no
// cell takes (typed on a read-only grid, or with the cursor lost) is said
// with the cell it was typed on, never dropped; on a read-only grid Return
// moves the cursor as on any other.
TEST_F(GridKeysMouseTest, TheFramedCellIsTheCellTheKeysEditAfterEveryStep) {
  std::vector<std::string> said;
  grid.OnInputNotTaken = [&](TFastGrid&, TPoint cell, const std::string&, const std::string& typed) {
    said.push_back(std::to_string(cell.X) + "," + std::to_string(cell.Y) + ":" + typed);
  };
  const auto clickCell = [&](TPoint cell) {
    const TPixelRect r = grid.GetCellsWindowRect(TRect{cell.X, cell.Y, cell.X, cell.Y});
    QTest::mouseClick(widget->viewport(), Qt::LeftButton, {}, QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
  };
  const auto expectFramed = [&](TPoint cell) {
    TRect frame, selection;
    EXPECT_EQ(Cursor(grid), cell);
    EXPECT_TRUE(grid.GetCursorFrame(frame));
    EXPECT_EQ(frame, (TRect{cell.X, cell.Y, cell.X, cell.Y}));
    EXPECT_TRUE(grid.GetSelection(selection));
    EXPECT_EQ(selection, frame);
  };
  struct TStep {
    const char* Name;
    std::function<void()> Do;
    // The cell framed after it; (0, 0): none.
    TPoint Framed;
    // Whether the cursor is lost after it (on no cell, nothing framed).
    bool Lost = false;
  };
  const TStep steps[] = {
      {"a click on a read-only grid", [&] {
         grid.ReadOnly = true;
         clickCell({5, 5});
       }, {5, 5}},
      {"keys there open no editor, and are said as Return moves on", [&] {
         QTest::keyClick(widget, Qt::Key_7);
         QTest::keyClick(widget, Qt::Key_8);
         EXPECT_EQ(grid.GetEditor(), nullptr);
         EXPECT_TRUE(said.empty());
         QTest::keyClick(widget, Qt::Key_Return);
         EXPECT_EQ(said, std::vector<std::string>{"5,5:78"});
         const TFastRange* cell = grid.RangeAt(TPoint{5, 5});
         EXPECT_TRUE(cell == nullptr || cell->GetText().empty());
       }, {5, 6}},
      {"Escape drops an entry no cell takes", [&] {
         QTest::keyClick(widget, Qt::Key_4);
         QTest::keyClick(widget, Qt::Key_Escape);
         QTest::keyClick(widget, Qt::Key_Return);
         EXPECT_EQ(said.size(), 1u);
       }, {5, 7}},
      {"the grid writable again: the key edits the framed cell", [&] {
         grid.ReadOnly = false;
         QTest::keyClick(widget, Qt::Key_7);
         ASSERT_NE(grid.GetEditor(), nullptr);
         QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
         EXPECT_EQ(grid.RangeAt(TPoint{5, 7})->GetText(), "7");
       }, {5, 8}},
      {"a selection set from outside", [&] { grid.SetSelection(TRect{2, 2, 3, 3}, true); }, {0, 0}},
      {"the cursor lost", [&] { grid.LoseCursor(); }, {0, 0}, true},
      {"keys on a lost cursor are said, never typed", [&] {
         QTest::keyClick(widget, Qt::Key_1);
         QTest::keyClick(widget, Qt::Key_2);
         QTest::keyClick(widget, Qt::Key_Return);
         QTest::keyClick(widget, Qt::Key_Delete);
         EXPECT_EQ(grid.GetEditor(), nullptr);
         EXPECT_EQ(said, (std::vector<std::string>{"5,5:78", "0,0:12"}));
         // Nothing selected: a command on the selection finds no cell.
         EXPECT_TRUE(IsEmptyRect(grid.GetSelectionRect()));
       }, {0, 0}, true},
      {"a move ends it", [&] { QTest::keyClick(widget, Qt::Key_Right); }, {3, 2}},
      {"lost again, a click ends it on the cell clicked", [&] {
         grid.LoseCursor();
         QTest::keyClick(widget, Qt::Key_3);
         clickCell({4, 7});
         EXPECT_EQ(said, (std::vector<std::string>{"5,5:78", "0,0:12", "0,0:3"}));
       }, {4, 7}},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Name);
    step.Do();
    EXPECT_EQ(grid.CursorLost(), step.Lost);
    if (step.Framed == TPoint{0, 0}) {
      TRect frame, selection;
      // A selection of many cells: the cursor stays in it, on its corner.
      if (!step.Lost) {
        EXPECT_TRUE(grid.GetSelection(selection));
        EXPECT_EQ(Cursor(grid), (TPoint{selection.Left, selection.Top}));
      } else {
        EXPECT_FALSE(grid.GetCursorFrame(frame));
        EXPECT_FALSE(grid.GetSelection(selection));
      }
      continue;
    }
    expectFramed(step.Framed);
  }
  for (int col = 1; col <= 4; ++col)
    for (int row = 1; row <= 4; ++row)
      if (TFastRange* range = grid.RangeAt(TPoint{col, row})) {
        EXPECT_EQ(range->GetText(), "") << col << "," << row;
      }
}

}  // namespace
}  // namespace tarq
