/*
 * Binds an assertion's variables to the facts of a fact space, one context at a time, and
 * evaluates formulas against those bindings. EvaluationContexts lists the contexts to try. Bind
 * fills one TVariableBinding per variable for a context. Evaluate and Holds then run a formula
 * through a TContextScope, which resolves $names from the bindings and concept names from the
 * space. The check's known_ list is shared by every scope it builds, so a binding index found for
 * a name in one context is reused in later contexts; this relies on the bindings keeping the
 * layout Bind gives them.
 */
#include "xbrlruntime/core/assertioncheck.h"

#include <algorithm>

namespace tarq {

// The name is first looked up by the address of its string in known_. A formula node asked again
// in another context therefore skips the text comparison. On a miss, the bindings are scanned by
// variable name and the address and index are recorded. With no bindings the result is null.
const TExprValue* TContextScope::HeldVariable(const std::string& name) {
  if (bindings_ == nullptr) return nullptr;
  if (known_ != nullptr)
    for (const auto& [text, index] : *known_)
      if (text == &name) return (*bindings_)[index].Value;
  for (size_t i = 0; i < bindings_->size(); ++i)
    if ((*bindings_)[i].Variable->Name == name) {
      // The index is stored rather than a pointer because Bind resizes and refills the vector
      // between contexts. Variables keep their order there, so index i stays the same variable.
      if (known_ != nullptr) known_->emplace_back(&name, i);
      return (*bindings_)[i].Value;
    }
  return nullptr;
}

// Unlike HeldVariable, a name with no binding raises an evaluation error instead of giving null.
TExprValue TContextScope::Variable(const std::string& name) {
  if (const TExprValue* value = HeldVariable(name)) return *value;
  throw EEvaluationError("Переменная $" + name + " не определена");
}

// A concept named directly in a formula binds to its fact in this scope's context, with synonyms
// when given. A context with no such fact gives an empty value, not an error.
TExprValue TContextScope::Concept(const std::string& conceptName) {
  const size_t fact = space_.BindFact(conceptName, context_, synonyms_);
  return fact == kNoFact ? TExprValue() : space_.ValueOf(fact);
}

TAssertionCheck::TAssertionCheck(const TAssertion& assertion, TFactSpace& space,
                                 const TSynonyms* synonyms)
    : assertion_(assertion), space_(space), synonyms_(synonyms) {
  // Concept numbers are resolved once per check, so Bind can look facts up by id in every context.
  for (const TAssertionVariable& variable : assertion_.Variables)
    conceptIds_.push_back(space_.ConceptId(variable.Concept));
}

std::vector<size_t> TAssertionCheck::EvaluationContexts() const {
  // Marked by context rather than sorted: the facts of a few concepts
  // cover most contexts of a large set, many times over.
  std::vector<char> marked(space_.Set().Contexts.size());
  size_t count = 0;
  // Variables with overrides are skipped because their facts sit in moved contexts. Example: facts
  // of one concept in contexts 3 and 1 and of another in 3 mark 1 and 3, giving count 2 and the
  // result {1, 3}.
  for (const TAssertionVariable& variable : assertion_.Variables) {
    if (variable.HasOverrides()) continue;
    for (size_t fact : space_.FactsOf(variable.Concept)) {
      const size_t context = space_.ContextOf(fact);
      // A context index past the marks' size grows them instead of writing out of range.
      if (context >= marked.size()) marked.resize(context + 1);
      // count rises only on a context's first mark, so it ends as the number of distinct contexts
      // and the reserve below fits exactly.
      count += marked[context] == 0;
      marked[context] = 1;
    }
  }
  std::vector<size_t> contexts;
  contexts.reserve(count);
  for (size_t context = 0; context < marked.size(); ++context)
    if (marked[context] != 0) contexts.push_back(context);
  return contexts;
}

bool TAssertionCheck::Bind(size_t context, std::vector<TVariableBinding>& bindings) {
  const std::vector<TAssertionVariable>& variables = assertion_.Variables;
  // Each binding is reset field by field rather than rebuilt, so a vector reused from an earlier
  // context keeps its allocations. The first variable with no fact and no fallback returns false,
  // and the later bindings stay as an earlier call left them.
  bindings.resize(variables.size());
  for (size_t i = 0; i < variables.size(); ++i) {
    const TAssertionVariable& variable = variables[i];
    TVariableBinding& binding = bindings[i];
    binding.Variable = &variable;
    binding.Facts.clear();
    binding.Fallback = false;
    binding.Sequence = false;
    if (variable.HasOverrides()) {
      // open_ is cleared per variable, so a non-empty list marks only this variable as ranging
      // over an open axis.
      open_.clear();
      std::optional<TStoreContext> moved = space_.MovedContext(context, variable, open_);
      if (moved) space_.BindFacts(variable.Concept, *moved, open_, synonyms_, binding.Facts);
      binding.Sequence = !open_.empty();
    } else {
      // The id lookup comes first. The name-based BindFact is tried only when that misses and
      // synonyms are given.
      size_t fact = space_.FindById(conceptIds_[i], context);
      if (fact == kNoFact && synonyms_ != nullptr)
        fact = space_.BindFact(variable.Concept, context, synonyms_);
      if (fact != kNoFact) binding.Facts.push_back(fact);
    }
    if (binding.Facts.empty()) {
      if (variable.Fallback == nullptr) return false;
      // This scope has no bindings, so a fallback can name concepts but any $variable in it
      // raises.
      TContextScope scope(space_, context, synonyms_);
      try {
        binding.Own = tarq::Evaluate(*variable.Fallback, scope);
      } catch (...) {
        // The firing shows what this context bound up to here, not what
        // the variables after it bound elsewhere.
        bindings.resize(i + 1);
        throw;
      }
      // Value points at this binding's own Own. The only resize in Bind happens before any such
      // pointer is taken.
      binding.Value = &binding.Own;
      binding.Fallback = true;
    } else if (binding.Sequence) {
      std::vector<TExprValue> items;
      for (size_t fact : binding.Facts) items.push_back(space_.ValueOf(fact));
      binding.Own = TExprValue::OfSequence(std::move(items));
      binding.Value = &binding.Own;
    } else {
      // A single fact's value is read in place from the space rather than copied.
      binding.Value = &space_.ValueOf(binding.Facts.front());
    }
  }
  return true;
}

TExprValue TAssertionCheck::Evaluate(const TExprNode& formula, size_t context,
                                     const std::vector<TVariableBinding>& bindings) {
  // Every scope shares known_, so name lookups cached by earlier formulas and contexts carry over.
  TContextScope scope(space_, context, synonyms_, &bindings, &known_);
  return tarq::Evaluate(formula, scope);
}

bool TAssertionCheck::Holds(const TExprNode& formula, size_t context,
                            const std::vector<TVariableBinding>& bindings) {
  TContextScope scope(space_, context, synonyms_, &bindings, &known_);
  return EvaluateTruth(formula, scope);
}

}  // namespace tarq
