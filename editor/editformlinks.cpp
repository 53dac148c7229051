// The related-forms menu of the editing window: the other forms of the
// configuration that carry the open axis of the selected key cell, each
// opened restricted to the open-axis values of the selected item.
#include "editor/editcommands.h"
#include "editor/editform.h"
#include "editor/reportforms.h"
#include "repgrid/reprange.h"

namespace tarq {

namespace {

constexpr char kNotApplicable[] = "НП";

}  // namespace

bool TXBRLEditForm::OffersRelatedForms(TXBRLRepRange& range) {
  const std::string text = range.GetText();
  return !text.empty() && text != kNotApplicable && range.GetConcept().empty() && range.TaxisCount() > 0;
}

void TXBRLEditForm::UpdateRelationsMenu(TXBRLRepRange* range) {
  TCommandState& state = commands_[cmd::kRelations];
  state.Visible = false;
  if (range == nullptr) return;
  ++relationsBuild_;
  relationsMenu_.Items.clear();
  const auto relations = std::dynamic_pointer_cast<TTaxisRelations>(TaxisRelations());
  if (!relations) return;
  // The window's own pages are not offered again.
  TStringList leaveOut;
  leaveOut.Add(partKey_);
  for (const auto& page : pages_) leaveOut.Add(page->modelId);
  relations->BuildRelatedFormsMenu(
      relationsMenu_, range->GetTaxisName(0),
      [this](const std::string& formKey, const TStringList& restrictions) {
        Registry().OpenForm(formKey, &restrictions);
      },
      leaveOut, [this](TStringList& values) { TEditCommands(*this).GetSelectionTaxisValues(values); });
  state.Visible = !relationsMenu_.Items.empty();
}

}  // namespace tarq
