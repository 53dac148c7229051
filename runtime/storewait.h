// How long an ask for locks waits for a data file another process is
// writing. What the user asked for (a save) waits as every command does;
// what the program asks on its own (its rounds, the autosave) is answered
// busy within a fraction of a second, its windows never held, and the next
// round asks again.
#pragma once

#include <chrono>

namespace tarq {

enum class TStoreWait { Full, Round };

inline constexpr std::chrono::milliseconds kRoundStoreWait{200};

}  // namespace tarq
