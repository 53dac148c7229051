// The small grid model of the grid XML and undo tests.
#include "tests/grid/testgrid.h"

#include <algorithm>

#include "core/xmlattrs.h"
#include "grid/cellrect.h"
#include "grid/gridxmlwriter.h"
#include "grid/rangelists.h"

namespace tarq {

// The style list starts with a fresh default look, and SetSize fills the 1-based columns and rows.
TTestGrid::TTestGrid(int colCount, int rowCount) : styles(std::make_unique<TFastStyle>()) {
  SetSize(TPoint{colCount, rowCount});
}

TTestGrid::~TTestGrid() {
  // destroying is set first so that IsDestroying answers true while the rows are deleted. Rows are
  // raw pointers owned here and are freed back to front, before the columns.
  destroying = true;
  while (!rows.empty()) {
    delete rows.back();
    rows.pop_back();
  }
  cols.clear();
}

// The image lists the sizes, then every column, then every row with its ranges, then the zones, so
// that two grid states can be compared as text.
std::string GridImage(IFastGridXMLHost& grid) {
  std::string out = "size " + std::to_string(grid.GetMaxCol()) + "x" +
                    std::to_string(grid.GetMaxRow()) + " cell " +
                    std::to_string(grid.GetDefaultColWidth()) + "x" +
                    std::to_string(grid.GetDefaultRowHeight()) + " page " +
                    std::to_string(grid.GetPageWidth()) + "x" + std::to_string(grid.GetPageHeight()) +
                    " version " + std::to_string(grid.GetVersion()) + "\n";
  for (int c = 1; c <= grid.GetMaxCol(); ++c) {
    const TFastCol* col = &grid.GetCol(c);
    out += "col " + std::to_string(col->Index) + " width " + std::to_string(col->Width) +
           " visible " + col->VisibleText + " level " + std::to_string(col->Level) + "\n";
  }
  // Each range's look is written against a fresh default style, so only what differs from the
  // default shows. look is overwritten on each write.
  TFastStyle fresh;
  std::string look;
  for (int r = 1; r <= grid.GetMaxRow(); ++r) {
    const TFastRow* row = &grid.GetRow(r);
    out += "row " + std::to_string(row->Index) + " height " + std::to_string(row->Height) +
           " visible " + row->VisibleText + " print " + std::to_string(row->PrintFlag) +
           " headers " + std::to_string(row->HeaderLevel) + " break " +
           std::to_string(row->PageBreak) + " lists";
    // Rows list their ranges in column order, but overlapping ranges of one
    // column (a document may hold them) in the order they came.
    std::vector<TFastRange*> listed;
    for (TFastRangeBase* range : row->Ranges) listed.push_back(AsRange(range));
    // Ordered by Left, then Top.
    std::stable_sort(listed.begin(), listed.end(), [](TFastRange* a, TFastRange* b) {
      return a->Rect.Left != b->Rect.Left ? a->Rect.Left < b->Rect.Left : a->Rect.Top < b->Rect.Top;
    });
    for (TFastRange* range : listed) out += " [" + TTestGrid::Text(range->Rect) + "]";
    out += "\n";
    for (TFastRange* range : listed) {
      // A range spanning several rows is listed under each of them but described once, under its
      // top row.
      if (range->Rect.Top != row->Index) continue;
      range->GetStyle().WriteXMLAttrs(0, fresh, look);
      out += "  range " + TTestGrid::Text(range->Rect) + " \"" + range->GetText() + "\" level " +
             std::to_string(range->GetLevel()) + " view " + std::to_string(range->GetViewLevel()) +
             " look" + look + "\n";
    }
  }
  for (const TRect& zone : grid.GetZones()) out += "zone " + TTestGrid::Text(zone) + "\n";
  return out;
}

std::string TTestGrid::Text(const TRect& r) {
  return std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) +
         "," + std::to_string(r.Bottom);
}

TFastRange* TTestGrid::At(int col, int row) { return AsRange(FindRange(TPoint{col, row}, true)); }

TFastRange* PutText(IFastGridXMLHost& grid, const TRect& rect, std::string_view text) {
  TFastRange* range = AsRange(grid.ObtainRange(rect));
  range->SetText(text);
  return range;
}

// The callback may write fields directly, which raises nothing, so Changed is called once
// afterwards.
void Restyle(TFastRange& range, const std::function<void(TFastStyle&)>& change) {
  TFastStyle* own = range.GetOwnStyle();
  change(*own);
  own->Changed();
}

// The whole grid is the rectangle from 1,1 to the last column and row.
std::string TTestGrid::Save(bool all) { return Save(TRect{1, 1, GetMaxCol(), GetMaxRow()}, all); }

