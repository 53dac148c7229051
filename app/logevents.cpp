/*
 * Holds the state of the event log window: three flags form the kind mask and a span index gives
 * the start date. Show asks GetLogs, or the façade, for tab-separated lines and splits each into
 * kind, time and description. One model for the whole process is made on first use and shown
 * through the installed runner.
 */
#include "app/logevents.h"

#include <memory>

#include "platform/stringlist.h"
#include "runtime/facade.h"

namespace tarq {

namespace {

TLogEventsRunner logEventsRunner;
std::unique_ptr<TlogEventsFrm> storageLog;

}  // namespace

const std::vector<TlogEventsFrm::TSpan>& TlogEventsFrm::Spans() {
  static const std::vector<TSpan> spans = {
      {"Сегодня", 0},       {"За двое суток", 1}, {"За трое суток", 2},
      {"За пять суток", 4}, {"За неделю", 6},     {"За 30 дней", 29},
  };
  return spans;
}

int TlogEventsFrm::Mask() const {
  return (Errors ? kErrors : 0) | (Warnings ? kWarnings : 0) | (Successes ? kSuccesses : 0);
}

TDateTime TlogEventsFrm::StartDate(TDateTime today) const {
  // An out-of-range span, including -1, gives today; span 4 gives today minus 6.
  if (Span < 0 || Span >= static_cast<int>(Spans().size())) return today;
  return today - Spans()[Span].DaysBefore;
}

void TlogEventsFrm::Show() {
  TStringList lines;
  const TDateTime since = StartDate(Date());
  // An injected GetLogs wins; with neither it nor a façade the list is just cleared. The returned
  // flag is not checked.
  if (GetLogs) {
    GetLogs(Mask(), lines, since);
  } else if (TProxy* facade = Proxy()) {
    facade->GetLogs(Mask(), lines, since);
  }
  events_.clear();
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string& line = lines[i];
    TEvent event;
    // "E\t10:00\tdisk full" gives kind "E", time "10:00" and description "disk full"; missing tabs
    // leave the later fields empty.
    const size_t first = line.find('\t');
    event.Kind = line.substr(0, first);
    if (first != std::string::npos) {
      const size_t second = line.find('\t', first + 1);
      event.Time = line.substr(first + 1, second == std::string::npos ? std::string::npos
                                                                      : second - first - 1);
      if (second != std::string::npos) event.Description = line.substr(second + 1);
    }
    events_.push_back(std::move(event));
  }
}

void SetLogEventsRunner(TLogEventsRunner run) { logEventsRunner = std::move(run); }

TlogEventsFrm& StorageLog() {
  // The model is made on first use and kept until FreeStorageLog.
  if (!storageLog) storageLog = std::make_unique<TlogEventsFrm>();
  return *storageLog;
}

void FreeStorageLog() { storageLog.reset(); }

void ShowStorageLog() {
  if (logEventsRunner) logEventsRunner(StorageLog());
}

}  // namespace tarq
