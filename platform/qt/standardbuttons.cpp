#include "platform/qt/standardbuttons.h"

#include <QPushButton>

namespace tarq {

QPushButton* NewStandardButton(QDialogButtonBox::StandardButton kind, QWidget* parent) {
  // The box names the button; the button is then the caller's to place.
  QDialogButtonBox box(kind);
  QPushButton* button = box.button(kind);
  box.removeButton(button);
  button->setParent(parent);
  return button;
}

}  // namespace tarq
