// One direction of a report grid read as open axes (TXBRLAxis): the item ids
// (oids) of its rows or columns make items (consecutive rows sharing an oid
// prefix), lists of sibling items and nested lists. The axis answers what
// item, list and code an index belongs to and keeps the extents of the
// registered lists; the oids themselves live in the rows and columns.
//
// The item commands (add, delete, clear, move) are in axisitems.cpp.
//
// Ownership: the grid owns both of its axes; an axis owns its extents only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "grid/rect.h"

namespace tarq {

class THashTree;
class TUndoStream;
class TXBRLRepGrid;

class TXBRLAxis {
 public:
  struct TListExtent {
    int First = 0;
    int Last = 0;
  };

  // The item commands; the numbers are the tags of the grid's item menus.
  enum TItemCommand : int {
    icClear = 0,
    icClearList = 1,
    icDelete = 2,
    icAddBefore = 3,
    icAddAfter = 4,
    icDeleteEmpty = 5,
    icDeleteWithoutNumbers = 6,
    icMoveBack = 7,
    icMoveForward = 8,
    icMoveFirst = 9,
    icMoveLast = 10,
    icGoPrevious = 12,
    icGoNext = 13,
  };

  // columns: the axis over the grid's columns, else over its rows.
  TXBRLAxis(TXBRLRepGrid& grid, bool columns);
  TXBRLAxis(const TXBRLAxis&) = delete;
  TXBRLAxis& operator=(const TXBRLAxis&) = delete;

  bool IsColumns() const { return columns_; }
  int Count() const;
  THashTree& Aspects(int index) const;
  // Empty outside 1..Count.
  std::string GetOid(int index) const;
  void SetOid(int index, const std::string& oid);
  // Number of dot-separated components; 0 for an empty oid.
  int Level(int index) const;
  // With the dot: up to and including the last dot, "." without a dot,
  // empty for an empty oid. Without: the text before the last dot.
  static std::string ParentOid(const std::string& oid, bool withDot);
  // The last component as a number (1 when it is not one); 0 for none.
  int ItemNumber(int index) const;
  // The index with the neighbours whose oid begins with its oid.
  int ItemFirst(int index) const;
  int ItemLast(int index) const;
  TPoint ItemSpan(int index) const;
  // The first index of the next item, the last (at the item's level) of the
  // previous one; 0 when none.
  int NextSibling(int index) const;
  int PrevSibling(int index) const;
  // An empty oid or one of "1", "1.1", ... six levels deep.
  bool IsTemplateItem(int index) const;
  // A column's prefix; a row's alternative prefix, else its prefix.
  std::string DisplayPrefix(int index) const;
  std::string RowZIndex(int index) const;
  // The code shown for an item and used as its automatic number.
  std::string ItemPrefix(int index) const;
  // The smallest registered extent containing index, earliest on a tie;
  // (0, 0) when none does.
  TPoint ListExtent(int index) const;
  const std::vector<TListExtent>& Extents() const;
  void ClearLists();
  // The rows (columns) or their oids were changed behind the commands' back
  // (an undo step): the extents are registered anew over the whole axis
  // when next asked for.
  void InvalidateLists() { listsStale_ = true; }
  // For each index of first..last (with a filter oid only those deeper than
  // it) the extent of its sibling chain, each once per call.
  void RegisterLists(int first, int last, const std::string& filterOid);
  // The component of each oid after prefix moved by delta, with an undo
  // record ("CANS" or "RANS") while logging is on.
  void Renumber(int first, int last, int delta, const std::string& prefix);
  // Replays a renumbering backwards (any code containing "ANS").
  void ApplyUndo(TUndoStream& record, const std::string& code, const TRect& rect);

  // ---- Item commands (axisitems.cpp) ---------------------------------------------

  // By siblings: the first index of the first sibling item (the last index
  // of the last one), walking the chain; otherwise First (Last) of the list
  // extent, 0 when none.
  int ListFirst(int index, bool bySiblings) const;
  int ListLast(int index, bool bySiblings) const;
  // The item span of the list's first item.
  TPoint FirstItemSpan(int index) const;
  // The row (column) just before the list extent, else just after it, whose
  // oid and a dot are the index's parent prefix; 0 when none.
  int OwnerItem(int index) const;
  // exact: equal oids. Otherwise, when a is shallower than b, b's oid begins
  // with a's; else their parent prefixes are equal.
  bool IsSameItem(int a, int b, bool exact) const;
  // Bit n set when command n is allowed at index; none in a read-only grid
  // or where there are no aspects.
  uint16_t AvailableCommands(int index) const;
  // Carries out one item command as one undo step: rows (columns) added
  // (positive) or removed (negative); 0 for moves and when nothing was done.
  // While undo logging is on only an available command acts; imports, fact
  // loading and replays, which log nothing, are not checked.
  int ExecuteItemCommand(int index, int command);
  // Copies of first..last before dest; the count copied. move: every row
  // with its values. Otherwise the new empty item of oid: only the item's
  // own rows and the first item of each list nested in it (four levels
  // deep) are copied, then emptied and measured.
  int CloneItem(int first, int last, int dest, const std::string& oid, bool move);

 private:
  // The extents, registered anew first when stale.
  std::vector<TListExtent>& Lists() const;
  // Item commands on span s of the item at index.
  int ClearItem(int index);
  int ClearList(int index);
  int DeleteItem(int index);
  int AddItem(int index, bool before);
  int DeleteEmptyItems(int index, bool withoutNumbers);
  void MoveItem(int index, int command);
  // The engine's edits in the axis' direction.
  void DeleteSpan(TPoint span);
  void DuplicateSpan(int dest, int first, int last, int flags);
  // Clears the editable cells of span and measures its rows anew.
  void ClearSpan(TPoint span);
  // No value cell (withoutNumbers: no number other than 0) in span.
  bool IsEmptySpan(TPoint span, bool withoutNumbers);
  // After a command changed first..last: the open-axis values there are
  // recalculated and the view follows.
  void ItemsChanged(int first, int last);
  // Extent upkeep: n new indexes at at next to span, span deleted, two
  // spans that changed places.
  void ExtentsInserted(TPoint span, int at, int n);
  void ExtentsDeleted(TPoint span);
  void ExtentsSwapped(TPoint a, int aShift, TPoint b, int bShift);

  TXBRLRepGrid& grid_;
  const bool columns_;
  // A cache of what the oids say, kept current by the commands.
  mutable std::vector<TListExtent> extents_;
  mutable bool listsStale_ = false;
};

}  // namespace tarq
