/*
 * Tests the delimited-list helpers in core/words.h and the date and version text helpers beside
 * them. Items are numbered from 1 and split on a delimiter of one or more characters, and a
 * non-ASCII delimiter counts as one character. Dates are read from day.month.year or ISO text and
 * written back in both forms. Versions compare on their first two numbers.
 */
#include "core/words.h"

#include <gtest/gtest.h>

#include "platform/exceptions.h"

namespace tarq {
namespace {

// The table pins the count for leading, repeated and trailing delimiters, for multi-character and
// non-ASCII delimiters, and for an empty delimiter, which leaves the whole text as one item.
TEST(WordsTest, WordCountFollowsTheLastCharacterRule) {
  struct Case {
    const char* text;
    const char* delimiter;
    int count;
  } cases[] = {
      {"", ";", 1},
      {"abc", ";", 1},
      {"a;b;c", ";", 3},
      {":::", ":", 3},  // the search never starts at the last colon
      {"a,,", ",", 2},
      {"a,", ",", 2},
      {";", ";", 1},  // the delimiter alone
      {";;", ";", 2},
      {";a", ";", 2},
      {"a<>b<>c", "<>", 3},
      {"a<><>", "<>", 3},
      {"до;после;", ";", 3},
      // Non-ASCII delimiters count characters, not bytes.
      {"§", "§", 1},
      {"a§", "§", 2},
      {"a§§", "§", 2},
      {"a§b§c", "§", 3},
      {"a;b", "", 1},
  };
  // Each failure message shows both the text and the delimiter of its case.
  for (const auto& c : cases)
    EXPECT_EQ(WordCount(c.text, c.delimiter), c.count) << '"' << c.text << "\" / " << c.delimiter;
}

// GetWord numbers items from 1. Index 0, a negative index or one past the last item gives "", and
// an empty delimiter makes the whole text item 1.
TEST(WordsTest, GetWordTakesTheIndexedItem) {
  struct Case {
    const char* text;
    int index;
    const char* word;
  } cases[] = {
      {"a;b;c", 2, "b"}, {"a;b;c", 1, "a"}, {"a;b;c", 3, "c"}, {"a;b;c", 4, ""},
      {"a;b;c", 0, ""},  {"a;b;c", -1, ""}, {"", 1, ""},       {";a", 1, ""},
      {";a", 2, "a"},    {"a;", 2, ""},     {"a;;b", 3, "b"},  {"до;после", 2, "после"},
  };
  for (const auto& c : cases) EXPECT_EQ(GetWord(c.text, c.index, ";"), c.word) << c.text << " @" << c.index;
  EXPECT_EQ(GetWord("x<>yy<>z", 2, "<>"), "yy");
  EXPECT_EQ(GetWord("a;b", 1, ""), "a;b");
  EXPECT_EQ(GetWord("a;b", 2, ""), "");
}

// The delimiter is added only when the list is non-empty, so adding "" to "a" still leaves a
// trailing ";".
TEST(WordsTest, AddWordJoinsOnlyAfterANonEmptyList) {
  EXPECT_EQ(AddWord("", "x", ";"), "x");
  EXPECT_EQ(AddWord("a", "x", ";"), "a;x");
  EXPECT_EQ(AddWord("a", "", ";"), "a;");
  EXPECT_EQ(AddWord("", "", ";"), "");
  EXPECT_EQ(AddWord("a", "b", "<>"), "a<>b");
}

// Removing rebuilds the list from its items. Empty items at the front vanish, so ";a;b" minus "b"
// gives "a", while a list with nothing removed comes back unchanged.
TEST(WordsTest, RebuildingDropsLeadingEmptyItems) {
  EXPECT_EQ(RemoveWord(";a;b", "b", ";"), "a");
  EXPECT_EQ(RemoveWord("a;b;a;c", "a", ";"), "b;c");
  EXPECT_EQ(RemoveWord("a;b", "x", ";"), "a;b");
  EXPECT_EQ(RemoveWord("a;", "x", ";"), "a;");  // a trailing empty item stays
  EXPECT_EQ(RemoveWord("a", "a", ";"), "");
  EXPECT_EQ(RemoveWord(";;a", "a", ";"), "");
  EXPECT_EQ(RemoveWord("A;a", "a", ";"), "A");  // case-sensitive

  EXPECT_EQ(DeleteWordAt("a;b;c", 2, ";"), "a;c");
  EXPECT_EQ(DeleteWordAt("a;b;c", 1, ";"), "b;c");
  // Index 0 and an index past the last item (4 of 3) leave the list as it was.
  EXPECT_EQ(DeleteWordAt("a;b;c", 0, ";"), "a;b;c");
  EXPECT_EQ(DeleteWordAt("a;b;c", 4, ";"), "a;b;c");
  EXPECT_EQ(DeleteWordAt(";a;b", 3, ";"), "a");
  EXPECT_EQ(DeleteWordAt("x<>y<>z", 3, "<>"), "x<>y");
}

// WordIndex returns the 1-based position of the first item equal to the word, compared
// case-sensitively, or 0 when none matches. An empty word matches the first empty item.
TEST(WordsTest, WordIndexFindsTheFirstEqualItem) {
  EXPECT_EQ(WordIndex("a;b;a", "a", ";"), 1);
  EXPECT_EQ(WordIndex("a;b;a", "b", ";"), 2);
  EXPECT_EQ(WordIndex("a;b", "c", ";"), 0);
  EXPECT_EQ(WordIndex("a;b", "B", ";"), 0);
  EXPECT_EQ(WordIndex(";a", "", ";"), 1);
  EXPECT_EQ(WordIndex("", "", ";"), 1);
  EXPECT_EQ(WordIndex("ab;a", "a", ";"), 2);  // whole items only
  // ":::" has only three items, so a fourth empty one is never looked at.
  EXPECT_EQ(WordIndex(":::x", "x", ":"), 4);
}

// Only two shapes are read: DD.MM.YYYY and YYYY-MM-DD, with ASCII digits and exact widths. Any
// other text gives 0.0, which is also the value of 30.12.1899, so that date cannot be told apart
// from text that did not parse.
TEST(WordsTest, TextToDateReadsBothFormsAndNothingElse) {
  const TDateTime expected = EncodeDate(2024, 12, 31);
  EXPECT_EQ(TextToDate("31.12.2024"), expected);
  EXPECT_EQ(TextToDate("2024-12-31"), expected);
  EXPECT_EQ(TextToDate("29.02.2024"), EncodeDate(2024, 2, 29));
  EXPECT_EQ(TextToDate("30.12.1899"), 0.0);  // the epoch itself is day 0
  EXPECT_EQ(TextToDate("0005-01-02"), EncodeDate(5, 1, 2));

  for (const char* text : {"", "2024/12/31", "1.1.2024", "31.12.24", "31-12-2024", "31.12-2024",
                           "2024-12.31", "2024-12-3x", "3a.12.2024", " 31.12.2024", "31.12.2024 ",
                           "+1.12.2024", "31.12.２０２", "абвгдежзий"})
    EXPECT_EQ(TextToDate(text), 0.0) << '"' << text << '"';
}

// Text in the right shape naming a day that does not exist raises EConvertError rather than
// returning 0.0. This covers day or month 0, year 0, month 13, 31 April, and 29 February in 2023
// or 1900.
TEST(WordsTest, TextToDateRaisesForImpossibleDates) {
  for (const char* text : {"31.04.2024", "29.02.2023", "2024-13-01", "00.01.2024", "01.00.2024",
                           "0000-01-01", "1900-02-29"}) {
    try {
      TextToDate(text);
      ADD_FAILURE() << text << " was accepted";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), "Invalid argument to date encode") << text;
    }
  }
}

