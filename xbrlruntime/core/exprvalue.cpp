/*
 * Builds and reads formula values. The Of* factories set a kind and its payload. The readers first
 * unwrap a one-item sequence through Single, so a variable bound to exactly one fact acts as that
 * fact. A sequence takes the fewest decimals of its number items, which comparisons use for
 * rounding. FactValue and DecimalsOf turn a stored fact's value, unit and decimals texts into such
 * a value.
 */
#include "xbrlruntime/core/exprvalue.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace tarq {

TExprValue TExprValue::OfNumber(const TDecimal& number, int decimals) {
  TExprValue value;
  value.Kind = TValueKind::Number;
  value.Number = number;
  value.Decimals = decimals;
  return value;
}

TExprValue TExprValue::OfText(std::string text) {
  TExprValue value;
  value.Kind = TValueKind::Text;
  value.Text = std::move(text);
  return value;
}

TExprValue TExprValue::OfBoolean(bool flag) {
  TExprValue value;
  value.Kind = TValueKind::Boolean;
  value.Flag = flag;
  return value;
}

TExprValue TExprValue::OfSequence(std::vector<TExprValue> items) {
  TExprValue value;
  value.Kind = TValueKind::Sequence;
  value.Items = std::move(items);
  // Only number items lower Decimals, and texts and truth values leave it as it is. An empty
  // sequence keeps kExactDecimals, and number items with 2 and 0 decimals give 0.
  for (const TExprValue& item : value.Items)
    if (item.Kind == TValueKind::Number) value.Decimals = std::min(value.Decimals, item.Decimals);
  return value;
}

const TExprValue& TExprValue::SingleItem() const {
  // A static Empty value, so an empty sequence can be answered by reference like any item.
  static const TExprValue kNothing;
  if (Items.empty()) return kNothing;
  if (Items.size() > 1)
    throw EEvaluationError("Ожидается одно значение, а получено " + std::to_string(Items.size()));
  // Recurses through Single, so nested one-item sequences unwrap down to a value that is not a
  // sequence.
  return Items.front().Single();
}

TDecimal TExprValue::OtherAsNumber() const {
  const TExprValue& value = Single();
  switch (value.Kind) {
    case TValueKind::Number:
      return value.Number;
    case TValueKind::Empty:
      return TDecimal();
    case TValueKind::Text: {
      // An empty text reads as 0, like nothing.
      if (value.Text.empty()) return TDecimal();
      if (std::optional<TDecimal> number = TDecimal::Parse(value.Text)) return *number;
      throw EEvaluationError("Значение \"" + value.Text + "\" не является числом");
    }
    // Single never returns a sequence, so the only kind left here is Boolean.
    default:
      throw EEvaluationError("Логическое значение там, где ожидается число");
  }
}

bool TExprValue::IsNumeric() const {
  // Checked before Single, which would raise on several items; here several items only make the
  // answer false.
  if (Kind == TValueKind::Sequence && Items.size() > 1) return false;
  const TExprValue& value = Single();
  switch (value.Kind) {
    case TValueKind::Number:
    case TValueKind::Empty:
      return true;
    case TValueKind::Text:
      return value.Text.empty() || TDecimal::Parse(value.Text).has_value();
    default:
      return false;
  }
}

std::string TExprValue::AsText() const {
  switch (Kind) {
    case TValueKind::Number:
      return Number.ToString();
    case TValueKind::Text:
      return Text;
    case TValueKind::Boolean:
      return Flag ? "true" : "false";
    case TValueKind::Sequence: {
      std::string text;
      for (const TExprValue& item : Items) {
        // Items are joined with ", ", so texts "a" and "b" give "a, b".
        if (!text.empty()) text += ", ";
        text += item.AsText();
      }
      return text;
    }
    default:
      return {};
  }
}

bool TExprValue::AsBoolean() const {
  switch (Kind) {
    case TValueKind::Number:
      return !Number.IsZero();
    case TValueKind::Text:
      return !Text.empty();
    case TValueKind::Boolean:
      return Flag;
    case TValueKind::Sequence:
      // A single item decides by its own truth, and two or more items are true whatever they hold.
      return Items.size() == 1 ? Items.front().AsBoolean() : !Items.empty();
    default:
      return false;
  }
}

int DecimalsOf(std::string_view text) {
  int decimals = 0;
  // from_chars accepts a leading minus, so "-3" gives -3. "INF", "" or "2x" (text left over) give
  // kExactDecimals.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), decimals);
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
    return kExactDecimals;
  return decimals;
}

TExprValue FactValue(const std::string& value, const std::string& unit,
                     const std::string& decimals) {
  // A fact without a unit stays text, and so does one with a unit whose value does not parse.
  if (!unit.empty())
    if (std::optional<TDecimal> number = TDecimal::Parse(value))
      return TExprValue::OfNumber(*number, DecimalsOf(decimals));
  return TExprValue::OfText(value);
}

}  // namespace tarq
