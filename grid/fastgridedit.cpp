// The grid control: edits of its structure (columns and rows inserted,
// deleted, duplicated, split and hidden; cells merged and split; borders;
// clearing; one grid embedded in another) and the undo that takes them back.
// Every edit logs before it changes anything, so that the records hold the
// state before it, and an edit of several steps is one undo group.
#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "grid/area.h"
#include "grid/cellrect.h"
#include "grid/dimension.h"
#include "grid/fastgrid.h"
#include "grid/range.h"
#include "grid/rangelists.h"
#include "grid/undoreplay.h"
#include "grid/undoscope.h"
#include "platform/exceptions.h"

namespace tarq {

namespace {

// Parts of an embedded grid's document that are loaded: everything but the
// columns, the rows and their sizes, which the embedding grid keeps.
constexpr int kEmbeddedParts = static_cast<int>(0xFFFFFFF0u);
// Bit of DuplicateCols' and DuplicateRows' flags: the copies keep the values.
constexpr int kDuplicateValues = 0x40;


// Formats a rectangle as "(Left, Top, Right, Bottom)", used in the message SplitCells throws for
// an area outside the grid.
std::string Text(const TRect& r) {
  return "(" + std::to_string(r.Left) + ", " + std::to_string(r.Top) + ", " + std::to_string(r.Right) + ", " +
         std::to_string(r.Bottom) + ")";
}

}  // namespace

// ---- Checks ---------------------------------------------------------------------

void TFastGrid::CheckCol(int col, const char* what) const {
  // Valid columns run from 1 to GetMaxCol(), so on a grid with no columns every column number
  // throws.
  if (col < 1 || col > GetMaxCol())
    throw Exception(std::string(what) + ": column " + std::to_string(col) + " is not a column of the grid (1 to " +
                    std::to_string(GetMaxCol()) + ")");
}

// Valid rows run from 1 to GetMaxRow(), so on a grid with no rows every row number throws.
void TFastGrid::CheckRow(int row, const char* what) const {
  if (row < 1 || row > GetMaxRow())
    throw Exception(std::string(what) + ": row " + std::to_string(row) + " is not a row of the grid (1 to " +
                    std::to_string(GetMaxRow()) + ")");
}

// Grows the area until it stops changing: each pass adds every shared area met by a range in it,
// along with all that area's sharers, and then widens to whole ranges again. A look logged with it
// can then be restored wherever it shows.
TRect TFastGrid::WithSharedLooks(const TRect& area) {
  const TRect bounds{1, 1, GetMaxCol(), GetMaxRow()};
  TRect result = ClampRect(ExpandToRanges(area), bounds);
  // This ends because each pass only unions onto the result and clamps to the grid's bounds, so
  // the rectangle can grow only a finite number of times.
  for (;;) {
    TRect grown = result;
    for (int row = result.Top; row <= result.Bottom; ++row)
      for (TFastRangeBase* base : rows_[static_cast<size_t>(row - 1)]->Ranges) {
        if (!RectsIntersect(base->Rect, result)) continue;
        const auto* shared = dynamic_cast<const TARange*>(AsRange(base)->Area);
        if (!shared) continue;
        // A detached area is a cell of no row: only its sharers show it.
        if (shared->Rect.Top <= shared->Rect.Bottom) grown = UnionRect(grown, shared->Rect);
        for (const TFastRange* sharer : shared->Sharers()) grown = UnionRect(grown, sharer->Rect);
      }
    // Sharers added in this pass may cut through merged ranges, so the area is widened to whole
    // ranges again before it is compared.
    grown = ClampRect(ExpandToRanges(grown), bounds);
    if (grown == result) return result;
    result = grown;
  }
}

// After columns or rows are deleted, the selection and cursor may point past the new last cell;
// both are pulled back inside the grid.
void TFastGrid::ClampCursor() {
  const TRect bounds{1, 1, GetMaxCol(), GetMaxRow()};
  selection_ = ClampRect(selection_, bounds);
  cursor_ = ClampPoint(cursor_, bounds);
}

// ---- Inserting and deleting -----------------------------------------------------

void TFastGrid::InsertCols(int col, int count) {
  // A zero count does nothing. A column past the last one only grows the grid through SetMaxCol,
  // without any undo record; InsertColsLogged logs that case.
  if (count < 0 || col < 1)
    throw Exception("Cannot insert " + std::to_string(count) + " columns before column " + std::to_string(col));
  if (count == 0) return;
  if (col > GetMaxCol()) {
    SetMaxCol(GetMaxCol() + count);
    return;
  }
  // The record keeps the first and last new column in Left and Top. For example, col 3 with count
  // 2 logs {3, 4, 0, 0}.
  undo_.LogUndoRect(TRect{col, col + count - 1, 0, 0}, "CI");
  for (int i = 0; i < count; ++i) cols_.insert(cols_.begin() + (col - 1), CreateCol());
  // Renumbers the columns from col onward and moves every range at or right of col over by count.
  // A range that starts left of col and ends at or after it grows over the new columns.
  ShiftRanges(col, 1, 0, count);
  UpdateView();
  UpdatePageBreaks(0);
  if (!IsUpdating()) InvalidateFromCol(col);
}

void TFastGrid::InsertRows(int row, int count) {
  if (count < 0 || row < 1)
    throw Exception("Cannot insert " + std::to_string(count) + " rows before row " + std::to_string(row));
  if (count == 0) return;
  if (row > GetMaxRow()) {
    SetMaxRow(GetMaxRow() + count);
    return;
  }
  undo_.LogUndoRect(TRect{row, row + count - 1, 0, 0}, "RI");
  // The row now at the insertion point provides both the crossing ranges and the attributes copied
  // into each new row; after the insert it sits at row + count.
  TFastRow* source = rows_[static_cast<size_t>(row - 1)];
  // Made first and put in with one move of the rows below: a grid that
  // grows one item at a time (a load of an open axis) would otherwise copy
  // all its rows for every row it gains.
  std::vector<std::unique_ptr<TFastRow>> made;
  made.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    std::unique_ptr<TFastRow> fresh = CreateRow();
    fresh->Index = row;
    // Ranges crossing the place where the rows go in grow over them.
    for (TFastRangeBase* range : source->Ranges)
      if (range->Rect.Top < row && range->Rect.Bottom >= row) fresh->Ranges.push_back(range);
    made.push_back(std::move(fresh));
  }
  // The row made last stands first, as when each went in at the same place.
  std::vector<TFastRow*> fresh(static_cast<size_t>(count));
  // For example, with count 3 the row in made[0] goes to fresh[2].
  for (int i = 0; i < count; ++i) fresh[static_cast<size_t>(count - 1 - i)] = made[static_cast<size_t>(i)].get();
  rows_.insert(rows_.begin() + (row - 1), fresh.begin(), fresh.end());
  // Ownership passes to rows_ only after the insert has succeeded, so an exception from insert
  // still frees the new rows through made.
  for (std::unique_ptr<TFastRow>& taken : made) static_cast<void>(taken.release());
  // Renumbers rows from row down and moves the ranges listed there by count. The visited set in
  // ShiftRanges handles a crossing range, now listed in the new rows as well, only once.
  ShiftRanges(1, row, count, 0);
  view_.GetHeaders().RowsInserted(row, count);
  // Copied once numbered, so that a header level reaches the view at the
  // new row's place.
  for (int r = row; r < row + count; ++r) rows_[static_cast<size_t>(r - 1)]->Assign(*source, false);
  UpdateView();
  UpdatePageBreaks(0);
  if (!IsUpdating()) InvalidateFromRow(row);
}

