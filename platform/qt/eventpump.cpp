#include "platform/qt/eventpump.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace tarq {

namespace {

// Only the user-interface thread pumps and holds.
int holds = 0;

}  // namespace

void ProcessPendingEvents() {
  QCoreApplication::processEvents(holds > 0 ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
}

TUserInputHold::TUserInputHold() { ++holds; }

TUserInputHold::~TUserInputHold() { --holds; }

}  // namespace tarq
