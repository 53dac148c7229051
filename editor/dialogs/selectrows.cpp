/*
 * Builds and applies the model of the dialog for showing unfilled rows. Fill scans a stretch of a
 * report grid into one item per distinct caption and keeps a caption-to-item map. The window ticks
 * items through SetChecked and searches captions through SetFindText, FindNext and FindPrev, which
 * share the selected index and the two enabled flags. ChooseVisibleRows drives one static form:
 * Fill, then the installed runner, then Apply only on OK. Apply writes "0" into the numeric cells
 * of hidden ticked rows inside one grid update and one undo group.
 */
#include "editor/dialogs/selectrows.h"

#include "grid/undoscope.h"
#include "repgrid/reprange.h"
#include "repgrid/repgrid.h"
#include "repgrid/reprow.h"

namespace tarq {
namespace {

// A function-local static is built on first use, whatever the order in which other files' statics
// are built; SetSelectRowsRunner writes into it.
TSelectRowsRunner& SelectRowsRunner() {
  static TSelectRowsRunner runner;
  return runner;
}

// Grid updates nest; the last EndUpdate lays the grid out once.
class TGridUpdate {
 public:
  // The update begins here and ends in the destructor, so EndUpdate also runs when Apply is left
  // by an exception.
  explicit TGridUpdate(TXBRLRepGrid& grid) : grid_(grid) { grid_.BeginUpdate(); }
  ~TGridUpdate() { grid_.EndUpdate(); }
  TGridUpdate(const TGridUpdate&) = delete;
  TGridUpdate& operator=(const TGridUpdate&) = delete;

 private:
  TXBRLRepGrid& grid_;
};

}  // namespace

void TfrmSelectRows::Fill(TXBRLRepGrid& grid, int firstRow, int lastRow) {
  Grid = &grid;
  // Equal bounds stand for the whole grid: Fill(grid, 5, 5) lists rows 1 to GetMaxRow(), and
  // FirstRow and LastRow keep the widened bounds for Apply.
  if (firstRow == lastRow) {
    firstRow = 1;
    lastRow = grid.GetMaxRow();
  }
  FirstRow = firstRow;
  LastRow = lastRow;
  // The previous run's items and search state are dropped, because ChooseVisibleRows reuses one
  // static form.
  items_.clear();
  itemOfCaption_.clear();
  selected_ = -1;
  findText_.clear();
  findNextEnabled_ = findPrevEnabled_ = false;
  for (int index = firstRow; index <= lastRow; ++index) {
    TXBRLRepRow* row = grid.RepRow(index);
    if (row == nullptr) continue;
    const std::string caption = row->CaptionText();
    if (caption.empty() || !row->HasConcepts() || row->HeaderLevel != 0) continue;
    // emplace keeps an existing key and answers false, so a repeated caption adds no item;
    // captions A, B, A give items 0 and 1, and both A rows share item 0.
    if (!itemOfCaption_.emplace(caption, static_cast<int>(items_.size())).second) continue;
    items_.push_back({caption, row->GetVisible()});
  }
}

void TfrmSelectRows::SetChecked(int index, bool checked) {
  // Indexes outside items_ are ignored.
  if (index >= 0 && index < static_cast<int>(items_.size())) items_[index].Checked = checked;
}

void TfrmSelectRows::Apply() {
  if (Grid == nullptr) return;
  TXBRLRepGrid& grid = *Grid;
  // Locals are destroyed in reverse order, so the undo group closes before the matching EndUpdate.
  TGridUpdate update(grid);
  TUndoGroup<TFastGrid> group(grid);
  for (int index = FirstRow; index <= LastRow; ++index) {
    TXBRLRepRow* row = grid.RepRow(index);
    // Only hidden rows are filled, and shown rows stay as they are whether ticked or not. Every
    // hidden row whose caption maps to a ticked item is filled, not only the first row that made
    // the item.
    if (row == nullptr || row->HeaderLevel != 0 || row->GetVisible()) continue;
    const std::string caption = row->CaptionText();
    if (caption.empty()) continue;
    const int item = IndexOfCaption(caption);
    if (item < 0 || !items_[item].Checked) continue;
    // A copy: filling a cell may change the rows' lists of ranges.
    const std::vector<TFastRangeBase*> ranges = row->Ranges;
    for (TFastRangeBase* base : ranges) {
      auto* cell = dynamic_cast<TXBRLRepRange*>(base);
      if (cell == nullptr) continue;
      const int type = cell->ItemType();
      // Only integer and decimal cells get "0"; cells of other types stay empty.
      if (type == itInteger || type == itDecimal) cell->SetText("0");
    }
  }
}

void TfrmSelectRows::SetFindText(const std::string& text) {
  findText_ = text;
  findNextEnabled_ = findPrevEnabled_ = false;
  selected_ = -1;
  // An empty text leaves no selection and both buttons off.
  if (text.empty()) return;
  for (int i = 0; i < static_cast<int>(items_.size()); ++i)
    if (Matches(i)) {
      selected_ = i;
      // After the first hit only Next is turned on, since nothing before it matches.
      findNextEnabled_ = true;
      return;
    }
}

bool TfrmSelectRows::FindNext() {
  // Prev is turned on before searching, even when nothing further is found.
  findPrevEnabled_ = true;
  for (int i = selected_ + 1; i < static_cast<int>(items_.size()); ++i)
    if (Matches(i)) {
      selected_ = i;
      return true;
    }
  // On a miss the selection stays where it was.
  findNextEnabled_ = false;
  return false;
}

bool TfrmSelectRows::FindPrev() {
  findNextEnabled_ = true;
  // With no selection the backward search starts past the end: with 4 items and selected_ at -1 it
  // checks 3, 2, 1, 0.
  const int from = selected_ < 0 ? static_cast<int>(items_.size()) : selected_;
  for (int i = from - 1; i >= 0; --i)
    if (Matches(i)) {
      selected_ = i;
      return true;
    }
  findPrevEnabled_ = false;
  return false;
}

int TfrmSelectRows::IndexOfCaption(const std::string& caption) const {
  const auto found = itemOfCaption_.find(caption);
  return found == itemOfCaption_.end() ? -1 : found->second;
}

bool TfrmSelectRows::Matches(int index) const {
  // An empty search text matches nothing; a match is a byte substring test.
  return !findText_.empty() && items_[index].Caption.find(findText_) != std::string::npos;
}

void SetSelectRowsRunner(TSelectRowsRunner runner) { SelectRowsRunner() = std::move(runner); }

void ChooseVisibleRows(TXBRLRepGrid& grid, int firstRow, int lastRow) {
  static TfrmSelectRows form;
  form.Fill(grid, firstRow, lastRow);
  // A runner that answers false leaves the grid as it was.
  if (SelectRowsRunner() && SelectRowsRunner()(form)) form.Apply();
  // Grid is cleared so that Apply on the kept form does nothing until the next Fill.
  form.Grid = nullptr;
}

}  // namespace tarq
