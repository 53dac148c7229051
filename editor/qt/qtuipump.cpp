/*
 * Adapts IUiPump to Qt: messages go through ProcessPendingEvents, and posted work is queued to the
 * application object to run later.
 */
#include "editor/qt/qtuipump.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "platform/qt/eventpump.h"

namespace tarq {

void TQtUiPump::ProcessMessages() { ProcessPendingEvents(); }

void TQtUiPump::Post(std::function<void()> work) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

}  // namespace tarq
