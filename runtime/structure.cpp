/*
 * Holds the process's loaded configuration document and the current context of organisation
 * number, period caption and data path, and answers questions about sets, periods, models and file
 * names from that document. A single instance is built by CreateStructure and reached through
 * Structure. Each context setter goes through ChangeContext, which tells before-change handlers,
 * stores the value under mutex_ and then runs Reconnect, which restarts the facade through the
 * hooks and tells change handlers. Reads of the context fields and of document_ take mutex_, while
 * everything the host supplies, from dialogs to registry and ini reading, arrives through
 * TStructureHooks and is skipped when unset.
 */
#include "runtime/structure.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "core/hashtree.h"
#include "core/payload.h"
#include "core/programfile.h"
#include "core/virtfilesystem.h"
#include "core/words.h"
#include "platform/exceptions.h"
#include "platform/stringlist.h"
#include "platform/streams.h"
#include "platform/sysutils.h"
#include "runtime/datapath.h"
#include "runtime/ogrn.h"
#include "runtime/owner.h"
#include "runtime/xmlnodevalue.h"

namespace tarq {
namespace {

// Looked up directly inside the configuration folder; LoadConfiguration refuses to go on without
// it.
const char* const kConfigurationFile = "structure.xml";
// Recognised both as a bare command-line argument and as a file extension next to the program
// file.
const char* const kConfiguratorMarker = "morvanel";
// The identifier scheme of the regulator's register of organisations.
const char* const kEntityScheme = "http://www.regulator.example/ogrn#";
const char* const kRisksKey = "Software\\Morvanel\\tarqRisks";
const char* const kRisksProgram = "tarqRisks";
// Used by NotifyBeforeChange after the relations thread is freed, before a context field changes.
const int kBeforeChangePauseMs = 100;

// Owned here: CreateStructure fills it once, FreeStructure empties it, Structure throws while it
// is empty.
std::unique_ptr<TStructure> currentStructure;

// a + "/" + b, without doubling a separator a already ends with.
std::string JoinPath(const std::string& a, const std::string& b) {
  // Either separator counts, so a Windows-style path from the configuration does not gain a second
  // one.
  if (!a.empty() && (a.back() == '/' || a.back() == '\\')) return a + b;
  return a + PathDelim + b;
}

// Falls back to "." when getcwd fails, for example on a path longer than the 4096-byte buffer.
std::string CurrentDirectory() {
  std::string buffer(4096, '\0');
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return ".";
  // getcwd writes a NUL-terminated string into the zero-filled buffer, so the first NUL marks its
  // end.
  buffer.resize(buffer.find('\0'));
  return buffer;
}

// The date of a "dd.mm.yyyy" or "yyyy-mm-dd" text; false for any other text,
// an impossible date included.
bool ReadsAsDate(const std::string& text, TDateTime& date) {
  try {
    date = TextToDate(text);
  } catch (const EConvertError&) {
    return false;
  }
  // A text that converts to the zero date also reads as no date.
  return date != 0;
}

// Three failures throw: a missing file (EInOutError), a parse error whose source is set to the
// file name, and a document whose top element is not named root (both EFormatError).
TXmlDocument LoadConfiguration(const std::string& fileName) {
  TVirtFileSystem& fs = VirtFileSystem();
  if (!fs.FileExists(fileName)) {
    throw EInOutError("Не найден файл конфигурации " + fileName);
  }
  std::unique_ptr<TStream> stream = fs.OpenRead(fileName);
  TXmlDocument document;
  if (!document.TryLoadFromStream(*stream)) {
    TXmlError error = document.ParseError();
    error.Source = fileName;
    throw EFormatError("Ошибка в файле конфигурации " + error.Text());
  }
  if (document.DocumentElement().Name() != "root") {
    throw EFormatError("Файл конфигурации " + fileName + " не начинается с элемента root");
  }
  return document;
}

// Pages become the forms of the menu tree and forms with pages its folders.
// Each list goes from its last element to its first so that a renamed element
// never holds one that is still to be renamed.
void ApplyNoPagesView(const TXmlDocument& document) {
  TXmlNodeList forms = document.SelectNodes("//form[page]");
  for (auto it = forms.rbegin(); it != forms.rend(); ++it) RenameNode(document, *it, "item");
  TXmlNodeList pages = document.SelectNodes("//page");
  for (auto it = pages.rbegin(); it != pages.rend(); ++it) RenameNode(document, *it, "form");
}

// The first child element of parent named element whose attribute attr is value.
TXmlNode FindChild(const TXmlNode& parent, const std::string& element, const char* attr,
                   const std::string& value) {
  // A null parent, such as a period that was not found, gives a null node rather than a failed
  // lookup.
  if (!parent) return {};
  for (const TXmlNode& child : parent.SelectNodes(element)) {
    if (child.GetAttribute(attr) == value) return child;
  }
  return {};
}

// The value of the var or param named name of a period or transfer element.
std::string NamedValue(const TXmlNode& owner, const char* element, const std::string& name,
                       bool& found) {
  // found tells a missing element apart from one whose value attribute is empty, which the
  // one-argument overload below cannot.
  TXmlNode item = FindChild(owner, element, "name", name);
  found = !item.IsNull();
  return found ? item.GetAttribute("value") : std::string();
}

std::string NamedValue(const TXmlNode& owner, const char* element, const std::string& name) {
  bool found = false;
  return NamedValue(owner, element, name, found);
}

TXmlNode Root(const TXmlDocument& doc) { return doc.DocumentElement(); }

// Null when the root has no periods element or no period carries this caption.
TXmlNode FindPeriod(const TXmlDocument& doc, const std::string& caption) {
  return FindChild(Root(doc).SelectSingleNode("periods"), "period", "caption", caption);
}

// The set (or transfer set) named by a var of the period, else the one with id 1.
TXmlNode SetOfPeriod(const TXmlDocument& doc, const std::string& caption, const char* varName,
                     const char* element) {
  // Example: a period captioned Q1 holding a var named set with value 3 selects the root's set
  // with id 3; with no such var, or no such period, id 1 is chosen.
  bool found = false;
  std::string id = NamedValue(FindPeriod(doc, caption), "var", varName, found);
  return FindChild(Root(doc), element, "id", found ? id : "1");
}

// A value that the menu set may override: its child element, else the root's.
TXmlNode SetOrRootNode(const TXmlDocument& doc, const std::string& caption, const char* name) {
  // Both the set and its child may be missing; either way the root's own child of that name is
  // used.
  if (TXmlNode set = SetOfPeriod(doc, caption, "set", "set")) {
    if (TXmlNode child = set.SelectSingleNode(name)) return child;
  }
  return Root(doc).SelectSingleNode(name);
}

std::string SetOrRootText(const TXmlDocument& doc, const std::string& caption, const char* name) {
  TXmlNode node = SetOrRootNode(doc, caption, name);
  return node ? node.Text() : std::string();
}

std::string RootText(const TXmlDocument& doc, const char* path) {
  TXmlNode node = Root(doc).SelectSingleNode(path);
  return node ? node.Text() : std::string();
}

}  // namespace

// Order matters: the data path gets its default before the folder is chosen, and the configuration
// loads last, so a missing or broken file throws from the constructor after the status text is
// set.
TStructure::TStructure(const TStructureOptions& options) {
  SetStatusText("Загрузка конфигурации");
  dataPath_ = DefaultDataPath();

  const std::string programFile =
      options.ProgramFile.empty() ? ProgramFileName() : options.ProgramFile;
  TVirtFileSystem& fs = VirtFileSystem();
  // An explicit PayloadFolder in the options wins even when it is empty, which then sends the
  // search to the current folder and the arguments.
  const std::string payload = options.PayloadFolder ? *options.PayloadFolder : PayloadFolder();
  if (!payload.empty()) {
    folder_ = ExcludeTrailingPathDelimiter(payload);
  } else {
    folder_ = options.CurrentFolder.empty() ? CurrentDirectory() : options.CurrentFolder;
    // An absolute argument names the folder itself, any other a subfolder of
    // the program's folder; the first that holds a configuration wins.
    const std::string programFolder = ExtractFilePath(programFile);
    // Example: with the program in a folder P and an argument cfg, the candidate is P + "cfg" with
    // any trailing delimiter removed; if it holds the configuration file, the search stops there.
    for (const std::string& argument : options.Arguments) {
      if (argument.empty()) continue;
      std::string candidate = ExcludeTrailingPathDelimiter(
          argument[0] == '/' ? argument : programFolder + argument);
      if (fs.FileExists(JoinPath(candidate, kConfigurationFile))) {
        folder_ = candidate;
        break;
      }
    }
    folder_ = ExcludeTrailingPathDelimiter(folder_);
  }

  // Configurator mode is on when the marker is among the arguments or a file named like the
  // program with the marker as its extension exists.
  configuratorMode_ =
      std::find(options.Arguments.begin(), options.Arguments.end(), kConfiguratorMarker) !=
          options.Arguments.end() ||
      (!programFile.empty() &&
       fs.FileExists(ChangeFileExt(programFile, std::string(".") + kConfiguratorMarker)));

  document_ = LoadConfiguration(JoinPath(folder_, kConfigurationFile));
  SetStatusText("Конфигурация загружена");
}

TStructure::~TStructure() = default;

void TStructure::SetHooks(TStructureHooks hooks) { hooks_ = std::move(hooks); }

// Copies the field while holding mutex_, so a reader on another thread never sees a string
// half-assigned by a setter.
std::string TStructure::Guarded(const std::string& field) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return field;
}

