// The reader of the grid's XML documents ("fastgrid"): the geometry, styles,
// columns, rows, cells and zones of a grid or of a rectangle of it, placed
// at a chosen cell. Derived readers read the sections that derived grids
// write after the cells through the three Extra operations.
//
// A document is read twice: once to check it whole (well-formed, a
// "fastgrid" root, every number that sizes the grid or indexes into it
// within bounds) without touching the grid, then to apply it. A damaged
// document therefore raises EXmlError and leaves the grid as it was.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/saxparser.h"
#include "grid/fragmentplace.h"
#include "grid/rect.h"

namespace tarq {

class IFastGridXMLHost;
class IXMLAttrs;
class TFastRange;
class TStream;

class TGridXMLParser : public TCustomXmlScanner {
 public:
  // parts: the mask of grid/loadparts.h; cell: where the document's first
  // cell lands, (-1, -1) where it was saved, (0, 0) as the whole grid (which
  // then takes exactly the document's size). Nothing is read yet; the
  // source is set with SetStream, SetXMLText or SetFileName.
  TGridXMLParser(IFastGridXMLHost& grid, int parts, TPoint cell);
  // The same with the source given.
  TGridXMLParser(IFastGridXMLHost& grid, int parts, TStream* stream, TPoint cell);
  TGridXMLParser(IFastGridXMLHost& grid, int parts, std::string_view text, TPoint cell);

  // Checks the document against the grid as it would be at the root with
  // gridSize columns and rows, without changing the grid. Raises EXmlError.
  // A stream source is read back from where it stood.
  void CheckDocument(TPoint gridSize);
  // Checks the document against the grid's present size unless
  // CheckDocument ran, then reads it into the grid; returns the loaded
  // rectangle.
  void GetLoadedRect(TRect& rect);

  // An element that starts after the cells, other than a zone.
  virtual void ExtraElementStart(const std::string& name, TAttrList& attrs);
  // An element that ends after the cells (zones and the root included).
  virtual void ExtraElementEnd(const std::string& name);
  // Text after the cells.
  virtual void ExtraText(const std::string& text);

  // Raises the reader's error for a damaged document.
  [[noreturn]] static void Refuse(const std::string& message);
  // The attribute as an integer (defaultValue when absent or not a number),
  // refused outside low..high.
  static int Bounded(const IXMLAttrs& attrs, const char* name, int defaultValue, int low, int high);

  void StartElement(const std::string& name, TAttrList& attrs) override;
  void EndElement(const std::string& name) override;
  void Characters(const std::string& text) override;

 protected:
  // Where the document lands; valid once its root has been read.
  const TFragmentPlacement& Placement() const { return place_; }
  // The resolution the document's sizes were saved at.
  int FilePpi() const { return filePpi_; }
  // Set during the pass that checks the document without touching the grid.
  bool Checking() const { return checking_; }
  // The cells have ended: what follows is a derived grid's or a zone.
  bool AfterCells() const { return afterCells_; }

  IFastGridXMLHost& Grid;
  const int Parts;
  const TPoint Cell;

 private:
  void Reset();
  void Run();
  void ReadRoot(const IXMLAttrs& attrs);
  void ReadRow(const IXMLAttrs& attrs);
  void ReadCol(const IXMLAttrs& attrs);
  void ReadStyle(const IXMLAttrs& attrs);
  void ReadCell(const IXMLAttrs& attrs);
  // Notes how far the columns, rows and cells of the document reach.
  void Reach(const std::string& name, const IXMLAttrs& attrs);
  // A column or row number of the document as the grid's, checked.
  int GridCol(const IXMLAttrs& attrs, const char* name) const;
  int GridRow(const IXMLAttrs& attrs, const char* name) const;

  bool checking_ = false;
  bool checked_ = false;
  TPoint checkSize_;
  bool sawRoot_ = false;
  bool stopped_ = false;
  bool afterCells_ = false;
  int version_ = 1;
  int filePpi_ = 0;
  TFragmentSpan span_;
  TFragmentPlacement place_;
  // The columns and rows the document's elements reach (learnt while it is
  // checked): where its root gives no to_col or to_row, its last.
  TPoint reach_{0, 0};
  // Index of the document's style n in the grid's style list; entry 0 is 0.
  std::vector<int> styleMap_;
  TFastRange* current_ = nullptr;
  std::unordered_set<const TFastRange*> loaded_;
};

}  // namespace tarq
