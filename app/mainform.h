// TmainForm: the model of the main window. It holds the tree of the current
// menu set (a TVXMLTreeList the view shows), the wait text over it, the
// status and version lines, the error mark, the enabling of the links and the
// 1-second timer's state, and runs the window's start-up, its handlers of a
// change of organisation, period or data root, its timer and its closing.
// The view follows it through OnChanged and acts for it through the
// environment's hooks (processing messages, closing, opening what the links
// and the tree ask for).
#pragma once

#include <functional>
#include <string>

#include "app/programentry.h"
#include "core/hashtree.h"
#include "platform/windowfit.h"
#include "runtime/repversions.h"
#include "xmls/xmltreelist.h"

namespace tarq {

class TProxy;
class TSettingsStore;
class TStringList;
class TStructure;


// What the main window asks of the rest of the program. Empty members do
// nothing (and answer as said).
struct TMainFormEnvironment {
  // Lets the user interface handle what is pending.
  std::function<void()> ProcessMessages;
  // The current façade, or null; empty: Proxy().
  std::function<TProxy*()> Facade;
  // The settings store of the stored values; null: none are read or written.
  TSettingsStore* Store = nullptr;
  // Closes the main window (the view then runs CloseQuery and Close).
  std::function<void()> CloseWindow;
  // The editing windows agree to close; empty: they do.
  std::function<bool()> CloseQueryAll;
  // Closes the editing windows once they agreed, before the façade stops.
  std::function<void()> CloseAll;
  // Pauses on the user-interface thread.
  std::function<void(int milliseconds)> Pause;
  // Opens a file of the data place with the desktop; empty: the façade's
  // OpenFile.
  std::function<void(const std::string& file)> OpenFile;
  // The installed version and its date; empty: the configuration's last
  // version.
  std::string LocalVersion;
  std::string LocalDate;
  // The memory the program holds, in bytes; empty: the allocator's count.
  std::function<uint64_t()> MemoryInUse;
  // The window's place on the screen, as the view has it and takes it.
  std::function<TWindowPlacement()> GetPlacement;
  std::function<void(const TWindowPlacement&)> SetPlacement;
};

// The windows of the links that come from other parts of the program: each
// part installs its window's show routine (owner: the main window). Until
// one is installed, its link tells the user that the part is not built yet.
enum class TShellWindow { Export, Print, EgrulCheck };
using TShowShellWindow = std::function<void(void* owner)>;
// Returns the one before.
TShowShellWindow SetShellWindow(TShellWindow which, TShowShellWindow show);
void ShowShellWindow(TShellWindow which, void* owner);
// What a link whose part is not built says, what being the link's text.
void SayNotBuilt(const std::string& what, void* owner);

// What the package link hands to the package window: the names of the
// instance file and of the package, and the attached files of the data
// place (path -> title).
struct TPackageRequest {
  std::string XbrlFile;
  std::string PacketFile;
  TMHashTree Attached;
};

// The file-name template with "{entryPoint}", "{ogrn}" and "{name}" for
// every variable (name=value, a leading "@" of the name dropped) replaced,
// exactly and everywhere.
std::string ExpandPackageName(std::string text, const std::string& entryPoint,
                              const std::string& ogrn, const TStringList& variables);

// The package's file names from the configuration's destination templates
// for its current period and organisation; false when the configuration
// has no destination.
bool PackageFileNames(TStructure& configuration, std::string& xbrlFile, std::string& packetFile);

// Opens a report part by its key; the report editor puts its own in place.
// Until it does, the user is told that parts cannot be opened yet.
using TOpenReportPart = std::function<void(const std::string& key)>;
// Returns the one before.
TOpenReportPart SetOpenReportPart(TOpenReportPart open);
void OpenReportPart(const std::string& key);

// Who holds a model: the locks-table value of "$" + key; "" when free.
std::string ModelLockHolder(TProxy& facade, const std::string& key);

enum class TErrorMarkColor { Black, Red, Lime };

// The enabling of the tree's popup menu for the focused node.
struct TMainMenuState {
  bool Open = false;
  bool Comments = false;
  bool AddFile = false;
  bool ReplaceFile = false;
  bool RemoveFile = false;
  bool FileDescription = false;
};

class TmainForm {
 public:
  static constexpr char kDesignedWaitText[] = "Произведите настройку программы для начала работы";
  static constexpr char kLinkSettings[] = "Настройка";
  static constexpr char kLinkVersions[] = "Проверка обновлений";
  static constexpr char kLinkTest[] = "Контроль";
  static constexpr char kLinkData[] = "Операции с данными";
  static constexpr char kLinkExport[] = "Экспорт";
  static constexpr char kLinkPrint[] = "Печать";
  static constexpr char kLinkPrepare[] = "Подготовка к отправке";
  // What the picture opens.
  static constexpr char kMakerSite[] = "https://www.tarq.example/";

