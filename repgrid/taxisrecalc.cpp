// The open-axis recalculation: key cells brought in line with where their
// axis takes its value from, the units a currency key sets, and the key
// rows and columns shown, hidden and printed as the properties say.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/progress.h"
#include "platform/exceptions.h"
#include "repgrid/currency.h"
#include "repgrid/repcol.h"
#include "repgrid/repgrid.h"
#include "repgrid/reprange.h"
#include "repgrid/reprow.h"
#include "repgrid/repstyle.h"
#include "repgrid/taxisprops.h"
#include "runtime/runtimelib.h"

namespace tarq {

namespace {

// BufferText reads at most this many bytes of a runtime buffer.
constexpr size_t kParserBuffer = 1024;

// The text a runtime wrote into one of its buffers, up to its zero byte.
std::string BufferText(const char* buffer) { return std::string(buffer, strnlen(buffer, kParserBuffer)); }

// One parser per evaluation, freed on every way out.
class TRecalcTaxisParser {
 public:
  TRecalcTaxisParser(const TRuntimeLib& lib, const std::string& formula) : lib_(lib) {
    char error[kParserBuffer] = {};
    // On refusal the runtime returns handle 0 with its reason in error; throwing from the
    // constructor means the destructor never runs, so handle 0 is never freed.
    handle_ = lib_.CreateTaxisParser(formula.c_str(), error);
    if (handle_ == 0) throw Exception(BufferText(error));
  }
  ~TRecalcTaxisParser() { lib_.FreeTaxisParser(handle_); }
  TRecalcTaxisParser(const TRecalcTaxisParser&) = delete;
  TRecalcTaxisParser& operator=(const TRecalcTaxisParser&) = delete;

  void Add(const std::string& conceptName, const std::string& value) {
    lib_.AddTaxisParserConcept(handle_, conceptName.c_str(), value.c_str());
  }
  std::string Run() {
    char result[kParserBuffer] = {};
    lib_.RunTaxisParser(handle_, result);
    return BufferText(result);
  }

