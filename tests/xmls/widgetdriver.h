// Driving dialogs on the offscreen platform as a user does: acting on the
// modal dialog or popup menu that the next step opens, and saving
// screenshots into <build>/screens for a person to look at.
#pragma once

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QVBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/messagehook.h"
#include "xmls/qtmessagebox.h"

namespace tarq::test {

// Runs act on the first widget found (polled from inside the event loop of
// the step that opens it); gives up after a bound.
inline void WhenShown(std::function<QWidget*()> find, std::function<void(QWidget*)> act) {
  auto* timer = new QTimer;
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, tries, find, act] {
    QWidget* widget = find();
    if (widget != nullptr && widget->isVisible()) {
      timer->stop();
      timer->deleteLater();
      act(widget);
      return;
    }
    if (++*tries > 1000) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "nothing opened";
    }
  });
  timer->start(5);
}

// The modal dialog the next step opens.
// A check that fails inside act closes the dialog, so that the step that
// opened it returns and the test fails instead of waiting forever.
inline void WhenModal(std::function<void(QWidget*)> act) {
  WhenShown([] { return QApplication::activeModalWidget(); }, [act](QWidget* modal) {
    act(modal);
    if (::testing::Test::HasFatalFailure() && modal->isVisible()) modal->close();
  });
}

// The popup menu the next step opens.
inline void WhenPopup(std::function<void(QMenu*)> act) {
  WhenShown([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
            [act](QWidget* menu) { act(static_cast<QMenu*>(menu)); });
}

// Message boxes are Qt's while it lives, as in the program with a display.
class TQtMessageBoxes {
 public:
  TQtMessageBoxes() : oldBox_(SetPlatformMessageBox({})) {
    InstallQtMessageBox();
    oldHook_ = SetMessageHook(DefaultMessageBox);
  }
  ~TQtMessageBoxes() {
    SetMessageHook(oldHook_);
    SetPlatformMessageBox(oldBox_);
  }
  TQtMessageBoxes(const TQtMessageBoxes&) = delete;
  TQtMessageBoxes& operator=(const TQtMessageBoxes&) = delete;

 private:
  TMessageHook oldBox_;
  TMessageHook oldHook_;
};

// Lays out an edit dialog as the program's are: its fields, then OK and
// Cancel; the dialog takes the width given.
inline void LayOutEditDialog(QDialog* dialog, QFormLayout* fields, int width) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  auto* layout = new QVBoxLayout(dialog);
  layout->addLayout(fields);
  layout->addWidget(buttons);
  dialog->resize(width, dialog->sizeHint().height());
}

// Types text as key events carrying it; Qt's test keyboard types ASCII only.
inline void TypeText(QWidget* widget, const QString& text) {
  for (const QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(widget, &release);
  }
}

// Answers the question box the next step opens with button, after noting
// its caption and text ("caption|text") in questions.
inline void AnswerQuestion(std::vector<std::string>& questions, QMessageBox::StandardButton button) {
  WhenModal([&questions, button](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    questions.push_back(box->windowTitle().toStdString() + "|" + box->text().toStdString());
    EXPECT_EQ(box->icon(), QMessageBox::Question);
    QTest::mouseClick(box->button(button), Qt::LeftButton);
  });
}

inline void SaveScreen(QWidget* widget, const QString& name) {
  const QString folder = QString(TARQ_BINARY_DIR) + "/screens";
  QDir().mkpath(folder);
  // A widget whose text changed since the last turn of the event loop has
  // its new size only once the layout request is handled, and one whose
  // height follows its width (a wrapped notice) asks again once it has its
  // width: the picture shows what the user sees.
  for (int round = 0; round < 3; ++round) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  EXPECT_TRUE(widget->grab().save(folder + "/" + name + ".png")) << name.toStdString();
}

inline QPushButton* DialogButton(QWidget* dialog, QDialogButtonBox::StandardButton which) {
  return dialog->findChild<QDialogButtonBox*>()->button(which);
}

// Chooses a file in a file dialog as the user does: types its name into the
// file-name field and presses the open button. Whether the field has the
// focus yet or the folder is listed yet makes no difference to the typing.
inline void ChooseFileByName(QFileDialog& dialog, const QString& name) {
  auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(field, nullptr);
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  TypeText(field, name);
  QPushButton* open = DialogButton(&dialog, QDialogButtonBox::Open);
  ASSERT_NE(open, nullptr);
  ASSERT_TRUE(open->isEnabled());
  QTest::mouseClick(open, Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
}

}  // namespace tarq::test
