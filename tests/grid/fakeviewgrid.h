// A grid stand-in for tests of the view layout: column widths, row heights
// and column levels in plain maps, with defaults for the rest.
#pragma once

#include <map>

#include "grid/fastview.h"

namespace tarq {

class TFakeViewGrid : public IGrid {
 public:
  TFakeViewGrid(int cols, int rows, int colWidth = 50, int rowHeight = 20)
      : maxCol(cols), maxRow(rows), defaultWidth(colWidth), defaultHeight(rowHeight) {}

  int GetColWidth(int col) const override {
    auto it = widths.find(col);
    return it != widths.end() ? it->second : defaultWidth;
  }
  int GetRowHeight(int row) const override {
    if (row < 1 || row > maxRow) return 0;
    auto it = heights.find(row);
    return it != heights.end() ? it->second : defaultHeight;
  }
  int GetColLevel(int, int col) const override {
    auto it = levels.find(col);
    return it != levels.end() ? it->second : 0;
  }
  void GetSize(int& cols, int& rows) const override {
    cols = maxCol;
    rows = maxRow;
  }
  bool IsManualPageBreak(int) const override { return false; }

  int maxCol;
  int maxRow;
  int defaultWidth;
  int defaultHeight;
  std::map<int, int> widths;
  std::map<int, int> heights;
  std::map<int, int> levels;
};

}  // namespace tarq
