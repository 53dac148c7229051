/*
 * Drives the main window of the report program without touching widgets: the window shell passes
 * in a TMainFormEnvironment of callbacks, and this code keeps the menu tree, status line, version
 * line and wait text, signalling each change through Changed(). StartTimerTick must run first; it
 * hooks the configuration's before-change and change handlers, and the change handler waits out
 * the façade's start-up and then loads the tree. From then on TimerTick repeats the version check,
 * status, log mark, lock holders and attached-file lists. Close saves settings before it stops the
 * façade. A mutex-guarded table of handlers lets other modules open report parts and shell
 * windows.
 */
#include "app/mainform.h"

#include <malloc.h>
#include <sys/stat.h>

#include <ctime>

#include <cstdio>
#include <exception>
#include <mutex>

#include "app/attachfile.h"
#include "core/virtfilesystem.h"
#include "editor/dialogs/commform.h"
#include "editor/reportforms.h"
#include "core/words.h"
#include "platform/datetime.h"
#include "platform/exceptions.h"
#include "platform/settingsstore.h"
#include "platform/windowfit.h"
#include "platform/stringlist.h"
#include "platform/sysutils.h"
#include "runtime/datapath.h"
#include "runtime/facade.h"
#include "runtime/heldlocks.h"
#include "runtime/lockservercheck.h"
#include "runtime/messagehook.h"
#include "runtime/structure.h"

