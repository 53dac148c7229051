// The small grid model of the grid XML and undo tests.
#include "tests/grid/testgrid.h"

#include <algorithm>
#include <set>

#include "core/xmlattrs.h"
#include "grid/gridxmlwriter.h"
#include "grid/undoreplay.h"

namespace tarq {

namespace {

TFastRange* AsRange(TFastRangeBase* range) { return static_cast<TFastRange*>(range); }

bool Intersects(const TRect& a, const TRect& b) {
  return a.Left <= b.Right && b.Left <= a.Right && a.Top <= b.Bottom && b.Top <= a.Bottom;
}

TRect Union(const TRect& a, const TRect& b) {
  return TRect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
               std::max(a.Bottom, b.Bottom)};
}

}  // namespace

TTestGrid::TTestGrid(int colCount, int rowCount) : styles(std::make_unique<TFastStyle>()) {
  SetSize(TPoint{colCount, rowCount});
}

TTestGrid::~TTestGrid() {
  destroying = true;
  while (!rows.empty()) {
    delete rows.back();
    rows.pop_back();
  }
  cols.clear();
}

std::string TTestGrid::Text(const TRect& r) {
  return std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) +
         "," + std::to_string(r.Bottom);
}

std::string TTestGrid::Image() {
  std::string out = "size " + std::to_string(GetMaxCol()) + "x" + std::to_string(GetMaxRow()) +
                    " cell " + std::to_string(defaultColWidth) + "x" +
                    std::to_string(defaultRowHeight) + " page " + std::to_string(pageWidth) + "x" +
                    std::to_string(pageHeight) + " version " + std::to_string(version) + "\n";
  for (const auto& col : cols)
    out += "col " + std::to_string(col->Index) + " width " + std::to_string(col->Width) +
           " visible " + col->VisibleText + " level " + std::to_string(col->Level) + "\n";
  TFastStyle fresh;
  std::string look;
  for (const TFastRow* row : rows) {
    out += "row " + std::to_string(row->Index) + " height " + std::to_string(row->Height) +
           " visible " + row->VisibleText + " print " + std::to_string(row->PrintFlag) +
           " headers " + std::to_string(row->HeaderLevel) + " break " +
           std::to_string(row->PageBreak) + " lists";
    // In column order: a range taken back by undo is listed again at the end
    // of its rows, which changes nothing while ranges do not overlap.
    std::vector<TFastRange*> listed;
    for (TFastRangeBase* range : row->Ranges) listed.push_back(AsRange(range));
    std::stable_sort(listed.begin(), listed.end(), [](TFastRange* a, TFastRange* b) {
      return a->Rect.Left != b->Rect.Left ? a->Rect.Left < b->Rect.Left : a->Rect.Top < b->Rect.Top;
    });
    for (TFastRange* range : listed) out += " [" + Text(range->Rect) + "]";
    out += "\n";
    for (TFastRange* range : listed) {
      if (range->Rect.Top != row->Index) continue;
      range->GetStyle().WriteXMLAttrs(0, fresh, look);
      out += "  range " + Text(range->Rect) + " \"" + range->GetText() + "\" level " +
             std::to_string(range->GetLevel()) + " view " + std::to_string(range->GetViewLevel()) +
             " look" + look + "\n";
    }
  }
  for (const TRect& zone : zones) out += "zone " + Text(zone) + "\n";
  return out;
}

TFastRange* TTestGrid::At(int col, int row) { return AsRange(FindRange(TPoint{col, row}, true)); }

TFastRange* TTestGrid::Put(const TRect& rect, std::string_view text) {
  TFastRange* range = AsRange(ObtainRange(rect));
  range->SetText(text);
  return range;
}

void TTestGrid::Restyle(TFastRange& range, const std::function<void(TFastStyle&)>& change) {
  TFastStyle* own = range.GetOwnStyle();
  change(*own);
  own->Changed();
}

