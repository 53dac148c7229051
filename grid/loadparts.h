// The parts mask of a grid XML load: which sections and sizes are read.
#pragma once

namespace tarq {

enum : int {
  gpCols = 1,         // col elements
  gpColSizes = 2,     // column widths and the default width and page width
  gpRows = 4,         // row elements
  gpRowSizes = 8,     // row heights and the default height and page height
  gpCells = 0x10,     // cell elements
  gpStyles = 0x20,    // style elements and the styles of cells (with gpCells)
  gpReport = 0x80,    // the report grid's own row, column and cell attributes
  gpAll = -1,
};

}  // namespace tarq
