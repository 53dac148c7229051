// What a page computes: the formula in force for each cell (the form's
// alternatives, the user's choice among them, the user's own formula), the
// calculation items a recalculation sends to the runtime, the decimals
// overrides of concepts and the report caption.
#include <set>
#include <string>

#include "core/calcitems.h"
#include "core/dimensions.h"
#include "core/words.h"
#include "repgrid/repgrid.h"
#include "repgrid/reprange.h"
#include "repgrid/reprow.h"

namespace tarq {

namespace {

// A choice of the user's own formula instead of one of the form's.
constexpr const char* kOwnFormula = "Своя";
// A formula that is not calculated.
constexpr const char* kNotCalculated = "*";
constexpr const char* kRoleAttribute = "xbrlRole";

}  // namespace

bool TXBRLRepGrid::HasFormulas() {
  if (UserFormulas.Count() != 0) return true;
  bool found = false;
  IterateCells(TRect{1, 1, GetMaxCol(), GetMaxRow()},
               [&](TXBRLRepGrid&, int, int, TXBRLRepRow&, TXBRLRepRange& cell, void*, bool& cancel) {
                 if (!cell.GetFormula().empty()) found = cancel = true;
               },
               nullptr);
  return found;
}

std::string TXBRLRepGrid::ActiveFormula(TXBRLRepRange& cell) {
  const std::string key = cell.GetFactKey();
  const std::string formula = cell.GetFormula();
  std::string result;
  if (!formula.empty()) {
    if (const THashNode* chosen = DefaultFormulas.FindNode(key)) {
      // A choice the form no longer offers falls back to the user formula.
      if (formula.find(chosen->GetValue()) != std::string::npos) result = chosen->GetValue();
    } else {
      result = UserFormulas.GetValue(key);
      if (result.empty()) result = GetWord(formula, 1, ",");
    }
  }
  if (result.empty()) result = UserFormulas.GetValue(key);
  return result;
}

std::string TXBRLRepGrid::ActiveFormulaAt(const TRect& rect) {
  TXBRLRepRange* cell = RangeAt(TPoint{rect.Left, rect.Top}, true);
  return cell ? ActiveFormula(*cell) : std::string();
}

void TXBRLRepGrid::SetDefaultFormula(const TRect& rect, const std::string& text) {
  TXBRLRepRange* cell = RangeAt(TPoint{rect.Left, rect.Top}, true);
  if (!cell) return;
  if (!text.starts_with(kOwnFormula)) {
    const std::string formula = cell->GetFormula();
    if (formula.empty() || formula.find(text) == std::string::npos) return;
  }
  DefaultFormulas.SetValue(cell->GetFactKey(), text);
}

void TXBRLRepGrid::BuildCalculateItems(TCalculateItems& list, const TRect& rect) {
  std::set<std::string> taken;
  for (int r = std::max(rect.Top, 1); r <= std::min(rect.Bottom, GetMaxRow()); ++r) {
    TXBRLRepRow* row = RepRow(r);
    if (!row->GetVisible() && !row->ForceCalculate) continue;
    IterateCells(TRect{rect.Left, r, rect.Right, r},
                 [&](TXBRLRepGrid&, int, int, TXBRLRepRow&, TXBRLRepRange& cell, void*, bool&) {
                   if (cell.Rect.Left < rect.Left || cell.Rect.Right > rect.Right) return;
                   if (cell.GetDisabled() || cell.IsFormulaDisabled()) return;
                   const std::string key = cell.GetFactKey();
                   if (taken.contains(key)) return;
                   const std::string active = ActiveFormula(cell);
                   if (active.empty() || active == kNotCalculated) return;
                   taken.insert(key);
                   TCalculateItem* item = list.Add();
                   item->Context.Entity = Entity;
                   cell.ReadPeriod(cell.GetPeriod(), item->Context.Period, nullptr);
                   cell.BuildQueryDimensions(item->Context.Scenario, item->Context.Segment);
                   item->Concept = cell.GetConcept();
                   item->ActiveFormula = active;
                   item->Formulas = cell.GetFormula();
                 },
                 nullptr);
  }
}

void TXBRLRepGrid::SetConceptDecimals(const std::string& conceptName, const std::string& decimals) {
  BeginUpdate();
  if (decimals.empty())
    ConceptDecimals.Delete(conceptName);
  else
    ConceptDecimals.SetValue(conceptName, decimals);
  EndUpdate();
}

std::string TXBRLRepGrid::GetXbrlRole() const { return Attributes.Values(kRoleAttribute); }

void TXBRLRepGrid::SetXbrlRole(const std::string& role) {
  const std::string current = GetXbrlRole();
  if (role == current) return;
  BeginUpdate();
  // The title cells show the caption. Without one there is nothing to
  // replace: every empty cell would take it.
  if (!current.empty())
    IterateCells(TRect{1, 1, GetMaxCol(), GetMaxRow()},
                 [&](TXBRLRepGrid&, int, int, TXBRLRepRow&, TXBRLRepRange& cell, void*, bool&) {
                   if (cell.GetText() == current) cell.SetText(role);
                 },
                 nullptr);
  Attributes.SetValues(kRoleAttribute, role);
  EndUpdate();
}

}  // namespace tarq
