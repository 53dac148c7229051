#include "grid/cellspainter.h"

#include <algorithm>
#include <cstdint>

#include "grid/fastview.h"
#include "grid/range.h"
#include "grid/style.h"
#include "platform/canvas.h"

namespace tarq {

struct TCellsPainter::TContext {
  TCanvas& Canvas;
  ICellsPaintGrid& Grid;
  TFastView& View;
  bool Printing;
  bool Printed = false;
  TPass Pass = ppBody;
};

namespace {

// Grown (d > 0) or shrunk on every side; a rectangle without area stays.
TPixelRect Inflated(const TPixelRect& r, int d) {
  if (r.IsEmpty()) return r;
  return {r.Left - d, r.Top - d, r.Right + d, r.Bottom + d};
}

TPixelRect Intersection(const TPixelRect& a, const TPixelRect& b) {
  return {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
          std::min(a.Bottom, b.Bottom)};
}

// a without b, as up to four rectangles.
void Subtract(const TPixelRect& a, const TPixelRect& b, TClipRegion& out) {
  const TPixelRect common = Intersection(a, b);
  if (common.IsEmpty()) {
    if (!a.IsEmpty()) out.push_back(a);
    return;
  }
  const TPixelRect pieces[] = {{a.Left, a.Top, a.Right, common.Top},
                               {a.Left, common.Bottom, a.Right, a.Bottom},
                               {a.Left, common.Top, common.Left, common.Bottom},
                               {common.Right, common.Top, a.Right, common.Bottom}};
  for (const TPixelRect& piece : pieces)
    if (!piece.IsEmpty()) out.push_back(piece);
}

TClipRegion Without(const TClipRegion& region, const TClipRegion& holes) {
  TClipRegion result = region;
  for (const TPixelRect& hole : holes) {
    TClipRegion next;
    for (const TPixelRect& r : result) Subtract(r, hole, next);
    result = std::move(next);
  }
  return result;
}

TPixelRect Bounds(const TClipRegion& region) {
  TPixelRect box = region.front();
  for (const TPixelRect& r : region) {
    box.Left = std::min(box.Left, r.Left);
    box.Top = std::min(box.Top, r.Top);
    box.Right = std::max(box.Right, r.Right);
    box.Bottom = std::max(box.Bottom, r.Bottom);
  }
  return box;
}

TClipRegion ToDevice(const TCanvas& canvas, const TClipRegion& region) {
  TClipRegion device;
  for (const TPixelRect& r : region) device.push_back(canvas.WorldToDevice(r));
  return device;
}

bool Overlap(const TRect& a, const TRect& b, TRect* common = nullptr) {
  const TRect c{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                std::min(a.Bottom, b.Bottom)};
  if (c.Left > c.Right || c.Top > c.Bottom) return false;
  if (common) *common = c;
  return true;
}

// Calls emit(index, start, end) for each index of lo..hi on one axis of the
// view whose cells, where the view's GetCellBounds places them, reach into
// boxLo..boxHi: an index in a band lies at its band; one between two bands
// lies before the later band, counted back from it; one after the last band
// follows it. Only the bands and their neighbours within the box are
// visited, so the edges of a range of a million rows cost what the screen
// shows. size: the view's size of an index.
template <class Size, class Emit>
void ForEachShownIndex(const std::vector<TFastBand>& bands, int lo, int hi, int64_t boxLo,
                       int64_t boxHi, Size size, Emit emit) {
  TFastBand last;  // without bands, positions count from 0
  for (const TFastBand& band : bands) {
    if (band.Index == kTrailIndex) break;
    int64_t pos = band.Offset;
    for (int index = band.Index - 1; index > last.Index && index >= lo; --index) {
      const int extent = size(index);
      pos -= extent;
      if (pos + extent < boxLo) break;  // and so are all before it
      if (index <= hi && pos <= boxHi) emit(index, pos, pos + extent);
    }
    if (band.Index >= lo && band.Index <= hi)
      emit(band.Index, int64_t{band.Offset}, int64_t{band.Offset} + size(band.Index));
    last = band;
  }
  int64_t pos = int64_t{last.Offset} + last.Visible;
  for (int index = last.Index + 1; index <= hi && pos <= boxHi; ++index) {
    const int extent = size(index);
    if (index >= lo) emit(index, pos, pos + extent);
    pos += extent;
  }
}

constexpr uint16_t kLeadOrTrail = bfLeadCol | bfLeadRow | bfTrailCol | bfTrailRow;
constexpr uint16_t kTrackedRow = bfHeaderRow | bfFooterRow;
constexpr uint16_t kKeptCol = bfFrozenCol | bfFixedCol;

}  // namespace

bool TCellsPainter::Paint(TCanvas& canvas, ICellsPaintGrid& grid, bool printing, TFastView& view) {
  TContext context{canvas, grid, view, printing};

  --Stamp;
  Borders.Reset();
  const TPixelRect body = view.BodyRect();
  PaintPass(context, ppBody, {Inflated(body, -1)}, {Inflated(body, 1)});
  if (printing && !context.Printed) return false;

  // The corners where tracked rows cross frozen or fixed columns, then the
  // rest of those rows and columns. A range painted in a corner is not
  // painted again in a strip: the stamp stays.
  const TPixelRect cols[] = {view.LeftStripRect(), view.RightStripRect()};
  const TPixelRect rows[] = {view.TopStripRect(), view.BottomStripRect()};
  const auto corners = [&](int d) {
    TClipRegion region;
    for (const TPixelRect& col : cols)
      for (const TPixelRect& row : rows) {
        const TPixelRect corner = Intersection(Inflated(col, d), Inflated(row, d));
        if (!corner.IsEmpty()) region.push_back(corner);
      }
    return region;
  };
  const auto strips = [&](int d) {
    TClipRegion region;
    for (const TPixelRect& strip : {cols[0], cols[1], rows[0], rows[1]})
      if (!strip.IsEmpty()) region.push_back(Inflated(strip, d));
    return Without(region, corners(0));
  };
  --Stamp;
  Borders.Reset();
  PaintPass(context, ppCorners, corners(-1), corners(1));
  Borders.Reset();
  PaintPass(context, ppStrips, strips(-1), strips(1));
  return context.Printed;
}

void TCellsPainter::PaintPass(TContext& context, TPass pass, const TClipRegion& cells,
                              const TClipRegion& borders) {
  TClipRegion shown;
  for (const TPixelRect& r : cells)
    if (!r.IsEmpty()) shown.push_back(r);
  if (shown.empty()) return;
  context.Pass = pass;
  {
    TCanvasClip clip(context.Canvas, ToDevice(context.Canvas, shown));
    const TPixelRect box = Bounds(shown);
    context.View.ForEachCell(&box, [&](int col, int row, const TPixelRect& rect, uint16_t flags) {
      PaintCell(context, col, row, rect, flags);
    });
  }
  if (context.Printing && !context.Printed && pass == ppBody) return;
  TCanvasClip clip(context.Canvas, ToDevice(context.Canvas, borders));
  Borders.Flush(context.Canvas);
}

void TCellsPainter::PaintCell(TContext& context, int col, int row, const TPixelRect& rect, uint16_t flags) {
  if (flags & kLeadOrTrail) return;
  const bool plain = (flags & (kTrackedRow | kKeptCol)) == 0;
  const bool corner = (flags & kTrackedRow) && (flags & kKeptCol);
  switch (context.Pass) {
    case ppBody:
      if (!plain) return;
      break;
    case ppCorners:
      if (!corner) return;
      break;
    case ppStrips:
      if (plain || corner) return;
      break;
  }
  TCanvas& canvas = context.Canvas;
  ICellsPaintGrid& grid = context.Grid;
  TFastView& view = context.View;
  if (!context.Printing && !canvas.RectVisible(rect)) return;
  if (!grid.IsColVisible(col) || !grid.IsRowVisible(row)) return;

  TRect merged;
  grid.GetMergedRect({col, row}, merged);
  TFastRange* range = grid.RangeAt({merged.Left, merged.Top});
  if (range) {
    if (range->Tag == Stamp) return;
    range->Tag = Stamp;
  }
  const TPixelRect client = view.RangeRectToClient(merged);

  bool inZone = false, selected = false, cursor = false;
  const bool fixed = !plain;
  unsigned selEdges = 0;
  TPixelRect selClient;
  if (!context.Printing) {
    for (const TRect& zone : grid.GetZones())
      if (Overlap(merged, zone)) inZone = true;
    TRect selection, part, frame;
    if (grid.GetSelection(selection) && Overlap(merged, selection, &part)) {
      selected = true;
      selClient = view.RangeRectToClient(part);
      if (selection.Left >= merged.Left) selEdges |= bdLeft;
      if (selection.Top >= merged.Top) selEdges |= bdTop;
      if (merged.Right >= selection.Right) selEdges |= bdRight;
      if (merged.Bottom >= selection.Bottom) selEdges |= bdBottom;
    }
    cursor = grid.GetCursorFrame(frame) && Overlap(merged, frame);
    TColor color = clWhite;
    if (selected && !cursor)
      color = clSelectedCell;
    else if (fixed)
      color = clFixedCell;
    else if (inZone)
      color = clZoneCell;
    canvas.SetBrushColor(color);
    canvas.FillRect(Inflated(rect, -1));
  }

  if (!range) {
    Borders.AddBorders(nullptr, client, bdAll, selEdges);
    return;
  }
  if (context.Printing) {
    if (range->PrintCell(canvas, client)) context.Printed = true;
  } else {
    range->DrawContent(client, cursor, false, selClient, inZone, range->HasLevel(), fixed, selected);
  }
  // Every unit edge of the perimeter on its own, so that each meets the
  // edge of the neighbouring cell in the border painter. Edges far outside
  // the client area cannot show through any clip: the box leaves room for
  // the widest pen at any zoom.
  const TFastStyle* style = &range->GetStyle();
  const TPixelRect topLeft = view.GetCellBounds({merged.Left, merged.Top}, 0);
  const TPixelRect bottomRight = view.GetCellBounds({merged.Right, merged.Bottom}, 0);
  const int64_t marginX = std::max(view.ClientWidth, 64), marginY = std::max(view.ClientHeight, 64);
  ForEachShownIndex(
      view.ColBands(), merged.Left, merged.Right, -marginX, int64_t{view.ClientWidth} + marginX,
      [&](int c) { return view.ColSize(c); },
      [&](int, int64_t left, int64_t right) {
        const int l = static_cast<int>(left), r = static_cast<int>(right);
        Borders.AddBorders(style, {l, topLeft.Top, r, topLeft.Bottom}, bdTop, 0);
        Borders.AddBorders(style, {l, bottomRight.Top, r, bottomRight.Bottom}, bdBottom, 0);
      });
  ForEachShownIndex(
      view.RowBands(), merged.Top, merged.Bottom, -marginY, int64_t{view.ClientHeight} + marginY,
      [&](int r) { return view.RowSize(r); },
      [&](int, int64_t top, int64_t bottom) {
        const int t = static_cast<int>(top), b = static_cast<int>(bottom);
        Borders.AddBorders(style, {topLeft.Left, t, topLeft.Right, b}, bdLeft, 0);
        Borders.AddBorders(style, {bottomRight.Left, t, bottomRight.Right, b}, bdRight, 0);
      });
  if (selected) Borders.AddBorders(nullptr, selClient, bdAll, selEdges);
}

}  // namespace tarq
