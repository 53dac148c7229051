// The check run before a lock server is used (at a change of data root, at
// start-up and from the settings): on a connection of its own, the server
// must tell its version, at least the one the configuration asks for, and
// confirm that its route to the database is set up. The answers are texts
// for the user.
#pragma once

#include <string>

namespace tarq {

struct TLockServerCheckTimeouts {
  int ConnectMs = 2000;
  int SendMs = 2000;
  int LineMs = 1000;
};

// Nothing is checked, and both texts stay empty, unless dataPath begins
// with three backslashes; its address ends at the next separator. On
// success error is empty and version holds the server's version.
void CheckLockServerVersion(const std::string& dataPath, const std::string& minVersion,
                            std::string& version, std::string& error,
                            const TLockServerCheckTimeouts& timeouts = {});

// The error text of CheckLockServerVersion; empty when the server is usable.
std::string CheckLockServer(const std::string& dataPath, const std::string& minVersion);

}  // namespace tarq
