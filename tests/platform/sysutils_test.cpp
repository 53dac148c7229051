/*
 * Checks the text and number helpers against tables of inputs and expected results. The helpers
 * covered are rounded integer division, integer and float parsing and printing, ASCII-only
 * trimming and case handling, path splitting on both separators, and replace-all. Each loop
 * streams its input into the failure message, so a failing row names itself.
 */
#include "platform/sysutils.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/exceptions.h"

namespace tarq {
namespace {

// Halves round away from zero whatever the signs: 10*1/4 is 2.5 and gives 3, -10*1/4 gives -3, and
// -5/3 is -1.67 and gives -2. A zero divisor gives -1, and so does a quotient that does not fit 32
// bits.
TEST(MulDivTest, RoundsHalfAwayFromZeroWithAWideProduct) {
  struct Case {
    int a, b, c, expected;
  };
  const Case cases[] = {
      {10, 1, 4, 3},   {-10, 1, 4, -3}, {10, -1, 4, -3},  {-10, -1, 4, 3}, {10, 1, -4, -3},
      {-10, 1, -4, 3}, {7, 1, 2, 4},    {-7, 1, 2, -4},   {-1, 1, 2, -1},  {1, 1, 2, 1},
      {-5, 1, 3, -2},  {-4, 1, 3, -1},  {4, 1, 3, 1},     {1, 1, 3, 0},    {-1, 1, 3, 0},
      {0, 5, -3, 0},   {1, 1, 0, -1},   {-7, -9, 0, -1},
      // The product needs 64 bits; the result fits.
      {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
      {INT_MIN, 3, 6, INT_MIN / 2},
      {100000, 300000, 1000000, 30000},
      {-96, 1440, 72, -1920},
      // The result does not fit 32 bits.
      {INT_MAX, 2, 1, -1},
      {INT_MAX, INT_MAX, 1, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " * " << c.b << " / " << c.c;
}

// Decimal text may have leading blanks and one sign. A $ or 0x prefix marks hex, read as 32
// unsigned bits, so $FFFFFFFF wraps to -1. Trailing blanks, fractions, exponents, bare prefixes,
// doubled signs and values beyond 32 bits all give the default -99.
TEST(IntegerTextTest, StrToIntDefForms) {
  struct Case {
    const char* text;
    int expected;
  };
  const Case cases[] = {
      {"42", 42},           {"-42", -42},        {"+7", 7},          {"  12", 12},
      {"007", 7},           {"$FF", 255},        {"$ff", 255},       {"0x10", 16},
      {"0X1a", 26},         {"-$10", -16},       {"$FFFFFFFF", -1},  {"$7FFFFFFF", INT_MAX},
      {"2147483647", INT_MAX}, {"-2147483648", INT_MIN},
      {"2147483648", -99},  {"-2147483649", -99}, {"$100000000", -99}, {"99999999999999999999", -99},
      {"12 ", -99},         {"", -99},           {"abc", -99},       {"1.5", -99},
      {"0x", -99},          {"$", -99},          {"-", -99},         {"+-1", -99},
      {"1e3", -99},         {"١", -99},
  };
  for (const Case& c : cases) EXPECT_EQ(StrToIntDef(c.text, -99), c.expected) << c.text;

  // The 64-bit forms reach INT64_MIN exactly and fall back to the default one past INT64_MAX. They
  // also take hex wider than 32 bits, so $100000000 is 2^32.
  EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(StrToInt64Def("9223372036854775808", 5), 5);
  EXPECT_EQ(StrToInt64("$100000000"), int64_t{1} << 32);
  // Unlike StrToIntDef, StrToInt throws EConvertError with the text quoted.
  try {
    StrToInt("12a");
    ADD_FAILURE() << "12a accepted";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'12a' is not a valid integer value");
  }
  EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(IntToStr(0), "0");
}

// Magnitudes from 1E-4 up to below 1E15 print in fixed notation; others use an E exponent with no
// plus sign. The digits are the shortest that read back, so 0.1+0.2 needs seventeen. Negative zero
// prints as 0.
TEST(FloatTextTest, FloatToStrGeneralForm) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {1234.5, "1234.5"},
      {-0.5, "-0.5"},
      {0.1, "0.1"},
      {100, "100"},
      {1e20, "1E20"},
      {-2.5e20, "-2.5E20"},
      {1.5e-7, "1.5E-7"},
      {0.0001, "0.0001"},
      {0.00012, "0.00012"},
      {0.00001, "1E-5"},
      {123456789012345.0, "123456789012345"},
      {999999999999999.9, "999999999999999.9"},
      {1e15, "1E15"},
      {1.0 / 3, "0.3333333333333333"},
      {0.1 + 0.2, "0.30000000000000004"},
      {5e-324, "5E-324"},
      {1.7976931348623157e308, "1.7976931348623157E308"},
  };
  for (const Case& c : cases) EXPECT_EQ(FloatToStr(c.value), c.text);
}

TEST(FloatTextTest, RoundTripsExactly) {
  // A spread of bit patterns over the whole range of finite doubles.
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < 20000; ++i) {
    // A linear congruential step. The state's bits taken as a double land across all signs and
    // exponents. NaN and infinity are skipped, since StrToFloat refuses inf and nan.
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    double value;
    std::memcpy(&value, &state, sizeof value);
    if (!std::isfinite(value)) continue;
    std::string text = FloatToStr(value);
    // ASSERT stops at the first mismatch instead of reporting thousands.
    ASSERT_EQ(StrToFloat(text), value) << text;
  }
  for (double v : {0.1, 2.675, 1e-5, 123.456, -7e22, 1e15, 999999999999999.0})
    EXPECT_EQ(StrToFloat(FloatToStr(v)), v);
}

TEST(FloatTextTest, StrToFloatFormsAndErrors) {
  struct Case {
    const char* text;
    double expected;
  };
  const Case cases[] = {
      {"1.5", 1.5}, {"1,5", 1.5},     {" 2.25 ", 2.25}, {"-1e3", -1000}, {"+.5", 0.5},
      {"5.", 5},    {"1E-5", 0.00001}, {"-0", 0},        {"007", 7},
  };
  for (const Case& c : cases) EXPECT_EQ(StrToFloat(c.text), c.expected) << c.text;

  // These texts are refused: inner blanks, hex floats, named values, a bare exponent or separator,
  // and overflow such as 1e999. A comma as the decimal point and blanks around the number are
  // accepted.
  for (const char* bad : {"", " ", "inf", "nan", "INF", "0x1p3", "1e", "1.2.3", ",", "1 000", "--1", "e5", "1e999"}) {
    double v;
    EXPECT_FALSE(TryStrToFloat(bad, v)) << bad;
  }
  try {
    StrToFloat("x1");
    ADD_FAILURE() << "x1 accepted";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'x1' is not a valid floating point value");
  }
}

// Only bytes up to space are trimmed, so multi-byte UTF-8 such as a no-break space stays whole.
// Case changes and comparisons act on ASCII letters only. Of two texts with an equal prefix, the
// longer compares greater.
TEST(TextTest, TrimTouchesOnlyControlBytesAndSpace) {
  EXPECT_EQ(Trim(" \t\r\n a b \x01\x1f "), "a b");
  EXPECT_EQ(TrimLeft("  a "), "a ");
  EXPECT_EQ(TrimRight("  a "), "  a");
  EXPECT_EQ(Trim("   "), "");
  // A no-break space (U+00A0) and Cyrillic letters are left whole.
  EXPECT_EQ(Trim("\xC2\xA0x\xC2\xA0"), "\xC2\xA0x\xC2\xA0");
  EXPECT_EQ(Trim(" Яя "), "Яя");

  EXPECT_EQ(UpperCase("abc-Яя"), "ABC-Яя");
  EXPECT_EQ(LowerCase("ABC-Яя"), "abc-Яя");
  EXPECT_TRUE(SameText("Form_1", "FORM_1"));
  EXPECT_FALSE(SameText("Form", "Forms"));
  EXPECT_LT(CompareText("abc", "ABD"), 0);
  EXPECT_GT(CompareText("abc", "AB"), 0);
}

// Slash and backslash both end a directory, and the extracted path keeps that separator. An
// extension is sought only in the last name. A missing trailing delimiter is added as a slash.
TEST(PathTest, BothSeparatorsSplitPaths) {
  EXPECT_EQ(ExtractFileName("a/b\\c.txt"), "c.txt");
  EXPECT_EQ(ExtractFilePath("a/b\\c.txt"), "a/b\\");
  EXPECT_EQ(ExtractFileName("plain"), "plain");
  EXPECT_EQ(ExtractFilePath("plain"), "");
  EXPECT_EQ(ExtractFileExt("a/b.tar.gz"), ".gz");
  EXPECT_EQ(ExtractFileExt("dir.x\\file"), "");
  EXPECT_EQ(ExtractFileExt("name."), ".");
  EXPECT_EQ(ChangeFileExt("dir.x/file", ".xml"), "dir.x/file.xml");
  EXPECT_EQ(ChangeFileExt("form.frm", ".bak"), "form.bak");
  EXPECT_EQ(ChangeFileExt("form.frm", ""), "form");
  EXPECT_EQ(IncludeTrailingPathDelimiter("a"), "a/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("a\\"), "a\\");
  EXPECT_EQ(IncludeTrailingPathDelimiter("a/"), "a/");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("a\\"), "a");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("a"), "a");
}

// Matches are taken left to right and inserted text is never searched again, so aaa with a→aa
// gives six letters. An empty pattern returns the text unchanged.
TEST(TextTest, ReplaceAllGoesLeftToRightAndNeverRescansWhatItPutIn) {
  EXPECT_EQ(StringReplaceAll("a=b=c", "=", "&eq;"), "a&eq;b&eq;c");
  EXPECT_EQ(StringReplaceAll("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(StringReplaceAll("line\\r\\nnext", "\\r\\n", "\r\n"), "line\r\nnext");
  EXPECT_EQ(StringReplaceAll("text", "", "x"), "text");
}

}  // namespace
}  // namespace tarq
