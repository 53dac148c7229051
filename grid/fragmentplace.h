// Where a grid document's rectangle lands in the grid that reads it, and the
// largest grid a document may ask for. Documents come from form files and
// the clipboard, so every number that sizes the grid is bounded here.
#pragma once

#include <cstdint>
#include <optional>

#include "grid/rect.h"

namespace tarq {

class IXMLAttrs;

constexpr int kMaxGridCols = 16384;
constexpr int kMaxGridRows = 1048576;

// The rectangle the root of a document gives: from_col, to_col, from_row,
// to_row. A root without to_col (to_row) leaves that end to what the
// document's elements reach.
struct TFragmentSpan {
  int64_t FromCol = 1;
  int64_t FromRow = 1;
  std::optional<int64_t> ToCol;
  std::optional<int64_t> ToRow;

  static TFragmentSpan Read(const IXMLAttrs& root);
  bool IsComplete() const { return ToCol && ToRow; }
};

struct TFragmentPlacement {
  // A column number of the document plus Offset.X - 1 is the grid's column;
  // rows alike.
  TPoint Offset;
  // The cells the document covers in the grid.
  TRect Loaded;
  // The grid's size once the root is read: exactly the document's for a
  // whole load, otherwise grown (never shrunk) to hold Loaded.
  TPoint GridSize;
  bool Whole = false;
};

// Placement of a document whose root gives span, read with its first cell at
// cell: (-1, -1) where it was saved, (0, 0) as the whole grid. gridSize is
// the grid's size before the load. reach: the columns and rows the
// document's elements reach, counted from its first; it stands for a missing
// to_col or to_row (a whole grid keeps at least one column and one row).
// Without reach a missing end reaches as far as the limits allow, which is
// how a document is placed while it is checked. Raises EXmlError when the
// rectangle starts before the first cell or reaches beyond the limits.
TFragmentPlacement PlaceFragment(const TFragmentSpan& span, TPoint cell, TPoint gridSize,
                                 std::optional<TPoint> reach);

}  // namespace tarq
