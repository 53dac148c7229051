/*
 * Evaluates a parsed formula tree against a TExprScope, which supplies the values of variables and
 * concepts. TEvaluator walks the nodes recursively: Eval returns a TExprValue and Truth returns a
 * bool. Arithmetic, negation and comparisons take a numeric path through TNumber that builds no
 * value for a literal or a held numeric variable, and it carries the fewest decimals of its
 * inputs. Comparisons round both sides to the smaller decimals first, and CompareValues chooses a
 * boolean, numeric or text comparison. Each public entry point makes a new evaluator that keeps
 * only a reference to the scope.
 */
#include "xbrlruntime/core/exprevaluator.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

#include "platform/codepage.h"

namespace tarq {

namespace {

// A number gives its own decimals; any other kind, such as text or boolean, counts as exact, so it
// never lowers the precision of a result.
int DecimalsOfValue(const TExprValue& value) {
  const TExprValue& single = value.Single();
  return single.Kind == TValueKind::Number ? single.Decimals : kExactDecimals;
}

// order is a three-way result: negative, zero or positive. Operators that are not comparisons give
// false.
bool Ordering(TExprOp op, int order) {
  switch (op) {
    case TExprOp::Eq: return order == 0;
    case TExprOp::Ne: return order != 0;
    case TExprOp::Lt: return order < 0;
    case TExprOp::Le: return order <= 0;
    case TExprOp::Gt: return order > 0;
    case TExprOp::Ge: return order >= 0;
    default: return false;
  }
}

bool IsComparison(TExprOp op) {
  return op == TExprOp::Eq || op == TExprOp::Ne || op == TExprOp::Lt || op == TExprOp::Le ||
         op == TExprOp::Gt || op == TExprOp::Ge;
}

// A chain of any other operators is arithmetic.
bool IsArithmetic(TExprOp op) { return op != TExprOp::Or && op != TExprOp::And && !IsComparison(op); }

// A number with the fewest decimals of the facts it came from.
struct TNumber {
  TDecimal Value;
  int Decimals = kExactDecimals;
};

// Both rounded first to the fewer decimals of the two.
bool CompareNumbers(TExprOp op, TNumber left, TNumber right) {
  // Example: 10.004 with decimals 2 against 10 with decimals 0 gives 0, so both sides are rounded
  // to whole numbers before they are compared. Two exact sides are compared as they stand.
  const int decimals = std::min(left.Decimals, right.Decimals);
  if (decimals != kExactDecimals) {
    // Most values have no more places than their decimals.
    if (left.Value.Scale() > decimals) left.Value = left.Value.Round(decimals);
    if (right.Value.Scale() > decimals) right.Value = right.Value.Round(decimals);
  }
  return Ordering(op, TDecimal::Compare(left.Value, right.Value));
}

// Whole number of a function argument, within bounds.
int IntegerArgument(const TExprValue& value, int low, int high) {
  // The value is rounded first and then clamped by decimal comparison, so the text below always
  // fits an int. Example: 1e12 with bounds 0..1000000000 gives 1000000000.
  const TDecimal number = value.AsNumber().Round(0);
  if (TDecimal::Compare(number, TDecimal::FromInt(low)) < 0) return low;
  if (TDecimal::Compare(number, TDecimal::FromInt(high)) > 0) return high;
  const std::string text = number.ToString();
  int result = 0;
  // from_chars reads the leading integer of the text; if nothing parses, result stays 0.
  std::from_chars(text.data(), text.data() + text.size(), result);
  return result;
}

// The values of the arguments with sequences spread out and nothing left
// out.
void Spread(const TExprValue& value, std::vector<const TExprValue*>& items) {
  // Nested sequences are flattened depth first. The pointers refer into value, so items is valid
  // only while value lives.
  if (value.Kind == TValueKind::Sequence) {
    for (const TExprValue& item : value.Items) Spread(item, items);
  } else if (value.Kind != TValueKind::Empty) {
    items.push_back(&value);
  }
}

// Holds no state but the scope, so a new evaluator per call costs nothing.
class TEvaluator {
 public:
  explicit TEvaluator(TExprScope& scope) : scope_(scope) {}

