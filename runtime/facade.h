// TProxy, the runtime façade: the object through which the user interface
// issues runtime commands for the current organisation, period and data
// root, and a background thread. After each change of that context a new
// façade runs the start-up steps (the lock server's check and runtime, the
// wait while the data file is busy, the data sources of other periods, the
// dictionaries, the taxonomy library, the model settings files, the
// open-axis relations thread), showing each step in the configuration's
// status text and clearing it at the end; then, at most every refresh
// interval, it reloads the instance information and locks tables of the data
// place and the company name, and writes changed user model settings back.
//
// The façade owns its command client (TtarqXBRLServer), both caches and the
// settings files. What it fills of other objects (the registry of report
// windows, the dictionaries) is given to it and must outlive it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/hashtree.h"
#include "core/rlock.h"
#include "core/sharedopen.h"
#include "platform/datetime.h"
#include "runtime/factschange.h"
#include "runtime/tablechanges.h"
#include "runtime/modelsettingsfile.h"
#include "runtime/xbrlserver.h"

namespace tarq {

class TCalculateItems;
class TDimensions;
class TFactsList;
class TInstance;
class TPeriod;
class TStringList;
class TReportForms;
class TStructure;

// Every wait of the façade; tests shorten them.
struct TFacadeTimings {
  std::chrono::milliseconds StartPause{200};        // before the first step
  std::chrono::milliseconds BusyPause{100};         // before each try of a busy data file
  std::chrono::milliseconds RefreshInterval{3000};  // at least this between refreshes
  // ... and this after a runtime error the user went on from, until a
  // refresh succeeds again: each error asks the user.
  std::chrono::milliseconds ErrorRefreshInterval{30000};
  std::chrono::milliseconds IdleStep{10};           // the thread's checks in between
  std::chrono::milliseconds ReleasePause{100};      // after the runtime releases its instance
  TOpenRetryTimings FileOpen;                       // local files read in place of the runtime's
};

// How a façade's start-up ended, for whoever waits for it: the main window
// and batch mode wait until it is no longer Running.
enum class TStartupState {
  NotStarted,  // the thread was never started
  Running,
  Ready,    // every step ran; the status text is empty
  Failed,   // ended on an error (its text is the status text) or on the fatal state
  Stopped,  // the thread was asked to stop before the steps were done
};

struct TFacadeOptions {
  TFacadeTimings Timings;
  // The command transports. Left empty: lock-server places go over TCP, and
  // whether the 64-bit proxy is used is the configuration's choice.
  TServerOptions Server;
  // Filled by the start-up; each may be null (its step then fills nothing).
  TReportForms* ReportForms = nullptr;
  THashTree* Dictionaries = nullptr;
  THashTree* DictionaryKeys = nullptr;
  // Opens the model settings files; empty: none are opened.
  TModelSettingsOpener OpenModelSettings;
  // Where the runtime container for a lock server is looked for first;
  // empty: ProgramFileName().
  std::string ProgramFile;
  // Called on the façade's thread after every change of the status text.
  std::function<void(const std::string& text)> StatusObserver;
};

class TProxy {
 public:
  // Makes the command client (its keep-alive runs at once) and the caches;
  // starts the thread when start is true. The configuration must outlive
  // the façade.
  TProxy(TStructure& configuration, bool start, TFacadeOptions options = {});
  TProxy(const TProxy&) = delete;
  TProxy& operator=(const TProxy&) = delete;
  // Stops the thread and waits for it (its last pass writes changed
  // settings), then frees the caches, the command client (which releases
  // the locks it holds) and the settings files.
  ~TProxy();

  // Starts the thread unless it runs or ran already.
  void Start();
  // Asks the thread to stop; it ends at its next check.
  void Terminate();
  // Asks the thread to stop and waits until it has ended.
  void StopThread();
  bool Terminated() const { return terminated_.load(); }

  TStartupState StartupState() const;
  // Waits until the start-up is no longer Running, at most timeout, and
  // returns its state then.
  TStartupState WaitForStartup(std::chrono::milliseconds timeout) const;

  TStructure& Configuration() const { return configuration_; }
  TtarqXBRLServer& Server() const { return *server_; }

