/*
 * Converts between UTF-8 and three single-byte Cyrillic code pages, and maps case in and compares
 * UTF-8 text without regard to case. Each code page is a 128-entry table for the upper half of the
 * byte range, and a reverse table sorted by character, built from it at compile time, serves the
 * other direction through binary search. One strict decoder, DecodeUtf8, underlies Utf8Next, case
 * mapping, sanitising and comparison keys; the callers differ in what a rejected byte becomes:
 * '?', the byte itself, or a key of its own. Comparison turns each character into a weight that
 * moves letters lying outside code point order back into alphabet order.
 */
#include "platform/codepage.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tarq {

namespace {

// Characters of the bytes 0x80..0xFF; the lower half is ASCII in all three.
using Table = std::array<char16_t, 128>;

// windows-1251. 0x98 is undefined there; U+0098 keeps it round-tripping.
constexpr Table kCp1251 = {{
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
}};
// cp866 (DOS Cyrillic).
constexpr Table kCp866 = {{
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
}};
// KOI8-R.
constexpr Table kKoi8r = {{
    0x2500, 0x2502, 0x250C, 0x2510, 0x2514, 0x2518, 0x251C, 0x2524,
    0x252C, 0x2534, 0x253C, 0x2580, 0x2584, 0x2588, 0x258C, 0x2590,
    0x2591, 0x2592, 0x2593, 0x2320, 0x25A0, 0x2219, 0x221A, 0x2248,
    0x2264, 0x2265, 0x00A0, 0x2321, 0x00B0, 0x00B2, 0x00B7, 0x00F7,
    0x2550, 0x2551, 0x2552, 0x0451, 0x2553, 0x2554, 0x2555, 0x2556,
    0x2557, 0x2558, 0x2559, 0x255A, 0x255B, 0x255C, 0x255D, 0x255E,
    0x255F, 0x2560, 0x2561, 0x0401, 0x2562, 0x2563, 0x2564, 0x2565,
    0x2566, 0x2567, 0x2568, 0x2569, 0x256A, 0x256B, 0x256C, 0x00A9,
    0x044E, 0x0430, 0x0431, 0x0446, 0x0434, 0x0435, 0x0444, 0x0433,
    0x0445, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E,
    0x043F, 0x044F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0436, 0x0432,
    0x044C, 0x044B, 0x0437, 0x0448, 0x044D, 0x0449, 0x0447, 0x044A,
    0x042E, 0x0410, 0x0411, 0x0426, 0x0414, 0x0415, 0x0424, 0x0413,
    0x0425, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E,
    0x041F, 0x042F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0416, 0x0412,
    0x042C, 0x042B, 0x0417, 0x0428, 0x042D, 0x0429, 0x0427, 0x042A,
}};
// Character -> byte, sorted by character for a binary search.
using Reverse = std::array<std::pair<char16_t, uint8_t>, 128>;

// The constexpr sort orders pairs by character first; UnicodeToCodePage's lower_bound depends on
// this order.
constexpr Reverse MakeReverse(const Table& table) {
  Reverse reverse{};
  for (int i = 0; i < 128; ++i)
    reverse[i] = {table[i], static_cast<uint8_t>(0x80 + i)};
  std::sort(reverse.begin(), reverse.end());
  return reverse;
}

// Built at compile time, so lookups cost no start-up work.
constexpr Reverse kCp1251Reverse = MakeReverse(kCp1251);
constexpr Reverse kCp866Reverse = MakeReverse(kCp866);
constexpr Reverse kKoi8rReverse = MakeReverse(kKoi8r);

// Any value other than cp866 and cpKoi8r, including a number outside the enum, falls back to
// windows-1251.
const Table& TableOf(TCodePage codePage) {
  switch (codePage) {
    case cp866: return kCp866;
    case cpKoi8r: return kKoi8r;
    default: return kCp1251;
  }
}

const Reverse& ReverseOf(TCodePage codePage) {
  switch (codePage) {
    case cp866: return kCp866Reverse;
    case cpKoi8r: return kKoi8rReverse;
    default: return kCp1251Reverse;
  }
}

// Decodes one code point; false (and pos unmoved) for an invalid sequence.
bool DecodeUtf8(std::string_view text, size_t& pos, char32_t& ch) {
  // Casting to uint8_t keeps bytes at or above 0x80 from becoming negative chars.
  auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  uint8_t lead = byte(pos);
  if (lead < 0x80) {
    ch = lead;
    ++pos;
    return true;
  }
  int extra;
  char32_t min;
  // Leads 0xC0 and 0xC1 could only start overlong two-byte forms and leads above 0xF4 exceed
  // U+10FFFF, so they fall to the rejecting branch with stray continuation bytes; each branch
  // keeps the lead's payload bits and the smallest value its length may encode.
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, ch = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, ch = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, ch = lead & 0x07, min = 0x10000;
  } else {
    return false;
  }
  // The continuation bytes pos+1 .. pos+extra must all lie before the end of the text.
  if (pos + extra >= text.size()) return false;
  for (int i = 1; i <= extra; ++i) {
    uint8_t b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return false;
    // Each continuation byte adds six bits: D0 B0 gives (0x10 << 6) | 0x30 = U+0430.
    ch = (ch << 6) | (b & 0x3F);
  }
  // Rejects overlong forms such as E0 80 80, which decodes to 0, below 0x800; pos has not moved on
  // any failure.
  if (ch < min || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return false;
  pos += extra + 1;
  return true;
}

// Alphabet weight of a lower-case character: code point order, with the
// letters that Unicode places after я moved next to their neighbours.
uint32_t Weight(char32_t ch) {
  // Multiplying by 4 leaves three free weights after every letter: е weighs 0x10D4, ё 0x10D5, є
  // 0x10D6 and ж 0x10D8.
  switch (ch) {
    case 0x0491: return 0x0433 * 4 + 1;  // ґ after г
    case 0x0451: return 0x0435 * 4 + 1;  // ё after е
    case 0x0454: return 0x0435 * 4 + 2;  // є after ё
    case 0x0456: return 0x0438 * 4 + 1;  // і after и
    case 0x0457: return 0x0438 * 4 + 2;  // ї after і
    case 0x045E: return 0x0443 * 4 + 1;  // ў after у
    default: return static_cast<uint32_t>(ch) * 4;
  }
}

inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
inline char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// AsciiMap handles single bytes without decoding; Map handles each decoded character.
template <char (*AsciiMap)(char), char32_t (*Map)(char32_t)>
std::string MapCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    char c = text[pos];
    if (static_cast<uint8_t>(c) < 0x80) {
      out += AsciiMap(c);
      ++pos;
      continue;
    }
    char32_t ch;
    size_t start = pos;
    if (DecodeUtf8(text, pos, ch)) {
      char32_t mapped = Map(ch);
      // An unchanged character is copied as its own bytes, which the strict decoder guarantees are
      // its shortest form.
      if (mapped == ch)
        out.append(text.substr(start, pos - start));
      else
        Utf8Append(out, mapped);
    } else {
      // Leave broken bytes as they are: case mapping must not alter them.
      out += c;
      ++pos;
    }
  }
  return out;
}

