// What the cell model (columns, rows, outline groups) asks of the grid that
// owns it. The grid implements this; tests use a fake.
#pragma once

#include <memory>
#include <string_view>

#include "grid/rect.h"

namespace tarq {

class TFastDimension;
class TFastGroup;
class TFastRangeBase;
class TFastStyle;

class IFastCellModelHost {
 public:
  virtual int GetDefaultColWidth() const = 0;
  // The grid is being destroyed: its parts free everything without
  // bookkeeping.
  virtual bool IsDestroying() const = 0;

  // The registry of every column and row under its Id.
  virtual void RegisterDimension(TFastDimension& dimension) = 0;
  virtual void UnregisterDimension(TFastDimension& dimension) = 0;

  // A new style of the grid's own style class; the caller owns it.
  virtual std::unique_ptr<TFastStyle> CreateStyle() = 0;
  // Item 0 of the shared styles.
  virtual TFastStyle& GetDefaultStyle() = 0;

  // The grid's list of outline groups, which groups join and leave.
  virtual void AddGroup(TFastGroup& group) = 0;
  virtual void RemoveGroup(TFastGroup& group) = 0;

  // The range whose top-left cell is cell (exact), or the first covering it.
  virtual TFastRangeBase* FindRange(TPoint cell, bool exact) = 0;
  // The merged rectangle that holds cell; cell itself when none does.
  virtual void GetMergedRect(TPoint cell, TRect& rect) = 0;
  // The range at rect's top-left grown to hold rect, or a new one.
  virtual TFastRangeBase* ObtainRange(const TRect& rect) = 0;

  // Repaint requests: a whole column, a whole row, an area of cells.
  virtual void InvalidateCol(int col) = 0;
  virtual void InvalidateRow(int row) = 0;
  virtual void InvalidateCells(const TRect& cells, bool erase) = 0;
  // Tells the view's list of header and footer rows a row's new level.
  virtual void SetRowHeaderLevel(int row, int level) = 0;

  // Undo records: the fragment of area under code, and a range's old
  // rectangle with the cell that identifies the range afterwards.
  virtual void LogUndo(const TRect& rect, std::string_view code, const TRect& area) = 0;
  virtual void LogBoundsChange(const TRect& rect, TPoint cell, std::string_view code) = 0;

 protected:
  ~IFastCellModelHost() = default;
};

}  // namespace tarq