std::string TStructure::Ogrn() const { return Guarded(ogrn_); }

std::string TStructure::PeriodCaption() const { return Guarded(periodCaption_); }

std::string TStructure::DataPath() const { return Guarded(dataPath_); }

std::string TStructure::StatusText() const { return Guarded(statusText_); }

void TStructure::SetStatusText(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  statusText_ = text;
}

// Taken under the same lock that SetNoPages uses to replace document_.
TXmlDocument TStructure::Document() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return document_;
}

// ---- Context and events ---------------------------------------------------

void TStructure::ChangeContext(std::string TStructure::*field, const std::string& value) {
  // Setting an equal value does nothing: no handlers run and no reconnect happens.
  if (Guarded(this->*field) == value) return;
  NotifyBeforeChange();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    this->*field = value;
  }
  Reconnect();
}

void TStructure::SetOgrn(const std::string& value) {
  // An empty number is allowed and skips CheckOgrn; a non-empty one is checked before any handler
  // is told of a change.
  if (!value.empty()) CheckOgrn(value);
  ChangeContext(&TStructure::ogrn_, value);
}

void TStructure::SetPeriodCaption(const std::string& value) {
  ChangeContext(&TStructure::periodCaption_, value);
}

void TStructure::SetDataPath(const std::string& value) {
  ChangeContext(&TStructure::dataPath_, value);
}

