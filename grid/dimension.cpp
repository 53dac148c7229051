// Columns and rows of a grid.
#include "grid/dimension.h"

#include <atomic>

#include "core/xmlattrs.h"
#include "grid/cellmodelhost.h"
#include "grid/loadparts.h"
#include "grid/rangebase.h"
#include "grid/screenppi.h"
#include "grid/xmlescape.h"
#include "platform/sysutils.h"

namespace tarq {

namespace {

// One counter serves the columns and rows of every grid, so no two dimensions share an Id. It is
// atomic, so dimensions built on different threads still get distinct values.
std::atomic<int> g_lastDimensionId{0};

}  // namespace

TFastDimension::TFastDimension() : id_(++g_lastDimensionId) {}

// The width is copied from the grid's default here. WriteXMLAttrs compares it with the default in
// force when it writes.
TFastCol::TFastCol(IFastCellModelHost& grid) : Grid(&grid), Width(grid.GetDefaultColWidth()) {
  grid.RegisterDimension(*this);
}

TFastCol::~TFastCol() {
  // While the grid is being destroyed, its registry is left alone.
  if (!Grid->IsDestroying()) Grid->UnregisterDimension(*this);
}

void TFastCol::WriteXMLAttrs(std::string& attrs, std::string& text, int /*index*/) const {
  attrs.clear();
  text.clear();
  // Example: with default 64, Width 80 writes ` width="80"` and Width 64 writes nothing.
  if (Width != Grid->GetDefaultColWidth()) AppendXMLAttr(attrs, "width", Width);
  if (VisibleText != "1") AppendXMLAttr(attrs, "visible", EscapeXMLText(VisibleText));
  if (Level != 0) AppendXMLAttr(attrs, "level", Level);
}

void TFastCol::ReadXMLAttrs(const IXMLAttrs& attrs, int filePpi, int parts) {
  if (parts & gpColSizes) {
    int width = attrs.GetInteger("width", 0);
    // A missing or 0 width keeps the current one.
    if (width != 0) Width = RescaleFromFile(width, filePpi);
  }
  // Unlike the width, visibility and level fall back to a new column's values when they are
  // absent.
  VisibleText = attrs.GetValue("visible", "1");
  Level = attrs.GetInteger("level", 0);
}

void TFastCol::Assign(const TFastCol& source) {
  Width = source.Width;
  Level = source.Level;
}

void TFastCol::Invalidate() { Grid->InvalidateCol(Index); }

bool TFastCol::GetVisible() const { return VisibleText != "0"; }

void TFastCol::SetVisible(bool visible) {
  // Assigned as one character: GCC 12 warns falsely (-Wrestrict) on a
  // literal chosen by a condition.
  if (visible != GetVisible()) VisibleText.assign(1, visible ? '1' : '0');
}

TFastRow::TFastRow(IFastCellModelHost& grid) : Grid(&grid) { grid.RegisterDimension(*this); }

TFastRow::~TFastRow() {
  const bool destroying = Grid->IsDestroying();
  // The list is walked from the end. The index is checked again on each pass because Remove takes
  // entries out of the list.
  for (size_t i = Ranges.size(); i-- > 0;) {
    // A freed range takes itself out of this list.
    if (i >= Ranges.size()) continue;
    TFastRangeBase* range = Ranges[i];
    const TRect old = range->Rect;
    // Example: deleting row 5 frees a range on rows 5 to 5. While the grid is going, every range
    // is freed.
    if (destroying || (old.Top == Index && old.Bottom == Index)) {
      range->Remove();
    } else if (old.Top == Index) {
      // The undo record keeps the old rectangle and the new top-left. A range on rows 5 to 8 then
      // starts at row 6.
      Grid->LogBoundsChange(old, TPoint{old.Left, old.Top + 1}, "CB");
      range->Rect.Top = old.Top + 1;
    } else if (old.Bottom == Index) {
      Grid->LogBoundsChange(old, TPoint{old.Left, old.Top}, "CB");
      // A range on rows 3 to 5 now ends at row 4, and its top-left is unchanged.
      range->Rect.Bottom = old.Bottom - 1;
    }
    // The rows a shortened range still covers keep it in their lists.
  }
  Ranges.clear();
  if (!destroying) Grid->UnregisterDimension(*this);
}

int TFastRow::GetHeight() const { return Height; }

void TFastRow::SetHeight(int height) { Height = height; }

void TFastRow::WriteXMLAttrs(std::string& attrs, std::string& text, int /*index*/) const {
  attrs.clear();
  text.clear();
  // Height 0 stands for the default height and is left out.
  if (GetHeight() != 0) AppendXMLAttr(attrs, "height", GetHeight());
  // Automatic breaks and kind 4 are not written.
  if (PageBreak == pbManual) AppendXMLAttr(attrs, "page_break", 1);
  if (PageBreak == pbManualAlt) AppendXMLAttr(attrs, "page_break", 2);
  if (VisibleText != "1") AppendXMLAttr(attrs, "visible", EscapeXMLText(VisibleText));
  if (PrintFlag != 1) AppendXMLAttr(attrs, "print", PrintFlag);
  if (HeaderLevel != 0) AppendXMLAttr(attrs, "headers", HeaderLevel);
}

void TFastRow::ReadXMLAttrs(const IXMLAttrs& attrs, int filePpi, int parts) {
  // An absent height reads as 0, that is, the default height.
  if (parts & gpRowSizes) SetHeight(RescaleFromFile(attrs.GetInteger("height", 0), filePpi));
  // Other codes leave the current kind as it is, for instance an automatic break.
  switch (attrs.GetInteger("page_break", 0)) {
    case 1: PageBreak = pbManual; break;
    case 2: PageBreak = pbManualAlt; break;
    case 4: PageBreak = pbKind4; break;
    default: break;
  }
  VisibleText = attrs.GetValue("visible", "1");
  PrintFlag = attrs.GetInteger("print", 1);
  SetHeaderLevel(attrs.GetInteger("headers", 0));
}

void TFastRow::Assign(const TFastRow& source, bool withPageBreak) {
  Height = source.Height;
  // A source with no break, or an automatic one, leaves this row's kind as it was.
  if (withPageBreak && source.PageBreak >= pbManual && source.PageBreak <= pbKind4)
    PageBreak = source.PageBreak;
  // The view is told only of a real change, and unlike SetHeaderLevel no repaint is asked for.
  if (HeaderLevel != source.HeaderLevel) {
    HeaderLevel = source.HeaderLevel;
    Grid->SetRowHeaderLevel(Index, HeaderLevel);
  }
  VisibleText = source.VisibleText;
}

void TFastRow::Invalidate() { Grid->InvalidateRow(Index); }

TFastRangeBase* TFastRow::FindRange(TPoint cell, bool exact) const {
  for (TFastRangeBase* range : Ranges) {
    const TRect& r = range->Rect;
    // Ranges holds only the ranges covering this row, so an exact match needs only the top-left.
    // Without exact, the column span decides.
    if (r.Left == cell.X && r.Top == cell.Y) return range;
    if (!exact && r.Left <= cell.X && cell.X <= r.Right) return range;
  }
  return nullptr;
}

int TFastRow::GetPrintHeaderKind() const { return 0; }

bool TFastRow::GetVisible() const { return VisibleText != "0"; }

bool TFastRow::GetPrint() const { return PrintFlag != 0; }

bool TFastRow::IsHat() const { return false; }

bool TFastRow::IsHeaderOrFooter() const { return false; }

void TFastRow::SetHeaderLevel(int level) {
  // An unchanged level brings no view update and no repaint.
  if (level == HeaderLevel) return;
  HeaderLevel = level;
  Grid->SetRowHeaderLevel(Index, level);
  Invalidate();
}

}  // namespace tarq
