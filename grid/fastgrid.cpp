// The grid control: life cycle, sizes and dimensions, range lookup, updates
// and undo groups, and what the cell model and the XML format ask of it.
#include "grid/fastgrid.h"

#include <algorithm>
#include <string>
#include <utility>

#include "grid/area.h"
#include "grid/cellrect.h"
#include "grid/dimension.h"
#include "grid/gridxmlload.h"
#include "grid/gridxmlparser.h"
#include "grid/gridxmlwriter.h"
#include "grid/group.h"
#include "grid/range.h"
#include "grid/rangelists.h"
#include "grid/screencanvas.h"
#include "grid/screenppi.h"
#include "platform/canvas.h"
#include "platform/exceptions.h"
#include "platform/guid.h"
#include "platform/sysutils.h"

namespace tarq {

namespace {

constexpr int kDefaultCols = 32;
constexpr int kDefaultRows = 256;
constexpr int kDefaultColWidth = 64;
constexpr int kDefaultRowHeight = 24;
constexpr int kHeaderSize = 20;
// A page's size in millimetres, turned into pixels at the screen's resolution.
constexpr int kPageWidthMm = 180;
constexpr int kPageHeightMm = 277;

// Being [[noreturn]] lets GetCol and GetRow go on to the lookup. An out-of-range number 5 reports
// index 4.
[[noreturn]] void IndexError(int number) {
  // The index of the list behind the numbers, which count from 1.
  throw Exception("List index out of bounds (" + std::to_string(number - 1) + ")");
}

}  // namespace

// ---- Life cycle ---------------------------------------------------------------

TFastGrid::TFastGrid() : id_(NewGuidText()), view_(*this) {
  // Virtual calls from the constructor reach TFastGrid's own factories, here and in SetSize, not a
  // derived grid's. RemakeParts rebuilds styles, columns and rows through whatever factories are
  // then in force.
  styles_ = std::make_unique<TFastStyleList>(CreateStyle());
  SetSize(TPoint{kDefaultCols, kDefaultRows});
  view_.SetMargins(TRect{kHeaderSize, kHeaderSize, 0, 0});
  // View changes reach ViewChanged only from here on.
  HookView();
  SetPageWidth(MillimetresToPixels(kPageWidthMm));
  SetPageHeight(MillimetresToPixels(kPageHeightMm));
}

TFastGrid::~TFastGrid() {
  // Frees the columns and rows, and with them every range, before the groups go.
  FreeParts();
  // A group leaves the list as it goes.
  while (!groups_.empty()) delete groups_.back();
}

void TFastGrid::RemakeParts() {
  const TPoint size = GetSize();
  BeginUpdate();
  SetSize(TPoint{0, 0});
  styles_ = std::make_unique<TFastStyleList>(CreateStyle());
  SetSize(size);
  EndUpdate();
}

void TFastGrid::FreeParts() {
  // Set first: columns and rows then skip unregistering, rows free every range, and SetSize stops
  // after resizing the lists.
  destroying_ = true;
  OnScroll = nullptr;
  UnhookView();
  // Its value goes to its range while the rows are still there.
  HideEditor();
  ResizeLists(TPoint{0, 0});
}

// Adds or removes dimensions only at the end of each list, numbering new ones from 1. Columns are
// owned through unique_ptr; rows are raw pointers freed with delete.
void TFastGrid::ResizeLists(TPoint size) {
  const size_t cols = static_cast<size_t>(std::max(size.X, 0));
  const size_t rows = static_cast<size_t>(std::max(size.Y, 0));
  // Every new column and row registers itself: room for all of them at once.
  dimensions_.reserve(dimensions_.size() + (cols > cols_.size() ? cols - cols_.size() : 0) +
                      (rows > rows_.size() ? rows - rows_.size() : 0));
  while (cols_.size() > cols) cols_.pop_back();
  while (cols_.size() < cols) {
    std::unique_ptr<TFastCol> col = CreateCol();
    col->Index = static_cast<int>(cols_.size()) + 1;
    cols_.push_back(std::move(col));
  }
  while (rows_.size() > rows) {
    // The row's destructor frees or shortens the ranges that cover it.
    delete rows_.back();
    rows_.pop_back();
  }
  // With the room reserved, push_back after release cannot reallocate, so no released row is left
  // without an owner.
  rows_.reserve(rows);
  while (rows_.size() < rows) {
    std::unique_ptr<TFastRow> row = CreateRow();
    row->Index = static_cast<int>(rows_.size()) + 1;
    rows_.push_back(row.release());
  }
}

void TFastGrid::Clear() {
  // The open editor closes first, the ranges go with undo logging suspended, and then dimensions,
  // styles, log and state are reset. On every path, a throw included, undo is resumed, the view
  // rehooked and EndUpdate called.
  BeginUpdate();
  UnhookView();
  try {
    HideEditor();
    // The log is emptied below: the whole grid need not be saved into it.
    SuspendUndo();
    try {
      RemoveRanges(TRect{1, 1, GetMaxCol(), GetMaxRow()});
    } catch (...) {
      ResumeUndo();
      throw;
    }
    ResumeUndo();
    // Shrinking to nothing frees every column and row with its settings; the default size is made
    // afresh further down.
    SetSize(TPoint{0, 0});
    styles_->KeepDefaultOnly();
    undo_.ClearUndoLog();
    colBreaks_.reset();
    defaultColWidth_ = kDefaultColWidth;
    defaultRowHeight_ = kDefaultRowHeight;
    cursor_ = TPoint{1, 1};
    selection_ = TRect{1, 1, 1, 1};
    cursorLost_ = false;
    untaken_.clear();
    resizedCell_ = TPoint{-1, -1};
    zones_.clear();
    SetSize(TPoint{kDefaultCols, kDefaultRows});
    Color = clWhite;
    pageWidth_ = MillimetresToPixels(kPageWidthMm);
    pageHeight_ = MillimetresToPixels(kPageHeightMm);
  } catch (...) {
    HookView();
    EndUpdate();
    throw;
  }
  HookView();
  EndUpdate();
}

void TFastGrid::Loaded() {
  UpdateView();
  UpdatePageBreaks(0);
}

void TFastGrid::HookView() {
  // Captures this. UnhookView clears it while Clear rebuilds and while the grid is destroyed.
  view_.OnChange = [this] { ViewChanged(view_); };
}

void TFastGrid::UnhookView() { view_.OnChange = nullptr; }

// ---- Sizes and dimensions -----------------------------------------------------

void TFastGrid::SetSize(TPoint size) {
  // The last scrolling column and row before and after the change decide where to repaint. If the
  // last row goes from 40 to 30, rows from 30 on are invalidated.
  const int oldLastCol = view_.LastScrollCol();
  const int oldLastRow = view_.LastScrollRow();
  ResizeLists(size);
  // While destroying, only the lists change.
  if (destroying_) return;
  UpdateView();
  UpdatePageBreaks(0);
  SyncScrollBars();
  const TRect bounds{1, 1, GetMaxCol(), GetMaxRow()};
  // The selection and cursor are pulled back into the new bounds.
  selection_ = ClampRect(selection_, bounds);
  cursor_ = ClampPoint(cursor_, bounds);
  // Inside an update, the outermost EndUpdate repaints everything.
  if (IsUpdating()) return;
  const int newLastCol = view_.LastScrollCol();
  const int newLastRow = view_.LastScrollRow();
  if (newLastCol != oldLastCol) InvalidateFromCol(std::min(oldLastCol, newLastCol));
  if (newLastRow != oldLastRow) InvalidateFromRow(std::min(oldLastRow, newLastRow));
}

void TFastGrid::SetMaxCol(int count) { SetSize(TPoint{count, GetMaxRow()}); }

void TFastGrid::SetMaxRow(int count) { SetSize(TPoint{GetMaxCol(), count}); }

void TFastGrid::GetSize(int& cols, int& rows) const {
  cols = GetMaxCol();
  rows = GetMaxRow();
}

TFastCol& TFastGrid::GetCol(int col) {
  // Out of range throws, whereas RowAt and GetRowHeight answer null or 0.
  if (col < 1 || col > GetMaxCol()) IndexError(col);
  return *cols_[static_cast<size_t>(col - 1)];
}

TFastRow& TFastGrid::GetRow(int row) {
  if (row < 1 || row > GetMaxRow()) IndexError(row);
  return *rows_[static_cast<size_t>(row - 1)];
}

// The const forms share the checks of the non-const ones.
const TFastCol& TFastGrid::GetCol(int col) const { return const_cast<TFastGrid*>(this)->GetCol(col); }

const TFastRow& TFastGrid::GetRow(int row) const { return const_cast<TFastGrid*>(this)->GetRow(row); }

TFastRow* TFastGrid::RowAt(int row) {
  return row >= 1 && row <= GetMaxRow() ? rows_[static_cast<size_t>(row - 1)] : nullptr;
}

TFastDimension* TFastGrid::FindDimension(int id) const {
  const auto found = dimensions_.find(id);
  return found != dimensions_.end() ? found->second : nullptr;
}

int TFastGrid::GetColWidth(int col) const {
  const TFastCol& c = GetCol(col);
  if (!c.GetVisible()) return 0;
  // Hidden columns are 0 wide; Width 0 with default 64 gives 64.
  return c.Width > 0 ? c.Width : defaultColWidth_;
}

int TFastGrid::GetRowHeight(int row) const {
  // Rows outside the grid count 0 rather than throwing.
  if (row < 1 || row > GetMaxRow()) return 0;
  const TFastRow& r = *rows_[static_cast<size_t>(row - 1)];
  if (!r.GetVisible()) return 0;
  const int height = r.GetHeight();
  return height != 0 ? height : defaultRowHeight_;
}

int TFastGrid::GetRowsHeight() const {
  int total = 0;
  for (int row = 1; row <= GetMaxRow(); ++row) total += GetRowHeight(row);
  return total;
}

void TFastGrid::SetColWidth(int col, int width) {
  TFastCol& c = GetCol(col);
  // The record packs the column and its old width into the rectangle under code CW, before the
  // width changes.
  undo_.LogUndoRect(TRect{col, c.Width, 0, 0}, "CW");
  c.Width = width;
  ColWidthsChanged();
  UpdateView();
  UpdatePageBreaks(0);
  Invalidate();
}

void TFastGrid::SetRowHeight(int row, int height) {
  TFastRow& r = GetRow(row);
  // The height kept, not the one shown: a hidden row shows none, and its
  // height must still be set and taken back.
  if (height == r.GetHeight() || (r.GetHeight() == 0 && height == defaultRowHeight_)) return;
  // The record holds the row and its old stored height under RH. Example: stored 0, default 24,
  // asked 24: the check above returns without a record.
  undo_.LogUndoRect(TRect{row, r.GetHeight(), 0, 0}, "RH");
  r.SetHeight(height);
  RowChanged(row);
}

// Skipped inside an update. A row below the last scrolling row needs no repaint.
void TFastGrid::RowChanged(int row) {
  if (IsUpdating()) return;
  UpdateView();
  UpdatePageBreaks(0);
  if (row <= view_.LastScrollRow()) InvalidateFromRow(row);
}

bool TFastGrid::IsColVisible(int col) { return GetCol(col).GetVisible(); }

bool TFastGrid::IsRowVisible(int row) { return GetRow(row).GetVisible(); }

int TFastGrid::GetColLevel(int /*row*/, int col) const {
  // The row argument is not used, and columns outside the grid have level 0.
  return col >= 1 && col <= GetMaxCol() ? cols_[static_cast<size_t>(col - 1)]->Level : 0;
}

// Only the kind saved as "1" counts here.
bool TFastGrid::IsManualPageBreak(int row) const { return GetRow(row).PageBreak == pbManual; }

// Every row's floor is the default row height.
int TFastGrid::GetPrintRowFloor(int /*row*/) { return GetDefaultRowHeight(); }

void TFastGrid::ListColRanges(int col, std::vector<TFastRange*>& list) {
  // Ranges are listed per row, so every row's list is scanned and those spanning col are kept.
  for (TFastRow* row : rows_)
    for (TFastRangeBase* range : row->Ranges)
      if (range->Rect.Left <= col && col <= range->Rect.Right) list.push_back(AsRange(range));
}

void TFastGrid::ListRowRanges(int row, std::vector<TFastRange*>& list) {
  // GetRow throws for a row outside the grid.
  for (TFastRangeBase* range : GetRow(row).Ranges) list.push_back(AsRange(range));
}

void TFastGrid::SetDefaultColWidth(int width) {
  defaultColWidth_ = width;
  UpdateView();
  UpdatePageBreaks(0);
  Invalidate();
}

void TFastGrid::SetDefaultRowHeight(int height) {
  defaultRowHeight_ = height;
  UpdateView();
  UpdatePageBreaks(0);
  Invalidate();
}

void TFastGrid::SetHeaderSize(TPoint size) {
  // The trailing margins are kept.
  view_.SetMargins(TRect{size.X, size.Y, view_.TrailWidth, view_.TrailHeight});
  Invalidate();
}

TPoint TFastGrid::GetHeaderSize() const { return TPoint{view_.LeadWidth, view_.LeadHeight}; }

int TFastGrid::GetHeaderWidth() const { return view_.LeadWidth; }

int TFastGrid::GetHeaderHeight() const { return view_.LeadHeight; }

void TFastGrid::SetHeaderWidth(int width) { SetHeaderSize(TPoint{width, view_.LeadHeight}); }

void TFastGrid::SetHeaderHeight(int height) { SetHeaderSize(TPoint{view_.LeadWidth, height}); }

void TFastGrid::SetPageWidth(int pixels) {
  // An unchanged width does nothing and spares a page-break pass.
  if (pixels == pageWidth_) return;
  pageWidth_ = pixels;
  UpdatePageBreaks(0);
  Invalidate();
}

void TFastGrid::SetPageHeight(int pixels) {
  if (pixels == pageHeight_) return;
  pageHeight_ = pixels;
  UpdatePageBreaks(0);
  Invalidate();
}

void TFastGrid::SetPrintScale(int percent) {
  if (percent == printScale_) return;
  printScale_ = percent;
  Invalidate();
}

int TFastGrid::GetScreenPPI() { return ScreenPixelsPerInch(); }

// This is mm / 25.4 * PPI in integers: 180 mm at 96 PPI gives 172800 / 254, about 680 pixels.
int TFastGrid::MillimetresToPixels(int mm) { return MulDiv(mm, GetScreenPPI() * 10, 254); }

void TFastGrid::AddZone(const TRect& zone) {
  // A zone overlapping any existing one is dropped without notice.
  for (const TRect& existing : zones_)
    if (RectsIntersect(existing, zone)) return;
  zones_.push_back(zone);
  InvalidateCells(zone, false);
}

// ---- Ranges -------------------------------------------------------------------

TFastRangeBase* TFastGrid::FindRange(TPoint cell, bool exact) {
  // Cells outside the grid have no range; otherwise the lookup stays in the cell's row.
  if (cell.X < 1 || cell.X > GetMaxCol() || cell.Y < 1 || cell.Y > GetMaxRow()) return nullptr;
  return rows_[static_cast<size_t>(cell.Y - 1)]->FindRange(cell, exact);
}

TFastRange* TFastGrid::RangeAt(TPoint cell) { return AsRange(FindRange(cell, true)); }

void TFastGrid::GetMergedRect(TPoint cell, TRect& rect) {
  rect = TRect{cell.X, cell.Y, cell.X, cell.Y};
  // Cells with index 0 or kTrailIndex in either direction stay single cells.
  if (cell.X == 0 || cell.Y == 0 || cell.X == kTrailIndex || cell.Y == kTrailIndex) return;
  // The lookup is not exact, so a cell inside a merge yields the whole rectangle, e.g. (3, 4)
  // inside (2, 3)-(4, 5).
  if (TFastRangeBase* range = GetRow(cell.Y).FindRange(cell, false)) rect = range->Rect;
}

TFastRangeBase* TFastGrid::ObtainRange(const TRect& rect) {
  // A range outside the grid would be listed in rows it does not cover, or
  // in none, where nothing would ever free it.
  if (rect.Left < 1 || rect.Top < 1 || rect.Right < rect.Left || rect.Bottom < rect.Top ||
      rect.Right > GetMaxCol() || rect.Bottom > GetMaxRow())
    throw Exception("The cells (" + std::to_string(rect.Left) + ", " + std::to_string(rect.Top) +
                    ") to (" + std::to_string(rect.Right) + ", " + std::to_string(rect.Bottom) +
                    ") are not cells of the grid of " + std::to_string(GetMaxCol()) +
                    " columns and " + std::to_string(GetMaxRow()) + " rows");
  TRect merged;
  // The range covering rect's top-left cell, if there is one, is grown instead of a new one being
  // made. Existing (2, 2)-(3, 3) and rect (2, 2)-(5, 2) give (2, 2)-(5, 3).
  GetMergedRect(TPoint{rect.Left, rect.Top}, merged);
  if (TFastRange* range = RangeAt(TPoint{merged.Left, merged.Top})) {
    range->SetRect(UnionRect(range->Rect, rect));
    return range;
  }
  // With no range there, a new one is made by CreateRange without a source.
  return CreateRange(rect, nullptr);
}

TFastRange* TFastGrid::ObtainCellRange(int col, int row) {
  return AsRange(ObtainRange(TRect{col, row, col, row}));
}

TRect TFastGrid::ExpandToRanges(const TRect& rect) { return tarq::ExpandToRanges(*this, rect); }

void TFastGrid::RemoveRanges(const TRect& rect) {
  // The record's area lies in the grid, or its undo could not be applied,
  // and is widened after it is cut to the grid, so that it cuts no range.
  const TRect area = ExpandToRanges(ClampRect(rect, TRect{1, 1, GetMaxCol(), GetMaxRow()}));
  LogUndo(area, "RC", area);
  // Collected from rect as given, while the logged area was cut to the grid and widened.
  const std::vector<TFastRangeBase*> doomed = RangesWithin(*this, rect);
  if (doomed.empty()) return;
  // Their union is repainted once, after all of them are freed.
  TRect freed = doomed.front()->Rect;
  for (TFastRangeBase* range : doomed) freed = UnionRect(freed, range->Rect);
  for (TFastRangeBase* range : doomed) range->Remove();
  InvalidateCells(freed, false);
}

// ---- Factories and extension points ---------------------------------------------

TFastRange* TFastGrid::CreateRange(const TRect& rect, TFastRange* shareFrom) {
  // With shareFrom, the new range is built from it; otherwise it is a TARange of this grid.
  if (shareFrom) return new TFastRange(*shareFrom, rect);
  return new TARange(*this, rect);
}

std::unique_ptr<TFastCol> TFastGrid::CreateCol() { return std::make_unique<TFastCol>(*this); }

std::unique_ptr<TFastRow> TFastGrid::CreateRow() { return std::make_unique<TFastRow>(*this); }

std::unique_ptr<TFastStyle> TFastGrid::CreateStyle() { return std::make_unique<TFastStyle>(); }

std::unique_ptr<TGridXMLParser> TFastGrid::CreateXMLParser(int parts, TPoint cell) {
  return std::make_unique<TGridXMLParser>(*this, parts, cell);
}

void TFastGrid::ColWidthsChanged() {}

bool TFastGrid::CanEditCell(TPoint cell) { return !ReadOnly && TakesInput(cell); }

bool TFastGrid::TakesInput(TPoint /*cell*/) { return true; }

void TFastGrid::SelectionChanged(const TRect& selection, TPoint cell) {
  bool changed = false;
  // A selection across every column gets the column breaks of its rows; any other selection drops
  // them.
  if (selection.Left == 1 && selection.Right == GetMaxCol()) {
    colBreaks_ = std::make_unique<TSortedList>();
    GetColBreaksInRows(TPoint{selection.Top, selection.Bottom}, *colBreaks_);
    changed = true;
  } else if (colBreaks_) {
    colBreaks_.reset();
    changed = true;
  }
  // The column headers show the breaks.
  if (changed) InvalidateArea(TPixelRect{0, 0, view_.ClientWidth, view_.LeadHeight}, false);
  // Called whether or not the breaks changed.
  if (OnSelectionChanged) OnSelectionChanged(*this, selection, cell);
}

void TFastGrid::WriteExtraXML(TStream& /*stream*/, const TRect& /*rect*/, bool /*all*/) {}

bool TFastGrid::IsColSaved(int /*col*/) { return true; }

bool TFastGrid::IsRowSaved(int /*row*/) { return true; }

void TFastGrid::ReadRootAttrs(const IXMLAttrs& /*attrs*/, int /*parts*/) {}

void TFastGrid::WriteRootAttrs(std::string& text) { text.clear(); }

int TFastGrid::GetPrintRowHeight(int row) { return GetRowHeight(row); }

int TFastGrid::GetPrintColWidth(int col) { return GetColWidth(col); }

void TFastGrid::GetColBreaks(TSortedList& list) { GetColBreaksInRows(TPoint{1, GetMaxRow()}, list); }

// The qualified call binds to this class's GetColBreaks, so an override of it does not change the
// edges.
void TFastGrid::GetColEdges(TSortedList& list) { TFastGrid::GetColBreaks(list); }

void TFastGrid::GetColBreaksInRows(TPoint rows, TSortedList& list) {
  for (int row = std::max(rows.X, 1); row <= std::min(rows.Y, GetMaxRow()); ++row)
    for (TFastRangeBase* range : rows_[static_cast<size_t>(row - 1)]->Ranges) {
      // Each range adds its right column and the column before its left: columns 3 to 5 add 5 and
      // 2. Rows are clipped to the grid.
      list.Add(range->Rect.Right);
      list.Add(range->Rect.Left - 1);
    }
}

void TFastGrid::AfterLoad(const TRect& /*rect*/) {}

void TFastGrid::UpdateView() {
  // The view is left alone while printing.
  if (!printing_) view_.Refresh();
}

void TFastGrid::VisitCell(int /*col*/, int /*row*/, uint16_t /*flags*/, const TPixelRect& /*rect*/) {}

TFastGroup* TFastGrid::CreateGroup(const TRect& rect) {
  // The group's cells are clipped to the grid.
  return new TFastGroup(*this, ClampRect(rect, TRect{1, 1, GetMaxCol(), GetMaxRow()}));
}

// ---- Updates and undo -----------------------------------------------------------

void TFastGrid::BeginUpdate() {
  // Updates nest: only the outermost Begin and End reach the view.
  if (updateCount_ == 0) view_.BeginUpdate();
  ++updateCount_;
}

void TFastGrid::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate is ignored.
  if (updateCount_ == 0) return;
  if (--updateCount_ > 0) return;
  // The outermost EndUpdate refreshes the view and the page breaks once, then repaints everything.
  UpdateView();
  UpdatePageBreaks(0);
  view_.EndUpdate();
  Invalidate();
}

