// A grid stand-in for tests of cell painting: the range fake's rows, ranges
// and recording canvas, seen by a view as its grid, with hidden columns and
// rows, column levels, zones, a selection and a cursor frame.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "grid/cellspainter.h"
#include "grid/fastview.h"
#include "grid/range.h"
#include "tests/grid/fakerangehost.h"

namespace tarq {

class TPaintGrid : public TFakeRangeHost, public IGrid, public ICellsPaintGrid {
 public:
  // rows of 20 pixels and one column per width; the view has the grid's
  // margins (20, 20, 0, 0) and the given client size.
  TPaintGrid(int rows, std::vector<int> widths, int width, int height)
      : TFakeRangeHost(rows, std::move(widths)), view(*this) {
    view.SetMargins({20, 20, 0, 0});
    view.SetClientHeight(height);
    view.SetClientWidth(width);
  }

  // A range over cells (an area of its own); the rows free it.
  TFastRange& AddRange(const TRect& cells, std::string_view text = {}) {
    auto* range = static_cast<TFastRange*>(ObtainRange(cells));
    if (!text.empty()) range->SetText(text);
    return *range;
  }
  // Paints on target when one is set, else on the recording canvas.
  bool Paint(bool printing = false) { return painter.Paint(GetCanvas(), *this, printing, view); }
  TCanvas& GetCanvas() override { return target ? *target : canvas; }

  // IGrid and the range host's column widths.
  int GetColWidth(int col) const override {
    return hiddenCols.count(col) ? 0 : TFakeRangeHost::GetColWidth(col);
  }
  int GetRowHeight(int row) const override {
    const TFastRow* r = row >= 1 && row <= static_cast<int>(rows.size()) ? rows[row - 1] : nullptr;
    if (!r || hiddenRows.count(row)) return 0;
    return r->Height > 0 ? r->Height : 20;
  }
  int GetColLevel(int, int col) const override {
    auto it = colLevels.find(col);
    return it != colLevels.end() ? it->second : 0;
  }
  void GetSize(int& cols, int& rowCount) const override {
    cols = static_cast<int>(colWidths.size());
    rowCount = static_cast<int>(rows.size());
  }
  bool IsManualPageBreak(int) const override { return false; }

  // ICellsPaintGrid.
  void GetMergedRect(TPoint cell, TRect& rect) override { TFakeRangeHost::GetMergedRect(cell, rect); }
  TFastRange* RangeAt(TPoint cell) override { return static_cast<TFastRange*>(FindRange(cell, true)); }
  bool IsColVisible(int col) override { return !hiddenCols.count(col); }
  bool IsRowVisible(int row) override { return !hiddenRows.count(row); }
  const std::vector<TRect>& GetZones() override { return zones; }
  bool GetSelection(TRect& cells) override {
    cells = selection;
    return hasSelection;
  }
  bool GetCursorFrame(TRect& cells) override {
    cells = cursor;
    return hasCursor;
  }

  std::set<int> hiddenCols;
  std::set<int> hiddenRows;
  std::map<int, int> colLevels;
  std::vector<TRect> zones;
  TRect selection;
  bool hasSelection = false;
  TRect cursor;
  bool hasCursor = false;
  TCanvas* target = nullptr;
  TFastView view;
  TCellsPainter painter;
};

}  // namespace tarq
