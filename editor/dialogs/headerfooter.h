// The header and footer forms of a model, "Настройка заголовка и подвала
// модели": the page's grid takes its header form and its footer form from
// the form files of the configuration's folder of header and footer forms,
// each previewed in a grid of its own. TAdjustHeaderFooterFrm is the
// dialog's model, kept for the whole run; its window (editor/dialogs/qt/) hosts the
// lists and the preview grids.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarq {

class TXBRLRepGrid;

constexpr char kAdjustHeaderFooterCaption[] = "Настройка заголовка и подвала модели";

class TAdjustHeaderFooterFrm {
 public:
  TAdjustHeaderFooterFrm();
  ~TAdjustHeaderFooterFrm();
  TAdjustHeaderFooterFrm(const TAdjustHeaderFooterFrm&) = delete;
  TAdjustHeaderFooterFrm& operator=(const TAdjustHeaderFooterFrm&) = delete;

  // The page's grid while the dialog runs.
  TXBRLRepGrid* SourceGrid = nullptr;

  // The entries of both lists: an empty one ("none"), then the form files'
  // names without folder.
  const std::vector<std::string>& Entries() const { return entries_; }
  // The chosen entry of each list; -1 when none is (the page's form is not
  // among the files).
  int HeaderIndex() const { return header_; }
  int FooterIndex() const { return footer_; }
  TXBRLRepGrid& HeaderGrid() const { return *headerGrid_; }
  TXBRLRepGrid& FooterGrid() const { return *footerGrid_; }

  // Lists the form files of source's folder of header and footer forms,
  // chooses the page's present forms and shows them. Raises the grid
  // engine's error when a chosen form cannot be read.
  void Prepare(TXBRLRepGrid& source);
  // A list's choice changed: the preview follows.
  void headersChange(int index);
  void footersChange(int index);
  void ShowPreview();
  // OK pressed: the page takes the chosen forms (an empty entry removes
  // one); a list with nothing chosen leaves the page's form as it is.
  void Apply();

 private:
  void LoadPreview(TXBRLRepGrid& grid, int index);

  std::vector<std::string> entries_;
  int header_ = -1;
  int footer_ = -1;
  std::string folder_;
  std::unique_ptr<TXBRLRepGrid> headerGrid_;
  std::unique_ptr<TXBRLRepGrid> footerGrid_;
};

// Shows the form modally; true when closed with OK.
using TAdjustHeaderFooterRunner = std::function<bool(TAdjustHeaderFooterFrm& form)>;
// Without a runner EditHeaderFooter changes nothing and answers false.
void SetAdjustHeaderFooterRunner(TAdjustHeaderFooterRunner runner);
// The dialog of the process, made on first use.
TAdjustHeaderFooterFrm& AdjustHeaderFooterFrm();

// Runs the dialog over grid; true when the user confirmed and the page took
// the chosen forms.
bool EditHeaderFooter(TXBRLRepGrid& grid);

}  // namespace tarq