// The next comparison key; an invalid byte gets a key of its own (in the
// surrogate range, which no valid character uses) so distinct texts never
// compare equal.
uint32_t NextKey(std::string_view text, size_t& pos) {
  // ASCII keys are the lowered byte times 4, the same scale Weight uses, so 'A' and 'a' both give
  // 0x184.
  uint8_t c = static_cast<uint8_t>(text[pos]);
  if (c < 0x80) {
    ++pos;
    return static_cast<uint32_t>(static_cast<uint8_t>(AsciiLower(static_cast<char>(c)))) * 4;
  }
  char32_t ch;
  if (DecodeUtf8(text, pos, ch)) return Weight(FoldLowerChar(ch));
  ++pos;
  // A stray byte c (0x80..0xFF) gets (0xDC00 + c) * 4, distinct for each byte and from every valid
  // character's weight.
  return (0xDC00u + c) * 4;
}

}  // namespace

char32_t CodePageToUnicode(TCodePage codePage, uint8_t byte) {
  // The lower half is ASCII and maps to itself.
  if (byte < 0x80) return byte;
  return TableOf(codePage)[byte - 0x80];
}

int UnicodeToCodePage(TCodePage codePage, char32_t ch) {
  if (ch < 0x80) return static_cast<int>(ch);
  // No table entry lies above U+FFFF, and this check also keeps the char16_t cast below from
  // truncating.
  if (ch > 0xFFFF) return -1;
  const Reverse& reverse = ReverseOf(codePage);
  // Binary search over the 128 sorted entries.
  auto it = std::lower_bound(reverse.begin(), reverse.end(), static_cast<char16_t>(ch),
                             [](const std::pair<char16_t, uint8_t>& e, char16_t c) { return e.first < c; });
  if (it == reverse.end() || it->first != ch) return -1;
  return it->second;
}

