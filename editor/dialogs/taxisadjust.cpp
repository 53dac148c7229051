/*
 * Drives the model of the open-axis identifiers dialog. Prepare copies the grid's open-axis
 * properties into Working and lists the key cells found at the grid's first row and column items
 * as axes. cbTaxisChange first stores the axis edited so far into Working through StoreAxis, then
 * collects the chosen axis's source cells through FillConcepts and AddSource and loads its saved
 * settings. BitBtn1Click stores the current axis once more and puts Working in force, restoring
 * the old properties when recalculation throws. EditTaxisProps runs one process-wide form through
 * the installed runner.
 */
#include "editor/dialogs/taxisadjust.h"

#include <algorithm>
#include <exception>

#include "core/hashtree.h"
#include "repgrid/axis.h"
#include "repgrid/repgrid.h"
#include "repgrid/reprange.h"
#include "runtime/messagehook.h"
#include "runtime/structure.h"

namespace tarq {
namespace {

TAdjustTaxisRunner& AdjustTaxisRunner() {
  static TAdjustTaxisRunner runner;
  return runner;
}

// The cell that starts at (col, row), or null.
TXBRLRepRange* StartingAt(TXBRLRepGrid& grid, int col, int row) {
  // RangeAt finds the cell covering the point; comparing its top-left corner keeps a merged cell
  // from being met once per covered position.
  TXBRLRepRange* cell = grid.RangeAt(TPoint{col, row}, true);
  return cell != nullptr && cell->Rect.Left == col && cell->Rect.Top == row ? cell : nullptr;
}

// A key cell has no concept but names at least one open axis.
bool IsKeyCell(TXBRLRepRange& cell) { return cell.GetConcept().empty() && cell.TaxisCount() > 0; }

// The members of list id in the form's lists: the lines of its section up
// to the next line holding "[", each before its first "=".
std::vector<std::string> ListMembers(const TStringList& lists, const std::string& id) {
  // Lines "[L1]", "a=1", "b", "[L2]" with id "L1" give "a" and "b"; a line without "=" is taken
  // whole, since find returns npos and substr then copies to the end.
  std::vector<std::string> members;
  const std::string head = "[" + id + "]";
  bool inside = false;
  for (int i = 0; i < lists.Count(); ++i) {
    const std::string& line = lists[i];
    if (line == head) {
      inside = true;
    } else if (line.find('[') != std::string::npos) {
      inside = false;
    } else if (inside && !line.empty()) {
      members.push_back(line.substr(0, line.find('=')));
    }
  }
  return members;
}

}  // namespace

void TAdjustTaxisForm::Prepare(TXBRLRepGrid& grid) {
  Grid = &grid;
  // Working is refilled at each opening, so the edits of a cancelled run are dropped.
  Working.Assign(grid.taxisProps);
  cbTaxis.clear();
  cbTaxisIndex = -1;
  clConcepts.clear();
  LConcepts.clear();
  LMembers.clear();
  MFormula.clear();
  axis_.clear();
  direction_ = '\0';
  // No source button is offered until an axis is chosen.
  std::fill(std::begin(SourceEnabled), std::end(SourceEnabled), false);
  cbPrint.Enabled = cbImportEx.Enabled = cbSetsUnit.Enabled = false;
  cbSetsUnit.Checked = false;
  SetSource(tsDefault);

  TXBRLAxis& rows = grid.RowAxis();
  TXBRLAxis& cols = grid.ColAxis();
  auto add = [&](TXBRLRepRange* cell) {
    if (cell == nullptr || !IsKeyCell(*cell)) return;
    const std::string text = cell->RowHeaderText() + " " + cell->ColumnHeaderText();
    // Axes are named by their header texts, and a second key cell with the same text is skipped.
    for (const TAxisEntry& entry : cbTaxis)
      if (entry.Text == text) return;
    cbTaxis.push_back({text, cell});
  };
  // Key cells are sought where a first row item meets a column of item number at most 1, then
  // where a first column item meets a row of item number at most 1. A cell met by both passes has
  // the same text and is listed once.
  for (int r = 1; r <= grid.GetMaxRow(); ++r) {
    if (rows.ItemNumber(r) != 1) continue;
    for (int c = 1; c <= grid.GetMaxCol(); ++c)
      if (cols.ItemNumber(c) <= 1) add(StartingAt(grid, c, r));
  }
  for (int c = 1; c <= grid.GetMaxCol(); ++c) {
    if (cols.ItemNumber(c) != 1) continue;
    for (int r = 1; r <= grid.GetMaxRow(); ++r)
      if (rows.ItemNumber(r) <= 1) add(StartingAt(grid, c, r));
  }
}

void TAdjustTaxisForm::StoreAxis() {
  // With no axis chosen there is nothing to store.
  if (axis_.empty()) return;
  TTaxisProp* prop = Working.Find(axis_);
  // An axis not yet in the working copy gets a new item named after it.
  if (prop == nullptr) {
    prop = &Working.Add();
    prop->Taxis = axis_;
  }
  prop->Visible = cbVisible.Checked;
  prop->Print = cbPrint.Checked;
  prop->ImportEx = cbImportEx.Checked;
  prop->setsUnit = cbSetsUnit.Checked;
  prop->Axis = direction_;
  prop->Source = Source;
  // Concepts are rebuilt on every store and filled only for the concepts source, so leaving that
  // source stores an empty list; Formula is written only for the formula source and otherwise
  // keeps its stored value.
  prop->Concepts.Clear();
  if (Source == tsAutoConcepts)
    for (const TConceptEntry& entry : clConcepts)
      if (entry.Checked) prop->Concepts.Add(entry.Concept);
  if (Source == tsAutoFormula) prop->Formula = MFormula;
}

void TAdjustTaxisForm::AddSource(TXBRLRepRange& cell) {
  // clConcepts is deduplicated by column caption and LConcepts by concept, so two cells with one
  // caption but different concepts give one check entry yet two formula entries.
  if (!cell.IsTaxisSourceCell()) return;
  const std::string caption = cell.ColumnHeaderText();
  const std::string conceptName = cell.GetConcept();
  if (std::none_of(clConcepts.begin(), clConcepts.end(),
                   [&](const TConceptEntry& e) { return e.Caption == caption; }))
    clConcepts.push_back({caption, conceptName, false});
  if (std::none_of(LConcepts.begin(), LConcepts.end(),
                   [&](const TFormulaConcept& e) { return e.Concept == conceptName; }))
    LConcepts.push_back({conceptName, cell.GetList()});
}

void TAdjustTaxisForm::FillConcepts(TXBRLRepRange& keyCell) {
  TXBRLRepGrid& grid = *Grid;
  TXBRLAxis& rows = grid.RowAxis();
  TXBRLAxis& cols = grid.ColAxis();
  // The key cell's first open-axis name is the axis edited.
  axis_ = keyCell.GetTaxisName(0);
  for (int r = 1; r <= grid.GetMaxRow(); ++r) {
    // A first row item holding the axis makes the direction 'Y'. When the axis is also on a column
    // item, the later column pass leaves 'X'.
    if (rows.ItemNumber(r) != 1 || rows.Aspects(r).FindNode(axis_) == nullptr) continue;
    direction_ = 'Y';
    for (int c = 1; c <= grid.GetMaxCol(); ++c)
      if (cols.IsTemplateItem(c))
        if (TXBRLRepRange* cell = StartingAt(grid, c, r)) AddSource(*cell);
  }
  for (int c = 1; c <= grid.GetMaxCol(); ++c) {
    if (cols.ItemNumber(c) != 1 || cols.Aspects(c).FindNode(axis_) == nullptr) continue;
    direction_ = 'X';
    for (int r = 1; r <= grid.GetMaxRow(); ++r) {
      // Only rows with an empty oid are scanned for sources.
      if (!rows.GetOid(r).empty()) continue;
      TXBRLRepRange* cell = grid.RangeAt(TPoint{c, r}, true);
      // A range wider than one row is met once, at its top.
      if (cell != nullptr && cell->Rect.Top == r) AddSource(*cell);
    }
  }
}

void TAdjustTaxisForm::cbTaxisChange(int index) {
  // StoreAxis runs before axis_ is cleared, so the previous axis's edits reach Working before the
  // new one is loaded.
  StoreAxis();
  clConcepts.clear();
  LConcepts.clear();
  LMembers.clear();
  axis_.clear();
  direction_ = '\0';
  // Any index outside the list, -1 included, leaves no axis chosen.
  cbTaxisIndex = index >= 0 && index < static_cast<int>(cbTaxis.size()) ? index : -1;
  if (cbTaxisIndex < 0) return;
  FillConcepts(*cbTaxis[static_cast<size_t>(cbTaxisIndex)].KeyCell);

  // The first three sources are offered for every chosen axis; concepts and formula only when the
  // scan found source cells.
  SourceEnabled[tsDefault] = SourceEnabled[tsString] = SourceEnabled[tsAutoNumber] = true;
  SourceEnabled[tsAutoConcepts] = !clConcepts.empty();
  SourceEnabled[tsAutoFormula] = !LConcepts.empty();
  cbSetsUnit.Enabled = cbPrint.Enabled = true;
  cbPrint.Checked = true;
  cbSetsUnit.Checked = cbImportEx.Checked = false;
  // Another axis's formula must not show for one that has none.
  MFormula.clear();
  SetSource(tsDefault);
  cbVisible.Checked = true;

  // Saved settings replace the defaults above. SetSource comes first because it may force
  // cbVisible on, and the stored Visible counts only while the source lets the box change.
  if (const TTaxisProp* prop = Working.Find(axis_)) {
    SetSource(prop->Source);
    cbVisible.Checked = prop->Visible || !cbVisible.Enabled;
    cbPrint.Checked = prop->Print;
    cbImportEx.Checked = prop->ImportEx;
    cbSetsUnit.Checked = prop->setsUnit;
    // A concept is ticked when the stored list holds it.
    for (TConceptEntry& entry : clConcepts) entry.Checked = prop->Concepts.IndexOf(entry.Concept) >= 0;
    MFormula = prop->Formula;
  }
}

void TAdjustTaxisForm::SetSource(TTaxisSource source) {
  Source = source;
  // For tsDefault and tsString, cbVisible cannot be changed and is forced on: SetSource(tsString)
  // leaves Enabled false and Checked true.
  cbVisible.Enabled = source == tsAutoNumber || source == tsAutoConcepts || source == tsAutoFormula;
  if (!cbVisible.Enabled) cbVisible.Checked = true;
}

void TAdjustTaxisForm::LConceptsChoose(int index) {
  LMembers.clear();
  if (Grid == nullptr || index < 0 || index >= static_cast<int>(LConcepts.size())) return;
  // The concept's list id names a section of the grid's lists, and that section's keys become the
  // members.
  LMembers = ListMembers(Grid->GetLists(), LConcepts[static_cast<size_t>(index)].ListId);
}

std::string TAdjustTaxisForm::ConceptInsertion(int index) const {
  if (index < 0 || index >= static_cast<int>(LConcepts.size())) return {};
  // A concept is inserted as "@" followed by its name; an index outside the list gives an empty
  // string.
  return "@" + LConcepts[static_cast<size_t>(index)].Concept;
}

std::string TAdjustTaxisForm::MemberInsertion(int index) const {
  // A member is inserted in double quotes; an index outside the list gives an empty string.
  if (index < 0 || index >= static_cast<int>(LMembers.size())) return {};
  return "\"" + LMembers[static_cast<size_t>(index)] + "\"";
}

std::string TAdjustTaxisForm::StorageKey() const {
  return std::string(kAdjustTaxisStorageKey) + "\\" + Structure().GetPrefix();
}

bool TAdjustTaxisForm::BitBtn1Click() {
  if (Grid == nullptr) return false;
  TXBRLRepGrid& grid = *Grid;
  // The grid's properties are saved first, so a refused formula leaves the grid as it was before
  // OK.
  TTaxisProps old;
  old.Assign(grid.taxisProps);
  try {
    // Choosing the same index again stores the axis on screen into Working and reloads the form
    // from what was just stored.
    cbTaxisChange(cbTaxisIndex);
    grid.taxisProps.Assign(Working);
    // Any std::exception from here on is caught below.
    grid.taxisProps.Recalculate(grid, 1, 1, 0, 0);
    grid.Invalidate();
    return true;
  } catch (const std::exception& e) {
    MessageHook(nullptr, e.what(), kTaxisFormulaErrorCaption, kMbOk | kMbIconError);
    grid.taxisProps.Assign(old);
    return false;
  }
}

void SetAdjustTaxisRunner(TAdjustTaxisRunner runner) { AdjustTaxisRunner() = std::move(runner); }

TAdjustTaxisForm& AdjustTaxisForm() {
  static TAdjustTaxisForm form;
  return form;
}

bool EditTaxisProps(TXBRLRepGrid& grid) {
  TAdjustTaxisForm& form = AdjustTaxisForm();
  form.Prepare(grid);
  const bool confirmed = AdjustTaxisRunner() && AdjustTaxisRunner()(form);
  // Grid is cleared so that the kept form holds no pointer to a grid that may go away.
  form.Grid = nullptr;
  return confirmed;
}

}  // namespace tarq
