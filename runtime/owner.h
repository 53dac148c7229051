// Who is working: the computer's and the user's names, as the runtime's lock
// and change records show them, and the user's home folder.
#pragma once

#include <string>

namespace tarq {

// The host name; "" when the system cannot tell it.
std::string ComputerName();
// The login name of the effective user; "" when it has none.
std::string UserName();
// $HOME when it is an absolute path, else the effective user's home folder
// from the user database; "" when neither is known.
std::string UserHomeFolder();

}  // namespace tarq
