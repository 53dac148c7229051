/*
 * Fills the formula-choice model from the candidate list and the runtime, then hands the results
 * back. ChooseRecalcFormula builds a form on the stack. Fill makes one tab per candidate: the own
 * tab takes the caller's formula and note, and every other tab takes the runtime's assertion text.
 * The installed runner shows the form; only when it returns true are chosen, ownFormula and note
 * overwritten. ConfirmOk is the check for OK.
 */
#include "editor/dialogs/selectassertion.h"

#include "runtime/facade.h"
#include "runtime/messagehook.h"

namespace tarq {
namespace {

TSelectAssertionRunner& SelectAssertionRunner() {
  static TSelectAssertionRunner runner;
  return runner;
}

// A candidate counts as own when it begins with the own caption, even if more text follows it.
bool IsOwnCaption(const std::string& text) { return text.starts_with(kOwnFormulaCaption); }

}  // namespace

std::string TProxyFormulaService::AssertionDetails(const std::string& assertion) {
  std::string details;
  proxy_.AssertionDetails(assertion, details);
  return details;
}

std::string TProxyFormulaService::TestFormula(const std::string& formula) {
  std::string result;
  proxy_.TestFormula(formula, result);
  return result;
}

void TselectAssertionFrm::Fill(const std::vector<std::string>& candidates,
                               const std::string& chosen, const std::string& ownFormula,
                               const std::string& note) {
  // Everything is reset so that a second Fill keeps nothing from the first; when no tab matches
  // chosen, the first tab is active.
  tabs_.clear();
  ownTab_ = -1;
  activeTab_ = 0;
  for (const std::string& candidate : candidates) {
    TFormulaTab tab;
    tab.Hint = candidate;
    tab.Own = IsOwnCaption(candidate);
    if (tab.Own) {
      tab.Caption = kOwnFormulaCaption;
      tab.Text = ownFormula;
      tab.Note = note;
    } else {
      tab.Caption = candidate;
      tab.Text = service_.AssertionDetails(candidate);
    }
    const int index = static_cast<int>(tabs_.size());
    if (tab.Own) ownTab_ = index;
    // chosen may match either the candidate or its text; when several tabs match, the last one
    // wins, as it does for several own tabs.
    if (candidate == chosen || tab.Text == chosen) activeTab_ = index;
    tabs_.push_back(std::move(tab));
  }
  headline_ = candidates.size() == 1 ? "Используется формула пересчета"
                                     : "Выберите формулу пересчета из возможных";
}

void TselectAssertionFrm::SetActiveTab(int index) {
  if (index >= 0 && index < static_cast<int>(tabs_.size())) activeTab_ = index;
}

bool TselectAssertionFrm::OwnToolsVisible() const {
  // The bounds check covers an empty tab list, where activeTab_ stays 0.
  return activeTab_ < static_cast<int>(tabs_.size()) && IsOwnCaption(tabs_[activeTab_].Caption);
}

void TselectAssertionFrm::ClearOwnFormula() {
  if (ownTab_ >= 0) tabs_[ownTab_].Text.clear();
}

bool TselectAssertionFrm::ConfirmOk(void* owner) {
  // OK passes without a runtime test when there is no own tab or another tab is active. An empty
  // formula or "*" is also accepted untested.
  if (ownTab_ < 0 || !OwnToolsVisible()) return true;
  const std::string& formula = tabs_[ownTab_].Text;
  if (formula.empty() || formula == "*") return true;
  const std::string answer = service_.TestFormula(formula);
  if (answer.empty()) return true;
  // A plain box of the platform, as the dialog itself is: not one that batch
  // mode would turn into a log line.
  DefaultMessageBox(owner, answer, kFormulaErrorCaption, kMbOk);
  return false;
}

std::string TselectAssertionFrm::ChosenCandidate() const {
  return activeTab_ < static_cast<int>(tabs_.size()) ? tabs_[activeTab_].Hint : std::string();
}

void TselectAssertionFrm::TakeResults(std::string& chosen, std::string& ownFormula,
                                      std::string& note) const {
  chosen = ChosenCandidate();
  // Without an own tab, the caller's ownFormula and note stay as they were passed in.
  if (ownTab_ < 0) return;
  ownFormula = tabs_[ownTab_].Text;
  note = tabs_[ownTab_].Note;
}

void SetSelectAssertionRunner(TSelectAssertionRunner runner) {
  SelectAssertionRunner() = std::move(runner);
}

bool ChooseRecalcFormula(IFormulaService& service, const std::vector<std::string>& candidates,
                         std::string& chosen, std::string& ownFormula, std::string& note) {
  TselectAssertionFrm form(service);
  form.Fill(candidates, chosen, ownFormula, note);
  // With no runner installed, or when the runner returns false, the caller's strings are left
  // untouched.
  if (!SelectAssertionRunner() || !SelectAssertionRunner()(form)) return false;
  form.TakeResults(chosen, ownFormula, note);
  return true;
}

}  // namespace tarq
