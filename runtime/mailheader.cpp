#include "runtime/mailheader.h"

#include <idn2.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/exceptions.h"

namespace tarq {
namespace {

constexpr size_t kFoldAt = 78;
// Bytes per encoded word: with "=?windows-1251?B?" and "?=" a word is 71
// characters, so that it fits a line after "Subject: " or "To: ".
constexpr size_t kWordBytes = 39;

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Printable ASCII, nothing a reader would decode, and no word longer than a
// line can hold: blanks after the first of a run stay before the word on
// its line when the field is folded there, so they count with it.
bool IsPlainHeaderText(std::string_view text) {
  size_t word = 0;
  char previous = '\0';
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (IsControl(byte) || byte >= 0x80) return false;
    word = c == ' ' && previous != ' ' ? 0 : word + 1;
    previous = c;
    if (word > kFoldAt - 2) return false;
  }
  return text.find("=?") == std::string_view::npos;
}

// Breaks one physical line before blanks so that the pieces stay within
// kFoldAt where a blank allows it. A break needs something other than blanks
// on either side.
void FoldLine(std::string_view line, std::string& out) {
  while (line.size() > kFoldAt) {
    const size_t text = line.find_first_not_of(" \t");
    if (text == std::string_view::npos) break;
    size_t cut = std::string_view::npos;
    for (size_t i = text + 1; i < line.size(); ++i) {
      if (!IsBlank(line[i]) || IsBlank(line[i - 1])) continue;
      if (line.find_first_not_of(" \t", i) == std::string_view::npos) break;
      if (i > kFoldAt && cut != std::string_view::npos) break;
      cut = i;
      if (i > kFoldAt) break;
    }
    if (cut == std::string_view::npos) break;
    out.append(line.substr(0, cut));
    out += "\r\n";
    line.remove_prefix(cut);
  }
  out.append(line);
}

}  // namespace

std::string EncodeBase64(std::string_view bytes) {
  static const char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const uint32_t b0 = static_cast<uint8_t>(bytes[i]);
    const uint32_t b1 = i + 1 < bytes.size() ? static_cast<uint8_t>(bytes[i + 1]) : 0;
    const uint32_t b2 = i + 2 < bytes.size() ? static_cast<uint8_t>(bytes[i + 2]) : 0;
    const uint32_t group = (b0 << 16) | (b1 << 8) | b2;
    out += alphabet[(group >> 18) & 63];
    out += alphabet[(group >> 12) & 63];
    out += i + 1 < bytes.size() ? alphabet[(group >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? alphabet[group & 63] : '=';
  }
  return out;
}

std::string EncodedWords(std::string_view bytes, std::string_view charset) {
  std::string out;
  for (size_t at = 0; at < bytes.size(); at += kWordBytes) {
    if (at > 0) out += ' ';
    out += "=?";
    out.append(charset);
    out += "?B?" + EncodeBase64(bytes.substr(at, kWordBytes)) + "?=";
  }
  return out;
}

std::string HeaderText(std::string_view bytes, std::string_view charset) {
  return IsPlainHeaderText(bytes) ? std::string(bytes) : EncodedWords(bytes, charset);
}

void CheckHeaderValue(std::string_view field, std::string_view text) {
  for (const char c : text)
    if (IsControl(static_cast<unsigned char>(c)))
      throw Exception("В " + std::string(field) +
                      " есть управляющий символ, письмо не составлено");
}

namespace {

bool HasEightBit(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

// The words of the text between single blanks.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find(' ', at), text.size());
    if (end > at) words.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

// The name (quotes taken off) as encoded words before the address.
std::string NamedAddress(std::string_view name, std::string_view box, std::string_view charset) {
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
    name = name.substr(1, name.size() - 2);
  return EncodedWords(name, charset) + " <" + std::string(box) + ">";
}

// A bare entry with letters beyond ASCII ("Иван ivan@host"): its last
// ASCII word with an "@" is the address and the rest the name, as if it
// had been written "Иван <ivan@host>"; without such a word the whole entry
// goes as encoded words. Raw bytes of a code page never reach the header.
std::string BareAddress(std::string_view whole, std::string_view charset) {
  const std::vector<std::string_view> words = Words(whole);
  size_t box = words.size();
  for (size_t i = 0; i < words.size(); ++i)
    if (words[i].find('@') != std::string_view::npos && !HasEightBit(words[i])) box = i;
  if (box == words.size()) return EncodedWords(whole, charset);
  std::string name;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i == box) continue;
    if (!name.empty()) name += ' ';
    name.append(words[i]);
  }
  return NamedAddress(name, words[box], charset);
}

// The text without blanks around it and with every run of blanks inside it
// made one.
std::string SingleBlanks(std::string_view text) {
  std::string out;
  for (const char c : Trimmed(text)) {
    if (IsBlank(c) && !out.empty() && IsBlank(out.back())) continue;
    out += c;
  }
  return out;
}

// The address as mail carries it: its domain in ASCII (IDNA), its mailbox
// as it stands, which must be ASCII already. Empty, with why, when the
// address cannot be carried so.
std::string AsciiAddress(std::string_view box, std::string& why) {
  const size_t at = box.rfind('@');
  if (at == std::string_view::npos || at == 0 || at + 1 == box.size()) {
    why = "в адресе нет имени ящика или домена";
    return {};
  }
  const std::string_view mailbox = box.substr(0, at), domain = box.substr(at + 1);
  // An angle bracket or a blank would end the address in the header and in
  // the SMTP command, and what follows would be read as more of either.
  if (box.find_first_of("<> \t") != std::string_view::npos) {
    why = "в адресе есть пробел или угловая скобка";
    return {};
  }
  if (HasEightBit(mailbox)) {
    why = "имя ящика до \"@\" должно быть записано латиницей";
    return {};
  }
  if (!HasEightBit(domain)) return std::string(box);
  char* ascii = nullptr;
  if (idn2_to_ascii_8z(std::string(domain).c_str(), &ascii, IDN2_NONTRANSITIONAL) != IDN2_OK) {
    why = "домен \"" + std::string(domain) + "\" записан с ошибкой";
    return {};
  }
  std::string address = std::string(mailbox) + "@" + ascii;
  idn2_free(ascii);
  return address;
}

}  // namespace

