// E-mail message files: the caller's addresses, subject, body and copy list
// (pieces of the input between "\x01" marks) become a message whose header
// block holds exactly the fields the program writes, in their order, every
// line ended by CR LF: no text of the caller can start a header line of its
// own or end the header block early, and no header line is longer than 998
// characters. A message is refused only for a control character in an
// address, or for an address too long for a header line.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzzinput.h"
#include "platform/exceptions.h"
#include "runtime/mailfile.h"

namespace {

std::vector<std::string> Pieces(std::string_view input, size_t count) {
  std::vector<std::string> pieces;
  for (size_t i = 0; i + 1 < count; ++i) {
    const size_t mark = input.find('\x01');
    pieces.emplace_back(input.substr(0, mark));
    input = mark == std::string_view::npos ? std::string_view() : input.substr(mark + 1);
  }
  pieces.emplace_back(input);
  return pieces;
}

bool HasControl(const std::string& text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

// The longest run of characters without a blank: only an address that long
// can make a header line too long.
size_t LongestWord(const std::string& text) {
  size_t longest = 0, run = 0;
  for (const char c : text) {
    run = c == ' ' ? 0 : run + 1;
    longest = std::max(longest, run);
  }
  return longest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarq;
  const uint8_t selector = fuzz::TakeSelector(data, size);
  const std::vector<std::string> p = Pieces(fuzz::Text(data, size), 5);
  TEmailMessage message;
  message.ToAddress = p[0];
  message.FromAddress = p[1];
  message.Subject = p[2];
  message.Body = p[3];
  message.Cc = p[4];
  message.Unsent = (selector & 1) != 0;
  std::string text;
  try {
    text = MakeEmailText(message, std::chrono::system_clock::from_time_t(1580551507));
  } catch (const Exception& e) {
    const bool control = HasControl(message.ToAddress) || HasControl(message.FromAddress) ||
                         HasControl(message.Cc);
    const bool tooLong =
        std::string_view(e.what()).starts_with("Слишком длинный адрес") &&
        std::max({LongestWord(message.ToAddress), LongestWord(message.FromAddress),
                  LongestWord(message.Cc)}) >= 990;
    if (!control && !tooLong) std::abort();  // refused for no reason of its own
    return 0;
  }
  std::vector<std::string> expected;
  if (!message.FromAddress.empty()) expected.push_back("From:");
  expected.push_back("To:");
  if (!message.Cc.empty()) expected.push_back("Cc:");
  for (const char* name : {"Subject:", "Mime-Version:", "Date:", "X-Mailer:"})
    expected.push_back(name);
  if (message.Unsent) expected.push_back("X-Unsent:");
  expected.push_back("Content-Type:");

  const size_t end = text.find("\r\n\r\n");
  if (end == std::string::npos) std::abort();
  const std::string head = text.substr(0, end + 2);
  size_t field = 0;
  for (size_t at = 0; at < head.size();) {
    const size_t lineEnd = head.find("\r\n", at);
    const std::string line = head.substr(at, lineEnd - at);
    if (line.find_first_of("\r\n") != std::string::npos) std::abort();  // a bare CR or LF
    if (line.empty() || line.size() > 998) std::abort();
    if (line[0] == ' ' || line[0] == '\t') {
      if (field == 0) std::abort();  // a continuation before any field
      if (line.find_first_not_of(" \t") == std::string::npos) std::abort();  // a blank line
    } else {
      if (field >= expected.size() || line.rfind(expected[field], 0) != 0) std::abort();
      ++field;
    }
    at = lineEnd + 2;
  }
  if (field != expected.size()) std::abort();
  if (text.compare(end + 4, 35, "This is a multipart MIME message.\r\n") != 0) std::abort();
  return 0;
}
