/*
 * Writes entries to a place's log table, reads them back filtered by a kind mask, and formats
 * their times as day and time text.
 */
#include "xbrlruntime/core/eventlog.h"

#include <cmath>
#include <cstdint>

#include "platform/stringlist.h"
#include "xbrlruntime/core/sqlitedb.h"

namespace tarq {

namespace {

const char* KindText(int kind) {
  switch (kind) {
    // Any kind other than error and warning reads as success, including combined bits.
    case kLogError: return "Ошибка";
    case kLogWarning: return "Предупреждение";
    default: return "Успешно";
  }
}

void Put2(std::string& out, int value) {
  // Only the last two decimal digits of value are written.
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

}  // namespace

void AddLogEntry(TSqlDatabase& db, int kind, std::string_view text) {
  std::string line(text);
  for (char& c : line)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  TSqlStatement insert(db, "INSERT INTO log(time, kind, text) VALUES (?, ?, ?)");
  insert.Bind(1, Now()).Bind(2, kind).Bind(3, line).Run();
}

void ReadLog(TSqlDatabase& db, int mask, TDateTime since, TStringList& lines) {
  TSqlStatement select(db,
                       "SELECT time, kind, text FROM log WHERE time >= ? AND (kind & ?) <> 0 "
                       "ORDER BY time, id");
  select.Bind(1, since).Bind(2, mask);
  while (select.Step()) {
    lines.Add(std::string(KindText(static_cast<int>(select.Int(1)))) + "\t" +
              FormatLogTime(select.Real(0)) + "\t" + select.Text(2));
  }
}

std::string FormatLogTime(TDateTime time) {
  // Whole seconds, so that 23:59:59.6 does not print as 24:00:00.
  const auto seconds = static_cast<int64_t>(std::floor(time * 86400.0 + 1e-6));
  int64_t days = seconds / 86400;
  int64_t ofDay = seconds % 86400;
  // Division truncates towards zero, so a time before day zero borrows a day. -0.25 days becomes
  // day -1 at 18:00:00.
  if (ofDay < 0) {
    ofDay += 86400;
    --days;
  }
  std::string text = DateToStr(static_cast<TDateTime>(days));
  text += ' ';
  Put2(text, static_cast<int>(ofDay / 3600));
  text += ':';
  Put2(text, static_cast<int>(ofDay / 60 % 60));
  text += ':';
  Put2(text, static_cast<int>(ofDay % 60));
  return text;
}

}  // namespace tarq
