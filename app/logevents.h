// TlogEventsFrm: the model of the event log window "Журнал событий", which
// shows the runtime's own log of errors, warnings and successful events for
// a chosen span of days. ShowStorageLog opens its window through the runner
// the program installs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/datetime.h"

namespace tarq {

class TStringList;

class TlogEventsFrm {
 public:
  static constexpr char kCaption[] = "Журнал событий";
  // The kinds of the runtime's log query.
  static constexpr int kErrors = 1;
  static constexpr int kWarnings = 2;
  static constexpr int kSuccesses = 0x20;

  // The spans of cbPeriod, in order, and the days before today each starts.
  struct TSpan {
    const char* Caption;
    int DaysBefore;
  };
  static const std::vector<TSpan>& Spans();

  struct TEvent {
    std::string Kind;
    std::string Time;
    std::string Description;
  };

  // Asks the runtime for the lines of these kinds since date; empty: the
  // current façade.
  std::function<bool(int mask, TStringList& lines, TDateTime since)> GetLogs;

  bool Errors = true;
  bool Warnings = false;
  bool Successes = false;
  int Span = 0;  // index into Spans(); -1: none chosen

  int Mask() const;
  // Today less the span's days; today when no span is chosen.
  TDateTime StartDate(TDateTime today) const;
  // "Показать": the list is filled anew from the runtime's answer.
  void Show();
  const std::vector<TEvent>& Events() const { return events_; }

 private:
  std::vector<TEvent> events_;
};

// Shows the window modally; the program installs its window.
using TLogEventsRunner = std::function<void(TlogEventsFrm& form)>;
void SetLogEventsRunner(TLogEventsRunner runner);
// Makes the window's model on first use and shows it; nothing without a
// runner.
void ShowStorageLog();
// The process's model, made on first use; freed with FreeStorageLog.
TlogEventsFrm& StorageLog();
void FreeStorageLog();

}  // namespace tarq
