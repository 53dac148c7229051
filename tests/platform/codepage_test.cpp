/*
 * Tests conversion between UTF-8 and three single-byte Cyrillic code pages (cp1251, cp866,
 * KOI8-R), the UTF-8 code point helpers, and Cyrillic-aware case folding and comparison. Round
 * trips of all 256 bytes and a table of known characters fix each mapping in both directions.
 * Characters with no form and broken UTF-8 sequences must each become '?'. Comparisons must follow
 * the alphabet rather than byte order.
 */
#include "platform/codepage.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tarq {
namespace {

const char kUpper[] = "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ";
const char kLower[] = "абвгдеёжзийклмнопрстуфхцчшщъыьэюя";

// Every byte value 0..255 once, in order, so one round trip covers the whole code page.
std::string AllBytes() {
  std::string s;
  for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
  return s;
}

// Shows what Utf8Append writes for a single code point, including values outside Unicode.
std::string Utf8Of(char32_t ch) {
  std::string s;
  Utf8Append(s, ch);
  return s;
}

TEST(CodePageTest, EveryCp1251ByteRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    std::string byte(1, static_cast<char>(b));
    std::string utf8 = Cp1251ToUtf8(byte);
    EXPECT_EQ(Utf8ToCp1251(utf8), byte) << "byte " << b;
    // Each byte maps to exactly one code point, so no byte is dropped or split into two
    // characters.
    EXPECT_EQ(Utf8Length(utf8), 1u);
  }
  // Undefined in windows-1251, kept as U+0098 so it survives.
  EXPECT_EQ(CodePageToUnicode(cp1251, 0x98), U'\u0098');
  // The whole string as well, so that no conversion depends on the bytes around it.
  std::string all = AllBytes();
  EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(all)), all);
}

TEST(CodePageTest, AllBytesOfCp866AndKoi8rRoundTrip) {
  std::string all = AllBytes();
  EXPECT_EQ(Utf8ToCp866(Cp866ToUtf8(all)), all);
  EXPECT_EQ(Utf8ToKoi8r(Koi8rToUtf8(all)), all);
}

TEST(CodePageTest, KnownCharactersOfEachCodePage) {
  struct Case {
    TCodePage codePage;
    uint8_t byte;
    const char* utf8;
  };
  // Each case is checked both ways: byte to UTF-8 and back to the same single byte.
  const Case cases[] = {
      {cp1251, 0xC0, "А"}, {cp1251, 0xFF, "я"}, {cp1251, 0xA8, "Ё"}, {cp1251, 0xB8, "ё"},
      {cp1251, 0x88, "€"}, {cp1251, 0xB9, "№"}, {cp1251, 0xA5, "Ґ"}, {cp1251, 0xB3, "і"},
      {cp1251, 0xAB, "«"}, {cp1251, 0x96, "–"}, {cp1251, 0xA0, "\xC2\xA0"},
      {cp866, 0x80, "А"},  {cp866, 0xA0, "а"},  {cp866, 0xAF, "п"},  {cp866, 0xE0, "р"},
      {cp866, 0xEF, "я"},  {cp866, 0xF0, "Ё"},  {cp866, 0xF1, "ё"},  {cp866, 0xC9, "╔"},
      {cp866, 0xFC, "№"},
      {cpKoi8r, 0xC1, "а"}, {cpKoi8r, 0xE1, "А"}, {cpKoi8r, 0xC0, "ю"}, {cpKoi8r, 0xFF, "Ъ"},
      {cpKoi8r, 0xA3, "ё"}, {cpKoi8r, 0xB3, "Ё"}, {cpKoi8r, 0x9A, "\xC2\xA0"},
  };
  for (const Case& c : cases) {
    std::string byte(1, static_cast<char>(c.byte));
    EXPECT_EQ(CodePageToUtf8(c.codePage, byte), c.utf8) << c.codePage << " " << int(c.byte);
    EXPECT_EQ(Utf8ToCodePage(c.codePage, c.utf8), byte) << c.codePage << " " << c.utf8;
  }
}

TEST(CodePageTest, RussianAlphabetSurvivesEveryCodePage) {
  std::string text = std::string(kUpper) + " " + kLower + " Test 123";
  for (TCodePage cp : {cp1251, cp866, cpKoi8r}) {
    std::string bytes = Utf8ToCodePage(cp, text);
    // Each character of the text takes one byte, so the byte count equals the code point count,
    // and no '?' means every letter had a form.
    EXPECT_EQ(bytes.size(), Utf8Length(text)) << cp;
    EXPECT_EQ(bytes.find('?'), std::string::npos) << cp;
    EXPECT_EQ(CodePageToUtf8(cp, bytes), text) << cp;
  }
}

