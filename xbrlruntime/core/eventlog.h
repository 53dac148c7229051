// The event log of a data place: what failed, what was refused and what
// succeeded, read back by the client's log window and its error mark.
#pragma once

#include <string>
#include <string_view>

#include "platform/datetime.h"

namespace tarq {

class TSqlDatabase;
class TStringList;

// Kinds, also the bits of a reader's mask.
inline constexpr int kLogError = 1;
inline constexpr int kLogWarning = 2;
inline constexpr int kLogSuccess = 0x20;

// One entry at the present time, in the caller's transaction if it has one.
// Tabs and line breaks become blanks so that an entry stays one line.
void AddLogEntry(TSqlDatabase& db, int kind, std::string_view text);

// Appends "kind TAB dd.mm.yyyy hh:mm:ss TAB text" for each entry since the
// date whose kind is in the mask, oldest first.
void ReadLog(TSqlDatabase& db, int mask, TDateTime since, TStringList& lines);

// "dd.mm.yyyy hh:mm:ss".
std::string FormatLogTime(TDateTime time);

}  // namespace tarq
