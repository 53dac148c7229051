// What the undo record at the log's position says a cell held before the
// change: its code, its rectangle, and the cell's value in the fragment it
// saved (read back into a grid of its own).
#pragma once

#include <string>

#include "grid/fastgrid.h"
#include "grid/loadparts.h"
#include "grid/range.h"
#include "platform/streams.h"

namespace tarq {

struct TLoggedValue {
  std::string Code;
  TRect Rect;
  std::string Text;
};

inline TLoggedValue LastLoggedValue(const TFastGrid& grid, TPoint cell) {
  const TFastUndoLog& log = grid.GetUndoLog();
  if (log.Position() < 0) return {};
  const TFastUndoLog::TEntry& entry = log.Entry(log.Position());
  TLoggedValue logged{entry.Code, entry.Record ? entry.Record->Rect : TRect{}, {}};
  if (!entry.Record) return logged;
  TMemoryStream copy;
  copy.Write(entry.Record->Memory(), entry.Record->Size());
  copy.SetPosition(0);
  TFastGrid before;
  TRect loaded;
  before.LoadFragment(copy, TPoint{-1, -1}, loaded, gpAll);
  if (TFastRange* range = before.RangeAt(cell)) logged.Text = range->GetText();
  return logged;
}

}  // namespace tarq
