// Input as the window system hands it over: queued in Qt's window system
// queue and read only when the event loop next takes it in, after whatever
// work holds the loop then, and found a widget by its place in the window
// as it is at that time. Nothing is sent or posted to a widget.
#pragma once

#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

namespace tarq::test {

using TQueued = QWindowSystemInterface::AsynchronousDelivery;

// A left click at a point of widget, as the pointer made it on the screen.
inline void QueueClick(QWidget* widget, QPoint at) {
  QWidget* top = widget->window();
  const QPointF local(widget->mapTo(top, at));
  const QPointF global(widget->mapToGlobal(at));
  QWindowSystemInterface::handleMouseEvent<TQueued>(top->windowHandle(), local, global, Qt::LeftButton,
                                                    Qt::LeftButton, QEvent::MouseButtonPress);
  QWindowSystemInterface::handleMouseEvent<TQueued>(top->windowHandle(), local, global, Qt::NoButton, Qt::LeftButton,
                                                    QEvent::MouseButtonRelease);
}

// Digits and Return typed on the keyboard of window: they go wherever its
// focus is when they are read.
inline void QueueAmount(QWidget* window, const QString& amount) {
  const auto key = [window](int code, const QString& text) {
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
      QWindowSystemInterface::handleKeyEvent<TQueued>(window->windowHandle(), type, code, Qt::NoModifier, text);
  };
  for (const QChar ch : amount) key(Qt::Key_0 + ch.digitValue(), QString(ch));
  key(Qt::Key_Return, QStringLiteral("\r"));
}

inline void QueueClickAndAmount(QWidget* widget, QPoint at, const QString& amount) {
  QueueClick(widget, at);
  QueueAmount(widget->window(), amount);
}

}  // namespace tarq::test
