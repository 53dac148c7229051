// The product configuration (structure.xml) and the working context of the
// whole program: the organisation (ОГРН), the reporting period and the data
// root. One TStructure, reached through Structure(), answers every question
// about file names, models, periods and configuration values, and announces
// every switch of organisation, period or data root to its before-change and
// change handlers; the switch itself replaces the runtime façade.
//
// Configuration paths use both "/" and "\" and are relative to Folder(); the
// data root and the names built on it are native paths joined with "/".
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/object.h"
#include "platform/xmldom.h"
#include "runtime/taxisrelations.h"

namespace tarq {

class ITaxisDictSetup;
class THashTree;
class TStringList;

// What the configuration tells about one report model (a form, a page or a
// model element of the current menu set).
struct TModelInfo {
  std::string Key;
  std::string XmlmFile;  // full path of the form file, empty without one
  std::string Caption;
  std::string Description;
  std::string NodeName;  // "form", "page" or "model"
  std::string ImportXmlmFile;
  std::string KeyTaxis;
  std::string AltModelId;
};

// A model key followed by this suffix addresses the model's alternative
// (import) representation.
inline constexpr char kAltModelSuffix[] = "_imp";
// Whether key holds the suffix anywhere; key with every occurrence removed.
bool HasAltModelSuffix(const std::string& key);
std::string StripAltModelSuffix(std::string key);

// The form, page or model element of the menu set whose "key" is key; null
// when there is none.
TXmlNode FindMenuModelNode(const TXmlNode& menuSet, const std::string& key);
// The models whose facts a key of the menu set stands for: the key itself
// when its element has a form file of its own or no pages, then the keys of
// its pages in menu order. A form made only of pages stands for its pages
// alone; a key the menu set lacks stands for itself.
std::vector<std::string> MenuModelKeys(const TXmlNode& menuSet, const std::string& key);

// A handler of the before-change (sender nullptr) and change (sender the
// configuration) events.
using TNotifyEvent = std::function<void(TObject* sender)>;

// Called for every entry of an ini file in file order.
using TIniEntryVisitor =
    std::function<void(const std::string& section, const std::string& key, const std::string& value)>;

// What the configuration calls of the layers built on it: the lock-server
// check, the runtime façade, the open-axis relations thread, the questions
// to the user, the registry and the ini files of the data place. The program's
// start-up fills them; a member left empty is skipped (see each).
struct TStructureHooks {
  // "" when the lock server of dataPath answers with at least minVersion,
  // else the error text. Empty: every lock server is taken as reachable.
  std::function<std::string(const std::string& dataPath, const std::string& minVersion)>
      CheckLockServer;
  // A Yes/No question with No as the default; true for Yes. Empty: No.
  std::function<bool(const std::string& caption, const std::string& text)> AskYesNo;
  // Lets the user interface handle what is pending.
  std::function<void()> ProcessMessages;
  // Asks the application to end.
  std::function<void()> Terminate;
  // Stops and frees the current façade (its command client releases every
  // lock it holds); nothing when there is none.
  std::function<void()> FreeFacade;
  // Creates and starts a new façade for the current context.
  std::function<void()> StartFacade;
  // Frees the open-axis relations thread when there is one; by default the
  // process-wide one.
  std::function<void()> FreeRelationsThread = FreeTaxisRelations;
  // Releases the in-process runtime instance of the current data place.
  std::function<void()> ReleaseRuntimeInstance;
  // A value of a per-user registry key; false when the key or value is missing.
  std::function<bool(const std::string& key, const std::string& name, std::string& value)>
      ReadUserRegistry;
  // Reads an ini file of the data place; a missing file gives no entries.
  // Empty: LoadDictionaryFiles raises.
  std::function<void(const std::string& fileName, const TIniEntryVisitor& visit)> ReadIniFile;
  // Waits; empty: the calling thread sleeps.
  std::function<void(int milliseconds)> Pause;
};

// Where the configuration is looked for. Empty members take the process's own.
struct TStructureOptions {
  std::vector<std::string> Arguments;  // the command line without the program
  std::string ProgramFile;             // empty: ProgramFileName()
  std::string CurrentFolder;           // empty: the current directory
  std::optional<std::string> PayloadFolder;  // unset: PayloadFolder()
};

class TStructure : public TObject {
 public:
  // Finds the configuration folder and loads its structure.xml. Raises
  // EInOutError when the file is missing or unreadable and EFormatError when
  // it is not a well-formed document with the root element "root"; both
  // messages name the file.
  explicit TStructure(const TStructureOptions& options = {});
  TStructure(const TStructure&) = delete;
  TStructure& operator=(const TStructure&) = delete;
  ~TStructure() override;