void TStructure::SetUseRuntimeProxy(bool value) {
  // The release hook runs only on a change from on to off, and only when the data path contains no
  // run of three backslashes.
  if (useRuntimeProxy_ && !value && DataPath().find("\\\\\\") == std::string::npos &&
      hooks_.ReleaseRuntimeInstance) {
    hooks_.ReleaseRuntimeInstance();
  }
  useRuntimeProxy_ = value;
}

void TStructure::SetNoPages(bool value) {
  // Turning the view on or off always reloads the file, so the renaming in ApplyNoPagesView starts
  // from the document as stored and never runs twice over the same nodes.
  if (value == noPages_) return;
  TXmlDocument document = LoadConfiguration(JoinPath(folder_, kConfigurationFile));
  if (value) ApplyNoPagesView(document);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    document_ = document;
  }
  // Set only after the new document is in place, so a failed load leaves both the flag and the
  // document as they were.
  noPages_ = value;
}

void TStructure::AddBeforeChange(TNotifyEvent handler) {
  beforeChangeHandlers_.push_back(std::move(handler));
}

void TStructure::AddChange(TNotifyEvent handler) { changeHandlers_.push_back(std::move(handler)); }

// Before-change handlers get a null sender, while ReconnectOnce calls change handlers with this.
void TStructure::NotifyBeforeChange() {
  // A copy, so that a handler may register another one.
  const std::vector<TNotifyEvent> handlers = beforeChangeHandlers_;
  for (const TNotifyEvent& handler : handlers) handler(nullptr);
  if (hooks_.FreeRelationsThread) hooks_.FreeRelationsThread();
  Pause(kBeforeChangePauseMs);
}

