// What the X server itself holds of a window, asked on a connection of the
// test's own, so that the program's connection reads no event meanwhile:
// the program sees the window server's answers only when it next processes
// its events, as a busy program does. Kept apart from the tests: the X11
// headers' macros would meet Qt's names.
#pragma once

#include <QRect>
#include <QtGui/qwindowdefs.h>

#include <chrono>

namespace tarq::test {

// Whether the X server answers a request of the test's own within wait: it
// answers no other client while one holds it for itself (a server grab),
// as a window manager does for a moment while it frames a window. The
// first call connects, which no grab may hold up for good: make it while
// the window manager runs.
bool ServerAnswersWithin(std::chrono::milliseconds wait);
// Sends what the program asked of the X server so far, without reading.
void SendProgramRequests();
// Whether a window manager has taken the window in (WM_STATE is set).
bool ManagedByWindowManager(WId window);
// The window's client area on the screen as the server holds it; an
// empty rect where the server cannot say.
QRect ClientRectOnServer(WId window);

}  // namespace tarq::test
