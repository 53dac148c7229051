/*
 * Fakes mouse and keyboard input through the XTEST extension of the X display that the Qt
 * application uses. DeviceInputReady checks that the display and XTEST exist; the click and typing
 * functions use the display without checking, so they depend on that check. Each button or key is
 * sent as a press and then a release, and the requests are flushed.
 */
#include "tests/editor/qtedit/device/deviceinput.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace tarq::test {

namespace {

Display* ServerDisplay() {
  // Without an application or an X11 platform there is no display, and null comes back.
  auto* x11 = qApp != nullptr ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 != nullptr ? x11->display() : nullptr;
}

void Key(Display* display, KeySym symbol) {
  const KeyCode code = XKeysymToKeycode(display, symbol);
  // CurrentTime sends the press and the release with no delay, which is the machine speed the
  // header promises.
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
}

}  // namespace

bool DeviceInputReady() {
  Display* display = ServerDisplay();
  int event = 0, error = 0, major = 0, minor = 0;
  return display != nullptr && XTestQueryExtension(display, &event, &error, &major, &minor);
}

void DeviceClick(QPoint global) {
  Display* display = ServerDisplay();
  XTestFakeMotionEvent(display, -1, global.x(), global.y(), CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);
}

void DeviceType(const QString& amount) {
  Display* display = ServerDisplay();
  // Digit keysyms follow XK_0 in order, so the character '7' gives XK_0 + 7, which is XK_7.
  for (const QChar ch : amount) Key(display, XK_0 + ch.digitValue());
  Key(display, XK_Return);
  XFlush(display);
}

}  // namespace tarq::test
