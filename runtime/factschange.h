// How the store says that a model's facts changed: a count per model of the
// data place that every write of the model's facts raises, whoever writes
// and however (a page's save, an import, a transfer, a group operation, a
// batch task, a restore), with the time and what wrote last. A page keeps
// the count it was loaded at; a different count now means that what the
// page shows is no longer what is stored, and a save of it would write over
// another's data.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace tarq {

// The instance-information field that carries the count, on a line named
// by the model key. A runtime that does not count answers it empty.
inline constexpr char kFactsChangeInfo[] = "factsChange";

struct TFactsChange {
  // 0: never counted (or a runtime that does not count).
  int64_t Count = 0;
  std::string Time;
  std::string What;
};

// The field's text: "count;time;what".
TFactsChange ParseFactsChange(const std::string& text);
// The change of model among changes (model key -> change), as the
// façade's ReadFactsChanges gives them; none (count 0) when it is not there.
TFactsChange FactsChangeIn(const std::map<std::string, TFactsChange>& changes, const std::string& model);
// For the user: what wrote and when, "сохранение модели F1 (pc/ivanov), 14.12.2026 20:01:05".
std::string DescribeFactsChange(const TFactsChange& change);

}  // namespace tarq
