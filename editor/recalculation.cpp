/*
 * Recalculates a report page. RecalculateRange checks the page, zeroes its computed cells, and
 * saves its facts and calculation items into a fresh instance. RunCalculation sends these to the
 * façade and polls, pumping UI messages between polls, until a large answer arrives; that answer
 * is loaded into the instance, which then replaces the page's data. Small RAII helpers restore the
 * host's busy state, the grid's update count and the progress handler on every exit, including
 * thrown errors.
 */
#include "editor/recalculation.h"

#include <atomic>
#include <filesystem>
#include <thread>

#include "core/calcitems.h"
#include "core/hashtree.h"
#include "core/instance.h"
#include "core/progress.h"
#include "core/words.h"
#include "editor/dialogs/selectassertion.h"
#include "grid/undoscope.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "platform/sysutils.h"
#include "repgrid/reprange.h"
#include "repgrid/repgrid.h"
#include "repgrid/reprow.h"
#include "runtime/facade.h"
#include "runtime/structure.h"

namespace tarq {

namespace {

constexpr char kNotCalculated[] = "*";
constexpr char kZero[] = "0";
constexpr char kOptionsChanging[] = "Изменение настроек";
constexpr char kOptionsTaxis[] = "Открытые оси";
constexpr char kOptionsChanged[] = "Изменение настроек успешно завершено.";
constexpr char kNoFacade[] = "Нет связи с XBRL сервером";
// A progress answer longer than this is the recalculated instance.
constexpr int64_t kFinishedAnswer = 100;

// Holds milliseconds and is shared by every run. It is read once at the start of each pause, so a
// change applies from the next pause.
std::atomic<int64_t> pollIntervalMs{1000};

// Progress lines of this thread go to the host's status for its life; lines
// of other threads (the façade's) are not the page's.
class TStatusProgress {
 public:
  explicit TStatusProgress(IRecalcHost& host)
      : id_(AddProgressHandler([&host, thread = std::this_thread::get_id()](const std::string& text, int, int) {
          if (std::this_thread::get_id() == thread) host.SetStatusText(text);
        })) {}
  ~TStatusProgress() { RemoveProgressHandler(id_); }
  TStatusProgress(const TStatusProgress&) = delete;
  TStatusProgress& operator=(const TStatusProgress&) = delete;

 private:
  TProgressHandlerId id_;
};

// The window's recalculation state, given back whatever happens.
class TRecalcRun {
 public:
  // Constructed first in RecalculateRange, so its destructor runs last: the recalculation is ended
  // and the busy name cleared even after an early return or an exception.
  TRecalcRun(IRecalcHost& host, TXBRLRepGrid& page) : host_(host), page_(page) {
    host_.SetBusyOperation(kRecalcOperation);
    host_.BeginRecalculation();
  }
  ~TRecalcRun() {
    host_.EndRecalculation(page_);
    host_.SetBusyOperation({});
  }
  TRecalcRun(const TRecalcRun&) = delete;
  TRecalcRun& operator=(const TRecalcRun&) = delete;

 private:
  IRecalcHost& host_;
  TXBRLRepGrid& page_;
};

class TUpdateBracket {
 public:
  explicit TUpdateBracket(TXBRLRepGrid& page) : page_(page) { page_.BeginUpdate(); }
  ~TUpdateBracket() { page_.EndUpdate(); }
  TUpdateBracket(const TUpdateBracket&) = delete;
  TUpdateBracket& operator=(const TUpdateBracket&) = delete;

 private:
  TXBRLRepGrid& page_;
};

// The explicit façade is preferred, then the process-wide Proxy(); it throws when neither exists.
TProxy& FacadeOrProcessWide(TProxy* facade) {
  if (facade == nullptr) facade = Proxy();
  if (facade == nullptr) throw Exception(kNoFacade);
  return *facade;
}

// Waits one poll interval while the user interface keeps handling messages.
void PollPause(IUiPump& pump) {
  // The deadline uses the steady clock, so wall-clock changes do not alter the wait. Sleeps are at
  // most 10 ms between pumps, so a 1000 ms interval pumps roughly 100 times.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(pollIntervalMs.load());
  for (;;) {
    pump.ProcessMessages();
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) return;
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(until - now, std::chrono::milliseconds(10)));
  }
}

