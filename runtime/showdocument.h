// Opening a file in the desktop's program for it, with the user told when
// that cannot be done: a file that is not there, or one that no program
// opens (kept then, whatever autoDelete asked, and named, so that the user
// can open it another way).
#pragma once

#include <string>

namespace tarq {

// False when the file is missing or no opener could be started; the message
// says so through the message hook, owned by owner. Otherwise the opener is
// not waited for: when it ends without having found a program, that is said
// then, through the message hook, and the file stays.
bool ShowDocument(const std::string& file, bool autoDelete, void* owner = nullptr);

}  // namespace tarq
