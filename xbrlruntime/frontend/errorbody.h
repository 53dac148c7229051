// Error answers the runtime's programs give themselves, before a request
// reaches the runtime core (a body too large, a message they cannot read):
// in the same form as the core's own error answers.
#pragma once

#include <string>
#include <string_view>

namespace tarq {

class TStream;

// One error record (tag and text) at the stream's position.
void WriteErrorRecord(TStream& stream, const std::string& text);

// An answer body of one error record for the command, UCL-packed as the
// bodies of "^" commands are.
void WriteErrorAnswer(std::string_view command, const std::string& text, TStream& answer);

}  // namespace tarq
