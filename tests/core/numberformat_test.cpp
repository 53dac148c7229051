#include "core/numberformat.h"

#include <string>

#include <gtest/gtest.h>

namespace tarq {
namespace {

const std::string kTwoPlaces = "#,##0.00;(#,##0.00);0.00";

struct FormatCase {
  std::string format;
  std::string text;
  std::string shown;
};

TEST(FormatNumberTextTest, ShowsTextsThroughThreeSectionFormats) {
  const FormatCase cases[] = {
      // negative numbers in parentheses, thousands grouped by a blank
      {kTwoPlaces, "-1234.5", "(1 234.50)"},
      {kTwoPlaces, "1234567", "1 234 567.00"},
      {kTwoPlaces, "-0.5", "(0.50)"},
      {kTwoPlaces, "123", "123.00"},
      {kTwoPlaces, "1234", "1 234.00"},
      // zeros and the empty text take the zero section
      {kTwoPlaces, "0", "0.00"},
      {kTwoPlaces, "0.000", "0.000"},
      {kTwoPlaces, "", "0.00"},
      // a mask pads but never rounds or cuts
      {kTwoPlaces, "12.345", "12.345"},
      {kTwoPlaces, ".5", "0.50"},
      {kTwoPlaces, "5.", "5.00"},
      // texts that are not numbers are shown as they are
      {kTwoPlaces, "abc", "abc"},
      {kTwoPlaces, "-", "-"},
      {kTwoPlaces, "1 234", "1 234"},
      {kTwoPlaces, "1.2.3", "1.2.3"},
      // whole numbers: no decimal point at all
      {"#,##0;(#,##0);0", "1234", "1 234"},
      {"#,##0;(#,##0);0", "-1234", "(1 234)"},
      {"#,##0;(#,##0);0", "0", "0"},
      // integers of report cells: no zero in the mask, so nothing is padded
      {"#,##;(#,##);0", "5", "5"},
      {"#,##;(#,##);0", "-1000", "(1 000)"},
      {"#,##;(#,##);0", "0", "0"},
      // one and two sections
      {"#,##0", "-1234", "-1 234"},
      {"#,##0", "-123", "-123"},
      {"0.0", "-.5", "-0.5"},
      {"0.0;(0.0)", "-2", "(2.0)"},
      {"0.0;(0.0)", "0", "0.0"},
      // no format: the text itself
      {"", "1234.5", "1234.5"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatNumberText(c.format, c.text), c.shown)
        << "format " << c.format << ", text \"" << c.text << "\"";
}

TEST(DecimalsFormatTest, GivesTheFormatOfEachDecimalsText) {
  const std::pair<std::string, std::string> cases[] = {
      {"0", "#,##~.~0;(#,##~.~0);0"},
      {"1", "#,##0.0;(#,##0.0);0.0"},
      {"2", kTwoPlaces},
      {"3", "#,##0.000;(#,##0.000);0.000"},
      {"4", "#,##0.0000;(#,##0.0000);0.0000"},
      {"5", "#,##0.00000;(#,##0.00000);0.00000"},
      {"6", "#,##0.000000;(#,##0.000000);0.000000"},
      {"8", "#,##0.00000000;(#,##0.00000000);0.00000000"},
      {"9", "#,##0.0000000000;(#,##0.0000000000);0.0000000000"},
      {"20",
       "#,##0.00000000000000000000;(#,##0.00000000000000000000);0.00000000000000000000"},
      // everything else: two places
      {"7", kTwoPlaces},
      {"", kTwoPlaces},
      {"10", kTwoPlaces},
      {"19", kTwoPlaces},
      {"-1", kTwoPlaces},
      {"02", kTwoPlaces},
      {" 3", kTwoPlaces},
  };
  for (const auto& [decimals, format] : cases)
    EXPECT_EQ(DecimalsFormat(decimals), format) << "decimals \"" << decimals << "\"";
  EXPECT_EQ(DecimalsFormatOf(0), DecimalsFormat("0"));
  EXPECT_EQ(DecimalsFormatOf(20), DecimalsFormat("20"));
  EXPECT_EQ(DecimalsFormatOf(-3), kTwoPlaces);
}

TEST(DecimalsFormatTest, ShowsNumbersThroughItsFormats) {
  const struct {
    std::string decimals, text, shown;
  } cases[] = {
      // Whole numbers: "~" pads no digit, the "0" after the point pads the
      // fraction to one digit, zero takes the zero section.
      {"0", "1234", "1 234.0"},
      {"0", "1234567", "1 234 567.0"},
      {"0", "5", "5.0"},
      {"0", "-1234", "(1 234.0)"},
      {"0", "0", "0"},
      {"0", "", "0"},
      // The mask's "0" stands second after the point: a one-digit fraction
      // is padded to two, a longer one is left alone.
      {"0", "1234.5", "1 234.50"},
      {"0", "12.345", "12.345"},
      {"3", "1234.5", "1 234.500"},
      {"9", "1", "1.0000000000"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatNumberText(DecimalsFormat(c.decimals), c.text), c.shown)
        << "decimals " << c.decimals << ", text \"" << c.text << "\"";
  EXPECT_EQ(FormatNumberText(DecimalsFormatOf(0), RoundNumberText("-1234.5", 0)), "(1 235.0)");
}

TEST(GroupDigitsTest, SeparatesGroupsOfThreeFromTheRight) {
  EXPECT_EQ(GroupDigits("1234567", " "), "1 234 567");
  EXPECT_EQ(GroupDigits("123456", " "), "123 456");
  EXPECT_EQ(GroupDigits("1234", " "), "1 234");
  EXPECT_EQ(GroupDigits("123", " "), "123");
  EXPECT_EQ(GroupDigits("", " "), "");
  EXPECT_EQ(GroupDigits("1000000", ","), "1,000,000");
  // counts characters, not bytes
  EXPECT_EQ(GroupDigits("абвг", " "), "а бвг");
}

struct RoundCase {
  std::string text;
  int decimals;
  std::string rounded;
};

TEST(RoundNumberTextTest, NormalisesAndRoundsHalfUp) {
  const RoundCase cases[] = {
      {"1 234,567", 2, "1234.57"},
      {"(12.3)", 2, "-12.30"},
      {"0.004", 2, "0.00"},
      {"-0.004", 2, "-0.00"},
      {"9.96", 1, "10.0"},
      {"9.5", 0, "10"},
      {"99.995", 2, "100.00"},
      {"1.25", 1, "1.3"},
      {"1.249", 1, "1.2"},
      {"-1234.5", 0, "-1235"},
      {"-0.4", 0, "0"},
      {"12.3", 0, "12"},
      {"5", 3, "5.000"},
      {"007.5", 1, "7.5"},
      {"000", 0, "0"},
      {".96", 1, "1.0"},
      {"12", -1, "12.00"},
      {"1.234.5", 2, "1.23"},
      {"12 руб.", 2, "12.00"},
      {"0", 2, "0"},
      {"", 2, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RoundNumberText(c.text, c.decimals), c.rounded)
        << "\"" << c.text << "\" to " << c.decimals;
}

TEST(ShiftDecimalPointTest, DividesByPowersOfTen) {
  const RoundCase cases[] = {
      {"12345", 2, "123.45"}, {"5", 3, "0.005"},     {"-1,5", 1, "-0.15"},
      {"12.5", 3, "0.0125"},  {"1234567", 3, "1234.567"}, {"123", 3, "0.123"},
      {"-1234", 3, "-1.234"}, {"0", 3, "0"},         {"123", 0, "123"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ShiftDecimalPoint(c.text, c.decimals), c.rounded)
        << "\"" << c.text << "\" by " << c.decimals;
}

}  // namespace
}  // namespace tarq