  // Instance name -> "user", "changed", "comments", "description", "files",
  // "version", "factsChange"; lock key -> owner. Each refresh replaces them
  // whole.
  TMHashTree& InstanceInfos() { return instanceInfos_; }
  TMHashTree& Locks() { return locks_; }
  std::string CompanyName() const;

  // The settings files are reached under SettingsLock: read for reading
  // them, write for changing them (and then SetSettingsChanged, so that the
  // thread writes the user's file back). Either may be null.
  TRLock& SettingsLock() const { return settingsLock_; }
  IModelSettingsFile* ModelDefaults() const { return modelDefaults_.get(); }
  IModelSettingsFile* ModelSettings() const { return modelSettings_.get(); }
  bool SettingsChanged() const { return settingsChanged_.load(); }
  void SetSettingsChanged(bool changed) { settingsChanged_.store(changed); }

  // ---- Command operations of the start-up and the refresh -----------------
  // Facts of a concept in the current data place: the query context carries
  // entity and copies of the parts given. Appends the answer's facts (and
  // sets its status byte) to list when the answer holds them and list is
  // given. False when the command was refused.
  bool GetFacts(TFactsList* list, const std::string& conceptName, const TPeriod* period = nullptr,
                const TDimensions* scenario = nullptr, const TDimensions* segment = nullptr,
                bool allVersions = false, const std::string& entity = {});
  // A local file outside the data place's folder is looked for on disk;
  // any other through the runtime.
  bool FileExists(const std::string& file);

  // ---- Command operations of the user interface and batch mode -------------
  // Each sends its command for the current data place, or for the place or
  // file it names (an empty place argument means the current one). A command
  // refused by the client (disabled, or stopped after an error) sends
  // nothing and leaves the results at their defaults: false, 0 or empty.
  // Errors the runtime reports raise (EPeerError, ERuntimeAbort).

  bool AssertionDetails(const std::string& assertion, std::string& details);
  bool ConceptLabel(const std::string& conceptName, std::string& label);
  bool CancelTests(int32_t job);
  bool GetTestsProgress(int32_t job, TStringList& list);
  bool CancelCalcTests(int32_t job);
  bool GetCalcTestsProgress(int32_t job, TStringList& list);
  // A result longer than 100 bytes is the finished calculation's instance.
  bool GetCalcProgress(int32_t job, int32_t& done, TStream& result, std::string& text,
                       int32_t& total);
  bool Validate(TStringList& list);
  bool TestFormula(const std::string& formula, std::string& result);
  bool GetRoles(TStringList& list);
  bool GetInstanceInfos(const std::string& fields, TStringList& list);

  bool GetBackups(TStringList& list);
  bool GetBackupPath(std::string& folder);
  bool SetBackupPath(const std::string& folder);
  int32_t GetBackupInterval();
  bool SetBackupInterval(int32_t minutes);
  bool RestoreBackup(const std::string& backupName, bool flag);
  bool ForceBackup(const std::string& dataPlace = {});
  bool PutBackup(const std::string& backupName, TStream& stream, const std::string& dataPlace = {});
  // Raises EInOutError when the local file cannot be opened.
  bool PutBackupFile(const std::string& backupName, const std::string& localFile,
                     const std::string& dataPlace = {});
  // resultFile := targetFile, or a new ".zip" file in the local data folder
  // "tarqXbrlServer" when it is empty.
  bool GetBackup(const std::string& backupName, const std::string& targetFile,
                 std::string& resultFile, const std::string& dataPlace = {});
  bool GetLocks(TStringList& list, const std::string& dataPlace = {});
  bool GetLogs(int32_t kind, TStringList& list, TDateTime date);

