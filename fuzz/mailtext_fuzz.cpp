// E-mail message files: the caller's addresses, subject, body and copy list
// (pieces of the input between "\x01" marks) become a message whose header
// block holds exactly the fields the program writes, in their order, every
// line ended by CR LF: no text of the caller can start a header line of its
// own or end the header block early, no header line is longer than 998
// characters, every byte of the header is ASCII, and every entry of an
// address field has an address. A message is refused only for a control
// character in an address, for an address too long for a header line, or
// for an entry without an address mail can reach.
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

bool HasEightBit(const std::string& text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

std::vector<std::string> Entries(const std::string& list) {
  std::vector<std::string> entries;
  for (size_t start = 0;;) {
    const size_t comma = list.find(',', start);
    const std::string entry = list.substr(start, comma - start);
    if (entry.find_first_not_of(' ') != std::string::npos) entries.push_back(entry);
    if (comma == std::string::npos) return entries;
    start = comma + 1;
  }
}

// An entry of plain words may name no address that mail can reach only
// when none of them is "box@domain"; any other only when it holds letters
// beyond ASCII or angle brackets.
bool MayHaveNoAddress(const std::string& entry) {
  if (HasEightBit(entry) || entry.find_first_of("<>") != std::string::npos) return true;
  for (size_t start = 0; start < entry.size();) {
    const size_t end = std::min(entry.find(' ', start), entry.size());
    const size_t at = entry.rfind('@', end - 1);
    if (at != std::string::npos && at > start && at + 1 < end) return false;
    start = end + 1;
  }
  return true;
}

bool MayHaveNoAddresses(const std::string& list) {
  for (const std::string& entry : Entries(list))
    if (MayHaveNoAddress(entry)) return true;
  return false;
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
    // A domain beyond ASCII is written in ASCII, at most 253 characters.
    const bool eightBit = HasEightBit(message.ToAddress) || HasEightBit(message.FromAddress) ||
                          HasEightBit(message.Cc);
    const bool tooLong = std::string_view(e.what()).starts_with("Слишком длинный адрес") &&
                         std::max({LongestWord(message.ToAddress), LongestWord(message.FromAddress),
                                   LongestWord(message.Cc)}) +
                                 (eightBit ? 254 : 0) >=
                             990;
    const bool noAddress =
        std::string_view(e.what()).find("нет адреса, по которому можно доставить письмо") !=
            std::string_view::npos &&
        (MayHaveNoAddresses(message.ToAddress) || MayHaveNoAddresses(message.Cc) ||
         (!message.FromAddress.empty() && MayHaveNoAddress(message.FromAddress)));
    if (!control && !tooLong && !noAddress) std::abort();  // refused for no reason of its own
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
  if (HasEightBit(head)) std::abort();  // raw bytes of a code page
  size_t field = 0;
  // The values of the address lists, unfolded, one after another, and the
  // sender's, which is one entry whatever it holds.
  std::string lists, sender;
  std::string* unfolded = nullptr;
  for (size_t at = 0; at < head.size();) {
    const size_t lineEnd = head.find("\r\n", at);
    const std::string line = head.substr(at, lineEnd - at);
    if (line.find_first_of("\r\n") != std::string::npos) std::abort();  // a bare CR or LF
    if (line.empty() || line.size() > 998) std::abort();
    if (line[0] == ' ' || line[0] == '\t') {
      if (field == 0) std::abort();  // a continuation before any field
      if (line.find_first_not_of(" \t") == std::string::npos) std::abort();  // a blank line
      if (unfolded != nullptr) *unfolded += line;
    } else {
      if (field >= expected.size() || line.rfind(expected[field], 0) != 0) std::abort();
      const std::string& name = expected[field];
      unfolded = name == "From:" ? &sender : name == "To:" || name == "Cc:" ? &lists : nullptr;
      if (unfolded != nullptr) *unfolded += "," + line.substr(name.size());
      ++field;
    }
    at = lineEnd + 2;
  }
  if (field != expected.size()) std::abort();
  for (const std::string& entry : Entries(lists))
    if (entry.find('@') == std::string::npos) std::abort();  // an entry without an address
  if (!message.FromAddress.empty() && sender.find('@') == std::string::npos) std::abort();
  if (text.compare(end + 4, 35, "This is a multipart MIME message.\r\n") != 0) std::abort();
  return 0;
}
