// How a value gets into a report cell: the in-place editor each cell kind
// offers, setting a text with its normalisation, dictionary lookup, checks
// and invalid mark, the carrying of open-axis key values to the cells
// around, pasting and importing, clearing, and how the value reads back.
#include <vector>

#include "core/numberformat.h"
#include "core/words.h"
#include "grid/dictionary.h"
#include "grid/inplaceeditor.h"
#include "grid/typededitors.h"
#include "grid/undoscope.h"
#include "platform/exceptions.h"
#include "platform/sysutils.h"
#include "repgrid/currency.h"
#include "repgrid/inputcheck.h"
#include "repgrid/patterncache.h"
#include "repgrid/reparea.h"
#include "repgrid/repcol.h"
#include "repgrid/repgrid.h"
#include "repgrid/reprange.h"
#include "repgrid/reprow.h"
#include "repgrid/repstyle.h"
#include "repgrid/taxisprops.h"
#include "runtime/messagehook.h"

namespace tarq {

namespace {

// The check-running flag for as long as a check of the cell runs, also when
// it ends in an exception.
class TCheckRunning {
 public:
  explicit TCheckRunning(uint16_t& flags) : flags_(flags) { flags_ |= TXBRLRepRange::kChecking; }
  ~TCheckRunning() { flags_ &= ~TXBRLRepRange::kChecking; }
  TCheckRunning(const TCheckRunning&) = delete;
  TCheckRunning& operator=(const TCheckRunning&) = delete;