  TExprValue Eval(const TExprNode& node) {
    switch (node.Kind) {
      case TExprNode::TKind::Number:
        return TExprValue::OfNumber(node.Number);
      case TExprNode::TKind::Text:
        return TExprValue::OfText(node.Name);
      case TExprNode::TKind::Variable:
        // A held variable is copied out; any other variable is asked of the scope by name.
        if (const TExprValue* held = scope_.HeldVariable(node.Name)) return *held;
        return scope_.Variable(node.Name);
      case TExprNode::TKind::Concept:
        return scope_.Concept(node.Name);
      case TExprNode::TKind::Unary: {
        // A negation at the top still goes through the numeric path, so its value keeps its
        // operand's decimals.
        TNumber number;
        Negation(node, number);
        return TExprValue::OfNumber(number.Value, number.Decimals);
      }
      case TExprNode::TKind::Chain:
        return Chain(node);
      case TExprNode::TKind::Call:
        return Call(node);
    }
    return {};
  }

  // Eval(node).AsBoolean(), without a value made of a comparison's result.
  bool Truth(const TExprNode& node) {
    // A comparison chain has exactly two operands, so Args[0] and Args[1] exist.
    if (node.Kind == TExprNode::TKind::Chain && IsComparison(node.Ops.front()))
      return Comparison(node.Ops.front(), *node.Args[0], *node.Args[1]);
    return Eval(node).AsBoolean();
  }

 private:
  // The node's value: a variable the scope holds is read where it is,
  // anything else is evaluated into slot.
  const TExprValue& Operand(const TExprNode& node, TExprValue& slot) {
    // The reference returned points either into the scope or into slot, so the caller must keep
    // slot alive while it uses the value.
    if (node.Kind == TExprNode::TKind::Variable)
      if (const TExprValue* held = scope_.HeldVariable(node.Name)) return *held;
    slot = Eval(node);
    return slot;
  }

  // Numbers are worked out as numbers, without a value made for each
  // operand and each partial result: the bulk of most tests is arithmetic
  // on facts and a comparison.

  // The node's number when it is one without further ado: a literal, a
  // numeric variable the scope holds, arithmetic, a negation (evaluated).
  // False, having evaluated nothing, for any other node.
  bool Numeric(const TExprNode& node, TNumber& number) {
    switch (node.Kind) {
      case TExprNode::TKind::Number:
        number = {node.Number, kExactDecimals};
        return true;
      case TExprNode::TKind::Variable: {
        const TExprValue* held = scope_.HeldVariable(node.Name);
        // A variable that is not held, or not a number, is left to Operand; Numeric never asks the
        // scope to compute one.
        if (held == nullptr || held->Kind != TValueKind::Number) return false;
        number = {held->Number, held->Decimals};
        return true;
      }
      case TExprNode::TKind::Unary:
        Negation(node, number);
        return true;
      case TExprNode::TKind::Chain:
        // Chains of or, and, or a comparison are booleans, not numbers.
        if (!IsArithmetic(node.Ops.front())) return false;
        Arithmetic(node, number);
        return true;
      default:
        return false;
    }
  }

  // An operand of arithmetic: nothing counts as 0, a numeric text as its
  // number, anything else raises.
  void NumberOperand(const TExprNode& node, TNumber& number) {
    // Fallback to a full value, converted by AsNumber; its decimals come from the value's single
    // item.
    if (Numeric(node, number)) return;
    TExprValue slot;
    const TExprValue& value = Operand(node, slot);
    number.Value = value.AsNumber();
    number.Decimals = DecimalsOfValue(value);
  }

  void Negation(const TExprNode& node, TNumber& number) {
    NumberOperand(*node.Args[0], number);
    // Negation keeps the operand's decimals.
    number.Value = -number.Value;
  }

  // Left to right.
  void Arithmetic(const TExprNode& node, TNumber& total) {
    // Operators are applied strictly left to right, whatever their kind. Example: "10.25 - 3" with
    // 10.25 at decimals 2 gives 7.25 at decimals 2.
    NumberOperand(*node.Args[0], total);
    TNumber operand;
    for (size_t i = 0; i < node.Ops.size(); ++i) {
      NumberOperand(*node.Args[i + 1], operand);
      // Decimals narrow for every operator, multiplication and division included.
      total.Decimals = std::min(total.Decimals, operand.Decimals);
      switch (node.Ops[i]) {
        case TExprOp::Add: total.Value = total.Value + operand.Value; break;
        case TExprOp::Sub: total.Value = total.Value - operand.Value; break;
        case TExprOp::Mul: total.Value = total.Value * operand.Value; break;
        case TExprOp::Div: total.Value = total.Value / operand.Value; break;
        case TExprOp::Mod: total.Value = total.Value % operand.Value; break;
        default: break;
      }
    }
  }

