// A small grid model for tests of the grid XML: real columns, rows, areas
// and shared styles, the lookups the grid has (without view, painting or
// structure edits), a real undo log, calls of the extension points, and a
// text image of the whole state to compare states exactly.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "grid/area.h"
#include "grid/dimension.h"
#include "grid/gridxmlparser.h"
#include "grid/style.h"
#include "grid/gridxmlhost.h"
#include "grid/undolog.h"
#include "tests/platform/recordingcanvas.h"

namespace tarq {

// Sizes, every column and row, every range (with its look, levels and
// value) under each row that lists it, zones and version.
std::string GridImage(IFastGridXMLHost& grid);
// ObtainRange of rect with value text.
TFastRange* PutText(IFastGridXMLHost& grid, const TRect& rect, std::string_view text);
// A private look for the area of range, changed by change.
void Restyle(TFastRange& range, const std::function<void(TFastStyle&)>& change);

class TTestGrid : public IFastGridXMLHost {
 public:
  TTestGrid(int cols, int rows);
  ~TTestGrid();

  // -- State image and shortcuts --

  std::string Image() { return GridImage(*this); }
  // The range whose top-left cell is (col, row), or nullptr.
  TFastRange* At(int col, int row);
  TFastRange* Put(const TRect& rect, std::string_view text) { return PutText(*this, rect, text); }
  // SaveGridFragment of rect (default: the whole grid) as its bytes.
  std::string Save(bool all = true);
  std::string Save(const TRect& rect, bool all);
  // The calls of the view and load extension points since the last look.
  std::vector<std::string> TakeCalls();

  // -- IFastCellModelHost --
  int GetDefaultColWidth() const override { return defaultColWidth; }
  bool IsDestroying() const override { return destroying; }
  void RegisterDimension(TFastDimension&) override {}
  void UnregisterDimension(TFastDimension&) override {}
  std::unique_ptr<TFastStyle> CreateStyle() override { return std::make_unique<TFastStyle>(); }
  TFastStyle& GetDefaultStyle() override { return styles.Default(); }
  void AddGroup(TFastGroup&) override {}
  void RemoveGroup(TFastGroup&) override {}
  TFastRangeBase* FindRange(TPoint cell, bool exact) override;
  void GetMergedRect(TPoint cell, TRect& rect) override;
  TFastRangeBase* ObtainRange(const TRect& rect) override;
  void InvalidateCol(int) override {}
  void InvalidateRow(int) override {}
  void InvalidateCells(const TRect&, bool) override {}
  void SetRowHeaderLevel(int, int) override {}
  void LogUndo(const TRect& rect, std::string_view code, const TRect& area) override {
    undo.LogUndo(*this, rect, code, area);
  }
  void LogBoundsChange(const TRect& rect, TPoint cell, std::string_view code) override {
    undo.LogBoundsChange(rect, cell, code);
  }

  // -- IFastRangeHost --
  TFastRow* RowAt(int row) override;
  int GetMaxCol() const override { return static_cast<int>(cols.size()); }
  int GetColWidth(int col) const override;
  TFastStyleList& GetStyles() override { return styles; }
  bool IsUpdating() const override { return updating > 0; }
  bool IsCellInFullBands(TPoint) const override { return false; }
  TCanvas& GetCanvas() override { return canvas; }
  std::unique_ptr<TCanvas> CreateMeasureCanvas() override {
    return std::make_unique<TRecordingCanvas>();
  }
  TPixelRect GetEditorRect(const TRect&) override { return TPixelRect{}; }

  // -- IFastGridXMLHost --
  std::string GetGridId() const override { return id; }
  int GetMaxRow() const override { return static_cast<int>(rows.size()); }
  void SetSize(TPoint size) override;
  TFastCol& GetCol(int col) override { return *cols.at(static_cast<size_t>(col - 1)); }
  TFastRow& GetRow(int row) override { return *rows.at(static_cast<size_t>(row - 1)); }
  int GetDefaultRowHeight() const override { return defaultRowHeight; }
  void SetDefaultRowHeight(int height) override { defaultRowHeight = height; }
  void SetDefaultColWidth(int width) override { defaultColWidth = width; }
  int GetPageWidth() const override { return pageWidth; }
  int GetPageHeight() const override { return pageHeight; }
  void SetPageWidth(int pixels) override { pageWidth = pixels; }
  void SetPageHeight(int pixels) override { pageHeight = pixels; }
  int GetVersion() const override { return version; }
  void SetVersion(int value) override { version = value; }
  const std::vector<TRect>& GetZones() const override { return zones; }
  void AddZone(const TRect& zone) override;
  void SetLoading(bool value) override;
  void RemoveRanges(const TRect& rect) override;
  void BeginUpdate() override { ++updating; }
  void EndUpdate() override {
    if (updating > 0 && --updating == 0) calls.push_back("repaint all");
  }
  void SuspendUndo() override { undo.SuspendUndo(); }
  void ResumeUndo() override { undo.ResumeUndo(); }
  bool IsColSaved(int col) override;
  bool IsRowSaved(int row) override;
  void WriteRootAttrs(std::string& text) override { text = rootAttrs; }
  void ReadRootAttrs(const IXMLAttrs& attrs, int parts) override;
  void WriteExtraXML(TStream& stream, const TRect& rect, bool all) override;
  std::unique_ptr<TGridXMLParser> CreateXMLParser(int parts, TPoint cell) override;
  void UpdateView() override { calls.push_back("update view"); }
  void UpdatePageBreaks(int fromRow) override {
    calls.push_back("page breaks " + std::to_string(fromRow));
  }
  void AfterLoad(const TRect& rect) override { calls.push_back("after load " + Text(rect)); }
  void InvalidateLoaded(const TRect& rect) override { calls.push_back("repaint " + Text(rect)); }

  static std::string Text(const TRect& r);

  std::string id = "{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}";
  int defaultColWidth = 64;
  int defaultRowHeight = 24;
  int pageWidth = 680;
  int pageHeight = 1047;
  int version = 1;
  bool loading = false;
  int updating = 0;
  bool destroying = false;
  std::vector<TRect> zones;
  std::vector<std::unique_ptr<TFastCol>> cols;
  std::vector<TFastRow*> rows;
  TFastStyleList styles;
  TRecordingCanvas canvas;
  TFastUndoLog undo;

  // Extension points as a derived grid would use them.
  std::vector<int> unsavedCols;
  std::vector<int> unsavedRows;
  std::string rootAttrs;
  std::string extraXML;
  std::string readRootAttr;  // the attribute ReadRootAttrs looks for
  std::function<std::unique_ptr<TGridXMLParser>(TTestGrid&, int, TPoint)> parserFactory;
  std::vector<std::string> calls;
};

}  // namespace tarq
