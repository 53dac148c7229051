// The messages the system's proxy stubs send to the runtime proxy, one per
// connection: a text naming the message, then its items in a fixed layout
// (no length prefix), answered, when the message has a reply, by its items
// on the same connection.
#pragma once

#include <string>

namespace tarq {

class TRuntimeCore;
class TServerLog;
class TStream;

// Reads one message from the connection, runs it and writes its reply. A
// message that cannot be read, or that names no known message, is answered
// by one error record. Failures of the command itself travel inside the
// answer body, as the runtime writes them. peer identifies the client
// process to the locks it takes. Raises only when the connection fails.
void ServeProxyMessage(TRuntimeCore& core, TStream& connection, const std::string& peer,
                       TServerLog& log);

}  // namespace tarq
