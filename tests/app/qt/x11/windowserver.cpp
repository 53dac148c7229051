/*
 * Answers questions about windows from connections the test opens itself, apart from the Qt
 * program's connection. Two connections are opened on first use and kept for the whole process: an
 * Xlib one for properties and geometry, and an xcb one for the liveness probe. The probe's request
 * may stay unanswered during a grab, and keeping it on xcb means no Xlib call ever waits behind
 * it. SendProgramRequests only flushes Qt's connection and reads nothing from it.
 */
#include "tests/app/qt/x11/windowserver.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cstdlib>

namespace tarq::test {

namespace {

// Null when no application object exists or the platform is not X11, so callers must check before
// using the connection.
QNativeInterface::QX11Application* Program() {
  return qApp != nullptr ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
}

// The test's own connection to the program's display.
Display* TestDisplay() {
  // Opened once, on the display named by the environment; it stays null if opening fails, and each
  // caller checks for that.
  static Display* display = XOpenDisplay(nullptr);
  return display;
}

// A connection of the test's own that never blocks on an answer: only its
// replies are polled for, each wait bounded.
xcb_connection_t* PollingConnection() {
  static xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  return connection;
}

}  // namespace

bool ServerAnswersWithin(std::chrono::milliseconds wait) {
  xcb_connection_t* connection = PollingConnection();
  if (connection == nullptr || xcb_connection_has_error(connection)) return false;
  // Any request with a reply serves as a round trip; GetInputFocus is cheap, and its sequence
  // number is kept so that only its reply is polled for.
  const unsigned sequence = xcb_get_input_focus(connection).sequence;
  // Without this flush the request stays in the client buffer, the server never sees it and every
  // wait would time out.
  xcb_flush(connection);
  const auto deadline = std::chrono::steady_clock::now() + wait;
  pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
  for (;;) {
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    // A nonzero result means either a reply or an error arrived, and both prove the server
    // answered.
    if (xcb_poll_for_reply(connection, sequence, &reply, &error) != 0) {
      std::free(reply);
      std::free(error);
      return true;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // With a wait of 50 ms and 30 ms gone, left is 20 and the poll below sleeps at most 20 ms;
    // duration_cast truncates, so a remainder under 1 ms also ends the wait.
    if (left.count() <= 0) {
      // Its answer comes once the grab ends, and is dropped then.
      xcb_discard_reply(connection, sequence);
      return false;
    }
    ::poll(&fd, 1, static_cast<int>(left.count()));
  }
}

void SendProgramRequests() {
  if (auto* x11 = Program(); x11 != nullptr && x11->connection() != nullptr) xcb_flush(x11->connection());
}

bool ManagedByWindowManager(WId window) {
  Display* display = TestDisplay();
  if (display == nullptr) return false;
  // With only_if_exists False the atom is created when missing, so the lookup does not fail on a
  // server that lacks it.
  const Atom state = XInternAtom(display, "WM_STATE", False);
  Atom type = None;
  int format = 0;
  unsigned long items = 0, left = 0;
  unsigned char* data = nullptr;
  // At most two longs are read because only the property's presence matters, not its contents.
  const int status = XGetWindowProperty(display, window, state, 0, 2, False, AnyPropertyType, &type, &format, &items,
                                        &left, &data);
  if (data != nullptr) XFree(data);
  return status == Success && type != None && items > 0;
}

QRect ClientRectOnServer(WId window) {
  Display* display = TestDisplay();
  if (display == nullptr) return QRect();
  Window root = 0, child = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  if (!XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth)) return QRect();
  int left = 0, top = 0;
  // The geometry's x and y are relative to the parent, which is the frame once a window manager
  // reparents the window; translating the origin to the root gives the screen position instead.
  if (!XTranslateCoordinates(display, window, root, 0, 0, &left, &top, &child)) return QRect();
  return QRect(left, top, int(width), int(height));
}

}  // namespace tarq::test
