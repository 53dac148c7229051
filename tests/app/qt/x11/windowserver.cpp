#include "tests/app/qt/x11/windowserver.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace tarq::test {

namespace {

QNativeInterface::QX11Application* Program() {
  return qApp != nullptr ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
}

// The test's own connection to the program's display.
Display* TestDisplay() {
  static Display* display = XOpenDisplay(nullptr);
  return display;
}

}  // namespace

void SendProgramRequests() {
  if (auto* x11 = Program(); x11 != nullptr && x11->connection() != nullptr) xcb_flush(x11->connection());
}

bool ManagedByWindowManager(WId window) {
  Display* display = TestDisplay();
  if (display == nullptr) return false;
  const Atom state = XInternAtom(display, "WM_STATE", False);
  Atom type = None;
  int format = 0;
  unsigned long items = 0, left = 0;
  unsigned char* data = nullptr;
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
  if (!XTranslateCoordinates(display, window, root, 0, 0, &left, &top, &child)) return QRect();
  return QRect(left, top, int(width), int(height));
}

}  // namespace tarq::test
