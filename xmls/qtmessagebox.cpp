#include "xmls/qtmessagebox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <vector>

#include "runtime/messagehook.h"

namespace tarq {

namespace {

constexpr int kIdAbort = 3;
constexpr int kIdRetry = 4;
constexpr int kIdIgnore = 5;

struct TButton {
  QMessageBox::StandardButton Button;
  int Answer;
};

std::vector<TButton> ButtonsOf(unsigned flags) {
  using B = QMessageBox;
  switch (flags & 0x0F) {
    case kMbOkCancel: return {{B::Ok, kIdOk}, {B::Cancel, kIdCancel}};
    case 0x02: return {{B::Abort, kIdAbort}, {B::Retry, kIdRetry}, {B::Ignore, kIdIgnore}};
    case kMbYesNoCancel: return {{B::Yes, kIdYes}, {B::No, kIdNo}, {B::Cancel, kIdCancel}};
    case kMbYesNo: return {{B::Yes, kIdYes}, {B::No, kIdNo}};
    case 0x05: return {{B::Retry, kIdRetry}, {B::Cancel, kIdCancel}};
    default: return {{B::Ok, kIdOk}};
  }
}

// Where a shown box keeps the flags it was asked with.
constexpr char kFlagsProperty[] = "tarqMessageFlags";

QMessageBox::Icon IconOf(unsigned flags) {
  switch (flags & 0xF0) {
    case kMbIconError: return QMessageBox::Critical;
    case kMbIconQuestion: return QMessageBox::Question;
    case kMbIconWarning: return QMessageBox::Warning;
    case kMbIconInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

}  // namespace

int ShowQtMessageBox(void* owner, const std::string& text, const std::string& caption,
                     unsigned flags) {
  QMessageBox box(IconOf(flags), QString::fromStdString(caption), QString::fromStdString(text),
                  QMessageBox::NoButton, static_cast<QWidget*>(owner));
  box.setProperty(kFlagsProperty, flags);
  const std::vector<TButton> buttons = ButtonsOf(flags);
  for (const TButton& button : buttons) box.addButton(button.Button);
  const size_t defaultIndex = (flags >> 8) & 0x0F;
  if (defaultIndex < buttons.size()) box.setDefaultButton(buttons[defaultIndex].Button);
  // The window the user was in gets the keyboard back when the box goes, as
  // it does under a window manager: where none hands it back, the window's
  // shortcuts (Ctrl+Z after a confirmed delete) would go nowhere.
  const QPointer<QWidget> active = QApplication::activeWindow();
  // Closing the box answers as its cancel button would, else as its only one.
  const int clicked = box.exec();
  if (active && active->isVisible() && QApplication::activeWindow() != active) active->activateWindow();
  for (const TButton& button : buttons)
    if (clicked == button.Button) return button.Answer;
  for (const TButton& button : buttons)
    if (button.Answer == kIdCancel) return kIdCancel;
  return buttons.size() == 1 ? buttons.front().Answer : 0;
}

bool AnswerQtMessageBox(QWidget* shown, const TMessageBoxAnswer& answer) {
  auto* box = qobject_cast<QMessageBox*>(shown);
  if (box == nullptr || !answer) return false;
  const QVariant flags = box->property(kFlagsProperty);
  if (!flags.isValid()) return false;
  const unsigned value = flags.toUInt();
  const int given = answer(box->text().toStdString(), box->windowTitle().toStdString(), value);
  for (const TButton& button : ButtonsOf(value)) {
    if (button.Answer != given) continue;
    if (QAbstractButton* clicked = box->button(button.Button)) {
      clicked->click();
      return true;
    }
  }
  // An answer the box has no button for closes it as its cancel button.
  box->reject();
  return true;
}

void InstallQtMessageBox() { SetPlatformMessageBox(ShowQtMessageBox); }

}  // namespace tarq
