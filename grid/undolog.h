// The undo log of a grid: records of changes, each holding what it takes to
// reverse one (a rectangle of numbers and, for most codes, the grid XML of
// the area as it was), taken back one record or one group at a time.
//
// Ownership: the log owns its records. The grid owns the log and reverses
// records through its ApplyUndo (grid/undohost.h).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "grid/rect.h"
#include "platform/streams.h"

namespace tarq {

class IFastGridXMLHost;
class IFastUndoHost;

// One record: Rect, whose meaning depends on the code, and a stream holding
// a saved fragment, a cell (two 32-bit numbers) or nothing.
class TUndoStream : public TMemoryStream {
 public:
  TRect Rect;
};

// The markers that open and close a group of records undone together.
inline constexpr std::string_view kUndoGroupStart = "complex_undo_start";
inline constexpr std::string_view kUndoGroupEnd = "complex_undo_end";

class TFastUndoLog {
 public:
  struct TEntry {
    std::string Code;
    std::unique_ptr<TUndoStream> Record;  // nullptr for group markers
  };

  TFastUndoLog() = default;
  TFastUndoLog(const TFastUndoLog&) = delete;
  TFastUndoLog& operator=(const TFastUndoLog&) = delete;

  // Off, or suspended.
  bool IsUndoOff() const;
  void SuspendUndo();
  // Does nothing when not suspended.
  void ResumeUndo();

  // Unless logging is off: drops the entries after the undo position (there
  // is no redo) and appends this one as the new position.
  void AddUndoRecord(std::string_view code, std::unique_ptr<TUndoStream> record);
  // A record of rect holding the fragment of area, clipped to the grid.
  void LogUndo(IFastGridXMLHost& grid, const TRect& rect, std::string_view code,
               const TRect& area);
  // A record holding rect alone.
  void LogUndoRect(const TRect& rect, std::string_view code);
  // A range's former rect and the cell that identifies the range afterwards.
  void LogBoundsChange(const TRect& rect, TPoint cell, std::string_view code);

  // Groups nest; only the outermost writes markers. A group opened while
  // logging is on is closed with its end marker even if logging has been
  // suspended since, so that later groups are not swallowed by it.
  void BeginUndoGroup();
  void EndUndoGroup();
  // Open groups that wrote a start marker.
  int GroupLevel() const { return markedGroups_; }

  bool CanUndo() const { return position_ >= 0; }
  // Takes back the entry at the undo position, or the whole group that ends
  // there, newest first, through grid.ApplyUndo, with logging suspended
  // (resumed also when a reversal fails). Entries stay; the position moves
  // back. The "CB" records that follow a deletion's "RD" or "CD" are passed
  // over: the deletion's fragment restores those ranges.
  void Undo(IFastUndoHost& grid);
  void ClearUndoLog();

  // Published as the grid's UndoLogEnabled; nothing is logged while false.
  bool UndoLogEnabled = false;

  int Count() const { return static_cast<int>(entries_.size()); }
  // Index of the entry the next Undo takes back; -1 when there is none.
  int Position() const { return position_; }
  const TEntry& Entry(int index) const { return entries_.at(static_cast<size_t>(index)); }

 private:
  // A "CB" record of the ranges a row or column deletion shortened: one of
  // the run of "CB" records right after an "RD" or "CD".
  bool FollowsDeletion(int index) const;
  void Append(std::string_view code, std::unique_ptr<TUndoStream> record);

  std::vector<TEntry> entries_;
  int position_ = -1;
  int suspended_ = 0;
  // Whether each open group wrote (or lies inside one that wrote) a start
  // marker; markedGroups_ counts those that did.
  std::vector<bool> groups_;
  int markedGroups_ = 0;
};

}  // namespace tarq
