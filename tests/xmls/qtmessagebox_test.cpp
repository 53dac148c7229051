// The Qt message box behind the message hook: the answer it gives, and the
// window the user was in taking the keyboard back once it is answered.
#include "xmls/qtmessagebox.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>

#include "runtime/messagehook.h"
#include "tests/xmls/widgetdriver.h"

namespace tarq {
namespace {

TEST(QtMessageBox, AnsweredQuestionGivesTheKeyboardBackToTheWindowTheUserWasIn) {
  QMainWindow window;
  int undone = 0;
  QAction* undo = window.addAction("Отменить");
  undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  QObject::connect(undo, &QAction::triggered, [&undone] { ++undone; });
  window.resize(400, 300);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  std::vector<std::string> questions;
  test::AnswerQuestion(questions, QMessageBox::Yes);
  EXPECT_EQ(ShowQtMessageBox(nullptr, "Удалить?", "Подтверждение", kMbYesNo | kMbIconQuestion), kIdYes);
  EXPECT_EQ(questions, std::vector<std::string>{"Подтверждение|Удалить?"});

  // The next key, once the event loop has run, reaches the window's shortcut.
  QApplication::processEvents();
  EXPECT_EQ(QApplication::activeWindow(), &window);
  QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(undone, 1);
}

}  // namespace
}  // namespace tarq
