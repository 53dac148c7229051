// What the grid's XML writer and reader ask of the grid they write from or
// read into, beyond what its cell ranges ask: its sizes, columns, rows and
// zones, and the extension points through which a derived grid adds root
// attributes and sections of its own and chooses its reader. The grid
// implements this; tests use a small model of their own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "grid/rangehost.h"
#include "grid/rect.h"

namespace tarq {

class IXMLAttrs;
class TFastCol;
class TFastRow;
class TGridXMLParser;
class TStream;

class IFastGridXMLHost : public IFastRangeHost {
 public:
  // The grid's GUID in its braced upper-case text form.
  virtual std::string GetGridId() const = 0;

  virtual int GetMaxRow() const = 0;
  // Frees columns and rows from the end, or appends new ones, until there
  // are size.X columns and size.Y rows.
  virtual void SetSize(TPoint size) = 0;
  // Numbers from 1; a number outside the grid raises.
  virtual TFastCol& GetCol(int col) = 0;
  virtual TFastRow& GetRow(int row) = 0;

  virtual int GetDefaultRowHeight() const = 0;
  virtual void SetDefaultRowHeight(int height) = 0;
  virtual void SetDefaultColWidth(int width) = 0;
  // The printable page in unzoomed pixels.
  virtual int GetPageWidth() const = 0;
  virtual int GetPageHeight() const = 0;
  virtual void SetPageWidth(int pixels) = 0;
  virtual void SetPageHeight(int pixels) = 0;
  // The format version of the last document loaded.
  virtual int GetVersion() const = 0;
  virtual void SetVersion(int version) = 0;

  // Highlighted areas in absolute cell coordinates.
  virtual const std::vector<TRect>& GetZones() const = 0;
  // Adds zone unless an existing one intersects it.
  virtual void AddZone(const TRect& zone) = 0;

  // Set while a fragment is being read into the grid.
  virtual void SetLoading(bool loading) = 0;
  // Frees every range whose columns lie within rect's, in rect's rows.
  virtual void RemoveRanges(const TRect& rect) = 0;
  // Repaints wait until the outermost EndUpdate.
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  // Nothing is logged for undo while suspended; pairs nest.
  virtual void SuspendUndo() = 0;
  virtual void ResumeUndo() = 0;

  // Extension points of derived grids. Columns and rows answered false are
  // left out of documents written without "all".
  virtual bool IsColSaved(int col) = 0;
  virtual bool IsRowSaved(int row) = 0;
  // Extra root attributes, each as ` name="value"`, values escaped.
  virtual void WriteRootAttrs(std::string& text) = 0;
  virtual void ReadRootAttrs(const IXMLAttrs& attrs, int parts) = 0;
  // Sections of a derived grid, written before the end tag of the root.
  virtual void WriteExtraXML(TStream& stream, const TRect& rect, bool all) = 0;
  // The reader of this grid's documents (a derived grid reads its own
  // sections with a derived reader); it still needs its source.
  virtual std::unique_ptr<TGridXMLParser> CreateXMLParser(int parts, TPoint cell) = 0;

  // What follows a load of anything but the rectangle alone.
  virtual void UpdateView() = 0;
  virtual void UpdatePageBreaks(int fromRow) = 0;
  virtual void AfterLoad(const TRect& rect) = 0;
  // Repaints the loaded cells, the frozen header strips and the row and
  // column headers.
  virtual void InvalidateLoaded(const TRect& rect) = 0;

 protected:
  ~IFastGridXMLHost() = default;
};

}  // namespace tarq