TEST(CodePageTest, NoFormAndBrokenUtf8BecomeQuestionMarks) {
  // A character with no form gives one '?' per code point, not per byte: the four-byte emoji gives
  // a single '?'.
  EXPECT_EQ(Utf8ToCp866("€5"), "?5");
  EXPECT_EQ(Utf8ToCp1251("日本 ok"), "?? ok");
  EXPECT_EQ(Utf8ToKoi8r("a😀b"), "a?b");
  EXPECT_EQ(Utf8ToCp1251("Ā"), "?");
  EXPECT_EQ(UnicodeToCodePage(cp1251, U'Ā'), -1);
  // Invalid lead byte, truncated sequence, overlong form, surrogate, beyond U+10FFFF.
  EXPECT_EQ(Utf8ToCp1251("x\xFFy"), "x?y");
  EXPECT_EQ(Utf8ToCp1251("x\xD0"), "x?");
  EXPECT_EQ(Utf8ToCp1251("\xC0\xAF"), "??");
  EXPECT_EQ(Utf8ToCp1251("\xED\xA0\x80"), "???");
  EXPECT_EQ(Utf8ToCp1251("\xF4\x90\x80\x80"), "????");
  EXPECT_EQ(Utf8ToCp1251("\xD0\xD0\x90"), "?\xC0");
}

TEST(Utf8Test, CodePointHelpers) {
  std::string text = "Ёж a€😀";
  size_t pos = 0;
  std::u32string seen;
  while (pos < text.size()) seen += Utf8Next(text, pos);
  EXPECT_EQ(seen, U"Ёж a€😀");
  EXPECT_EQ(Utf8Length(text), 6u);
  EXPECT_EQ(Utf8ToU32(text), seen);
  EXPECT_EQ(U32ToUtf8(seen), text);
  // Each invalid byte counts as one character.
  EXPECT_EQ(Utf8Length("a\xFF\xFE"), 3u);
  EXPECT_EQ(Utf8Sanitize("ok\xFFЯ\xE2\x82"), "ok?Я??");
  // Beyond U+10FFFF and surrogates come out as '?'; the top code point still gets its four-byte
  // form.
  EXPECT_EQ(Utf8Of(0x110000), "?");
  EXPECT_EQ(Utf8Of(0xD800), "?");
  EXPECT_EQ(Utf8Of(0x10FFFF), "\xF4\x8F\xBF\xBF");
}

TEST(CaseFoldTest, CyrillicAndAsciiLettersFoldBothWays) {
  EXPECT_EQ(AnsiUpperCase(kLower), kUpper);
  EXPECT_EQ(AnsiLowerCase(kUpper), kLower);
  EXPECT_EQ(AnsiUpperCase("ёлка, Ёж and abc"), "ЁЛКА, ЁЖ AND ABC");
  EXPECT_EQ(AnsiLowerCase("ЁЛКА, ЁЖ AND ABC"), "ёлка, ёж and abc");
  // The other Cyrillic letters of windows-1251.
  const char kExtraUpper[] = "ЂЃЄЅІЇЈЉЊЋЌЎЏҐ";
  const char kExtraLower[] = "ђѓєѕіїјљњћќўџґ";
  EXPECT_EQ(AnsiUpperCase(kExtraLower), kExtraUpper);
  EXPECT_EQ(AnsiLowerCase(kExtraUpper), kExtraLower);
  // Everything else, broken bytes included, passes unchanged.
  EXPECT_EQ(AnsiUpperCase("ßé№\xFFq"), "ßé№\xFFQ");
  EXPECT_EQ(FoldUpperChar(U'ё'), U'Ё');
  EXPECT_EQ(FoldLowerChar(U'Ё'), U'ё');
}

TEST(CaseFoldTest, CompareTextIgnoresCaseAndKeepsTheAlphabet) {
  EXPECT_TRUE(AnsiSameText("ЁЛКА", "ёлка"));
  EXPECT_TRUE(AnsiSameText("Форма_1", "фОРМА_1"));
  // Е and Ё are different letters, so folding case does not make them equal.
  EXPECT_FALSE(AnsiSameText("Елка", "Ёлка"));
  EXPECT_FALSE(AnsiSameText("a\xFF", "a\xFE"));
  EXPECT_EQ(AnsiCompareText("ёлка", "ЁЛКА"), 0);
  // Each chain is in alphabet order whatever the case: Ё between Е and Ж,
  // І and Ї between И and Й, Ґ after Г, Ў after У; Latin before Cyrillic.
  const std::vector<std::vector<const char*>> chains = {
      {"Е", "ёж", "ЁЛКА", "Є", "ж"},
      {"И", "і", "Ї", "й"},
      {"г", "ґ", "Д"},
      {"у", "Ў", "ф", "я"},
      {"", "a", "ABCD", "abce", "Z", "а"},
  };
  // Each neighbouring pair is checked both ways, so the order is strict and antisymmetric.
  for (const auto& chain : chains) {
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
      EXPECT_LT(AnsiCompareText(chain[i], chain[i + 1]), 0) << chain[i] << " < " << chain[i + 1];
      EXPECT_GT(AnsiCompareText(chain[i + 1], chain[i]), 0) << chain[i + 1] << " > " << chain[i];
    }
  }
  // AnsiCompareStr keeps case and returns exactly -1 here; Я sorts before я.
  EXPECT_EQ(AnsiCompareStr("a", "b"), -1);
  EXPECT_EQ(AnsiCompareStr("Я", "я"), -1);
}

}  // namespace
}  // namespace tarq