// When col lies past the end, InsertCols would grow the grid without a record, so the record is
// written here. col is then set to the new first column, so InsertCols takes its growing branch.
// For example, with 5 columns, col 9 and count 2, this logs {6, 7, 0, 0} and the grid ends with 7
// columns.
void TFastGrid::InsertColsLogged(int col, int count) {
  if (col > GetMaxCol() && count > 0) {
    undo_.LogUndoRect(TRect{GetMaxCol() + 1, GetMaxCol() + count, 0, 0}, "CI");
    col = GetMaxCol() + 1;
  }
  InsertCols(col, count);
}

// The same logging for rows past the end as InsertColsLogged does for columns.
void TFastGrid::InsertRowsLogged(int row, int count) {
  if (row > GetMaxRow() && count > 0) {
    undo_.LogUndoRect(TRect{GetMaxRow() + 1, GetMaxRow() + count, 0, 0}, "RI");
    row = GetMaxRow() + 1;
  }
  InsertRows(row, count);
}

void TFastGrid::DeleteCols(int from, int to) {
  if (GetMaxCol() < 1) return;
  // Both ends are clamped and put in order. For example, with 10 columns, DeleteCols(12, 8)
  // becomes 8 to 10 with count 3.
  from = std::clamp(from, 1, GetMaxCol());
  to = std::clamp(to, 1, GetMaxCol());
  if (to < from) std::swap(from, to);
  const int count = to - from + 1;
  {
    TUndoGroup group(*this);
    // Widened to whole ranges, so the record also keeps ranges that reach outside the deleted
    // columns and can restore them.
    const TRect area = ExpandToRanges(TRect{from, 1, to, GetMaxRow()});
    // Unlike "CI", this record keeps the first column and the count: deleting 8 to 10 logs {8, 3,
    // 0, 0}.
    LogUndo(TRect{from, count, 0, 0}, "CD", area);
    cols_.erase(cols_.begin() + (from - 1), cols_.begin() + to);
  }
  // With colDelta -3 for columns 8 to 10: a range over 9 to 12 becomes 8 to 9, a range over 9 to
  // 10 ends with Right 7 below Left 8 and is removed, and a range over 5 to 9 becomes 5 to 6.
  ShiftRanges(from, 1, 0, -count);
  UpdateView();
  UpdatePageBreaks(0);
  ClampCursor();
  if (!IsUpdating()) InvalidateFromCol(from);
}