namespace tarq {

namespace {

// Guards both handler slots below; they can be replaced and read from different threads.
std::mutex openMutex;
TOpenReportPart openReportPart;
// Indexed by TShellWindow cast to int; ShowShellWindow's kLinks table must keep the same three
// entries in the same order.
TShowShellWindow shellWindows[3];

// Value names under the program's settings key; RestorePlacement reads them and SavePlacement
// writes them back.
constexpr char kColWidthsValue[] = "VXMLTreeList1.ColWidths";
constexpr char kTestEachTimeValue[] = "RepVersions1.TestEachTime";
// Written as "State" for a maximized window; any other stored state, or none, restores
// unmaximized.
constexpr int kStateMaximized = 2;

// Column XPaths, shared by the column list and by CellText and CellFont, which match on them to
// choose what a cell shows.
constexpr char kColCaption[] = "@caption";
constexpr char kColKey[] = "@key";
constexpr char kColChanged[] = "@changed";
constexpr char kColUser[] = "@cuser";
constexpr char kColComments[] = "@comments";
constexpr char kColDescription[] = "@description";

// Who holds a form, in the tree.
constexpr uint32_t kHeldColor = 0x0000FF;

// Builds one nesting rule for the tree: the tag, the tags allowed under it, and its image index.
TVTagItem Rule(const char* tag, std::vector<std::string> children, int image) {
  TVTagItem rule;
  rule.TagName = tag;
  rule.Tags = std::move(children);
  rule.ImageIndex = image;
  return rule;
}

// Short alias so the column list in the constructor stays readable.
const auto Column = MakeXMLColumn;

// Bytes the C allocator has handed out: uordblks counts heap chunks in use and hblkhd counts
// mmapped blocks, so both together cover large allocations too.
uint64_t AllocatorBytes() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

}  // namespace

// Swaps the handler in and returns the previous one, so a caller can put the old handler back when
// it is done.
TOpenReportPart SetOpenReportPart(TOpenReportPart open) {
  std::lock_guard lock(openMutex);
  std::swap(openReportPart, open);
  return open;
}

// Copies the handler under the lock and calls it outside it, so a handler that itself calls
// SetOpenReportPart does not deadlock on the non-recursive mutex.
void OpenReportPart(const std::string& key) {
  TOpenReportPart open;
  {
    std::lock_guard lock(openMutex);
    open = openReportPart;
  }
  // With no handler installed the user gets a message instead of silence.
  if (open) {
    open(key);
    return;
  }
  MessageHook(nullptr,
              "Окно редактирования отчета еще не встроено в программу: часть \"" + key +
                  "\" не может быть открыта.",
              "Информация", kMbOk | kMbIconInformation);
}

// Same swap-and-return rule as SetOpenReportPart, one slot per shell window.
TShowShellWindow SetShellWindow(TShellWindow which, TShowShellWindow show) {
  std::lock_guard lock(openMutex);
  std::swap(shellWindows[static_cast<int>(which)], show);
  return show;
}

// Falls back to SayNotBuilt, naming the section from kLinks, when no handler is installed for that
// window.
void ShowShellWindow(TShellWindow which, void* owner) {
  static const char* const kLinks[] = {TmainForm::kLinkExport, TmainForm::kLinkPrint,
                                       "Проверка по ЕГРЮЛ"};
  TShowShellWindow show;
  {
    std::lock_guard lock(openMutex);
    show = shellWindows[static_cast<int>(which)];
  }
  if (show)
    show(owner);
  else
    SayNotBuilt(kLinks[static_cast<int>(which)], owner);
}

void SayNotBuilt(const std::string& what, void* owner) {
  MessageHook(owner, "Раздел \"" + what + "\" еще не встроен в программу.", "Информация",
              kMbOk | kMbIconInformation);
}

// Replaces placeholders in a package file name: {entryPoint}, {ogrn}, then one {name} per
// variable, a leading @ on the name dropped. For example "{ogrn}_{period}.xml" with ogrn "123" and
// variable "@period=Q1" becomes "123_Q1.xml".
std::string ExpandPackageName(std::string text, const std::string& entryPoint,
                              const std::string& ogrn, const TStringList& variables) {
  const auto replace = [&text](const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a value that itself contains the placeholder
    // is not replaced again and the loop always ends.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  };
  replace("{entryPoint}", entryPoint);
  replace("{ogrn}", ogrn);
  for (int i = 0; i < variables.Count(); ++i) {
    std::string name = variables.Names(i);
    // A name that is only "@" becomes empty and is skipped, so "{}" is never replaced.
    if (!name.empty() && name[0] == '@') name.erase(0, 1);
    if (!name.empty()) replace("{" + name + "}", variables.ValueFromIndex(i));
  }
  return text;
}

// Returns who holds the lock on a model key, or an empty string when nobody holds it.
std::string ModelLockHolder(TProxy& facade, const std::string& key) {
  // The registry also names the holder of a form that shares facts with
  // the model; without it only the model's own lock counts.
  if (TEditorReportForms* forms = EditorReportForms()) return forms->GetLockHolder(key);
  // Fallback path when no editor registry exists: a direct lookup of the model's lock key in the
  // façade's lock table.
  return std::string(facade.Locks().GetValue(ModelLockKey(key)));
}

// ---- Creation -------------------------------------------------------------------

TmainForm::TmainForm(TStructure& configuration, TVXMLTreeList& tree,
                     TMainFormEnvironment environment)
    : configuration_(configuration),
      tree_(tree),
      environment_(std::move(environment)),
      self_(std::make_shared<TmainForm*>(this)) {
  // Nesting rules: an item may hold items and forms, a files row holds file rows, and forms and
  // files are leaves; only forms use image 1.
  tree_.AllTags = {Rule("item", {"item", "form"}, 0), Rule("files", {"file"}, 0),
                   Rule("form", {}, 1), Rule("file", {}, 0)};
  // Any of the four tags may appear at top level; SyncFileSets only looks at top-level files rows.
  tree_.RootTags = {"item", "files", "form", "file"};
  tree_.XMLTag = "menu";
  // The tree is view-only: no reordering, checks, or in-place editing by double-click or Enter, so
  // those keys reach the window's own handlers.
  tree_.AutoMenu = false;
  tree_.EnableReorder = false;
  tree_.EnableChecks = false;
  tree_.EditDblClick = false;
  tree_.EditEnterKey = false;
  tree_.Columns = {Column(kColCaption, "", 340),          Column(kColKey, "Модель", 121),
                   Column(kColDescription, "Описание", 358), Column(kColChanged, "Изменен", 138),
                   Column(kColUser, "Компьютер / Пользователь", 152),
                   Column(kColComments, "Комментарий", 180)};
  // The caption column shows captions without tag names, which is why CellText writes the set
  // members' captions into that column itself.
  tree_.Columns[0].HideTagCaption = true;
  // Called after every property above is set, so the tree builds its columns from the final
  // settings.
  tree_.Loaded();

  caption_ = configuration_.GetProgramName();
  const std::string icon = configuration_.GetProgramIcon();
  // The icon is taken only if it exists in the virtual file system; otherwise iconFile_ stays
  // empty.
  if (!icon.empty() && VirtFileSystem().FileExists(icon)) iconFile_ = icon;
  // A version or date given by the environment overrides the one recorded in the configuration;
  // each is chosen on its own.
  localVersion_ = environment_.LocalVersion.empty() ? configuration_.GetLastVersionId()
                                                    : environment_.LocalVersion;
  localDate_ = environment_.LocalDate.empty() ? configuration_.GetLastVersionDate()
                                              : environment_.LocalDate;
  // The starting version line; CheckNetworkVersion later rebuilds it with the data route and
  // possibly the outdated warning.
  version_ = "Версия: " + localVersion_ + " от " + localDate_;
  versions_.LocalVersion = localVersion_;
  versions_.LocalDate = localDate_;
  versions_.URL = configuration_.GetVersionUrl();
  versions_.DownloadURL = configuration_.GetDownloadUrl();
  versions_.LocalFileName = configuration_.GetLocalFileName();
  versions_.Active = true;
  // Tells the shell to run StartTimerTick, which clears the flag again.
  startTimer_ = true;
}

// Nulls the shared pointer the configuration handlers see, so a change after this window is gone
// finds a null and does nothing; the cell callbacks are dropped because they capture this.
TmainForm::~TmainForm() {
  *self_ = nullptr;
  tree_.OnGetCellText = nullptr;
  tree_.OnGetCellFont = nullptr;
}

void TmainForm::Changed() {
  // Single notification point for the shell to redraw from the form's state.
  if (OnChanged) OnChanged();
}

void TmainForm::ProcessMessages() {
  Changed();
  // Redraws first, then lets the environment pump events, so the newest wait text is shown while
  // the caller blocks.
  if (environment_.ProcessMessages) environment_.ProcessMessages();
}

TProxy* TmainForm::Facade() const {
  // The environment's façade getter wins; without one the process-wide Proxy() is used.
  return environment_.Facade ? environment_.Facade() : Proxy();
}

bool TmainForm::FacadeFailed() const {
  TProxy* facade = Facade();
  // Failure means no façade, a server error, or a terminated façade; timer and close logic treat
  // all three alike.
  return facade == nullptr || !facade->GetServerError().empty() || facade->Terminated();
}

// ---- Start-up ---------------------------------------------------------------------

void TmainForm::StartTimerTick() {
  // Cleared first so the shell does not run the start-up twice; handlersRegistered_ also keeps the
  // handlers from being added twice if it does.
  startTimer_ = false;
  if (!handlersRegistered_) {
    handlersRegistered_ = true;
    // The configuration keeps its handlers longer than this window lives.
    std::weak_ptr<TmainForm*> self = self_;
    // Each handler locks the weak pointer and checks the inner pointer too: the shared object may
    // outlive this form, and the destructor nulls it.
    configuration_.AddBeforeChange([self](TObject*) {
      if (auto form = self.lock(); form && *form) (*form)->ConfigurationBeforeChange();
    });
    configuration_.AddChange([self](TObject*) {
      if (auto form = self.lock(); form && *form) (*form)->ApplicationVariablesChange();
    });
  }
  ProcessMessages();
  // Placement is restored after the handlers are in place, and it ends by restoring settings,
  // which may change the configuration and so fire those handlers.
  RestorePlacement();
}

void TmainForm::RestorePlacement() {
  if (environment_.Store != nullptr) {
    const TSettingsStore& store = *environment_.Store;
    const std::string key = MainSettingsKey(configuration_.GetPrefix());
    // Reads one integer of the stored placement; false when the value is missing.
    const auto number = [&](const char* name, int& value) { return ReadPlacementValue(store, key, name, value); };
    TWindowPlacement placement;
    int state = 0;
    // The window is moved only if all four numbers were read and the size is positive; a missing
    // or zero width leaves the shell's default placement.
    if (number("Left", placement.Left) && number("Top", placement.Top) &&
        number("Width", placement.Width) && number("Height", placement.Height) &&
        placement.Width > 0 && placement.Height > 0) {
      // A missing State value leaves the window unmaximized rather than discarding the placement.
      placement.Maximized = number("State", state) && state == kStateMaximized;
      if (environment_.SetPlacement) environment_.SetPlacement(placement);
    }
    std::string text;
    if (store.ReadValue(key, kColWidthsValue, text)) tree_.SetColWidths(text);
    if (store.ReadValue(key, kTestEachTimeValue, text))
      versions_.TestEachTime = text == "1" || SameText(text, "True");
  }
  // Runs even with no store; it returns on its own when there is nothing to read.
  RestoreStoredSettings();
}

void TmainForm::SavePlacement() {
  if (environment_.Store == nullptr) return;
  TSettingsStore& store = *environment_.Store;
  const std::string key = MainSettingsKey(configuration_.GetPrefix());
  if (environment_.GetPlacement) {
    const TWindowPlacement placement = environment_.GetPlacement();
    // Skips saving a zero-sized placement, matching the check on restore, so a hidden window never
    // overwrites a good placement.
    if (placement.Width > 0 && placement.Height > 0) {
      store.WriteValue(key, "Left", std::to_string(placement.Left));
      store.WriteValue(key, "Top", std::to_string(placement.Top));
      store.WriteValue(key, "Width", std::to_string(placement.Width));
      store.WriteValue(key, "Height", std::to_string(placement.Height));
      store.WriteValue(key, "State", placement.Maximized ? std::to_string(kStateMaximized) : "0");
    }
  }
  store.WriteValue(key, kColWidthsValue, tree_.ColWidths());
  store.WriteValue(key, kTestEachTimeValue, versions_.TestEachTime ? "1" : "0");
  // Saved last and skipped once closing_ is set, which is why Close saves before setting it.
  SaveStoredSettings();
}

void TmainForm::RestoreStoredSettings() {
  // Once closing, settings are neither read nor written again.
  if (closing_ || environment_.Store == nullptr) return;
  const TMainSettings settings = ReadMainSettings(*environment_.Store, configuration_.GetPrefix());
  // The wait text only appears when a company and period were stored, since only then does
  // restoring have real work to do.
  if (!settings.Ogrn.empty() && !settings.PeriodCaption.empty()) {
    waitText_ = "Происходит загрузка настроек программы.\r\nПожалуйста, подождите.";
    // A data path naming a lock server adds a warning that the server must be running and new
    // enough.
    if (IsLockServerPath(settings.DataPath)) {
      waitText_ +=
          "\r\n\r\nТак как в настройках указан сервер блокировок, то он должен быть включен"
          "\r\nиначе возможно \"подвисание\" программы при запуске. Также версия сервера "
          "блокировок должна быть не ниже " +
          configuration_.GetMinLocksVersion();
    }
    ProcessMessages();
  }
  // Applies the stored settings to the configuration; the configuration's change handlers may run
  // from here.
  RestoreSettings(configuration_, settings);
}

void TmainForm::SaveStoredSettings() {
  if (closing_ || environment_.Store == nullptr) return;
  WriteMainSettings(*environment_.Store, configuration_.GetPrefix(),
                    CurrentSettings(configuration_));
}

void TmainForm::ConfigurationBeforeChange() {
  TProxy* facade = Facade();
  // With a server error the tree and timer stay as they are, so the error is not hidden behind a
  // disabled window.
  if (facade != nullptr && !facade->GetServerError().empty()) return;
  // Stops the timer rounds and disables the tree until ApplicationVariablesChange finishes
  // loading.
  timer_ = false;
  treeEnabled_ = false;
  Changed();
}

void TmainForm::ApplicationVariablesChange() {
  // Company is left out here because the façade may still be starting.
  UpdateStatus(false);
  treeVisible_ = false;
  configuration_.SetStatusText("Загрузка конфигурации.");
  waitText_ = "Загрузка конфигурации. Подождите";
  waitVisible_ = true;
  ProcessMessages();
  // A close during the redraw above ends the handler before it waits on the façade.
  if (closing_) return;

  // The façade's thread may have ended its steps before this handler ran,
  // leaving the text just set for nobody to clear: the wait also ends with
  // the start-up itself.
  const auto startupEnded = [this] {
    // No façade counts as ended, so the loop cannot wait forever.
    TProxy* facade = Facade();
    if (facade == nullptr) return true;
    const TStartupState state = facade->StartupState();
    // Any state besides Running and NotStarted ends the wait.
    return state != TStartupState::Running && state != TStartupState::NotStarted;
  };
  // Polls every 10 ms while the configuration shows a status text, echoing it into the wait text,
  // until the text clears, the façade fails or start-up ends.
  while (!configuration_.StatusText().empty()) {
    if (FacadeFailed()) break;
    if (startupEnded()) {
      // Only a Ready start-up clears the text; any other ended state leaves its message for the
      // check below.
      if (Facade()->StartupState() == TStartupState::Ready) configuration_.SetStatusText("");
      break;
    }
    waitText_ = configuration_.StatusText() + "\r\nПожалуйста, подождите.";
    ProcessMessages();
    if (environment_.Pause) environment_.Pause(10);
  }
  // Here the timer stays off and the tree disabled and hidden, so the error stays the only thing
  // in view.
  if (!FacadeFailed() && !configuration_.StatusText().empty()) {
    // A start-up that ended on an error keeps it in the status text: it
    // stays in view, and a click on it opens the settings.
    waitText_ = configuration_.StatusText();
    Changed();
    return;
  }
  // The timer is turned back on only so that TimerTick notices the failure and closes the window.
  if (FacadeFailed()) {
    timer_ = true;
    waitText_ = "Прерывание работы программы";
    Changed();
    return;
  }
  // Successful path: hide the wait, enable timer and tree, redraw before the possibly long tree
  // load.
  waitVisible_ = false;
  timer_ = true;
  treeEnabled_ = true;
  ProcessMessages();
  LoadTree();
  // A configuration with no menu rows leaves the tree hidden and the links disabled.
  treeVisible_ = tree_.TopLevelCount() > 0;
  linksEnabled_ = treeVisible_;
  Changed();
}

void TmainForm::LoadTree() {
  // Cell callbacks are detached while the tree is replaced, so none of them runs during the load.
  tree_.OnGetCellText = nullptr;
  tree_.OnGetCellFont = nullptr;
  TXmlNode set = configuration_.GetMenuSet();
  if (set) {
    tree_.LoadXML(set);
  } else {
    // No menu set: an empty tree.
    TXmlDocument empty;
    empty.LoadXML("<set/>");
    tree_.LoadXML(empty.DocumentElement());
  }
  // Reattached after the load; both capture this and are cleared again in the destructor.
  tree_.OnGetCellText = [this](TVXMLTreeList&, TVXMLTreeNode& node, const TXMLColumnItem& column,
                               std::string& text) { CellText(node, column, text); };
  tree_.OnGetCellFont = [this](TVXMLTreeList&, TVXMLTreeNode& node, const TXMLColumnItem& column,
                               const std::string&, TVCellStyle& style) {
    CellFont(node, column, style);
  };
  // Fills the file-set rows at once rather than waiting for the first timer round.
  SyncFileSets();
}

// ---- Cells ---------------------------------------------------------------------------

bool TmainForm::IsSetMember(const TVXMLTreeNode& node) const {
  // Set members are rows without an XML element under a files row, the rows SyncFileSets adds for
  // each file the façade lists.
  return !node.Element && node.GetParent() != nullptr && node.GetParent()->TagName == "files";
}

// The attached file sits beside the data file: a file row uses its fileName attribute, a set
// member its caption; other rows, or a file row with no name, give an empty path.
std::string TmainForm::AttachedFile(const TVXMLTreeNode& node) const {
  const std::string folder = ExtractFilePath(configuration_.GetDataFileName());
  if (node.TagName == "file") {
    const std::string name = node.Element.GetAttribute("fileName");
    return name.empty() ? std::string() : folder + name;
  }
  if (IsSetMember(node)) return folder + node.TagCaption;
  return {};
}

void TmainForm::CellText(TVXMLTreeNode& node, const TXMLColumnItem& column, std::string& text) {
  // Set at the start so member names still show when the façade is missing or failing.
  if (IsSetMember(node) && column.XPath == kColCaption) text = node.TagCaption;
  TProxy* facade = Facade();
  if (facade == nullptr || !facade->GetServerError().empty()) return;
  const std::string& xpath = column.XPath;
  if (node.TagName == "form") {
    const std::string key = node.Element.GetAttribute("key");
    if (xpath == kColChanged) {
      text = facade->GetInstanceInfo(key, "changed");
    } else if (xpath == kColComments) {
      text = facade->GetInstanceInfo(key, "comments");
    } else if (xpath == kColUser) {
      // The form's own model holder comes first, then the first page that has a holder, and only
      // then the user recorded for the form.
      text = ModelLockHolder(*facade, key);
      for (const TXmlNode& page : node.Element.SelectNodes("page")) {
        if (!text.empty()) break;
        text = ModelLockHolder(*facade, page.GetAttribute("key"));
      }
      if (text.empty()) text = facade->GetInstanceInfo(key, "user");
    }
  } else if (node.TagName == "file") {
    const std::string key = node.Element.GetAttribute("key");
    if (xpath == kColChanged) text = facade->GetInstanceInfo(key, "changed");
    if (xpath == kColDescription) text = facade->GetInstanceInfo(key, "description");
  } else if (IsSetMember(node)) {
    // Members are keyed as the set's key, a backslash, then the file name, for example
    // "docs\a.pdf"; PreparePackage and EditDescription use the same form.
    const std::string key =
        node.GetParent()->Element.GetAttribute("key") + "\\" + node.TagCaption;
    if (xpath == kColChanged) text = facade->GetInstanceInfo(key, "changed");
    if (xpath == kColDescription) text = facade->GetInstanceInfo(key, "description");
  }
  // Done last so the model column stays blank for file rows, sets and members whatever was filled
  // in above.
  if (xpath == kColKey && (node.TagName == "file" || node.TagName == "files" || IsSetMember(node)))
    text.clear();
}

// Only form rows get styling: captions underlined, and the user column colored when a lock is
// held.
void TmainForm::CellFont(TVXMLTreeNode& node, const TXMLColumnItem& column, TVCellStyle& style) {
  if (node.TagName != "form") return;
  TProxy* facade = Facade();
  if (facade == nullptr || !facade->GetServerError().empty()) return;
  if (column.XPath == kColCaption) style.Underline = true;
  if (column.XPath != kColUser) return;
  const std::string key = node.Element.GetAttribute("key");
  // Bold plus color when the form's own model is held; color alone when only one of its pages is.
  if (!ModelLockHolder(*facade, key).empty()) {
    style.Bold = true;
    style.Color = kHeldColor;
    return;
  }
  for (const TXmlNode& page : node.Element.SelectNodes("page")) {
    if (!ModelLockHolder(*facade, page.GetAttribute("key")).empty()) {
      style.Color = kHeldColor;
      return;
    }
  }
}

// ---- Work --------------------------------------------------------------------------------

void TmainForm::UpdateStatus(bool withCompany) {
  std::vector<std::string> parts;
  TProxy* facade = Facade();
  if (withCompany && facade != nullptr && facade->GetServerError().empty()) {
    const std::string company = facade->CompanyName();
    if (!company.empty()) parts.push_back(company);
  }
  const std::string ogrn = configuration_.Ogrn();
  if (!ogrn.empty()) parts.push_back("ОГРН: " + ogrn);
  const std::string period = configuration_.PeriodCaption();
  if (!period.empty()) parts.push_back("Отчетный период: " + period);
  const uint64_t bytes =
      environment_.MemoryInUse ? environment_.MemoryInUse() : AllocatorBytes();
  char memory[32];
  // Whole kilobytes, for example 5242880 bytes gives "5120".
  std::snprintf(memory, sizeof memory, "%.2llu", static_cast<unsigned long long>(bytes / 1024));
  parts.push_back(std::string("Память: ") + memory + " Kб");
  status_.clear();
  for (const std::string& part : parts) {
    if (!status_.empty()) status_ += ", ";
    status_ += part;
  }
  Changed();
}

// Compares the version stored in the shared data with this program's version, warns once, and
// rebuilds the version line with the data route.
void TmainForm::CheckNetworkVersion() {
  TProxy* facade = Facade();
  if (facade == nullptr || !facade->GetServerError().empty()) return;
  const std::string stored = facade->GetInstanceInfo("general", "version");
  const std::string& local = localVersion_;
  // "0.0" or empty counts as unknown, so it never marks this copy outdated; a stored "0.0" is
  // still lower than the local version and gets overwritten below.
  const bool known = !stored.empty() && stored != "0.0";
  // Built whole before it is shown: a round that fails part way leaves the
  // line as it was.
  std::string line = "Версия: " + local + " от " + localDate_;
  // A box between the keys of an entry would take its tail: what it says
  // waits for a round after the entry's end.
  const auto boxWaits = [] {
    TEditorReportForms* forms = EditorReportForms();
    return forms != nullptr && forms->EntryOpen();
  };
  // Another computer runs a newer version.
  if (known && CompareVersions(stored, local) > 0) {
    // The outdated line set below serves as the marker that the user was already told, so the
    // warning box appears only once.
    const bool told = version_.find("Устаревшая") != std::string::npos;
    // Once told, the outdated line is shown every round; before that, a round during an open entry
    // leaves the line normal and tries again later.
    if (told || !boxWaits()) {
      versionAlert_ = true;
      if (!told) {
        MessageHook(nullptr,
                    "На одном из компьютеров в сети программа\r\nбыла обновлена до версии: " +
                        stored +
                        ".\r\nНа Вашем компьютере установлена программа\r\nустаревшей версии: " +
                        local +
                        ".\r\nДля нормальной работы необходимо обновить\r\nпрограмму на Вашем "
                        "компьютере",
                    "Важно !", kMbOk | kMbIconWarning);
      }
      line = "Устаревшая версия: " + local + " от " + localDate_ + ". Обновите программу !";
    }
  } else if (!stored.empty() && CompareVersions(stored, local) < 0 && !boxWaits()) {
    facade->SetInstanceInfo("general", "version", local);
    MessageHook(nullptr,
                "Вы обновили программу до версии: " + local +
                    ".\r\nОстальным пользователям также необходимо\r\nпроизвести обновление.",
                "Важно !", kMbOk | kMbIconInformation);
  }
  const std::string root = configuration_.DataPath();
  // A route with three backslashes in a row is shown as a lock server: its first three characters
  // are dropped and the server's version is added.
  if (root.find("\\\\\\") != std::string::npos) {
    std::string error, serverVersion;
    // The error is not used; on failure the version part stays as the call left it.
    CheckLockServerVersion(root, "0.0", serverVersion, error);
    line += ", Сервер: " + root.substr(3) + ", ver " + serverVersion;
  } else {
    line += ", Маршрут: " + root;
    if (configuration_.UseRuntimeProxy()) line += ", отдельный процесс";
  }
  version_ = line;
  Changed();
}

void TmainForm::TimerTick() {
  // The flag stays off during the round, so a tick arriving through the event pumping inside it
  // returns at once.
  if (!timer_) return;
  timer_ = false;
  // A round that fails must not end the rounds for good: the version line
  // and the holders of open windows would never be brought up to date again.
  struct TRearm {
    bool& timer;
    ~TRearm() {
      // Only on an exception does the guard turn rounds back on; normal exits decide for
      // themselves.
      if (std::uncaught_exceptions() > 0) timer = true;
    }
  } rearm{timer_};
  // Leaves timer_ off for good and asks the shell to close the window.
  if (FacadeFailed()) {
    Changed();
    if (environment_.CloseWindow) environment_.CloseWindow();
    return;
  }
  CheckNetworkVersion();
  UpdateStatus(true);
  if (TProxy* facade = Facade()) {
    TStringList lines;
    bool logged = false;
    try {
      // Asks for log lines with kind 3 for today; any line counts as an error to mark.
      logged = facade->GetLogs(3, lines, Date()) && lines.Count() > 0;
    } catch (const std::exception&) {
      // The server out of reach: the façade's own round says so; the mark
      // waits for the next round.
    }
    if (logged) {
      // After the user clicked the mark it stays black; otherwise it alternates red and lime on
      // each round, so it blinks.
      if (errorMarkTag_ != 0)
        errorMark_ = TErrorMarkColor::Black;
      else
        errorMark_ = errorMark_ == TErrorMarkColor::Red ? TErrorMarkColor::Lime
                                                        : TErrorMarkColor::Red;
    }
  }
  // Open editing windows learn who took their models meanwhile.
  if (TEditorReportForms* forms = EditorReportForms()) forms->RefreshHolders();
  // Catches files another computer added to or removed from a set.
  SyncFileSets();
  timer_ = true;
  Changed();
}

// For each top-level files row, makes its element-less children match the façade's file list for
// that set: extra rows are deleted, missing names added.
void TmainForm::SyncFileSets() {
  TProxy* facade = Facade();
  if (facade == nullptr) return;
  for (int i = 0; i < tree_.TopLevelCount(); ++i) {
    TVXMLTreeNode* set = tree_.TopLevel(i);
    if (set->TagName != "files") continue;
    const std::vector<std::string> items =
        FileSetItems(facade->GetInstanceInfo(set->Element.GetAttribute("key"), "files"));
    auto listed = [&](const std::string& name) {
      return std::find(items.begin(), items.end(), name) != items.end();
    };
    for (TVXMLTreeNode* member = set->GetFirstChild(); member != nullptr;) {
      // The next sibling is taken before Delete, which may free the current row.
      TVXMLTreeNode* next = member->GetNextSibling();
      // Rows with an XML element belong to the menu and are never removed here.
      if (!member->Element && !listed(member->TagCaption)) member->Delete();
      member = next;
    }
    for (const std::string& item : items) {
      // Empty names from the list are skipped, so no blank row appears.
      if (item.empty()) continue;
      bool shown = false;
      for (TVXMLTreeNode* member = set->GetFirstChild(); member != nullptr;
           member = member->GetNextSibling()) {
        shown = shown || (!member->Element && member->TagCaption == item);
      }
      if (!shown) tree_.AddChildNode(set, item);
    }
  }
}

void TmainForm::OpenNode(TVXMLTreeNode* node) {
  // busy_ blocks a second open while the first is running, for example a double click reaching
  // here during the editor's event pumping.
  if (busy_ || node == nullptr) return;
  busy_ = true;
  try {
    if (node->TagName == "form") {
      OpenReportPart(node->Element.GetAttribute("key"));
    } else if (node->TagName == "file" || IsSetMember(*node)) {
      const std::string file = AttachedFile(*node);
      TProxy* facade = Facade();
      // A missing file opens nothing and shows no message.
      if (!file.empty() && facade != nullptr && facade->FileExists(file)) {
        if (environment_.OpenFile)
          environment_.OpenFile(file);
        else
          facade->OpenFile(file);
      }
    } else if (node->TagName == "item" || node->TagName == "files") {
      node->SetExpanded(!node->Expanded());
      Changed();
    }
  } catch (...) {
    busy_ = false;
    throw;
  }
  busy_ = false;
}

// Which tree menu commands apply to the row; a null row gives the default state.
TMainMenuState TmainForm::MenuState(const TVXMLTreeNode* node) {
  TMainMenuState state;
  if (node == nullptr) return state;
  const bool form = node->TagName == "form";
  const bool file = node->TagName == "file";
  const bool member = IsSetMember(*node);
  bool exists = false;
  if (file || member) {
    const std::string path = AttachedFile(*node);
    TProxy* facade = Facade();
    exists = !path.empty() && facade != nullptr && facade->FileExists(path);
  }
  state.Comments = form;
  // A file row offers Add while its file is missing and Replace once it exists; a files row always
  // offers Add.
  state.AddFile = (file && !exists) || node->TagName == "files";
  state.ReplaceFile = file && exists;
  // Remove is offered even when the file is gone, so stale rows can still be taken off.
  state.RemoveFile = file || member;
  state.FileDescription = (file || member) && exists;
  // Open applies to forms and to existing attached files.
  state.Open = form || state.FileDescription;
  return state;
}

void TmainForm::ErrorMarkClicked() {
  // Marks the errors as seen; TimerTick then keeps the mark black instead of blinking.
  errorMarkTag_ = 1;
  errorMark_ = TErrorMarkColor::Black;
  Changed();
}

// Builds both package file names from the destination node's attributes; returns false, leaving
// the strings untouched, when there is no destination.
bool PackageFileNames(TStructure& configuration, std::string& xbrlFile, std::string& packetFile) {
  const TXmlNode destination = configuration.GetDestination();
  if (!destination) return false;
  TStringList variables;
  configuration.GetModelVariables(configuration.GetPeriodValue(), "", variables);
  const std::string entryPoint = configuration.GetEntryPoint();
  const std::string ogrn = configuration.Ogrn();
  xbrlFile = ExpandPackageName(destination.GetAttribute("xbrlFile"), entryPoint, ogrn, variables);
  packetFile = ExpandPackageName(destination.GetAttribute("packetFile"), entryPoint, ogrn, variables);
  return true;
}

// Fills the request with file names and the attached files, each path mapped to its description.
bool TmainForm::PreparePackage(TPackageRequest& request) {
  if (!PackageFileNames(configuration_, request.XbrlFile, request.PacketFile)) return false;

  request.Attached.Clear();
  TProxy* facade = Facade();
  const TXmlNode set = configuration_.GetMenuSet();
  // Without a façade or menu, only the names are filled and the request still counts as ready.
  if (facade == nullptr || !set) return true;
  const std::string folder = ExtractFilePath(configuration_.GetDataFileName());
  for (const TXmlNode& file : set.SelectNodes(".//file")) {
    const std::string name = file.GetAttribute("fileName");
    if (name.empty() || !facade->FileExists(folder + name)) continue;
    const std::string description = facade->GetInstanceInfo(file.GetAttribute("key"), "description");
    const std::string caption = file.GetAttribute("caption");
    // A file row's text is its caption, with ", " and its description added when there is one.
    request.Attached.SetValue(folder + name,
                              description.empty() ? caption : caption + ", " + description);
  }
  for (const TXmlNode& files : set.SelectNodes(".//files")) {
    const std::string key = files.GetAttribute("key");
    for (const std::string& name : FileSetItems(facade->GetInstanceInfo(key, "files"))) {
      if (name.empty() || !facade->FileExists(folder + name)) continue;
      request.Attached.SetValue(folder + name,
                                facade->GetInstanceInfo(key + "\\" + name, "description"));
    }
  }
  // The control protocol beside the data file goes in too, under a fixed description.
  if (facade->FileExists(folder + "protocol.html"))
    request.Attached.SetValue(folder + "protocol.html", "Протокол логического контроля");
  return true;
}

// ---- The tree's menu -------------------------------------------------------------------

void TmainForm::EditComments(TVXMLTreeNode* node) {
  TProxy* facade = Facade();
  // Only form rows carry comments.
  if (node == nullptr || node->TagName != "form" || facade == nullptr) return;
  const std::string key = node->Element.GetAttribute("key");
  std::string text = facade->GetInstanceInfo(key, "comments");
  // The value is written only if the user confirmed the edit.
  if (EditText("Комментарий", text)) facade->SetInstanceInfo(key, "comments", text);
  Changed();
}

std::string TmainForm::FileFilter(const TVXMLTreeNode* node) const {
  const std::string filter =
      node != nullptr && node->Element ? node->Element.GetAttribute("filter") : std::string();
  return filter.empty() ? "*.*" : filter;
}

void TmainForm::AddFile(TVXMLTreeNode* node, const std::string& localFile) {
  TProxy* facade = Facade();
  // Only element rows of kind file or files with a key can take a file; a blank local path does
  // nothing.
  if (node == nullptr || !node->Element || localFile.empty() || facade == nullptr) return;
  if (node->TagName != "file" && node->TagName != "files") return;
  const std::string key = node->Element.GetAttribute("key");
  if (key.empty()) return;
  std::string name = node->Element.GetAttribute("fileName");
  // A file row may fix its stored name; otherwise the chosen file keeps its own name.
  if (name.empty()) name = ExtractFileName(localFile);
  const std::string folder = ExtractFilePath(configuration_.GetDataFileName());
  const bool set = node->TagName == "files";
  // A single file passes its key as the file key, a set passes it as the set key; the other
  // argument is left empty.
  AttachDataFile(*facade, folder, name, localFile, set ? std::string() : key,
                 set ? key : std::string());
  Changed();
}

void TmainForm::RemoveFile(TVXMLTreeNode* node) {
  TProxy* facade = Facade();
  if (node == nullptr || facade == nullptr) return;
  const std::string file = AttachedFile(*node);
  if (file.empty()) return;
  if (node->TagName == "file") {
    // A file row whose file is already gone does nothing.
    if (!facade->FileExists(file)) return;
    RemoveAttachedFile(*facade, file, node->Element.GetAttribute("key"));
  } else if (IsSetMember(*node)) {
    // A member whose file is gone (another computer removed it, or an
    // older list split a name) is still taken off the list: nothing else
    // would ever remove its row.
    RemoveSetMember(*facade, ExtractFilePath(configuration_.GetDataFileName()),
                    node->GetParent()->Element.GetAttribute("key"), node->TagCaption);
  }
  Changed();
}

// Description keys follow CellText: the row's own key for a file row, set key plus backslash plus
// name for a member.
void TmainForm::EditDescription(TVXMLTreeNode* node) {
  TProxy* facade = Facade();
  if (node == nullptr || facade == nullptr) return;
  std::string key;
  if (node->TagName == "file") {
    key = node->Element.GetAttribute("key");
  } else if (IsSetMember(*node)) {
    key = node->GetParent()->Element.GetAttribute("key") + "\\" + node->TagCaption;
  } else {
    return;
  }
  std::string text = facade->GetInstanceInfo(key, "description");
  if (EditText("Описание присоединяемого файла", text))
    facade->SetInstanceInfo(key, "description", text);
  Changed();
}

// ---- Closing -----------------------------------------------------------------------------

bool TmainForm::MayClose() {
  // Once closing has begun, every query agrees to close.
  if (closing_) return true;
  // An editing window whose user chose to stay keeps the program open.
  return !environment_.CloseQueryAll || environment_.CloseQueryAll();
}

bool TmainForm::CloseQuery() {
  if (closing_) return true;
  if (!MayClose()) return false;
  // Hides the tree and shows a saving message for a short pause before the window goes.
  treeVisible_ = false;
  waitText_ = "Сохранение данных. Подождите.";
  waitVisible_ = true;
  ProcessMessages();
  if (environment_.Pause) environment_.Pause(100);
  return true;
}

// Close order: editing windows first, then settings, then the façade stopped, then the closing
// flag.
void TmainForm::Close() {
  // The editing windows store their settings and release their locks
  // through the façade, so they close while it still runs.
  if (environment_.CloseAll) environment_.CloseAll();
  // Must come before closing_ is set, since SaveStoredSettings does nothing afterwards.
  SavePlacement();
  timer_ = false;
  TProxy* facade = Facade();
  if (facade != nullptr) facade->Terminate();
  // With a server error closing_ stays unset and no before-change notice is sent.
  if (facade == nullptr || facade->GetServerError().empty()) {
    closing_ = true;
    configuration_.NotifyBeforeChange();
  }
  Changed();
}

}  // namespace tarq
