// Calculation items: requests that the XBRL runtime evaluate a formula for
// one report cell or one user formula of a model, sent as a list with
// CALCULATE2, CALCULATE3, RUN_CALC_TESTS and RUN_CALC_TESTS2.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/context.h"

namespace tarq {

class TStream;

// The report grid fills Context, Concept, ActiveFormula and Formulas for a
// cell; the validation run fills Model, FormulaText, ActiveFormula, Concept,
// CorrectFormulas and the context for a user formula. Only the entity,
// period and dimensions of Context describe the fact; its id and facts play
// no part.
class TCalculateItem {
 public:
  TCalculateItem() = default;
  TCalculateItem(const TCalculateItem&) = delete;
  TCalculateItem& operator=(const TCalculateItem&) = delete;

  TContext Context;
  std::string Concept;
  // A cell's active formula, or "userFormulas#" and the key of a user
  // formula.
  std::string ActiveFormula;
  // The formula text the report form stores for the cell; empty for user
  // formulas.
  std::string Formulas;
  // The model whose settings hold a user formula; empty for cells.
  std::string Model;
  // "formulaTexts#" and the key of a user formula; empty for cells.
  std::string FormulaText;
  bool CorrectFormulas = false;

  // "#" Model (only when set), then "#" FormulaText (only after a model and
  // when set), Concept, ActiveFormula, Formulas ("#"-prefixed when
  // CorrectFormulas is set), the context record.
  void SaveToStream(TStream& stream) const;
  // The reverse. Leading texts are told by their "#" (a concept QName never
  // begins with one); a "#" before Formulas reads as CorrectFormulas only on
  // items with a model, since only user formulas set it. A malformed record
  // raises EFormatError.
  void LoadFromStream(TStream& stream);
};

// Owns its items.
class TCalculateItems {
 public:
  TCalculateItems() = default;
  TCalculateItems(const TCalculateItems&) = delete;
  TCalculateItems& operator=(const TCalculateItems&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  TCalculateItem* GetItem(int index) const { return items_.at(static_cast<size_t>(index)).get(); }
  // A new empty item at the end.
  TCalculateItem* Add();
  void Clear() { items_.clear(); }

  // An int32 count, then the items in order. Loading appends; a count the
  // stream cannot hold or a malformed item raises EFormatError and leaves
  // the list as it was.
  void SaveToStream(TStream& stream) const;
  void LoadFromStream(TStream& stream);

 private:
  std::vector<std::unique_ptr<TCalculateItem>> items_;
};

}  // namespace tarq