void TFastGrid::DeleteRows(int from, int to) {
  if (GetMaxRow() < 1) return;
  from = std::clamp(from, 1, GetMaxRow());
  to = std::clamp(to, 1, GetMaxRow());
  if (to < from) std::swap(from, to);
  const int count = to - from + 1;
  {
    TUndoGroup group(*this);
    // Widened to whole ranges, so ranges that cross the deleted rows are logged in full.
    const TRect area = ExpandToRanges(TRect{1, from, GetMaxCol(), to});
    LogUndo(TRect{from, count, 0, 0}, "RD", area);
    // From the bottom up, each row still listed while it goes, so that the
    // ranges it frees can leave the rows above.
    for (int row = to; row >= from; --row) {
      delete rows_[static_cast<size_t>(row - 1)];
      rows_.erase(rows_.begin() + (row - 1));
    }
  }
  // Only ranges listed in rows from `from` down are seen. Ranges that end above the deletion keep
  // their rows.
  ShiftRanges(1, from, -count, 0);
  // The headers learn of the deletion after the rows are renumbered, and before the view is
  // updated.
  view_.GetHeaders().RowsDeleted(from, to);
  UpdateView();
  UpdatePageBreaks(0);
  ClampCursor();
  if (!IsUpdating()) InvalidateFromRow(from);
}

// First renumbers every column from col and every row from row. Then it visits each range once,
// since a range is listed in every row it spans, moves its edges, and removes the ranges left
// empty only after the scan, so the lists are not changed while they are read.
void TFastGrid::ShiftRanges(int col, int row, int rowDelta, int colDelta) {
  for (int c = std::max(col, 1); c <= GetMaxCol(); ++c) cols_[static_cast<size_t>(c - 1)]->Index = c;
  for (int r = std::max(row, 1); r <= GetMaxRow(); ++r) rows_[static_cast<size_t>(r - 1)]->Index = r;
  std::set<TFastRangeBase*> visited;
  std::vector<TFastRangeBase*> doomed;
  for (int r = std::max(row, 1); r <= GetMaxRow(); ++r) {
    const std::vector<TFastRangeBase*>& list = rows_[static_cast<size_t>(r - 1)]->Ranges;
    for (size_t i = list.size(); i-- > 0;) {
      TFastRangeBase* range = list[i];
      if (!visited.insert(range).second) continue;
      TRect& rect = range->Rect;
      if (colDelta != 0) {
        // When Left lies inside a deleted span it moves to col, otherwise it moves by colDelta.
        // With col 8 and colDelta -3, Left 9 is at most 10, so it becomes 8, while Left 12 becomes
        // 9. A positive colDelta always adds.
        if (rect.Left >= col) rect.Left = rect.Left <= col - colDelta - 1 ? col : rect.Left + colDelta;
        if (rect.Right >= col) rect.Right += colDelta;
      }
      if (rect.Left <= 0) rect.Left = 1;
      // A range with no columns left, or one that begins past the last column, is collected for
      // removal.
      if (rect.Right < rect.Left || rect.Left > GetMaxCol()) {
        doomed.push_back(range);
        continue;
      }
      if (rowDelta != 0) {
        // A deleted row that began a range moved its top to the row below,
        // which may have gone too: such a top lands on the deletion point,
        // as a left column does.
        if (rect.Top >= row) rect.Top = rect.Top <= row - rowDelta - 1 ? row : rect.Top + rowDelta;
        if (rect.Bottom >= row) rect.Bottom += rowDelta;
      }
    }
  }
  for (TFastRangeBase* range : doomed) range->Remove();
}

// ---- Duplicating ----------------------------------------------------------------

void TFastGrid::DuplicateRange(TFastRange& range, const TRect& target, bool inside, bool touches, int flags) {
  // Any range in the way, in whichever of target's rows it starts: a copy
  // over it would overlap it.
  for (int row = target.Top; row <= target.Bottom; ++row)
    for (TFastRangeBase* other : rows_[static_cast<size_t>(row - 1)]->Ranges)
      if (RectsIntersect(other->Rect, target)) return;
  // Any range that crosses the copied span's insertion point has already grown over the target and
  // returned above, so only ranges outside the target get this far.
  if (!inside && touches) {
    // A range reaching past the copied span that touches its copy grows
    // over it: the copy lies right before or right after it.
    const TRect grown = UnionRect(range.Rect, target);
    // Logged before SetRect with the old rectangle and the new top-left corner, so undo can put
    // the range back.
    LogBoundsChange(range.Rect, TPoint{grown.Left, grown.Top}, "CB");
    range.SetRect(grown);
    return;
  }
  // The copy is created over target from the source range; Assign then gives it the source's look.
  TFastRange* copy = CreateRange(target, &range);
  copy->Assign(range);
  if (flags & kDuplicateValues) {
    copy->AssignValue(range);
  } else {
    // Clearing a fresh copy needs no record of its own, since undoing the insert removes the copy.
    TUndoSuspension quiet(*this);
    copy->Clear();
  }
}

