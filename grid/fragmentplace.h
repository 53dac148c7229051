// Where a grid document's rectangle lands in the grid that reads it, and the
// largest grid a document may ask for. Documents come from form files and
// the clipboard, so every number that sizes the grid is bounded here.
#pragma once

#include "grid/rect.h"

namespace tarq {

class IXMLAttrs;

constexpr int kMaxGridCols = 16384;
constexpr int kMaxGridRows = 1048576;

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

// Placement of a document whose root has the attributes root, read with its
// first cell at cell: (-1, -1) where it was saved, (0, 0) as the whole grid.
// gridSize is the grid's size before the load. Raises EXmlError when the
// rectangle starts before the first cell or reaches beyond the limits.
TFragmentPlacement PlaceFragment(const IXMLAttrs& root, TPoint cell, TPoint gridSize);

}  // namespace tarq