std::string TTestGrid::Save(bool all) { return Save(TRect{1, 1, GetMaxCol(), GetMaxRow()}, all); }

std::string TTestGrid::Save(const TRect& rect, bool all) {
  TMemoryStream stream;
  SaveGridFragment(*this, stream, rect, all);
  return std::string(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

std::vector<std::string> TTestGrid::TakeCalls() {
  std::vector<std::string> out;
  out.swap(calls);
  return out;
}

TFastRow* TTestGrid::RowAt(int row) {
  return row >= 1 && row <= GetMaxRow() ? rows[static_cast<size_t>(row - 1)] : nullptr;
}

int TTestGrid::GetColWidth(int col) const {
  const TFastCol& c = *cols.at(static_cast<size_t>(col - 1));
  if (!c.GetVisible()) return 0;
  return c.Width > 0 ? c.Width : defaultColWidth;
}

TFastRangeBase* TTestGrid::FindRange(TPoint cell, bool exact) {
  TFastRow* row = RowAt(cell.Y);
  if (row == nullptr || cell.X < 1 || cell.X > GetMaxCol()) return nullptr;
  for (TFastRangeBase* range : row->Ranges) {
    const TRect& r = range->Rect;
    if (r.Left == cell.X && r.Top == cell.Y) return range;
    if (!exact && r.Left <= cell.X && cell.X <= r.Right) return range;
  }
  return nullptr;
}

void TTestGrid::GetMergedRect(TPoint cell, TRect& rect) {
  rect = TRect{cell.X, cell.Y, cell.X, cell.Y};
  if (TFastRow* row = RowAt(cell.Y))
    for (TFastRangeBase* range : row->Ranges)
      if (range->Rect.Left <= cell.X && cell.X <= range->Rect.Right) {
        rect = range->Rect;
        return;
      }
}

TFastRangeBase* TTestGrid::ObtainRange(const TRect& rect) {
  TRect merged;
  GetMergedRect(TPoint{rect.Left, rect.Top}, merged);
  if (TFastRange* range = AsRange(FindRange(TPoint{merged.Left, merged.Top}, true))) {
    range->SetRect(Union(range->Rect, rect));
    return range;
  }
  return new TARange(*this, rect);
}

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
  for (const TRect& z : zones)
    if (Intersects(z, zone)) return;
  zones.push_back(zone);
}

void TTestGrid::SetLoading(bool value) {
  loading = value;
  calls.push_back(value ? "loading" : "loaded");
}

TRect TTestGrid::ExpandToRanges(const TRect& rect) {
  TRect result = rect;
  for (;;) {
    const TRect clamped{std::max(result.Left, 1), std::max(result.Top, 1),
                        std::min(result.Right, GetMaxCol()), std::min(result.Bottom, GetMaxRow())};
    TRect grown = result;
    for (int c = clamped.Left; c <= clamped.Right; ++c)
      for (int r = clamped.Top; r <= clamped.Bottom; ++r) {
        TRect merged;
        GetMergedRect(TPoint{c, r}, merged);
        grown = Union(grown, merged);
      }
    if (grown == result) return result;
    result = grown;
  }
}

void TTestGrid::RemoveRanges(const TRect& rect) {
  LogUndo(ExpandToRanges(rect), "RC", ExpandToRanges(rect));
  std::vector<TFastRangeBase*> doomed;
  for (int r = std::max(rect.Top, 1); r <= std::min(rect.Bottom, GetMaxRow()); ++r)
    for (TFastRangeBase* range : GetRow(r).Ranges)
      if (range->Rect.Left >= rect.Left && range->Rect.Right <= rect.Right &&
          std::find(doomed.begin(), doomed.end(), range) == doomed.end())
        doomed.push_back(range);
  for (TFastRangeBase* range : doomed) delete range;
}

bool TTestGrid::IsColSaved(int col) {
  return std::find(unsavedCols.begin(), unsavedCols.end(), col) == unsavedCols.end();
}

bool TTestGrid::IsRowSaved(int row) {
  return std::find(unsavedRows.begin(), unsavedRows.end(), row) == unsavedRows.end();
}

void TTestGrid::ReadRootAttrs(const IXMLAttrs& attrs, int parts) {
  if (!readRootAttr.empty())
    calls.push_back("root " + readRootAttr + "=" + attrs.GetValue(readRootAttr, "") + " parts " +
                    std::to_string(parts));
}

void TTestGrid::WriteExtraXML(TStream& stream, const TRect&, bool) {
  WriteGridXML(stream, extraXML);
}

std::unique_ptr<TGridXMLParser> TTestGrid::CreateXMLParser(int parts, TPoint cell) {
  if (parserFactory) return parserFactory(*this, parts, cell);
  return std::make_unique<TGridXMLParser>(*this, parts, cell);
}

void TTestGrid::ApplyUndo(TUndoStream* record, const std::string& code, const TRect& rect) {
  undone.push_back(code);
  if (beforeApply) beforeApply(*this, code);
  ApplyFastUndo(*this, record, code, rect);
}

void TTestGrid::ShiftRanges(int col, int row, int rowDelta, int colDelta) {
  for (int c = std::max(col, 1); c <= GetMaxCol(); ++c) cols[static_cast<size_t>(c - 1)]->Index = c;
  for (int r = std::max(row, 1); r <= GetMaxRow(); ++r) rows[static_cast<size_t>(r - 1)]->Index = r;
  std::set<TFastRangeBase*> visited;
  std::vector<TFastRangeBase*> doomed;
  for (int r = std::max(row, 1); r <= GetMaxRow(); ++r) {
    const std::vector<TFastRangeBase*>& list = GetRow(r).Ranges;
    for (size_t i = list.size(); i-- > 0;) {
      TFastRangeBase* range = list[i];
      if (!visited.insert(range).second) continue;
      TRect& rect = range->Rect;
      if (colDelta != 0) {
        if (rect.Left >= col) rect.Left = rect.Left <= col - colDelta - 1 ? col : rect.Left + colDelta;
        if (rect.Right >= col) rect.Right += colDelta;
      }
      if (rect.Left <= 0) rect.Left = 1;
      if (rect.Right < rect.Left || rect.Left > GetMaxCol()) {
        doomed.push_back(range);
        continue;
      }
      if (rowDelta != 0) {
        if (rect.Top >= row) rect.Top += rowDelta;
        if (rect.Bottom >= row) rect.Bottom += rowDelta;
      }
    }
  }
  for (TFastRangeBase* range : doomed) delete range;
}

void TTestGrid::InsertCols(int col, int count) {
  if (col > GetMaxCol()) {
    SetSize(TPoint{GetMaxCol() + count, GetMaxRow()});
    return;
  }
  undo.LogUndoRect(TRect{col, col + count - 1, 0, 0}, "CI");
  for (int i = 0; i < count; ++i)
    cols.insert(cols.begin() + (col - 1), std::make_unique<TFastCol>(*this));
  ShiftRanges(col, 1, 0, count);
}

void TTestGrid::InsertRows(int row, int count) {
  if (row > GetMaxRow()) {
    SetSize(TPoint{GetMaxCol(), GetMaxRow() + count});
    return;
  }
  undo.LogUndoRect(TRect{row, row + count - 1, 0, 0}, "RI");
  for (int i = 0; i < count; ++i) {
    TFastRow* at = rows[static_cast<size_t>(row - 1)];
    auto* fresh = new TFastRow(*this);
    fresh->Index = row;
    fresh->Assign(*at, false);
    for (TFastRangeBase* range : at->Ranges)
      if (range->Rect.Top < row && range->Rect.Bottom >= row) fresh->Ranges.push_back(range);
    rows.insert(rows.begin() + (row - 1), fresh);
  }
  ShiftRanges(1, row, count, 0);
}

void TTestGrid::DeleteCols(int from, int to) {
  from = std::clamp(from, 1, GetMaxCol());
  to = std::clamp(to, 1, GetMaxCol());
  if (to < from) std::swap(from, to);
  undo.BeginUndoGroup();
  LogUndo(TRect{from, to - from + 1, 0, 0}, "CD", ExpandToRanges(TRect{from, 1, to, GetMaxRow()}));
  cols.erase(cols.begin() + (from - 1), cols.begin() + to);
  undo.EndUndoGroup();
  ShiftRanges(from, 1, 0, -(to - from + 1));
}

void TTestGrid::DeleteRows(int from, int to) {
  from = std::clamp(from, 1, GetMaxRow());
  to = std::clamp(to, 1, GetMaxRow());
  if (to < from) std::swap(from, to);
  undo.BeginUndoGroup();
  LogUndo(TRect{from, to - from + 1, 0, 0}, "RD", ExpandToRanges(TRect{1, from, GetMaxCol(), to}));
  for (int r = to; r >= from; --r) {
    delete rows[static_cast<size_t>(r - 1)];
    rows.erase(rows.begin() + (r - 1));
  }
  undo.EndUndoGroup();
  ShiftRanges(1, from, -(to - from + 1), 0);
}

void TTestGrid::SplitCells(const TRect& area, bool expand) {
  LogUndo(area, "CS", area);
  undo.SuspendUndo();
  const TRect rect = expand ? ExpandToRanges(area) : area;
  ObtainRange(rect);
  std::vector<TFastRange*> meeting;
  for (int r = rect.Top; r <= rect.Bottom; ++r)
    for (TFastRangeBase* range : GetRow(r).Ranges)
      if (Intersects(range->Rect, rect) &&
          std::find(meeting.begin(), meeting.end(), range) == meeting.end())
        meeting.push_back(AsRange(range));
  for (TFastRange* range : meeting)
    range->SetRect(TRect{range->Rect.Left, range->Rect.Top, range->Rect.Left, range->Rect.Top});
  undo.ResumeUndo();
}

void TTestGrid::MergeCells(const TRect& area) {
  const TRect rect = ExpandToRanges(area);
  LogUndo(rect, "CM", rect);
  TFastRange* kept = AsRange(ObtainRange(rect));
  std::vector<TFastRangeBase*> doomed;
  for (int r = rect.Top; r <= rect.Bottom; ++r)
    for (TFastRangeBase* range : GetRow(r).Ranges)
      if (range != kept && range->Rect.Top == r && range->Rect.Left >= rect.Left &&
          range->Rect.Left <= rect.Right)
        doomed.push_back(range);
  for (TFastRangeBase* range : doomed) delete range;
}

void TTestGrid::SetColWidth(int col, int width) {
  undo.LogUndoRect(TRect{col, GetCol(col).Width, 0, 0}, "CW");
  GetCol(col).Width = width;
}

void TTestGrid::SetRowHeight(int row, int height) {
  TFastRow& r = GetRow(row);
  const int current = r.GetHeight() != 0 ? r.GetHeight() : defaultRowHeight;
  if (height == current) return;
  undo.LogUndoRect(TRect{row, r.GetHeight(), 0, 0}, "RH");
  r.SetHeight(height);
}

void TTestGrid::SetColVisible(int col, bool visible) {
  TFastCol& c = GetCol(col);
  if (c.GetVisible() == visible) return;
  undo.LogUndoRect(TRect{col, c.GetVisible() ? 1 : 0, 0, 0}, "CV");
  c.SetVisible(visible);
}

void TTestGrid::SetRowVisibility(int row, const std::string& text) {
  TFastRow& r = GetRow(row);
  if (r.VisibleText == text) return;
  LogUndo(TRect{1, row, 1, row}, "RV", TRect{1, row, 1, row});
  r.VisibleText = text;
}

}  // namespace tarq
