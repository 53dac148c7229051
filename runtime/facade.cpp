#include "runtime/facade.h"

#include "core/context.h"
#include "core/fact.h"
#include "core/virtfilesystem.h"
#include "core/words.h"
#include "platform/stringlist.h"
#include "platform/sysutils.h"
#include "runtime/runtimecontainer.h"
#include "runtime/socketcmdclient.h"
#include "runtime/structure.h"
#include "runtime/taxisrelations.h"

#include <optional>

namespace tarq {

namespace {

// The instance information fields the refresh asks for, in the order of
// their values; the last is the change count of the facts of a model
// (runtime/factschange.h), on the line of its key.
constexpr const char* kInfoKeys[] = {"user",  "changed", "comments",   "description",
                                     "files", "version", kFactsChangeInfo};

const std::string& InstanceInfoFields() {
  static const std::string fields = [] {
    std::string joined;
    for (const char* key : kInfoKeys) {
      if (!joined.empty()) joined += ',';
      joined += key;
    }
    return joined;
  }();
  return fields;
}

// How long the thread sleeps at a time once it only waits for its stop.
constexpr std::chrono::hours kIdleUntilStopped{1};

std::atomic<TProxy*> currentPointer{nullptr};
std::unique_ptr<TProxy> current;

// Left empty, the transports are the program's own: lock-server places over
// TCP, announcing the configuration's library, and the proxy as the
// configuration says.
TServerOptions CompleteServerOptions(TServerOptions options, TStructure& configuration) {
  if (!options.UseRuntimeProxy)
    options.UseRuntimeProxy = [&configuration] { return configuration.UseRuntimeProxy(); };
  if (!options.MakeRemoteClient) {
    options.MakeRemoteClient = [&configuration](TtarqXBRLServer& server) {
      TSocketCmdClientOptions socketOptions;
      socketOptions.TargetLibName = [&configuration] { return configuration.GetTargetLibName(); };
      return std::make_unique<TSocketCmdClient>(&server, socketOptions);
    };
  }
  return options;
}

// "name=rest" split at the first "="; a line without one is all name.
void SplitLine(const std::string& line, std::string& name, std::string& rest) {
  const size_t equal = line.find('=');
  name = line.substr(0, equal);
  rest = equal == std::string::npos ? std::string() : line.substr(equal + 1);
}

}  // namespace

TProxy::TProxy(TStructure& configuration, bool start, TFacadeOptions options)
    : configuration_(configuration), options_(std::move(options)) {
  server_ =
      std::make_unique<TtarqXBRLServer>(CompleteServerOptions(options_.Server, configuration_));
  if (start) Start();
}

TProxy::~TProxy() { StopThread(); }

void TProxy::StopThread() {
  Terminate();
  if (thread_.joinable()) thread_.join();
}

void TProxy::Start() {
  std::lock_guard lock(stateMutex_);
  if (thread_.joinable() || state_ != TStartupState::NotStarted) return;
  state_ = TStartupState::Running;
  thread_ = std::thread([this] { Execute(); });
}

void TProxy::Terminate() {
  {
    std::lock_guard lock(stateMutex_);
    terminated_.store(true);
  }
  stopSignal_.notify_all();
}

TStartupState TProxy::StartupState() const {
  std::lock_guard lock(stateMutex_);
  return state_;
}

TStartupState TProxy::WaitForStartup(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(stateMutex_);
  stateSignal_.wait_for(lock, timeout, [this] { return state_ != TStartupState::Running; });
  return state_;
}

void TProxy::SetState(TStartupState state) {
  {
    std::lock_guard lock(stateMutex_);
    state_ = state;
  }
  stateSignal_.notify_all();
}

std::string TProxy::CompanyName() const {
  std::lock_guard lock(companyMutex_);
  return companyName_;
}

bool TProxy::Stopped() const {
  return terminated_.load() || server_->HasFatalError();
}

bool TProxy::Pause(std::chrono::milliseconds duration) {
  std::unique_lock lock(stateMutex_);
  return !stopSignal_.wait_for(lock, duration, [this] { return terminated_.load(); });
}

void TProxy::SetStatus(const std::string& text) {
  configuration_.SetStatusText(text);
  if (options_.StatusObserver) options_.StatusObserver(text);
}

// ---- The thread ------------------------------------------------------------------

void TProxy::Execute() {
  TStartupState result = TStartupState::Failed;
  try {
    result = Startup();
  } catch (const std::exception& e) {
    // Whoever waits for the start-up must learn that it ended, and why.
    std::string text = Trim(e.what());
    if (text.empty()) text = "Ошибка XBRL-библиотеки";
    SetStatus(text);
  }
  SetState(result);
  if (result != TStartupState::Ready || Terminated()) return;
  try {
    RefreshLoop();
    WriteSettingsBack(true);
    // The refresh may stop early, after an error the user went on from; the
    // façade lives on, and settings changed on it until its end must still
    // reach the file.
    if (!server_->HasFatalError()) {
      while (Pause(kIdleUntilStopped)) {
      }
      WriteSettingsBack(true);
    }
  } catch (...) {
    // The passes catch their own errors; nothing may end the process from
    // this thread.
  }
}

void TProxy::RefreshLoop() {
  // The first pass runs at once: the steady clock counts from boot, so an
  // epoch start would hold it back on a machine up for less than an interval.
  std::optional<std::chrono::steady_clock::time_point> last;
  bool afterError = false;
  while (!Terminated() && !server_->HasFatalError()) {
    const auto now = std::chrono::steady_clock::now();
    const auto interval =
        afterError ? options_.Timings.ErrorRefreshInterval : options_.Timings.RefreshInterval;
    if (last && now - *last < interval) {
      Pause(options_.Timings.IdleStep);
      continue;
    }
    if (configuration_.Ogrn().empty() || configuration_.DataPath().empty() ||
        configuration_.PeriodCaption().empty()) {
      last = now;
      Pause(options_.Timings.IdleStep);
      continue;
    }
    try {
      if (!Refresh()) break;
      afterError = false;
    } catch (const EPeerError&) {
      // The runtime reported an error and the user chose to go on: the locks
      // table must not go stale, but asking again every few seconds would
      // leave no room to work.
      afterError = true;
    } catch (const std::exception&) {
      // A busy data file or a lost connection: the caches stay as they are
      // until the next pass.
    }
    last = std::chrono::steady_clock::now();
    Pause(options_.Timings.IdleStep);
  }
}

bool TProxy::Refresh() {
  const std::string place = configuration_.GetDataFileName();
  TStringList lines;
  infoChanges_.FetchBegins();
  server_->GetInstanceInfos(lines, InstanceInfoFields(), place);
  if (Stopped()) return false;
  // The tables are built aside and put in place whole, so that a reader
  // never finds one half filled.
  TMHashTree infos;
  std::string name, values;
  for (int i = 0; i < lines.Count(); ++i) {
    SplitLine(lines[i], name, values);
    THashTree* fields = infos.FindOrAdd(name)->GetChildren();
    for (int field = 0; field < static_cast<int>(std::size(kInfoKeys)); ++field)
      fields->SetValue(kInfoKeys[field], GetWord(values, field + 1, "\t"));
  }
  if (infos.FindNode("general") == nullptr)
    infos.FindOrAdd("general")->GetChildren()->SetValue("version", "0.0");
  infoChanges_.Replace(infos);

  if (Stopped()) return false;
  lockChanges_.FetchBegins();
  server_->GetLocks(lines, place);
  if (Stopped()) return false;
  TMHashTree locks;
  std::string owner;
  for (int i = 0; i < lines.Count(); ++i) {
    SplitLine(lines[i], name, owner);
    locks.SetValue(name, owner);
  }
  lockChanges_.Replace(locks);

  if (Stopped()) return false;
  RefreshCompanyName();
  if (Stopped()) return false;
  WriteSettingsBack(false);
  return true;
}

void TProxy::RefreshCompanyName() {
  const std::string conceptName = configuration_.GetCompanyNameConcept();
  if (conceptName.empty()) return;
  TPeriod period;
  period.Instant = TextToDate(configuration_.GetPeriodValue());
  TFactsList facts;
  if (!GetFacts(&facts, conceptName, &period)) return;
  const std::string value =
      facts.Status != 0 && facts.Count() > 0 ? facts.GetItem(0)->GetValue() : std::string();
  std::lock_guard lock(companyMutex_);
  companyName_ = value;
}

// Only the in-memory settings are read, so the read side of the lock
// suffices; a change made meanwhile sets the flag again.
void TProxy::WriteSettingsBack(bool lastPass) {
  TReadHold<TRLock> hold(settingsLock_);
  if (!settingsChanged_.load() || modelSettings_ == nullptr) return;
  if (lastPass && server_->HasFatalError()) return;
  settingsChanged_.store(false);
  try {
    modelSettings_->UpdateFile();
  } catch (const std::exception&) {
    // Kept for the next pass: the user's settings must not be dropped
    // because the file was held or the server was away for a moment.
    settingsChanged_.store(true);
  }
}

// ---- Command operations ------------------------------------------------------------

bool TProxy::GetFacts(TFactsList* list, const std::string& conceptName, const TPeriod* period,
                      const TDimensions* scenario, const TDimensions* segment, bool allVersions,
                      const std::string& entity) {
  TContext query;
  query.Entity = entity;
  if (period != nullptr) query.Period = *period;
  if (scenario != nullptr) query.Scenario.Assign(scenario);
  if (segment != nullptr) query.Segment.Assign(segment);
  TMemoryStream context;
  query.SaveToStream(context);
  TMemoryStream facts;
  if (!server_->GetFacts(facts, allVersions, context, conceptName,
                         configuration_.GetDataFileName()))
    return false;
  if (facts.Size() > 0 && list != nullptr) {
    facts.SetPosition(0);
    list->LoadFromStream(facts);
  }
  return true;
}

bool TProxy::FileExists(const std::string& file) {
  if (IsLocalOutsideDataFolder(file)) return VirtFileSystem().FileExists(file);
  bool exists = false;
  server_->FileExists(exists, file);
  return exists;
}

// ---- Containers and the process's façade ---------------------------------------------

std::string ReadContainerVersion(const std::string& fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyNone);
  return ReadRuntimeContainerVersion(file);
}

TProxy* Proxy() {
  return currentPointer.load();
}

void CreateProxy(TStructure& configuration, const TFacadeOptions& options, bool start) {
  FreeProxy();
  current = std::make_unique<TProxy>(configuration, false, options);
  // What the start-up reaches through the process-wide façade (the hooks of
  // the configuration) must find this one, so the thread starts only now.
  currentPointer.store(current.get());
  if (start) current->Start();
}

void FreeProxy() {
  currentPointer.store(nullptr);
  std::unique_ptr<TProxy> leaving = std::move(current);
  if (leaving == nullptr) return;
  // The relations thread may have taken this façade before it was cleared
  // and still be asking it for models. Its start-up, which starts that
  // thread, ends first, so that no new one starts on it; then the thread
  // goes, and only then the façade.
  leaving->StopThread();
  FreeTaxisRelations();
}

}  // namespace tarq
