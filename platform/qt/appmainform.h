// The program's main window as other windows know it: the program names it
// once it is made, and a window's "home" button brings it to the front.
#pragma once

class QWidget;

namespace tarq {

// Names the main window (null: none); it is forgotten when it is deleted.
void SetApplicationMainForm(QWidget* window);
QWidget* ApplicationMainForm();
// Shows the main window (also when hidden or minimised), raises it and makes
// it the active window; false when there is none.
bool BringApplicationMainFormToFront();

}  // namespace tarq
