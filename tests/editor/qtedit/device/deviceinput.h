// Pointer clicks and keys made as a mouse and a keyboard make them: through
// the X server's XTEST extension, so that they reach the program by the road
// a user's input takes (the server, its queue, the window with the pointer
// or the focus). Kept apart from the tests: the X11 headers' macros would
// meet Qt's names.
#pragma once

#include <QPoint>
#include <QString>

namespace tarq::test {

// Whether the program runs on X11 with XTEST: else no device input can be
// made, and the tests that need it skip.
bool DeviceInputReady();
// A left click at a point of the screen.
void DeviceClick(QPoint global);
// Digits and Return pressed and let go in turn, at machine speed.
void DeviceType(const QString& amount);

}  // namespace tarq::test