  // Files named as the command's place.
  bool DeleteFile(const std::string& file);
  bool FileAttributes(const std::string& file, TDateTime& date, int32_t& size);
  bool PutStream(const std::string& file, TStream& stream);
  bool PutString(const std::string& file, const std::string& text);
  // Sends nothing when the local file cannot be opened.
  bool PutFile(const std::string& file, const std::string& localFile);
  // The file's lines replace list.
  bool GetStrings(const std::string& file, TStringList& list);
  // resultFile := targetFile, or a new file with file's extension in the
  // local data folder "tarqXbrlServer" when it is empty.
  bool GetFileToTemp(const std::string& file, const std::string& targetFile,
                     std::string& resultFile);
  // Fetches the file into a new local file and has the desktop open it.
  // Only documents are opened (by extension and by content, never anything
  // the desktop could run); others raise Exception.
  void OpenFile(const std::string& file);
  // A local file outside the data place's folder (not a data file) is read
  // from disk and appended to stream (false when it cannot be opened); any
  // other through the runtime.
  bool GetStream(const std::string& file, TStream& stream);

  bool SetFacts(const TFactsList& list);
  // The request carries selection, limit2, limit1 and library: limit2 is
  // the number of violations, limit1 the seconds per check. Returns the job.
  int32_t RunTests(const std::string& dataPlace, const std::string& selection,
                   const std::string& library, int32_t limit1, int32_t limit2);
  // With extra (sent whole) as RUN_CALC_TESTS2. Returns the job.
  int32_t RunCalcTests(const TCalculateItems& items, TStream* extra);
  // Returns the token of the save that PutModelFacts continues. With from
  // (the model's change count the data were read at), the store writes the
  // save only while the count is still from, and raises EStaleWrite else.
  int32_t DeleteModelFacts(const std::string& modelKey, const TStringList* list, bool flag,
                           std::optional<int64_t> from = std::nullopt);
  // name1 is the axis, name2 the concept.
  bool ListTaxisMembers(TStringList& members, const std::string& name1, const TStringList& list,
                        const std::string& name2);
  bool GetOutXbrl(const TStringList* list, bool flag1, TStream& stream, bool flag2);
  bool GetModelId(const std::string& modelKey, std::string& id);
  // The text the client stopped on after a runtime error; empty while
  // commands run.
  std::string GetServerError() const;

  // The instance (under a read version of its own) with the items; with
  // extra as CALCULATE3. Returns the job.
  int32_t Calculate(const std::string& modelKey, const TCalculateItems& items, TStream* extra,
                    int32_t option, TInstance& instance);
  // Makes the model known, then loads the place's facts of the model into
  // the instance under version (0: the instance is cleared first). True when
  // the instance then holds a context.
  bool GetXbrl(const std::string& modelKey, TInstance& instance, int32_t version,
               const TStringList* restrictions);
  // Makes the model known and stores what a read version of the instance
  // sees; PutModelFacts sends one block of a save begun by DeleteModelFacts.
  bool PutXbrl(const std::string& modelKey, TInstance& instance, const TStringList* restrictions);
  // The last block of a save begun with a count gives the store's counts
  // after it in written (when given).
  bool PutModelFacts(const std::string& modelKey, TInstance& instance, bool lastBlock,
                     int32_t token, TFactsWrite* written = nullptr);
  // Uploads an XBRL file into a scratch place of its own (see
  // ScratchDataPlace) and names it in place; the caller removes the place
  // once done with it (TScratchPlace). A failed upload removes it at once.
  // Raises EInOutError when the file cannot be read.
  bool UploadXbrlFile(const std::string& file, std::string& place);
  // tree[expression] := value for each period of the model with these
  // variables.
  bool GetPeriods(const std::string& modelKey, const TStringList& variables, THashTree& tree);
  // The same with the model's variables of a period value (empty: the
  // current period).
  bool GetModelPeriods(const std::string& modelKey, THashTree& tree,
                       const std::string& periodValue = {});
  // Uploads the model unless the runtime knows it already (force: always):
  // its form file with the user's disabled cells, or the import form of the
  // model for a key with "_imp", or a file of the folder headers_footers of
  // the configuration for a key without a model.
  void EnsureModel(const std::string& modelKey, bool force);
  bool PutModelStream(const std::string& modelKey, const TStringList& variables, std::string& id,
                      const std::string& formFile);

