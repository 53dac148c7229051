// The choice of unfilled rows to show, "Выберите видимые незаполненные
// строки": the value rows of a stretch of a report grid, one item per
// distinct caption, ticked when the row shows. On OK every hidden row whose
// item is ticked gets "0" in its integer and decimal cells, so that it
// counts as filled and shows while the grid hides unfilled rows.
// TfrmSelectRows is the dialog's model; its window (editor/dialogs/qt/) shows it.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarq {

class TXBRLRepGrid;

constexpr char kSelectRowsCaption[] = "Выберите видимые незаполненные строки";

struct TSelectRowsItem {
  std::string Caption;
  bool Checked = false;
};

class TfrmSelectRows {
 public:
  TXBRLRepGrid* Grid = nullptr;
  int FirstRow = 0;
  int LastRow = 0;

  // Lists the rows firstRow..lastRow of grid (every row of the grid when
  // the two are equal): each row with a caption, cells with concepts and
  // header level 0, rows of one caption sharing the first one's item.
  void Fill(TXBRLRepGrid& grid, int firstRow, int lastRow);
  const std::vector<TSelectRowsItem>& Items() const { return items_; }
  void SetChecked(int index, bool checked);
  // OK: fills the hidden rows of ticked items in one update and one undo
  // group of the grid.
  void Apply();

  // Search in the captions, with regard to case. A change of the text
  // selects the first item containing it (none: no selection).
  void SetFindText(const std::string& text);
  const std::string& FindText() const { return findText_; }
  // "Найти ниже" and "Найти выше": the next (previous) item containing the
  // text; each turns the other on, and itself off when it finds none.
  bool FindNext();
  bool FindPrev();
  bool FindNextEnabled() const { return findNextEnabled_; }
  bool FindPrevEnabled() const { return findPrevEnabled_; }
  // -1 when none.
  int Selected() const { return selected_; }
  void Select(int index) { selected_ = index; }

 private:
  int IndexOfCaption(const std::string& caption) const;
  bool Matches(int index) const;

  std::vector<TSelectRowsItem> items_;
  std::unordered_map<std::string, int> itemOfCaption_;
  std::string findText_;
  int selected_ = -1;
  bool findNextEnabled_ = false;
  bool findPrevEnabled_ = false;
};

// Shows the form modally; true when closed with OK.
using TSelectRowsRunner = std::function<bool(TfrmSelectRows& form)>;
// Without a runner ChooseVisibleRows changes nothing.
void SetSelectRowsRunner(TSelectRowsRunner runner);

void ChooseVisibleRows(TXBRLRepGrid& grid, int firstRow, int lastRow);

}  // namespace tarq
