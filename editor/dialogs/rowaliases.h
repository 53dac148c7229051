// The row-number aliases of a page, "Настройка псевдонимов номеров строк":
// a copy of the page's form with a column in front in which each numbered
// row with value cells takes an alternative number, which the page's grid
// then shows in place of the row's own. TAdjustPrefixesFrm is the dialog's
// model, kept for the whole run; its window (editor/dialogs/qt/) hosts its grid.
//
// The dialog's rows follow the form as designed; the page's grid also holds
// the rows of a custom header and the clones of open-axis items, which take
// the alias of their template row.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarq {

class TXBRLRepGrid;
class TXBRLRepRange;

constexpr char kAdjustPrefixesCaption[] = "Настройка псевдонимов номеров строк";
constexpr char kDuplicateAliasesCaption[] = "Дублирование псевдонимов";

class TAdjustPrefixesFrm {
 public:
  TAdjustPrefixesFrm();
  ~TAdjustPrefixesFrm();
  TAdjustPrefixesFrm(const TAdjustPrefixesFrm&) = delete;
  TAdjustPrefixesFrm& operator=(const TAdjustPrefixesFrm&) = delete;

  // The page's grid while the dialog runs.
  TXBRLRepGrid* SourceGrid = nullptr;
  // The dialog's own grid, rebuilt at every opening.
  TXBRLRepGrid& Grid() const { return *grid_; }

  // Rebuilds the dialog's grid from the form file of source: the aliases
  // column in front, every other cell closed to input. Raises the grid
  // engine's error when the form cannot be read.
  void Prepare(TXBRLRepGrid& source);
  // The alias cell of a dialog row, or null.
  TXBRLRepRange* AliasCell(int row) const;
  // OK pressed: true when no alias repeats within one zIndex; otherwise the
  // log window lists every repeat and the dialog stays open.
  bool BitBtn1Click();
  // The duplicate lines BitBtn1Click shows; empty when there are none.
  std::string DuplicateLines() const;
  // Writes the aliases into the source grid's rows.
  void Apply();

 private:
  // For each dialog row (index 0 for row 1) the source grid's row, 0 when
  // the source has none left.
  std::vector<int> AlignRows() const;

  std::unique_ptr<TXBRLRepGrid> grid_;
};

// Shows the form modally; true when closed with OK.
using TAdjustPrefixesRunner = std::function<bool(TAdjustPrefixesFrm& form)>;
// Without a runner EditRowAliases changes nothing and answers false.
void SetAdjustPrefixesRunner(TAdjustPrefixesRunner runner);
// The dialog of the process, made on first use.
TAdjustPrefixesFrm& AdjustPrefixesFrm();

// Runs the dialog over grid; true when the user confirmed and the aliases
// were written.
bool EditRowAliases(TXBRLRepGrid& grid);

}  // namespace tarq