 private:
  const TRuntimeLib& lib_;
  int32_t handle_ = 0;
};

int KeyItemType(TTaxisSource source) {
  switch (source) {
    case tsDefault: return itDictButton;
    case tsString: return itText;
    default: return itGeneratedId;
  }
}

}  // namespace

std::string EvaluateTaxisFormula(const std::string& formula, const TStringList& concepts) {
  const TRuntimeLib& lib = RuntimeLib();
  // All four entry points must be present; without any one of them no parser is created and the
  // call raises.
  if (!lib.CreateTaxisParser || !lib.AddTaxisParserConcept || !lib.RunTaxisParser || !lib.FreeTaxisParser)
    throw Exception("XBRL-библиотека не загружена");
  TRecalcTaxisParser parser(lib, formula);
  for (int i = 0; i < concepts.Count(); ++i) parser.Add(concepts.Names(i), concepts.ValueFromIndex(i));
  return parser.Run();
}

void TTaxisProps::Recalculate(TXBRLRepGrid& grid, int firstRow, int firstCol, int lastRow, int lastCol) {
  if (grid.Loading()) return;
  // The print flags are only given again by a whole pass over the rows;
  // a narrower pass keeps them, or an edit of one cell would print the key
  // columns the properties keep out of print.
  if (firstRow == 1 && lastRow == 0)
    for (int c = 1; c <= grid.GetMaxCol(); ++c) grid.RepCol(c)->Shown = true;
  const int n = Count();
  for (int k = 0; k < n; ++k) {
    // With 4 items this shows 0, 25, 50 and 75 percent, counting the items done before this one.
    ShowProgress(3, "Пересчет открытой оси: " + std::to_string(k * 100 / n) + "%", 0, 0);
    Items(k).Recalculate(grid, firstRow, firstCol, lastRow, lastCol);
  }
}

void TTaxisProp::Recalculate(TXBRLRepGrid& grid, int firstRow, int firstCol, int lastRow, int lastCol) {
  if (Axis == 'X')
    RecalculateItems(grid, true, firstCol, lastCol);
  else if (Axis == 'Y')
    RecalculateItems(grid, false, firstRow, lastRow);
}

void TTaxisProp::RecalculateItems(TXBRLRepGrid& grid, bool columns, int first, int last) {
  if (first == 0) return;
  const bool whole = first == 1 && last == 0;
  // Dictionary and typed keys hold what the user chose or typed, so only a whole pass retypes them
  // and sets visibility; a narrower pass touches only generated keys.
  if (!whole && (Source == tsDefault || Source == tsString)) return;
  const int count = columns ? grid.GetMaxCol() : grid.GetMaxRow();
  // First 3 and last 0 on a grid of 10 columns walks columns 3 to 10; a last bound past the end is
  // clamped to the end too.
  if (last == 0 || last > count) last = count;
  TXBRLAxis& axis = columns ? grid.ColAxis() : grid.RowAxis();
  bool viewChanged = false;
  for (int i = first; i <= last; ++i) {
    if (!axis.Aspects(i).FindNode(Taxis)) continue;
    // Along the item's column (row): the cells that start in it.
    const int across = columns ? grid.GetMaxRow() : grid.GetMaxCol();
    const auto cellAt = [&](int j) { return grid.RangeAt(columns ? TPoint{i, j} : TPoint{j, i}, true); };

    TXBRLRepRange* key = nullptr;
    std::string value;
    TStringList concepts;
    if (Source == tsAutoConcepts || Source == tsAutoFormula)
      for (int j = 1; j <= across; ++j) {
        TXBRLRepRange* cell = cellAt(j);
        if (!cell || !cell->IsTaxisSourceCell()) continue;
        const std::string conceptName = cell->GetConcept();
        const std::string text = cell->GetText();
        concepts.Add(conceptName + "=" + text);
        // Every source cell feeds the formula's concept list, but only cells whose concept is
        // listed in Concepts build the key, and only for tsAutoConcepts.
        if (Source != tsAutoConcepts || Concepts.IndexOf(conceptName) < 0) continue;
        // Texts join with "#", and an empty text still adds a separator once something precedes
        // it: A, empty, B gives "A##B", while empty, A gives "A".
        if (!text.empty())
          value = value.empty() ? text : value + "#" + text;
        else if (!value.empty())
          value += "#";
      }

    for (int j = 1; j <= across; ++j) {
      TXBRLRepRange* cell = cellAt(j);
      // A key cell has no concept and names this axis as its first taxis; when several cells do,
      // the last one found becomes the key.
      if (!cell || !cell->GetConcept().empty() || cell->TaxisCount() == 0 || cell->GetTaxisName(0) != Taxis) continue;
      key = cell;
      const int type = KeyItemType(Source);
      // The type is set only when it differs; for every source but tsDefault the shown text is
      // then also stored, so a retyped key keeps its value.
      if (cell->ItemType() != type) {
        cell->GetRepStyle()->SetItemType(type);
        if (Source != tsDefault) cell->SetStoredText(cell->GetText());
      }
      if (Source == tsAutoNumber) value = axis.ItemPrefix(i);
    }

    // The formula is evaluated even for an item with no key cell, so a refused formula raises
    // either way.
    if (Source == tsAutoFormula) value = EvaluateTaxisFormula(Formula, concepts);
    if (!key) continue;

    // This runs before the new value is written below, so the currency comes from the key text as
    // it stood before the pass.
    if (setsUnit) {
      const std::string code = MapCurrencyMember(key->GetText());
      if (!code.empty()) {
        TXBRLAxis& items = columns ? grid.ColAxis() : grid.RowAxis();
        const TPoint span = items.ItemSpan(columns ? key->Rect.Left : key->Rect.Top);
        const int others = columns ? grid.GetMaxRow() : grid.GetMaxCol();
        for (int at = span.X; at <= span.Y; ++at)
          for (int j = 1; j <= others; ++j) {
            TXBRLRepRange* cell = grid.RangeAt(columns ? TPoint{at, j} : TPoint{j, at}, true);
            if (!cell || cell->GetConcept().empty()) continue;
            const std::string styleUnit = cell->StyleUnit();
            if (!styleUnit.empty() && styleUnit != "pure") cell->SetUnit(code);
          }
      }
    }
    if (Source == tsAutoNumber || Source == tsAutoConcepts || Source == tsAutoFormula) {
      key->SetText(value);
      key->SetStoredText(value);
    }
    if (!whole) continue;
    const std::string shown = Visible ? "1" : "0";
    if (columns) {
      // A column key's rows, from its top to its bottom, take "1" or "0"; only a real change
      // counts toward redrawing.
      for (int r = key->Rect.Top; r <= key->Rect.Bottom; ++r) {
        TXBRLRepRow* row = grid.RepRow(r);
        if (!row || row->VisibleText == shown) continue;
        row->VisibleText = shown;
        viewChanged = true;
      }
    } else if (grid.RepRow(i)->HasConcepts()) {
      for (int c = key->Rect.Left; c <= key->Rect.Right; ++c) {
        TXBRLRepCol* col = grid.RepCol(c);
        if (!col) continue;
        if (col->VisibleText != shown) {
          col->VisibleText = shown;
          viewChanged = true;
        }
        col->Shown = Print;
      }
    }
  }
  if (viewChanged) grid.UpdateView();
}

}  // namespace tarq
