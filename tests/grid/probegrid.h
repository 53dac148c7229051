// A grid for tests of the grid control: it overrides the extension points
// the report grid overrides, each logging its call, makes columns, rows and
// styles of marked classes of its own, and reaches the cursor and selection
// the grid keeps for its derived classes.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "grid/dimension.h"
#include "grid/fastgrid.h"
#include "grid/gridxmlparser.h"
#include "grid/gridxmlwriter.h"
#include "grid/style.h"
#include "core/xmlattrs.h"
#include "platform/streams.h"
#include "tests/platform/recordingcanvas.h"

namespace tarq {

struct TMarkedCol : TFastCol {
  using TFastCol::TFastCol;
};
struct TMarkedRow : TFastRow {
  using TFastRow::TFastRow;
  int GetPrintHeaderKind() const override { return printHeaderKind; }
  int printHeaderKind = 0;
};
struct TMarkedStyle : TFastStyle {};

// A reader that notes the sections after the cells.
class TProbeParser : public TGridXMLParser {
 public:
  TProbeParser(IFastGridXMLHost& grid, int parts, TPoint cell, std::vector<std::string>& log)
      : TGridXMLParser(grid, parts, cell), log_(log) {}
  void ExtraElementStart(const std::string& name, TAttrList&) override { log_.push_back("extra " + name); }

 private:
  std::vector<std::string>& log_;
};

class TProbeGrid : public TFastGrid {
 public:
  TProbeGrid() { RemakeParts(); }
  ~TProbeGrid() override { FreeParts(); }

  // The calls logged since the last look.
  std::vector<std::string> Take() { return std::exchange(log, {}); }

  // The frame is the cursor's range.
  void SetCursorState(TPoint cursor, const TRect& selection) {
    cursor_ = cursor;
    selection_ = selection;
  }
  using TFastGrid::SetPrinting;

  std::unique_ptr<TFastCol> CreateCol() override { return std::make_unique<TMarkedCol>(*this); }
  std::unique_ptr<TFastRow> CreateRow() override { return std::make_unique<TMarkedRow>(*this); }
  std::unique_ptr<TFastStyle> CreateStyle() override { return std::make_unique<TMarkedStyle>(); }
  std::unique_ptr<TGridXMLParser> CreateXMLParser(int parts, TPoint cell) override {
    log.push_back("parser " + std::to_string(parts));
    return std::make_unique<TProbeParser>(*this, parts, cell, log);
  }
  void ColWidthsChanged() override { log.push_back("col widths"); }
  void UpdateView() override {
    log.push_back("update view");
    TFastGrid::UpdateView();
  }
  void VisitCell(int, int, uint16_t, const TPixelRect&) override { ++visits; }
  void AfterLoad(const TRect& rect) override {
    log.push_back("after load " + std::to_string(rect.Right) + "x" + std::to_string(rect.Bottom));
  }
  void ReadRootAttrs(const IXMLAttrs& attrs, int) override {
    log.push_back("root attr " + attrs.GetValue("probe", "-"));
  }
  void WriteRootAttrs(std::string& text) override { text = " probe=\"yes\""; }
  void WriteExtraXML(TStream& stream, const TRect&, bool) override {
    WriteGridXML(stream, "<probe/>\r\n");
  }
  bool IsColSaved(int col) override { return col != unsavedCol; }
  int GetPrintRowHeight(int row) override {
    return printRowHeight > 0 ? printRowHeight : TFastGrid::GetPrintRowHeight(row);
  }

  std::vector<std::string> log;
  int visits = 0;
  int unsavedCol = 0;
  int printRowHeight = 0;
};

// SaveFragment of rect as the document's bytes.
inline std::string SavedText(TFastGrid& grid, const TRect& rect, bool all = true) {
  TMemoryStream stream;
  grid.SaveFragment(stream, rect, all);
  return std::string(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

}  // namespace tarq
