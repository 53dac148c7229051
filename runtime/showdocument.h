// Opening a file in the desktop's program for it, with the user told when
// that cannot be done: a file that is not there, or one that no program
// opens (kept then, whatever autoDelete asked, and named, so that the user
// can open it another way).
#pragma once

#include <string>

namespace tarq {

// False when the file is missing or nothing opened it; the message says so
// through the message hook, owned by owner.
bool ShowDocument(const std::string& file, bool autoDelete, void* owner = nullptr);

}  // namespace tarq