  // The cached instance information; empty when unknown.
  std::string GetInstanceInfo(const std::string& instance, const std::string& field) const;
  // One field of instance information as the store holds it now, for a
  // change built on it (the cache may be a refresh old); throws when the
  // store cannot be asked.
  std::string ReadInstanceInfo(const std::string& instance, const std::string& field);
  // The change of a model's facts as the last refresh saw it.
  TFactsChange CachedFactsChange(const std::string& modelKey) const;
  // The changes of the models' facts as the runtime tells now, by model
  // key; models never written are absent. Empty when the command was
  // refused or the runtime does not count.
  std::map<std::string, TFactsChange> ReadFactsChanges();
  // Sets the cache at once, then the place's information.
  bool SetInstanceInfo(const std::string& instance, const std::string& field,
                       const std::string& value);
  // Keys joined by TAB. Lock enters every key in the locks cache with this
  // computer's owner name at once; Unlock removes every key from it. A key
  // another owner holds is refused: the cache shows him, and refused (when
  // given) receives "key=holder" for it.
  // wait: see TStoreWait.
  bool Lock(const std::string& keys, TStringList* refused = nullptr, TStoreWait wait = TStoreWait::Full);
  bool Unlock(const std::string& keys);
  // Whether this computer lost its lock of key on the current place, told
  // once (see TtarqXBRLServer::TakeLostLock); holder: who holds it now,
  // empty for nobody.
  bool TakeLostLock(const std::string& key, std::string& holder);
  // The runtime frees its instance of the place; then a short pause.
  bool ReleaseInstance();

 private:
  // place, or the current data place when it is empty.
  std::string DataPlace(const std::string& place = {}) const;
  // A file of this computer in another folder than the current data place's.
  bool IsLocalOutsideDataFolder(const std::string& file) const;

  void Execute();
  TStartupState Startup();
  // The state a start-up ends in when it found itself stopped.
  TStartupState StoppedState() const;
  bool CheckServerAndRuntime(const std::string& place);
  bool WaitWhileDataFileBusy();
  bool FindTransferSources();
  std::string FindTransferFile(const std::string& prefix, const std::string& period,
                               const std::string& kind);
  void CheckTaxonomyLibrary(const std::string& place);
  void OpenModelSettingsFiles();
  void RefreshLoop();
  bool Refresh();
  void RefreshCompanyName();
  void WriteSettingsBack(bool lastPass);

  void SetStatus(const std::string& text);
  void SetState(TStartupState state);
  // The thread was asked to stop, or the command client is in its fatal state.
  bool Stopped() const;
  // Waits, waking early when asked to stop; false when asked to stop.
  bool Pause(std::chrono::milliseconds duration);

  TStructure& configuration_;
  TFacadeOptions options_;

  // Freed last to first by the destructor, after the thread has ended.
  mutable TRLock settingsLock_;
  std::unique_ptr<IModelSettingsFile> modelSettings_;
  std::unique_ptr<IModelSettingsFile> modelDefaults_;
  std::unique_ptr<TtarqXBRLServer> server_;
  TMHashTree instanceInfos_;
  TMHashTree locks_;
  TTableChanges lockChanges_{locks_, ApplyLockChange};
  TTableChanges infoChanges_{instanceInfos_, ApplyInfoChange};

  std::atomic<bool> settingsChanged_{false};
  mutable std::mutex companyMutex_;
  std::string companyName_;

  mutable std::mutex stateMutex_;  // the two flags below and their signals
  mutable std::condition_variable stopSignal_;
  mutable std::condition_variable stateSignal_;
  std::atomic<bool> terminated_{false};
  TStartupState state_ = TStartupState::NotStarted;
  std::thread thread_;
};

// The version text at the head of a runtime container file. Raises
// EInOutError when the file cannot be opened and EFormatError for a
// damaged header.
std::string ReadContainerVersion(const std::string& fileName);

// The process-wide façade, for the user-interface thread; null while there
// is none and while one is being freed.
TProxy* Proxy();
// Frees the current façade, then makes a new one, makes it the current one
// and then, when start is true, starts it.
void CreateProxy(TStructure& configuration, const TFacadeOptions& options, bool start);
// Clears Proxy(), ends the façade's thread and the open-axis relations
// thread (which asks the process's façade for models), and then frees the
// façade; nothing when there is none.
void FreeProxy();

}  // namespace tarq
