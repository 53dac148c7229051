// New file names in the local data folder and the work folder, made of the
// tick count and a process-wide running number. Each name is created as an
// empty file (mode 0600) before it is returned, so that threads and other
// processes asking at the same moment always get different names.
#pragma once

#include <cstdint>
#include <string>

namespace tarq {

// Milliseconds since the system started, wrapping at 2^32.
uint32_t GetTickCount();

// In GetLocalAppDataFolder(subFolder): without ext, tick "." number; with an
// ext that begins with ".", tick number ext; with another ext, tick number "."
// ext. A separator in ext becomes "_".
std::string MakeUniqueFileName(const std::string& subFolder, const std::string& ext = "");

// The same forms in GetTempFolder(subFolder), with a running number of its own.
std::string MakeTempFileName(const std::string& subFolder, const std::string& ext = "");

}  // namespace tarq
