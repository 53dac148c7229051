// The taxonomy library of a configuration and the formulas of its
// assertions: the library text is parsed, and every formula it holds (or the
// input itself, taken as one formula) is evaluated with values bound to its
// names that depend only on the names.
#include <functional>
#include <string>

#include "fuzz/fuzzinput.h"
#include "platform/exceptions.h"
#include "xbrlruntime/core/exprevaluator.h"
#include "xbrlruntime/core/library.h"

namespace tarq {
namespace {

// A name's value: nothing, a number, a numeric or other text, a truth value
// or a sequence, picked by the name.
TExprValue ValueOf(const std::string& name) {
  const size_t pick = std::hash<std::string>{}(name);
  switch (pick % 6) {
    case 0: return {};
    case 1: return TExprValue::OfNumber(TDecimal::FromInt(static_cast<int64_t>(pick % 2001) - 1000),
                                        static_cast<int>(pick % 5) - 2);
    case 2: return TExprValue::OfText("12.50");
    case 3: return TExprValue::OfText(name);
    case 4: return TExprValue::OfBoolean((pick & 64) != 0);
    default:
      return TExprValue::OfSequence({TExprValue::OfNumber(TDecimal::FromInt(3), 0),
                                     TExprValue::OfText("-7.25"), TExprValue()});
  }
}

class TFuzzScope : public TExprScope {
 public:
  TExprValue Variable(const std::string& name) override { return ValueOf("$" + name); }
  TExprValue Concept(const std::string& conceptName) override { return ValueOf(conceptName); }
};

void Run(const TExpression* expression) {
  if (expression == nullptr) return;
  TFuzzScope scope;
  try {
    TExprValue value = Evaluate(*expression, scope);
    value.AsText();
    value.AsBoolean();
  } catch (const Exception&) {
    // Evaluation errors and arithmetic out of range are the formula's.
  }
}

}  // namespace
}  // namespace tarq

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarq;
  const uint8_t selector = fuzz::TakeSelector(data, size);
  const std::string_view text = fuzz::Text(data, size);
  if ((selector & 1) != 0) {
    try {
      Run(TExpression::Parse(text).get());
    } catch (const EFormulaError&) {
    }
    return 0;
  }
  const std::shared_ptr<const TLibrary> library = TLibrary::Parse(text);
  library->Roles();
  for (const TAssertion& assertion : library->Assertions()) {
    TLibrary::Details(assertion);
    library->FindAssertion(assertion.Id);
    for (const std::string& role : assertion.Roles) library->AssertionsOfRole(role);
    Run(assertion.Expression.get());
    for (const TAssertionVariable& variable : assertion.Variables) {
      variable.DimensionsText();
      Run(variable.Fallback.get());
    }
  }
  return 0;
}
