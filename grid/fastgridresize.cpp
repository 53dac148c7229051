// The grid control: resizing columns and rows by dragging their borders in
// the header strips, the guide drawn meanwhile, and the re-layout of a block
// of whole rows whose column boundary is dragged.
#include <cstdlib>
#include <memory>
#include <string>

#include "grid/cellrect.h"
#include "grid/fastgrid.h"
#include "grid/loadparts.h"
#include "grid/undoscope.h"
#include "platform/canvas.h"
#include "platform/streams.h"

namespace tarq {

namespace {

// The size hint's box, COLORREF of light yellow.
constexpr TColor kHintColor = 0x0080FFFF;
// A release this close to the start edge of the cell changes nothing.
constexpr int kResizeSlack = 2;

}  // namespace

TCursorShape TFastGrid::GetCursorShape(int /*x*/, int /*y*/) {
  if (resizeMode_ == 1) return crHSplit;
  if (resizeMode_ == 2) return crVSplit;
  return crDefault;
}

void TFastGrid::InvalidateGuide(int at, int half) {
  if (resizeMode_ == 1)
    InvalidateArea(TPixelRect{at - half, 0, at + half, view_.ClientHeight}, false);
  else
    InvalidateArea(TPixelRect{0, at - half, view_.ClientWidth, at + half}, false);
}

TPixelRect TFastGrid::GuideCell() {
  const TRect selection = GetSelectionRect();
  // Measured from the selection's first column (row) when the dragged one
  // is its last: what a spread over the selection starts from.
  const bool fromSelection =
      resizeMode_ == 1 ? resizedCell_.X == selection.Right : resizedCell_.Y == selection.Bottom;
  const TPoint reference = fromSelection ? TPoint{selection.Left, selection.Top} : resizedCell_;
  return view_.RangeRectToClient(TRect{reference.X, reference.Y, reference.X, reference.Y});
}

std::unique_ptr<TFastGrid> TFastGrid::CreateScratchGrid() { return std::make_unique<TFastGrid>(); }

void TFastGrid::EndColResize(int x) {
  const TRect selection = GetSelectionRect();
  const int col = resizedCell_.X;
  if (col < 1 || col > GetMaxCol()) return;
  const TPixelRect r = view_.RangeRectToClient(TRect{col, resizedCell_.Y, col, resizedCell_.Y});
  const int width = x - r.Left;
  const bool wholeRows = selection.Left == 1 && selection.Right == GetMaxCol();
  const bool wholeCols = selection.Top == 1 && selection.Bottom == GetMaxRow();
  if (wholeRows) return RelayoutRowBlock(width - GetColWidth(col));
  if (std::abs(width) <= kResizeSlack) return;
  if (wholeCols && col == selection.Right) {
    // The drag of the last column spreads over every selected one.
    TUndoGroup group(*this);
    const int d = (width - GetColWidth(col)) / (selection.Right - selection.Left + 1);
    for (int c = selection.Left; c <= selection.Right; ++c) SetColWidth(c, GetColWidth(c) + d);
    return;
  }
  SetColWidth(col, width);
}

void TFastGrid::EndRowResize(int y) {
  const TRect selection = GetSelectionRect();
  const int row = resizedCell_.Y;
  if (row < 1 || row > GetMaxRow()) return;
  const TPixelRect r = view_.RangeRectToClient(TRect{resizedCell_.X, row, resizedCell_.X, row});
  const int height = y - r.Top;
  // Dragged above the row's top: the row keeps its height.
  if (height <= kResizeSlack) return;
  const bool wholeRows = selection.Left == 1 && selection.Right == GetMaxCol();
  if (wholeRows && row == selection.Bottom) {
    TUndoGroup group(*this);
    const int d = (height - GetRowHeight(row)) / (selection.Bottom - selection.Top + 1);
    for (int r = selection.Top; r <= selection.Bottom; ++r) SetRowHeight(r, GetRowHeight(r) + d);
    return;
  }
  SetRowHeight(row, height);
}

void TFastGrid::RelayoutRowBlock(int d) {
  const TRect selection = GetSelectionRect();
  const TRect area = ExpandToRanges(selection);
  TSortedList breaks;
  GetColBreaksInRows(TPoint{area.Top, area.Bottom}, breaks);
  if (breaks.Count() == 0) return;
  // The selected rows alone, in a grid of their own: their columns are
  // joined where no boundary of theirs falls, then the dragged boundary
  // moves there.
  std::unique_ptr<TFastGrid> scratch = CreateScratchGrid();
  TMemoryStream stream;
  SaveFragment(stream, area, true);
  stream.SetPosition(0);
  TRect loaded;
  scratch->LoadFragment(stream, TPoint{1, 1}, loaded, gpAll);
  scratch->SetSize(TPoint{breaks.Last() + 1, area.Bottom - area.Top + 1});
  const int c = scratch->MergeUnusedCols(resizedCell_.X);
  if (c < 1 || c > scratch->GetMaxCol()) return;
  const bool hasNext = c + 1 <= scratch->GetMaxCol();
  if (hasNext && scratch->GetColWidth(c + 1) <= d) return;
  // Nor may the column itself be dragged to nothing.
  if (scratch->GetColWidth(c) + d < 1) return;
  {
    TUndoGroup group(*this);
    scratch->SetColWidth(c, scratch->GetColWidth(c) + d);
    if (hasNext) scratch->SetColWidth(c + 1, scratch->GetColWidth(c + 1) - d);
    RemoveRanges(selection);
    InsertGrid(*scratch, TPoint{1, area.Top}, TPoint{0, 0}, 5);
    MergeUnusedCols(0);
  }
  SetSelection(TRect{1, area.Top, GetMaxCol(), area.Bottom}, false);
}

void TFastGrid::DrawResizeGuide(TCanvas& canvas) {
  if (resizeMode_ == 0 || resizedCell_.X == -1) return;
  const bool cols = resizeMode_ == 1;
  const TPixelRect client = GetUnzoomedClientRect();
  canvas.SetPen(TCanvasPen{clRed, 1, psSolid});
  if (cols) {
    canvas.MoveTo(lastPoint_.X, client.Top);
    canvas.LineTo(lastPoint_.X, client.Bottom);
  } else {
    canvas.MoveTo(client.Left, lastPoint_.Y);
    canvas.LineTo(client.Right, lastPoint_.Y);
  }
  const TPixelRect cell = GuideCell();
  if (cols) {
    canvas.MoveTo(cell.Left, client.Top);
    canvas.LineTo(cell.Left, client.Bottom);
  } else {
    canvas.MoveTo(client.Left, cell.Top);
    canvas.LineTo(client.Right, cell.Top);
  }
  const TPixelRect box{cell.Left + 10, cell.Top + 10, cell.Left + 85, cell.Top + 30};
  canvas.SetBrushStyle(bsSolid);
  canvas.SetBrushColor(kHintColor);
  canvas.FillRect(box);
  canvas.SetBrushStyle(bsClear);
  const std::string text =
      cols ? "Ширина: " + std::to_string(lastPoint_.X - cell.Left) : "Высота: " + std::to_string(lastPoint_.Y - cell.Top);
  canvas.TextOut(box.Left + 3, box.Top + 3, text, &box);
}

}  // namespace tarq
