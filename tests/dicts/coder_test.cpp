/*
 * Tests the code-description model in dicts/coder.h. TLogical parses and evaluates the condition
 * expressions over defined names. TCoder loads blocks of parameters with options and always
 * elements, each bound to 1-based character positions, and then builds, checks and splits codes.
 * Most TCoder tests read the sample operation.code, while others load short descriptions from text
 * to reach edge cases. A description that fails to load throws and leaves the coder with no
 * blocks.
 */
#include "dicts/coder.h"

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "platform/exceptions.h"
#include "tests/dicts/dictfolder.h"

namespace tarq {
namespace {

using testing::kDictFolder;


// The trees show that ',' binds tighter than '|' and both group to the right. '^' applies to the
// next term only, and spaces are skipped. An unclosed parenthesis is closed at the end. Reading
// stops at a character outside a name, such as '-' or 'Ё', so "A-B" keeps only A and "Вид_1,Ёж"
// keeps an empty right operand.
TEST(TLogical, GroupsAndEndsAsTheGrammarSays) {
  struct Case {
    const char* Text;
    const char* Tree;
  };
  for (const Case& c : {Case{"A,B|C", "((A,B)|C)"}, Case{"^A,B", "(^A,B)"},
                        Case{"A|B,C", "(A|(B,C))"}, Case{"(A|B", "(A|B)"}, Case{"A-B", "A"},
                        Case{" A | ^ ( B , C ) ", "(A|^(B,C))"}, Case{"Вид_1,Ёж", "(Вид_1,)"},
                        Case{"A|B|C", "(A|(B|C))"}, Case{"", ""}})
    EXPECT_EQ(TLogical::Parse(c.Text)->ToString(), c.Tree) << c.Text;
}

// A name is true when the list of defined names holds it, compared without regard to case, even
// for Cyrillic ("ЦБ" against "цб"). An empty expression is true.
TEST(TLogical, EvaluatesAgainstNamesWithoutRegardToCase) {
  std::vector<std::string> names = {"a", "цб"};
  EXPECT_TRUE(TLogical::Parse("A,B|C")->Evaluate({"c"}));
  EXPECT_FALSE(TLogical::Parse("A,B|C")->Evaluate({"a"}));
  EXPECT_TRUE(TLogical::Parse("^B,A")->Evaluate(names));
  EXPECT_FALSE(TLogical::Parse("^A,B")->Evaluate(names));
  EXPECT_TRUE(TLogical::Parse("ЦБ")->Evaluate(names));
  EXPECT_TRUE(TLogical::Parse("")->Evaluate({}));
  EXPECT_TRUE(TLogical::Parse("A-B")->Evaluate(names));
}

// 100000 opening parentheses or negations, or a chain of 50000 '|', are refused with an Exception,
// while 20 levels of nesting parse and evaluate.
TEST(TLogical, RefusesNestingThatWouldExhaustTheStack) {
  EXPECT_THROW(TLogical::Parse(std::string(100000, '(') + "A"), Exception);
  EXPECT_THROW(TLogical::Parse(std::string(100000, '^') + "A"), Exception);
  std::string chain = "A";
  for (int i = 0; i < 50000; ++i) chain += "|A";
  EXPECT_THROW(TLogical::Parse(chain), Exception);
  // Ordinary depth is read.
  EXPECT_TRUE(TLogical::Parse(std::string(20, '(') + "A")->Evaluate({"A"}));
}

class OperationCoder : public ::testing::Test {
 protected:
  // Each test gets a fresh coder loaded from operation.code, so choices made in one test never
  // reach another.
  void SetUp() override { coder.LoadFromFile("operation.code", kDictFolder); }
  TParam& Param(size_t block, size_t index) { return *coder.Blocks[block]->Params[index]; }
  // Chooses the option with value as the editor does, then rebuilds.
  void Choose(TParam& param, const std::string& value) {
    // The option is found by comparing its UTF-32 Value with the converted text. Value is set
    // before param.Choose and coder.Rebuild follows it, and a value with no matching option fails
    // the test.
    for (auto& option : param.Options)
      if (option->Value == Utf8ToU32(value)) {
        param.Value = option->Value;
        param.Choose(*option);
        coder.Rebuild();
        return;
      }
    FAIL() << "no option " << value;
  }
  TCoder coder;
};

// Positions are 1-based character positions. An option can define names through Defines, and the
// first block holds one always element whose value is "0". With nothing chosen, BuildCode gives a
// code of MinLength zeros.
TEST_F(OperationCoder, ReadsTheDescription) {
  EXPECT_EQ(coder.Caption, "Код операции");
  EXPECT_EQ(coder.MinLength, 5);
  ASSERT_EQ(coder.Blocks.size(), 2u);
  ASSERT_EQ(coder.Blocks[0]->Params.size(), 3u);
  EXPECT_EQ(Param(0, 1).Positions, (std::vector<int>{2, 3}));
  EXPECT_EQ(Param(0, 1).Options[0]->Caption, "01. Денежные средства");
  EXPECT_EQ(Param(0, 1).Options[1]->Defines, std::vector<std::string>{"ЦБ"});
  EXPECT_EQ(Param(1, 0).Positions, std::vector<int>{5});
  ASSERT_EQ(coder.Blocks[0]->Always.size(), 1u);
  EXPECT_EQ(coder.Blocks[0]->Always[0]->Value, U"0");
  EXPECT_EQ(coder.BuildCode(), "00000");
}

// Lengths count characters, so "1022К" is five positions long though 'К' takes two bytes in UTF-8.
// "101000" fails only on its length.
TEST_F(OperationCoder, ChecksATableOfCodes) {
  struct Case {
    const char* Code;
    bool Valid;
  };
  for (const Case& c : {
           Case{"10100", true},    // money in, no issuer
           Case{"10210", true},    // securities of a resident
           Case{"1022К", true},    // a Cyrillic character counts as one position
           Case{"10200", false},   // securities need an issuer
           Case{"10110", false},   // money has no issuer: the always element wants 0
           Case{"11000", false},   // no subject "10"
           Case{"10300", true},    // a loan received
           Case{"20300", false},   // loans are only received
           Case{"20100", true},    // money out
           Case{"2021К", true},    // securities of a resident out, short term
           Case{"20220", false},   // the issuer "2" is off for outgoing operations
           Case{"30000", false},   // no such kind
           Case{"1010", false},    // too short
           Case{"101000", false},  // too long: only lengths are compared at the end
           Case{"", false},
       })
    EXPECT_EQ(coder.CheckCode(c.Code), c.Valid) << c.Code;
}

// SetCode first seeds the current code, so each Choose edits it in place. Kind "1" writes '1' at
// position 1 and defines "поступление", and IsDefined ignores case.
TEST_F(OperationCoder, ComposesACodeFromChoices) {
  coder.SetCode(coder.BuildCode());
  Choose(Param(0, 0), "1");
  EXPECT_EQ(coder.Code(), "10000");
  EXPECT_TRUE(coder.IsDefined("поступление"));
  Choose(Param(0, 1), "02");
  Choose(Param(0, 2), "2");
  Choose(Param(1, 0), "К");
  EXPECT_EQ(coder.Code(), "1022К");
  EXPECT_TRUE(coder.CheckCode(coder.Code()));
  // Changing the kind takes its name away, brings the other in, and with it
  // switches the issuer "2" off: the code no longer passes.
  Choose(Param(0, 0), "2");
  EXPECT_EQ(coder.Code(), "2022К");
  EXPECT_FALSE(coder.IsDefined("Поступление"));
  EXPECT_TRUE(coder.IsDefined("Выбытие"));
  // Under kind "2" the issuer's option "2" is off, so the parameter loses its selection (-1) while
  // the code keeps the '2', and CheckCode now rejects it.
  EXPECT_EQ(Param(0, 2).SelectedIndex, -1);
  EXPECT_FALSE(coder.CheckCode("2022К"));
  coder.SetCode("2022К");
  Choose(Param(0, 2), "1");
  EXPECT_EQ(coder.Code(), "2021К");
  EXPECT_TRUE(coder.CheckCode(coder.Code()));
}

// SetCode spreads the code's characters over the parameters. Each parameter selects the option
// whose value matches, by 0-based index, so "02" at positions 2-3 is option 1.
TEST_F(OperationCoder, SpreadsACodeOverTheChoices) {
  coder.SetCode("10210");
  EXPECT_EQ(Param(0, 0).SelectedIndex, 0);
  EXPECT_EQ(Param(0, 1).SelectedIndex, 1);
  EXPECT_EQ(Param(0, 1).Value, U"02");
  EXPECT_EQ(Param(0, 2).SelectedIndex, 0);
  EXPECT_TRUE(Param(0, 2).Visible());
  EXPECT_EQ(coder.BuildCode(), "10210");
  // Without securities the issuer gives way to the always element.
  coder.SetCode("10100");
  // With "01" as the subject the issuer parameter is hidden, and the always element's '0' rules
  // position 4 instead.
  EXPECT_FALSE(Param(0, 2).Visible());
}

// StripCells gives one cell per element of the block in "10110". Each cell has its first 1-based
// position, its number of positions, its 1-based ordinal, the code's characters there, and whether
// those fit. The third cell holds '1' at position 4, where the always element wants '0', so it is
// not valid.
TEST_F(OperationCoder, StripShowsCellsByOrdinalAndMarksWhatDoesNotFit) {
  coder.SetCode("10110");
  auto cells = coder.Blocks[0]->StripCells(Utf8ToU32("10110"));
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_EQ(cells[0].FirstPosition, 1);
  EXPECT_EQ(cells[1].FirstPosition, 2);
  EXPECT_EQ(cells[1].Length, 2);
  EXPECT_EQ(cells[2].FirstPosition, 4);
  EXPECT_EQ(cells[2].Ordinal, 3);
  EXPECT_EQ(cells[1].Value, "01");
  EXPECT_TRUE(cells[1].Valid);
  // The always element wants 0 at position 4.
  EXPECT_EQ(cells[2].Value, "1");
  EXPECT_FALSE(cells[2].Valid);
}

// The description shows lenient reading: " 5" is read as 5, empty entries in "2,,3," are skipped,
// and elements outside any block are dropped. A block with only an always element still counts.
// ValueAt gives "" when the code is too short for the element's positions.
TEST(TCoder, ReadsPositionsAndAlwaysElements) {
  TCoder coder;
  coder.LoadFromText(R"(<coder minlength=" 5" maxlength="7">
    <block caption="B">
      <param caption="P" positions="2,,3,">
        <option value="23" caption="T"/>
      </param>
      <param caption="" positions="1"><option value="x"/></param>
      <always positions="1,2" value="AB" conditions="^Z"/>
    </block>
    <param caption="Q" positions="5"/>
    <always positions="5" value="9"/>
    <block caption="Fixed"><always positions="4,5" value="XY" conditions="Z"/></block>
  </coder>)");
  ASSERT_EQ(coder.Blocks.size(), 2u);
  TBlock& block = *coder.Blocks[0];
  // Elements after the end of a block belong to none.
  EXPECT_EQ(block.Params.size(), 2u);
  EXPECT_EQ(block.Always.size(), 1u);
  // A parameter without a caption takes no options.
  EXPECT_TRUE(block.Params[1]->Options.empty());
  EXPECT_EQ(block.Params[0]->ValueAt(Utf8ToU32("12345")), U"23");
  EXPECT_EQ(block.Params[0]->ValueAt(Utf8ToU32("1")), U"");
  EXPECT_EQ(block.Always[0]->ValueAt(Utf8ToU32("A")), U"");
  EXPECT_TRUE(block.Always[0]->Check(Utf8ToU32("AB123")));
  // The always element's condition "^Z" holds because nothing defines Z, so it checks "AB" at
  // positions 1 and 2.
  EXPECT_FALSE(block.Always[0]->Check(Utf8ToU32("AC123")));
  block.Params[0]->Value = U"23";
  // P writes "23" at positions 2 and 3, then the always element writes "AB" at 1 and 2 over P's
  // '2'. Block Fixed's element needs Z, so positions 4 and 5 stay '0' up to the length of 5.
  EXPECT_EQ(coder.BuildCode(), "AB300");
  EXPECT_EQ(coder.MaxLength, 7);
}

// Each bad text is loaded into a coder that already holds the good description. The load throws an
// error naming "Описание кода", and the coder is left with no blocks rather than the earlier
// model. The bad texts are: a missing, non-numeric, negative or huge minlength; positions 4, 0 or
// "1a" against a length of 3; no positions, or only blank ones; conditions nested too deep; and an
// unclosed block.
TEST(TCoder, RefusesABrokenDescriptionAndStaysEmpty) {
  const std::string good = R"(<coder minlength="3" maxlength="3"><block>
      <param caption="P" positions="1"><option value="1"/></param></block></coder>)";
  for (const char* bad : {
           R"(<coder maxlength="3"/>)",
           R"(<coder minlength="three" maxlength="3"/>)",
           R"(<coder minlength="-1" maxlength="3"/>)",
           R"(<coder minlength="99999999" maxlength="3"/>)",
           R"(<coder minlength="3" maxlength="3"><block><param caption="P" positions="4"/></block></coder>)",
           R"(<coder minlength="3" maxlength="3"><block><param caption="P" positions="0"/></block></coder>)",
           R"(<coder minlength="3" maxlength="3"><block><param caption="P" positions="1a"/></block></coder>)",
           R"(<coder minlength="3" maxlength="3"><block><param caption="P"/></block></coder>)",
           R"(<coder minlength="3" maxlength="3"><block><always positions=" , " value="1"/></block></coder>)",
           R"(<coder minlength="3" maxlength="3"><block><param caption="P" positions="1" conditions="((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((A"/></block></coder>)",
           R"(<coder minlength="3" maxlength="3"><block>)",
       }) {
    TCoder coder;
    coder.LoadFromText(good);
    ASSERT_EQ(coder.Blocks.size(), 1u);
    try {
      coder.LoadFromText(bad);
      ADD_FAILURE() << "accepted " << bad;
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find("Описание кода"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(coder.Blocks.empty()) << bad;
  }
  TCoder coder;
  try {
    // A position beyond maxlength is reported by its own text and the element's caption.
    coder.LoadFromText(R"(<coder minlength="3" maxlength="3"><block><param caption="Вид" positions="2,7"/></block></coder>)");
    ADD_FAILURE() << "accepted position 7";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("Позиция \"7\" элемента \"Вид\""), std::string::npos)
        << e.what();
  }
}

// 300 positions are listed, but only the first 255 are kept, and no error is raised.
TEST(TCoder, ReadsAtMost255Positions) {
  std::string positions;
  for (int p = 1; p <= 300; ++p) positions += std::to_string(p) + ",";
  TCoder coder;
  coder.LoadFromText("<coder minlength=\"300\" maxlength=\"300\"><block><param caption=\"P\" positions=\"" +
                     positions + "\"/></block></coder>");
  EXPECT_EQ(coder.Blocks[0]->Params[0]->Positions.size(), 255u);
}

// Loading a missing file after a good one empties the model. After that only the length of a code
// is checked: "abcde" passes and "abcd" fails.
TEST(TCoder, AMissingFileLeavesTheModelEmptyAndChecksLengthsOnly) {
  TCoder coder;
  coder.LoadFromFile("operation.code", kDictFolder);
  coder.LoadFromFile("missing.code", kDictFolder);
  EXPECT_TRUE(coder.Blocks.empty());
  EXPECT_TRUE(coder.CheckCode("abcde"));
  EXPECT_FALSE(coder.CheckCode("abcd"));
}

// The block is off because nothing defines "Никогда", and then CheckCode rejects every code, even
// one whose characters match an option.
TEST(TCoder, ABlockOnAnUndefinedNameFailsEveryCode) {
  TCoder coder;
  coder.LoadFromText(R"(<coder minlength="2" maxlength="2"><block conditions="Никогда">
      <param caption="P" positions="1"><option value="1"/></param></block></coder>)");
  EXPECT_FALSE(coder.CheckCode("10"));
  EXPECT_FALSE(coder.CheckCode("00"));
}

}  // namespace
}  // namespace tarq
