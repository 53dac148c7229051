// Input as the window system hands it over: queued in Qt's window system
// queue and read only when the event loop next takes it in, after whatever
// work holds the loop then, and found a widget by its place in the window
// as it is at that time. Nothing is sent or posted to a widget.
#pragma once

#include <QGuiApplication>
#include <QStyleHints>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>
#include <qpa/qwindowsysteminterface_p.h>

namespace tarq::test {

using TQueued = QWindowSystemInterface::AsynchronousDelivery;

// When a click queued now is made: by the window system's clock, but never
// within a double-click interval of the click queued before. Two clicks
// queued one after the other at one place are two clicks, as a user's are,
// however fast the machine runs the tests: never a double click.
inline ulong ClickTime() {
  static ulong last = 0;
  const auto interval = static_cast<ulong>(QGuiApplication::styleHints()->mouseDoubleClickInterval());
  auto now = static_cast<ulong>(QWindowSystemInterfacePrivate::eventTime.elapsed());
  if (last != 0 && now <= last + interval) now = last + interval + 1;
  last = now;
  return now;
}

// A click at a point of widget, as the pointer made it on the screen (a
// right click brings the widget's context menu, as the window system's
// does).
inline void QueueClick(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
  QWidget* top = widget->window();
  const QPointF local(widget->mapTo(top, at));
  const QPointF global(widget->mapToGlobal(at));
  const ulong time = ClickTime();
  QWindowSystemInterface::handleMouseEvent<TQueued>(top->windowHandle(), time, local, global, button, button,
                                                    QEvent::MouseButtonPress);
  QWindowSystemInterface::handleMouseEvent<TQueued>(top->windowHandle(), time, local, global, Qt::NoButton, button,
                                                    QEvent::MouseButtonRelease);
}

// A key typed on the keyboard of window: it goes wherever its focus is
// when it is read.
inline void QueueKey(QWidget* window, int code, const QString& text) {
  for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
    QWindowSystemInterface::handleKeyEvent<TQueued>(window->windowHandle(), type, code, Qt::NoModifier, text);
}

// Digits typed on the keyboard of window, an entry not ended yet.
inline void QueueDigits(QWidget* window, const QString& digits) {
  for (const QChar ch : digits) QueueKey(window, Qt::Key_0 + ch.digitValue(), QString(ch));
}

// Digits and Return typed on the keyboard of window.
inline void QueueAmount(QWidget* window, const QString& amount) {
  QueueDigits(window, amount);
  QueueKey(window, Qt::Key_Return, QStringLiteral("\r"));
}

// The user turns to window (a click on its title, Alt+Tab): it becomes
// the active one when the event loop reads this, in the input's order.
inline void QueueSwitchTo(QWidget* window) {
  QWindowSystemInterface::handleWindowActivated<TQueued>(window->windowHandle(), Qt::ActiveWindowFocusReason);
}

inline void QueueClickAndAmount(QWidget* widget, QPoint at, const QString& amount) {
  QueueClick(widget, at);
  QueueAmount(widget->window(), amount);
}

}  // namespace tarq::test
