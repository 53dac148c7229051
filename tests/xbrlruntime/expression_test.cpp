// The runtime's formula language: decimal numbers, parsing with positioned
// errors and limits, evaluation with rounding to the facts' decimals.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "xbrlruntime/core/decimal.h"
#include "xbrlruntime/core/exprevaluator.h"
#include "xbrlruntime/core/expression.h"

namespace tarq {
namespace {

// Each text is parsed and its canonical text is compared. A failed parse shows as "", so the
// not-a-number rows use the same check. The rows fix the format: trailing zeros and the sign of
// zero are dropped, and spaces and a leading plus are accepted. Exponents are applied. At most 20
// digits may stand before the point. Places past the 18th are rounded, so a 4 in the 19th place
// vanishes and a 5 carries up to 0.000000000000000001.
TEST(Decimal, TextsReadAndWrittenExactly) {
  struct Case {
    const char* text;
    const char* value;  // "" = not a number
  };
  const Case cases[] = {
      {"1.50", "1.5"},
      {"-0.0", "0"},
      {" +42 ", "42"},
      {".5", "0.5"},
      {"5.", "5"},
      {"1e3", "1000"},
      {"12.5E-2", "0.125"},
      {"0.000000000000000001", "0.000000000000000001"},
      {"0.0000000000000000004", "0"},                    // past 18 places, rounded away
      {"0.0000000000000000005", "0.000000000000000001"},  // and rounded up
      {"99999999999999999999.999999999999999999", "99999999999999999999.999999999999999999"},
      {"100000000000000000000", ""},  // 21 digits before the point
      {"1e20", ""},
      {"", ""},
      {"-", ""},
      {"1.2.3", ""},
      {"12abc", ""},
      {"1e", ""},
      {"0x10", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<TDecimal> number = TDecimal::Parse(c.text);
    EXPECT_EQ(number ? number->ToString() : "", c.value);
  }
}

// Unwraps with value(), so a literal that fails to parse throws std::bad_optional_access and fails
// the test rather than becoming some default number.
TDecimal D(const char* text) { return TDecimal::Parse(text).value(); }

// Results are exact decimals, so 0.1 + 0.2 equals 0.3 outright. Division keeps 18 places and
// rounds the last half away from zero on either sign: 2/3 ends in 7, and so does -2/3. The
// remainder takes the dividend's sign, so -7 mod 3 is -1. Round(n) keeps n places, and a negative
// n rounds to tens or hundreds: 1250 at -2 gives 1300, and -1249.9 gives -1200.
TEST(Decimal, ArithmeticIsExactAndRoundsHalfAwayFromZero) {
  EXPECT_EQ((D("0.1") + D("0.2")).ToString(), "0.3");
  EXPECT_TRUE(D("0.1") + D("0.2") == D("0.3"));
  EXPECT_EQ((D("1000000000000.01") - D("0.02")).ToString(), "999999999999.99");
  EXPECT_EQ((D("1.25") * D("-4")).ToString(), "-5");
  EXPECT_EQ((D("2") / D("3")).ToString(), "0.666666666666666667");
  EXPECT_EQ((D("-2") / D("3")).ToString(), "-0.666666666666666667");
  // The quotient 2·10^19 has 20 digits before the point, the most allowed, so it does not throw.
  EXPECT_EQ((D("10000000000000000000") / D("0.5")).ToString(), "20000000000000000000");
  EXPECT_EQ((D("7.5") % D("2")).ToString(), "1.5");
  EXPECT_EQ((D("-7") % D("3")).ToString(), "-1");
  EXPECT_EQ(D("2.5").Round(0).ToString(), "3");
  EXPECT_EQ(D("-2.5").Round(0).ToString(), "-3");
  EXPECT_EQ(D("2.449").Round(1).ToString(), "2.4");
  EXPECT_EQ(D("1250").Round(-2).ToString(), "1300");
  EXPECT_EQ(D("-1249.9").Round(-2).ToString(), "-1200");
  EXPECT_EQ(D("-3.7").Truncate().ToString(), "-3");
  // Places beyond what a product can keep are rounded, not overflowed.
  EXPECT_EQ((D("0.333333333333333333") * D("0.333333333333333333")).ToString(),
            "0.111111111111111111");
  // Moving the point three places still fits 20 digits before it and 18 after it, so nothing is
  // rounded.
  EXPECT_EQ((D("123456789.123456789012345678") * D("1000")).ToString(),
            "123456789123.456789012345678");
  // Zero divisors throw. So do results past 20 digits before the point: 99999999999999999999 + 1
  // and 10^10 × 10^10 both need 21.
  EXPECT_THROW(D("1") / D("0"), EDecimalError);
  EXPECT_THROW(D("1") % D("0"), EDecimalError);
  EXPECT_THROW(D("99999999999999999999") + D("1"), EDecimalError);
  EXPECT_THROW(D("10000000000") * D("10000000000"), EDecimalError);
  // Compare's sign gives the order: negative when the left side is smaller, positive when it is
  // larger.
  EXPECT_LT(TDecimal::Compare(D("-0.5"), D("0.25")), 0);
  EXPECT_GT(TDecimal::Compare(D("10"), D("9.999999999999999999")), 0);
}

// Variables and concepts a test binds by name.
class TTestScope : public TExprScope {
 public:
  std::map<std::string, TExprValue> Variables;
  std::map<std::string, TExprValue> Concepts;

  // An unbound variable is an evaluation error; it reaches Outcome as "! " plus its message.
  TExprValue Variable(const std::string& name) override {
    auto found = Variables.find(name);
    if (found == Variables.end()) throw EEvaluationError("Переменная $" + name + " не определена");
    return found->second;
  }
  // An unbound concept is not an error. It yields a default TExprValue, which the cases show
  // acting as 0, as '' and as an absent item for exists.
  TExprValue Concept(const std::string& conceptName) override {
    auto found = Concepts.find(conceptName);
    return found == Concepts.end() ? TExprValue() : found->second;
  }
};

// The result as text ("true"/"false" for truth values), or the error text.
std::string Outcome(const std::string& formula, TTestScope& scope) {
  // Parsing and evaluation share one try, so faults from either come back as text. The "! " prefix
  // keeps them from being mistaken for a text result.
  try {
    std::shared_ptr<const TExpression> expression = TExpression::Parse(formula);
    return Evaluate(*expression, scope).AsText();
  } catch (const Exception& e) {
    return "! " + e.Message();
  }
}

// FactValue takes a value, a unit and the fact's decimals. The decimals ("0", "-3", "INF", "2")
// govern the rounding that the comparison cases check. The facts with no unit and no decimals act
// as plain texts.
TTestScope DemoScope() {
  TTestScope scope;
  scope.Variables["r"] = FactValue("100.4", "RUB", "0");
  scope.Variables["half"] = FactValue("100.5", "RUB", "0");
  scope.Variables["thousands"] = FactValue("1234567", "RUB", "-3");
  scope.Variables["exact"] = FactValue("100.4", "RUB", "INF");
  scope.Variables["cents"] = FactValue("10.004", "RUB", "2");
  scope.Variables["name"] = FactValue("ООО Ромашка", "", "");
  scope.Variables["code"] = FactValue("0710001", "", "");
  // Sequences of three items, no items and one item feed the aggregate functions and the
  // single-value errors.
  scope.Variables["seq"] = TExprValue::OfSequence(
      {FactValue("1", "RUB", "2"), FactValue("2.5", "RUB", "2"), FactValue("3", "RUB", "2")});
  scope.Variables["none"] = TExprValue::OfSequence({});
  scope.Variables["one"] = TExprValue::OfSequence({FactValue("7", "RUB", "0")});
  scope.Concepts["dem:A"] = FactValue("10", "RUB", "0");
  scope.Concepts["dem:B"] = FactValue("5", "RUB", "0");
  return scope;
}

// Operators of one level group left to right: 10 - 4 - 3 is 3, and 2 * 3 div 4 mod 1 is 6 div 4 =
// 1.5, then 1.5 mod 1 = 0.5. Unary signs stack, so --5 is 5.
TEST(Expression, FormulasEvaluate) {
  TTestScope scope = DemoScope();
  struct Case {
    const char* formula;
    const char* result;
  };
  // Fact comparisons round both sides to the fewer decimals. $r is 100.4 at 0 decimals, so it
  // equals 100, and $half 100.5 rounds away from zero to 101. $thousands 1234567 at -3 becomes
  // 1235000, and $exact with INF is never rounded, so it differs from 100. $cents + $r is 110.404,
  // which rounded to 0 places is 110. $cents gt 10 fails because 10.004 at 2 places is 10. A bare
  // $r prints unrounded.
  const Case cases[] = {
      // Arithmetic and precedence.
      {"1 + 2 * 3", "7"},
      {"(1 + 2) * 3", "9"},
      {"10 - 4 - 3", "3"},
      {"10 div 4", "2.5"},
      {"10 / 3", "3.333333333333333333"},
      {"10 mod 3", "1"},
      {"-7 mod 3", "-1"},
      {"- 5 + 2", "-3"},
      {"--5", "5"},
      {"+5", "5"},
      {"0.1 + 0.2", "0.3"},
      {"1000000000000.01 + 0.02", "1000000000000.03"},
      {"2 * 3 div 4 mod 1", "0.5"},
      // Comparisons of numbers, texts and truth values.
      {"0.1 + 0.2 eq 0.3", "true"},
      {"0.1 + 0.2 = 0.3", "true"},
      {"2 gt 1", "true"},
      {"2 > 1", "true"},
      {"1 ge 2", "false"},
      {"2 >= 2", "true"},
      {"1 lt 2", "true"},
      {"1 < 2", "true"},
      {"1 le 0", "false"},
      {"1 <= 1", "true"},
      {"1 ne 2", "true"},
      {"1 != 1", "false"},
      {"1 <> 2", "true"},
      {"'b' gt 'a'", "true"},
      {"'10' eq 10", "true"},
      {"'abc' eq 'abc'", "true"},
      {"'it''s' eq \"it's\"", "true"},
      {"\"say \"\"hi\"\"\" eq 'say \"hi\"'", "true"},
      {"(1 eq 1) eq (2 eq 2)", "true"},
      {"1 eq 1 and 2 eq 3", "false"},
      {"1 eq 2 or 2 eq 2", "true"},
      {"1 eq 2 or 2 eq 3 or 3 eq 3", "true"},
      // Facts compare rounded to the fewest decimals of the two sides.
      {"$r eq 100", "true"},
      {"$r eq 101", "false"},
      {"$half eq 101", "true"},
      {"$thousands eq 1235000", "true"},
      {"$thousands eq 1234000", "false"},
      {"$exact eq 100", "false"},
      {"$exact eq 100.4", "true"},
      {"$cents eq 10", "true"},
      {"$cents + $r eq 110", "true"},
      {"$cents gt 10", "false"},
      {"$r", "100.4"},
      {"$code eq '0710001'", "true"},
      {"$code eq 710001", "true"},
      // Concepts by QName, bracketed or not; a missing one is nothing.
      {"[dem:A] + dem:B", "15"},
      {"@dem:A + @dem:B", "15"},
      {"[ dem:A ] * 2", "20"},
      {"[dem:Missing] + 1", "1"},
      {"[dem:Missing] eq 0", "true"},
      {"[dem:Missing] eq ''", "true"},
      {"string-length([dem:Missing])", "0"},
      // Functions.
      {"sum($seq)", "6.5"},
      {"sum($seq) eq 6.49", "false"},
      {"sum($seq) eq 6.50", "true"},
      {"sum($none)", "0"},
      {"sum($one)", "7"},
      {"sum(5)", "5"},
      {"count($seq)", "3"},
      {"count($none)", "0"},
      {"count(5)", "1"},
      {"abs(-3.5)", "3.5"},
      {"round(2.345, 2)", "2.35"},
      {"round(-2.5)", "-3"},
      {"round(1250, -2)", "1300"},
      {"min(3, 1, 2)", "1"},
      {"max($seq)", "3"},
      {"max($seq, 10)", "10"},
      {"min('b', 'a')", "a"},
      {"max($none)", ""},
      {"if(1 gt 2, 'a', 'b')", "b"},
      {"if(1 lt 2, 1, 1 div 0)", "1"},
      {"concat('a', 1.50, 1 eq 1)", "a1.5true"},
      {"concat($name, ', ', $code)", "ООО Ромашка, 0710001"},
      {"string-length('Привет')", "6"},
      {"string-length($name) gt 0", "true"},
      {"substring('Привет', 2, 3)", "рив"},
      {"substring('abc', 0, 2)", "a"},
      {"substring('abc', 2)", "bc"},
      {"substring('abc', 5)", ""},
      {"exists($none)", "false"},
      {"empty($none)", "true"},
      {"exists([dem:A])", "true"},
      {"exists([dem:Missing])", "false"},
      {"number('12.50')", "12.5"},
      {"string(12.50)", "12.5"},
      {"not(1 eq 2)", "true"},
      {"not('')", "true"},
      // Evaluation errors.
      {"1 div 0", "! Деление на ноль"},
      {"1 mod 0", "! Деление на ноль"},
      {"'abc' + 1", "! Значение \"abc\" не является числом"},
      {"$seq + 1", "! Ожидается одно значение, а получено 3"},
      {"$seq eq 1", "! Ожидается одно значение, а получено 3"},
      {"$undefined", "! Переменная $undefined не определена"},
      {"number('x')", "! Значение \"x\" не является числом"},
      {"(1 eq 1) + 1", "! Логическое значение там, где ожидается число"},
      {"99999999999999999999 * 10",
       "! Число вне допустимого диапазона (не более 20 цифр до точки)"},
  };
  // Every formula is parsed afresh and evaluated against the same scope, whose lookups only read,
  // so the order of the cases does not matter.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    // Some rows pin down laziness and text rules. if(1 lt 2, 1, 1 div 0) gives 1, so the untaken
    // branch is never evaluated. string-length and substring count characters, not bytes.
    // substring counts from 1, so substring('abc', 0, 2) covers positions 0 and 1 and yields only
    // "a".
    EXPECT_EQ(Outcome(c.formula, scope), c.result);
  }
}

// Positions count characters from 1, not bytes: in "'Привет' + №" the quoted word takes eight
// characters, so № is the twelfth. A formula of spaces, or one cut short, reports one past its
// end, which is 4 for three spaces or for "1 +". Unknown names, unknown functions and wrong
// argument counts point at the name's first character. Two comparisons in a row point at the
// second operator, character 8 of "1 eq 2 eq 3".
TEST(Expression, FaultsAreReportedWithTheirPosition) {
  TTestScope scope;
  struct Case {
    const char* formula;
    const char* error;
  };
  const Case cases[] = {
      {"", "Ошибка в формуле, позиция 1: пустая формула"},
      {"   ", "Ошибка в формуле, позиция 4: пустая формула"},
      {"1 +", "Ошибка в формуле, позиция 4: неожиданный конец формулы"},
      {"(1 + 2", "Ошибка в формуле, позиция 7: ожидается \")\", а формула закончилась"},
      {"(1 + 2))", "Ошибка в формуле, позиция 8: лишний текст \")\""},
      {"1 % 2", "Ошибка в формуле, позиция 3: недопустимый символ \"%\""},
      {"'Привет' + №", "Ошибка в формуле, позиция 12: недопустимый символ \"№\""},
      {"foo(1)", "Ошибка в формуле, позиция 1: неизвестная функция \"foo\""},
      {"bar + 1", "Ошибка в формуле, позиция 1: неизвестное имя \"bar\""},
      {"1 + Сумма", "Ошибка в формуле, позиция 5: неизвестное имя \"Сумма\""},
      {"round()", "Ошибка в формуле, позиция 1: функции \"round\" нужно аргументов: от 1 до 2, "
                  "а передано 0"},
      {"if(1, 2)", "Ошибка в формуле, позиция 1: функции \"if\" нужно аргументов: 3, а передано 2"},
      {"min()", "Ошибка в формуле, позиция 1: функции \"min\" нужно аргументов: не менее 1, "
                "а передано 0"},
      {"sum(1 2)", "Ошибка в формуле, позиция 7: ожидается \",\" или \")\", а найдено \"2\""},
      {"'abc", "Ошибка в формуле, позиция 1: незакрытая строка"},
      {"[dem:A", "Ошибка в формуле, позиция 1: не закрыта скобка \"[\""},
      {"[ ] + 1", "Ошибка в формуле, позиция 1: пустое имя показателя"},
      {"$ + 1", "Ошибка в формуле, позиция 1: после \"$\" ожидается имя переменной"},
      {"1 eq 2 eq 3", "Ошибка в формуле, позиция 8: два сравнения подряд: нужны скобки"},
      {"1 2", "Ошибка в формуле, позиция 3: лишний текст \"2\""},
      {"* 2", "Ошибка в формуле, позиция 1: ожидается значение, а найдено \"*\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    // Only EFormulaError is caught. A formula that parses records a failure, and any other
    // exception escapes and fails the test.
    try {
      TExpression::Parse(c.formula);
      ADD_FAILURE() << "parsed";
    } catch (const EFormulaError& e) {
      EXPECT_EQ(e.Message(), c.error);
    }
  }
}

// A hundred nested parentheses exceed the depth limit. A thousand unary minuses are refused too,
// as is a formula one character over kMaxLength. Yet 5000 additions in a row parse and sum, so the
// limit counts nesting, not operators.
TEST(Expression, NestingIsLimitedButLongChainsAreNot) {
  std::string deep;
  for (int i = 0; i < 100; ++i) deep += "(";
  deep += "1";
  for (int i = 0; i < 100; ++i) deep += ")";
  try {
    TExpression::Parse(deep);
    ADD_FAILURE() << "parsed";
  } catch (const EFormulaError& e) {
    // Reason() is searched rather than compared, so the nesting-depth phrase only has to appear
    // somewhere in it.
    EXPECT_NE(e.Reason().find("слишком глубокая вложенность"), std::string::npos);
  }
  std::string minus(1000, '-');
  EXPECT_THROW(TExpression::Parse(minus + "1"), EFormulaError);
  EXPECT_THROW(TExpression::Parse(std::string(TExpression::kMaxLength + 1, '1')), EFormulaError);

  // A sum of many rows is one chain, however long.
  std::string sum = "0";
  for (int i = 0; i < 5000; ++i) sum += " + 1";
  TTestScope scope;
  EXPECT_EQ(Outcome(sum, scope), "5000");
}

// Names are listed once each, in order of first appearance, so $rev used twice gives one entry;
// bracketed and bare QNames count alike. "$oth-1" stays one name because "1" follows the minus.
// PositionOf gives where the first occurrence starts, counting from 1: "$rev" opens at 11, its "$"
// included, and "dem:Y" opens at 35.
TEST(Expression, NamesAreListedInOrderOfAppearance) {
  auto expression = TExpression::Parse("$total eq $rev + [dem:X] + $rev - dem:Y * $oth-1");
  EXPECT_EQ(expression->Variables(), (std::vector<std::string>{"total", "rev", "oth-1"}));
  EXPECT_EQ(expression->Concepts(), (std::vector<std::string>{"dem:X", "dem:Y"}));
  EXPECT_EQ(expression->PositionOf("rev"), 11);
  EXPECT_EQ(expression->PositionOf("dem:Y"), 35);
  // A minus right after a name ends the name when no name character follows.
  auto difference = TExpression::Parse("$a-$b");
  EXPECT_EQ(difference->Variables(), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace tarq
