// Who is working: the computer's and the user's names, as the runtime's lock
// and change records show them.
#pragma once

#include <string>

namespace tarq {

// The host name; "" when the system cannot tell it.
std::string ComputerName();
// The login name of the effective user; "" when it has none.
std::string UserName();

}  // namespace tarq