std::string CodePageToUtf8(TCodePage codePage, std::string_view bytes) {
  const Table& table = TableOf(codePage);
  std::string out;
  // The reserve is only a guess; the string grows past it when needed.
  out.reserve(bytes.size() + bytes.size() / 2);
  for (char c : bytes) {
    uint8_t b = static_cast<uint8_t>(c);
    if (b < 0x80)
      out += c;
    else
      Utf8Append(out, table[b - 0x80]);
  }
  return out;
}

std::string Utf8ToCodePage(TCodePage codePage, std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    char c = text[pos];
    if (static_cast<uint8_t>(c) < 0x80) {
      out += c;
      ++pos;
      continue;
    }
    // Invalid UTF-8 decodes to '?', which is ASCII and so converts to itself; a character without
    // a form gives -1 and also becomes '?'.
    int byte = UnicodeToCodePage(codePage, Utf8Next(text, pos));
    out += byte < 0 ? '?' : static_cast<char>(byte);
  }
  return out;
}

// Advancing one byte on failure makes every caller's loop progress.
char32_t Utf8Next(std::string_view text, size_t& pos) {
  char32_t ch;
  if (DecodeUtf8(text, pos, ch)) return ch;
  ++pos;
  return U'?';
}

// U+0430 becomes 0xC0 | 0x10 = D0 and 0x80 | 0x30 = B0; surrogates become '?' because UTF-8 cannot
// carry them.
void Utf8Append(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    if (ch >= 0xD800 && ch <= 0xDFFF) {
      out += '?';
      return;
    }
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch <= 0x10FFFF) {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += '?';
  }
}

size_t Utf8Length(std::string_view text) {
  size_t count = 0;
  // count rises once per Utf8Next call, so each invalid byte counts as one.
  for (size_t pos = 0; pos < text.size(); ++count) Utf8Next(text, pos);
  return count;
}

std::u32string Utf8ToU32(std::string_view text) {
  std::u32string out;
  // The byte count is an upper bound on the number of code points.
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) out += Utf8Next(text, pos);
  return out;
}

std::string U32ToUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t ch : text) Utf8Append(out, ch);
  return out;
}

// Valid sequences are copied byte for byte; each rejected byte becomes one '?'.
std::string Utf8Sanitize(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    size_t start = pos;
    char32_t ch;
    if (DecodeUtf8(text, pos, ch)) {
      out.append(text.substr(start, pos - start));
    } else {
      out += '?';
      ++pos;
    }
  }
  return out;
}

// а–я move down by 0x20 and U+0450..U+045F move down by 0x50, so ё U+0451 becomes U+0401; ґ is the
// only letter outside both ranges.
char32_t FoldUpperChar(char32_t ch) {
  if (ch < 0x80) return ch >= 'a' && ch <= 'z' ? ch - 32 : ch;
  if (ch >= 0x0430 && ch <= 0x044F) return ch - 0x20;  // а-я
  if (ch >= 0x0450 && ch <= 0x045F) return ch - 0x50;  // ѐ ё ђ ѓ є ѕ і ї ј љ њ ћ ќ ѝ ў џ
  if (ch == 0x0491) return 0x0490;                      // ґ
  return ch;
}

// The inverse of FoldUpperChar over the same letters.
char32_t FoldLowerChar(char32_t ch) {
  if (ch < 0x80) return ch >= 'A' && ch <= 'Z' ? ch + 32 : ch;
  if (ch >= 0x0410 && ch <= 0x042F) return ch + 0x20;
  if (ch >= 0x0400 && ch <= 0x040F) return ch + 0x50;
  if (ch == 0x0490) return 0x0491;
  return ch;
}

std::string AnsiUpperCase(std::string_view text) { return MapCase<AsciiUpper, FoldUpperChar>(text); }

std::string AnsiLowerCase(std::string_view text) { return MapCase<AsciiLower, FoldLowerChar>(text); }

// i and j advance separately because one key may span a different number of bytes in each text;
// when all keys match, the text that still has bytes left is the greater.
int AnsiCompareText(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    uint32_t ka = NextKey(a, i);
    uint32_t kb = NextKey(b, j);
    if (ka != kb) return ka < kb ? -1 : 1;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

// The size check rejects early and saves the key walk for texts of different lengths.
bool AnsiSameText(std::string_view a, std::string_view b) {
  // Upper and lower forms of every folded letter have the same UTF-8 length.
  return a.size() == b.size() && AnsiCompareText(a, b) == 0;
}

// compare may return any magnitude; this turns it into -1, 0 or 1.
int AnsiCompareStr(std::string_view a, std::string_view b) {
  int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace tarq
