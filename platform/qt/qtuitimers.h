// The user-interface thread's timers on the Qt event loop.
#pragma once

#include <map>
#include <memory>

#include "platform/uitimers.h"

class QTimer;

namespace tarq {

class TQtUiTimers final : public IUiTimers {
 public:
  TQtUiTimers();
  ~TQtUiTimers() override;
  int StartTimer(int intervalMs, std::function<void()> tick) override;
  void StopTimer(int id) override;

 private:
  int lastId_ = 0;
  std::map<int, std::unique_ptr<QTimer>> timers_;
};

}  // namespace tarq