namespace {

// An entry as the header writes it, and the address in it as the envelope
// takes it.
struct TEntryAddress {
  std::string Written;
  std::string Box;
};

TEntryAddress ReadEntry(std::string_view field, std::string_view utf8Entry) {
  std::string entry = SingleBlanks(utf8Entry);
  std::string why = "в записи нет адреса вида ящик@домен";
  const auto refusal = [&] {
    return Exception("В поле " + std::string(field) +
                     " нет адреса, по которому можно доставить письмо: \"" + entry + "\" (" + why +
                     "). Письмо не составлено");
  };
  const size_t open = entry.rfind('<');
  if (open != std::string::npos && entry.back() == '>') {
    const std::string box = AsciiAddress(
        Trimmed(std::string_view(entry).substr(open + 1, entry.size() - open - 2)), why);
    if (box.empty()) throw refusal();
    return {entry.substr(0, open) + "<" + box + ">", box};
  }
  // A bare entry: its last word with an "@" that mail can carry is its
  // address; why the last one of all cannot, when none can. One beyond ASCII
  // is written with its last ASCII word with an "@" as the address, which
  // must then be that one.
  const bool plain = !HasEightBit(entry);
  const std::vector<std::string_view> words = Words(entry);
  bool tried = false;
  for (size_t i = words.size(); i-- > 0;) {
    if (words[i].find('@') == std::string_view::npos) continue;
    std::string reason;
    const std::string box = AsciiAddress(words[i], reason);
    if (box.empty()) {
      const bool taken = !plain && !HasEightBit(words[i]);  // by the header, for the address
      if (!tried || taken) why = reason;
      if (taken) throw refusal();
      tried = true;
      continue;
    }
    std::string written;
    for (size_t k = 0; k < words.size(); ++k) {
      if (k > 0) written += ' ';
      written.append(k == i ? std::string_view(box) : words[k]);
    }
    return {written, box};
  }
  throw refusal();
}

}  // namespace

std::string DeliverableEntry(std::string_view field, std::string_view utf8Entry) {
  return ReadEntry(field, utf8Entry).Written;
}

std::string EnvelopeAddress(std::string_view field, std::string_view utf8Entry) {
  return ReadEntry(field, utf8Entry).Box;
}

std::string HeaderAddress(std::string_view address, std::string_view charset) {
  const std::string_view whole = Trimmed(address);
  const size_t open = whole.rfind('<');
  if (open == std::string_view::npos || whole.back() != '>')
    return HasEightBit(whole) ? BareAddress(whole, charset) : std::string(address);
  const std::string_view name = Trimmed(whole.substr(0, open));
  if (IsPlainHeaderText(name)) return std::string(address);
  return NamedAddress(name, whole.substr(open + 1, whole.size() - open - 2), charset);
}

std::string FoldHeader(std::string_view field) {
  std::string out;
  while (true) {
    const size_t end = field.find("\r\n");
    FoldLine(field.substr(0, end), out);
    if (end == std::string_view::npos) return out;
    out += "\r\n";
    field.remove_prefix(end + 2);
  }
}

}  // namespace tarq
