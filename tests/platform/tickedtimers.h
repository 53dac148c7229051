// User-interface timers for tests: installed for the object's life, ticked
// by the test itself.
#pragma once

#include <functional>
#include <map>

#include "platform/uitimers.h"

namespace tarq {

class TTickedTimers final : public IUiTimers {
 public:
  TTickedTimers() { SetUiTimers(this); }
  ~TTickedTimers() override { SetUiTimers(nullptr); }
  int StartTimer(int, std::function<void()> tick) override {
    timers_[++lastId_] = std::move(tick);
    return lastId_;
  }
  void StopTimer(int id) override { timers_.erase(id); }
  size_t Count() const { return timers_.size(); }
  // One tick of the oldest running timer; false when none runs.
  bool TickOnce() {
    if (timers_.empty()) return false;
    const std::function<void()> tick = timers_.begin()->second;
    tick();
    return true;
  }
  // Ticks until no timer is left or the bound is reached; the ticks made.
  int TickAll(int bound = 1000) {
    int ticks = 0;
    while (ticks < bound && TickOnce()) ++ticks;
    return ticks;
  }

 private:
  int lastId_ = 0;
  std::map<int, std::function<void()>> timers_;
};

}  // namespace tarq
