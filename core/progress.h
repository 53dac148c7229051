// The process-wide progress broadcast. Long operations (loading and saving
// report data, recalculation, import) report what they are doing as a stack of
// texts, one per nesting level; every registered handler, such as a report
// window's status line, receives the joined line with a position and a
// maximum.
//
// Workers may report progress and windows may come and go on any thread: one
// lock serialises reports, additions and removals, and handlers run while it
// is held, on the reporting thread. So once RemoveProgressHandler returns, the
// handler is no longer running and will not be called again. A handler may add
// or remove handlers itself, but it must not wait for another thread that
// reports progress or changes the handlers; a window that lives on the UI
// thread should post the line to it rather than wait.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tarq {

using TProgressHandler = std::function<void(const std::string& text, int position, int max)>;

// Identifies one registration; never 0.
using TProgressHandlerId = uint64_t;

// Sets level number level (counting from 1) to text followed by ".", drops
// deeper levels, adds missing ones empty, and passes the joined line to every
// handler in the order they were added. The line starts at the first non-empty
// level; every later level, an empty one too, follows after one blank. A level
// below 1 drops every level and passes an empty line.
void ShowProgress(int level, const std::string& text, int position, int max);

// Registers handler after those already registered. The same function may be
// registered more than once; each registration has its own id.
TProgressHandlerId AddProgressHandler(TProgressHandler handler);

// Removes the one registration with this id; an unknown id does nothing.
void RemoveProgressHandler(TProgressHandlerId id);

}  // namespace tarq