void TStructure::Reconnect() {
  // The lock-server question lets the user interface run, and with it a
  // setter that reconnects again: that reconnect waits for this one.
  if (reconnecting_) {
    // The outer call's loop sees this flag and runs ReconnectOnce once more after its current
    // pass.
    reconnectPending_ = true;
    return;
  }
  reconnecting_ = true;
  try {
    do {
      reconnectPending_ = false;
      // A false result means the user chose to quit at the lock-server question, so no further
      // pass runs even if one was asked for.
      if (!ReconnectOnce()) break;
    } while (reconnectPending_);
  } catch (...) {
    // Both flags are cleared before rethrowing so a later setter can reconnect again instead of
    // only marking a pending pass.
    reconnecting_ = false;
    reconnectPending_ = false;
    throw;
  }
  reconnecting_ = false;
  reconnectPending_ = false;
}

bool TStructure::ReconnectOnce() {
  const std::string dataPath = DataPath();
  // Until all three context values are set there is nothing to connect to; this counts as success
  // so Reconnect ends normally.
  if (dataPath.empty() || Ogrn().empty() || PeriodCaption().empty()) return true;

  bool facadeFreed = false;
  if (IsLockServerPath(dataPath)) {
    SetStatusText("Подключение к серверу блокировок");
    if (hooks_.ProcessMessages) hooks_.ProcessMessages();
    const std::string error =
        hooks_.CheckLockServer ? hooks_.CheckLockServer(dataPath, GetMinLocksVersion()) : "";
    if (!error.empty()) {
      const std::string text = error + "\r\n\r\n" +
                               "Нажмите \"Да\" для перехода в ЛОКАЛЬНЫЙ РЕЖИМ." + "\r\n" +
                               "Нажмите \"Нет\" для завершения работы.";
      // With no AskYesNo hook the answer counts as No, and the program ends through Terminate.
      const bool localMode = hooks_.AskYesNo && hooks_.AskYesNo("Ошибка", text);
      if (!localMode) {
        SetStatusText(text);
        if (hooks_.Terminate) hooks_.Terminate();
        return false;
      }
      // The old façade still works on the server's places: it goes before the
      // root changes under it.
      FreeFacade();
      facadeFreed = true;
      std::lock_guard<std::mutex> lock(mutex_);
      // The data path is switched straight to the default here, not through SetDataPath, so no
      // before-change handlers run and no nested reconnect starts.
      dataPath_ = DefaultDataPath();
    }
  }
  // Skipped after the local-mode switch, which has already freed the facade, so it is never freed
  // twice in one pass.
  if (!facadeFreed) FreeFacade();
  if (hooks_.StartFacade) hooks_.StartFacade();

  // Copied so that a handler may register further handlers without invalidating the loop.
  const std::vector<TNotifyEvent> handlers = changeHandlers_;
  for (const TNotifyEvent& handler : handlers) handler(this);
  return true;
}

void TStructure::FreeFacade() {
  if (hooks_.FreeFacade) hooks_.FreeFacade();
  if (hooks_.FreeRelationsThread) hooks_.FreeRelationsThread();
}

