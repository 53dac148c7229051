/*
 * Holds the model behind the validation parameters window and its exclusion list, plus the fixed
 * choice lists and the role-set file reader they use. The display lists and value tables pair by
 * index: a combo's index picks both its text and the number sent to the run. TxbrlTstForm keeps
 * the window's state as plain fields and tells its view through ModelChanged. Prepare rebuilds
 * that state and starts the statistics load; BuildRequest turns the choices into a
 * TValidationRequest, which btnRunClick hands to StartRun. TexcludeAssertionsFrm edits the
 * exclusions section of the model settings that BuildRequest reads back.
 */
#include "editor/validation/validationparams.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "editor/reportforms.h"
#include "editor/uipump.h"
#include "platform/codepage.h"
#include "platform/settingsstore.h"
#include "platform/streams.h"
#include "platform/stringlist.h"
#include "platform/sysutils.h"
#include "runtime/facade.h"
#include "runtime/modelsettings.h"
#include "runtime/structure.h"

namespace tarq {

namespace {

// The lines of a text, without their breaks.
std::vector<std::string> Lines(const std::string& text) {
  // Splits on '\n' and drops one trailing '\r' per line. A final line break yields no empty last
  // line, while blank inner lines are kept: "a\r\n\nb\n" gives {"a", "", "b"}; empty text gives no
  // lines.
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::string Join(const std::vector<std::string>& lines, const char* separator) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) text += (i > 0 ? separator : "") + lines[i];
  return text;
}

// A set line's name: the line without its first and last character.
std::string SetName(const std::string& line) {
  // The last character is dropped whatever it is: "[Main]" gives "Main", and "[" gives an empty
  // name.
  return line.size() >= 2 ? line.substr(1, line.size() - 2) : std::string();
}

bool ReadIndex(const TSettingsStore& store, const std::string& key, const char* name, size_t count,
               int& index) {
  std::string value;
  // A missing, non-numeric or out-of-range value leaves index as it was. With count 6, a stored
  // "6" or "-1" is ignored.
  if (!store.ReadValue(key, name, value)) return false;
  int read = 0;
  if (!TryStrToInt(value, read) || read < 0 || static_cast<size_t>(read) >= count) return false;
  index = read;
  return true;
}

}  // namespace

const std::vector<std::string>& AmountItems() {
  // Indexes match AmountLimits one for one; BuildRequest clamps to 0..5, the six entries here.
  static const std::vector<std::string> items = {
      "Показывать в протоколе проверки не более 20 нарушений каждого контрольного соотношения",
      "Показывать в протоколе проверки не более 10 нарушений каждого контрольного соотношения",
      "Показывать в протоколе проверки не более 5 нарушений каждого контрольного соотношения",
      "Показывать в протоколе проверки не более 3 нарушений каждого контрольного соотношения",
      "Показывать в протоколе проверки не более 1 нарушения каждого контрольного соотношения",
      "",
  };
  return items;
}

const std::vector<int>& AmountLimits() {
  // The sixth entry (index 5) sends a limit of 0.
  static const std::vector<int> limits = {20, 10, 5, 3, 1, 0};
  return limits;
}

const std::vector<std::string>& TimeoutItems() {
  // Indexes match TimeoutSeconds; BuildRequest clamps to 0..8, the nine entries here.
  static const std::vector<std::string> items = {
      "Не ограничивать максимальное время проверки контрольного соотношения",
      "Ограничить максимальное время проверки одного контрольного соотношения  10 минутами",
      "Ограничить максимальное время проверки одного контрольного соотношения  5 минутами",
      "Ограничить максимальное время проверки одного контрольного соотношения  4 минутами",
      "Ограничить максимальное время проверки одного контрольного соотношения  3 минутами",
      "Ограничить максимальное время проверки одного контрольного соотношения  2 минутами",
      "Ограничить максимальное время проверки одного контрольного соотношения  1 минутой",
      "Ограничить максимальное время проверки одного контрольного соотношения  20 секундами",
      "Ограничить максимальное время проверки одного контрольного соотношения  10 секундами",
  };
  return items;
}

