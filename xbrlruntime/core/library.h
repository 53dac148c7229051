// The taxonomy library of a configuration, in our own line-based format
// (UTF-8; a file appended after a line feed simply extends it):
//
//   ; comment
//   [concept dem:Revenue]
//   label=Выручка
//   type=monetary          (monetary, decimal, integer, string, date, boolean)
//   [role Бухгалтерский баланс]
//   [assertion DEM_TOTAL]
//   role=Бухгалтерский баланс      (may repeat)
//   severity=ERROR                  (ERROR or WARNING)
//   message=Итого равно сумме строк
//   test=$total eq $rev + $oth
//   var.total=dem:TotalIncome
//   var.oth=dem:OtherIncome ; period=@pye ; dims=dem:Axis=*,dem:Kind=
//   fallback.oth=0
//
// A variable binds the facts of its concept in the context being checked,
// with the period moved by a period macro relative to that context's date,
// and dimensions set ("*": any member, which binds a sequence; empty: the
// dimension absent). A fallback is the value of a variable no fact binds.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xbrlruntime/core/expression.h"

namespace tarq {

enum class TConceptType { Unknown, Monetary, Decimal, Integer, String, Date, Boolean };

struct TLibraryConcept {
  std::string Name;
  std::string Label;
  TConceptType Type = TConceptType::Unknown;
};

struct TAssertionVariable {
  std::string Name;  // without "$"
  std::string Concept;
  std::string Period;  // a period expression; empty: the context's own
  // (dimension, member) in the order written.
  std::vector<std::pair<std::string, std::string>> Dimensions;
  std::string FallbackText;
  std::shared_ptr<const TExpression> Fallback;  // null: none, or it does not parse

  bool HasOverrides() const { return !Period.empty() || !Dimensions.empty(); }
  // "dem:Axis=*,dem:Kind=" as written after "dims=".
  std::string DimensionsText() const;
};

struct TAssertion {
  std::string Id;
  std::vector<std::string> Roles;
  bool Warning = false;
  std::string Message;
  std::string Test;
  std::shared_ptr<const TExpression> Expression;  // null when the test does not parse
  std::vector<TAssertionVariable> Variables;

  const TAssertionVariable* FindVariable(std::string_view name) const;
  const char* Severity() const { return Warning ? "WARNING" : "ERROR"; }
};

class TLibrary {
 public:
  // Never raises: what cannot be read is left out and told in Problems.
  static std::shared_ptr<const TLibrary> Parse(std::string_view text);

  // Role titles: declared roles in file order, then roles that assertions
  // name without declaring them.
  const std::vector<std::string>& Roles() const { return roles_; }
  // In file order.
  const std::vector<TAssertion>& Assertions() const { return assertions_; }
  const TAssertion* FindAssertion(std::string_view id) const;
  std::vector<const TAssertion*> AssertionsOfRole(std::string_view role) const;
  const TLibraryConcept* FindConcept(std::string_view name) const;
  bool HasConcepts() const { return !concepts_.empty(); }
  // "строка N: ..." for lines, "Соотношение ID: ..." for assertions.
  const std::vector<std::string>& Problems() const { return problems_; }

  // "id: message", the test, then one line per variable; CR LF between.
  static std::string Details(const TAssertion& assertion);

 private:
  friend class TLibraryReader;
  std::vector<std::string> roles_;
  std::vector<TAssertion> assertions_;
  std::map<std::string, size_t, std::less<>> assertionIndex_;
  std::map<std::string, TLibraryConcept, std::less<>> concepts_;
  std::vector<std::string> problems_;
};

}  // namespace tarq
