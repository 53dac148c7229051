/*
 * Turns the store's per-model change text into TFactsChange values and words them for the user.
 * ParseFactsChanges builds the model-keyed map that FactsChangeIn reads, CountAfterWrite picks the
 * count a page keeps after its own save, and EStaleWrite takes its message from
 * DescribeFactsChange.
 */
#include "runtime/factschange.h"

#include <charconv>

#include "platform/stringlist.h"

namespace tarq {

TFactsChange ParseFactsChange(const std::string& text) {
  TFactsChange change;
  const size_t first = text.find(';');
  const std::string count = text.substr(0, first);
  int64_t value = 0;
  const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), value);
  // A count that is empty, not wholly digits or negative gives the empty change of count 0, so
  // "x;t;w" and ";t;w" are left out by ParseFactsChanges. A text of "7" alone gives count 7 with
  // no time or what.
  if (error != std::errc() || end != count.data() + count.size() || value < 0) return change;
  change.Count = value;
  if (first == std::string::npos) return change;
  const size_t second = text.find(';', first + 1);
  change.Time = text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  // What takes all the rest, semicolons included: "3;t;a;b" gives time "t" and what "a;b".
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

std::map<std::string, TFactsChange> ParseFactsChanges(const TStringList& lines) {
  std::map<std::string, TFactsChange> changes;
  for (int i = 0; i < lines.Count(); ++i) {
    TFactsChange change = ParseFactsChange(lines.ValueFromIndex(i));
    if (change.Count > 0) changes[lines.Names(i)] = std::move(change);
  }
  return changes;
}

int64_t CountAfterWrite(const TFactsWrite& write, const std::string& model, int64_t stored) {
  const auto after = write.After.find(model);
  const auto began = write.Began.find(model);
  // With stored 4, began 4 and after 5, the page moves to 5. If began was 3, another write moved
  // the count first, so the page stays at 4.
  if (after == write.After.end() || began == write.Began.end() || began->second != stored) return stored;
  return after->second.Count;
}

EStaleWrite::EStaleWrite(std::string model, TFactsChange now)
    : Exception("Данные модели " + model + " не сохранены: они изменены в хранилище (" +
                DescribeFactsChange(now) + ")"),
      model_(std::move(model)),
      now_(std::move(now)) {}

}  // namespace tarq