// Computed cells start from zero: every cell of a row that is calculated
// (visible or forced) and that is not an empty open-axis item whose formula
// in force is neither empty nor "*" and is switched on.
void ZeroComputedCells(TXBRLRepGrid& page, const TRect& rect) {
  // Bounds are clamped to row 1 through GetMaxRow (and likewise for columns), so a rectangle
  // starting at 0 or reaching past the page is cut to the grid.
  for (int r = std::max(rect.Top, 1); r <= std::min(rect.Bottom, page.GetMaxRow()); ++r) {
    TXBRLRepRow* row = page.RepRow(r);
    if (row == nullptr) continue;
    if (!row->GetVisible() && !row->ForceCalculate) continue;
    if (row->IsEmpty() && row->Aspects().Count() != 0) continue;
    for (int c = std::max(rect.Left, 1); c <= std::min(rect.Right, page.GetMaxCol()); ++c) {
      TXBRLRepRange* cell = page.RangeAt(TPoint{c, r}, true);
      if (cell == nullptr) continue;
      const std::string active = page.ActiveFormula(*cell);
      if (active.empty() || active == kNotCalculated || cell->IsFormulaDisabled()) continue;
      cell->SetText(kZero);
    }
  }
}

}  // namespace

std::chrono::milliseconds SetRecalcPollInterval(std::chrono::milliseconds interval) {
  // Returns the previous interval, so a caller can put it back.
  return std::chrono::milliseconds(pollIntervalMs.exchange(interval.count()));
}

std::string SynonymsFileName(const TStructure& configuration) {
  return IncludeTrailingPathDelimiter(configuration.Folder()) + configuration.GetPrefix() + ".synonims";
}

bool SynonymsFileExists(const TStructure& configuration) {
  std::error_code error;
  // Uses the error_code overload, so an unreadable path counts as absent instead of throwing.
  return std::filesystem::is_regular_file(SynonymsFileName(configuration), error);
}

std::unique_ptr<TStream> OpenSynonymsFile(const TStructure& configuration) {
  if (!SynonymsFileExists(configuration)) return nullptr;
  return std::make_unique<TFileStream>(SynonymsFileName(configuration), fmOpenRead | fmShareDenyWrite);
}

void RunCalculation(IRecalcHost& host, TXBRLRepGrid& page, const TCalculateItems& items, TInstance& instance,
                    TProxy& facade) {
  int32_t job = 0;
  {
    // The block closes the synonyms stream as soon as Calculate returns, before polling starts.
    std::unique_ptr<TStream> synonyms;
    if (page.CorrectFormulas) synonyms = OpenSynonymsFile(facade.Configuration());
    job = facade.Calculate(page.modelId, items, synonyms.get(), page.CalculateTimes, instance);
  }
  TMemoryStream answer;
  for (;;) {
    // The pause comes before each poll, so the first progress request is one interval after the
    // job starts.
    PollPause(host.Pump());
    answer.Clear();
    int32_t done = 0;
    int32_t total = 0;
    std::string text;
    // A command the client refuses answers nothing, ever: waiting on would
    // never end.
    if (!facade.GetCalcProgress(job, done, answer, text, total)) {
      const std::string error = facade.GetServerError();
      throw Exception(error.empty() ? std::string(kNoFacade) : error);
    }
    if (answer.Size() > kFinishedAnswer) break;
    // Status is shown only when a total is reported. For example, done 3, total 10 and text "x"
    // show "Пересчет: 3 из 10 (x)".
    if (total != 0)
      host.SetStatusText("Пересчет: " + std::to_string(done) + " из " + std::to_string(total) + " (" + text + ")");
  }
  // Rewound so the load reads the reply from its start.
  answer.SetPosition(0);
  instance.LoadFromStream(answer, 0);
}

