// Single-byte Cyrillic code pages to and from UTF-8, UTF-8 code point helpers,
// and the case fold the system uses for names: ASCII and Cyrillic letters
// (Ё/ё and the Ukrainian and Belarusian letters of windows-1251 included).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarq {

// Values are the Windows code page numbers files and settings carry.
enum TCodePage : int { cp866 = 866, cp1251 = 1251, cpKoi8r = 20866 };

// Every byte has a character. windows-1251 leaves 0x98 undefined; it maps to
// U+0098 and back so that any byte string survives a round trip.
char32_t CodePageToUnicode(TCodePage codePage, uint8_t byte);
// -1 when the character has no form in the code page.
int UnicodeToCodePage(TCodePage codePage, char32_t ch);

std::string CodePageToUtf8(TCodePage codePage, std::string_view bytes);
// Characters with no form, and bytes of invalid UTF-8, become "?".
std::string Utf8ToCodePage(TCodePage codePage, std::string_view text);

inline std::string Cp1251ToUtf8(std::string_view s) { return CodePageToUtf8(cp1251, s); }
inline std::string Utf8ToCp1251(std::string_view s) { return Utf8ToCodePage(cp1251, s); }
inline std::string Cp866ToUtf8(std::string_view s) { return CodePageToUtf8(cp866, s); }
inline std::string Utf8ToCp866(std::string_view s) { return Utf8ToCodePage(cp866, s); }
inline std::string Koi8rToUtf8(std::string_view s) { return CodePageToUtf8(cpKoi8r, s); }
inline std::string Utf8ToKoi8r(std::string_view s) { return Utf8ToCodePage(cpKoi8r, s); }

// Decodes the code point at pos and moves pos past it. An invalid or truncated
// sequence (overlong forms, surrogates, values above U+10FFFF) yields '?' and
// moves pos one byte. pos must be < text.size().
char32_t Utf8Next(std::string_view text, size_t& pos);
// Code points U+0000..U+10FFFF; anything else appends "?".
void Utf8Append(std::string& out, char32_t ch);
// Number of code points, counting each invalid byte as one.
size_t Utf8Length(std::string_view text);
std::u32string Utf8ToU32(std::string_view text);
std::string U32ToUtf8(std::u32string_view text);
// Replaces invalid sequences with "?".
std::string Utf8Sanitize(std::string_view text);

char32_t FoldUpperChar(char32_t ch);
char32_t FoldLowerChar(char32_t ch);
std::string AnsiUpperCase(std::string_view text);
std::string AnsiLowerCase(std::string_view text);
// <0, 0, >0. Letters compare without case in alphabet order (Ё after Е,
// Ґ after Г, Є after Е, І and Ї after И, Ў after У); the rest in code point
// order.
int AnsiCompareText(std::string_view a, std::string_view b);
bool AnsiSameText(std::string_view a, std::string_view b);
// Exact comparison of UTF-8 texts (byte order is code point order).
int AnsiCompareStr(std::string_view a, std::string_view b);

}  // namespace tarq