std::string TTestGrid::Save(const TRect& rect, bool all) {
  TMemoryStream stream;
  SaveGridFragment(*this, stream, rect, all);
  // Copies the written bytes out of the memory stream, so the result does not depend on the
  // stream's lifetime.
  return std::string(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

std::vector<std::string> TTestGrid::TakeCalls() {
  std::vector<std::string> out;
  // Swapping hands the log back and leaves calls empty for the next look.
  out.swap(calls);
  return out;
}

TFastRow* TTestGrid::RowAt(int row) {
  // Rows are 1-based; a row outside 1..GetMaxRow gives nullptr instead of an out-of-range access.
  return row >= 1 && row <= GetMaxRow() ? rows[static_cast<size_t>(row - 1)] : nullptr;
}

int TTestGrid::GetColWidth(int col) const {
  const TFastCol& c = *cols.at(static_cast<size_t>(col - 1));
  // A hidden column measures 0. A width of 0 or less falls back to the default: Width 0 gives 64.
  if (!c.GetVisible()) return 0;
  return c.Width > 0 ? c.Width : defaultColWidth;
}

TFastRangeBase* TTestGrid::FindRange(TPoint cell, bool exact) {
  TFastRow* row = RowAt(cell.Y);
  // A cell outside the grid gives nullptr before the row is asked.
  if (row == nullptr || cell.X < 1 || cell.X > GetMaxCol()) return nullptr;
  return row->FindRange(cell, exact);
}

void TTestGrid::GetMergedRect(TPoint cell, TRect& rect) {
  // A cell under no range is its own one-cell rectangle. exact false finds a range covering the
  // cell, not only one starting there.
  rect = TRect{cell.X, cell.Y, cell.X, cell.Y};
  if (TFastRow* row = RowAt(cell.Y))
    if (TFastRangeBase* range = row->FindRange(cell, false)) rect = range->Rect;
}

// If rect's top-left cell lies in a range, that range grows to the union. Range 1,1,2,2 asked for
// 2,2,3,3 is found through its top-left cell 1,1 and becomes 1,1,3,3. Otherwise a new range is
// made over rect.
TFastRangeBase* TTestGrid::ObtainRange(const TRect& rect) {
  TRect merged;
  GetMergedRect(TPoint{rect.Left, rect.Top}, merged);
  if (TFastRange* range = AsRange(FindRange(TPoint{merged.Left, merged.Top}, true))) {
    range->SetRect(UnionRect(range->Rect, rect));
    return range;
  }
  return new TARange(*this, rect);
}

// Columns and rows get Index equal to the count after the push, so indices are 1-based and follow
// their position.
void TTestGrid::SetSize(TPoint size) {
  while (GetMaxCol() > size.X) cols.pop_back();
  while (GetMaxCol() < size.X) {
    cols.push_back(std::make_unique<TFastCol>(*this));
    cols.back()->Index = GetMaxCol();
  }
  while (GetMaxRow() > size.Y) {
    delete rows.back();
    rows.pop_back();
  }
  while (GetMaxRow() < size.Y) {
    rows.push_back(new TFastRow(*this));
    rows.back()->Index = GetMaxRow();
  }
}

void TTestGrid::AddZone(const TRect& zone) {
  // A zone that overlaps any zone already held is dropped; the first one added wins.
  for (const TRect& z : zones)
    if (RectsIntersect(z, zone)) return;
  zones.push_back(zone);
}

void TTestGrid::SetLoading(bool value) {
  loading = value;
  calls.push_back(value ? "loading" : "loaded");
}

void TTestGrid::RemoveRanges(const TRect& rect) {
  // The area grows to whole ranges touching rect and is logged for undo before any range is
  // deleted, so the log sees them intact.
  const TRect area = ExpandToRanges(*this, rect);
  LogUndo(area, "RC", area);
  for (TFastRangeBase* range : RangesWithin(*this, rect)) delete range;
}

bool TTestGrid::IsColSaved(int col) {
  // A column counts as saved unless a test listed it in unsavedCols; the same holds for rows
  // below.
  return std::find(unsavedCols.begin(), unsavedCols.end(), col) == unsavedCols.end();
}

bool TTestGrid::IsRowSaved(int row) {
  return std::find(unsavedRows.begin(), unsavedRows.end(), row) == unsavedRows.end();
}

void TTestGrid::ReadRootAttrs(const IXMLAttrs& attrs, int parts) {
  // Logs only when a test named an attribute to look for, with the parts that were asked for.
  if (!readRootAttr.empty())
    calls.push_back("root " + readRootAttr + "=" + attrs.GetValue(readRootAttr, "") + " parts " +
                    std::to_string(parts));
}

void TTestGrid::WriteExtraXML(TStream& stream, const TRect&, bool) {
  // extraXML is written whatever the rectangle and the all flag.
  WriteGridXML(stream, extraXML);
}

std::unique_ptr<TGridXMLParser> TTestGrid::CreateXMLParser(int parts, TPoint cell) {
  // A test can supply a derived parser through parserFactory; without one the plain parser is
  // used.
  if (parserFactory) return parserFactory(*this, parts, cell);
  return std::make_unique<TGridXMLParser>(*this, parts, cell);
}

}  // namespace tarq
