#include "runtime/messagehook.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace tarq {

namespace {

std::mutex hooksMutex;
TMessageHook currentHook;
TMessageHook platformBox;

// A copy of the routine, so that a box may stay open while another thread
// shows one or the routine is replaced.
TMessageHook Current(const TMessageHook& routine) {
  std::lock_guard lock(hooksMutex);
  return routine;
}

TMessageHook Exchange(TMessageHook& routine, TMessageHook next) {
  std::lock_guard lock(hooksMutex);
  return std::exchange(routine, std::move(next));
}

}  // namespace

TMessageHook SetMessageHook(TMessageHook hook) {
  return Exchange(currentHook, std::move(hook));
}

int MessageHook(void* owner, const std::string& text, const std::string& caption, unsigned flags) {
  const TMessageHook hook = Current(currentHook);
  return hook ? hook(owner, text, caption, flags) : 0;
}

TMessageHook SetPlatformMessageBox(TMessageHook box) {
  return Exchange(platformBox, std::move(box));
}

int DefaultMessageBox(void* owner, const std::string& text, const std::string& caption,
                      unsigned flags) {
  const TMessageHook box = Current(platformBox);
  if (box) return box(owner, text, caption, flags);
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  return 0;
}

}  // namespace tarq
