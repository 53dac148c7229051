#include "xbrlruntime/core/assertioncheck.h"

#include <algorithm>

namespace tarq {

TExprValue TContextScope::Variable(const std::string& name) {
  if (bindings_ != nullptr)
    for (const TVariableBinding& binding : *bindings_)
      if (binding.Variable->Name == name) return binding.Value;
  throw EEvaluationError("Переменная $" + name + " не определена");
}

TExprValue TContextScope::Concept(const std::string& conceptName) {
  const std::vector<size_t> facts = space_.Bind(conceptName, context_, synonyms_);
  return facts.empty() ? TExprValue() : space_.ValueOf(facts.front());
}

std::vector<size_t> TAssertionCheck::EvaluationContexts() const {
  std::vector<size_t> contexts;
  for (const TAssertionVariable& variable : assertion_.Variables) {
    if (variable.HasOverrides()) continue;
    for (size_t fact : space_.FactsOf(variable.Concept))
      contexts.push_back(space_.Set().Facts[fact].Context);
  }
  std::sort(contexts.begin(), contexts.end());
  contexts.erase(std::unique(contexts.begin(), contexts.end()), contexts.end());
  return contexts;
}

bool TAssertionCheck::Bind(size_t context, std::vector<TVariableBinding>& bindings) {
  bindings.clear();
  for (const TAssertionVariable& variable : assertion_.Variables) {
    TVariableBinding binding;
    binding.Variable = &variable;
    if (variable.HasOverrides()) {
      std::vector<std::string> open;
      std::optional<TStoreContext> moved = space_.MovedContext(context, variable, open);
      if (moved) binding.Facts = space_.Bind(variable.Concept, *moved, open, synonyms_);
      binding.Sequence = !open.empty();
    } else {
      binding.Facts = space_.Bind(variable.Concept, context, synonyms_);
    }
    if (binding.Facts.empty()) {
      if (variable.Fallback == nullptr) return false;
      TContextScope scope(space_, context, synonyms_);
      binding.Value = tarq::Evaluate(*variable.Fallback, scope);
      binding.Fallback = true;
    } else if (binding.Sequence) {
      std::vector<TExprValue> items;
      for (size_t fact : binding.Facts) items.push_back(space_.ValueOf(fact));
      binding.Value = TExprValue::OfSequence(std::move(items));
    } else {
      binding.Value = space_.ValueOf(binding.Facts.front());
    }
    bindings.push_back(std::move(binding));
  }
  return true;
}

TExprValue TAssertionCheck::Evaluate(const TExprNode& formula, size_t context,
                                     const std::vector<TVariableBinding>& bindings) {
  TContextScope scope(space_, context, synonyms_, &bindings);
  return tarq::Evaluate(formula, scope);
}

}  // namespace tarq
