// Where the system finds the XBRL runtime outside its own process: the local
// socket of the runtime proxy (in place of the named pipe
// "\\.\PIPE\tarqXbrlRuntime64") and the lock server's TCP port when a data
// root names none. Both sides of each connection use these.
#pragma once

#include <cstdint>

namespace tarq {

// The socket's name in the user's socket folder (core/localsocket.h).
inline constexpr char kRuntimeProxySocketName[] = "tarqXbrlRuntime64";

inline constexpr uint16_t kLockServerPort = 6603;

}  // namespace tarq
