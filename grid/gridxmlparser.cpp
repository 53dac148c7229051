// Reading of the grid's XML documents.
#include "grid/gridxmlparser.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/saxattrs.h"
#include "grid/dimension.h"
#include "grid/gridxmlhost.h"
#include "grid/loadparts.h"
#include "grid/range.h"
#include "grid/screenppi.h"
#include "grid/style.h"
#include "platform/streams.h"
#include "platform/sysutils.h"
#include "platform/xmlerror.h"

namespace tarq {

namespace {

// Pixel sizes, paddings and font heights beyond this are no form's: they
// only serve to overflow the arithmetic of layout and drawing.
constexpr int kMaxPixels = 32767;
// Rows are many more: the heights of the largest grid's rows must add up
// within 32 bits, with room to spare for headers and margins.
constexpr int kMaxRowHeight = 2047;
static_assert(int64_t{kMaxGridRows} * kMaxRowHeight < INT32_MAX - 65536);
static_assert(int64_t{kMaxGridCols} * kMaxPixels < INT32_MAX - 65536);
constexpr int kMaxPpi = 10000;
// Header rows and frozen columns keep five levels each way.
constexpr int kMaxHeaderLevel = 5;

[[noreturn]] void Refuse(const std::string& message) { TGridXMLParser::Refuse(message); }

int Bounded(const IXMLAttrs& attrs, const char* name, int defaultValue, int low, int high) {
  return TGridXMLParser::Bounded(attrs, name, defaultValue, low, high);
}

void BoundedPixels(const IXMLAttrs& attrs, const char* name) {
  Bounded(attrs, name, 0, -kMaxPixels, kMaxPixels);
}

// A size saved at filePpi, at the screen's resolution, refused outside
// low..high: the bounds hold for the size the grid will use.
int BoundedRescaled(const IXMLAttrs& attrs, const char* name, int defaultValue, int low, int high,
                    int filePpi) {
  const int value = attrs.GetInteger(name, defaultValue);
  // A value beyond this would overflow the rescaling; at any resolution the
  // document may give it lies far beyond the bounds.
  const int most = INT32_MAX / ScreenPixelsPerInch();
  const int64_t rescaled = value < -most ? INT32_MIN : value > most ? INT32_MAX : RescaleFromFile(value, filePpi);
  if (rescaled < low || rescaled > high)
    Refuse(std::string(name) + "=\"" + IntToStr(value) + "\" at " + IntToStr(filePpi) +
           " pixels per inch lies outside " + IntToStr(low) + " to " + IntToStr(high) +
           " pixels at " + IntToStr(ScreenPixelsPerInch()));
  return static_cast<int>(rescaled);
}

void CheckStyle(const IXMLAttrs& attrs) {
  static constexpr const char* kBytes[] = {
      "border_left", "border_top", "border_right", "border_bottom", "halign",
      "valign",      "font_charset", "font_pitch"};
  static constexpr const char* kPixels[] = {"span_left", "span_top",    "span_right",
                                            "span_bottom", "font_height", "font_size"};
  for (const char* name : kBytes) Bounded(attrs, name, 0, 0, 255);
  for (const char* name : kPixels) BoundedPixels(attrs, name);
  Bounded(attrs, "font_ppi", ScreenPixelsPerInch(), 1, kMaxPpi);
}


// A column or row number of the document as the grid's: the number plus
// offset - 1, refused outside 1..count.
int GridIndex(const IXMLAttrs& attrs, const char* name, int offset, int count, const char* what) {
  const int64_t index = int64_t{attrs.GetInteger(name, 1)} + offset - 1;
  if (index < 1 || index > count)
    Refuse(std::string(name) + " " + IntToStr(index) + " lies outside the grid's " +
           IntToStr(count) + " " + what);
  return static_cast<int>(index);
}

}  // namespace

void TGridXMLParser::Refuse(const std::string& message) {
  throw EXmlError("The grid document is damaged: " + message);
}

int TGridXMLParser::Bounded(const IXMLAttrs& attrs, const char* name, int defaultValue, int low,
                            int high) {
  const int value = attrs.GetInteger(name, defaultValue);
  if (value < low || value > high)
    Refuse(std::string(name) + "=\"" + IntToStr(value) + "\" lies outside " + IntToStr(low) +
           " to " + IntToStr(high));
  return value;
}

TGridXMLParser::TGridXMLParser(IFastGridXMLHost& grid, int parts, TPoint cell)
    : Grid(grid), Parts(parts), Cell(cell) {}

TGridXMLParser::TGridXMLParser(IFastGridXMLHost& grid, int parts, TStream* stream, TPoint cell)
    : TGridXMLParser(grid, parts, cell) {
  SetStream(stream);
}

TGridXMLParser::TGridXMLParser(IFastGridXMLHost& grid, int parts, std::string_view text,
                               TPoint cell)
    : TGridXMLParser(grid, parts, cell) {
  SetXMLText(text);
}

void TGridXMLParser::ExtraElementStart(const std::string&, TAttrList&) {}
void TGridXMLParser::ExtraElementEnd(const std::string&) {}
void TGridXMLParser::ExtraText(const std::string&) {}

void TGridXMLParser::Reset() {
  sawRoot_ = false;
  stopped_ = false;
  afterCells_ = false;
  filePpi_ = ScreenPixelsPerInch();
  place_ = TFragmentPlacement();
  styleMap_.assign(1, 0);
  current_ = nullptr;
  loaded_.clear();
}

void TGridXMLParser::Run() {
  // Reading an address inside a compiled-help file rewrites the file name;
  // the next pass needs the address again.
  const std::string fileName = FileName();
  Reset();
  try {
    ParseStrict();
  } catch (...) {
    if (!fileName.empty()) SetFileName(fileName);
    throw;
  }
  if (!fileName.empty()) SetFileName(fileName);
  if (!sawRoot_) Refuse("it has no fastgrid element");
}

void TGridXMLParser::CheckDocument(TPoint gridSize) {
  const int64_t start = Stream() != nullptr ? Stream()->Position() : 0;
  checking_ = true;
  checkSize_ = gridSize;
  reach_ = TPoint{0, 0};
  try {
    Run();
    // Where the document lands once the ends its root leaves out are known.
    place_ = PlaceFragment(span_, Cell, checkSize_, reach_);
  } catch (...) {
    checking_ = false;
    throw;
  }
  checking_ = false;
  checked_ = true;
  if (Stream() != nullptr) Stream()->SetPosition(start);
}

void TGridXMLParser::GetLoadedRect(TRect& rect) {
  if (!checked_) CheckDocument(TPoint{Grid.GetMaxCol(), Grid.GetMaxRow()});
  if (Parts == 0) {
    // The check has read all there is to read: the rectangle and the version.
    Grid.SetVersion(version_);
  } else {
    Run();
  }
  rect = place_.Loaded;
}

void TGridXMLParser::StartElement(const std::string& name, TAttrList& list) {
  if (stopped_) return;
  TSaxAttrs attrs(list);
  if (!sawRoot_) {
    if (name != "fastgrid") Refuse("its root is <" + name + ">, not <fastgrid>");
    sawRoot_ = true;
    ReadRoot(attrs);
    return;
  }
  if (checking_ && !afterCells_) Reach(name, attrs);
  if (afterCells_) {
    if (name == "zone") {
      if (!checking_)
        Grid.AddZone(TRect{attrs.GetInteger("left", 1), attrs.GetInteger("top", 1),
                           attrs.GetInteger("right", 1), attrs.GetInteger("bottom", 1)});
    } else if (!checking_) {
      ExtraElementStart(name, list);
    }
    return;
  }
  if (name == "row") {
    if (Parts & gpRows) ReadRow(attrs);
  } else if (name == "col") {
    if (Parts & gpCols) ReadCol(attrs);
  } else if (name == "style") {
    if ((Parts & gpCells) && (Parts & gpStyles)) ReadStyle(attrs);
  } else if (name == "cell") {
    if (Parts & gpCells) ReadCell(attrs);
  }
}

void TGridXMLParser::EndElement(const std::string& name) {
  if (stopped_) return;
  if (afterCells_) {
    if (!checking_) ExtraElementEnd(name);
  } else if (name == "cell") {
    current_ = nullptr;
  } else if (name == "cells") {
    afterCells_ = true;
  }
}

void TGridXMLParser::Characters(const std::string& text) {
  if (stopped_ || checking_) return;
  if (afterCells_) {
    ExtraText(text);
  } else if (current_ != nullptr) {
    TFastRange* range = current_;
    current_ = nullptr;
    range->SetText(text);
  }
}

void TGridXMLParser::ReadRoot(const IXMLAttrs& attrs) {
  version_ = attrs.GetInteger("version", 1);
  if (!checking_) Grid.SetVersion(version_);
  if (Parts != 0) {
    filePpi_ = Bounded(attrs, "pixels_per_inch", ScreenPixelsPerInch(), 1, kMaxPpi);
    if (Parts & gpRowSizes) {
      const int rowHeight = BoundedRescaled(attrs, "row_height", 24, 0, kMaxRowHeight, filePpi_);
      const int pageHeight = BoundedRescaled(attrs, "page_height", 0, 0, kMaxPixels, filePpi_);
      if (!checking_) {
        Grid.SetDefaultRowHeight(rowHeight);
        Grid.SetPageHeight(pageHeight);
      }
    }
    if (Parts & gpColSizes) {
      const int colWidth = BoundedRescaled(attrs, "col_width", 64, 0, kMaxPixels, filePpi_);
      const int pageWidth = BoundedRescaled(attrs, "page_width", 0, 0, kMaxPixels, filePpi_);
      if (!checking_) {
        Grid.SetDefaultColWidth(colWidth);
        Grid.SetPageWidth(pageWidth);
      }
    }
  }
  const TPoint size =
      checking_ ? checkSize_ : TPoint{Grid.GetMaxCol(), Grid.GetMaxRow()};
  span_ = TFragmentSpan::Read(attrs);
  // While the document is checked its missing ends are not known yet: it may
  // reach as far as the limits allow.
  place_ = PlaceFragment(span_, Cell, size,
                         checking_ ? std::nullopt : std::optional<TPoint>(reach_));
  if (Parts == 0) {
    // Only the rectangle is read; the check reads on to learn a missing end.
    if (!checking_ || span_.IsComplete()) stopped_ = true;
    return;
  }
  if (checking_) return;
  if (place_.GridSize != size) Grid.SetSize(place_.GridSize);
  Grid.ReadRootAttrs(attrs, Parts);
}

void TGridXMLParser::Reach(const std::string& name, const IXMLAttrs& attrs) {
  // Numbers count from 1 at the document's first column and row.
  const auto reach = [](int& most, int64_t number) {
    most = static_cast<int>(std::clamp<int64_t>(number, most, INT32_MAX));
  };
  if (name == "cell") {
    reach(reach_.X, int64_t{attrs.GetInteger("col", 1)} + attrs.GetInteger("colspan", 1) - 1);
    reach(reach_.Y, int64_t{attrs.GetInteger("row", 1)} + attrs.GetInteger("rowspan", 1) - 1);
  } else if (name == "col") {
    reach(reach_.X, attrs.GetInteger("id", 1));
  } else if (name == "row") {
    reach(reach_.Y, attrs.GetInteger("id", 1));
  }
}

int TGridXMLParser::GridCol(const IXMLAttrs& attrs, const char* name) const {
  return GridIndex(attrs, name, place_.Offset.X, place_.GridSize.X, "columns");
}

int TGridXMLParser::GridRow(const IXMLAttrs& attrs, const char* name) const {
  return GridIndex(attrs, name, place_.Offset.Y, place_.GridSize.Y, "rows");
}

void TGridXMLParser::ReadRow(const IXMLAttrs& attrs) {
  const int row = GridRow(attrs, "id");
  if (Parts & gpRowSizes) BoundedRescaled(attrs, "height", 0, -kMaxRowHeight, kMaxRowHeight, filePpi_);
  Bounded(attrs, "headers", 0, -kMaxHeaderLevel, kMaxHeaderLevel);
  if (!checking_) Grid.GetRow(row).ReadXMLAttrs(attrs, filePpi_, Parts);
}

void TGridXMLParser::ReadCol(const IXMLAttrs& attrs) {
  const int col = GridCol(attrs, "id");
  if (Parts & gpColSizes) BoundedRescaled(attrs, "width", 0, -kMaxPixels, kMaxPixels, filePpi_);
  Bounded(attrs, "level", 0, -kMaxHeaderLevel, kMaxHeaderLevel);
  if (!checking_) Grid.GetCol(col).ReadXMLAttrs(attrs, filePpi_, Parts);
}

void TGridXMLParser::ReadStyle(const IXMLAttrs& attrs) {
  CheckStyle(attrs);
  if (checking_) {
    styleMap_.push_back(0);
    return;
  }
  std::unique_ptr<TFastStyle> style = Grid.CreateStyle();
  style->Shared = true;
  style->ReadXMLAttrs(attrs, Parts);
  styleMap_.push_back(Grid.GetStyles().AddUniqueStyle(style.release(), true));
}

void TGridXMLParser::ReadCell(const IXMLAttrs& attrs) {
  const int left = GridCol(attrs, "col");
  const int top = GridRow(attrs, "row");
  const int colspan = Bounded(attrs, "colspan", 1, 1, place_.GridSize.X - left + 1);
  const int rowspan = Bounded(attrs, "rowspan", 1, 1, place_.GridSize.Y - top + 1);
  const int styleIndex =
      (Parts & gpStyles) ? Bounded(attrs, "style", 0, 0, static_cast<int>(styleMap_.size()) - 1) : 0;
  Bounded(attrs, "level", 0, INT16_MIN, INT16_MAX);
  Bounded(attrs, "view_level", 0, INT16_MIN, INT16_MAX);
  if (checking_) return;

  current_ = nullptr;
  const TRect rect{left, top, left + colspan - 1, top + rowspan - 1};
  TRect merged;
  Grid.GetMergedRect(TPoint{left, top}, merged);
  TFastRangeBase* found = Grid.FindRange(TPoint{merged.Left, merged.Top}, true);
  // A cell inside a range this document has already given is a leftover of
  // the merge; its own text must not overwrite the range's.
  if (found != nullptr && loaded_.contains(AsRange(found))) return;
  TFastRange* range = AsRange(Grid.ObtainRange(rect));
  loaded_.insert(range);
  if (Parts & gpStyles) range->SetStyle(Grid.GetStyles()[styleMap_[styleIndex]]);
  range->ReadXMLAttrs(attrs, place_.Offset, Parts);
  current_ = range;
}

}  // namespace tarq