void TFastGrid::DuplicateCols(int dest, int from, int to, int flags) {
  CheckCol(from, "DuplicateCols");
  CheckCol(to, "DuplicateCols");
  // dest may be from 1 to one past the last column, but not inside the span after its first
  // column. For example, from 3 to 5 with dest 4 throws, while dest 3 puts the copies first and
  // moves the originals to 6 to 8.
  if (to < from || dest < 1 || dest > GetMaxCol() + 1 || (dest > from && dest <= to))
    throw Exception("DuplicateCols: columns " + std::to_string(from) + " to " + std::to_string(to) +
                    " cannot be copied before column " + std::to_string(dest));
  TUndoGroup group(*this);
  const int n = to - from + 1;
  InsertColsLogged(dest, n);
  // The insert moves originals at or after dest right by n. For example, from 3 to 5 with dest 2
  // makes them 6 to 8, with the copies at 2 to 4.
  if (from >= dest) {
    from += n;
    to += n;
  }
  for (int i = 0; i < n; ++i) GetCol(dest + i).Assign(GetCol(from + i));
  for (int r = 1; r <= GetMaxRow(); ++r) {
    // New ranges join the lists; only those there before are copied.
    const std::vector<TFastRangeBase*> listed = rows_[static_cast<size_t>(r - 1)]->Ranges;
    for (TFastRangeBase* base : listed) {
      TFastRange* range = AsRange(base);
      const TRect rect = range->Rect;
      // Each range is handled once, in its top row, and only when it overlaps the copied columns.
      if (rect.Top != r || rect.Right < from || rect.Left > to) continue;
      const int lo = std::max(rect.Left, from);
      const int hi = std::min(rect.Right, to);
      const TRect target{dest + lo - from, rect.Top, dest + hi - from, rect.Bottom};
      // For example, copying columns 3 to 5 to dest 7: a range over 2 to 6 gets target 7 to 9 and
      // ends right before it, so it is not inside and it touches, and it grows to 2 to 9.
      const bool touches = rect.Left == target.Right + 1 || rect.Right + 1 == target.Left;
      DuplicateRange(*range, target, rect.Left >= from && rect.Right <= to, touches, flags);
    }
  }
  if (!IsUpdating()) InvalidateFromCol(dest);
}

void TFastGrid::DuplicateRows(int dest, int from, int to, int flags) {
  CheckRow(from, "DuplicateRows");
  CheckRow(to, "DuplicateRows");
  if (to < from || dest < 1 || dest > GetMaxRow() + 1 || (dest > from && dest <= to))
    throw Exception("DuplicateRows: rows " + std::to_string(from) + " to " + std::to_string(to) +
                    " cannot be copied before row " + std::to_string(dest));
  TUndoGroup group(*this);
  const int n = to - from + 1;
  // The originals are renumbered before the insert here, which gives the same result as the order
  // used in DuplicateCols.
  if (from >= dest) {
    from += n;
    to += n;
  }
  InsertRowsLogged(dest, n);
  for (int i = 0; i < n; ++i) {
    GetRow(dest + i).Assign(GetRow(from + i), true);
    // The copies of the ranges join the new row's list at once.
    GetRow(dest + i).Ranges.reserve(GetRow(from + i).Ranges.size());
  }
  // Unlike DuplicateCols, every row of the span is scanned, so a range listed in several of those
  // rows is skipped after its first visit.
  std::set<TFastRangeBase*> visited;
  for (int r = from; r <= to; ++r) {
    const std::vector<TFastRangeBase*> listed = rows_[static_cast<size_t>(r - 1)]->Ranges;
    for (TFastRangeBase* base : listed) {
      if (!visited.insert(base).second) continue;
      TFastRange* range = AsRange(base);
      const TRect rect = range->Rect;
      const int lo = std::max(rect.Top, from);
      const int hi = std::min(rect.Bottom, to);
      // Only the part of the range inside rows from to to is copied. For example, a range over
      // rows 1 to 4 with a copied span of 3 to 4 maps rows 3 to 4 to dest and dest + 1.
      const TRect target{rect.Left, dest + lo - from, rect.Right, dest + hi - from};
      const bool touches = rect.Top == target.Bottom + 1 || rect.Bottom + 1 == target.Top;
      DuplicateRange(*range, target, rect.Top >= from && rect.Bottom <= to, touches, flags);
    }
  }
  if (!IsUpdating()) InvalidateFromRow(dest);
}

// ---- Splitting columns and rows ---------------------------------------------------

void TFastGrid::SplitCol(int col) {
  CheckCol(col, "SplitCol");
  // A width of zero or less stands for the default width. The halves differ by the odd unit: 75
  // splits into 37 and 38.
  const int width = GetCol(col).Width > 0 ? GetCol(col).Width : defaultColWidth_;
  InsertColsLogged(col + 1, 1);
  SetColWidth(col, width / 2);
  SetColWidth(col + 1, width - width / 2);
  // Steps over each merged rectangle once by jumping past its bottom. A range that ends at col is
  // stretched over the new column, while ranges reaching past col already grew in ShiftRanges.
  for (int row = 1; row <= GetMaxRow();) {
    TRect merged;
    GetMergedRect(TPoint{col, row}, merged);
    if (merged.Right == col)
      if (TFastRange* range = RangeAt(TPoint{merged.Left, merged.Top}))
        range->SetRect(TRect{merged.Left, merged.Top, col + 1, merged.Bottom});
    row = merged.Bottom + 1;
  }
}

