#include "core/progress.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace tarq {
namespace {

struct TRegistration {
  TProgressHandlerId Id;
  TProgressHandler Handler;
};

// Recursive, so that a handler may add or remove handlers while a report is
// being delivered on its own thread.
struct TProgressState {
  std::recursive_mutex Lock;
  std::vector<std::string> Levels;
  std::vector<TRegistration> Handlers;
  TProgressHandlerId NextId = 1;
};

TProgressState& State() {
  static TProgressState state;
  return state;
}

std::string JoinLevels(const std::vector<std::string>& levels) {
  std::string line;
  bool started = false;
  for (const std::string& level : levels) {
    if (started) {
      line += ' ';
      line += level;
    } else if (!level.empty()) {
      line = level;
      started = true;
    }
  }
  return line;
}

bool IsRegistered(const std::vector<TRegistration>& handlers, TProgressHandlerId id) {
  return std::any_of(handlers.begin(), handlers.end(),
                     [id](const TRegistration& r) { return r.Id == id; });
}

}  // namespace

void ShowProgress(int level, const std::string& text, int position, int max) {
  TProgressState& state = State();
  std::lock_guard<std::recursive_mutex> lock(state.Lock);
  if (level < 1) {
    state.Levels.clear();
  } else {
    state.Levels.resize(static_cast<size_t>(level));
    state.Levels.back() = text + ".";
  }
  const std::string line = JoinLevels(state.Levels);
  // A handler may remove itself or others while the line is delivered: call
  // copies, and skip a registration that is gone by the time its turn comes.
  const std::vector<TRegistration> snapshot = state.Handlers;
  for (const TRegistration& registration : snapshot) {
    if (IsRegistered(state.Handlers, registration.Id)) registration.Handler(line, position, max);
  }
}

TProgressHandlerId AddProgressHandler(TProgressHandler handler) {
  TProgressState& state = State();
  std::lock_guard<std::recursive_mutex> lock(state.Lock);
  const TProgressHandlerId id = state.NextId++;
  state.Handlers.push_back(TRegistration{id, std::move(handler)});
  return id;
}

void RemoveProgressHandler(TProgressHandlerId id) {
  TProgressState& state = State();
  std::lock_guard<std::recursive_mutex> lock(state.Lock);
  auto found = std::find_if(state.Handlers.begin(), state.Handlers.end(),
                            [id](const TRegistration& r) { return r.Id == id; });
  if (found != state.Handlers.end()) state.Handlers.erase(found);
}

}  // namespace tarq
