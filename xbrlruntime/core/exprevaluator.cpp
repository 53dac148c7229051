#include "xbrlruntime/core/exprevaluator.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

#include "platform/codepage.h"

namespace tarq {

namespace {

int DecimalsOfValue(const TExprValue& value) {
  const TExprValue& single = value.Single();
  return single.Kind == TValueKind::Number ? single.Decimals : kExactDecimals;
}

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

// Whole number of a function argument, within bounds.
int IntegerArgument(const TExprValue& value, int low, int high) {
  const TDecimal number = value.AsNumber().Round(0);
  if (TDecimal::Compare(number, TDecimal::FromInt(low)) < 0) return low;
  if (TDecimal::Compare(number, TDecimal::FromInt(high)) > 0) return high;
  const std::string text = number.ToString();
  int result = 0;
  std::from_chars(text.data(), text.data() + text.size(), result);
  return result;
}

// The values of the arguments with sequences spread out and nothing left
// out.
void Spread(const TExprValue& value, std::vector<const TExprValue*>& items) {
  if (value.Kind == TValueKind::Sequence) {
    for (const TExprValue& item : value.Items) Spread(item, items);
  } else if (value.Kind != TValueKind::Empty) {
    items.push_back(&value);
  }
}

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
        if (const TExprValue* held = scope_.HeldVariable(node.Name)) return *held;
        return scope_.Variable(node.Name);
      case TExprNode::TKind::Concept:
        return scope_.Concept(node.Name);
      case TExprNode::TKind::Unary: {
        TExprValue slot;
        const TExprValue& operand = Operand(*node.Args[0], slot);
        return TExprValue::OfNumber(-operand.AsNumber(), DecimalsOfValue(operand));
      }
      case TExprNode::TKind::Chain:
        return Chain(node);
      case TExprNode::TKind::Call:
        return Call(node);
    }
    return {};
  }

 private:
  // The node's value: a variable the scope holds is read where it is,
  // anything else is evaluated into slot.
  const TExprValue& Operand(const TExprNode& node, TExprValue& slot) {
    if (node.Kind == TExprNode::TKind::Variable)
      if (const TExprValue* held = scope_.HeldVariable(node.Name)) return *held;
    slot = Eval(node);
    return slot;
  }

  TExprValue Chain(const TExprNode& node) {
    const TExprOp first = node.Ops.front();
    if (first == TExprOp::Or || first == TExprOp::And) {
      const bool stopOn = first == TExprOp::Or;
      for (const auto& arg : node.Args)
        if (Eval(*arg).AsBoolean() == stopOn) return TExprValue::OfBoolean(stopOn);
      return TExprValue::OfBoolean(!stopOn);
    }
    if (IsComparison(first)) {
      TExprValue left;
      TExprValue right;
      return TExprValue::OfBoolean(
          CompareValues(first, Operand(*node.Args[0], left), Operand(*node.Args[1], right)));
    }
    TExprValue slot;
    const TExprValue* value = &Operand(*node.Args[0], slot);
    TDecimal total = value->AsNumber();
    int decimals = DecimalsOfValue(*value);
    for (size_t i = 0; i < node.Ops.size(); ++i) {
      value = &Operand(*node.Args[i + 1], slot);
      const TDecimal operand = value->AsNumber();
      decimals = std::min(decimals, DecimalsOfValue(*value));
      switch (node.Ops[i]) {
        case TExprOp::Add: total = total + operand; break;
        case TExprOp::Sub: total = total - operand; break;
        case TExprOp::Mul: total = total * operand; break;
        case TExprOp::Div: total = total / operand; break;
        case TExprOp::Mod: total = total % operand; break;
        default: break;
      }
    }
    return TExprValue::OfNumber(total, decimals);
  }

  TExprValue Call(const TExprNode& node) {
    // The branches of "if" are evaluated only when taken.
    if (node.Function == TExprFunction::If)
      return Eval(*node.Args[Eval(*node.Args[0]).AsBoolean() ? 1 : 2]);
    std::vector<TExprValue> args;
    args.reserve(node.Args.size());
    for (const auto& arg : node.Args) args.push_back(Eval(*arg));
    switch (node.Function) {
      case TExprFunction::Sum: {
        std::vector<const TExprValue*> items;
        Spread(args[0], items);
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
        return TExprValue::OfNumber(TDecimal::FromInt(static_cast<int64_t>(items.size())));
      }
      case TExprFunction::Abs:
        return TExprValue::OfNumber(args[0].AsNumber().Abs(), DecimalsOfValue(args[0]));
      case TExprFunction::Round: {
        const int places = args.size() > 1 ? IntegerArgument(args[1], -TDecimal::kMaxIntegerDigits,
                                                             TDecimal::kMaxScale)
                                           : 0;
        return TExprValue::OfNumber(args[0].AsNumber().Round(places), DecimalsOfValue(args[0]));
      }
      case TExprFunction::Min:
      case TExprFunction::Max:
        return Extreme(args, node.Function == TExprFunction::Max);
      case TExprFunction::Concat: {
        std::string text;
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
    const std::u32string text = Utf8ToU32(args[0].Single().AsText());
    const int size = static_cast<int>(text.size());
    const int start = IntegerArgument(args[1], -1000000000, 1000000000);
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

bool CompareValues(TExprOp op, const TExprValue& a, const TExprValue& b) {
  const TExprValue& x = a.Single();
  const TExprValue& y = b.Single();
  if (x.Kind == TValueKind::Boolean && y.Kind == TValueKind::Boolean)
    return Ordering(op, int(x.Flag) - int(y.Flag));
  if (x.Kind != TValueKind::Boolean && y.Kind != TValueKind::Boolean && x.IsNumeric() &&
      y.IsNumeric()) {
    TDecimal left = x.AsNumber();
    TDecimal right = y.AsNumber();
    const int decimals = std::min(DecimalsOfValue(x), DecimalsOfValue(y));
    if (decimals != kExactDecimals) {
      left = left.Round(decimals);
      right = right.Round(decimals);
    }
    return Ordering(op, TDecimal::Compare(left, right));
  }
  const int order = x.AsText().compare(y.AsText());
  return Ordering(op, order);
}

TExprValue Evaluate(const TExpression& expression, TExprScope& scope) {
  return TEvaluator(scope).Eval(expression.Root());
}

TExprValue Evaluate(const TExprNode& node, TExprScope& scope) { return TEvaluator(scope).Eval(node); }

}  // namespace tarq
