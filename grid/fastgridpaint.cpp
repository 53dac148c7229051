// The grid control: the window it is shown in, zoom, repaint requests and
// painting. Geometry stays in grid pixels; the zoom applies only where the
// grid meets the window: a scaling world transform while painting, and
// repaint rectangles multiplied on their way out.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "grid/canvastext.h"
#include "grid/cellrect.h"
#include "grid/dimension.h"
#include "grid/fastgrid.h"
#include "platform/canvas.h"
#include "platform/sysutils.h"

namespace tarq {

namespace {

// The pen stays set on the canvas after the line is drawn.
void Line(TCanvas& canvas, int x1, int y1, int x2, int y2, TColor color, TPenStyle style) {
  canvas.SetPen(TCanvasPen{color, 1, style});
  canvas.MoveTo(x1, y1);
  canvas.LineTo(x2, y2);
}

// The brush is cleared so that only the dotted outline is drawn; it stays clear for whatever is
// drawn next.
void Frame(TCanvas& canvas, const TPixelRect& rect, TColor color) {
  canvas.SetPen(TCanvasPen{color, 1, psDot});
  canvas.SetBrushStyle(bsClear);
  canvas.Rectangle(rect);
}

// The canvas's transform and the grid's paint canvas for one Paint, put
// back also when drawing fails.
class TPaintScope {
 public:
  // A zoom of 150 scales by 1.5 on both axes; the grid's paint canvas points at this canvas for
  // the length of the scope.
  TPaintScope(TCanvas& canvas, TCanvas*& current, int zoom) : canvas_(canvas), current_(current) {
    canvas.SetWorldTransform(TXForm::Scale(zoom / 100.0, zoom / 100.0));
    current_ = &canvas;
  }
  // Puts back the identity transform and clears the grid's paint canvas, also when painting
  // throws.
  ~TPaintScope() {
    canvas_.SetWorldTransform(TXForm{});
    current_ = nullptr;
  }
  // A copy would reset the transform and the pointer a second time.
  TPaintScope(const TPaintScope&) = delete;
  TPaintScope& operator=(const TPaintScope&) = delete;

 private:
  TCanvas& canvas_;
  TCanvas*& current_;
};

}  // namespace

// ---- Window ---------------------------------------------------------------------

void TFastGrid::SetViewport(IFastViewport* viewport) {
  // The editor's control belongs to the window it was made in.
  if (viewport != viewport_) CloseEditor(false);
  viewport_ = viewport;
  // With no viewport only the stored settings are kept; they are applied when a viewport is set.
  if (!viewport_) return;
  viewport_->SetScrollBars(scrollBars_);
  viewport_->SetBorderStyle(borderStyle_);
  // The stored bounds are applied again so that the view takes the new window's client size.
  SetBounds(left_, top_, width_, height_);
  UpdateScrollRanges();
  SyncScrollBars();
}

void TFastGrid::SetBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  if (!viewport_) return;
  // The view is sized in grid pixels: an 800-pixel client at zoom 200 gives a view 400 wide.
  const TPixelRect client = GetUnzoomedClientRect();
  view_.SetClientWidth(client.Right);
  view_.SetClientHeight(client.Bottom);
  UpdateView();
  // The page breaks are recomputed here because the client size has changed.
  UpdatePageBreaks(0);
  Invalidate();
}

TPixelRect TFastGrid::GetClientRect() const {
  // Without a window the stored width and height stand for the client area.
  if (viewport_) return TPixelRect{0, 0, viewport_->ClientWidth(), viewport_->ClientHeight()};
  return TPixelRect{0, 0, width_, height_};
}

TPixelRect TFastGrid::GetUnzoomedClientRect() const {
  const TPixelRect client = GetClientRect();
  // Each edge is divided by the zoom: 300 at zoom 150 becomes 200.
  return TPixelRect{MulDiv(client.Left, 100, zoom_), MulDiv(client.Top, 100, zoom_),
                    MulDiv(client.Right, 100, zoom_), MulDiv(client.Bottom, 100, zoom_)};
}

void TFastGrid::SetZoomFactor(int percent) {
  // MulDiv by a zoom of 0 gives -1 everywhere.
  if (percent < 1) return;
  zoom_ = percent;
  // Only the view's client size follows the new zoom here; a full repaint is then asked for.
  const TPixelRect client = GetUnzoomedClientRect();
  view_.SetClientWidth(client.Right);
  view_.SetClientHeight(client.Bottom);
  Invalidate();
}

void TFastGrid::SetScrollBars(TScrollStyle style) {
  scrollBars_ = style;
  if (!viewport_) return;
  viewport_->SetScrollBars(style);
  UpdateScrollRanges();
  SyncScrollBars();
}