void TFastGrid::SplitRow(int row) {
  CheckRow(row, "SplitRow");
  // A zero height stands for the default height. It is halved as SplitCol halves a width, 75
  // giving 37 and 38.
  const int height = GetRow(row).GetHeight() != 0 ? GetRow(row).GetHeight() : defaultRowHeight_;
  InsertRowsLogged(row + 1, 1);
  SetRowHeight(row, height / 2);
  SetRowHeight(row + 1, height - height / 2);
  for (int col = 1; col <= GetMaxCol();) {
    TRect merged;
    GetMergedRect(TPoint{col, row}, merged);
    if (merged.Bottom == row)
      if (TFastRange* range = RangeAt(TPoint{merged.Left, merged.Top}))
        range->SetRect(TRect{merged.Left, merged.Top, merged.Right, row + 1});
    col = merged.Right + 1;
  }
}

// A col of -1 splits every selected column, and does nothing when the selection is empty; any
// other value must be a real column.
void TFastGrid::SplitCols(int col) {
  const TRect selection = GetSelectionRect();
  if (col == -1 && IsEmptyRect(selection)) return;
  if (col != -1) CheckCol(col, "SplitCols");
  const TRect bounds{1, 1, GetMaxCol(), GetMaxRow()};
  TUndoGroup group(*this);
  const int first = col == -1 ? selection.Left : col;
  const int last = col == -1 ? selection.Right : col;
  // The area the split columns will take: each selected column doubles.
  const TRect area = ClampRect(ExpandToRanges(TRect{first, 1, 2 * last - first, GetMaxRow()}), bounds);
  // One record for the whole group, written before any column is split. The inner SplitCol calls
  // add their own inserts to the same group.
  LogUndo(area, "CS", area);
  // Split from the last column back, so each insert happens right of the columns still waiting;
  // splitting 5 first leaves 3 and 4 where they were.
  for (int c = last; c >= first; --c) SplitCol(c);
}

void TFastGrid::SplitRows(int row) {
  const TRect selection = GetSelectionRect();
  if (row == -1 && IsEmptyRect(selection)) return;
  if (row != -1) CheckRow(row, "SplitRows");
  const TRect bounds{1, 1, GetMaxCol(), GetMaxRow()};
  TUndoGroup group(*this);
  const int first = row == -1 ? selection.Top : row;
  const int last = row == -1 ? selection.Bottom : row;
  const TRect area = ClampRect(ExpandToRanges(TRect{1, first, GetMaxCol(), 2 * last - first}), bounds);
  LogUndo(area, "CS", area);
  for (int r = last; r >= first; --r) SplitRow(r);
}

void TFastGrid::SplitColAt(int col, int part) {
  // The width is read before splitting, which halves it. Then the parts are set: width 100 with
  // part 30 gives 30 and 70.
  const int width = GetColWidth(col);
  SplitCols(col);
  SetColWidth(col, part);
  SetColWidth(col + 1, width - part);
}

void TFastGrid::SplitRowAt(int row, int part) {
  // The height is read before the split halves it; with part p, the rows end up p and height - p.
  const int height = GetRowHeight(row);
  SplitRows(row);
  SetRowHeight(row, part);
  SetRowHeight(row + 1, height - part);
}

// ---- Merging, borders, clearing -----------------------------------------------------

namespace {

// The cells of a rectangle's given side, from its first to its last.
std::vector<TPoint> SideCells(const TRect& rect, int side) {
  std::vector<TPoint> cells;
  // Left and right sides list the column's cells from top to bottom; top and bottom sides list the
  // row's cells from left to right.
  if (side == sdLeft || side == sdRight)
    for (int row = rect.Top; row <= rect.Bottom; ++row)
      cells.push_back(TPoint{side == sdLeft ? rect.Left : rect.Right, row});
  else
    for (int col = rect.Left; col <= rect.Right; ++col)
      cells.push_back(TPoint{col, side == sdTop ? rect.Top : rect.Bottom});
  return cells;
}

}  // namespace

void TFastGrid::MergeCells(const TRect& rect) {
  const TRect bounds{1, 1, GetMaxCol(), GetMaxRow()};
  if (bounds.Right < 1 || bounds.Bottom < 1) return;
  // Normalized, clamped and widened to whole ranges, so every range that is merged lies wholly
  // inside the area.
  const TRect merged = ExpandToRanges(ClampRect(NormalizeRect(rect), bounds));
  const TRect saved = WithSharedLooks(merged);
  // The record covers every cell whose look the merge can change; undo is then suspended so that
  // the steps below add no records of their own.
  LogUndo(saved, "CM", saved);
  TUndoSuspension quiet(*this);
  // The border each side's cells all share, read before the ranges go.
  std::array<uint8_t, 4> kinds{};
  std::array<TColor, 4> colors{};
  // A side keeps a border only when every cell along it has a range with the same kind and colour.
  // A cell with no range, or any difference, clears that side to zero.
  for (int side = sdLeft; side <= sdBottom; ++side) {
    bool shared = true;
    bool first = true;
    for (TPoint cell : SideCells(merged, side)) {
      TFastRangeBase* base = FindRange(cell, false);
      if (!base) {
        shared = false;
        break;
      }
      const TFastStyle& style = AsRange(base)->GetStyle();
      if (first) {
        kinds[side] = style.Borders[side];
        colors[side] = style.BorderColors[side];
        first = false;
      } else if (style.Borders[side] != kinds[side] || style.BorderColors[side] != colors[side]) {
        shared = false;
        break;
      }
    }
    if (!shared) {
      kinds[side] = 0;
      colors[side] = TColor{};
    }
  }
  // One range covering the merged area is obtained, and every other range inside the area is
  // removed.
  TFastRange* kept = AsRange(ObtainRange(merged));
  for (TFastRangeBase* range : RangesWithin(*this, merged))
    if (range != kept) range->Remove();
  TFastStyle* own = kept->GetOwnStyle();
  own->Borders = kinds;
  own->BorderColors = colors;
  own->Changed();
  // The merged range is framed: the cursor goes to its corner.
  cursor_ = TPoint{merged.Left, merged.Top};
  if (!IsUpdating()) InvalidateCells(merged, false);
}

