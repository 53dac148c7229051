#include "platform/qt/qtuitimers.h"

#include <QTimer>

namespace tarq {

TQtUiTimers::TQtUiTimers() = default;
TQtUiTimers::~TQtUiTimers() = default;

int TQtUiTimers::StartTimer(int intervalMs, std::function<void()> tick) {
  const int id = ++lastId_;
  auto timer = std::make_unique<QTimer>();
  timer->setInterval(intervalMs);
  QObject::connect(timer.get(), &QTimer::timeout, [tick = std::move(tick)] { tick(); });
  timer->start();
  timers_.emplace(id, std::move(timer));
  return id;
}

void TQtUiTimers::StopTimer(int id) {
  const auto found = timers_.find(id);
  if (found == timers_.end()) return;
  found->second->stop();
  // A timer may be stopped from its own tick: it is freed once that returns.
  found->second.release()->deleteLater();
  timers_.erase(found);
}

}  // namespace tarq