  // Hooks are set once at start-up, before the first change of context.
  void SetHooks(TStructureHooks hooks);
  const TStructureHooks& Hooks() const { return hooks_; }

  // The working context. Threads other than the user interface may read it.
  std::string Ogrn() const;
  std::string PeriodCaption() const;
  std::string DataPath() const;
  bool UseRuntimeProxy() const { return useRuntimeProxy_; }
  bool NoPages() const { return noPages_; }
  const std::string& Folder() const { return folder_; }
  bool ConfiguratorMode() const { return configuratorMode_; }
  std::string StatusText() const;
  void SetStatusText(const std::string& text);
  // The parsed configuration. The handle stays valid after SetNoPages puts
  // a new document in place.
  TXmlDocument Document() const;

  // An unchanged value does nothing. Otherwise the before-change handlers
  // run, the value is taken and Reconnect runs. SetOgrn accepts the empty
  // text (no organisation) and 13 or 15 digits, and raises kOgrnFormatError
  // for anything else, before any handler runs.
  void SetOgrn(const std::string& value);
  void SetPeriodCaption(const std::string& value);
  void SetDataPath(const std::string& value);
  void SetUseRuntimeProxy(bool value);
  // Reloads structure.xml (raising as the constructor does, the old document
  // staying in place); with pages off, forms that have pages become folders
  // ("item") and their pages become forms.
  void SetNoPages(bool value);

  // Handlers are kept for the life of the configuration, so whatever they
  // reach must live as long.
  void AddBeforeChange(TNotifyEvent handler);
  void AddChange(TNotifyEvent handler);
  // Before-change handlers, the relations thread freed, a pause of 100 ms.
  void NotifyBeforeChange();
  // Once organisation, period and data root are all set: a lock-server root
  // is checked, the façade is replaced and the change handlers run. A
  // reconnect asked for while one runs (from a handler or a question) runs
  // after it.
  void Reconnect();

  // Menu and transfer sets of the current period.
  TXmlNode GetMenuSet() const;
  TXmlNode GetTransferSet() const;
  TXmlNode GetMenu() const;

  // Texts of the configuration; "" when missing.
  std::string GetPrefix() const;
  std::string GetProgramName() const;
  std::string GetProgramIcon() const;
  std::string GetKind() const;
  // The report kind of another period (by caption): periods of one
  // configuration may keep their data under different kinds.
  std::string GetKind(const std::string& periodCaption) const;
  std::string GetLibrary() const;
  std::string GetAddLibrary() const;
  std::string GetSchema() const;
  std::string GetEntryPoint() const;
  std::string GetCompanyNameConcept() const;
  std::string GetTestsStatistics() const;
  std::string GetTargetLibName() const;
  std::string GetMinLocksVersion() const;
  std::string GetVersionUrl() const;
  std::string GetDownloadUrl() const;
  std::string GetLocalFileName() const;
  std::string GetLastVersionId() const;
  std::string GetLastVersionDate() const;
  TXmlNode GetSupportNode() const;
  std::string GetSupportUrl() const;
  TXmlNode GetDestination() const;
  bool HasTwoSigns() const;