const std::vector<int>& TimeoutSeconds() {
  // Index 0, the unlimited entry, sends 0; index 1 sends 600 seconds, matching its 10-minute text.
  static const std::vector<int> seconds = {0, 600, 300, 240, 180, 120, 60, 20, 10};
  return seconds;
}

const std::vector<std::string>& ThreadItems() {
  static const std::vector<std::string> items = [] {
    std::vector<std::string> list;
    for (int n = 1; n <= 16; ++n)
      list.push_back(std::to_string(n) + (n == 1 ? " поток" : n <= 4 ? " потока" : " потоков"));
    return list;
  }();
  return items;
}

std::vector<TRoleSet> ReadRoleSets(const std::string& text) {
  std::vector<TRoleSet> sets;
  // -1 until the first header, so id lines before any "[...]" line are dropped.
  long open = -1;
  for (const std::string& line : Lines(text)) {
    if (line.empty()) continue;
    if (line[0] == '[') {
      const std::string name = SetName(line);
      auto found = std::find_if(sets.begin(), sets.end(), [&](const TRoleSet& s) { return s.Name == name; });
      // A repeated header reopens the existing set: "[A]\nx\n[B]\ny\n[A]\nz" gives A{x, z} and
      // B{y}.
      if (found == sets.end()) {
        sets.push_back({name, {}});
        found = sets.end() - 1;
      }
      open = found - sets.begin();
      continue;
    }
    if (open >= 0) sets[static_cast<size_t>(open)].Ids.push_back(line);
  }
  return sets;
}

std::vector<std::string> RoleSetLines(const std::string& text) {
  std::vector<std::string> names;
  // Unlike ReadRoleSets, repeated headers are kept, so a name can appear twice in the list.
  for (const std::string& line : Lines(text))
    if (!line.empty() && line[0] == '[') names.push_back(SetName(line));
  return names;
}

std::string ReadRoleSetFile(const std::string& configurationFolder) {
  const std::string file = IncludeTrailingPathDelimiter(configurationFolder) + kRoleSetsFile;
  std::error_code error;
  // A missing file, or an error checking for it, reads as empty text, which gives no sets.
  if (!std::filesystem::exists(file, error)) return {};
  TMemoryStream bytes;
  bytes.LoadFromFile(file);
  // The file's bytes are taken as Windows-1251 and converted to UTF-8 before parsing.
  return Cp1251ToUtf8(std::string_view(static_cast<const char*>(bytes.Memory()),
                                       static_cast<size_t>(bytes.Size())));
}

// ---- The parameters window -------------------------------------------------------

TxbrlTstForm::TxbrlTstForm(TProxy& proxy, IUiPump& pump) : proxy_(proxy), pump_(pump) {
  // The default existence test behind the Run button. It is a member, so it can be replaced, and
  // an empty name counts as missing.
  LocalFileExists = [](const std::string& file) {
    std::error_code error;
    return !file.empty() && std::filesystem::is_regular_file(file, error);
  };
}

TxbrlTstForm::~TxbrlTstForm() = default;

void TxbrlTstForm::ModelChanged() {
  // With no view attached, this and BringToFront do nothing, so the model can run without a
  // window.
  if (Window != nullptr) Window->ModelChanged();
}

void TxbrlTstForm::BringToFront() {
  if (Window != nullptr) Window->BringToFront();
}

void TxbrlTstForm::FillRoles() {
  roles.clear();
  // Index 1 lists role-set names from the configuration's file; any other index lists the roles
  // the proxy reports.
  if (cbRoleSetsIndex == 1) {
    for (const std::string& name : RoleSetLines(ReadRoleSetFile(proxy_.Configuration().Folder())))
      roles.push_back({name, false});
  } else {
    TStringList list;
    proxy_.GetRoles(list);
    for (int i = 0; i < list.Count(); ++i) roles.push_back({list[i], false});
  }
  // The user-formulas marker always comes first, and every row starts unchecked.
  roles.insert(roles.begin(), TRoleItem{kUserFormulasMarker, false});
}