void TStructure::Pause(int milliseconds) const {
  // A Pause hook, when set, replaces the thread sleep entirely.
  if (hooks_.Pause) {
    hooks_.Pause(milliseconds);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
}

// ---- Sets and configuration values ------------------------------------------

TXmlNode TStructure::GetMenuSet() const {
  return SetOfPeriod(Document(), PeriodCaption(), "set", "set");
}

TXmlNode TStructure::GetTransferSet() const {
  return SetOfPeriod(Document(), PeriodCaption(), "transferSet", "transferSet");
}

TXmlNode TStructure::GetMenu() const { return SetOrRootNode(Document(), PeriodCaption(), "menu"); }

std::string TStructure::GetPrefix() const { return RootText(Document(), "prefix"); }

std::string TStructure::GetProgramName() const { return RootText(Document(), "programName"); }

std::string TStructure::GetProgramIcon() const {
  const std::string icon = RootText(Document(), "programIcon");
  // ConfigFileName throws when the icon path leaves the configuration folder.
  return icon.empty() ? std::string() : ConfigFileName(icon);
}

std::string TStructure::GetKind() const { return SetOrRootText(Document(), PeriodCaption(), "kind"); }

std::string TStructure::GetKind(const std::string& periodCaption) const {
  return SetOrRootText(Document(), periodCaption, "kind");
}

std::string TStructure::GetLibrary() const {
  const TXmlDocument doc = Document();
  const std::string caption = PeriodCaption();
  std::string library = SetOrRootText(doc, caption, "library");
  // An empty library element, or none, falls back to libraryx.
  return library.empty() ? SetOrRootText(doc, caption, "libraryx") : library;
}

std::string TStructure::GetAddLibrary() const {
  return SetOrRootText(Document(), PeriodCaption(), "addLibrary");
}

std::string TStructure::GetSchema() const {
  return SetOrRootText(Document(), PeriodCaption(), "schema");
}

std::string TStructure::GetEntryPoint() const {
  return SetOrRootText(Document(), PeriodCaption(), "entryPoint");
}

std::string TStructure::GetCompanyNameConcept() const {
  return SetOrRootText(Document(), PeriodCaption(), "companyNameConcept");
}

std::string TStructure::GetTestsStatistics() const {
  return SetOrRootText(Document(), PeriodCaption(), "testsStatistics");
}

std::string TStructure::GetTargetLibName() const {
  // Example: with no targetLibName and a library calc.dll, the result is calc.plib.
  std::string name = SetOrRootText(Document(), PeriodCaption(), "targetLibName");
  if (name.empty()) name = GetLibrary();
  return ChangeFileExt(name, ".plib");
}

std::string TStructure::GetMinLocksVersion() const {
  const std::string version = RootText(Document(), "minTarqLocksVersion");
  // The default applies both when the element is missing and when its text is empty.
  return version.empty() ? "3.2" : version;
}

std::string TStructure::GetVersionUrl() const { return RootText(Document(), "versionCheck/url"); }

std::string TStructure::GetDownloadUrl() const {
  return RootText(Document(), "versionCheck/downloadUrl");
}

std::string TStructure::GetLocalFileName() const {
  return RootText(Document(), "versionCheck/localFileName");
}

std::string TStructure::GetLastVersionId() const {
  TXmlNodeList versions = Root(Document()).SelectNodes("history/version");
  // The last version element in document order counts as the latest.
  return versions.empty() ? std::string() : versions.back().GetAttribute("id");
}

std::string TStructure::GetLastVersionDate() const {
  TXmlNodeList versions = Root(Document()).SelectNodes("history/version");
  if (versions.empty()) return {};
  TXmlNode date = versions.back().SelectSingleNode("date");
  return date ? date.Text() : std::string();
}

TXmlNode TStructure::GetSupportNode() const { return Root(Document()).SelectSingleNode("support"); }

std::string TStructure::GetSupportUrl() const {
  TXmlNode support = GetSupportNode();
  return support ? support.GetAttribute("url") : std::string();
}

TXmlNode TStructure::GetDestination() const {
  return Root(Document()).SelectSingleNode("destination");
}

bool TStructure::HasTwoSigns() const {
  TXmlNode destination = GetDestination();
  // Any non-empty twoSigns attribute counts, whatever its text.
  return destination && !destination.GetAttribute("twoSigns").empty();
}

// ---- File names ---------------------------------------------------------------

std::string TStructure::GetDataFileName() const {
  return GetDataFileName(DataPath(), PeriodCaption());
}

std::string TStructure::GetDataFileName(const std::string& dataPath,
                                        const std::string& periodCaption) const {
  // The organisation number is always the current one, while path and period may be given for
  // another context.
  return PlaceDataFile(dataPath, Ogrn(), GetPeriodValue(periodCaption), GetKind(periodCaption));
}

std::string TStructure::GetProtocolFileName() const {
  // Lies in the same folder as the data file.
  return ExtractFilePath(GetDataFileName()) + "protocol.html";
}

// User preference files live under the data path, whereas the model's own ini and dictionaries
// below live in the configuration folder.
std::string TStructure::GetPreferencesFolder() const {
  return JoinPath(DataPath(), "preferences");
}

std::string TStructure::GetUserSettingsFileName() const {
  return JoinPath(GetPreferencesFolder(), GetPrefix() + ".ini");
}

std::string TStructure::GetUserDictsFileName() const {
  return JoinPath(GetPreferencesFolder(), GetPrefix() + ".dicts");
}

std::string TStructure::GetUserFDictsFileName() const {
  return JoinPath(GetPreferencesFolder(), GetPrefix() + ".fdicts");
}

std::string TStructure::GetOptionsFileName() const {
  return JoinPath(GetPreferencesFolder(), GetPrefix() + ".xmlp");
}

std::string TStructure::GetServerOptionsFileName() const { return GetOptionsFileName(); }

std::string TStructure::GetModelSettingsFileName() const {
  return JoinPath(folder_, GetPrefix() + ".ini");
}

std::string TStructure::GetDictsFileName() const {
  return JoinPath(folder_, GetPrefix() + ".dicts");
}

std::string TStructure::GetFDictsFileName() const {
  return JoinPath(folder_, GetPrefix() + ".fdicts");
}

std::string TStructure::ConfigFileName(const std::string& relative) const {
  std::string path = relative;
  std::replace(path.begin(), path.end(), '\\', '/');
  const bool rooted = !path.empty() && (path[0] == '/' || (path.size() > 1 && path[1] == ':'));
  bool climbs = false;
  // The bound includes path.size() so the segment after the last slash, possibly empty, is checked
  // too.
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0) climbs = true;
    start = end + 1;
  }
  if (rooted || climbs) {
    throw EFormatError("Путь \"" + relative + "\" в конфигурации ведет за пределы папки " +
                       folder_);
  }
  return JoinPath(folder_, path);
}

