// What undoing asks of the grid: its reversal of one record (which a derived
// grid extends with codes of its own) and the structure edits the
// reversals are made of. The grid implements this; tests use a small model.
#pragma once

#include <string>

#include "grid/gridxmlhost.h"
#include "grid/rect.h"

namespace tarq {

class TUndoStream;

class IFastUndoHost : public IFastGridXMLHost {
 public:
  // Reverses one record (nullptr for a record without data) by its code.
  // The grid's own reversals are ApplyFastUndo (grid/undoreplay.h); a derived
  // grid handles its own codes and passes the others on.
  virtual void ApplyUndo(TUndoStream* record, const std::string& code, const TRect& rect) = 0;

  // count new columns (rows) before col (row); past the end they are
  // appended.
  virtual void InsertCols(int col, int count) = 0;
  virtual void InsertRows(int row, int count) = 0;
  // Columns (rows) from..to, clamped into the grid.
  virtual void DeleteCols(int from, int to) = 0;
  virtual void DeleteRows(int from, int to) = 0;
  // Every range meeting rect shrinks to its top-left cell, keeping the
  // outer borders of the merged look; with expand rect is first widened to
  // whole ranges.
  virtual void SplitCells(const TRect& rect, bool expand) = 0;
  virtual void SetColWidth(int col, int width) = 0;
  virtual void SetRowHeight(int row, int height) = 0;
  virtual void SetColVisible(int col, bool visible) = 0;

 protected:
  ~IFastUndoHost() = default;
};

}  // namespace tarq