  // The right side is evaluated first: when both sides fail, the error
  // told is the right side's.
  bool Comparison(TExprOp op, const TExprNode& left, const TExprNode& right) {
    TNumber rightNumber;
    if (Numeric(right, rightNumber)) {
      TNumber leftNumber;
      if (Numeric(left, leftNumber)) return CompareNumbers(op, leftNumber, rightNumber);
      TExprValue slot;
      const TExprValue& leftValue = Operand(left, slot);
      // When only the right side is a number, it is wrapped as a value, so CompareValues decides
      // whether the left side compares as a number or as text.
      return CompareValues(op, leftValue,
                           TExprValue::OfNumber(rightNumber.Value, rightNumber.Decimals));
    }
    TExprValue rightSlot;
    const TExprValue& rightValue = Operand(right, rightSlot);
    TExprValue leftSlot;
    return CompareValues(op, Operand(left, leftSlot), rightValue);
  }

  TExprValue Chain(const TExprNode& node) {
    const TExprOp first = node.Ops.front();
    if (first == TExprOp::Or || first == TExprOp::And) {
      // or stops at the first true operand, and at the first false one; later operands are not
      // evaluated. Example: in "$a or $b" with $a true, $b is never read.
      const bool stopOn = first == TExprOp::Or;
      for (const auto& arg : node.Args)
        if (Truth(*arg) == stopOn) return TExprValue::OfBoolean(stopOn);
      return TExprValue::OfBoolean(!stopOn);
    }
    if (IsComparison(first))
      return TExprValue::OfBoolean(Comparison(first, *node.Args[0], *node.Args[1]));
    TNumber total;
    Arithmetic(node, total);
    return TExprValue::OfNumber(total.Value, total.Decimals);
  }

  TExprValue Call(const TExprNode& node) {
    // The branches of "if" are evaluated only when taken.
    if (node.Function == TExprFunction::If)
      return Eval(*node.Args[Eval(*node.Args[0]).AsBoolean() ? 1 : 2]);
    // Every other function evaluates all of its arguments, in order, before it runs. args[0] and
    // args[1] are indexed without a check, so the argument counts must already be right.
    std::vector<TExprValue> args;
    args.reserve(node.Args.size());
    for (const auto& arg : node.Args) args.push_back(Eval(*arg));
    switch (node.Function) {
      case TExprFunction::Sum: {
        std::vector<const TExprValue*> items;
        Spread(args[0], items);
        // The sum starts from a default TDecimal; with no items the result is that default, with
        // exact decimals.
        TDecimal total;
        int decimals = kExactDecimals;
        for (const TExprValue* item : items) {
          total = total + item->AsNumber();
          decimals = std::min(decimals, DecimalsOfValue(*item));
        }
        return TExprValue::OfNumber(total, decimals);
      }
      case TExprFunction::Count: {
        std::vector<const TExprValue*> items;
        Spread(args[0], items);
        // Empty items are dropped by Spread. Example: a sequence of three items, one of them
        // Empty, counts 2.
        return TExprValue::OfNumber(TDecimal::FromInt(static_cast<int64_t>(items.size())));
      }
      case TExprFunction::Abs:
        return TExprValue::OfNumber(args[0].AsNumber().Abs(), DecimalsOfValue(args[0]));
      case TExprFunction::Round: {
        // Places default to 0 and are clamped between -kMaxIntegerDigits and kMaxScale.
        const int places = args.size() > 1 ? IntegerArgument(args[1], -TDecimal::kMaxIntegerDigits,
                                                             TDecimal::kMaxScale)
                                           : 0;
        // The result keeps the argument's decimals, not the places rounded to.
        return TExprValue::OfNumber(args[0].AsNumber().Round(places), DecimalsOfValue(args[0]));
      }
      case TExprFunction::Min:
      case TExprFunction::Max:
        return Extreme(args, node.Function == TExprFunction::Max);
      case TExprFunction::Concat: {
        std::string text;
        // Arguments are joined by AsText in order; a sequence is not spread here.
        for (const TExprValue& arg : args) text += arg.AsText();
        return TExprValue::OfText(std::move(text));
      }
      case TExprFunction::StringLength:
        return TExprValue::OfNumber(
            TDecimal::FromInt(static_cast<int64_t>(Utf8Length(args[0].Single().AsText()))));
      case TExprFunction::Substring:
        return Substring(args);
      case TExprFunction::Exists:
      case TExprFunction::Empty: {
        std::vector<const TExprValue*> items;
        Spread(args[0], items);
        // exists is true for at least one non-empty item; empty is true for none.
        return TExprValue::OfBoolean(items.empty() == (node.Function == TExprFunction::Empty));
      }
      case TExprFunction::Number:
        return TExprValue::OfNumber(args[0].AsNumber(), DecimalsOfValue(args[0]));
      case TExprFunction::String:
        return TExprValue::OfText(args[0].AsText());
      case TExprFunction::Not:
        return TExprValue::OfBoolean(!args[0].AsBoolean());
      case TExprFunction::If:
        break;
    }
    return {};
  }

