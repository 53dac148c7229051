// The open-axis properties of a report grid (TTaxisProps): for each open
// axis, where its items' key values come from, whether its key rows or
// columns are shown and printed, and whether a key value, a currency
// member, sets the unit of its item's monetary cells. The form settings
// fill the collection; cell input and the open-axis recalculation read it.
//
// Ownership: the grid owns its collection, the collection its items.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/stringlist.h"

namespace tarq {

class TXBRLRepGrid;

// Where an axis's key value comes from: chosen from the report's values
// (a dictionary cell), typed, the item's running number, built from chosen
// concepts of the item, or computed by a formula.
enum TTaxisSource : int { tsDefault = 0, tsString = 1, tsAutoNumber = 2, tsAutoConcepts = 3, tsAutoFormula = 4 };

class TTaxisProp {
 public:
  TTaxisSource Source = tsDefault;
  bool Visible = true;
  // 'X' over columns, 'Y' over rows; anything else does nothing.
  char Axis = '\0';
  std::string Taxis;
  bool Print = true;
  bool ImportEx = false;
  TStringList Concepts;
  bool setsUnit = false;
  std::string Formula;

  // Copies all nine properties.
  void Assign(const TTaxisProp& source);
  const TStringList& GetConcepts() const { return Concepts; }
  void SetConcepts(const TStringList& concepts) { Concepts.Assign(concepts); }
  const std::string& GetDisplayName() const { return Taxis; }

  // Brings the key cells of this axis's items within the bounds (rows for a
  // 'Y' axis, columns for an 'X' one) in line with Source, and with a whole
  // pass (first 1, last 0) also the visibility and printing of the key rows
  // or columns. A first bound of 0 leaves that direction out; a last bound
  // of 0 means up to the end. A formula the runtime refuses raises.
  void Recalculate(TXBRLRepGrid& grid, int firstRow, int firstCol, int lastRow, int lastCol);

 private:
  void RecalculateItems(TXBRLRepGrid& grid, bool columns, int first, int last);
};

class TTaxisProps {
 public:
  TTaxisProps() = default;
  TTaxisProps(const TTaxisProps&) = delete;
  TTaxisProps& operator=(const TTaxisProps&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  TTaxisProp& Items(int index) { return *items_.at(static_cast<size_t>(index)); }
  // A new item at the end, owned by the collection.
  TTaxisProp& Add();
  void Clear() { items_.clear(); }
  // Replaces the items by copies of source's.
  void Assign(const TTaxisProps& source);
  // The item of the axis named exactly name, the last when several are;
  // nullptr when none is.
  TTaxisProp* Find(const std::string& name);
  // Every axis over the rectangle (the whole grid is 1, 1, 0, 0); nothing
  // while the grid is loading.
  void Recalculate(TXBRLRepGrid& grid, int firstRow, int firstCol, int lastRow, int lastCol);

 private:
  std::vector<std::unique_ptr<TTaxisProp>> items_;
};

// The formula evaluated by the taxis parser of the runtime loaded into the
// process, over the concept=value lines of concepts; raises with the
// runtime's message when it refuses the formula.
std::string EvaluateTaxisFormula(const std::string& formula, const TStringList& concepts);

}  // namespace tarq
