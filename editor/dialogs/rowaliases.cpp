/*
 * Backs the row-alias dialog. Prepare reloads the page's form into a private grid, inserts the
 * alias column at 1 and pre-fills it from the page's rows. AlignRows pairs each dialog row with
 * its template row in the page, skipping header rows and clones. BitBtn1Click keeps the dialog
 * open while aliases repeat. Apply writes each alias to the template row and all its clones. The
 * form and its runner are process-wide statics, which EditRowAliases passes to RunGridDialog.
 */
#include "editor/dialogs/rowaliases.h"

#include <map>

#include "editor/dialogs/griddialog.h"
#include "editor/dialogs/logform.h"
#include "platform/stringlist.h"
#include "repgrid/reparea.h"
#include "repgrid/repcol.h"
#include "repgrid/repgrid.h"
#include "repgrid/reprange.h"
#include "repgrid/reprow.h"
#include "repgrid/repstyle.h"

namespace tarq {
namespace {

TAdjustPrefixesRunner& AdjustPrefixesRunner() {
  static TAdjustPrefixesRunner runner;
  return runner;
}

// A row counts as a header when "header" appears anywhere in its NodeId.
bool IsHeaderRow(const TXBRLRepRow& row) { return row.NodeId.find("header") != std::string::npos; }

// The rows of grid's clones that follow template row index, up to the next
// template item.
int LastCloneRow(TXBRLRepGrid& grid, int index) {
  // For example, with a template at row 4, clones at 5 and 6 and the next template at 7, the
  // result is 6; a template without clones returns index itself.
  int last = index;
  while (last < grid.GetMaxRow() && !grid.RowAxis().IsTemplateItem(last + 1)) ++last;
  return last;
}

}  // namespace

TAdjustPrefixesFrm::TAdjustPrefixesFrm() : grid_(std::make_unique<TXBRLRepGrid>()) {}

TAdjustPrefixesFrm::~TAdjustPrefixesFrm() = default;

void TAdjustPrefixesFrm::Prepare(TXBRLRepGrid& source) {
  // If loading the form throws, grid_ keeps the previous grid and SourceGrid stays null, so
  // AlignRows returns only zeros and Apply does nothing.
  SourceGrid = nullptr;
  // A fresh grid each time: the form may differ from the last opening's.
  auto grid = std::make_unique<TXBRLRepGrid>();
  grid->SetOptions(OptionBit(goHeaders) | OptionBit(goBackground) | OptionBit(goPrefixes));
  // The alias column widens the form: what the dialog cannot hold scrolls.
  grid->SetScrollBars(ssBoth);
  grid->PeriodTree.Assign(&source.PeriodTree);
  const std::string& form = source.GetXMLSource();
  // A source starting with '<' is XML text itself; anything else is taken as a file name.
  if (!form.empty() && form.front() == '<')
    grid->LoadFromXMLString(form);
  else
    grid->LoadFromXMLFile(form);
  grid->modelId = source.modelId;
  grid->SetWorkMode(wmWork);
  grid_ = std::move(grid);
  SourceGrid = &source;
  TXBRLRepGrid& g = *grid_;

  g.InsertCols(1, 1);
  for (int c = 1; c <= g.GetMaxCol(); ++c) g.RepCol(c)->SetRepeated(c == 1);
  g.SetColWidth(1, 200);
  for (int c = 3; c <= std::min(5, g.GetMaxCol()); ++c) g.SetColWidth(c, 250);

  const std::vector<int> aligned = AlignRows();
  for (int r = 1; r <= g.GetMaxRow(); ++r) {
    TXBRLRepRow* row = g.RepRow(r);
    // Rows without a number or without concepts get no alias cell and keep their cells as the form
    // made them.
    if (row->Prefix.empty() || !row->HasConcepts()) continue;
    // Every cell of the row, the alias column included, is closed first; then the alias cell alone
    // is reopened as text.
    g.IterateCells(TRect{1, r, g.GetMaxCol(), r},
                   [](TXBRLRepGrid&, int, int, TXBRLRepRow&, TXBRLRepRange& cell, void*, bool&) {
                     cell.GetRepStyle()->SetItemType(itNone);
                   },
                   nullptr);
    auto* alias = dynamic_cast<TXBRLRepRange*>(g.RangeForRect(TRect{1, r, 1, r}));
    if (alias == nullptr) continue;
    alias->GetRepStyle()->SetItemType(itText);
    const int sourceRow = aligned[static_cast<size_t>(r - 1)];
    // The alias is pre-filled with the source row's displayed prefix; a dialog row with no source
    // row (0) starts empty.
    if (sourceRow != 0) alias->SetText(source.RepRow(sourceRow)->DisplayPrefix());
  }
}

std::vector<int> TAdjustPrefixesFrm::AlignRows() const {
  std::vector<int> aligned(static_cast<size_t>(grid_->GetMaxRow()), 0);
  if (SourceGrid == nullptr) return aligned;
  TXBRLRepGrid& source = *SourceGrid;
  int r = 1;
  while (r <= source.GetMaxRow() && IsHeaderRow(*source.RepRow(r))) ++r;
  for (size_t d = 0; d < aligned.size() && r <= source.GetMaxRow(); ++d) {
    aligned[d] = r;
    ++r;
    while (r <= source.GetMaxRow() && !source.RowAxis().IsTemplateItem(r)) ++r;
  }
  return aligned;
}

TXBRLRepRange* TAdjustPrefixesFrm::AliasCell(int row) const {
  TXBRLRepRow* dialogRow = grid_->RepRow(row);
  if (dialogRow == nullptr || dialogRow->Prefix.empty()) return nullptr;
  // A cell is returned only when it is a text cell, which means only the cells that Prepare
  // reopened count.
  TXBRLRepRange* cell = grid_->RangeAt(TPoint{1, row}, true);
  return cell != nullptr && cell->ItemType() == itText ? cell : nullptr;
}

std::string TAdjustPrefixesFrm::DuplicateLines() const {
  // Keys in the order first met, so the lines read from the top of the form.
  std::vector<std::string> order;
  std::map<std::string, TStringList> rows;
  for (int r = 1; r <= grid_->GetMaxRow(); ++r) {
    TXBRLRepRange* cell = AliasCell(r);
    if (cell == nullptr) continue;
    const TXBRLRepRow& row = *grid_->RepRow(r);
    std::string alias = cell->GetText();
    // An empty alias stands for the row's own prefix, so a blank cell clashes with a row aliased
    // to that prefix.
    if (alias.empty()) alias = row.Prefix;
    // For example, rows numbered 10 and 11 in zIndex 1, both aliased 10, share the key "1.10", and
    // both numbers are listed on one line.
    const std::string key = row.ZIndex + "." + alias;
    auto [entry, added] = rows.try_emplace(key);
    if (added) order.push_back(key);
    entry->second.Add(row.Prefix);
  }
  std::string lines;
  for (const std::string& key : order) {
    const TStringList& numbers = rows[key];
    // Aliases used by a single row give no line.
    if (numbers.Count() < 2) continue;
    lines += "\r\nПсевдоним \"" + key + "\" дублируется для строк [" + numbers.CommaText() + "]";
  }
  return lines;
}

bool TAdjustPrefixesFrm::BitBtn1Click() {
  const std::string lines = DuplicateLines();
  if (lines.empty()) return true;
  ShowLog(kDuplicateAliasesCaption, lines, 0);
  return false;
}

void TAdjustPrefixesFrm::Apply() {
  if (SourceGrid == nullptr) return;
  TXBRLRepGrid& source = *SourceGrid;
  const std::vector<int> aligned = AlignRows();
  for (int r = 1; r <= grid_->GetMaxRow(); ++r) {
    TXBRLRepRange* cell = AliasCell(r);
    const int first = aligned[static_cast<size_t>(r - 1)];
    // Rows without an alias cell or without a matching source row are skipped.
    if (cell == nullptr || first == 0) continue;
    const std::string alias = cell->GetText();
    for (int s = first, last = LastCloneRow(source, first); s <= last; ++s) {
      TXBRLRepRow& row = *source.RepRow(s);
      // An alias equal to a row's own prefix leaves that row's AltPrefix as it was.
      if (row.Prefix != alias) row.AltPrefix = alias;
    }
  }
  source.Invalidate();
}

void SetAdjustPrefixesRunner(TAdjustPrefixesRunner runner) {
  AdjustPrefixesRunner() = std::move(runner);
}

TAdjustPrefixesFrm& AdjustPrefixesFrm() {
  static TAdjustPrefixesFrm form;
  return form;
}

bool EditRowAliases(TXBRLRepGrid& grid) {
  // The one process-wide form is reused, so Prepare must rebuild its grid at each opening.
  return RunGridDialog(AdjustPrefixesFrm(), grid, AdjustPrefixesRunner());
}

}  // namespace tarq
