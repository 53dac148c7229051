// The undo log of a grid.
#include "grid/undolog.h"

#include <algorithm>
#include <cstdint>

#include "grid/gridxmlhost.h"
#include "grid/gridxmlwriter.h"
#include "grid/undohost.h"
#include "platform/endian.h"

namespace tarq {

// Undo is off when logging is disabled or any suspension is still open.
bool TFastUndoLog::IsUndoOff() const { return !UndoLogEnabled || suspended_ > 0; }

void TFastUndoLog::SuspendUndo() { ++suspended_; }

void TFastUndoLog::ResumeUndo() {
  // An extra ResumeUndo is ignored rather than driving the count below zero.
  if (suspended_ > 0) --suspended_;
}

void TFastUndoLog::Append(std::string_view code, std::unique_ptr<TUndoStream> record) {
  // Drops the redo tail after position_. With 5 entries and position_ 2, entries 3 and 4 go; with
  // position_ -1 all of them go.
  entries_.erase(entries_.begin() + (position_ + 1), entries_.end());
  entries_.push_back(TEntry{std::string(code), std::move(record)});
  position_ = static_cast<int>(entries_.size()) - 1;
}

void TFastUndoLog::AddUndoRecord(std::string_view code, std::unique_ptr<TUndoStream> record) {
  if (IsUndoOff()) return;
  Append(code, std::move(record));
}

void TFastUndoLog::LogUndo(IFastGridXMLHost& grid, const TRect& rect, std::string_view code,
                           const TRect& area) {
  if (IsUndoOff()) return;
  auto record = std::make_unique<TUndoStream>();
  record->Rect = rect;
  // Only the area, clipped to row and column 1 through the grid's maximum, is saved; the record
  // keeps rect unclipped.
  const TRect clipped{std::max(area.Left, 1), std::max(area.Top, 1),
                      std::min(area.Right, grid.GetMaxCol()), std::min(area.Bottom, grid.GetMaxRow())};
  SaveGridFragment(grid, *record, clipped, true);
  AddUndoRecord(code, std::move(record));
}

void TFastUndoLog::LogUndoRect(const TRect& rect, std::string_view code) {
  if (IsUndoOff()) return;
  auto record = std::make_unique<TUndoStream>();
  record->Rect = rect;
  AddUndoRecord(code, std::move(record));
}

void TFastUndoLog::LogBoundsChange(const TRect& rect, TPoint cell, std::string_view code) {
  if (IsUndoOff()) return;
  auto record = std::make_unique<TUndoStream>();
  record->Rect = rect;
  // The cell follows the rectangle as two little-endian 32-bit integers, X then Y.
  WriteLE<int32_t>(*record, cell.X);
  WriteLE<int32_t>(*record, cell.Y);
  AddUndoRecord(code, std::move(record));
}

void TFastUndoLog::BeginUndoGroup() {
  // Only the outermost marked group writes a start marker. A group begun while undo is off counts
  // as marked inside a marked group, so nesting stays paired. Example: Begin (on) writes the start
  // and counts 1, Begin (suspended) counts 2, End counts 1, End counts 0 and writes the end.
  const bool marked = !IsUndoOff() || markedGroups_ > 0;
  if (!IsUndoOff() && markedGroups_ == 0) Append(kUndoGroupStart, nullptr);
  groups_.push_back(marked);
  if (marked) ++markedGroups_;
}

void TFastUndoLog::EndUndoGroup() {
  if (groups_.empty()) return;
  const bool marked = groups_.back();
  groups_.pop_back();
  if (!marked) return;
  // Append is called directly, so the end marker is written even if undo went off meanwhile.
  if (--markedGroups_ == 0) Append(kUndoGroupEnd, nullptr);
}

bool TFastUndoLog::FollowsDeletion(int index) const {
  // Only a run of "CB" entries directly after an "RD" or "CD" entry qualifies.
  if (entries_[index].Code != "CB") return false;
  while (index > 0 && entries_[index - 1].Code == "CB") --index;
  if (index == 0) return false;
  const std::string& before = entries_[index - 1].Code;
  return before == "RD" || before == "CD";
}

void TFastUndoLog::Undo(IFastUndoHost& grid) {
  if (!CanUndo()) return;
  SuspendUndo();
  try {
    // A group end marker makes the walk run back to its start marker; otherwise one entry is
    // undone.
    const bool group = entries_[position_].Code == kUndoGroupEnd;
    if (group) --position_;
    // A group whose start marker was cleared away ends at the first entry.
    while (position_ >= 0) {
      const int index = position_;
      TEntry& entry = entries_[index];
      --position_;
      if (entry.Code == kUndoGroupStart) break;
      // The deletion's own fragment brings these ranges back. Their cells
      // are numbered as before the deleted rows were taken out, so applied
      // to the grid after it they would move whatever range starts there.
      if (FollowsDeletion(index)) {
        // A lone skipped entry has still moved position_ past it, so the call ends without
        // applying anything.
        if (!group) break;
        continue;
      }
      TRect rect;
      if (entry.Record) {
        entry.Record->SetPosition(0);
        rect = entry.Record->Rect;
      }
      grid.ApplyUndo(entry.Record.get(), entry.Code, rect);
      if (!group) break;
    }
  } catch (...) {
    ResumeUndo();
    throw;
  }
  ResumeUndo();
}

void TFastUndoLog::ClearUndoLog() {
  entries_.clear();
  // Only the entries and position reset; open group counts and suspension stay as they are.
  position_ = -1;
}

}  // namespace tarq