  // Builds the tree's settings and runs the window's creation: caption,
  // version line, the start timer armed.
  TmainForm(TStructure& configuration, TVXMLTreeList& tree, TMainFormEnvironment environment);
  TmainForm(const TmainForm&) = delete;
  TmainForm& operator=(const TmainForm&) = delete;
  ~TmainForm();

  // The view shows the state anew.
  std::function<void()> OnChanged;

  // ---- State the view shows ----
  const std::string& Caption() const { return caption_; }
  const std::string& IconFile() const { return iconFile_; }
  const std::string& StatusLine() const { return status_; }
  const std::string& VersionLine() const { return version_; }
  bool VersionAlert() const { return versionAlert_; }
  const std::string& WaitText() const { return waitText_; }
  bool WaitVisible() const { return waitVisible_; }
  bool TreeVisible() const { return treeVisible_; }
  bool TreeEnabled() const { return treeEnabled_; }
  // "Контроль", "Операции с данными", "Экспорт", "Печать", "Подготовка к отправке".
  bool LinksEnabled() const { return linksEnabled_; }
  // The update check, set up from the configuration.
  TRepVersions& Versions() { return versions_; }
  TErrorMarkColor ErrorMarkColor() const { return errorMark_; }
  bool StartTimerArmed() const { return startTimer_; }
  bool TimerEnabled() const { return timer_; }
  // Set by Close; while set the stored settings, the change handler and the
  // close query do nothing.
  bool Closing() const { return closing_; }
  TVXMLTreeList& Tree() { return tree_; }

  // ---- Start-up ----
  // The start timer's one tick: the handlers registered with the
  // configuration, then the stored settings restored.
  void StartTimerTick();
  void RestoreStoredSettings();
  void SaveStoredSettings();
  // The window's placement, the tree's column widths and whether updates
  // are looked for at every start, kept beside the stored settings.
  void RestorePlacement();
  void SavePlacement();
  void ConfigurationBeforeChange();
  void ApplicationVariablesChange();

  // ---- Work ----
  // The 1-second timer's tick.
  void TimerTick();
  void UpdateStatus(bool withCompany);
  void CheckNetworkVersion();
  // Opens the node: a form through OpenReportPart, an attached file with the
  // desktop, a folder expanded or collapsed. A call while one runs returns.
  void OpenNode(TVXMLTreeNode* node);
  TMainMenuState MenuState(const TVXMLTreeNode* node);
  // The error mark was clicked: it stops flashing.
  void ErrorMarkClicked();
  // The package link: false when the configuration has no destination.
  bool PreparePackage(TPackageRequest& request);

  // ---- The tree's menu ----
  // "Комментарий": the form's comment in the text dialog.
  void EditComments(TVXMLTreeNode* node);
  // The open dialog's filter for the node: its filter, or "*.*".
  std::string FileFilter(const TVXMLTreeNode* node) const;
  // "Добавить файл" and "Заменить файл" with the file the user chose.
  void AddFile(TVXMLTreeNode* node, const std::string& localFile);
  // "Убрать файл".
  void RemoveFile(TVXMLTreeNode* node);
  // "Редактировать описание".
  void EditDescription(TVXMLTreeNode* node);

  // ---- Closing ----
  // Whether the program could close: asks the editing windows, and closes
  // nothing (the window never refuses itself).
  bool MayClose();
  // MayClose, and when it agrees shows that the data are being saved.
  bool CloseQuery();
  void Close();

 private:
  void Changed();
  void ProcessMessages();
  TProxy* Facade() const;
  bool FacadeFailed() const;
  void LoadTree();
  void CellText(TVXMLTreeNode& node, const TXMLColumnItem& column, std::string& text);
  void CellFont(TVXMLTreeNode& node, const TXMLColumnItem& column, TVCellStyle& style);
  // The file of an attached-file node on the data place; "" for other nodes.
  std::string AttachedFile(const TVXMLTreeNode& node) const;
  bool IsSetMember(const TVXMLTreeNode& node) const;
  void SyncFileSets();

  TStructure& configuration_;
  TVXMLTreeList& tree_;
  TMainFormEnvironment environment_;

  std::string caption_;
  std::string iconFile_;
  std::string localVersion_;
  std::string localDate_;
  std::string status_;
  std::string version_;
  bool versionAlert_ = false;
  std::string waitText_ = kDesignedWaitText;
  bool waitVisible_ = true;
  bool treeVisible_ = false;
  bool treeEnabled_ = true;
  bool linksEnabled_ = false;
  TRepVersions versions_;
  TErrorMarkColor errorMark_ = TErrorMarkColor::Black;
  int errorMarkTag_ = 0;
  bool startTimer_ = false;
  bool timer_ = false;
  bool closing_ = false;
  bool busy_ = false;
  bool handlersRegistered_ = false;
  // Set while the handlers the configuration holds may reach this window.
  std::shared_ptr<TmainForm*> self_;
};

}  // namespace tarq
