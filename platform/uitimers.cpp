/*
 * Keeps the installed timer service in one plain pointer that nothing here deletes.
 */
#include "platform/uitimers.h"

namespace tarq {
namespace {
IUiTimers* installedTimers = nullptr;
}

IUiTimers* UiTimers() { return installedTimers; }
void SetUiTimers(IUiTimers* timers) { installedTimers = timers; }

}  // namespace tarq
