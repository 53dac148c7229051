#include "platform/uitimers.h"

namespace tarq {
namespace {
IUiTimers* installed = nullptr;
}

IUiTimers* UiTimers() { return installed; }
void SetUiTimers(IUiTimers* timers) { installed = timers; }

}  // namespace tarq
