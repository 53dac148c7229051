// The event log of a data place, read by the client's log window.
#include "platform/stringlist.h"
#include "xbrlruntime/core/commands.h"
#include "xbrlruntime/core/eventlog.h"
#include "xbrlruntime/core/sqlitedb.h"

namespace tarq {

namespace {

void GetLogs(TCommand& c) {
  const int mask = c.In.ReadInteger();
  const TDateTime since = c.In.ReadDate();
  TStringList lines;
  if (auto db = c.OpenForReading()) ReadLog(*db, mask, since, lines);
  c.Out.WriteStrings(&lines);
}

constexpr TCommandInfo kLogCommands[] = {
    {"GET_LOGS", TPlaceKind::DataFile, GetLogs},
};

}  // namespace

std::span<const TCommandInfo> LogCommands() { return kLogCommands; }

}  // namespace tarq