bool RecalculateRange(IRecalcHost& host, TXBRLRepGrid& page, int left, int top, int right, int bottom,
                      TProxy* facade) {
  // A page someone else holds is never written: the window offers no
  // recalculation for it, and a group run must not save it either.
  if (!host.RecalculationMayBegin() || page.ReadOnly) return false;
  TRecalcRun run(host, page);
  // Processes pending messages once before the long synchronous steps begin.
  host.Pump().ProcessMessages();
  host.SetStatusText(kRecalcCheckingStatus);
  if (!page.CheckTaxisValues()) return false;
  // Resolved after the axis check; a missing façade throws here, and run still ends the
  // recalculation.
  TProxy& proxy = FacadeOrProcessWide(facade);
  const TRect rect{left, top, right, bottom};
  TUpdateBracket update(page);
  host.SetStatusText(kRecalcPreparingStatus);
  ZeroComputedCells(page, rect);
  host.SetStatusText(kRecalcSendingStatus);
  TInstance instance;
  page.SaveFacts(instance, false);
  host.SetStatusText(kRecalcItemsStatus);
  TCalculateItems items;
  page.BuildCalculateItems(items, rect);
  host.SetStatusText(kRecalcStartStatus);
  // The page stays marked unedited while the job runs and is marked edited again only after the
  // reload.
  host.SetPageEdited(page, false);
  RunCalculation(host, page, items, instance, proxy);
  {
    // The progress handler and the undo suspension are scoped to the reload alone, so the clear
    // and load progress lines reach the status bar.
    TStatusProgress progress(host);
    TUndoSuspension<TXBRLRepGrid> undoOff(page);
    host.ShowProgress(1, kRecalcDoneProgress);
    host.ShowProgress(2, kRecalcClearingProgress);
    page.ClearData();
    host.ShowProgress(2, kRecalcLoadingProgress);
    page.LoadFacts(instance, false);
    host.SetPageEdited(page, true);
    host.ShowProgress(1, kRecalcLoadedProgress);
  }
  return true;
}

void SetRecalcTaxisOnLoad(IRecalcHost& host, TXBRLRepGrid& page, bool on) {
  // The option is stored either way; only switching it on recomputes now.
  page.RecalcTaxisOnLoad = on;
  if (!on) return;
  TStatusProgress progress(host);
  host.ShowProgress(1, kOptionsChanging);
  host.ShowProgress(2, kOptionsTaxis);
  page.taxisProps.Recalculate(page, 1, 0, 0, 1);
  host.ShowProgress(1, kOptionsChanged);
}

void SetFormulasDisabled(TXBRLRepGrid& page, const TRect& rect, bool disabled) {
  // Cells with neither a formula nor a user formula under their fact key are left unchanged.
  for (int r = std::max(rect.Top, 1); r <= std::min(rect.Bottom, page.GetMaxRow()); ++r)
    for (int c = std::max(rect.Left, 1); c <= std::min(rect.Right, page.GetMaxCol()); ++c) {
      TXBRLRepRange* cell = page.RangeAt(TPoint{c, r}, false);
      if (cell == nullptr) continue;
      if (cell->Formula().empty() && page.UserFormulas.GetValue(cell->GetFactKey()).empty()) continue;
      cell->SetFormulaDisabled(disabled);
    }
}

void ToggleForcedRecalculation(TXBRLRepGrid& page, int row) {
  if (TXBRLRepRow* repRow = page.RepRow(row)) repRow->ForceCalculate = !repRow->ForceCalculate;
}

bool ChooseCellFormula(TXBRLRepGrid& page, const TRect& rect, IFormulaService& service) {
  TXBRLRepRange* cell = page.RangeAt(TPoint{rect.Left, rect.Top}, true);
  if (cell == nullptr) return false;
  const std::string formulas = cell->Formula();
  std::vector<std::string> candidates;
  // The cell's formula is a comma-separated list, read word by word from 1. For example, "A,B"
  // gives the candidates A, B, then "Своя".
  if (!formulas.empty())
    for (int i = 1, n = WordCount(formulas, ","); i <= n; ++i) candidates.push_back(GetWord(formulas, i, ","));
  candidates.emplace_back(kOwnRecalcFormula);
  const std::string key = cell->GetFactKey();
  std::string chosen = page.ActiveFormulaAt(rect);
  std::string ownFormula;
  std::string note;
  if (THashNode* node = page.UserFormulas.FindNode(key)) {
    ownFormula = node->GetValue();
    if (!ownFormula.empty() && node->HasStrings()) note = Trim(node->GetStrings()->Text());
  }
  if (!ChooseRecalcFormula(service, candidates, chosen, ownFormula, note)) return false;
  // Nothing changes on cancel. On OK, the chosen default, the own formula and the trimmed note are
  // written, and the user-formula node is created when absent.
  TUpdateBracket update(page);
  page.SetDefaultFormula(rect, chosen);
  THashNode* node = page.UserFormulas.FindOrAdd(key);
  node->SetValue(ownFormula);
  if (TStringList* lines = node->GetStrings()) lines->SetText(Trim(note));
  return true;
}

}  // namespace tarq