 private:
  uint16_t& flags_;
};

// A cell without a concept that belongs to an open axis: it holds the
// axis's value for its item.
bool IsTaxisKeyCell(TXBRLRepRange& cell) { return cell.GetConcept().empty() && cell.TaxisCount() > 0; }

// A key cell of the same axis as entry: no concept and an entry exactly so.
bool IsSiblingKeyCell(TXBRLRepRange* cell, const TXBRLRepRange& self, const std::string& entry) {
  return cell && cell != &self && cell->GetConcept().empty() && cell->IndexOfTaxis(entry) >= 0;
}

// The editor of a decimal cell by the decimals its values are kept with:
// the concept's override when it names one with an editor, else the style's.
std::unique_ptr<IFastInplaceEditor> DecimalEditor(TXBRLRepRange& cell) {
  const THashNode* node = cell.Grid().ConceptDecimals.FindNode(cell.GetConcept());
  const std::string decimals = node ? node->GetValue() : std::string();
  if (decimals == "2") return std::make_unique<TFastFloat2Editor>();
  if (decimals == "3") return std::make_unique<TFastFloat3Editor>();
  if (decimals == "4") return std::make_unique<TFastFloat4Editor>();
  if (decimals == "5") return std::make_unique<TFastFloat5Editor>();
  if (decimals == "6") return std::make_unique<TFastFloat6Editor>();
  if (decimals == "10" || decimals == "20") return std::make_unique<TFastFloat20Editor>();
  switch (cell.Decimals()) {
    case 0: return std::make_unique<TFastFloatUnlimEditor>();
    case 1: return std::make_unique<TFastFloat1Editor>();
    case 2: return std::make_unique<TFastFloat2Editor>();
    case 3: return std::make_unique<TFastFloat3Editor>();
    case 4: return std::make_unique<TFastFloat4Editor>();
    case 5: return std::make_unique<TFastFloat5Editor>();
    case 6: return std::make_unique<TFastFloat6Editor>();
    case 10:
    case 20: return std::make_unique<TFastFloat20Editor>();
    default: return nullptr;
  }
}

std::unique_ptr<IFastInplaceEditor> DateEditor(const std::string& kind) {
  auto editor = std::make_unique<TFastDateEditor>();
  editor->SetDateKind(kind);
  return editor;
}

// A cell that takes its period from the axis and spans time: a concept, no
// period of its own, a duration.
bool IsDurationWithoutPeriod(TXBRLRepRange* cell) {
  // The period type is the form's: the area knows it for all its cells.
  return cell && !cell->GetConcept().empty() && cell->GetPeriod().empty() &&
         static_cast<TXBRLRepRange*>(cell->Area)->IsDuration();
}

// The key cell of the period axis: an interval editor when some cell that
// takes its period from this key spans time, a date editor when they are
// all instants, none when neither its column nor its row carries periods.
std::unique_ptr<IFastInplaceEditor> PeriodKeyEditor(TXBRLRepRange& cell) {
  TXBRLRepGrid& grid = cell.Grid();
  std::unique_ptr<IFastInplaceEditor> editor;
  TXBRLRepCol* col = cell.RepCol();
  if (col && col->Aspects().FindNode(kPeriodAspect)) {
    for (int row = 1; row <= grid.GetMaxRow(); ++row)
      if (IsDurationWithoutPeriod(grid.RangeAt(TPoint{cell.Rect.Left, row}, true)))
        return std::make_unique<TFastIntervalEditor>();
    editor = DateEditor("D");
  }
  TXBRLRepRow* row = cell.RepRow();
  if (row && row->Aspects().FindNode(kPeriodAspect)) {
    for (int c = 1; c <= grid.GetMaxCol(); ++c)
      if (IsDurationWithoutPeriod(grid.RangeAt(TPoint{c, cell.Rect.Top}, true)))
        return std::make_unique<TFastIntervalEditor>();
    editor = DateEditor("D");
  }
  return editor;
}

// The positions of a dictionary map (the columns of a dictionary record),
// each with its targets: "@" the value, "*" the display text, or a concept
// whose cell receives the column.
std::vector<std::vector<std::string>> SplitDictMap(const std::string& map) {
  std::vector<std::vector<std::string>> positions;
  const int count = WordCount(map, ";");
  for (int p = 1; p <= count; ++p) {
    const std::string position = GetWord(map, p, ";");
    std::vector<std::string>& targets = positions.emplace_back();
    const int parts = WordCount(position, ",");
    for (int t = 1; t <= parts; ++t) targets.push_back(GetWord(position, t, ","));
  }
  return positions;
}

bool IsConceptTarget(const std::string& target) { return !target.empty() && target != "@" && target != "*"; }

}  // namespace

// ---- Editors ------------------------------------------------------------------------

std::unique_ptr<IFastInplaceEditor> TXBRLRepRange::CreateEditor() {
  const TXBRLRepWorkMode mode = Grid().GetWorkMode();
  if (mode == wmDesign) return std::make_unique<TFastInplaceEditor>();
  if (mode != wmWork) {
    // The aspect views edit the cell under the cursor.
    TXBRLRepRange* current = Grid().RangeAt(Grid().GetCursorCell(), false);
    if (!current || current->ItemType() == itNone) return nullptr;
    return std::make_unique<TXBRLAspectsEditor>();
  }
  switch (ItemType()) {
    case itText:
      if (GetRepStyle()->WordWrap) return std::make_unique<TFastTextEditor>();
      return std::make_unique<TFastInplaceEditor>();
    case itInteger:
      return std::make_unique<TFastIntEditor>();
    case itDecimal:
      return DecimalEditor(*this);
    case itDate:
      return DateEditor("D");
    case itList:
      return std::make_unique<TFastListEditor>();
    case itDictButton:
      return std::make_unique<TFastBtnEditor>();
    case itTime:
      return DateEditor("T");
    case itDateTime:
      return DateEditor("DT");
    case itGeneratedId:
      // Not through the message hook: this answers the user's own click.
      DefaultMessageBox(nullptr, "Нельзя редактировать автоматически-формируемое значение идентификатора открытой оси.",
                        "Информация", kMbIconError);
      return nullptr;
    case itPeriod:
      if (TaxisCount() == 1 && GetTaxis(0) == kPeriodAspect) return PeriodKeyEditor(*this);
      return std::make_unique<TFastIntervalEditor>();
    default:
      return std::make_unique<TFastTextEditor>();
  }
}

void TXBRLRepRange::MouseDown(int x, int /*y*/, bool& handled, unsigned /*shift*/) {
  TXBRLRepGrid& grid = Grid();
  if (grid.GetWorkMode() != wmWork) return;
  const int type = ItemType();
  if (type != itDate && type != itList && type != itDictButton && type != itPeriod) return;
  const TPixelRect bounds = grid.CellRectToClient(Rect, 0);
  // The square at the right end of the cell is its button.
  if (x <= bounds.Width() - bounds.Height()) return;
  grid.GoToCell(Rect.Top, Rect.Left);
  if (IFastInplaceEditor* editor = grid.ShowEditor(Rect.Left, Rect.Top)) editor->Activate();
  handled = true;
}

// ---- Setting a text --------------------------------------------------------------------

void TXBRLRepRange::SetText(std::string_view text) {
  TXBRLRepGrid& grid = Grid();
  if (grid.GetWorkMode() != wmWork) {
    // Line breaks of the designer's texts are kept as CR LF.
    std::string value;
    for (const char c : text) {
      if (c == '\r') continue;
      if (c == '\n') value += '\r';
      value += c;
    }
    SetStoredText(value);
    TFastRange::SetText(value);
    return;
  }
  if (grid.ReadOnly && !grid.Loading()) return;
  TUndoGroup<TFastGrid> group(grid);
  std::string value(text);
  const int type = ItemType();
  if (grid.Loading() && (type == itInteger || type == itDecimal) && !value.empty()) {
    int decimals = 0;
    // The style's decimals stand in when the fact's are no number ("INF").
    if (!TryStrToInt(DecimalsText(), decimals)) decimals = Decimals();
    if (decimals != 0) value = RoundNumberText(value, decimals);
  }
  // Counted between empty and filled only, so that a row counts as filled
  // exactly while one of its value cells is.
  const bool wasFilled = !TFastRange::GetText().empty();
  if (ValidateInput(value)) {
    const bool filled = !TFastRange::GetText().empty();
    if (filled != wasFilled && IsValueCell())
      for (int row = Rect.Top; row <= Rect.Bottom; ++row)
        if (TXBRLRepRow* r = grid.RepRow(row)) r->FilledCount += filled ? 1 : -1;
    grid.DoDataChange(this);
  }
  if (IsAutosize() && !grid.ImportMode)
    if (TXBRLRepRow* bottom = grid.RepRow(Rect.Bottom)) {
      bottom->UpdateAutoHeight(false);
      if (!grid.Loading()) grid.RowChanged(Rect.Bottom);
    }
}

bool TXBRLRepRange::ValidateInput(std::string_view input) {
  TXBRLRepGrid& grid = Grid();
  std::string text(input);
  if (!grid.Loading() && !grid.ClearingData && text.empty() && IsTaxisKeyCell(*this)) text = KeyValueOfItem();
  const int type = ItemType();
  if (type == itInteger || type == itDecimal) text = NormalizeNumberInput(text);
  if (text == GetText() || (Flags & kChecking)) return false;
  TCheckRunning running(Flags);
  SetInvalid(false);
  std::string display = text;
  SetStoredText(display);
  const std::string list = GetList();
  const std::string map = GetDictMap();
  try {
    if (!list.empty() && !map.empty() && (type == itList || type == itDictButton))
      CheckDictionaryText(text, display);
    else if (!CheckItemText(type, text, GetPattern()))
      SetInvalid(true);
  } catch (const std::exception&) {
    SetInvalid(true);
  }
  SetStoredText(display);
  const std::string before = TFastRange::GetText();
  TFastRange::SetText(text);
  if (TFastRange::GetText() != before && IsTaxisKeyCell(*this)) CarryKeyValue(text);
  return true;
}

std::string TXBRLRepRange::KeyValueOfItem() {
  TXBRLRepGrid& grid = Grid();
  const std::string entry = GetTaxis(0);
  const std::string axis = GetTaxisName(0);
  std::string text;
  if (TXBRLRepRow* row = RepRow(); row && row->Aspects().FindNode(axis)) {
    for (TFastRangeBase* base : row->Ranges) {
      auto* cell = dynamic_cast<TXBRLRepRange*>(base);
      if (!cell || cell->Rect.Top != Rect.Top || !IsSiblingKeyCell(cell, *this, entry)) continue;
      text = cell->GetText();
      break;
    }
  }
  if (TXBRLRepCol* col = RepCol(); col && col->Aspects().FindNode(axis)) {
    for (int row = 1; row <= grid.GetMaxRow(); ++row) {
      TXBRLRepRange* cell = grid.RangeAt(TPoint{Rect.Left, row}, true);
      if (!IsSiblingKeyCell(cell, *this, entry)) continue;
      text = cell->GetText();
      break;
    }
  }
  return text;
}

void TXBRLRepRange::CarryKeyValue(const std::string& text) {
  TXBRLRepGrid& grid = Grid();
  const std::string axis = GetTaxisName(0);
  // A currency member names the unit of the item's monetary cells.
  const TTaxisProp* prop = grid.taxisProps.Find(axis);
  const std::string unit = prop && prop->setsUnit ? MapCurrencyMember(text) : std::string();
  // Along the item's key row (columns false) or key column (true): the
  // other key cells take the value, the monetary cells of the item's rows
  // (columns) the unit.
  const auto carry = [&](bool columns) {
    TXBRLAxis& items = columns ? grid.ColAxis() : grid.RowAxis();
    const int at = columns ? Rect.Left : Rect.Top;
    const TPoint span = items.ItemSpan(at);
    const int across = columns ? grid.GetMaxRow() : grid.GetMaxCol();
    const auto cellAt = [&](int along, int index) {
      return grid.RangeAt(columns ? TPoint{index, along} : TPoint{along, index}, true);
    };
    for (int along = 1; along <= across; ++along) {
      TXBRLRepRange* cell = cellAt(along, at);
      if (cell && cell != this && cell->GetConcept().empty() && cell->IndexOfTaxis(axis) >= 0) cell->SetText(text);
      if (unit.empty()) continue;
      for (int index = span.X; index <= span.Y; ++index) {
        TXBRLRepRange* money = cellAt(along, index);
        if (!money || money->GetConcept().empty()) continue;
        const std::string styleUnit = money->StyleUnit();
        if (!styleUnit.empty() && styleUnit != "pure") money->SetUnit(unit);
      }
    }
  };
  if (TXBRLRepRow* row = RepRow(); row && row->Aspects().FindNode(axis)) carry(false);
  if (TXBRLRepCol* col = RepCol(); col && col->Aspects().FindNode(axis)) carry(true);
}

TXBRLRepRange* TXBRLRepRange::FindConceptCell(const std::string& target) {
  TXBRLRepGrid& grid = Grid();
  if (target.starts_with('|')) {
    // Anywhere in the grid, in the columns of this cell.
    const std::string wanted = target.substr(1);
    TXBRLRepRange* found = nullptr;
    grid.IterateCells(TRect{1, 1, grid.GetMaxCol(), grid.GetMaxRow()},
                      [&](TXBRLRepGrid&, int, int, TXBRLRepRow&, TXBRLRepRange& cell, void*, bool& cancel) {
                        if (cell.Rect.Right < Rect.Left || cell.Rect.Left > Rect.Right) return;
                        if (cell.GetConcept() != wanted) return;
                        found = &cell;
                        cancel = true;
                      },
                      nullptr);
    return found;
  }
  TXBRLRepRow* row = RepRow();
  if (!row) return nullptr;
  for (TFastRangeBase* base : row->Ranges) {
    auto* cell = dynamic_cast<TXBRLRepRange*>(base);
    if (cell && cell->GetConcept() == target) return cell;
  }
  return nullptr;
}

void TXBRLRepRange::CheckDictionaryText(std::string& text, std::string& display) {
  TXBRLRepGrid& grid = Grid();
  const std::string list = GetList();
  const std::string map = GetDictMap();
  const TDictColumns columns = ParseDictMap(map, true);
  if (columns.Key == 0) return;
  const std::vector<std::vector<std::string>> positions = SplitDictMap(map);
  // Whether the record gives more than the key: only then is it worth a
  // lookup while facts are loaded.
  bool textPosition = columns.Display != 0;
  for (const auto& targets : positions)
    for (const std::string& target : targets)
      if (IsConceptTarget(target)) {
        TXBRLRepRange* cell = FindConceptCell(target);
        if (!cell || !cell->IsValueCell()) textPosition = true;
      }
  std::shared_ptr<IFastDictionary> dict;
  if (!grid.FindDictionary(list, dict) || !dict) return;
  if (text.empty() || (grid.Loading() && !textPosition)) return;
  TStringList fields;
  bool found;
  if (auto* ex = dynamic_cast<IFastDictionaryEx*>(dict.get()))
    found = ex->CheckValueEx(list, columns.Key, true, fields, text, GetResolvedPeriod());
  else
    found = dict->CheckValue(list, columns.Key, true, fields, text);
  if (!found) SetInvalid(true);
  const size_t count = std::min(positions.size(), static_cast<size_t>(fields.Count()));
  for (size_t p = 0; p < count; ++p) {
    const std::string& column = fields[static_cast<int>(p)];
    for (const std::string& target : positions[p]) {
      if (target.empty()) continue;
      if (target == "@") {
        text = column;
      } else if (target == "*") {
        display = column;
      } else if (TXBRLRepRange* cell = FindConceptCell(target)) {
        if (grid.Loading() && cell->IsValueCell()) continue;
        std::string value = column;
        // A column that is no date goes as it is, for the cell's own
        // check to mark: read as day 0 it would become 30.12.1899.
        if (cell->ItemType() == itDate)
          if (const TDateTime date = TextToDate(value); date != 0) value = DateToDotText(date);
        cell->SetText(value);
      }
    }
  }
}

// ---- Pasting, clearing, reading ------------------------------------------------------------

void TXBRLRepRange::PasteValue(std::string_view text, TPasteMode mode, std::string& result) {
  result.clear();
  const int type = ItemType();
  if (type == itGeneratedId) {
    result = GetText();
    return;
  }
  if (text == "-" || type == itTaxisList) {
    Clear();
    return;
  }
  const std::string list = GetList();
  if (mode == pmNative || (type != itList && type != itDictButton) || list.empty()) {
    SetText(text);
    return;
  }
  if (mode == pmImport || GetDictMap().find('*') != std::string::npos) {
    Grid().GetDictKey(list, std::string(text), result, mode);
    SetText(result);
    return;
  }
  SetText(text);
}

void TXBRLRepRange::Clear() {
  if (ItemType() == itNone) return;
  if (!GetConcept().empty() || TaxisCount() == 0) {
    SetText({});
    return;
  }
  SetText(Grid().FixedTaxisValues.Values(GetTaxisName(0)));
}

std::string TXBRLRepRange::GetText() const {
  auto& self = const_cast<TXBRLRepRange&>(*this);
  if (Grid().DisabledCells.Count() != 0 && self.GetDisabled()) return "x";
  const int type = static_cast<TXBRLRepStyle&>(self.GetStyle()).ItemType;
  if (type == itRowCode) return {};
  if (type == itDecimal) return PadDecimals(TFastRange::GetText(), self.Decimals());
  return TFastRange::GetText();
}

bool TXBRLRepRange::IsTextValue() const {
  const int type = const_cast<TXBRLRepRange&>(*this).ItemType();
  return type != itInteger && type != itDecimal;
}

bool TXBRLRepRange::ShowsValue() const { return const_cast<TXBRLRepRange&>(*this).IsValueCell(); }

void TXBRLRepRange::AssignPattern(const std::string& pattern) {
  if (pattern == GetPattern()) return;
  if (!pattern.empty()) CompilePattern(pattern);
  SetPattern(pattern);
}

// ---- The grid's side ------------------------------------------------------------------------

void TXBRLRepGrid::GetDictKey(const std::string& list, const std::string& value, std::string& key,
                              TPasteMode mode) {
  key = value;
  if (onGetDictKey) onGetDictKey(*this, list, value, mode, key);
  if (key != value || mode != pmText) return;
  std::shared_ptr<IFastDictionary> dict;
  if (!FindDictionary(list, dict) || !dict) return;
  // The text is a key, else the text of an item.
  for (const int column : {1, 2}) {
    TStringList fields;
    if (dict->CheckValue(list, column, false, fields, value) && fields.Count() > 0) {
      key = fields[0];
      return;
    }
  }
}

}  // namespace tarq
