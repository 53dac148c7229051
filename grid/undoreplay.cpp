// Reversal of undo records.
#include "grid/undoreplay.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/xmlattrs.h"
#include "grid/dimension.h"

#include "grid/gridxmlload.h"
#include "grid/loadparts.h"
#include "grid/range.h"
#include "grid/screenppi.h"
#include "grid/undohost.h"
#include "grid/undolog.h"
#include "platform/endian.h"

namespace tarq {

namespace {

// No attribute at all: a row or column reading it takes the values a
// document gives one it writes nothing for.
class TNoAttrs : public IXMLAttrs {
 public:
  std::string GetValue(std::string_view, std::string_view defaultValue) const override {
    return std::string(defaultValue);
  }
};

// Fragments write only rows that differ from a new row, so rows whose
// saved state is to come back must first be plain rows again: a row
// inserted in place of a deleted one copies its neighbour, and a row whose
// visibility was set has it still.
void ResetRows(IFastUndoHost& grid, int first, int last) {
  const TNoAttrs none;
  for (int r = std::max(first, 1); r <= std::min(last, grid.GetMaxRow()); ++r)
    grid.GetRow(r).ReadXMLAttrs(none, ScreenPixelsPerInch(), gpAll);
}

bool InGrid(IFastUndoHost& grid, const TRect& r) {
  return r.Left >= 1 && r.Top >= 1 && r.Left <= r.Right && r.Top <= r.Bottom &&
         r.Right <= grid.GetMaxCol() && r.Bottom <= grid.GetMaxRow();
}

// Loads the record's fragment where it was saved, with the given parts.
TRect LoadSaved(IFastUndoHost& grid, TUndoStream& record, int parts) {
  record.SetPosition(0);
  TRect loaded;
  LoadGridFragment(grid, record, TPoint{-1, -1}, loaded, parts);
  return loaded;
}

// Deleted rows or columns: insert as many again, then put back the area
// that was saved with them, whole ranges included.
void UndoDelete(IFastUndoHost& grid, TUndoStream* record, const TRect& rect, bool rows) {
  if (record == nullptr || rect.Left < 1 || rect.Top < 1) return;
  const TRect area = LoadSaved(grid, *record, 0);
  if (rows) {
    grid.InsertRows(rect.Left, rect.Top);
    ResetRows(grid, rect.Left, rect.Left + rect.Top - 1);
  } else {
    grid.InsertCols(rect.Left, rect.Top);
  }
  if (!InGrid(grid, area)) return;
  grid.RemoveRanges(area);
  LoadSaved(grid, *record, gpAll);
}

void UndoBounds(IFastUndoHost& grid, TUndoStream* record, const TRect& rect) {
  if (record == nullptr || record->Size() < 8 || !InGrid(grid, rect)) return;
  record->SetPosition(0);
  const TPoint cell{ReadLE<int32_t>(*record), ReadLE<int32_t>(*record)};
  if (TFastRangeBase* range = grid.FindRange(cell, true))
    static_cast<TFastRange*>(range)->SetRect(rect);
}

}  // namespace

void ApplyFastUndo(IFastUndoHost& grid, TUndoStream* record, std::string_view code,
                   const TRect& rect) {
  const bool colInGrid = rect.Left >= 1 && rect.Left <= grid.GetMaxCol();
  const bool rowInGrid = rect.Left >= 1 && rect.Left <= grid.GetMaxRow();
  if (code == "RD") {
    UndoDelete(grid, record, rect, true);
  } else if (code == "CD") {
    UndoDelete(grid, record, rect, false);
  } else if (code == "RI") {
    if (rowInGrid) grid.DeleteRows(rect.Left, rect.Top);
  } else if (code == "CI") {
    if (colInGrid) grid.DeleteCols(rect.Left, rect.Top);
  } else if (code == "CW") {
    if (colInGrid) grid.SetColWidth(rect.Left, rect.Top);
  } else if (code == "RH") {
    if (rowInGrid) grid.SetRowHeight(rect.Left, rect.Top);
  } else if (code == "CV") {
    if (colInGrid) grid.SetColVisible(rect.Left, rect.Top == 1);
  } else if (code == "CB") {
    UndoBounds(grid, record, rect);
  } else if (code == "RV" || code == "CM" || code == "CS" || code == "RC" || code == "PR") {
    if (record == nullptr || !InGrid(grid, rect)) return;
    if (code == "RV") {
      ResetRows(grid, rect.Top, rect.Bottom);
    } else {
      // A merge is taken back as the other areas are: splitting the merged
      // range first would draw its bottom and right borders along cells
      // that the saved fragment, holding only ranges, does not clear.
      grid.RemoveRanges(rect);
    }
    LoadSaved(grid, *record, gpAll);
  }
}

}  // namespace tarq