  // All arguments are spread together; with no items the result is an empty value. Because the
  // comparison is strict, the first of equal extremes wins, and mixed kinds follow the rules of
  // CompareValues.
  static TExprValue Extreme(const std::vector<TExprValue>& args, bool largest) {
    std::vector<const TExprValue*> items;
    for (const TExprValue& arg : args) Spread(arg, items);
    if (items.empty()) return {};
    const TExprValue* best = items.front();
    for (const TExprValue* item : items) {
      const bool better = CompareValues(largest ? TExprOp::Gt : TExprOp::Lt, *item, *best);
      if (better) best = item;
    }
    return *best;
  }

  // Characters counted from 1; a start or length with a fraction is rounded.
  static TExprValue Substring(const std::vector<TExprValue>& args) {
    // Example: "abcdef" with start 0 and length 3 gives end min(7, 3) = 3 and from 1, so the
    // result is "ab".
    const std::u32string text = Utf8ToU32(args[0].Single().AsText());
    const int size = static_cast<int>(text.size());
    const int start = IntegerArgument(args[1], -1000000000, 1000000000);
    // end is an exclusive position counted from 1, held in int64_t so that start plus length
    // cannot overflow.
    int64_t end = size + 1;
    if (args.size() > 2) {
      const int length = IntegerArgument(args[2], 0, 1000000000);
      end = std::min<int64_t>(end, int64_t(start) + length);
    }
    const int from = std::max(start, 1);
    if (end <= from) return TExprValue::OfText("");
    return TExprValue::OfText(
        U32ToUtf8(std::u32string_view(text).substr(static_cast<size_t>(from - 1),
                                                   static_cast<size_t>(end - from))));
  }

  TExprScope& scope_;
};

}  // namespace

// Two booleans compare as 0 and 1, so false is less than true. Two numeric values that are not
// booleans compare as numbers after rounding. Any other pair, such as a boolean and a number,
// compares as text.
bool CompareValues(TExprOp op, const TExprValue& a, const TExprValue& b) {
  const TExprValue& x = a.Single();
  const TExprValue& y = b.Single();
  if (x.Kind == TValueKind::Boolean && y.Kind == TValueKind::Boolean)
    return Ordering(op, int(x.Flag) - int(y.Flag));
  if (x.Kind != TValueKind::Boolean && y.Kind != TValueKind::Boolean && x.IsNumeric() &&
      y.IsNumeric())
    return CompareNumbers(op, {x.AsNumber(), DecimalsOfValue(x)}, {y.AsNumber(), DecimalsOfValue(y)});
  // std::string::compare orders by bytes, not by any locale.
  const int order = x.AsText().compare(y.AsText());
  return Ordering(op, order);
}

TExprValue Evaluate(const TExpression& expression, TExprScope& scope) {
  return TEvaluator(scope).Eval(expression.Root());
}

TExprValue Evaluate(const TExprNode& node, TExprScope& scope) { return TEvaluator(scope).Eval(node); }

// A comparison at the root is decided without making a boolean value for it.
bool EvaluateTruth(const TExprNode& node, TExprScope& scope) { return TEvaluator(scope).Truth(node); }

}  // namespace tarq