void TFastGrid::BeginUndoGroup() { undo_.BeginUndoGroup(); }

void TFastGrid::EndUndoGroup() { undo_.EndUndoGroup(); }

void TFastGrid::AddUndoRecord(std::string_view code, std::unique_ptr<TUndoStream> record) {
  undo_.AddUndoRecord(code, std::move(record));
}

void TFastGrid::LogUndo(const TRect& rect, std::string_view code, const TRect& area) {
  undo_.LogUndo(*this, rect, code, area);
}

void TFastGrid::LogBoundsChange(const TRect& rect, TPoint cell, std::string_view code) {
  undo_.LogBoundsChange(rect, cell, code);
}

// ---- Grid XML -------------------------------------------------------------------

void TFastGrid::SaveFragment(TStream& stream, const TRect& rect, bool all) {
  SaveGridFragment(*this, stream, rect, all);
}

void TFastGrid::LoadFragment(TStream& stream, TPoint cell, TRect& rect, int parts) {
  LoadGridFragment(*this, stream, cell, rect, parts);
}

void TFastGrid::LoadFromXMLString(std::string_view text) {
  TRect rect;
  LoadGridFromXMLText(*this, text, rect);
  // Kept only when the load returned without throwing.
  xmlSource_ = text;
}

void TFastGrid::LoadFromXMLFile(const std::string& fileName) {
  TRect rect;
  LoadGridFromXMLFile(*this, fileName, rect);
  xmlSource_ = fileName;
}

