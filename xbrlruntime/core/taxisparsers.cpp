/*
 * Keeps parsed formulas in a handle table guarded by one mutex. Create parses a formula and
 * refuses any that uses $variables. AddConcept and Clear fill or empty the texts bound to each
 * concept, and Run evaluates the formula through a scope that answers concepts only. Handles count
 * upward, wrap to 1 after INT32_MAX, and skip any still in use.
 */
#include "xbrlruntime/core/taxisparsers.h"

#include "xbrlruntime/core/exprevaluator.h"

namespace tarq {

namespace {

class TBoundScope : public TExprScope {
 public:
  explicit TBoundScope(const std::map<std::string, std::vector<std::string>>& values)
      : values_(values) {}

  // Nothing binds variables here, so any request for one is an evaluation error.
  TExprValue Variable(const std::string& name) override {
    throw EEvaluationError("Переменная $" + name + " не определена");
  }

  // An unbound concept gives the empty value. One text gives that text, and two or more give a
  // sequence in the order AddConcept added them.
  TExprValue Concept(const std::string& conceptName) override {
    auto found = values_.find(conceptName);
    if (found == values_.end()) return {};
    if (found->second.size() == 1) return TExprValue::OfText(found->second.front());
    std::vector<TExprValue> items;
    for (const std::string& value : found->second) items.push_back(TExprValue::OfText(value));
    return TExprValue::OfSequence(std::move(items));
  }

 private:
  const std::map<std::string, std::vector<std::string>>& values_;
};

}  // namespace

int32_t TTaxisParsers::Create(std::string_view formula, std::string& error) {
  std::shared_ptr<const TExpression> expression;
  try {
    expression = TExpression::Parse(formula);
    if (!expression->Variables().empty()) {
      const std::string& name = expression->Variables().front();
      throw EFormulaError(expression->PositionOf(name),
                          "переменная $" + name + " не определена: значения ячеек задаются как [показатель]");
    }
  } catch (const EFormulaError& e) {
    error = e.Message();
    return 0;
  }
  std::lock_guard lock(mutex_);
  if (parsers_.size() >= kMaxParsers) {
    error = "Слишком много формул осей одновременно";
    return 0;
  }
  // Example: with last_ at INT32_MAX the next try is 1, and if 1 is still alive the loop moves on
  // to 2. The kMaxParsers cap guarantees that a free handle exists.
  do {
    last_ = last_ == INT32_MAX ? 1 : last_ + 1;
  } while (parsers_.count(last_) != 0);
  parsers_[last_].Formula = std::move(expression);
  error.clear();
  return last_;
}

void TTaxisParsers::Free(int32_t handle) {
  std::lock_guard lock(mutex_);
  parsers_.erase(handle);
}

void TTaxisParsers::Clear(int32_t handle) {
  std::lock_guard lock(mutex_);
  auto found = parsers_.find(handle);
  if (found != parsers_.end()) found->second.Values.clear();
}

void TTaxisParsers::AddConcept(int32_t handle, const std::string& conceptName,
                               const std::string& value) {
  std::lock_guard lock(mutex_);
  auto found = parsers_.find(handle);
  if (found != parsers_.end()) found->second.Values[conceptName].push_back(value);
}

std::string TTaxisParsers::Run(int32_t handle) {
  TParser parser;
  {
    std::lock_guard lock(mutex_);
    auto found = parsers_.find(handle);
    if (found == parsers_.end()) return {};
    // The parser is copied under the lock and evaluated outside it, so a slow formula blocks no
    // other handle. A Free or Clear that happens meanwhile leaves the copy alone, and the copy
    // shares the parsed formula through the shared_ptr.
    parser = found->second;
  }
  try {
    TBoundScope scope(parser.Values);
    return Evaluate(*parser.Formula, scope).AsText();
  } catch (const Exception&) {
    return {};
  }
}

void TTaxisParsers::FreeAll() {
  std::lock_guard lock(mutex_);
  parsers_.clear();
}

}  // namespace tarq