std::string TStructure::GetEntityIdentifier() const { return kEntityScheme + Ogrn(); }

// ---- Periods ------------------------------------------------------------------

std::string TStructure::PeriodValueOf(const TXmlDocument& doc, const std::string& caption) const {
  // A configured period answers with its period var, even when that var is missing and the answer
  // is empty.
  if (TXmlNode period = FindPeriod(doc, caption)) return NamedValue(period, "var", "period");
  TDateTime date = 0;
  // A caption not listed among the periods is its own value when it reads as a date, otherwise
  // there is none.
  return ReadsAsDate(caption, date) ? caption : std::string();
}

std::string TStructure::GetPeriodValue(const std::string& caption) const {
  // An empty caption means the current period.
  return PeriodValueOf(Document(), caption.empty() ? PeriodCaption() : caption);
}

// Appends to list without clearing it, in document order.
void TStructure::GetPeriodCaptions(TStringList& list) const {
  for (const TXmlNode& period : Root(Document()).SelectNodes("periods/period")) {
    list.Add(period.GetAttribute("caption"));
  }
}

std::string TStructure::GetRefPeriodEnd() const {
  const std::string caption = PeriodCaption();
  bool found = false;
  // A refPeriodEnd param that exists wins even when empty; only its absence falls back to the
  // caption read as a date.
  std::string end = NamedValue(FindPeriod(Document(), caption), "param", "refPeriodEnd", found);
  if (found) return end;
  TDateTime date = 0;
  return ReadsAsDate(caption, date) ? DateToIsoText(date) : std::string();
}