  // File names of the current context.
  std::string GetDataFileName() const;
  // The data file of the current organisation for another data root and
  // period (by caption).
  std::string GetDataFileName(const std::string& dataPath, const std::string& periodCaption) const;
  std::string GetProtocolFileName() const;
  std::string GetPreferencesFolder() const;
  std::string GetUserSettingsFileName() const;
  std::string GetUserDictsFileName() const;
  std::string GetUserFDictsFileName() const;
  std::string GetOptionsFileName() const;
  std::string GetServerOptionsFileName() const;
  std::string GetModelSettingsFileName() const;
  std::string GetDictsFileName() const;
  std::string GetFDictsFileName() const;
  // Folder() joined with a configuration path. Raises EFormatError for a path
  // that would leave the configuration folder (absolute, or through "..").
  std::string ConfigFileName(const std::string& relative) const;

  std::string GetEntityIdentifier() const;

  // Periods. An empty caption means the current one.
  std::string GetPeriodValue(const std::string& caption = {}) const;
  void GetPeriodCaptions(TStringList& list) const;
  std::string GetRefPeriodEnd() const;
  void SetRefPeriodEnd(const std::string& date);
  std::string GetTransferPeriod(const std::string& caption) const;

  // Models of the current menu set.
  TXmlNode FindModelNode(const std::string& key) const;
  void GetModelInfo(const std::string& key, TModelInfo& info) const;

  // The variables of a model (any "_imp" in its key ignored) for a period
  // value "dd.mm.yyyy", as name=value lines set in list: "refPeriodEnd" and
  // "sPeriod", the vars ("@" + name) and params of that period and of the
  // transfer from it, then the params of the model node and its ancestors,
  // the nearest declaration of a name winning ("#" + name for its xpath).
  // Lines already in list stay unless a variable of the same name replaces
  // them. Raises EConvertError when the period value, or the period of a
  // param, is not a date.
  void GetModelVariables(const std::string& periodValue, const std::string& modelKey,
                         TStringList& list) const;
  // Hands the cell-editor declarations of the model node and its ancestors
  // to setup, the nearest declaration of a name hiding the outer ones, also
  // when it is disabled.
  void SetupEditors(const std::string& modelKey, ITaxisDictSetup& setup) const;

  // The risk module.
  std::string GetRisksCommand() const;
  std::string GetRisksFolder() const;

  // "computer/user".
  std::string GetOwnerName() const;

  // Fills values (section, key -> value) and captions (section, value ->
  // key) from the shipped dictionary file overlaid by the user's; in
  // configurator mode from the shipped file alone. Either tree may be null.
  void LoadDictionaryFiles(THashTree* values, THashTree* captions, const std::string& userFile,
                           const std::string& shippedFile) const;

 private:
  std::string Guarded(const std::string& field) const;
  void ChangeContext(std::string TStructure::*field, const std::string& value);
  bool ReconnectOnce();
  void FreeFacade();
  void Pause(int milliseconds) const;
  std::string PeriodValueOf(const TXmlDocument& doc, const std::string& caption) const;

  TStructureHooks hooks_;
  std::string folder_;
  bool configuratorMode_ = false;
  std::atomic<bool> noPages_{false};
  std::atomic<bool> useRuntimeProxy_{false};

  mutable std::mutex mutex_;  // the texts and the document below
  std::string ogrn_;
  std::string periodCaption_;
  std::string dataPath_;
  std::string statusText_;
  TXmlDocument document_;

  std::vector<TNotifyEvent> beforeChangeHandlers_;
  std::vector<TNotifyEvent> changeHandlers_;
  bool reconnecting_ = false;
  bool reconnectPending_ = false;
};

// The one configuration of the process: made by the runtime layer's start-up
// and freed at its end, after the façade.
TStructure& CreateStructure(const TStructureOptions& options = {});
void FreeStructure();
// Raises Exception when there is none.
TStructure& Structure();

}  // namespace tarq