bool TxbrlTstForm::Prepare() {
  const TStructure& configuration = proxy_.Configuration();
  btnExcludeVisible = true;
  // The thread choice is hidden and reset each time, so a count chosen through the 't' key does
  // not carry into the next preparation.
  cbThreadsVisible = false;
  cbThreadsIndex = 0;
  BringToFront();

  // Only the loading panel is shown, and the pump repaints, before the slower steps below.
  panLoadingVisible = true;
  panInfoVisible = panRolesVisible = panLimitsVisible = panRunVisible = false;
  roles.clear();
  testCurrentEnabled = true;

  std::error_code error;
  cbRoleSetsVisible = std::filesystem::exists(
      IncludeTrailingPathDelimiter(configuration.Folder()) + kRoleSetsFile, error);
  btnShowProtocolVisible = !ProtocolPath.empty() && proxy_.FileExists(ProtocolPath);
  ModelChanged();
  // Lets the window show the loading panel before the statistics request and the role listing.
  pump_.ProcessMessages();

  StatisticsUrl = configuration.GetTestsStatistics();
  // Destroying the old thread first joins its wait and drops its pending callback; the old
  // document then goes with the last reference.
  statistics_.reset();
  StatisticsDocument.reset();
  if (!StatisticsUrl.empty()) {
    StatisticsDocument = std::make_shared<TStatisticsDocument>();
    StatisticsUrl = StatisticsRequestUrl(StatisticsUrl, configuration.GetPrefix(),
                                         configuration.GetLastVersionId(),
                                         ExtractFileName(configuration.GetLibrary()),
                                         configuration.GetPeriodValue(), configuration.Ogrn());
    checkWWWVisible = true;
    // No callback is given, so this thread only bounds the load: after its timeout it aborts the
    // document.
    statistics_ = std::make_unique<TStatisticsThread>(StatisticsDocument, nullptr, StatisticsUrl, pump_);
  } else {
    checkWWWVisible = false;
  }

  BringToFront();
  pump_.ProcessMessages();

  // Roles are always listed from the proxy first, whatever the role-set combo showed before.
  cbRoleSetsIndex = 0;
  FillRoles();
  ModelChanged();
  pump_.ProcessMessages();

  labInfo = ExtractFileName(configuration.GetLibrary());
  panLoadingVisible = false;
  panInfoVisible = panRolesVisible = panRunVisible = panLimitsVisible = true;
  // Recomputes whether Run is enabled for the restored file name before the panels appear.
  FilenameEditChange();
  BringToFront();
  pump_.ProcessMessages();
  // Always succeeds as written.
  return true;
}

void TxbrlTstForm::cbRoleSetsChange() {
  FillRoles();
  ModelChanged();
}

void TxbrlTstForm::checkAllClick() {
  for (TRoleItem& item : roles)
    if (item.Text != kUserFormulasMarker) item.Checked = checkAll;
  ModelChanged();
}

void TxbrlTstForm::FilenameEditChange() {
  // Running the current data needs no file; an external run needs an existing regular file.
  btnRunEnabled = testCurrent || LocalFileExists(FilenameEditFileName);
  ModelChanged();
}

void TxbrlTstForm::testCurrentClick() {
  FilenameEditVisible = !testCurrent;
  FilenameEditChange();
}