void TFastGrid::SetBorderStyle(TBorderStyle style) {
  borderStyle_ = style;
  if (viewport_) viewport_->SetBorderStyle(style);
}

// ---- Repaint requests -------------------------------------------------------------

bool TFastGrid::CanRepaint() const {
  // A repaint is asked for only outside an update, while the grid lives, and while its window
  // exists and shows.
  return updateCount_ == 0 && !destroying_ && viewport_ && viewport_->IsShowing();
}

void TFastGrid::Invalidate() {
  if (CanRepaint()) viewport_->InvalidateAll();
}

void TFastGrid::InvalidateArea(const TPixelRect& rect, bool erase) {
  if (!CanRepaint()) return;
  const TPixelRect client = GetUnzoomedClientRect();
  // The rect, in grid pixels, is clipped to the unzoomed client and then multiplied by the zoom:
  // {10,20,500,60} against a client of {0,0,400,300} at zoom 150 becomes {10,20,400,60}, then
  // {15,30,600,90}.
  const TPixelRect shown{std::max(rect.Left, client.Left), std::max(rect.Top, client.Top),
                         std::min(rect.Right, client.Right), std::min(rect.Bottom, client.Bottom)};
  if (shown.IsEmpty()) return;
  viewport_->InvalidateRect(TPixelRect{MulDiv(shown.Left, zoom_, 100), MulDiv(shown.Top, zoom_, 100),
                                       MulDiv(shown.Right, zoom_, 100), MulDiv(shown.Bottom, zoom_, 100)},
                            erase);
}

void TFastGrid::InvalidateFromCol(int col) {
  if (!CanRepaint()) return;
  // A column outside 1..max repaints from the left edge, so the whole width.
  const int left = col >= 1 && col <= GetMaxCol() ? view_.GetCellBounds(TPoint{col, 0}, 0).Left : 0;
  InvalidateArea(TPixelRect{left, 0, view_.ClientWidth, view_.ClientHeight}, false);
}

void TFastGrid::InvalidateFromRow(int row) {
  if (!CanRepaint()) return;
  const int top = row >= 1 && row <= GetMaxRow() ? view_.GetCellBounds(TPoint{0, row}, 0).Top : 0;
  InvalidateArea(TPixelRect{0, top, view_.ClientWidth, view_.ClientHeight}, false);
}

void TFastGrid::InvalidateCol(int col) {
  if (!CanRepaint() || col < 1 || col > GetMaxCol()) return;
  const TPixelRect cell = view_.GetCellBounds(TPoint{col, 0}, 0);
  // The column's strip runs the full client height, headers included.
  InvalidateArea(TPixelRect{cell.Left, 0, cell.Right, view_.ClientHeight}, false);
}

void TFastGrid::InvalidateRow(int row) {
  if (!CanRepaint() || row < 1 || row > GetMaxRow()) return;
  const TPixelRect cell = view_.GetCellBounds(TPoint{0, row}, 0);
  InvalidateArea(TPixelRect{0, cell.Top, view_.ClientWidth, cell.Bottom}, false);
}

void TFastGrid::InvalidateCells(const TRect& cells, bool erase) {
  if (!CanRepaint()) return;
  TRect shown;
  // Reversed corners are normalized first; cells outside 1..max are cut off, and no overlap means
  // no repaint.
  if (!IntersectRect(NormalizeRect(cells), TRect{1, 1, GetMaxCol(), GetMaxRow()}, shown)) return;
  InvalidateArea(view_.RangeRectToClient(shown), erase);
}

void TFastGrid::InvalidateLoaded(const TRect& rect) {
  // Loaded cells can change the header strips and lead strips too, so all of them are repainted.
  InvalidateCells(rect, false);
  InvalidateArea(view_.TopStripRect(), false);
  InvalidateArea(view_.LeftStripRect(), false);
  InvalidateArea(TPixelRect{0, 0, view_.LeadWidth, view_.ClientHeight}, false);
  InvalidateArea(TPixelRect{0, 0, view_.ClientWidth, view_.LeadHeight}, false);
}

TPixelRect TFastGrid::GetCellsWindowRect(const TRect& cells) {
  TPixelRect rect = view_.RangeRectToClient(cells);
  // The right edge is capped at the client width before the zoom turns grid pixels into window
  // pixels.
  rect.Right = std::min(rect.Right, view_.ClientWidth);
  const auto zoomed = [this](int v) { return MulDiv(v, zoom_, 100); };
  return TPixelRect{zoomed(rect.Left), zoomed(rect.Top), zoomed(rect.Right), zoomed(rect.Bottom)};
}

TPixelRect TFastGrid::GetEditorRect(const TRect& cells) {
  const TPixelRect rect = GetCellsWindowRect(cells);
  // The editor sits one pixel inside each side of the block's window rect.
  return TPixelRect{rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1};
}

