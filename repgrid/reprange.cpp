// Report cells: attributes through the area, value, display and colours.
#include "repgrid/reprange.h"

#include "core/xmlattrs.h"
#include "grid/inplaceeditor.h"
#include "grid/loadparts.h"
#include "grid/typededitors.h"
#include "grid/undoscope.h"
#include "grid/xmlescape.h"
#include "platform/codepage.h"
#include "platform/sysutils.h"
#include "repgrid/reparea.h"
#include "repgrid/repcol.h"
#include "repgrid/repcolors.h"
#include "repgrid/repgrid.h"
#include "repgrid/reprow.h"
#include "repgrid/repstyle.h"

namespace tarq {

namespace {

// The form files' default dictionary map, written only where it differs.
constexpr std::string_view kFileDictMap = "@;*";

// Sample values the designer shows in typed cells, by item type.
std::string DesignSample(TXBRLRepRange& cell, TXBRLRepStyle& style) {
  // ItemType reports itNone for a disabled cell, so a disabled cell falls to the default case and
  // shows its stored text instead of a sample.
  switch (cell.ItemType()) {
    case itText:
      return style.WordWrap ? "[Абвгд \\ Абвгд]" : "[Абвгд]";
    case itInteger:
      return "123456";
    case itDecimal:
      // Only 0 to 6 and 20 decimals have a sample; any other count, for example 8, shows the
      // cell's stored text.
      switch (style.Decimals) {
        case 0: return "[1~.~9]";
        case 1: return "[123.4]";
        case 2: return "[12.34]";
        case 3: return "[12.345]";
        case 4: return "[12.3456]";
        case 5: return "[12.34567]";
        case 6: return "[12.345678]";
        case 20: return "[12.34567890123456789012]";
        default: return cell.StoredText();
      }
    case itDate:
      return "[31.12.2008]";
    case itList:
      return "[" + cell.GetList() + "]";
    case itDictButton:
      return "{" + cell.GetList() + "}";
    case itRowCode: {
      // The row is looked up by the cell's top row; when RepRow finds none (nullptr), the sample
      // is empty.
      TXBRLRepRow* row = cell.RepRow();
      return row ? row->Prefix + "#l#" + row->Suffix : std::string();
    }
    case itColCode: {
      TXBRLRepCol* col = cell.RepCol();
      return col ? col->Prefix + "#c#" + col->Suffix : std::string();
    }
    case itPeriod:
      return "[31.12.2008-31.12.2008]";
    default:
      return cell.StoredText();
  }
}

// One of the open-axis entries of the cell is exactly name.
bool BelongsToTaxis(TXBRLRepRange& cell, const std::string& name) {
  // An empty name never matches. IndexOfTaxis compares whole entries, so a name matches only an
  // entry equal to it.
  return !name.empty() && cell.IndexOfTaxis(name) >= 0;
}

}  // namespace

// The grid is taken from the area, so a cell made for an area belongs to the area's grid.
TXBRLRepRange::TXBRLRepRange(TXBRLARange& area, const TRect& rect)
    : TFastRange(area, rect), grid_(area.RepGrid) {}

TXBRLRepRange::TXBRLRepRange(TXBRLRepGrid& grid, const TRect& rect) : TFastRange(grid, rect), grid_(&grid) {}

TXBRLRepRange::~TXBRLRepRange() = default;

// Area is cast without a check, so a report cell must always have a TXBRLARange as its area.
TXBRLARange& TXBRLRepRange::RepArea() const { return *static_cast<TXBRLARange*>(Area); }

// ---- Attributes: a report cell asks its area ------------------------------------

TXBRLRepStyle* TXBRLRepRange::GetRepStyle() { return static_cast<TXBRLRepStyle*>(GetOwnStyle()); }
// Every attribute is read from and written to the area, so all cells sharing one area (the
// work-mode cells made from it) see a change made through any of them.
std::string TXBRLRepRange::GetConcept() { return RepArea().GetConcept(); }
std::string TXBRLRepRange::GetDictMap() { return RepArea().GetDictMap(); }
std::string TXBRLRepRange::GetFormula() { return RepArea().GetFormula(); }
std::string TXBRLRepRange::GetFormulaId() { return RepArea().GetFormulaId(); }
std::string TXBRLRepRange::GetListCap() { return RepArea().GetListCap(); }
std::string TXBRLRepRange::GetList() { return RepArea().GetList(); }
std::string TXBRLRepRange::GetListOptions() { return RepArea().GetListOptions(); }
std::string TXBRLRepRange::GetLoadedList() { return RepArea().GetLoadedList(); }
std::string TXBRLRepRange::GetPattern() { return RepArea().GetPattern(); }
std::string TXBRLRepRange::GetPeriod() { return RepArea().GetPeriod(); }
std::string TXBRLRepRange::GetScenarioName(int index) { return RepArea().GetScenarioName(index); }
std::string TXBRLRepRange::GetScenarioValue(const std::string& d) { return RepArea().GetScenarioValue(d); }
std::string TXBRLRepRange::GetScenarioValueAt(int index) { return RepArea().GetScenarioValueAt(index); }
std::string TXBRLRepRange::GetTaxisName(int index) { return RepArea().GetTaxisName(index); }
std::string TXBRLRepRange::GetTaxisValue(const std::string& name) { return RepArea().GetTaxisValue(name); }
std::string TXBRLRepRange::GetTaxisValueAt(int index) { return RepArea().GetTaxisValueAt(index); }
std::string TXBRLRepRange::GetScenario(int index) { return RepArea().GetScenario(index); }
std::string TXBRLRepRange::GetTaxis(int index) { return RepArea().GetTaxis(index); }
// What the fact is cannot change on a cell of work mode.
void TXBRLRepRange::SetConcept(const std::string&) {}
void TXBRLRepRange::SetDictMap(const std::string& map) { RepArea().SetDictMap(map); }
void TXBRLRepRange::SetFormula(const std::string& formula) { RepArea().SetFormula(formula); }
void TXBRLRepRange::SetFormulaId(const std::string& id) { RepArea().SetFormulaId(id); }
void TXBRLRepRange::SetListCap(const std::string& caption) { RepArea().SetListCap(caption); }
void TXBRLRepRange::SetList(const std::string& list) { RepArea().SetList(list); }
void TXBRLRepRange::SetListOptions(const std::string& options) { RepArea().SetListOptions(options); }
void TXBRLRepRange::SetLoadedList(const std::string& list) { RepArea().SetLoadedList(list); }
void TXBRLRepRange::SetPattern(const std::string& pattern) { RepArea().SetPattern(pattern); }
// The period, scenario values and open-axis values are fixed like the concept, while AddScenario,
// ClearScenarios, AddTaxis and ClearTaxis below still reach the area.
void TXBRLRepRange::SetPeriod(const std::string&) {}
void TXBRLRepRange::SetScenarioValue(const std::string&, const std::string&) {}
void TXBRLRepRange::SetTaxisValue(const std::string&, const std::string&) {}
void TXBRLRepRange::PutScenario(int, const std::string&) {}
void TXBRLRepRange::PutTaxis(int, const std::string&) {}
bool TXBRLRepRange::GetDisabled() { return RepArea().GetDisabled(); }
void TXBRLRepRange::SetDisabled(bool disabled) { RepArea().SetDisabled(disabled); }
std::string TXBRLRepRange::GetFactKey() { return RepArea().GetFactKey(); }
int TXBRLRepRange::ScenarioCount() { return RepArea().ScenarioCount(); }
void TXBRLRepRange::AddScenario(const std::string& entry) { RepArea().AddScenario(entry); }
void TXBRLRepRange::ClearScenarios() { RepArea().ClearScenarios(); }
int TXBRLRepRange::IndexOfScenarioName(const std::string& d) { return RepArea().IndexOfScenarioName(d); }
int TXBRLRepRange::TaxisCount() { return RepArea().TaxisCount(); }
void TXBRLRepRange::AddTaxis(const std::string& entry) { RepArea().AddTaxis(entry); }
void TXBRLRepRange::ClearTaxis() { RepArea().ClearTaxis(); }
int TXBRLRepRange::IndexOfTaxis(const std::string& entry) { return RepArea().IndexOfTaxis(entry); }
int TXBRLRepRange::IndexOfTaxisName(const std::string& name) { return RepArea().IndexOfTaxisName(name); }

// ---- Helpers ---------------------------------------------------------------------------

TXBRLRepGrid& TXBRLRepRange::Grid() const { return *grid_; }
TXBRLRepRow* TXBRLRepRange::RepRow() const { return grid_->RepRow(Rect.Top); }
TXBRLRepCol* TXBRLRepRange::RepCol() const { return grid_->RepCol(Rect.Left); }

// A disabled cell counts as untyped. Every itNone check in this file then treats it as plain text:
// no mode colour, no design sample and no report attributes written.
int TXBRLRepRange::ItemType() {
  if (GetDisabled()) return itNone;
  return static_cast<TXBRLRepStyle&>(GetStyle()).ItemType;
}

// These read the style in force (GetStyle), not the cell's own style that GetRepStyle returns.
int TXBRLRepRange::Decimals() { return static_cast<TXBRLRepStyle&>(GetStyle()).Decimals; }
std::string TXBRLRepRange::AltDecimals() { return static_cast<TXBRLRepStyle&>(GetStyle()).AltDecimals; }
std::string TXBRLRepRange::StyleFormat() { return static_cast<TXBRLRepStyle&>(GetStyle()).Format; }
std::string TXBRLRepRange::StyleUnit() { return static_cast<TXBRLRepStyle&>(GetStyle()).Unit; }
bool TXBRLRepRange::IsAutosize() { return static_cast<TXBRLRepStyle&>(GetStyle()).Autosize; }
// An empty own unit means the style's unit applies.
std::string TXBRLRepRange::CellUnit() { return OwnUnit.empty() ? StyleUnit() : OwnUnit; }

// Setting the same unit again does nothing; a real change marks the cell changed and goes through
// DoDataChange, which does nothing while the grid is loading.
void TXBRLRepRange::SetUnit(const std::string& unit) {
  if (unit == OwnUnit) return;
  OwnUnit = unit;
  Changed(this);
  Grid().DoDataChange(this);
}

// The cell is marked changed only when the list really differs; UpdateListCap below does the same
// for the caption.
void TXBRLRepRange::UpdateList(const std::string& list) {
  if (list == GetList()) return;
  SetList(list);
  Changed(this);
}

void TXBRLRepRange::UpdateListCap(const std::string& caption) {
  if (caption == GetListCap()) return;
  SetListCap(caption);
  Changed(this);
}

// The disabled state is kept per fact key in the grid, so every cell with the same fact key shares
// it.
bool TXBRLRepRange::IsFormulaDisabled() { return Grid().DisabledFormulas.IndexOf(GetFactKey()) >= 0; }

// A cell with neither a formula nor a user formula for its key cannot be toggled. Asking for the
// state it already has changes nothing and does not repaint.
void TXBRLRepRange::SetFormulaDisabled(bool disabled) {
  const std::string key = GetFactKey();
  if (GetFormula().empty() && !Grid().UserFormulas.FindNode(key)) return;
  const int at = Grid().DisabledFormulas.IndexOf(key);
  if (disabled == (at >= 0)) return;
  if (disabled)
    Grid().DisabledFormulas.Add(key);
  else
    Grid().DisabledFormulas.Delete(at);
  Grid().Invalidate();
}

// The answer is cached as kSourceYes or kSourceNo on both the cell and its area. The cell's own
// flag is checked before the area's.
bool TXBRLRepRange::IsTaxisSourceCell() {
  TXBRLARange& area = RepArea();
  for (const uint16_t flags : {Flags, area.Flags}) {
    if (flags & kSourceYes) return true;
    if (flags & kSourceNo) return false;
  }
  TXBRLRepGrid& grid = Grid();
  const std::string defaultPeriod = grid.GetDefaultPeriod();
  // With the grid's default period still at the constructor's value, the answer is false and
  // nothing is cached.
  if (defaultPeriod == "01.01.2000") return false;
  // kSourceNo is set before the checks, so every early false below stays cached; only a cell that
  // passes every check is switched to kSourceYes.
  SetFlag(kSourceNo, true);
  area.SetFlag(kSourceNo, true);
  if (GetConcept().empty()) return false;
  std::string period;
  grid.ResolvePeriod(GetPeriod(), nullptr, period);
  if (period != defaultPeriod) return false;
  if (!StyleUnit().empty()) return false;
  TXBRLRepRow* row = RepRow();
  TXBRLRepCol* col = RepCol();
  // Each dimension must either be an aspect of the cell's row or column, or appear on every other
  // value cell with a concept that starts in the same row and whose column has no oid. For
  // example, a cell with dimension D, in a row where one other such cell lacks D, is refused.
  for (int i = 0; i < ScenarioCount(); ++i) {
    const std::string dimension = GetScenarioName(i);
    if ((row && row->Aspects().FindNode(dimension)) || (col && col->Aspects().FindNode(dimension))) continue;
    // Without a row, a dimension that is no aspect cannot be checked against the row, so the cell
    // is refused.
    if (!row) return false;
    for (TFastRangeBase* base : row->Ranges) {
      auto* other = dynamic_cast<TXBRLRepRange*>(base);
      if (!other || other->Rect.Top != Rect.Top || !other->IsValueCell() || other->GetConcept().empty()) continue;
      TXBRLRepCol* otherCol = other->RepCol();
      if (otherCol && !otherCol->Oid().empty()) continue;
      if (other->IndexOfScenarioName(dimension) < 0) return false;
    }
  }
  Flags &= ~kSourceNo;
  area.Flags &= ~kSourceNo;
  SetFlag(kSourceYes, true);
  area.SetFlag(kSourceYes, true);
  return true;
}

// ---- Engine operations -------------------------------------------------------------------

TColor TXBRLRepRange::GetBgColor() {
  // Colours are decided in order: the find highlight first, then the mode colour of typed cells,
  // then red for invalid work-mode cells, then the work-mode fill of value cells still without a
  // colour.
  TXBRLRepGrid& grid = Grid();
  const TXBRLRepWorkMode mode = grid.GetWorkMode();
  const bool background = HasOption(grid.GetOptions(), goBackground);
  TColor color = background ? GetStyle().BgColor : clNoBackground;
  const int type = ItemType();
  // A cell the find dialog marked shows where the matches are.
  if (GetHighlighted() && IsValueItemType(type)) return clHighlightMark;
  if (type != itNone) {
    if (mode == wmTaxis)
      color = BelongsToTaxis(*this, grid.GetWorkModeAspect()) ? kOlive : kYellow;
    else if (mode != wmDesign && mode != wmWork)
      color = kYellow;
    else if (mode == wmDesign && color == clNoBackground)
      color = kYellow;
  }
  // Red needs the background option as well; without it an invalid cell keeps the fill chosen
  // below.
  if (mode == wmWork && type != itNone && IsInvalid() && background) color = kRed;
  // From here on, only value cells in work mode that still have no colour are filled. For example,
  // with goBackground off, a valid value cell reaches kLightGrey.
  if (mode != wmWork || !IsValueItemType(type) || color != clNoBackground) return color;
  if (type == itTaxisList) return clNoBackground;
  if (!background) return kLightGrey;
  // A cell without open-axis entries is pink when its concept has the "tarq:" prefix, else light
  // yellow; a cell with entries is peach.
  if (TaxisCount() == 0) return GetConcept().starts_with("tarq:") ? kPink : kLightYellow;
  return kPeach;
}

std::string TXBRLRepRange::GetDisplayText() const {
  // The accessors used here are not const, hence the cast.
  auto& self = const_cast<TXBRLRepRange&>(*this);
  TXBRLRepGrid& grid = Grid();
  const int type = self.ItemType();
  switch (grid.GetWorkMode()) {
    case wmDesign:
      return DesignSample(self, static_cast<TXBRLRepStyle&>(self.GetStyle()));
    // In the aspect modes an untyped cell keeps its stored text, and a typed cell shows the aspect
    // being edited.
    case wmConcepts:
      return type == itNone ? StoredText() : self.GetConcept();
    case wmPeriods:
      return type == itNone ? StoredText() : self.GetPeriod();
    case wmUnits:
      return type == itNone ? StoredText() : self.StyleUnit();
    case wmDecimals:
      if (type == itNone) return StoredText();
      // Zero decimals show as an empty text here, while GetAspectValue gives "0".
      return self.Decimals() == 0 ? std::string() : std::to_string(self.Decimals());
    case wmTaxis:
      if (type != itNone && BelongsToTaxis(self, grid.GetWorkModeAspect())) return "1";
      return StoredText();
    case wmScenario:
      return type == itNone ? StoredText() : self.GetScenarioValue(grid.GetWorkModeAspect());
    case wmSegments:
      return StoredText();
    case wmWork:
      break;
  }
  return self.WorkDisplayText();
}

// Filled-ness is taken before the base copy, so CountFilled can compare the states before and
// after.
void TXBRLRepRange::Assign(const TFastRange& source) {
  const bool wasFilled = !TFastRange::GetText().empty();
  TFastRange::Assign(source);
  if (const auto* from = dynamic_cast<const TXBRLRepRange*>(&source)) {
    stored_ = from->stored_;
    OwnUnit = from->OwnUnit;
    // The period type is the template cell's, as its other attributes are:
    // a work-mode cell made from an area, or a clone of one, keeps it.
    SetDuration(from->IsDuration());
  }
  // The cached source-cell answer of the copied cell does not carry over; IsTaxisSourceCell works
  // it out again for this cell.
  Flags &= ~(kSourceYes | kSourceNo);
  CountFilled(wasFilled);
  // In work mode, a copy of a typed cell other than a button starts with no value, so cloning a
  // template cell gives an empty input cell.
  if (Grid().GetWorkMode() == wmWork) {
    const int type = ItemType();
    if (type != itNone && type != itButton) Clear();
  }
}

// Unlike Assign, this copies the invalid mark and leaves the flags and the period type as they
// were.
void TXBRLRepRange::AssignValue(const TFastRange& source) {
  const bool wasFilled = !TFastRange::GetText().empty();
  TFastRange::AssignValue(source);
  if (const auto* from = dynamic_cast<const TXBRLRepRange*>(&source)) {
    stored_ = from->stored_;
    OwnUnit = from->OwnUnit;
    SetInvalid(from->IsInvalid());
  }
  CountFilled(wasFilled);
}

// The count changes only when filled-ness flips, and only for a value cell that is not its own
// area. Each row the cell spans is counted: a cell over rows 5 to 6 that becomes filled adds one
// to both rows.
void TXBRLRepRange::CountFilled(bool wasFilled) {
  const bool filled = !TFastRange::GetText().empty();
  if (filled != wasFilled && Area != this && IsValueCell())
    for (int row = Rect.Top; row <= Rect.Bottom; ++row)
      if (TXBRLRepRow* r = Grid().RepRow(row)) r->FilledCount += filled ? 1 : -1;
}

void TXBRLRepRange::WriteXMLAttrs(std::string& attrs, std::string& text, int colIndex, int rowIndex) const {
  TFastRange::WriteXMLAttrs(attrs, text, colIndex, rowIndex);
  auto& self = const_cast<TXBRLRepRange&>(*this);
  const int type = self.ItemType();
  // Untyped cells write only the engine's attributes.
  if (type == itNone) return;
  const auto put = [&](const char* name, const std::string& value) {
    if (!value.empty()) AppendXMLAttr(attrs, name, EscapeXMLText(value));
  };
  put("list", self.GetList());
  put("list_options", self.GetListOptions());
  put("list_cap", self.GetListCap());
  // The map is written, even when empty, whenever it differs from the form files' default, because
  // reading a missing dict_map gives that default.
  if (self.GetDictMap() != kFileDictMap) AppendXMLAttr(attrs, "dict_map", EscapeXMLText(self.GetDictMap()));
  put("formula", self.GetFormula());
  put("formula_id", self.GetFormulaId());
  put("concept", self.GetConcept());
  put("period", self.GetPeriod());
  put("pattern", self.GetPattern());
  // Entries are numbered from 1 in list order; ReadXMLAttrs stops at the first missing number.
  for (int i = 0; i < self.ScenarioCount(); ++i)
    AppendXMLAttr(attrs, "scenario_" + std::to_string(i + 1), EscapeXMLText(self.GetScenario(i)));
  for (int i = 0; i < self.TaxisCount(); ++i)
    AppendXMLAttr(attrs, "taxis_" + std::to_string(i + 1), EscapeXMLText(self.GetTaxis(i)));
  // The period type is always written.
  AppendXMLAttr(attrs, "pt", IsDuration() ? "duration" : "instant");
  // Values of these types are data, not part of the form; a leading blank
  // survives as a no-break space.
  const bool keepsText = type == itDate || type == itList || type == itButton || type == itTaxisList ||
                         type == itPeriod;
  // For example, " 12" is written as a no-break space followed by "12", while "12" is written as
  // an empty text.
  if (!keepsText) text = text.starts_with(' ') ? "\xC2\xA0" + text.substr(1) : std::string();
}

void TXBRLRepRange::ReadXMLAttrs(const IXMLAttrs& attrs, TPoint offset, int parts) {
  TFastRange::ReadXMLAttrs(attrs, offset, parts);
  // Without the report part, only the engine's attributes are read.
  if (!(parts & gpReport)) return;
  const std::string list = attrs.GetValue("list", "");
  // The list read is also recorded as the loaded list.
  SetList(list);
  SetLoadedList(list);
  SetListOptions(attrs.GetValue("list_options", ""));
  SetListCap(attrs.GetValue("list_cap", ""));
  SetDictMap(attrs.GetValue("dict_map", kFileDictMap));
  SetFormula(attrs.GetValue("formula", ""));
  SetFormulaId(attrs.GetValue("formula_id", ""));
  SetConcept(attrs.GetValue("concept", ""));
  SetPeriod(attrs.GetValue("period", ""));
  AssignPattern(attrs.GetValue("pattern", ""));
  ClearScenarios();
  for (int n = 1;; ++n) {
    // The kAbsentAttr default tells a missing attribute from an empty one, so an empty entry is
    // still added. A gap stops the reading: with scenario_1 and scenario_3, only the first is
    // read.
    const std::string entry = attrs.GetValue("scenario_" + std::to_string(n), kAbsentAttr);
    if (entry == kAbsentAttr) break;
    AddScenario(entry);
  }
  ClearTaxis();
  for (int n = 1;; ++n) {
    const std::string entry = attrs.GetValue("taxis_" + std::to_string(n), kAbsentAttr);
    if (entry == kAbsentAttr) break;
    AddTaxis(entry);
    // When the cell has a list, each open-axis name it carries is mapped to that list in the
    // grid's ListTaxisKeys.
    if (!list.empty()) Grid().ListTaxisKeys.SetValue(GetTaxisName(n - 1), list);
  }
  // Anything but "instant", including a missing pt, reads as a duration.
  SetDuration(attrs.GetValue("pt", "") != "instant");
}

bool TXBRLRepRange::IsEmpty() const {
  auto& self = const_cast<TXBRLRepRange&>(*this);
  // A value cell without a concept counts as empty even when it holds text.
  if (self.IsValueCell() && self.GetConcept().empty()) return true;
  return TFastRange::GetText().empty();
}

bool TXBRLRepRange::HasLevel() const {
  TXBRLRepCol* col = RepCol();
  return col && col->Repeated;
}

// ---- Aspect modes ----------------------------------------------------------------------

std::string TXBRLRepRange::GetAspectValue() {
  TXBRLRepGrid& grid = Grid();
  switch (grid.GetWorkMode()) {
    case wmConcepts: return GetConcept();
    case wmPeriods: return GetPeriod();
    case wmUnits: return StyleUnit();
    case wmDecimals: return std::to_string(Decimals());
    case wmTaxis: return BelongsToTaxis(*this, grid.GetWorkModeAspect()) ? "1" : "";
    case wmScenario: return GetScenarioValue(grid.GetWorkModeAspect());
    default: return GetText();
  }
}

void TXBRLRepRange::SetAspectValue(std::string_view text) {
  const std::string value(text);
  // Setting the value the cell already shows does nothing, and nothing is marked changed.
  if (value == GetAspectValue()) return;
  TXBRLRepGrid& grid = Grid();
  switch (grid.GetWorkMode()) {
    case wmConcepts: SetConcept(value); break;
    case wmPeriods: SetPeriod(value); break;
    case wmUnits: GetRepStyle()->SetUnit(value); break;
    // A decimals text that is not a number sets 0. Units and decimals go into the cell's own
    // style.
    case wmDecimals: GetRepStyle()->SetDecimals(StrToIntDef(value, 0)); break;
    case wmTaxis: SetTaxisValue(grid.GetWorkModeAspect(), value); break;
    case wmScenario: SetScenarioValue(grid.GetWorkModeAspect(), value); break;
    // The default case leaves through SetText and does not call Changed here.
    default: SetText(value); return;
  }
  Changed(this);
}

// The period is resolved against the grid's own period tree and default period; the result is
// empty when neither resolves it.
std::string TXBRLRepRange::GetResolvedPeriod() {
  std::string period;
  Grid().ResolvePeriod(GetPeriod(), nullptr, period);
  return period;
}

}  // namespace tarq
