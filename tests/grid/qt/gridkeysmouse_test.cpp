// The real grid in its window driven by keys and the mouse as a user drives
// it: moves over merged and hidden cells, Shift-selection, Page Down,
// Home and End, Delete, and a column border dragged in the header.
#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tarq