// ---- Painting -----------------------------------------------------------------------

void TFastGrid::Paint(TCanvas& canvas) {
  if (printing_ || destroying_ || !viewport_ || !viewport_->IsShowing()) return;
  // Everything below is drawn in grid pixels and scaled by the zoom.
  TPaintScope scope(canvas, paintCanvas_, zoom_);
  // Cells are drawn first, then the headers, page break marks and the resize guide over them.
  painter_.Paint(canvas, *this, false, view_);
  DrawHeaders(canvas);
  DrawPageBreaks(canvas);
  DrawResizeGuide(canvas);
}

void TFastGrid::DrawHeaders(TCanvas& canvas) {
  // The lead column on the left and the lead row on the top; a strip is skipped when its lead
  // width or height is 0.
  const TPixelRect strips[] = {TPixelRect{0, 0, view_.LeadWidth, view_.ClientHeight},
                               TPixelRect{0, 0, view_.ClientWidth, view_.LeadHeight}};
  for (const TPixelRect& strip : strips) {
    if (strip.IsEmpty()) continue;
    // The clip is set in device pixels, so the strip goes through the world transform first.
    TCanvasClip clip(canvas, TClipRegion{canvas.WorldToDevice(strip)});
    view_.ForEachCell(&strip, [&](int col, int row, const TPixelRect& rect, uint16_t flags) {
      DrawHeaderCell(canvas, col, row, flags, rect);
    });
  }
}

void TFastGrid::DrawHeaderCell(TCanvas& canvas, int col, int row, uint16_t flags, const TPixelRect& rect) {
  const TRect selection = GetSelectionRect();
  // The lead row holds column headers; the trail index column is skipped.
  if ((flags & bfLeadRow) && col != kTrailIndex && canvas.RectVisible(rect)) {
    // A column is highlighted when the selection spans every row and takes in that column.
    const bool wholeCol = selection.Top == 1 && selection.Bottom == GetMaxRow() &&
                          col >= selection.Left && col <= selection.Right;
    canvas.SetBrushColor(wholeCol ? clSkyBlue : clSilver);
    canvas.FillRect(rect);
    // With column breaks set, only a green left edge is drawn, and only where col-1 is a break;
    // the gray edges are drawn only without them.
    if (!colBreaks_) {
      Line(canvas, rect.Left, rect.Top, rect.Left, rect.Bottom, clGray, psSolid);
      Line(canvas, rect.Right, rect.Top, rect.Right, rect.Bottom, clGray, psSolid);
    } else if (colBreaks_->IndexOf(col - 1) >= 0) {
      // A range boundary that a column resize may move.
      Line(canvas, rect.Left, rect.Top, rect.Left, rect.Bottom, clGreen, psSolid);
    }
  }
  if ((flags & bfLeadCol) && row > 0 && row < kTrailIndex && canvas.RectVisible(rect)) {
    const bool wholeRow = selection.Left == 1 && selection.Right == GetMaxCol() &&
                          row >= selection.Top && row <= selection.Bottom;
    canvas.SetBrushColor(wholeRow ? clSkyBlue : clSilver);
    canvas.FillRect(rect);
    const TFastRow& r = GetRow(row);
    const TPixelRect inner{rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1};
    // Print header kind 1 gets a red dotted frame, kind 2 a green one.
    switch (r.GetPrintHeaderKind()) {
      case 1: Frame(canvas, inner, clRed); break;
      case 2: Frame(canvas, inner, clGreen); break;
      default: break;
    }
    const int middle = (rect.Top + rect.Bottom) / 2;
    // A PrintFlag of 0 crosses the row header with a red dash, 2 with a lime one.
    if (r.PrintFlag == 0) Line(canvas, rect.Left, middle, rect.Right, middle, clRed, psDash);
    if (r.PrintFlag == 2) Line(canvas, rect.Left, middle, rect.Right, middle, clLime, psDash);
    Line(canvas, rect.Left, rect.Top, rect.Right, rect.Top, clGray, psSolid);
    Line(canvas, rect.Left, rect.Bottom, rect.Right, rect.Bottom, clGray, psSolid);
    if (r.HeaderLevel != 0) {
      // One mark for each unit of the level: 3 gives ">>>", -2 gives "<<".
      const std::string marks(static_cast<size_t>(std::abs(r.HeaderLevel)), r.HeaderLevel > 0 ? '>' : '<');
      canvas.SetFont(CanvasFont(GetDefaultStyle().Font));
      canvas.SetBrushStyle(bsClear);
      canvas.TextOut(rect.Left + 1, rect.Top + 1, marks, nullptr);
    }
  }
}

}  // namespace tarq
