/*
 * Tests the text helpers behind the validation protocol. Progress records split on backspace into
 * six fields, with missing fields defaulting and bad numbers refused. Variable facts are read from
 * JSON given as an object, an array or a bare string. Variable lines are built with each cell cut
 * to a fixed width. Formulas are prettified and split at their variables, and filter items and
 * complements are reformatted.
 */
#include "editor/validation/protocoltexts.h"

#include <gtest/gtest.h>

#include "platform/exceptions.h"

namespace tarq {
namespace {

// Joins the six fields with "|" so that a whole record compares as one string, e.g. Kind 1, Number
// 3, Count 250 gives "1|3|250|DEM_A|OK|".
std::string Fields(const TestProgressRecord& r) {
  return std::to_string(r.Kind) + "|" + std::to_string(r.Number) + "|" + std::to_string(r.Count) + "|" +
         r.Id + "|" + r.Text + "|" + r.Data;
}

TEST(ProtocolTexts, ProgressRecordsSplitIntoSixFields) {
  struct TCase {
    std::string line;
    const char* fields;  // nullptr: the line is refused
  };
  // Backspaces after the fifth field stay inside Data. Absent fields read as 0 or empty, and the
  // empty line gives all defaults. A field that is not a whole number, or one too large, is
  // refused.
  const TCase cases[] = {
      {"1\b3\b250\bDEM_A\bOK\b", "1|3|250|DEM_A|OK|"},
      {"5\b0\b0\b\bv\b{\"value\":\"a\bb\"}", "5|0|0||v|{\"value\":\"a\bb\"}"},
      {"9\b0\b0\bРоль", "9|0|0|Роль||"},
      {"10", "10|0|0|||"},
      {"8\b\b\b\b\bnote", "8|0|0|||note"},
      {"", "0|0|0|||"},
      {"x\b0\b0\b\b\b", nullptr},
      {"1\b1.5\b2\b\b\b", nullptr},
      {"1\b99999999999\b2\b\b\b", nullptr},
  };
  for (const TCase& c : cases) {
    if (c.fields == nullptr) {
      EXPECT_THROW(ParseProgressRecord(c.line), Exception) << c.line;
    } else {
      EXPECT_EQ(Fields(ParseProgressRecord(c.line)), c.fields);
    }
  }
}

TEST(ProtocolTexts, VariableFactsComeAsAnObjectOrAnArray) {
  const TVariableFacts single =
      ReadVariableFacts(R"({"value":"100","contextId":"C1","concept":"dem:Cash","period":"2024-12-31","info":"0"})");
  ASSERT_TRUE(single.Single);
  EXPECT_EQ(single.Facts[0].Value, "100");
  EXPECT_EQ(single.Facts[0].Info, "0");
  EXPECT_EQ(single.Facts[0].ContextId, "C1");

  const TVariableFacts list =
      ReadVariableFacts(R"([{"value":"1"},[{"value":2,"concept":"c"}, 5],[],{"period":null}])");
  ASSERT_FALSE(list.Single);
  ASSERT_EQ(list.Facts.size(), 3u);
  EXPECT_EQ(list.Facts[1].Value, "2");
  EXPECT_EQ(list.Facts[1].Concept, "c");
  EXPECT_EQ(list.Facts[2].Period, "");

  EXPECT_EQ(ReadVariableFacts("\"bare\"").Facts[0].Value, "bare");
  EXPECT_THROW(ReadVariableFacts("{\"value\":"), Exception);
  EXPECT_THROW(ReadVariableFacts(""), Exception);
}

TEST(ProtocolTexts, VariableLineCutsEachCellToItsWidth) {
  const std::string period = "2024-01-01..2024-12-31-extra";
  const std::string line =
      BuildVariableLine("v", "Значение", "", period, "ContextIdLonger", std::string(120, 'c'));
  // The empty third cell shows "-". The period is cut to 22 characters, the context id to 10 and
  // the last cell to 100.
  EXPECT_EQ(line, "v\tЗначение\t-\t2024-01-01..2024-12-31\tContextIdL\t" + std::string(100, 'c'));
  // Cut by characters, not bytes.
  EXPECT_EQ(CutText("ЖЖЖ", 2), "ЖЖ");
  EXPECT_EQ(BuildVariableLine("", "", "i", "", "", ""), "\t\ti\t\t\t");
}

TEST(ProtocolTexts, FormulasArePrettified) {
  // A space goes after each of "*", "+", "-" and ":" directly before a "$", but not after "/".
  EXPECT_EQ(SpaceBeforeVariables("$a*$b+$c-$d:$e/$f"), "$a* $b+ $c- $d: $e/$f");
  // Only the first "ge" is replaced; "gt" and "lt" are padded to two characters. A word at the
  // start, after just a space, stays.
  EXPECT_EQ(ReplaceComparisonWords("$a ge $b and $c ge $d"), "$a >= $b and $c ge $d");
  EXPECT_EQ(ReplaceComparisonWords("$a gt $b"), "$a >  $b");
  EXPECT_EQ(ReplaceComparisonWords("$a le $b lt $c"), "$a <= $b <  $c");
  EXPECT_EQ(ReplaceComparisonWords(" ge $a"), " ge $a");
}

TEST(ProtocolTexts, FilterItemsAndComplements) {
  EXPECT_EQ(FormatFilterItem("conceptName\tdem:Cash"), "Концепт     dem:Cash");
  EXPECT_EQ(FormatFilterItem("explicitDimension\tdem:Axis"), "Измерение   dem:Axis");
  EXPECT_EQ(FormatFilterItem("typedDimension\tdem:Axis"), "Измерение     dem:Axis");
  EXPECT_EQ(FormatFilterItem("select\tx\ty"), "x\ty");
  EXPECT_EQ(FormatFilterItem("other\tx"), "other\tx");
  EXPECT_EQ(FormatFilterItem("no tab"), "no tab");
  EXPECT_EQ(ComplementDimension("typedDimension\tdem:Axis\tcomplement"), "\tdem:Axis\t");
  EXPECT_EQ(ComplementDimension("explicitDimension dem:B complement"), " dem:B ");
  EXPECT_EQ(ComplementDimension("nothing here"), "nothing here");
}

TEST(ProtocolTexts, FormulaSplitsAtItsVariables) {
  // "$ 1" is not a name because of its space. Pieces hold the text before each name plus what
  // follows the last one, so there is always one more piece than names.
  const TFormulaParts parts = SplitFormula("$total eq $a.b-1 + $_c+5 $ 1");
  EXPECT_EQ(parts.Names, (std::vector<std::string>{"$total", "$a.b-1", "$_c"}));
  EXPECT_EQ(parts.Pieces, (std::vector<std::string>{"", " eq ", " + ", "+5 $ 1"}));
  EXPECT_TRUE(SplitFormula("1 gt 0").Names.empty());
}

}  // namespace
}  // namespace tarq
