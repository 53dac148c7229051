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
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/hashtree.h"
#include "core/rlock.h"
#include "runtime/modelsettingsfile.h"
#include "runtime/xbrlserver.h"

namespace tarq {

class TDimensions;
class TFactsList;
class TPeriod;
class TReportForms;
class TStructure;

// Every wait of the façade; tests shorten them.
struct TFacadeTimings {
  std::chrono::milliseconds StartPause{200};        // before the first step
  std::chrono::milliseconds BusyPause{100};         // before each try of a busy data file
  std::chrono::milliseconds RefreshInterval{3000};  // at least this between refreshes
  std::chrono::milliseconds IdleStep{10};           // the thread's checks in between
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
  // The instance information fields, in the order of their keys.
  static constexpr char kInstanceInfoFields[] = "user,changed,comments,description,files,version";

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
  bool Terminated() const { return terminated_.load(); }

  TStartupState StartupState() const;
  // Waits until the start-up is no longer Running, at most timeout, and
  // returns its state then.
  TStartupState WaitForStartup(std::chrono::milliseconds timeout) const;

  TStructure& Configuration() const { return configuration_; }
  TtarqXBRLServer& Server() const { return *server_; }

  // Instance name -> "user", "changed", "comments", "description", "files",
  // "version"; lock key -> owner. Each refresh replaces them whole.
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

 private:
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
// Clears Proxy() and then frees the façade; nothing when there is none.
void FreeProxy();

}  // namespace tarq
