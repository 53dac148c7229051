// The open-axis identifiers of a page, "Идентификаторы открытых осей": for
// each open axis of the page's grid, where its item identifier comes from,
// whether the identifier row or column is shown and printed, and whether
// the identifier sets the unit of the item's monetary cells.
// TAdjustTaxisForm is the dialog's model, kept for the whole run: it edits a
// working copy of the grid's open-axis properties, axis by axis, and puts
// it in force on OK; a formula the runtime refuses is reported and the old
// properties come back. Its window (editor/dialogs/qt/) mirrors its state.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "repgrid/taxisprops.h"

namespace tarq {

class TXBRLRepGrid;
class TXBRLRepRange;

constexpr char kAdjustTaxisCaption[] = "Идентификаторы открытых осей";
constexpr char kTaxisFormulaErrorCaption[] = "Ошибка в формуле";
// Where the dialog keeps its placement, under the product prefix.
constexpr char kAdjustTaxisStorageKey[] = "software\\morvanel\\xbrlReports\\taxisAdjust";

class TAdjustTaxisForm {
 public:
  // An entry of the axis list: the key cell and its row and column header
  // texts.
  struct TAxisEntry {
    std::string Text;
    TXBRLRepRange* KeyCell = nullptr;
  };
  // An entry of the concept check list: the source cell's column header
  // text and its concept.
  struct TConceptEntry {
    std::string Caption;
    std::string Concept;
    bool Checked = false;
  };
  // An entry of the formula's concept list and the list its cell picks from.
  struct TFormulaConcept {
    std::string Concept;
    std::string ListId;
  };
  // A control's state as the window shows it.
  struct TCheck {
    bool Checked = false;
    bool Enabled = false;
  };

  TAdjustTaxisForm() = default;
  TAdjustTaxisForm(const TAdjustTaxisForm&) = delete;
  TAdjustTaxisForm& operator=(const TAdjustTaxisForm&) = delete;

  // The page's grid while the dialog runs.
  TXBRLRepGrid* Grid = nullptr;
  // The properties being edited, copied from the grid at every opening.
  TTaxisProps Working;

  std::vector<TAxisEntry> cbTaxis;
  int cbTaxisIndex = -1;
  // rb1 to rb5 by source (tsDefault .. tsAutoFormula).
  TTaxisSource Source = tsDefault;
  bool SourceEnabled[5] = {};
  TCheck cbVisible, cbPrint, cbImportEx, cbSetsUnit;
  std::vector<TConceptEntry> clConcepts;
  std::vector<TFormulaConcept> LConcepts;
  std::vector<std::string> LMembers;
  std::string MFormula;

  // The axis being edited ("" for none) and its direction ('X' or 'Y').
  const std::string& AxisName() const { return axis_; }
  char Direction() const { return direction_; }

  // The working copy from grid's properties; the axis list filled, nothing
  // chosen.
  void Prepare(TXBRLRepGrid& grid);
  // Another axis chosen (-1: none): the one edited so far is stored into
  // the working copy first.
  void cbTaxisChange(int index);
  // A source button checked.
  void SetSource(TTaxisSource source);
  // The concept check list and the formula panel show only for their
  // sources.
  bool ConceptsShown() const { return Source == tsAutoConcepts; }
  bool FormulaShown() const { return Source == tsAutoFormula; }
  // A concept of the formula list chosen: the members of its cell's list.
  void LConceptsChoose(int index);
  // What a double click on a formula concept or member inserts.
  std::string ConceptInsertion(int index) const;
  std::string MemberInsertion(int index) const;
  // The key of the dialog's placement in the user's settings: under the
  // product prefix of the process's configuration, which raises when there
  // is none.
  std::string StorageKey() const;
  // OK: the working copy in force on the grid, its open axes recalculated.
  // A formula the runtime refuses is reported in a box "Ошибка в формуле",
  // the grid's old properties come back and the answer is false (the dialog
  // stays open).
  bool BitBtn1Click();

 private:
  // The edited axis's settings into its item of the working copy.
  void StoreAxis();
  void FillConcepts(TXBRLRepRange& keyCell);
  void AddSource(TXBRLRepRange& cell);

  std::string axis_;
  char direction_ = '\0';
};

// Shows the form modally; true when closed with OK.
using TAdjustTaxisRunner = std::function<bool(TAdjustTaxisForm& form)>;
// Without a runner EditTaxisProps changes nothing and answers false.
void SetAdjustTaxisRunner(TAdjustTaxisRunner runner);
// The dialog of the process, made on first use.
TAdjustTaxisForm& AdjustTaxisForm();

// Runs the dialog over grid; true when the user confirmed and the grid's
// open axes were recalculated with the edited properties.
bool EditTaxisProps(TXBRLRepGrid& grid);

}  // namespace tarq