void TStructure::SetRefPeriodEnd(const std::string& date) {
  // The current end is compared first, so an unchanged date triggers no context change.
  if (date == GetRefPeriodEnd()) return;
  const TXmlDocument doc = Document();
  if (TXmlNode periods = Root(doc).SelectSingleNode("periods")) {
    for (const TXmlNode& period : periods.SelectNodes("period")) {
      bool found = false;
      // The first period in document order whose refPeriodEnd equals date becomes current; if none
      // matches, nothing changes.
      if (NamedValue(period, "param", "refPeriodEnd", found) == date && found) {
        SetPeriodCaption(period.GetAttribute("caption"));
        return;
      }
    }
    return;
  }
  TDateTime value = 0;
  // Without a periods element the caption is built from the date itself in dotted form, as
  // ReadsAsDate accepts.
  if (ReadsAsDate(date, value)) SetPeriodCaption(DateToDotText(value));
}

std::string TStructure::GetTransferPeriod(const std::string& caption) const {
  const TXmlDocument doc = Document();
  const std::string current = PeriodCaption();
  TXmlNode transfer = FindChild(SetOfPeriod(doc, current, "transferSet", "transferSet"),
                                "transfer", "caption", caption);
  // The transfer's period attribute is used whenever it is present, even if empty; otherwise the
  // current period's value applies.
  if (transfer && transfer.HasAttribute("period")) return transfer.GetAttribute("period");
  return PeriodValueOf(doc, current);
}

// ---- Models ---------------------------------------------------------------------

TXmlNode FindMenuModelNode(const TXmlNode& menuSet, const std::string& key) {
  if (!menuSet) return {};
  // The union yields nodes in document order, so the first node of any of the three kinds with the
  // key wins.
  for (const TXmlNode& node : menuSet.SelectNodes(".//form | .//page | .//model")) {
    if (node.GetAttribute("key") == key) return node;
  }
  return {};
}

// Example: a node with pages p1 and p2 and no xmlm gives {p1, p2}; with xmlm it gives {key, p1,
// p2}; an unknown key gives {key}.
std::vector<std::string> MenuModelKeys(const TXmlNode& menuSet, const std::string& key) {
  const TXmlNode node = FindMenuModelNode(menuSet, key);
  if (!node) return {key};
  std::vector<std::string> pages;
  for (const TXmlNode& page : node.ChildElements()) {
    const std::string pageKey = page.GetAttribute("key");
    if (page.Name() == "page" && !pageKey.empty()) pages.push_back(pageKey);
  }
  std::vector<std::string> keys;
  if (!node.GetAttribute("xmlm").empty() || pages.empty()) keys.push_back(key);
  keys.insert(keys.end(), pages.begin(), pages.end());
  return keys;
}

TXmlNode TStructure::FindModelNode(const std::string& key) const {
  return FindMenuModelNode(GetMenuSet(), key);
}

void TStructure::GetModelInfo(const std::string& key, TModelInfo& info) const {
  // Reset first, so a key not in the menu set leaves every field at its default, Key included.
  info = TModelInfo();
  TXmlNode node = FindModelNode(key);
  if (!node) return;
  info.Key = key;
  const std::string xmlm = node.GetAttribute("xmlm");
  info.XmlmFile = xmlm.empty() ? std::string() : ConfigFileName(xmlm);
  info.Caption = node.GetAttribute("caption");
  info.Description = node.GetAttribute("description");
  info.AltModelId = node.GetAttribute("altModelId");
  info.KeyTaxis = node.GetAttribute("keyTaxis");
  info.NodeName = node.Name();
  const std::string importXmlm = node.GetAttribute("xmlm_import");
  info.ImportXmlmFile = importXmlm.empty() ? std::string() : ConfigFileName(importXmlm);
}

