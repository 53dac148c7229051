// What the lock server refuses before a request reaches the runtime core:
// places named by absolute paths (a place on the server is always relative
// to its root; the core confines relative ones) and the backup settings,
// which belong to the server's own configuration.
#pragma once

#include <string>
#include <string_view>

namespace tarq {

class TStream;

// The error text for a refused request, "" when it may run. The body is read
// from its start (unpacked for "^" names) and left at position 0; a body
// whose place cannot be read is left for the core to report.
std::string RefusedRequest(std::string_view command, TStream& body);

}  // namespace tarq
