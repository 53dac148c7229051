// A grid stand-in for tests of cell ranges: numbered rows holding real range
// lists, column widths, the shared styles, a recording canvas, and a log of
// undo records (with the look of the range they save) and repaints.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "grid/area.h"
#include "grid/dimension.h"
#include "grid/rangehost.h"
#include "grid/style.h"
#include "tests/platform/recordingcanvas.h"

namespace tarq {

class TFakeRangeHost : public IFastRangeHost {
 public:
  // rows rows and one column per width.
  TFakeRangeHost(int rows, std::vector<int> widths)
      : colWidths(std::move(widths)), styles(std::make_unique<TFastStyle>()) {
    for (int i = 0; i < rows; ++i) AppendRow();
  }
  ~TFakeRangeHost() {
    // Rows go first and take their ranges with them; the styles after.
    destroying = true;
    while (!rows.empty()) {
      delete rows.back();
      rows.pop_back();
    }
  }

  void AppendRow() {
    rows.push_back(new TFastRow(*this));
    rows.back()->Index = static_cast<int>(rows.size());
  }
  // Frees row number index, renumbers the rows below it and moves their
  // ranges up, as the grid's row deletion does.
  void DeleteRow(int index) {
    delete rows[index - 1];
    rows.erase(rows.begin() + (index - 1));
    for (size_t i = 0; i < rows.size(); ++i) rows[i]->Index = static_cast<int>(i) + 1;
    std::vector<TFastRange*> below;
    for (size_t i = index - 1; i < rows.size(); ++i)
      for (TFastRangeBase* listed : rows[i]->Ranges)
        if (auto* range = dynamic_cast<TFastRange*>(listed);
            range->Rect.Top > index && std::find(below.begin(), below.end(), range) == below.end())
          below.push_back(range);
    for (TFastRange* range : below) {
      TRect r = range->Rect;
      range->SetRect(TRect{r.Left, r.Top - 1, r.Right, r.Bottom - 1});
    }
  }
  // The rows (by number) whose lists hold range.
  std::vector<int> RowsListing(const TFastRangeBase* range) const {
    std::vector<int> out;
    for (const TFastRow* row : rows)
      for (const TFastRangeBase* listed : row->Ranges)
        if (listed == range) out.push_back(row->Index);
    return out;
  }
  // The calls logged since the last look, and the log emptied.
  std::vector<std::string> TakeLog() { return std::exchange(log, {}); }

  TFastRow* RowAt(int row) override {
    return row >= 1 && row <= static_cast<int>(rows.size()) ? rows[row - 1] : nullptr;
  }
  int GetMaxCol() const override { return static_cast<int>(colWidths.size()); }
  // Out-of-range columns throw, as the grid's column list does.
  int GetColWidth(int col) const override { return colWidths.at(col - 1); }
  TFastStyleList& GetStyles() override { return styles; }
  bool IsUpdating() const override { return updating; }
  bool IsCellInFullBands(TPoint) const override { return inFullBands; }
  TCanvas& GetCanvas() override { return canvas; }
  std::unique_ptr<TCanvas> CreateMeasureCanvas() override {
    ++measureCanvases;
    return std::make_unique<TRecordingCanvas>();
  }
  // 64 x 24 pixels a cell, counted from 0.
  TPixelRect GetEditorRect(const TRect& r) override {
    return TPixelRect{(r.Left - 1) * 64, (r.Top - 1) * 24, r.Right * 64, r.Bottom * 24};
  }

  int GetDefaultColWidth() const override { return 64; }
  bool IsDestroying() const override { return destroying; }
  void RegisterDimension(TFastDimension&) override {}
  void UnregisterDimension(TFastDimension&) override {}
  std::unique_ptr<TFastStyle> CreateStyle() override {
    ++stylesCreated;
    return std::make_unique<TFastStyle>();
  }
  TFastStyle& GetDefaultStyle() override { return styles.Default(); }
  void AddGroup(TFastGroup&) override {}
  void RemoveGroup(TFastGroup&) override {}
  TFastRangeBase* FindRange(TPoint cell, bool exact) override {
    TFastRow* row = RowAt(cell.Y);
    return row ? row->FindRange(cell, exact) : nullptr;
  }
  void GetMergedRect(TPoint cell, TRect& rect) override {
    TFastRangeBase* range = FindRange(cell, false);
    rect = range ? range->Rect : TRect{cell.X, cell.Y, cell.X, cell.Y};
  }
  TFastRangeBase* ObtainRange(const TRect& rect) override { return new TARange(*this, rect); }
  void InvalidateCol(int) override {}
  void InvalidateRow(int) override {}
  void InvalidateCells(const TRect& r, bool erase) override {
    log.push_back("invalidate " + Text(r) + (erase ? " erase" : ""));
  }
  void SetRowHeaderLevel(int, int) override {}
  // The grid saves the fragment of area as it is now; the look of the range
  // at its top-left stands for it here.
  void LogUndo(const TRect& rect, std::string_view code, const TRect& area) override {
    std::string entry = std::string(code) + " " + Text(rect);
    if (area != rect) entry += " area " + Text(area);
    if (auto* range = dynamic_cast<TFastRange*>(FindRange(TPoint{area.Left, area.Top}, true)))
      entry += " font style " + std::to_string(range->GetStyle().Font.Style());
    log.push_back(entry);
  }
  void LogBoundsChange(const TRect& rect, TPoint cell, std::string_view code) override {
    log.push_back(std::string(code) + " " + Text(rect) + " cell " + std::to_string(cell.X) + "," +
                  std::to_string(cell.Y));
  }

  static std::string Text(const TRect& r) {
    return std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) + "," +
           std::to_string(r.Bottom);
  }

  std::vector<int> colWidths;
  TFastStyleList styles;
  std::vector<TFastRow*> rows;
  TRecordingCanvas canvas;
  bool destroying = false;
  bool updating = false;
  bool inFullBands = true;
  int measureCanvases = 0;
  int stylesCreated = 0;
  std::vector<std::string> log;
};

}  // namespace tarq
