// Delimited words, date texts and version comparison.
#include "core/words.h"

#include <vector>

#include "platform/sysutils.h"

namespace tarq {

namespace {

constexpr std::string_view::size_type npos = std::string_view::npos;

// The next delimiter at or after byte position from. An empty delimiter is
// never found, so a text split at it stays one item.
std::string_view::size_type FindDelimiter(std::string_view text, std::string_view delimiter,
                                          std::string_view::size_type from) {
  if (delimiter.empty() || from > text.size()) return npos;
  return text.find(delimiter, from);
}

// Byte offset of the last character (code point) of text; 0 when empty.
std::string_view::size_type LastCharStart(std::string_view text) {
  if (text.empty()) return 0;
  std::string_view::size_type i = text.size() - 1;
  for (int steps = 0; steps < 3 && i > 0; ++steps) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) != 0x80) break;  // not a continuation byte
    --i;
  }
  return i;
}

// Items 1..WordCount, each as GetWord gives it.
std::vector<std::string_view> SplitWords(std::string_view text, std::string_view delimiter) {
  std::vector<std::string_view> items;
  const auto last = LastCharStart(text);
  std::string_view::size_type start = 0;
  // The search goes on only while it starts before the last character.
  while (start < last) {
    auto found = FindDelimiter(text, delimiter, start);
    if (found == npos) break;
    items.push_back(text.substr(start, found - start));
    start = found + delimiter.size();
  }
  // The last counted item runs to the next delimiter, wherever that is.
  auto end = FindDelimiter(text, delimiter, start);
  items.push_back(text.substr(start, end == npos ? npos : end - start));
  return items;
}

std::string JoinWords(const std::vector<std::string_view>& items, std::string_view delimiter) {
  std::string result;
  for (auto item : items) result = AddWord(result, item, delimiter);
  return result;
}

// count ASCII digits at text[pos] as a number; -1 when any is not a digit.
int Digits(std::string_view text, std::size_t pos, std::size_t count) {
  int value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

int WordCount(std::string_view text, std::string_view delimiter) {
  int count = 1;
  const auto last = LastCharStart(text);
  std::string_view::size_type start = 0;
  while (start < last) {
    auto found = FindDelimiter(text, delimiter, start);
    if (found == npos) break;
    ++count;
    start = found + delimiter.size();
  }
  return count;
}

std::string GetWord(std::string_view text, int index, std::string_view delimiter) {
  if (index < 1) return {};
  std::string_view::size_type start = 0;
  for (int skip = 1; skip < index; ++skip) {
    auto found = FindDelimiter(text, delimiter, start);
    if (found == npos) return {};
    start = found + delimiter.size();
  }
  auto end = FindDelimiter(text, delimiter, start);
  return std::string(text.substr(start, end == npos ? npos : end - start));
}

std::string AddWord(std::string_view list, std::string_view word, std::string_view delimiter) {
  std::string result(list);
  if (!result.empty()) result += delimiter;
  result += word;
  return result;
}

std::string RemoveWord(std::string_view text, std::string_view word, std::string_view delimiter) {
  auto items = SplitWords(text, delimiter);
  std::erase(items, word);
  return JoinWords(items, delimiter);
}

std::string DeleteWordAt(std::string_view text, int index, std::string_view delimiter) {
  auto items = SplitWords(text, delimiter);
  if (index >= 1 && index <= static_cast<int>(items.size())) items.erase(items.begin() + (index - 1));
  return JoinWords(items, delimiter);
}

int WordIndex(std::string_view text, std::string_view word, std::string_view delimiter) {
  auto items = SplitWords(text, delimiter);
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i] == word) return static_cast<int>(i) + 1;
  return 0;
}

TDateTime TextToDate(std::string_view text) {
  if (text.size() != 10) return 0;
  int day, month, year;
  if (text[2] == '.') {
    if (text[5] != '.') return 0;
    day = Digits(text, 0, 2);
    month = Digits(text, 3, 2);
    year = Digits(text, 6, 4);
  } else {
    if (text[4] != '-' || text[7] != '-') return 0;
    year = Digits(text, 0, 4);
    month = Digits(text, 5, 2);
    day = Digits(text, 8, 2);
  }
  if (day < 0 || month < 0 || year < 0) return 0;
  return EncodeDate(year, month, day);
}

std::string DateToIsoText(TDateTime date) { return DateToISO(date); }

std::string DateToDotText(TDateTime date) { return DateToStr(date); }

int64_t CompareVersions(std::string_view a, std::string_view b) {
  if (a.empty()) a = "0.0";
  if (b.empty()) b = "0.0";
  for (int i = 1; i <= 2; ++i) {
    int64_t na = StrToIntDef(GetWord(a, i, "."), 0);
    int64_t nb = StrToIntDef(GetWord(b, i, "."), 0);
    if (na != nb) return na - nb;
  }
  return 0;
}

}  // namespace tarq
