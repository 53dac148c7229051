// What a run over several models tells when the store stops answering part
// way: its data file busy (each command's silent abort, right where a window
// says it itself) or the lock server out of reach. The run then says what it
// did, what it left and what to do, in place of the bare abort.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "platform/exceptions.h"

namespace tarq {

// The store's data file busy by another process, or the lock server out of
// reach: nothing wrong with what was asked, only not now.
bool IsStoreUnavailable(const std::exception& error);

// What to do, said after the models left, where nothing better is known.
inline constexpr char kCutShortRetry[] = "Повторите операцию, когда хранилище освободится.";

// What was not done, where a window knows its command no better.
inline constexpr char kCommandNotDone[] = "действие, выбранное в окне";

// A window's command the store refused, as the user is told it: the cause,
// notDone (what the command was to do), what to do and the store's text.
std::string StoreUnavailableText(const std::exception& cause, const std::string& notDone);

// A run the store cut short, as the user is told it: the cause, the models
// done and those left (as the window names them), what to do, and the
// store's own text.
class EStoreCutShort : public Exception {
 public:
  EStoreCutShort(const std::exception& cause, const std::vector<std::string>& done,
                 const std::vector<std::string>& left, const std::string& todo = kCutShortRetry);
};

}  // namespace tarq
