// One direction of a report grid read as open axes (TXBRLAxis): the item ids
// (oids) of its rows or columns make items (consecutive rows sharing an oid
// prefix), lists of sibling items and nested lists. The axis answers what
// item, list and code an index belongs to and keeps the extents of the
// registered lists; the oids themselves live in the rows and columns.
//
// Ownership: the grid owns both of its axes; an axis owns its extents only.
#pragma once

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
  const std::vector<TListExtent>& Extents() const { return extents_; }
  void ClearLists();
  // For each index of first..last (with a filter oid only those deeper than
  // it) the extent of its sibling chain, each once per call.
  void RegisterLists(int first, int last, const std::string& filterOid);
  // The component of each oid after prefix moved by delta, with an undo
  // record ("CANS" or "RANS") while logging is on.
  void Renumber(int first, int last, int delta, const std::string& prefix);
  // Replays a renumbering backwards (any code containing "ANS").
  void ApplyUndo(TUndoStream& record, const std::string& code, const TRect& rect);

 private:
  TXBRLRepGrid& grid_;
  const bool columns_;
  std::vector<TListExtent> extents_;
};

}  // namespace tarq
