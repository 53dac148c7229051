// Test main with the Qt application that the grid's window, fonts and
// painting need, on the offscreen platform unless another is asked for.
#include <QApplication>

#include <gtest/gtest.h>

#include "grid/qt/qtscreencanvas.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  tarq::InstallQtScreenCanvas();
  return RUN_ALL_TESTS();
}