// ---- What the cell model asks -----------------------------------------------------

void TFastGrid::RegisterDimension(TFastDimension& dimension) { dimensions_[dimension.Id()] = &dimension; }

void TFastGrid::UnregisterDimension(TFastDimension& dimension) { dimensions_.erase(dimension.Id()); }

void TFastGrid::AddGroup(TFastGroup& group) { groups_.push_back(&group); }

// std::erase removes every occurrence of the group.
void TFastGrid::RemoveGroup(TFastGroup& group) { std::erase(groups_, &group); }

void TFastGrid::SetRowHeaderLevel(int row, int level) { view_.GetHeaders().SetRowLevel(row, level); }

bool TFastGrid::IsCellInFullBands(TPoint cell) const {
  return view_.IsCellInView(TRect{cell.X, cell.Y, cell.X, cell.Y});
}

TCanvas& TFastGrid::GetCanvas() {
  // During painting this is the paint canvas; otherwise a measuring canvas, made on first use and
  // kept.
  if (paintCanvas_) return *paintCanvas_;
  if (!measureCanvas_) measureCanvas_ = CreateMeasureCanvas();
  return *measureCanvas_;
}

std::unique_ptr<TCanvas> TFastGrid::CreateMeasureCanvas() { return CreateScreenCanvas(); }

// A lost cursor frames nothing, and no selection holds it.
bool TFastGrid::GetSelection(TRect& cells) {
  cells = GetSelectionRect();
  // cells is filled even when the cursor is lost.
  return !cursorLost_;
}

bool TFastGrid::GetCursorFrame(TRect& cells) {
  cells = GetCursorFrame();
  return !cursorLost_;
}

TRect TFastGrid::GetCursorFrame() {
  TRect frame;
  // The frame covers the whole merge the cursor is in.
  GetMergedRect(cursor_, frame);
  return frame;
}

}  // namespace tarq
