// The choice of a cell's recalculation formula, "Выбор формулы пересчета":
// one tab per candidate, the taxonomy's formulas read-only with their
// assertion text, and the user's own formula ("Своя") editable with its
// note. An own formula is checked by the runtime before the dialog closes.
// TselectAssertionFrm is the dialog's model; its window (editor/dialogs/qt/) shows
// it through the installed runner.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tarq {

class TProxy;

constexpr char kSelectAssertionCaption[] = "Выбор формулы пересчета";
constexpr char kOwnFormulaCaption[] = "Своя";
constexpr char kFormulaErrorCaption[] = "Ошибка в формуле";
constexpr char kHelpFormulasTopic[] = "formulas";

// What the dialog asks of the runtime (TProxy in the program).
class IFormulaService {
 public:
  virtual ~IFormulaService() = default;
  // The assertion text of a formula identifier (ASSERTION_DETAILS).
  virtual std::string AssertionDetails(const std::string& assertion) = 0;
  // Empty when the runtime accepts the formula, else why not (TEST_FORMULA).
  virtual std::string TestFormula(const std::string& formula) = 0;
};

class TProxyFormulaService : public IFormulaService {
 public:
  explicit TProxyFormulaService(TProxy& proxy) : proxy_(proxy) {}
  std::string AssertionDetails(const std::string& assertion) override;
  std::string TestFormula(const std::string& formula) override;

 private:
  TProxy& proxy_;
};

struct TFormulaTab {
  std::string Caption;
  // The candidate itself.
  std::string Hint;
  // The own formula's tab: its memo is editable and it has a note.
  bool Own = false;
  std::string Text;
  std::string Note;
};

class TselectAssertionFrm {
 public:
  explicit TselectAssertionFrm(IFormulaService& service) : service_(service) {}

  // Builds the tabs for candidates; errors of the runtime propagate.
  void Fill(const std::vector<std::string>& candidates, const std::string& chosen,
            const std::string& ownFormula, const std::string& note);

  std::vector<TFormulaTab>& Tabs() { return tabs_; }
  const std::vector<TFormulaTab>& Tabs() const { return tabs_; }
  int ActiveTab() const { return activeTab_; }
  void SetActiveTab(int index);
  const std::string& Headline() const { return headline_; }
  // "Закрыть" with one candidate; "OK" and Cancel with more.
  bool CloseVisible() const { return tabs_.size() == 1; }
  bool OkVisible() const { return tabs_.size() != 1; }
  // "X", "?" and the note show on an own formula's tab only.
  bool OwnToolsVisible() const;

  // The tab whose memo is the own formula memo (the note memo is on it);
  // -1 when there is none.
  int OwnFormulaTab() const { return ownTab_; }
  // "X".
  void ClearOwnFormula();

  // "OK": false, after the runtime's objection in a box titled
  // "Ошибка в формуле", when the own formula on the active own tab is
  // rejected; true when the dialog may close.
  bool ConfirmOk(void* owner = nullptr);

  // The results after OK: the active tab's candidate; the own formula and
  // the note, unchanged when there is no own tab.
  std::string ChosenCandidate() const;
  void TakeResults(std::string& chosen, std::string& ownFormula, std::string& note) const;

 private:
  IFormulaService& service_;
  std::vector<TFormulaTab> tabs_;
  int activeTab_ = 0;
  int ownTab_ = -1;
  std::string headline_;
};

// Shows the form modally; true when closed with OK.
using TSelectAssertionRunner = std::function<bool(TselectAssertionFrm& form)>;
// Without a runner ChooseRecalcFormula answers as if cancelled.
void SetSelectAssertionRunner(TSelectAssertionRunner runner);

// true on OK, with chosen, ownFormula and note updated.
bool ChooseRecalcFormula(IFormulaService& service, const std::vector<std::string>& candidates,
                         std::string& chosen, std::string& ownFormula, std::string& note);

}  // namespace tarq