// ---- Risk module, owner ---------------------------------------------------------

std::string TStructure::GetRisksCommand() const {
  std::string command;
  // An absent hook and a failed registry read both give an empty command.
  if (!hooks_.ReadUserRegistry || !hooks_.ReadUserRegistry(kRisksKey, "cmd", command)) return {};
  return command;
}

std::string TStructure::GetRisksFolder() const {
  // Every step must pass, from the tarqRisks flag being exactly "1" to the current period reading
  // as a date, else the result is empty.
  if (RootText(Document(), "tarqRisks") != "1" || !hooks_.ReadUserRegistry) return {};
  std::string rootDir;
  if (!hooks_.ReadUserRegistry(kRisksKey, "rootDir", rootDir) || rootDir.empty()) return {};
  if (!VirtFileSystem().FileExists(JoinPath(rootDir, kRisksProgram))) return {};
  TDateTime date = 0;
  if (!ReadsAsDate(GetPeriodValue(), date)) return {};
  // Example: a period value that reads as a date gives rootDir plus that date in ISO form as the
  // folder.
  return JoinPath(rootDir, DateToIsoText(date));
}

std::string TStructure::GetOwnerName() const { return ComputerName() + "/" + UserName(); }

// ---- Dictionaries ---------------------------------------------------------------

void TStructure::LoadDictionaryFiles(THashTree* values, THashTree* captions,
                                     const std::string& userFile,
                                     const std::string& shippedFile) const {
  // Both trees are cleared before the hook check, so a missing reader still leaves them empty.
  if (values) values->Clear();
  if (captions) captions->Clear();
  if (!hooks_.ReadIniFile) throw Exception("Чтение файлов справочников не подключено");

  auto store = [&](const std::string& section, const std::string& key, const std::string& value) {
    if (values) values->FindOrAdd(section)->GetChildren()->SetValue(key, value);
    // The captions tree maps each value back to its key; empty values and keys containing _cap are
    // left out.
    if (captions && !value.empty() && key.find("_cap") == std::string::npos) {
      captions->FindOrAdd(section)->GetChildren()->SetValue(value, key);
    }
  };
  // The caption entry of a deleted value stays: the overlay only hides values.
  auto overlay = [&](const std::string& section, const std::string& key,
                     const std::string& value) {
    if (value != "<deleted>") {
      store(section, key, value);
    } else if (values) {
      if (THashNode* node = values->FindNode(section)) {
        if (THashTree* items = node->GetChildren()) items->Delete(key);
      }
    }
  };
  // In configurator mode only the shipped file is read, with overlay rules, so its deleted markers
  // remove entries rather than being stored as values.
  if (configuratorMode_) {
    hooks_.ReadIniFile(shippedFile, overlay);
  } else {
    hooks_.ReadIniFile(shippedFile, store);
    // The user file is read after the shipped one so its values replace shipped ones and its
    // deleted markers remove them.
    hooks_.ReadIniFile(userFile, overlay);
  }
}

// ---- The process's configuration ----------------------------------------------

TStructure& CreateStructure(const TStructureOptions& options) {
  // Only the first call builds the instance; later calls return it and ignore their options until
  // FreeStructure runs.
  if (!currentStructure) currentStructure = std::make_unique<TStructure>(options);
  return *currentStructure;
}

void FreeStructure() { currentStructure.reset(); }

TStructure& Structure() {
  if (!currentStructure) throw Exception("The configuration is not loaded");
  return *currentStructure;
}

bool HasAltModelSuffix(const std::string& key) {
  return key.find(kAltModelSuffix) != std::string::npos;
}

std::string StripAltModelSuffix(std::string key) {
  const std::string suffix = kAltModelSuffix;
  // Every occurrence is erased; the search resumes at the erase point, since the text after it has
  // moved there.
  for (size_t at = key.find(suffix); at != std::string::npos; at = key.find(suffix, at))
    key.erase(at, suffix.size());
  return key;
}

}  // namespace tarq
