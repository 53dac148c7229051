// Syllable breaks of words.
#include "core/hyphenation.h"

#include <vector>

#include "platform/codepage.h"

namespace tarq {

namespace {

enum class TCharClass { Other, Consonant, Vowel, Sign };

constexpr std::u32string_view kLatinConsonants = U"BCDFGHKLMNPQRSTVWXYZ";
constexpr std::u32string_view kLatinVowels = U"AEIJOU";
constexpr std::u32string_view kCyrillicConsonants = U"БВГДЖЗКЛМНПРСТФХЦЧШЩ";
constexpr std::u32string_view kCyrillicVowels = U"АЕИЙОУЭЮЯ";
constexpr std::u32string_view kCyrillicSigns = U"ЪЫЬ";

TCharClass Classify(char32_t ch) {
  // Upper case of the basic Latin and Cyrillic lower-case letters (Ё stays
  // outside: it is no letter here).
  if (ch >= U'a' && ch <= U'z') ch -= 0x20;
  if (ch >= U'а' && ch <= U'я') ch -= 0x20;
  auto in = [ch](std::u32string_view set) { return set.find(ch) != std::u32string_view::npos; };
  if (in(kLatinConsonants) || in(kCyrillicConsonants)) return TCharClass::Consonant;
  if (in(kLatinVowels) || in(kCyrillicVowels)) return TCharClass::Vowel;
  if (in(kCyrillicSigns)) return TCharClass::Sign;
  return TCharClass::Other;
}

}  // namespace

std::string HyphenateText(std::string_view text) {
  std::u32string chars = Utf8ToU32(text);
  const size_t n = chars.size();
  std::vector<TCharClass> cls(n);
  for (size_t k = 0; k < n; ++k) cls[k] = Classify(chars[k]);
  auto letter = [&cls](size_t k) { return cls[k] != TCharClass::Other; };

  // Whether the word still has a vowel after k; a vowel right after k
  // counts only when the word goes on behind it.
  auto vowelAhead = [&](size_t k) {
    for (size_t m = k + 1; m < n && letter(m); ++m)
      if (cls[m] == TCharClass::Vowel && (m > k + 1 || (m + 1 < n && letter(m + 1)))) return true;
    return false;
  };

  using C = TCharClass;
  std::u32string out;
  out.reserve(n + n / 2);
  size_t lettersInWord = 0;
  bool markedBefore = false;
  for (size_t k = 0; k < n; ++k) {
    out += chars[k];
    lettersInWord = letter(k) ? lettersInWord + 1 : 0;
    bool mark = false;
    if (k + 2 < n && lettersInWord >= 2 && !markedBefore && vowelAhead(k)) {
      C a = cls[k - 1], b = cls[k], c = cls[k + 1], d = cls[k + 2];
      mark = (a == C::Vowel && b == C::Consonant && c == C::Consonant && d != C::Sign) ||
             (a == C::Consonant && b == C::Vowel && c == C::Consonant && d == C::Vowel) ||
             (a == C::Consonant && b == C::Vowel && c == C::Vowel && d == C::Consonant) ||
             b == C::Sign;
    }
    if (mark) out += kHyphenationMark;
    markedBefore = mark;
  }
  return U32ToUtf8(out);
}

}  // namespace tarq
