// Items of a delimited text ("words"), the two date texts of the system
// (dd.mm.yyyy for users, yyyy-mm-dd for XBRL) and dotted version numbers.
//
// Positions and indexes are 1-based and comparisons are exact and
// case-sensitive. A delimiter is one or more characters; texts are UTF-8,
// and the counting rules work on whole characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/datetime.h"

namespace tarq {

// Number of items. An empty text has one item; a delimiter found by a search
// that would have to start at the last character of the text is not counted,
// so ":::" has 3 items with ":" and "a,," has 2 with ",".
int WordCount(std::string_view text, std::string_view delimiter);

// The index-th item; empty when index < 1 or past the last item.
std::string GetWord(std::string_view text, int index, std::string_view delimiter);

// list + delimiter + word, or word alone when list is empty.
std::string AddWord(std::string_view list, std::string_view word, std::string_view delimiter);

// The items 1..WordCount that differ from word, joined again with AddWord
// (so leading empty items vanish).
std::string RemoveWord(std::string_view text, std::string_view word, std::string_view delimiter);

// The items 1..WordCount except the index-th, joined again with AddWord.
std::string DeleteWordAt(std::string_view text, int index, std::string_view delimiter);

// Position of the first item equal to word, 0 when none.
int WordIndex(std::string_view text, std::string_view word, std::string_view delimiter);


// The date of "dd.mm.yyyy" or "yyyy-mm-dd"; 0 for any other text. A text of
// the right shape naming an impossible date (month 13, 31 April) raises
// EConvertError: it is a wrong date, not a non-date.
TDateTime TextToDate(std::string_view text);

// "yyyy-mm-dd" and "dd.mm.yyyy", zero-padded, never depending on settings.
std::string DateToIsoText(TDateTime date);
std::string DateToDotText(TDateTime date);

// Compares two dotted versions by their first two numbers; negative, zero or
// positive like a - b. An empty text counts as "0.0", a missing or
// non-numeric item as 0; further items are ignored (2.17.5 equals 2.17.9).
int64_t CompareVersions(std::string_view a, std::string_view b);

}  // namespace tarq