void TFastGrid::SplitCells(const TRect& rect, bool expand) {
  const TRect bounds{1, 1, GetMaxCol(), GetMaxRow()};
  if (bounds.Right < 1 || bounds.Bottom < 1) return;
  // With expand false, the rectangle is used as given and must already lie within the grid,
  // otherwise it throws. With expand true, it is normalized, clamped and widened first.
  const TRect area = expand ? ExpandToRanges(ClampRect(NormalizeRect(rect), bounds)) : rect;
  if (area.Left < 1 || area.Top < 1 || area.Right > bounds.Right || area.Bottom > bounds.Bottom ||
      area.Left > area.Right || area.Top > area.Bottom)
    throw Exception("SplitCells: " + Text(area) + " are not cells of the grid");
  const TRect saved = WithSharedLooks(area);
  LogUndo(saved, "CS", saved);
  TUndoSuspension quiet(*this);
  TFastRange* kept = AsRange(ObtainRange(area));
  // The look of the merged range stays with its top-left cell.
  kept->GetOwnStyle();
  // The bottom and right borders are read before the ranges shrink.
  const bool bottom = kept->GetStyle().Borders[sdBottom] != 0;
  const bool right = kept->GetStyle().Borders[sdRight] != 0;
  std::vector<TFastRange*> meeting;
  for (int row = area.Top; row <= area.Bottom; ++row)
    for (TFastRangeBase* range : rows_[static_cast<size_t>(row - 1)]->Ranges)
      if (RectsIntersect(range->Rect, area) &&
          std::find(meeting.begin(), meeting.end(), AsRange(range)) == meeting.end())
        meeting.push_back(AsRange(range));
  // Every range meeting the area shrinks to its top-left cell, which leaves single cells behind.
  for (TFastRange* range : meeting)
    range->SetRect(TRect{range->Rect.Left, range->Rect.Top, range->Rect.Left, range->Rect.Top});
  // Mode 7 draws only the area's bottom edge and mode 8 only its right edge, so the merged range's
  // outer lines stay where they were.
  if (bottom) SetBorders(area, 7);
  if (right) SetBorders(area, 8);
  cursor_ = TPoint{area.Left, area.Top};
  if (expand && !IsUpdating()) InvalidateCells(area, false);
}

void TFastGrid::SetBorders(const TRect& rect, int mode) {
  const TRect bounds{1, 1, GetMaxCol(), GetMaxRow()};
  if (bounds.Right < 1 || bounds.Bottom < 1) return;
  const TRect area = ExpandToRanges(ClampRect(NormalizeRect(rect), bounds));
  const TRect saved = WithSharedLooks(area);
  LogUndo(saved, "CS", saved);
  // Worked out from the flags below: 0 frames the area; 1 frames it and draws inner lines both
  // ways; 2, 3, 7 and 8 draw only the top, left, bottom and right edges; 4 draws inner horizontal
  // lines; 5 draws inner lines both ways; 9 draws inner vertical lines; 6 sets kind 0 on all four
  // sides of each cell.
  if (mode < 0 || mode > 9) return;
  TUndoSuspension quiet(*this);
  const uint8_t kind = mode == 6 ? 0 : 1;
  const bool frame = mode == 0 || mode == 1;
  const bool innerH = mode == 1 || mode == 4 || mode == 5;
  const bool innerV = mode == 1 || mode == 5 || mode == 9;
  for (int row = area.Top; row <= area.Bottom; ++row)
    for (int col = area.Left; col <= area.Right; ++col) {
      TRect merged;
      GetMergedRect(TPoint{col, row}, merged);
      // A merged range is reached once, at its top-left cell; its edges
      // decide which of the area's lines it carries.
      if (merged.Left != col || merged.Top != row) continue;
      const bool top = merged.Top == area.Top;
      const bool left = merged.Left == area.Left;
      const bool bottom = merged.Bottom == area.Bottom;
      const bool right = merged.Right == area.Right;
      std::array<bool, 4> sides{};
      sides[sdTop] = (top && (frame || mode == 2)) || mode == 6;
      sides[sdLeft] = (left && (frame || mode == 3)) || mode == 6;
      // An inner line is drawn once, as the bottom or right side of the cell before it, never as
      // the top or left of the cell after it.
      sides[sdBottom] = (bottom && (frame || mode == 7)) || (!bottom && innerH) || mode == 6;
      sides[sdRight] = (right && (frame || mode == 8)) || (!right && innerV) || mode == 6;
      if (std::none_of(sides.begin(), sides.end(), [](bool b) { return b; })) continue;
      // Only cells with at least one side to set get a range and an own style.
      TFastStyle* own = ObtainCellRange(col, row)->GetOwnStyle();
      for (int side = sdLeft; side <= sdBottom; ++side)
        if (sides[side]) own->SetBorder(side, kind);
    }
  if (!IsUpdating()) InvalidateCells(area, false);
}

