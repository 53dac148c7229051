// Evaluation of parsed formulas against what the caller binds to their
// variables and concepts. Nothing of the process is reachable from a
// formula: the scope is all it sees.
#pragma once

#include <string>

#include "xbrlruntime/core/expression.h"
#include "xbrlruntime/core/exprvalue.h"

namespace tarq {

// What a formula's names mean where it is evaluated.
class TExprScope {
 public:
  virtual ~TExprScope() = default;
  // Raise EEvaluationError for a name that means nothing here.
  virtual TExprValue Variable(const std::string& name) = 0;
  virtual TExprValue Concept(const std::string& conceptName) = 0;
  // The value of a variable that the scope holds for as long as the
  // evaluation runs, read in place of a copy; nullptr: ask Variable.
  virtual const TExprValue* HeldVariable(const std::string& /*name*/) { return nullptr; }
};

// Raises EEvaluationError (and EDecimalError for arithmetic out of range or a
// division by zero).
TExprValue Evaluate(const TExpression& expression, TExprScope& scope);
// A part of a parsed formula (the side of a test that a calculation needs).
TExprValue Evaluate(const TExprNode& node, TExprScope& scope);
// Evaluate(node, scope).AsBoolean(): whether a test holds.
bool EvaluateTruth(const TExprNode& node, TExprScope& scope);

// A comparison of eq, ne, lt, le, gt, ge: truth values with each other,
// numbers (nothing and numeric texts included) rounded first to the fewest
// decimals of the two sides, anything else as texts.
bool CompareValues(TExprOp op, const TExprValue& a, const TExprValue& b);

}  // namespace tarq
