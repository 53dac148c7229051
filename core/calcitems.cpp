/*
 * Writes and reads calculation items and their list as records of UTF-8 texts followed by a
 * context record. A leading "#" marks the optional model and formula-text fields and the
 * corrected-formulas flag. The list is an int32 count, then each item in order. Loading builds
 * every item first and appends them only at the end, so a failure part-way leaves the list
 * untouched.
 */
#include "core/calcitems.h"

#include "core/recordfields.h"
#include "core/tarqrecords.h"
#include "platform/endian.h"
#include "platform/streams.h"

namespace tarq {

namespace {

// Concept, active formula, formulas and the smallest context record (an
// empty entity, three dates, two empty trees).
constexpr int64_t kMinItemRecord = 3 * 4 + 4 + 3 * 8 + 2 * 5;

// An empty text carries no mark.
bool HasMark(const std::string& text) { return !text.empty() && text.front() == '#'; }

}  // namespace

void TCalculateItem::SaveToStream(TStream& stream) const {
  if (!Model.empty()) {
    WriteUtf8Text("#" + Model, stream);
    // FormulaText is written only after a model, because the reader looks for it only once a model
    // mark was seen; a formula text without a model is not saved.
    if (!FormulaText.empty()) WriteUtf8Text("#" + FormulaText, stream);
  }
  WriteUtf8Text(Concept, stream);
  WriteUtf8Text(ActiveFormula, stream);
  WriteUtf8Text(CorrectFormulas ? "#" + Formulas : Formulas, stream);
  Context.SaveToStream(stream);
}

// The texts go into locals and reach the fields only after Context has loaded, so an error
// part-way leaves the item's texts as they were.
void TCalculateItem::LoadFromStream(TStream& stream) {
  std::string model, formulaText;
  bool userFormula = false;
  std::string text = ReadUtf8Text(stream);
  if (HasMark(text)) {
    userFormula = true;
    model = text.substr(1);
    text = ReadUtf8Text(stream);
    // Example: "#M", "#F", "C" gives Model M, FormulaText F and Concept C, while "#M", "C" gives
    // Model M and Concept C.
    if (HasMark(text)) {
      formulaText = text.substr(1);
      text = ReadUtf8Text(stream);
    }
  }
  std::string activeFormula = ReadUtf8Text(stream);
  std::string formulas = ReadUtf8Text(stream);
  // Without a model, a leading "#" on Formulas stays part of the text.
  const bool correct = userFormula && HasMark(formulas);
  if (correct) formulas.erase(0, 1);
  Context.LoadFromStream(stream);
  Model = std::move(model);
  FormulaText = std::move(formulaText);
  Concept = std::move(text);
  ActiveFormula = std::move(activeFormula);
  Formulas = std::move(formulas);
  CorrectFormulas = correct;
}

TCalculateItem* TCalculateItems::Add() {
  items_.push_back(std::make_unique<TCalculateItem>());
  return items_.back().get();
}

void TCalculateItems::SaveToStream(TStream& stream) const {
  WriteLE<int32_t>(stream, static_cast<int32_t>(items_.size()));
  for (const auto& item : items_) item->SaveToStream(stream);
}

void TCalculateItems::LoadFromStream(TStream& stream) {
  // The smallest record size lets the count be checked against what the stream can hold before any
  // item is made.
  const int32_t count = ReadItemCount(stream, kMinItemRecord, "calculation items");
  std::vector<std::unique_ptr<TCalculateItem>> loaded;
  for (int32_t i = 0; i < count; ++i) {
    loaded.push_back(std::make_unique<TCalculateItem>());
    loaded.back()->LoadFromStream(stream);
  }
  for (auto& item : loaded) items_.push_back(std::move(item));
}

}  // namespace tarq
