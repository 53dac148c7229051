// The runtime's formula language, parsed: one small language for assertion
// tests, calculation formulas, users' own formulas, the maps of open-axis
// members and the taxis parser. A formula is data: it names variables
// ($name), concepts ([prefix:local], @prefix:local or prefix:local) and a fixed set of
// functions, none of which reaches files, the network or the clock. The
// parser limits the text's length and its nesting, and reports a fault with
// its position.
//
// Operators, lowest first: or; and; eq ne lt le gt ge (also = != < <= > >=);
// + -; * div / mod; unary -; parentheses.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exceptions.h"
#include "xbrlruntime/core/decimal.h"

namespace tarq {

// A formula that does not parse. The message reads
// "Ошибка в формуле, позиция N: reason", N counting characters from 1.
class EFormulaError : public Exception {
 public:
  EFormulaError(int position, const std::string& reason);
  int Position() const { return position_; }
  const std::string& Reason() const { return reason_; }

 private:
  int position_;
  std::string reason_;
};

enum class TExprOp { Or, And, Eq, Ne, Lt, Le, Gt, Ge, Add, Sub, Mul, Div, Mod, Neg };

enum class TExprFunction {
  Sum, Count, Abs, Round, Min, Max, If, Concat, StringLength, Substring, Exists, Empty,
  Number, String, Not
};

struct TExprNode {
  // A chain is a run of operators of one level ("a + b - c", "a or b"):
  // Args are its operands, Ops the operators between them, so a long sum
  // does not make the tree deep. A comparison is a chain of two.
  enum class TKind { Number, Text, Variable, Concept, Call, Unary, Chain };

  TKind Kind = TKind::Number;
  // Character position in the formula, from 1.
  int Position = 0;
  std::vector<TExprOp> Ops;
  TExprFunction Function = TExprFunction::Sum;
  TDecimal Number;
  // The text of a literal, a variable's name without "$", a concept QName or
  // a function's name.
  std::string Name;
  std::vector<std::unique_ptr<TExprNode>> Args;
  // Byte offsets of a variable's or concept's text in the formula, so that
  // callers can rewrite the names in place.
  size_t TextStart = 0;
  size_t TextEnd = 0;
};

// A parsed formula; immutable, so threads may evaluate one at once.
class TExpression {
 public:
  static constexpr size_t kMaxLength = 65536;
  static constexpr int kMaxDepth = 64;

  // Raises EFormulaError.
  static std::shared_ptr<const TExpression> Parse(std::string_view text);

  const std::string& Text() const { return text_; }
  const TExprNode& Root() const { return *root_; }
  // Names in the order they first appear: variables without "$", concepts.
  const std::vector<std::string>& Variables() const { return variables_; }
  const std::vector<std::string>& Concepts() const { return concepts_; }
  // The position where a variable or concept first appears.
  int PositionOf(const std::string& name) const;

 private:
  friend class TFormulaParser;
  TExpression() = default;

  std::string text_;
  std::unique_ptr<TExprNode> root_;
  std::vector<std::string> variables_;
  std::vector<std::string> concepts_;
  std::vector<std::pair<std::string, int>> positions_;
};

}  // namespace tarq
