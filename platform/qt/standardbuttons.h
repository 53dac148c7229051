// Buttons of the standard kinds (OK, Cancel) for windows that lay out their
// own button rows. A literal text is beyond the reach of Qt's translation;
// a standard button takes the name the loaded translation gives its kind
// ("Отмена"), as a button box shows it.
#pragma once

#include <QDialogButtonBox>

class QPushButton;
class QWidget;

namespace tarq {

QPushButton* NewStandardButton(QDialogButtonBox::StandardButton kind, QWidget* parent);

}  // namespace tarq