void TFastGrid::ClearContent(const TRect& rect) {
  const TRect area = ExpandToRanges(ClampRect(rect, TRect{1, 1, GetMaxCol(), GetMaxRow()}));
  // The record is written before anything is cleared, over the area widened to whole ranges.
  LogUndo(area, "RC", area);
  TUndoSuspension quiet(*this);
  bool any = false;
  TRect cleared;
  for (TFastRangeBase* base : RangesWithin(*this, rect)) {
    TFastRange* range = AsRange(base);
    // Ranges whose top-left cell cannot be edited are left as they are and are not redrawn.
    if (!CanEditCell(TPoint{range->Rect.Left, range->Rect.Top})) continue;
    range->Clear();
    // The union of the cleared ranges bounds the redraw, which is skipped when nothing was
    // cleared.
    cleared = any ? UnionRect(cleared, range->Rect) : range->Rect;
    any = true;
  }
  if (any && !IsUpdating()) InvalidateCells(cleared, false);
}

// ---- Visibility -------------------------------------------------------------------

void TFastGrid::SetColVisible(int col, bool visible) {
  TFastCol& c = GetCol(col);
  if (c.GetVisible() == visible) return;
  // The record keeps the column and its old visibility as 1 or 0, for example {4, 1, 0, 0} when
  // column 4 is hidden.
  undo_.LogUndoRect(TRect{col, c.GetVisible() ? 1 : 0, 0, 0}, "CV");
  c.SetVisible(visible);
  UpdateView();
  UpdatePageBreaks(0);
  // Redraws only when the column lies at or before the view's LastScrollCol.
  if (!IsUpdating() && col <= view_.LastScrollCol()) InvalidateFromCol(col);
}

// A row's visibility is held as text, VisibleText, not as a flag.
std::string TFastGrid::GetRowVisibility(int row) const { return GetRow(row).VisibleText; }

void TFastGrid::SetRowVisibility(int row, const std::string& text) {
  TFastRow& r = GetRow(row);
  if (r.VisibleText == text) return;
  // Unchanged text returns above, so no record is written for it; the record covers the row's
  // first cell.
  LogUndo(TRect{1, row, 1, row}, "RV", TRect{1, row, 1, row});
  r.VisibleText = text;
  UpdateView();
  UpdatePageBreaks(0);
  if (!IsUpdating() && row <= view_.LastScrollRow()) InvalidateFromRow(row);
}

// ---- Embedding grids --------------------------------------------------------------

int TFastGrid::MergeUnusedCols(int col) {
  // Works back from the last edge in breaks. Columns past it are deleted except one spare column,
  // which gets the default width. Each run of several columns between two edges becomes one column
  // with their summed width. col is mapped so it names the same place afterwards. Columns before
  // the first edge stay as they are.
  TUndoGroup group(*this);
  TSortedList breaks;
  GetColEdges(breaks);
  if (breaks.Count() == 0) return col;
  int end = breaks.Last();
  if (end < GetMaxCol()) {
    // One spare column stays after the last boundary.
    if (end + 2 <= GetMaxCol()) DeleteCols(end + 2, GetMaxCol());
    SetColWidth(end + 1, defaultColWidth_);
  }
  for (int i = breaks.Count() - 2; i >= 0; --i) {
    const int b = breaks.Items(i);
    // For example, with edges 2 and 6: columns 3 to 6 become column 3 with their summed width. col
    // 5 lies in 4 to 6 and maps to 3, and col 7 moves left by 3 to 4.
    if (b + 1 < end) {
      int width = 0;
      for (int c = b + 1; c <= end; ++c) width += GetColWidth(c);
      if (col > end)
        col -= end - b - 1;
      else if (col >= b + 2 && col <= end)
        col = b + 1;
      DeleteCols(b + 2, end);
      SetColWidth(b + 1, width);
    }
    // Going backwards keeps the edge numbers still to be handled valid while later columns are
    // deleted.
    end = b;
  }
  // The current selection and cursor are reported again, since the deletes may have moved or
  // clamped them.
  SelectionChanged(GetSelectionRect(), cursor_);
  return col;
}

