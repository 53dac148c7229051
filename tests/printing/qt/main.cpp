// Test main with the Qt application that fonts and printers need, on the
// offscreen platform unless another is asked for.
#include <QApplication>

#include <gtest/gtest.h>

#include "platform/qt/qttranslations.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  // Qt speaks Russian here as it does in the program, so that the windows
  // and their screenshots read as the user sees them.
  tarq::InstallQtTranslations();
  return RUN_ALL_TESTS();
}
