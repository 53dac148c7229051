// Cell borders and grid lines collected as segments and drawn together:
// an edge shared by two cells is kept once with the stronger line, and all
// segments of one colour and line kind go to the canvas in one poly-line
// call. The cells painter fills it per pass; printed pages use it too.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "grid/colors.h"
#include "grid/rect.h"
#include "platform/canvas.h"
#include "platform/pixelrect.h"

namespace tarq {

class TFastStyle;

// Sides of AddBorders.
enum : unsigned { bdLeft = 1, bdTop = 2, bdRight = 4, bdBottom = 8, bdAll = 15 };

// Kind 5 in black is the selection frame; kind 1 in silver a grid line.
constexpr uint8_t kSelectionKind = 5;
constexpr uint8_t kGridLineKind = 1;

// The pen a line kind draws with (width in pixels at 100 %). Kinds outside
// 1..13 have none.
bool LineKindPen(uint8_t kind, int& width, TPenStyle& style);

// An ordered set of segments: horizontal or vertical, with x1 <= x2 and
// y1 <= y2, ordered by top y, left x, bottom y, right x.
class TRangeTree {
 public:
  struct TKey {
    int Y1, X1, Y2, X2;
    friend auto operator<=>(const TKey&, const TKey&) = default;
  };
  struct TLine {
    TColor Color;
    uint8_t Kind;
  };

  int Count() const { return static_cast<int>(segments_.size()); }
  const std::map<TKey, TLine>& Segments() const { return segments_; }

 protected:
  std::map<TKey, TLine> segments_;
};

class TBorderPainter : public TRangeTree {
 public:
  // Empties the segments and the buckets.
  void Reset();
  // The segment p1-p2 (either way round). One already there takes kind and
  // color when kind is greater, or when it is a silver line and color is
  // not silver.
  void AddSegment(TPoint p1, TPoint p2, uint8_t kind, TColor color);
  // The given sides of rect in the order top, right, bottom, left: the
  // selection frame where selSides has the side, else the style's border of
  // the side when style has one, else a grid line unless HideGridLines.
  void AddBorders(const TFastStyle* style, const TPixelRect& rect, unsigned sides, unsigned selSides);
  // One pen and one poly-line call per colour and kind, in the order in
  // which they first occur in the segment order. A kind without a pen of
  // its own keeps the pen width and style before it.
  void Flush(TCanvas& canvas);

  bool HideGridLines = false;
  bool Dirty() const { return dirty_; }

 private:
  struct TBucket {
    TColor Color = 0;
    uint8_t Kind = 0;
    std::vector<TPixelPoint> Points;
    std::vector<int> Counts;
  };

  void RebuildBuckets();

  bool dirty_ = false;
  std::vector<TBucket> buckets_;
};

}  // namespace tarq
