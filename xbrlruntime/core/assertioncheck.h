// One assertion of the library over a fact space: where it is evaluated (the
// contexts in which a variable without a period or member override has a
// fact), what its variables bind there, and formulas evaluated with those
// bindings. Shared by validation and by calculation formulas that name an
// assertion.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "xbrlruntime/core/exprevaluator.h"
#include "xbrlruntime/core/factspace.h"
#include "xbrlruntime/core/library.h"

namespace tarq {

struct TVariableBinding {
  const TAssertionVariable* Variable = nullptr;
  // What the variable stands for: the bound fact's value in the space (read
  // there rather than copied for each context; valid until the space's next
  // AddFact or SetValue), or Own.
  const TExprValue* Value = nullptr;
  // The value of a fallback or the sequence bound.
  TExprValue Own;
  // The facts bound; none for a fallback.
  std::vector<size_t> Facts;
  bool Fallback = false;
  // The variable ranges over an open axis and binds a sequence.
  bool Sequence = false;
};

// Which binding a variable's name in a formula stands for, by the address
// of the formula's text of the name: a formula evaluated in many contexts
// asks for the same few names. Valid while the formulas it has seen live.
using TKnownNames = std::vector<std::pair<const std::string*, size_t>>;

// The fact of a concept in a context as a formula sees it: its value, or
// nothing (after the synonyms, when given).
class TContextScope : public TExprScope {
 public:
  TContextScope(TFactSpace& space, size_t context, const TSynonyms* synonyms,
                const std::vector<TVariableBinding>* bindings = nullptr,
                TKnownNames* known = nullptr)
      : space_(space), context_(context), synonyms_(synonyms), bindings_(bindings), known_(known) {}

  TExprValue Variable(const std::string& name) override;
  TExprValue Concept(const std::string& conceptName) override;
  const TExprValue* HeldVariable(const std::string& name) override;

 private:
  TFactSpace& space_;
  size_t context_;
  const TSynonyms* synonyms_;
  const std::vector<TVariableBinding>* bindings_;
  TKnownNames* known_;
};

class TAssertionCheck {
 public:
  TAssertionCheck(const TAssertion& assertion, TFactSpace& space,
                  const TSynonyms* synonyms = nullptr);

  const TAssertion& Assertion() const { return assertion_; }

  // Ascending context indexes.
  std::vector<size_t> EvaluationContexts() const;
  // Binds every variable in the context; false when one without a fallback
  // binds nothing (the context is then not evaluated). Raises when a
  // fallback fails to evaluate, the bindings then ending with its variable.
  // The bindings of an earlier call are reused.
  bool Bind(size_t context, std::vector<TVariableBinding>& bindings);
  TExprValue Evaluate(const TExprNode& formula, size_t context,
                      const std::vector<TVariableBinding>& bindings);
  // Evaluate(...).AsBoolean().
  bool Holds(const TExprNode& formula, size_t context,
             const std::vector<TVariableBinding>& bindings);

 private:
  const TAssertion& assertion_;
  TFactSpace& space_;
  const TSynonyms* synonyms_;
  // The concept number of each variable, looked up once.
  std::vector<uint32_t> conceptIds_;
  std::vector<std::string> open_;
  TKnownNames known_;
};

}  // namespace tarq
