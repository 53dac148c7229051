// Syllable breaks of Russian and Latin words, marked where a wrapped line may
// end with a hyphen.
#pragma once

#include <string>
#include <string_view>

namespace tarq {

// The mark placed at a syllable break; it is never drawn.
constexpr char32_t kHyphenationMark = 31;

// Text with kHyphenationMark after every character at which its word may be
// broken. Letters are the Latin and Cyrillic consonants, vowels (Й and J
// among them) and the signs Ъ Ы Ь; any other character (Ё included) ends a
// word.
std::string HyphenateText(std::string_view text);

}  // namespace tarq
