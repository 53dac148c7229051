/*
 * Parses and formats date-interval texts and keeps the interval model's text and dates in step.
 * The dialog itself is reached only through one process-wide handler, which a windowing layer
 * installs.
 */
#include "grid/intervaleditor.h"

#include <utility>

#include "core/words.h"
#include "platform/exceptions.h"

namespace tarq {

namespace {

// A part that is no date, or names no possible date, gives the default.
TDateTime PartDate(std::string_view text, TDateTime defaultDate) {
  try {
    const TDateTime value = TextToDate(text);
    // A conversion that yields zero or less counts as no date.
    return value > 0 ? value : defaultDate;
  } catch (const EConvertError&) {
    return defaultDate;
  }
}

TIntervalEditorHandler& Handler() {
  // A function-local static, built on first use and shared by the setter and the runner.
  static TIntervalEditorHandler handler;
  return handler;
}

}  // namespace

void IntervalTextToDates(std::string_view text, TDateTime defaultDate, TDateTime& start, TDateTime& end) {
  // Text with one hyphen splits into two parts; any third or later part is ignored.
  if (WordCount(text, "-") > 1) {
    start = PartDate(GetWord(text, 1, "-"), defaultDate);
    end = PartDate(GetWord(text, 2, "-"), defaultDate);
    return;
  }
  // With no hyphen, the single date is both the start and the end.
  start = end = PartDate(text, defaultDate);
}

std::string IntervalDatesToText(TDateTime start, TDateTime end) {
  return DateToDotText(start) + "-" + DateToDotText(end);
}

void TIntervalEditorModel::Open(std::string_view text, TDateTime defaultDate) {
  defaultDate_ = defaultDate;
  SetText(text);
}

void TIntervalEditorModel::SetText(std::string_view text) {
  text_ = std::string(text);
  IntervalTextToDates(text_, defaultDate_, start_, end_);
}

void TIntervalEditorModel::SetStart(TDateTime date) {
  start_ = date;
  text_ = IntervalDatesToText(start_, end_);
}

void TIntervalEditorModel::SetEnd(TDateTime date) {
  end_ = date;
  text_ = IntervalDatesToText(start_, end_);
}

TIntervalEditorHandler SetIntervalEditorHandler(TIntervalEditorHandler handler) {
  return std::exchange(Handler(), std::move(handler));
}

bool ExecuteIntervalEditor(std::string& text, TDateTime defaultDate) {
  // With no handler installed, the answer is false and text is left as it was.
  return Handler() && Handler()(text, defaultDate);
}

}  // namespace tarq
