// Cell ranges: value, rows, sharing and XML attributes.
#include "grid/range.h"

#include <algorithm>

#include "core/xmlattrs.h"
#include "grid/area.h"
#include "grid/dimension.h"
#include "grid/rangehost.h"
#include "grid/style.h"
#include "grid/xmlescape.h"
#include "platform/sysutils.h"

namespace tarq {

// Joins the rows of rect in grid; unlike the sharing constructor, it takes no reference on any
// area.
TFastRange::TFastRange(IFastRangeHost& grid, const TRect& rect) : rowsOf_(&grid) {
  Rect = rect;
  JoinRows(rect);
}

// A sharing copy: the reference taken here and the entry in the area's sharers_ list, when the
// area is a TARange, are both undone in the destructor.
TFastRange::TFastRange(TFastRange& source, const TRect& rect) : Area(source.Area), rowsOf_(source.rowsOf_) {
  Area->AddRef();
  if (auto* area = dynamic_cast<TARange*>(Area)) area->sharers_.push_back(this);
  Rect = rect;
  JoinRows(rect);
}

TFastRange::~TFastRange() {
  // Rows are left through rowsOf_, which still works when Area is already gone.
  LeaveRows(Rect);
  // An area is its own Area and holds no reference on itself, so only a sharing range releases.
  if (Area && Area != this) {
    if (auto* area = dynamic_cast<TARange*>(Area)) std::erase(area->sharers_, this);
    Area->Release();
  }
}

void TFastRange::JoinRows(const TRect& rect) {
  // A row that RowAt does not find, or that already lists the range, is skipped, so joining twice
  // adds nothing.
  for (int r = rect.Top; r <= rect.Bottom; ++r) {
    TFastRow* row = rowsOf_->RowAt(r);
    if (!row || std::find(row->Ranges.begin(), row->Ranges.end(), this) != row->Ranges.end()) continue;
    // In column order, so that a range put back by undo takes the place in
    // the list (and in a saved document) it had before.
    const auto place = std::find_if(row->Ranges.begin(), row->Ranges.end(),
                                    [&](const TFastRangeBase* other) { return other->Rect.Left > rect.Left; });
    // The range goes before the first range that starts further right. With ranges at columns 2
    // and 5, one at column 3 goes between them, and another at column 5 goes after the existing
    // one.
    row->Ranges.insert(place, this);
  }
}

void TFastRange::LeaveRows(const TRect& rect) {
  for (int r = rect.Top; r <= rect.Bottom; ++r)
    if (TFastRow* row = rowsOf_->RowAt(r)) std::erase(row->Ranges, this);
}

void TFastRange::SetRect(const TRect& rect) {
  const TRect old = Rect;
  // Only rows the old rect covers and the new one does not are left.
  for (int r = old.Top; r <= old.Bottom; ++r)
    if (r < rect.Top || r > rect.Bottom)
      if (TFastRow* row = rowsOf_->RowAt(r)) std::erase(row->Ranges, this);
  // Rows covered before and after keep the range where it was listed.
  JoinRows(rect);
  Rect = rect;
}

// On a plain range these forward to Area, and the setters ignore their argument, so style and
// levels change only through the area.
TFastStyle* TFastRange::GetOwnStyle() { return Area->GetOwnStyle(); }
void TFastRange::AddRef() { Area->AddRef(); }
void TFastRange::Release() { Area->Release(); }
IFastRangeHost* TFastRange::GetGrid() const { return Area->GetGrid(); }
int TFastRange::GetLevel() const { return Area->GetLevel(); }
TFastStyle* TFastRange::GetStyleRef() const { return Area->GetStyleRef(); }
void TFastRange::SetGrid(IFastRangeHost*) {}
void TFastRange::SetLevel(int) {}
void TFastRange::SetStyle(TFastStyle*) {}
int TFastRange::GetViewLevel() const { return Area->GetViewLevel(); }
void TFastRange::SetViewLevel(int) {}
TFastStyle& TFastRange::GetStyle() { return Area->GetStyle(); }

std::string TFastRange::GetText() const { return InternedString(Value); }

void TFastRange::SetText(std::string_view text) {
  std::string value(text);
  // U+00A0 (character 160 of the form files' code page).
  if (value.starts_with("\xC2\xA0")) value.replace(0, 2, " ");
  // Compared after the replacement, so storing an equal value logs no undo and causes no repaint.
  if (value == GetText()) return;
  // Logged before Value changes, so the record holds the old value.
  GetGrid()->LogUndo(Rect, "RC", Rect);
  Value = InternString(value);
  Changed(this);
}

TColor TFastRange::GetBgColor() { return GetStyle().BgColor; }

bool TFastRange::HasLevel() const { return GetLevel() != 0; }

void TFastRange::Assign(const TFastRange& source) { Value = source.Value; }

void TFastRange::AssignValue(const TFastRange& source) { Value = source.Value; }

void TFastRange::Changed(TFastRange* /*sender*/) {
  IFastRangeHost* grid = GetGrid();
  if (grid->IsUpdating()) return;
  // A detached area covers no cell.
  if (Rect.Top > Rect.Bottom || Rect.Left > Rect.Right) return;
  // Only the top-left cell is tested, so a merged range whose corner is not shown in full is not
  // repainted.
  if (!grid->IsCellInFullBands(TPoint{Rect.Left, Rect.Top})) return;
  grid->InvalidateCells(Rect, false);
}

void TFastRange::WriteXMLAttrs(std::string& attrs, std::string& text, int /*colIndex*/,
                               int /*rowIndex*/) const {
  attrs.clear();
  // For example, a range over rows 4..5 and columns 2..4 writes rowspan 2 and colspan 3, while a
  // single cell writes neither.
  const int rows = Rect.Bottom - Rect.Top + 1;
  const int cols = Rect.Right - Rect.Left + 1;
  if (rows > 1) AppendXMLAttr(attrs, "rowspan", rows);
  if (cols > 1) AppendXMLAttr(attrs, "colspan", cols);
  if (Tag != 0) AppendXMLAttr(attrs, "style", Tag);
  const int level = GetLevel();
  if (level != 0) AppendXMLAttr(attrs, "level", level);
  const int viewLevel = GetViewLevel();
  // Written only when it differs from level, because ReadXMLAttrs defaults view_level to the
  // level.
  if (viewLevel != level) AppendXMLAttr(attrs, "view_level", viewLevel);
  text = GetText();
}

void TFastRange::ReadXMLAttrs(const IXMLAttrs& attrs, TPoint /*offset*/, int /*parts*/) {
  const int level = attrs.GetInteger("level", 0);
  // On a plain range SetLevel does nothing, and ChangeViewLevel logs undo and repaints only on a
  // change.
  SetLevel(level);
  ChangeViewLevel(attrs.GetInteger("view_level", level));
}

void TFastRange::MouseDown(int, int, bool&, unsigned) {}

void TFastRange::Clear() { SetText(""); }

bool TFastRange::IsEmpty() const { return GetText().empty(); }

std::string TFastRange::GetDisplayText() const { return GetText(); }
bool TFastRange::IsTextValue() const { return true; }
bool TFastRange::ShowsValue() const { return true; }

const TFont& TFastRange::GetFont() { return GetStyle().Font; }
int TFastRange::GetAlignment() { return GetStyle().HAlign; }
TPixelRect TFastRange::GetEditorRect() { return GetGrid()->GetEditorRect(Rect); }

TFastStyle* TFastRange::CreateStyle(const TFastStyle* source) {
  // Held by the unique_ptr until release hands it to the caller.
  std::unique_ptr<TFastStyle> style = GetGrid()->CreateStyle();
  if (source) style->AssignDiff(*source, nullptr);
  return style.release();
}

void TFastRange::ChangeViewLevel(int level) {
  if (level == GetViewLevel()) return;
  // As in SetText, the undo record is logged before the level changes.
  GetGrid()->LogUndo(Rect, "RC", Rect);
  SetViewLevel(level);
  Changed(this);
}

bool TFastRange::HasPrintContent() {
  const TFastStyle& style = GetStyle();
  // Tested from cheapest to costliest: background, then borders, then the trimmed text, so a value
  // of blanks alone counts as none.
  if (style.BgColor != clNoBackground) return true;
  for (uint8_t kind : style.Borders)
    if (kind != 0) return true;
  return !Trim(GetText()).empty();
}

}  // namespace tarq