TValidationRequest TxbrlTstForm::BuildRequest(bool single) const {
  TValidationRequest request;
  // Clamping keeps an out-of-range index from throwing in at(): for example, index 9 sends the
  // limit at index 5.
  request.ViolationsLimit = AmountLimits().at(static_cast<size_t>(std::clamp(cbAmountIndex, 0, 5)));
  request.TimeLimit = TimeoutSeconds().at(static_cast<size_t>(std::clamp(cbTimeoutIndex, 0, 8)));

  std::vector<std::string> lines;
  if (single) {
    // A single run sends just this one id; the role choice is ignored, though thread and exclusion
    // lines may still follow.
    lines.push_back("#" + lSingleAssertionId);
  } else if (cbRoleSetsIndex == 0) {
    for (const TRoleItem& item : roles)
      if (item.Checked) lines.push_back(item.Text);
  } else {
    const std::vector<TRoleSet> sets = ReadRoleSets(ReadRoleSetFile(proxy_.Configuration().Folder()));
    std::set<std::string> emitted;
    for (const TRoleItem& item : roles) {
      if (!item.Checked) continue;
      // The marker line is passed through as it is, even in role-set mode.
      if (item.Text == kUserFormulasMarker) {
        lines.push_back(item.Text);
        continue;
      }
      auto set = std::find_if(sets.begin(), sets.end(), [&](const TRoleSet& s) { return s.Name == item.Text; });
      // A checked name whose set is no longer in the file adds nothing.
      if (set == sets.end()) continue;
      lines.push_back("=" + set->Name);
      for (const std::string& id : set->Ids)
        if (emitted.insert(id).second) lines.push_back("#" + id);
    }
  }
  // Only sent once the 't' key has shown the combo and more than one thread is chosen: index 3
  // adds "^4_threads".
  if (cbThreadsVisible && cbThreadsIndex > 0) lines.push_back("^" + std::to_string(cbThreadsIndex + 1) + "_threads");

  std::vector<std::string> excluded;
  // Exclusions are added only to a selection that already has lines.
  if (!lines.empty() && cbUseExclusions) {
    TStringList section;
    ReadModelSettings(proxy_, kExclusionsSection, section);
    for (int i = 0; i < section.Count(); ++i) {
      const std::string& entry = section[i];
      // The key before '=' is trimmed, so an entry " A1 =1" excludes "A1"; entries with an empty
      // key are skipped.
      const std::string id = Trim(entry.substr(0, entry.find('=')));
      if (id.empty()) continue;
      lines.push_back("^" + id);
      excluded.push_back(id);
    }
  }
  request.Selection = Join(lines, "\r\n");
  request.Exclusions = Join(excluded, ", ");
  request.ProtocolPath = ProtocolPath;

  // The statistics document and address go with the request only while the checkbox is shown and
  // checked.
  const bool statistics = checkWWWVisible && checkWWWChecked;
  request.DataFile = testCurrent ? std::string(kCurrentData) : FilenameEditFileName;
  if (statistics) {
    request.StatisticsDocument = StatisticsDocument;
    request.StatisticsUrl = StatisticsUrl;
  }
  return request;
}

void TxbrlTstForm::btnRunClick(bool single) {
  TValidationRequest request = BuildRequest(single);
  // The runtime checks what is stored. A run that checks nothing asks
  // nothing: it only says so.
  TEditorReportForms* windows = EditingWindows != nullptr ? EditingWindows : EditorReportForms();
  // The open report windows are asked to save only for a run of the current data with something to
  // check; a refusal cancels the run.
  if (testCurrent && windows != nullptr && SelectionHasChecks(request.Selection)) {
    if (!windows->OutputQueryAll()) return;
    for (const IReportPart* part : windows->Parts())
      if (part->Modified()) request.UnsavedWindows.push_back(part->Caption());
  }
  if (testCurrent && request.StatisticsDocument)
    request.OnDone = [this](TxbrlHTMLProtocolForm& sender) { TestsFinished(sender); };
  if (StartRun) StartRun(request);
}

void TxbrlTstForm::btnShowProtocolClick() {
  // Does nothing unless the stored protocol exists. The request carries only its path, with an
  // empty data file.
  if (!proxy_.FileExists(ProtocolPath)) return;
  TValidationRequest request;
  request.ProtocolPath = ProtocolPath;
  if (StartRun) StartRun(request);
}

