/*
 * Runs a check for the protocol window and builds its HTML protocol. RunValidation copies a
 * request into the form (SetValidationState), and TValidationRun::Run then either shows the stored
 * protocol, when there is no data file, or checks data. A data run uploads an outside file into a
 * scratch place when needed. It runs the users' own formulas first, for the current data only, and
 * then the assertion selection; each job is followed by Poll until an empty progress line ends it.
 * Totals are kept in the form's PassedTotal and ViolationsTotal. At the end the protocol is saved,
 * OnDone is called and the form's Idle goes back to true.
 */
#include "editor/validation/validationrun.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <thread>

#include "core/calcitems.h"
#include "core/hashtree.h"
#include "core/words.h"
#include "editor/recalculation.h"
#include "editor/uipump.h"
#include "grid/gridxmlwriter.h"
#include "platform/codepage.h"
#include "platform/exceptions.h"
#include "platform/stringlist.h"
#include "platform/sysutils.h"
#include "runtime/facade.h"
#include "runtime/modelsettings.h"
#include "runtime/scratchplace.h"
#include "runtime/structure.h"

namespace tarq {

namespace {

constexpr char kUtf8Meta[] = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">";
constexpr char kStoredMetas[] =
    "<meta http-equiv=\"Content-Language\" content=\"ru\">"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">";

// Matches only the exact names "1_thread" and "2_threads" through "16_threads"; "1_threads" or
// "17_threads" do not match, and nothing is trimmed here, so callers trim first.
bool IsThreadEntry(const std::string& entry) {
  for (int n = 1; n <= 16; ++n)
    if (entry == std::to_string(n) + (n == 1 ? "_thread" : "_threads")) return true;
  return false;
}

// substr stops at the text's end, so a prefix longer than the text simply compares unequal and
// nothing throws.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// "#"-separated items of a fact key, empty ones kept.
std::vector<std::string> KeyItems(const std::string& key) {
  // Example: "C#P##" gives "C", "P", "", "". An empty key still gives one empty item, so callers
  // can always read items[0].
  std::vector<std::string> items;
  size_t start = 0;
  for (;;) {
    const size_t hash = key.find('#', start);
    items.push_back(key.substr(start, hash == std::string::npos ? std::string::npos : hash - start));
    if (hash == std::string::npos) return items;
    start = hash + 1;
  }
}

// A date the period text gives; 0 for a text that is none, or names an
// impossible day.
TDateTime PeriodDate(const std::string& text) {
  try {
    return TextToDate(text);
  } catch (const Exception&) {
    return 0;
  }
}

// A dash makes a duration: the trimmed text before it is the start and the trimmed text after it
// is the end. Without a dash the whole value is an instant. Any part that cannot be read becomes
// 0.
void SetPeriod(TPeriod& period, const std::string& value) {
  const size_t dash = value.find('-');
  if (dash != std::string::npos) {
    period.StartDate = PeriodDate(Trim(value.substr(0, dash)));
    period.EndDate = PeriodDate(Trim(value.substr(dash + 1, 255)));
    period.Instant = 0;
  } else {
    period.Instant = PeriodDate(value);
    period.StartDate = period.EndDate = 0;
  }
}

// The totals of a check that found violations.
std::string CountsText(int passed, int violations) {
  // The total is derived: 7 passed and 2 violations reads as 9 checks in all, 7 passed and 2
  // violations.
  return "Всего выполнено проверок: " + std::to_string(passed + violations) +
         ", Успешно: " + std::to_string(passed) + ", Нарушений: " + std::to_string(violations);
}

}  // namespace

// Splits on commas and empties each entry that names a thread count, then joins the entries again
// and collapses ",,". Example: "a, 2_threads,b" becomes "a, ,b", where the blank stays.
std::string RemoveThreadEntries(const std::string& exclusions) {
  std::string result;
  size_t start = 0;
  for (;;) {
    const size_t comma = exclusions.find(',', start);
    std::string entry =
        exclusions.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (IsThreadEntry(Trim(entry))) {
      // The blanks around the entry stay, as do both separators.
      const size_t first = entry.find_first_not_of(" \t\r\n");
      const size_t last = entry.find_last_not_of(" \t\r\n");
      // The entry is known to be non-blank here, so first and last both exist; " 2_threads "
      // becomes "  ".
      entry = entry.substr(0, first) + entry.substr(last + 1);
    }
    result += entry;
    if (comma == std::string::npos) break;
    result += ',';
    start = comma + 1;
  }
  return StringReplaceAll(result, ",,", ",");
}

// Splits on '\n' only. A selection counts as having checks when some trimmed line is non-empty and
// starts with neither '=' nor '^'. An empty selection gives false.
bool SelectionHasChecks(const std::string& selection) {
  size_t start = 0;
  while (start < selection.size()) {
    size_t end = selection.find('\n', start);
    if (end == std::string::npos) end = selection.size();
    const std::string line = Trim(selection.substr(start, end - start));
    start = end + 1;
    if (!line.empty() && line[0] != '=' && line[0] != '^') return true;
  }
  return false;
}

std::string UnsavedNotCheckedText(const std::string& caption) {
  return "Несохраненные изменения окна \"" + caption +
         "\" не проверялись: проверены данные хранилища";
}

// A quick check of part of the current data: 120 seconds and at most 5 violations. Every other
// field keeps the request's default.
TValidationRequest PartValidationRequest(const std::string& selection) {
  TValidationRequest request;
  request.Selection = selection;
  // A string made first: g++ 12's release build takes the copy of this
  // one-character text into the request for an overlapping one and warns.
  request.DataFile = std::string(kCurrentData);
  request.TimeLimit = 120;
  request.ViolationsLimit = 5;
  return request;
}

void SetValidationState(TxbrlHTMLProtocolForm& form, const TValidationRequest& request) {
  const std::string marker = kUserFormulasMarker;
  std::string selection = request.Selection;
  form.CheckUserFormulas = false;
  // The marker alone means only the user formulas are checked. The marker followed by CRLF means
  // the user formulas and then the rest, so marker + "\r\nX" leaves "X". A marker anywhere else
  // stays in the selection as plain text.
  if (selection == marker) {
    selection.clear();
    form.CheckUserFormulas = true;
  } else if (StartsWith(selection, marker + "\r\n")) {
    selection.erase(0, marker.size() + 2);
    form.CheckUserFormulas = true;
  }
  form.Selection = selection;
  form.DataFile = request.DataFile;
  form.ProtocolPath = request.ProtocolPath;
  form.ViolationsLimit = request.ViolationsLimit;
  form.TimeLimit = request.TimeLimit;
  // Thread-count entries never reach the run's exclusions.
  form.Exclusions = RemoveThreadEntries(request.Exclusions);
  form.UnsavedWindows = request.UnsavedWindows;
  form.StatisticsDocument = request.StatisticsDocument;
  form.StatisticsUrl = request.StatisticsUrl;
  form.OnDone = request.OnDone;
}

std::string ProtocolHtml(const TProtocolDocument& document) {
  // The document declares itself UTF-8 for the page it is mirrored into;
  // stored, it is windows-1251 and says so, and only so.
  std::string html = StringReplaceAll(document.Html(), kUtf8Meta, "");
  // The stored metas go just before the first "</head>". A page without one gets a new head at its
  // very start. EncodeGridXML's result is the text that SaveProtocolHtml writes.
  const size_t head = html.find("</head>");
  if (head != std::string::npos)
    html.insert(head, kStoredMetas);
  else
    html.insert(0, std::string("<head>") + kStoredMetas + "</head>");
  return EncodeGridXML(html);
}

// ---- The run -------------------------------------------------------------------

TValidationRun::TValidationRun(TxbrlHTMLProtocolForm& form, TProxy& proxy, IValidationView* view)
    : form_(form), proxy_(proxy), view_(view) {}

THtmlElement* TValidationRun::AddText(THtmlElement* parent, const std::string& text, int size,
                                      const char* weight, const char* colour) {
  std::string html;
  // Escaped first, so angle brackets or ampersands in file names or server texts show literally
  // instead of becoming markup.
  AppendHtmlEscaped(html, text, false);
  return AddTextElement(form_.Document(), parent, html, "center", size, weight, colour);
}

std::string TValidationRun::DateTimeText() const {
  const TDateTime now = Clock();
  return DateToStr(now) + " " + TimeToStr(now);
}

void TValidationRun::WaitForDocument() {
  // Messages are processed first so the page can progress. Without a view there is nothing more to
  // wait for.
  form_.ProcessMessages();
  if (view_ != nullptr) view_->WaitForDocument();
}

// Returns only once the moment has passed, and processes messages at least once even when it has
// already passed.
void TValidationRun::WaitUntil(std::chrono::steady_clock::time_point moment) {
  for (;;) {
    form_.ProcessMessages();
    const auto now = std::chrono::steady_clock::now();
    if (now >= moment) return;
    // Short slices keep the window responsive without spinning.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        moment - now, std::chrono::milliseconds(10)));
  }
}

void TValidationRun::RenderPendingFormula() {
  // Drawing needs both a pending formula and a cell to draw into. The values go into a new
  // paragraph of that cell.
  if (form_.PendingFormula.empty() || form_.FormulaCell == nullptr) return;
  THtmlElement* paragraph = AddElement(form_.Document(), form_.FormulaCell, "p");
  form_.RenderFormulaValues(form_.PendingFormula, form_.VariableNames, form_.VariableValues,
                            form_.VariableInfos, paragraph);
}

void TValidationRun::Run() {
  // Refused before any state changes, so the running check stays untouched.
  if (!form_.Idle) throw Exception(kRunActive);
  // Busy from the first wait for the page on: the window holds the run's
  // state, so it must not close while any wait processes messages.
  form_.Idle = false;
  try {
    if (form_.DataFile.empty())
      ShowStoredProtocol();
    else
      RunData();
  } catch (...) {
    // Done only on failure, because both normal paths set Idle themselves. Stop is disabled and
    // the controls are refreshed so the window can be used again before the error goes on to the
    // caller.
    form_.Stack.reset();
    form_.Idle = true;
    form_.BtnStop.Enabled = false;
    form_.ControlsChanged();
    throw;
  }
}

void TValidationRun::RunData() {
  // Reset before the new document exists, so a run that fails early leaves printing and the
  // browser button off.
  form_.PassedTotal = form_.ViolationsTotal = 0;
  form_.btnPrint.Enabled = form_.btnBrowser.Enabled = false;
  form_.ControlsChanged();

  form_.NewDocument();
  // The new page must be ready before any element is added to it.
  WaitForDocument();
  form_.Stack = std::make_unique<TMiniStack>();
  form_.BtnStop.Tag = 0;

  TProtocolDocument& doc = form_.Document();
  form_.StartProtocol();
  // Said first: every result below is of the stored data, not of what
  // these windows show.
  for (const std::string& caption : form_.UnsavedWindows)
    AddText(form_.MainBlock, UnsavedNotCheckedText(caption), 10, "bold", "red");
  form_.LoadingBlock = AddCollapsibleBlock(doc, form_.MainBlock, "center",
                                           "Начало проверки: " + DateTimeText(), 10, "bold", "black");
  // Shown while an outside file is uploaded, and hidden again once the upload is done.
  form_.LoadingBlock->SetStyle("display", "");
  form_.ProcessMessages();
  form_.ResetFormulaValues();
  form_.PendingFormula.clear();
  form_.BtnStop.Enabled = true;
  form_.ControlsChanged();

  const bool currentData = form_.DataFile == kCurrentData;
  // An outside file is checked in a scratch place of its own, removed
  // whatever way the run ends; the caller's file is never touched.
  std::unique_ptr<TScratchPlace> scratch;
  if (!currentData) {
    AddText(form_.LoadingBlock,
            "Загрузка XBRL-экземпляра, файл: " + ExtractFileName(form_.DataFile) + " ...", 9, "bold",
            "blue");
    std::string place;
    // An empty place means the upload failed. The exception goes through Run's cleanup, and no
    // scratch place has been made yet.
    proxy_.UploadXbrlFile(form_.DataFile, place);
    if (place.empty()) throw Exception("XBRL-экземпляр не загружен: " + ExtractFileName(form_.DataFile));
    scratch = std::make_unique<TScratchPlace>(proxy_, place);
    // From here on DataFile is the uploaded place, so the later steps never read the caller's
    // path.
    form_.DataFile = place;
    AddText(form_.LoadingBlock, "XBRL-экземпляр загружен", 9, "bold", "green");
  }

  form_.LoadingBlock->SetStyle("display", "none");
  form_.CurrentBlock = AddCollapsibleBlock(doc, form_.MainBlock, "center", " ", 10, "bold", "black");

  // User formulas are checked only for the current data; an outside file skips them even when the
  // marker asked for them.
  if (form_.CheckUserFormulas && currentData) {
    AddText(form_.MainBlock,
            "Загрузка отсутствующих в таксономии формул расчета показателей для проверки...", 9,
            "bold", "blue");
    std::unique_ptr<TCalculateItems> items = CollectUserFormulas();
    AddText(form_.MainBlock, "Формулы расчета показателей загружены", 9, "bold", "green");
    // With no formulas collected, nothing runs and no summary line is written.
    if (items->Count() > 0) {
      AddText(form_.MainBlock, "Начало проверки по отсутствующим в таксономии формулам расчета", 9,
              "bold", "blue");
      WaitForDocument();
      RunUserFormulaTests(*items);
      // Waiting before the pending formula is drawn lets the elements of the last records exist.
      WaitForDocument();
      RenderPendingFormula();
      const int passed = form_.PassedTotal;
      const int violations = form_.ViolationsTotal;
      if (violations > 0)
        AddText(form_.MainBlock,
                "Проверка по формулам расчета завершена с ошибками. " + CountsText(passed, violations), 10,
                "bold", "#FF0000");
      else
        AddText(form_.MainBlock,
                "Проверка по формулам расчета завершена без ошибок. Всего выполнено проверок: " +
                    std::to_string(passed + violations),
                10, "bold", "green");
    }
  }

  // Counted from zero again, so the final summary covers only the assertions and not the
  // user-formula totals reported above.
  form_.PassedTotal = form_.ViolationsTotal = 0;
  form_.ResetFormulaValues();
  form_.PendingFormula.clear();
  form_.CurrentBlock = form_.MainBlock;
  AddText(form_.MainBlock, "Проверка структуры XBRL-экземпляра ...", 9, "bold", "blue");
  // Set to 1 before the assertions. A negative value afterwards means the structure check failed,
  // and that replaces the usual summary.
  form_.StructureState = 1;

  // An empty selection starts no job, and the summary then reports zero checks.
  if (!form_.Selection.empty()) {
    // The current data are checked from the configuration's data file, an outside file from its
    // uploaded place.
    RunAssertionTests(currentData ? proxy_.Configuration().GetDataFileName() : form_.DataFile,
                      form_.Selection, form_.ViolationsLimit, form_.TimeLimit);
    form_.ProcessMessages();
    RenderPendingFormula();
  }

  const int passed = form_.PassedTotal;
  const int violations = form_.ViolationsTotal;
  if (form_.StructureState < 0) {
    if (form_.CurrentBlock != nullptr) form_.CurrentBlock->SetStyle("display", "");
    AddText(form_.MainBlock,
            "Проверка структуры XBRL-экземпляра завершена с ошибками. Дальнейший контроль невозможен.",
            10, "bold", "red");
    AddText(form_.MainBlock, "Проверка завершена:" + DateTimeText(), 10, "bold", "#000000");
    if (form_.StatisticsDocument) form_.StatisticsDocument->Abort();
  } else {
    if (violations > 0)
      AddText(form_.MainBlock, "Логический контроль завершен с ошибками. " + CountsText(passed, violations),
              12, "bold", "#FF0000");
    else
      AddText(form_.MainBlock,
              "Логический контроль завершен без ошибок. Всего выполнено проверок: " +
                  std::to_string(passed),
              10, "bold", "green");
    // Stop still enabled here means the run ended by itself; otherwise the line reads as stopped
    // by the user.
    AddText(form_.MainBlock,
            (form_.BtnStop.Enabled ? "Проверка завершена: " : "Проверка остановлена пользователем: ") +
                DateTimeText(),
            10, "bold", "#000000");
  }

  form_.ProcessMessages();
  form_.Progress.Position = 0;
  form_.BtnStop.Enabled = false;
  form_.ControlsChanged();
  WaitForDocument();

  // Saved after the final wait so the whole page is written. The browser button depends on the
  // file existing afterwards.
  if (!form_.ProtocolPath.empty()) SaveProtocolHtml(form_.ProtocolPath);
  form_.btnPrint.Enabled = true;
  form_.btnBrowser.Enabled = !form_.ProtocolPath.empty() && proxy_.FileExists(form_.ProtocolPath);
  form_.ControlsChanged();

  // Called only when a statistics document, a URL and a callback are all set, and it runs even
  // after a failed structure check aborted the document.
  if (form_.StatisticsDocument && !form_.StatisticsUrl.empty() && form_.OnDone) form_.OnDone(form_);

  if (scratch) scratch->Remove();
  form_.Stack.reset();
  form_.Idle = true;
}

void TValidationRun::ShowStoredProtocol() {
  // With no data file the last saved protocol is shown from a temporary copy. Print and browser
  // follow the file's existence even when the copy fails.
  const bool present = !form_.ProtocolPath.empty() && proxy_.FileExists(form_.ProtocolPath);
  if (present) {
    std::string file;
    if (proxy_.GetFileToTemp(form_.ProtocolPath, "", file) && view_ != nullptr) view_->ShowFile(file);
  }
  form_.ProcessMessages();
  form_.btnPrint.Enabled = form_.btnBrowser.Enabled = present;
  form_.Idle = true;
  form_.ControlsChanged();
}

// ---- Jobs ------------------------------------------------------------------------

void TValidationRun::Poll(int32_t job, const TFetch& fetch, const TCancel& cancel) {
  // stop is set by the form's rendering of a record. stopSeen marks that cancel was already sent.
  // dropping skips every record until the end line.
  bool stop = false;
  bool stopSeen = false;  // the stop came with a record before this one
  bool dropping = false;
  try {
    auto began = std::chrono::steady_clock::now();
    for (bool ended = false; !ended;) {
      // Even the first fetch waits a full interval. The next interval counts from the end of this
      // wait, so fetch and drawing time add to it.
      WaitUntil(began + PollInterval);
      began = std::chrono::steady_clock::now();
      TStringList lines;
      // A refused command means the client stopped after an error: polling
      // on would never end.
      if (!fetch(job, lines)) {
        const std::string error = proxy_.GetServerError();
        throw Exception(error.empty() ? std::string("Команда XBRL-библиотеки не выполнена") : error);
      }
      for (int i = 0; i < lines.Count(); ++i) {
        const std::string& line = lines[i];
        // An empty line ends the job, and any lines after it in the same batch are ignored.
        if (line.empty()) {
          ended = true;
          break;
        }
        if (dropping) continue;
        const TestProgressRecord record = ParseProgressRecord(line);
        // After a stop, the first record of kind 1 and every record after it are skipped. Polling
        // still goes on until the end line.
        if (stopSeen && record.Kind == 1) {
          dropping = true;
          continue;
        }
        const bool before = stop;
        form_.RenderProgressRecord(stop, record);
        // Sent once, on the record where stop first turns true.
        if (stop && !before) {
          stopSeen = true;
          cancel(job);
        }
      }
    }
  } catch (...) {
    // On failure the job is cancelled too. An error from cancel is swallowed so the original error
    // is the one rethrown.
    try {
      cancel(job);
    } catch (...) {
      // The run's own failure is the one to report.
    }
    throw;
  }
  // Sent after a normal end as well, so every exit cancels the job, a stopped one a second time.
  cancel(job);
}

void TValidationRun::RunAssertionTests(const std::string& place, const std::string& selection,
                                       int violationsLimit, int timeLimit) {
  // The configuration's library runs the job. RunTests takes the time limit before the violations
  // limit, the other way round from this method.
  const int32_t job =
      proxy_.RunTests(place, selection, proxy_.Configuration().GetLibrary(), timeLimit, violationsLimit);
  Poll(job, [this](int32_t id, TStringList& lines) { return proxy_.GetTestsProgress(id, lines); },
       [this](int32_t id) { proxy_.CancelTests(id); });
}

void TValidationRun::RunUserFormulaTests(const TCalculateItems& items) {
  // The synonyms stream is owned here and stays open until Poll returns.
  const std::unique_ptr<TStream> synonyms = OpenSynonymsFile(proxy_.Configuration());
  const int32_t job = proxy_.RunCalcTests(items, synonyms.get());
  Poll(job, [this](int32_t id, TStringList& lines) { return proxy_.GetCalcTestsProgress(id, lines); },
       [this](int32_t id) { proxy_.CancelCalcTests(id); });
}

// Takes each model settings section in sorted order. From each it keeps the defaultFormulas#
// entries whose value starts with "Своя", and drops the disabled ones and those whose userFormulas
// value is "*".
std::unique_ptr<TCalculateItems> TValidationRun::CollectUserFormulas() {
  auto items = std::make_unique<TCalculateItems>();
  TStringList sections;
  GetModelSettingsSections(proxy_, sections);
  sections.Sort();
  form_.Progress.Max = sections.Count();
  form_.ControlsChanged();
  const std::string entity = proxy_.Configuration().GetEntityIdentifier();
  for (int i = 0; i < sections.Count(); ++i) {
    const std::string model = sections[i];
    TStringList settings;
    ReadModelSettings(proxy_, model, settings);
    std::set<std::string> disabled;
    // Read as #1, #2 and on, stopping at the first missing number, so a gap ends the list. Keys
    // are upper-cased so the match ignores case.
    for (int n = 1;; ++n) {
      const int at = settings.IndexOfName("disabledFormulas#" + std::to_string(n));
      if (at < 0) break;
      disabled.insert(AnsiUpperCase(settings.ValueFromIndex(at)));
    }
    // Any non-empty correctFormulas value counts as set.
    const bool correct = !settings.Values("correctFormulas").empty();
    std::unique_ptr<TMHashTree> periods;
    for (int line = 0; line < settings.Count(); ++line) {
      const std::string name = settings.Names(line);
      constexpr std::string_view kDefault = "defaultFormulas#";
      if (!StartsWith(name, kDefault) || !StartsWith(settings.ValueFromIndex(line), "Своя")) continue;
      const std::string written = name.substr(kDefault.size());
      // Names store '=' as "&eq;". The restored key is used for the disabled check and
      // formulaTexts, while userFormulas is looked up under the written form.
      const std::string factKey = StringReplaceAll(written, "&eq;", "=");
      const std::string formula = settings.Values("userFormulas#" + written);
      if (disabled.count(AnsiUpperCase(factKey)) != 0 || formula == "*") continue;
      TCalculateItem* item = items->Add();
      item->Model = model;
      // Stored texts hold line breaks as the four characters \r\n, which are turned back into
      // CRLF.
      item->FormulaText = StringReplaceAll(settings.Values("formulaTexts#" + factKey), "\\r\\n", "\r\n");
      item->ActiveFormula = formula;
      item->Context.Entity = entity;
      item->CorrectFormulas = correct;
      // Items are the concept, a period name, then dimension/member pairs. "C#P1#D1#M1#D2#M2"
      // gives concept C, period P1 of the model's periods, D1=M1 and D2=M2. Pairs stop at the
      // first empty dimension or at an unpaired last item.
      const std::vector<std::string> parts = KeyItems(factKey);
      item->Concept = parts[0];
      // The model's periods are fetched once per section, and only when it has a formula to check.
      if (!periods) {
        periods = std::make_unique<TMHashTree>();
        proxy_.GetModelPeriods(model, *periods);
      }
      if (parts.size() > 1) SetPeriod(item->Context.Period, periods->GetValue(parts[1]));
      for (size_t d = 2; d + 1 < parts.size() && !parts[d].empty(); d += 2)
        item->Context.Scenario.AddDimension(parts[d])->SetMember(parts[d + 1]);
    }
    // Progress counts model sections, matching the Max set above.
    form_.Progress.Position = i + 1;
    form_.ControlsChanged();
    form_.ProcessMessages();
  }
  return items;
}

void TValidationRun::SaveProtocolHtml(const std::string& path) {
  // The encoded protocol is written through the proxy to the protocol path.
  proxy_.PutString(path, ProtocolHtml(form_.Document()));
}

void RunValidation(TxbrlHTMLProtocolForm& form, TProxy& proxy, const TValidationRequest& request,
                   IValidationView* view, std::chrono::milliseconds pollInterval) {
  // Refused before SetValidationState, so a running check keeps its request and state.
  if (!form.Idle) throw Exception(kRunActive);
  SetValidationState(form, request);
  TValidationRun run(form, proxy, view);
  run.PollInterval = pollInterval;
  run.Run();
}

}  // namespace tarq
