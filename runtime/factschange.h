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

#include "platform/exceptions.h"

namespace tarq {

class TStringList;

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
// Lines "model=field's text" as model key -> change; models never counted
// are left out.
std::map<std::string, TFactsChange> ParseFactsChanges(const TStringList& lines);

// A save of a page carries the count the page was loaded or last saved at,
// and the store writes it only while the model's count is still that,
// checked in the write itself. Its answer: the counts after the write of
// the models whose facts it changed (the saved model's own among them, when
// counted), and the counts those had when it began.
struct TFactsWrite {
  std::map<std::string, TFactsChange> After;
  std::map<std::string, int64_t> Began;
};

// The count a page of model that stood at stored takes after the write:
// the write's, when the write began from stored; else stored, since what
// raised it before the write was somebody else's and the page has not seen
// it.
int64_t CountAfterWrite(const TFactsWrite& write, const std::string& model, int64_t stored);

// The store refused a save: the model's facts were written after the count
// the save began from. Nothing of the save was written.
class EStaleWrite : public Exception {
 public:
  EStaleWrite(std::string model, TFactsChange now);
  const std::string& Model() const { return model_; }
  // The model's change in the store when it refused.
  const TFactsChange& Now() const { return now_; }

 private:
  std::string model_;
  TFactsChange now_;
};

}  // namespace tarq
