#include "editor/qt/qtuipump.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace tarq {

void TQtUiPump::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void TQtUiPump::Post(std::function<void()> work) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

}  // namespace tarq
