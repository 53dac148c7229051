// Repeating timers on the user-interface thread. Code below the views asks for
// them here; the program installs the event loop's timers at start, tests
// install timers they tick themselves.
#pragma once

#include <functional>

namespace tarq {

class IUiTimers {
 public:
  virtual ~IUiTimers() = default;
  // Calls tick every intervalMs on the user-interface thread until stopped;
  // returns the timer's identifier (never 0).
  virtual int StartTimer(int intervalMs, std::function<void()> tick) = 0;
  // Stops a timer; a stopped or unknown identifier is ignored. May be called
  // from inside the timer's own tick.
  virtual void StopTimer(int id) = 0;
};

// The installed timers (null: none installed). Set and read on the
// user-interface thread only.
IUiTimers* UiTimers();
void SetUiTimers(IUiTimers* timers);

}  // namespace tarq
