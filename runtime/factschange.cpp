#include "runtime/factschange.h"

#include <charconv>

namespace tarq {

TFactsChange ParseFactsChange(const std::string& text) {
  TFactsChange change;
  const size_t first = text.find(';');
  const std::string count = text.substr(0, first);
  int64_t value = 0;
  const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), value);
  if (error != std::errc() || end != count.data() + count.size() || value < 0) return change;
  change.Count = value;
  if (first == std::string::npos) return change;
  const size_t second = text.find(';', first + 1);
  change.Time = text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  if (second != std::string::npos) change.What = text.substr(second + 1);
  return change;
}

TFactsChange FactsChangeIn(const std::map<std::string, TFactsChange>& changes, const std::string& model) {
  auto change = changes.find(model);
  return change != changes.end() ? change->second : TFactsChange();
}

std::string DescribeFactsChange(const TFactsChange& change) {
  std::string text = change.What.empty() ? std::string("запись данных") : change.What;
  if (!change.Time.empty()) text += ", " + change.Time;
  return text;
}

}  // namespace tarq