void TxbrlTstForm::FormKeyPress(char32_t key) {
  if (key == U'1') {
    std::string id = lSingleAssertionId;
    // The prompt starts from the last id. A cancelled prompt, or no prompt callback, leaves the id
    // unchanged and starts nothing.
    if (!AskAssertionId || !AskAssertionId(id)) return;
    lSingleAssertionId = id;
    ModelChanged();
    btnRunClick(true);
  } else if (key == U't') {
    // The only way to show the thread choice; the next Prepare hides it again.
    cbThreadsVisible = true;
    ModelChanged();
  }
}

void TxbrlTstForm::TestsFinished(TxbrlHTMLProtocolForm&) {
  // The checkbox is checked again at the end of the run, so unchecking it during a run skips the
  // post. Errors from PostStatistics propagate to the caller.
  if (checkWWWVisible && checkWWWChecked && StatisticsDocument)
    PostStatistics(StatisticsDocument->Xml(), StatisticsUrl);
}

std::string TxbrlTstForm::SettingsKey() const {
  // Settings are kept per configuration prefix, so each configuration remembers its own choices.
  return std::string(kValidationParamsKey) + "\\" + proxy_.Configuration().GetPrefix();
}

void TxbrlTstForm::RestoreSettings(const TSettingsStore& store) {
  const std::string key = SettingsKey();
  ReadIndex(store, key, "cbAmount.ItemIndex", AmountItems().size(), cbAmountIndex);
  ReadIndex(store, key, "cbTimeout.ItemIndex", TimeoutItems().size(), cbTimeoutIndex);
  store.ReadValue(key, "FilenameEdit.FileName", FilenameEditFileName);
  store.ReadValue(key, "lSingleAssertionId.Caption", lSingleAssertionId);
  // The statistics checkbox is not saved and comes back checked at every restore.
  checkWWWChecked = true;
  ModelChanged();
}

void TxbrlTstForm::SaveSettings(TSettingsStore& store) const {
  const std::string key = SettingsKey();
  store.WriteValue(key, "cbAmount.ItemIndex", std::to_string(cbAmountIndex));
  store.WriteValue(key, "cbTimeout.ItemIndex", std::to_string(cbTimeoutIndex));
  store.WriteValue(key, "FilenameEdit.FileName", FilenameEditFileName);
  store.WriteValue(key, "lSingleAssertionId.Caption", lSingleAssertionId);
}

// ---- The exclusion list -------------------------------------------------------------

void TexcludeAssertionsFrm::Load() {
  TStringList section;
  ReadModelSettings(proxy_, kExclusionsSection, section);
  memExclusions.clear();
  // Each entry shows only its key; an entry with no '=' shows whole.
  for (int i = 0; i < section.Count(); ++i) memExclusions.push_back(section[i].substr(0, section[i].find('=')));
}

void TexcludeAssertionsFrm::rbTextsClick(bool texts) {
  // Nothing to do when the requested mode is already shown.
  if (texts == !rbIds) return;
  rbIds = !texts;
  if (texts) {
    // The ids are saved first, so switching back restores them, and any edits made in text mode
    // are discarded.
    SavedIds = memExclusions;
    memExclusions.clear();
    for (const std::string& id : SavedIds) {
      std::string details;
      proxy_.AssertionDetails(id, details);
      // An id with no details is left out of the text view but kept in SavedIds.
      if (details.empty()) continue;
      memExclusions.push_back(id);
      memExclusions.push_back(details);
      memExclusions.push_back("");
    }
  } else {
    memExclusions = SavedIds;
  }
}

void TexcludeAssertionsFrm::Accept() {
  // Nothing is stored while the text view is shown, so OK in that mode leaves the section as it
  // was.
  if (!rbIds) return;
  TStringList section;
  for (const std::string& line : memExclusions)
    if (!Trim(line).empty()) section.Add(line + "=1");
  WriteModelSettings(proxy_, kExclusionsSection, section);
}

}  // namespace tarq
