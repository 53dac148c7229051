// Pieces the small dialogs of the editor share: text conversion (from
// platform/qt/qtext.h) and the row of buttons along their bottom edge.
#pragma once

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QString>
#include <initializer_list>
#include <string>

#include "platform/qt/qtext.h"

namespace tarq {

// A row of buttons aligned to the right, in the order given; each gets a
// width that holds its caption.
inline QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  for (QPushButton* button : buttons) {
    button->setMinimumWidth(std::max(90, button->sizeHint().width()));
    row->addWidget(button);
  }
  return row;
}

}  // namespace tarq