// Day and month are padded to two digits and the year to four, and the fractional time of day is
// dropped before formatting.
TEST(WordsTest, DateTextsArePaddedAndNeverShortened) {
  const TDateTime date = EncodeDate(2024, 3, 5);
  EXPECT_EQ(DateToDotText(date), "05.03.2024");
  EXPECT_EQ(DateToIsoText(date), "2024-03-05");
  EXPECT_EQ(DateToIsoText(date + 0.75), "2024-03-05");  // the time of day is not a day
  EXPECT_EQ(DateToDotText(EncodeDate(5, 1, 2)), "02.01.0005");
  EXPECT_EQ(DateToIsoText(EncodeDate(5, 1, 2)), "0005-01-02");
  EXPECT_EQ(DateToDotText(0), "30.12.1899");
  EXPECT_EQ(DateToIsoText(EncodeDate(9999, 12, 31)), "9999-12-31");
  EXPECT_EQ(DateToDotText(EncodeDate(1800, 1, 1)), "01.01.1800");
  // Both texts read back to the same day.
  for (TDateTime d : {EncodeDate(1899, 12, 29), EncodeDate(2000, 2, 29), EncodeDate(2024, 12, 31)}) {
    // 29.12.1899 is day -1, so the round trip also covers a negative date value.
    EXPECT_EQ(TextToDate(DateToDotText(d)), d);
    EXPECT_EQ(TextToDate(DateToIsoText(d)), d);
  }
}

// The result is the difference of the first numbers or, when they are equal, of the second. A
// missing or non-numeric part counts as 0 and later parts are ignored, so "3.2" against "3.10"
// gives 2 - 10 = -8. The 64-bit result holds 2147483647 - (-2147483648) = 4294967295.
TEST(WordsTest, CompareVersionsUsesTheFirstTwoNumbers) {
  struct Case {
    const char* a;
    const char* b;
    int64_t result;
  } cases[] = {
      {"3.2", "3.10", -8},   {"3.10", "3.9", 1},   {"2.17.5", "2.17.9", 0}, {"", "0", 0},
      {"", "0.0", 0},        {"", "0.1", -1},      {"1", "1.0", 0},         {"2", "1.9", 1},
      {"x.1", "0.1", 0},     {"1.x", "1.0", 0},    {"10.0", "9.99", 1},     {"1.2", "1.2.3.4", 0},
      {"2147483647.0", "-2147483648.0", 4294967295LL},
  };
  for (const auto& c : cases) EXPECT_EQ(CompareVersions(c.a, c.b), c.result) << c.a << " vs " << c.b;
}

}  // namespace
}  // namespace tarq
