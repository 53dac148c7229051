// The validation run: checks the current data place, or an outside XBRL file
// uploaded into a scratch place, against the taxonomy's assertions and the
// users' own calculation formulas, through the runtime's validation jobs, and
// writes what the jobs report into the protocol window's document. The jobs
// are polled on the user-interface thread while messages keep being
// processed, so the user can stop a run, search and scroll. The finished
// protocol is stored on the data place; the same entry shows a stored one.
//
// Callers: the validation parameters window, and the report editing window,
// which checks one report part's roles (data file "@", 120 seconds, 5
// violations, no protocol path) and hands an OnDone of its own.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/validation/protocolform.h"
#include "platform/datetime.h"

namespace tarq {

class TCalculateItems;
class TProxy;
class TStringList;

// The first selection line that asks for the check of the users' own
// formulas; the run takes it off before the selection reaches the runtime.
inline constexpr char kUserFormulasMarker[] = "[Проверки по формулам расчета, отсутствующим в таксономии]";
// Why a second run cannot start in a window whose run is active.
inline constexpr char kRunActive[] = "Проверка уже выполняется в окне протокола";
// The data file of a run of the current data place.
inline constexpr char kCurrentData[] = "@";

// What a caller asks of a run (the arguments of ShowValidationProtocol).
struct TValidationRequest {
  // Test selection text, the marker line included when wanted.
  std::string Selection;
  // "@": the current data place; a path: an outside XBRL file; empty: only
  // show the stored protocol.
  std::string DataFile;
  // Where the protocol is stored; empty: not stored.
  std::string ProtocolPath;
  int ViolationsLimit = 0;
  int TimeLimit = 0;
  std::string Exclusions;
  std::shared_ptr<TStatisticsDocument> StatisticsDocument;
  std::string StatisticsUrl;
  std::function<void(TxbrlHTMLProtocolForm& sender)> OnDone;
  // The captions of the editing windows that still hold changes not
  // saved: the run of the current data reads what is stored, so the
  // protocol says that it did not see them.
  std::vector<std::string> UnsavedWindows;
};

// The protocol's line about an editing window whose unsaved changes the
// run did not see.
std::string UnsavedNotCheckedText(const std::string& caption);

// What a run of data whose selection checks nothing says instead, and where
// the checks are chosen.
inline constexpr char kNoChecksChosen[] =
    "Не выбрано ни одной проверки.\r\nОтметьте проверки в списке окна \"Логический контроль XBRL. Параметры.\" "
    "(ссылка \"Контроль\" главного окна, пункт \"Логический контроль\").";
// Whether selection asks for any check: the users' formulas, a role or an
// assertion. Set names, exclusions and thread counts check nothing alone.
bool SelectionHasChecks(const std::string& selection);

// The report editing window's check of its report part: the current data,
// 120 seconds and 5 violations per assertion, no protocol stored.
TValidationRequest PartValidationRequest(const std::string& selection);

// What the run asks of the protocol window beyond its model; headless runs
// have none.
class IValidationView {
 public:
  virtual ~IValidationView() = default;
  // Returns once the page shows the model's document as it stands.
  virtual void WaitForDocument() = 0;
  // Shows the local HTML file in place of the model's document and returns
  // once it is loaded.
  virtual void ShowFile(const std::string& file) = 0;
};

// The exclusions text without the thread entries ("1_thread", "2_threads"
// ... "16_threads", each a whole entry), then every ",," made ",".
std::string RemoveThreadEntries(const std::string& exclusions);

// Sets the window's run state from the request: the selection without the
// marker line and CheckUserFormulas, the exclusions without thread entries.
void SetValidationState(TxbrlHTMLProtocolForm& form, const TValidationRequest& request);

// The protocol document as stored: the whole HTML in windows-1251
// (characters it lacks as "&#N;") with the two meta elements of language
// and code page before the end of its head.
std::string ProtocolHtml(const TProtocolDocument& document);

class TValidationRun {
 public:
  // The façade must be connected to the organisation and period to check.
  TValidationRun(TxbrlHTMLProtocolForm& form, TProxy& proxy, IValidationView* view = nullptr);
  TValidationRun(const TValidationRun&) = delete;
  TValidationRun& operator=(const TValidationRun&) = delete;

  // Time between two polls of a job.
  std::chrono::milliseconds PollInterval{1000};
  // The moment a run or a stored protocol is shown (tests fix it).
  std::function<TDateTime()> Clock = Now;

  // The whole run of the window's state, or the display of the stored
  // protocol when the data file is empty. Raises what the run raised after
  // cleaning up (the job cancelled, a scratch place removed, Idle set).
  // Refuses (raises) while the window runs another.
  void Run();

  // RUN_TESTS of the selection and its polling.
  void RunAssertionTests(const std::string& place, const std::string& selection,
                         int violationsLimit, int timeLimit);
  // RUN_CALC_TESTS (RUN_CALC_TESTS2 with the configuration's synonyms) of
  // the items and its polling.
  void RunUserFormulaTests(const TCalculateItems& items);
  // The users' own formulas of every model's settings as calculation items.
  std::unique_ptr<TCalculateItems> CollectUserFormulas();
  // Stores the protocol document at the path of the data place.
  void SaveProtocolHtml(const std::string& path);

 private:
  using TFetch = std::function<bool(int32_t job, TStringList& lines)>;
  using TCancel = std::function<void(int32_t job)>;
  void Poll(int32_t job, const TFetch& fetch, const TCancel& cancel);
  void WaitUntil(std::chrono::steady_clock::time_point moment);
  void WaitForDocument();
  std::string DateTimeText() const;
  void RunData();
  void ShowStoredProtocol();
  void RenderPendingFormula();
  THtmlElement* AddText(THtmlElement* parent, const std::string& text, int size,
                        const char* weight, const char* colour);

  TxbrlHTMLProtocolForm& form_;
  TProxy& proxy_;
  IValidationView* view_;
};

// Sets the state of the request into the window's model and runs it.
void RunValidation(TxbrlHTMLProtocolForm& form, TProxy& proxy, const TValidationRequest& request,
                   IValidationView* view = nullptr,
                   std::chrono::milliseconds pollInterval = std::chrono::milliseconds(1000));

}  // namespace tarq
