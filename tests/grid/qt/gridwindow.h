// A window for tests of the grid's window: the grid above a line edit (a
// place for the focus to go), shown, active, with the focus on the grid.
#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "grid/qt/fastgridwidget.h"

namespace tarq {

// The grid's window and the line edit are children of window, which frees
// them; grid must outlive window. False when the window did not come up.
inline bool ShowGridWindow(TFastGrid& grid, QWidget& window, TFastGridWidget*& widget, QLineEdit*& other) {
  auto* layout = new QVBoxLayout(&window);
  widget = new TFastGridWidget(grid);
  other = new QLineEdit;
  layout->addWidget(widget);
  layout->addWidget(other);
  window.resize(600, 400);
  window.show();
  window.activateWindow();
  if (!QTest::qWaitForWindowActive(&window)) return false;
  widget->setFocus();
  QApplication::processEvents();
  return true;
}

// A test fixture of grid in such a window.
template <class TGrid>
class GridWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ShowGridWindow(grid, window, widget, other)); }

  // widget and other are destroyed with window, before grid.
  TGrid grid;
  QWidget window;
  TFastGridWidget* widget = nullptr;
  QLineEdit* other = nullptr;
};

}  // namespace tarq
