// The date interval of a cell, "DD.MM.YYYY-DD.MM.YYYY", edited in the
// interval dialog: TIntervalEditorModel keeps the text and the two dates in
// step, the window (grid/qt/intervaleditorform.h) shows it. The dialog is
// run through a replaceable handler, so that grids without windows run the
// interval editor without one.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/datetime.h"

namespace tarq {

// The dates of an interval text. With more than one "-"-separated part,
// the first two parts give the start and the end (a part that is no date
// gives defaultDate); a single part gives both, or defaultDate for both.
// Dates written year first are split at their hyphens too, and so fall back
// to the default.
void IntervalTextToDates(std::string_view text, TDateTime defaultDate, TDateTime& start, TDateTime& end);
// "DD.MM.YYYY-DD.MM.YYYY".
std::string IntervalDatesToText(TDateTime start, TDateTime end);

// What the dialog shows: the interval text and the two dates, kept in step
// as either side changes.
class TIntervalEditorModel {
 public:
  // A new run on text, the default date for parts that are no date.
  void Open(std::string_view text, TDateTime defaultDate);
  // The text was edited: the dates follow it.
  void SetText(std::string_view text);
  // A date was picked: the text is written from both dates.
  void SetStart(TDateTime date);
  void SetEnd(TDateTime date);

  const std::string& Text() const { return text_; }
  TDateTime Start() const { return start_; }
  TDateTime End() const { return end_; }
  TDateTime DefaultDate() const { return defaultDate_; }

 private:
  std::string text_;
  TDateTime start_ = 0;
  TDateTime end_ = 0;
  TDateTime defaultDate_ = 0;
};

// Runs the dialog on text; true with the dialog's text in text when it was
// confirmed.
using TIntervalEditorHandler = std::function<bool(std::string& text, TDateTime defaultDate)>;
// Returns the handler it replaces. Without one, ExecuteIntervalEditor
// answers false.
TIntervalEditorHandler SetIntervalEditorHandler(TIntervalEditorHandler handler);
bool ExecuteIntervalEditor(std::string& text, TDateTime defaultDate);

}  // namespace tarq
