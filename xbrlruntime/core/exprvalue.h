// The values of the runtime's formula language: nothing (a fact that is not
// there), a decimal number, a text, a truth value, or a sequence of the facts
// a variable over an open axis binds. A number remembers the fewest decimals
// of the facts it was computed from, so that comparisons can round both
// sides the way the facts were reported.
#pragma once

#include <climits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exceptions.h"
#include "xbrlruntime/core/decimal.h"

namespace tarq {

// A failure while a formula is evaluated (a text where a number is needed,
// several values where one is needed, a division by zero).
class EEvaluationError : public Exception {
 public:
  using Exception::Exception;
};

// Decimals of a number that no fact limited.
inline constexpr int kExactDecimals = INT_MAX;

enum class TValueKind { Empty, Number, Text, Boolean, Sequence };

struct TExprValue {
  // What a number needs comes first: formulas over many facts read that
  // much of each, in one cache line.
  TValueKind Kind = TValueKind::Empty;
  bool Flag = false;
  int Decimals = kExactDecimals;
  TDecimal Number;
  std::string Text;
  std::vector<TExprValue> Items;

  static TExprValue OfNumber(const TDecimal& number, int decimals = kExactDecimals);
  static TExprValue OfText(std::string text);
  static TExprValue OfBoolean(bool flag);
  static TExprValue OfSequence(std::vector<TExprValue> items);

  // A sequence of one item is that item and an empty one nothing; any other
  // value is itself. More than one item raises. Formulas ask this of every
  // operand, so the common case stays inline.
  const TExprValue& Single() const { return Kind == TValueKind::Sequence ? SingleItem() : *this; }

  // Nothing counts as 0 and a text is read as a number; a text that is none,
  // or a truth value, raises.
  TDecimal AsNumber() const { return Kind == TValueKind::Number ? Number : OtherAsNumber(); }
  // Whether AsNumber would succeed (a number, nothing, or a numeric text).
  bool IsNumeric() const;
  // Numbers in plain notation, truth values as "true"/"false", nothing as "".
  std::string AsText() const;
  // Nothing, 0, "" and an empty sequence are false.
  bool AsBoolean() const;

 private:
  const TExprValue& SingleItem() const;
  TDecimal OtherAsNumber() const;
};

// The decimals attribute of a fact: "INF" or no attribute is exact.
int DecimalsOf(std::string_view text);

// A fact's value as formulas see it: a numeric fact (one with a unit) whose
// text reads as a number is a number with the fact's decimals; anything else
// is its text.
TExprValue FactValue(const std::string& value, const std::string& unit,
                     const std::string& decimals);

}  // namespace tarq