void TFastGrid::InsertGrid(TFastGrid& source, TPoint cell, TPoint offset, int /*mode*/) {
  if (&source == this) throw Exception("InsertGrid: a grid cannot be embedded in itself");
  CheckCol(cell.X, "InsertGrid");
  CheckRow(cell.Y, "InsertGrid");
  // The offset must lie inside the cell, measured from its top-left corner. A non-zero offset
  // splits the cell so that the embedded grid starts on an edge.
  if (offset.X < 0 || offset.Y < 0 || (offset.X > 0 && offset.X >= GetColWidth(cell.X)) ||
      (offset.Y > 0 && offset.Y >= GetRowHeight(cell.Y)))
    throw Exception("InsertGrid: the offset (" + std::to_string(offset.X) + ", " + std::to_string(offset.Y) +
                    ") lies outside the cell");
  // An empty source changes nothing, and its undo is never suspended.
  if (source.GetMaxCol() < 1 || source.GetMaxRow() < 1) return;
  // The source's own splits below change the source grid but write no records there. Undo is
  // resumed on both the normal and the exception path.
  source.SuspendUndo();
  try {
    TUndoGroup group(*this);
    if (offset.X != 0) {
      SplitColAt(cell.X, offset.X);
      ++cell.X;
    }
    if (offset.Y != 0) {
      SplitRowAt(cell.Y, offset.Y);
      ++cell.Y;
    }
    // Edges of both grids meet where either has one: the wider column of
    // each pair is split at the narrower one's width.
    for (int s = 1, d = cell.X; s <= source.GetMaxCol(); ++s, ++d) {
      // The target grows one column at a time when the source reaches past its end.
      if (d > GetMaxCol()) InsertColsLogged(d, 1);
      const int ws = source.GetColWidth(s);
      const int wd = GetColWidth(d);
      if (wd > ws)
        SplitColAt(d, ws);
      else if (ws > wd)
        source.SplitColAt(s, wd);
    }
    for (int s = 1, d = cell.Y; s <= source.GetMaxRow(); ++s, ++d) {
      if (d > GetMaxRow()) InsertRowsLogged(d, 1);
      const int hs = source.GetRowHeight(s);
      const int hd = GetRowHeight(d);
      if (hd > hs)
        SplitRowAt(d, hs);
      else if (hs > hd)
        source.SplitRowAt(s, hd);
    }
    TMemoryStream stream;
    // The whole source is saved and then loaded at cell. kEmbeddedParts keeps the target's
    // columns, rows and their sizes.
    source.SaveFragment(stream, TRect{1, 1, source.GetMaxCol(), source.GetMaxRow()}, true);
    const TRect area = ExpandToRanges(
        TRect{cell.X, cell.Y, cell.X + source.GetMaxCol() - 1, cell.Y + source.GetMaxRow() - 1});
    // Ranges already in the target area are removed, and that removal is the step undo records.
    RemoveRanges(area);
    // The ranges loaded lie in the area whose removal was logged: taking
    // that back takes them away.
    stream.SetPosition(0);
    TRect loaded;
    TUndoSuspension quiet(*this);
    LoadFragment(stream, cell, loaded, kEmbeddedParts);
  } catch (...) {
    source.ResumeUndo();
    throw;
  }
  source.ResumeUndo();
}

void TFastGrid::ReorderRows(const std::vector<int>& order) {
  const size_t count = rows_.size();
  std::vector<bool> placed(count, false);
  // order lists old row numbers in their new positions. For example, {3, 1, 2} puts old row 3
  // first; anything short of a permutation throws before rows_ changes.
  if (order.size() != count) throw Exception("ReorderRows: the order does not name every row");
  for (int from : order) {
    if (from < 1 || static_cast<size_t>(from) > count || placed[static_cast<size_t>(from - 1)])
      throw Exception("ReorderRows: the order is no permutation of the rows");
    placed[static_cast<size_t>(from - 1)] = true;
  }
  std::vector<TFastRow*> reordered;
  reordered.reserve(count);
  for (int from : order) reordered.push_back(rows_[static_cast<size_t>(from - 1)]);
  rows_ = std::move(reordered);
  // For each range, X and Y hold the first and last new row that lists it, and these become its
  // Top and Bottom.
  std::map<TFastRangeBase*, TPoint> spans;
  for (size_t i = 0; i < count; ++i) {
    const int row = static_cast<int>(i) + 1;
    rows_[i]->Index = row;
    for (TFastRangeBase* range : rows_[i]->Ranges) {
      const auto [at, added] = spans.try_emplace(range, TPoint{row, row});
      if (!added) at->second.Y = row;
    }
  }
  for (auto& [range, span] : spans) {
    range->Rect.Top = span.X;
    range->Rect.Bottom = span.Y;
  }
  if (!IsUpdating()) {
    UpdateView();
    Invalidate();
  }
}

void TFastGrid::InsertGridRow(TFastGrid& source, int row) {
  if (&source == this) throw Exception("InsertGridRow: a grid cannot be embedded in itself");
  // row may be from 1 to one past the last row; CheckRow throws for anything else.
  if (row < 1 || row > GetMaxRow() + 1) CheckRow(row, "InsertGridRow");
  TUndoGroup group(*this);
  InsertRowsLogged(row, 1);
  // The new row takes the source's GetRowsHeight(), and the source is then embedded from column 1
  // with no offset.
  SetRowHeight(row, source.GetRowsHeight());
  InsertGrid(source, TPoint{1, row}, TPoint{0, 0}, 5);
}

// ---- Undo -------------------------------------------------------------------------

void TFastGrid::Undo() {
  // Replay runs inside BeginUpdate and EndUpdate, so the grid redraws once. EndUpdate also runs
  // when the replay throws.
  BeginUpdate();
  try {
    undo_.Undo(*this);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TFastGrid::ApplyUndo(TUndoStream* record, const std::string& code, const TRect& rect) {
  // Each replayed record goes to ApplyFastUndo with its code, such as "CI" or "RD", and the
  // rectangle it was logged with.
  ApplyFastUndo(*this, record, code, rect);
}

}  // namespace tarq
