#include "grid/cellspainter.h"

#include <algorithm>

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

constexpr uint16_t kLeadOrTrail = bfLeadCol | bfLeadRow | bfTrailCol | bfTrailRow;
constexpr uint16_t kTrackedRow = bfHeaderRow | bfFooterRow;
constexpr uint16_t kKeptCol = bfFrozenCol | bfFixedCol;

}  // namespace

bool TCellsPainter::Paint(TCanvas& canvas, ICellsPaintGrid& grid, bool printing, TFastView& view) {
  TContext context{canvas, grid, view, printing};

  ++Stamp;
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
  ++Stamp;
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
  const TPixelRect client = view.RangeRectToClient(merged);
  TFastRange* range = grid.RangeAt({merged.Left, merged.Top});
  if (range) {
    if (range->Tag == Stamp) return;
    range->Tag = Stamp;
  }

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
  // edge of the neighbouring cell in the border painter.
  const TFastStyle* style = &range->GetStyle();
  for (int c = merged.Left; c <= merged.Right; ++c) {
    Borders.AddBorders(style, view.GetCellBounds({c, merged.Top}, 0), bdTop, 0);
    Borders.AddBorders(style, view.GetCellBounds({c, merged.Bottom}, 0), bdBottom, 0);
  }
  for (int r = merged.Top; r <= merged.Bottom; ++r) {
    Borders.AddBorders(style, view.GetCellBounds({merged.Left, r}, 0), bdLeft, 0);
    Borders.AddBorders(style, view.GetCellBounds({merged.Right, r}, 0), bdRight, 0);
  }
  if (selected) Borders.AddBorders(nullptr, selClient, bdAll, selEdges);
}

}  // namespace tarq
