/*
 * Collects border and grid-line segments keyed by their end points, so an edge drawn by two
 * neighbouring cells is stored once, then draws them grouped by colour and line kind. AddBorders
 * picks the line for each side and passes it to AddSegment, which merges it with any segment
 * already on that edge and marks the buckets dirty. Flush rebuilds the buckets only when something
 * changed, and segments stay until Reset.
 */
#include "grid/borderpainter.h"

#include <utility>

#include "grid/style.h"

namespace tarq {

bool LineKindPen(uint8_t kind, int& width, TPenStyle& style) {
  struct TPenOfKind {
    int Width;
    TPenStyle Style;
  };
  static constexpr TPenOfKind kPens[] = {
      {1, psSolid},       {2, psSolid},        {1, psDash},      {1, psDot},          {3, psSolid},
      {2, psInsideFrame}, {2, psDash},         {2, psDash},      {1, psDashDot},      {2, psDashDot},
      {1, psDashDotDot},  {2, psDashDotDot},   {1, psDashDotDot},
  };
  // Kind 5 reads entry 4, which is width 3 solid: the selection frame's pen.
  if (kind < 1 || kind > 13) return false;
  width = kPens[kind - 1].Width;
  style = kPens[kind - 1].Style;
  return true;
}

void TBorderPainter::Reset() {
  segments_.clear();
  buckets_.clear();
  dirty_ = false;
}

void TBorderPainter::AddSegment(TPoint p1, TPoint p2, uint8_t kind, TColor color) {
  // Segments are horizontal or vertical, so one swap puts the top or left end first and both
  // directions give the same key.
  if (p2.X < p1.X || p2.Y < p1.Y) std::swap(p1, p2);
  const TKey key{p1.Y, p1.X, p2.Y, p2.X};
  auto [it, added] = segments_.try_emplace(key, TLine{color, kind});
  if (added) {
    dirty_ = true;
    return;
  }
  TLine& line = it->second;
  // A silver grid line gives way to any other colour even of the same kind, and a greater kind
  // replaces whatever is stored; dirty_ is set only when the line really changes.
  if (kind > line.Kind || (line.Color == clGridLine && color != clGridLine)) {
    line = {color, kind};
    dirty_ = true;
  }
}

void TBorderPainter::AddBorders(const TFastStyle* style, const TPixelRect& rect, unsigned sides,
                                unsigned selSides) {
  struct TSide {
    unsigned Bit;
    int StyleSide;
    TPoint P1, P2;
  };
  const TSide order[] = {
      {bdTop, sdTop, {rect.Left, rect.Top}, {rect.Right, rect.Top}},
      {bdRight, sdRight, {rect.Right, rect.Top}, {rect.Right, rect.Bottom}},
      {bdBottom, sdBottom, {rect.Left, rect.Bottom}, {rect.Right, rect.Bottom}},
      {bdLeft, sdLeft, {rect.Left, rect.Top}, {rect.Left, rect.Bottom}},
  };
  for (const TSide& side : order) {
    if (!(sides & side.Bit)) continue;
    // The selection frame comes before the style's border, and the style's border before the grid
    // line.
    if (selSides & side.Bit)
      AddSegment(side.P1, side.P2, kSelectionKind, clBlack);
    else if (style && style->GetBorder(side.StyleSide) != 0)
      AddSegment(side.P1, side.P2, style->GetBorder(side.StyleSide), style->GetBorderColor(side.StyleSide));
    else if (!HideGridLines)
      AddSegment(side.P1, side.P2, kGridLineKind, clGridLine);
  }
}

void TBorderPainter::RebuildBuckets() {
  // Buckets in the order their colour and kind first occur; as many as
  // there are pairs.
  buckets_.clear();
  std::map<std::pair<TColor, uint8_t>, size_t> index;
  for (const auto& [key, line] : segments_) {
    auto [it, added] = index.try_emplace({line.Color, line.Kind}, buckets_.size());
    if (added) buckets_.push_back({line.Color, line.Kind, {}, {}});
    TBucket& bucket = buckets_[it->second];
    bucket.Points.push_back({key.X1, key.Y1});
    bucket.Points.push_back({key.X2, key.Y2});
    // Each segment is a two-point polyline of its own within the bucket's single PolyPolyline
    // call.
    bucket.Counts.push_back(2);
  }
  dirty_ = false;
}

void TBorderPainter::Flush(TCanvas& canvas) {
  if (dirty_) RebuildBuckets();
  TCanvasPen pen = canvas.GetPen();
  for (const TBucket& bucket : buckets_) {
    pen.Color = bucket.Color;
    LineKindPen(bucket.Kind, pen.Width, pen.Style);
    canvas.SetPen(pen);
    canvas.PolyPolyline(bucket.Points, bucket.Counts);
  }
}

}  // namespace tarq
