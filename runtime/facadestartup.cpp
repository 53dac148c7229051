// The start-up steps of the runtime façade, in their order.
#include "core/fact.h"
#include "core/programfile.h"
#include "core/virtfilesystem.h"
#include "core/words.h"
#include "platform/sysutils.h"
#include "runtime/cmdclient.h"
#include "runtime/datapath.h"
#include "runtime/facade.h"
#include "runtime/reportforms.h"
#include "runtime/runtimelib.h"
#include "runtime/structure.h"
#include "runtime/taxisrelations.h"

namespace tarq {

namespace {

constexpr char kStatusRuntimeVersion[] = "Получение информации о версии библиотеки XBRL сервера";
constexpr char kStatusRuntimeUpgrade[] = "Обновление библиотеки XBRL сервера";
constexpr char kStatusBusy[] = "Файл базы данных занят другим процессом";
constexpr char kStatusTransfers[] = "Определение доступных источников для загрузки данных";
constexpr char kStatusDictionaries[] = "Обновление справочников";
constexpr char kStatusTaxonomyCheck[] = "Проверка актуальности таксономии на сервере";
constexpr char kStatusTaxonomyUpload[] = "Загрузка актуальной версии таксономии на сервер";
constexpr char kStatusSettings[] = "Загрузка настроек моделей";

// The concept asked for while the data file may be busy: any answer at all
// shows that the file can be read.
constexpr char kBusyProbeConcept[] = "morvanel";
constexpr char kProductsKey[] = "Software\\Morvanel\\xbrlReports\\";
constexpr char kVariablesKeySuffix[] = ".ApplicationVariables1_Vars";
constexpr char kDataPathItem[] = "dataPath=";

// The joined path, without doubling a separator a part already ends with.
std::string JoinParts(std::initializer_list<std::string> parts) {
  std::string path;
  for (const std::string& part : parts) {
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += PathDelim;
    path += part;
  }
  return path;
}

// Appends the whole file to stream.
void AppendFile(TMemoryStream& stream, const std::string& fileName) {
  std::unique_ptr<TStream> file = VirtFileSystem().OpenRead(fileName);
  stream.Seek(0, soEnd);
  stream.CopyFrom(*file, 0);
}

}  // namespace

TStartupState TProxy::StoppedState() const {
  return Terminated() ? TStartupState::Stopped : TStartupState::Failed;
}

TStartupState TProxy::Startup() {
  TStructure& config = configuration_;
  if (config.DataPath().empty() || config.PeriodCaption().empty() || config.Ogrn().empty())
    return TStartupState::Ready;
  if (!Pause(options_.Timings.StartPause)) return TStartupState::Stopped;
  const std::string place = config.GetDataFileName();

  if (IsLockServerPath(config.DataPath()) && !CheckServerAndRuntime(place))
    return TStartupState::Failed;
  if (Stopped() || !WaitWhileDataFileBusy()) return StoppedState();
  if (Stopped() || !FindTransferSources()) return StoppedState();

  SetStatus(kStatusDictionaries);
  config.LoadDictionaryFiles(options_.Dictionaries, options_.DictionaryKeys,
                             config.GetUserFDictsFileName(), config.GetFDictsFileName());
  if (Stopped()) return StoppedState();
  CheckTaxonomyLibrary(place);

  SetStatus(kStatusSettings);
  if (options_.OpenModelSettings && modelDefaults_ == nullptr && !config.ConfiguratorMode()) {
    std::unique_ptr<IModelSettingsFile> defaults = options_.OpenModelSettings(
        *this, config.GetModelSettingsFileName(), TModelSettingsPlace::Local);
    TWriteHold<TRLock> hold(settingsLock_);
    modelDefaults_ = std::move(defaults);
  }
  if (Stopped()) return StoppedState();
  OpenModelSettingsFiles();

  SetStatus("");
  if (TXmlNode menu = config.GetMenu()) StartTaxisRelations(menu);
  return TStartupState::Ready;
}

bool TProxy::CheckServerAndRuntime(const std::string& place) {
  TStructure& config = configuration_;
  const auto& check = config.Hooks().CheckLockServer;
  const std::string error = check ? check(config.DataPath(), config.GetMinLocksVersion()) : "";
  SetStatus(error);
  if (!error.empty()) {
    server_->SetDisabled();
    return false;
  }

  SetStatus(kStatusRuntimeVersion);
  std::string serverVersion, platform;
  server_->GetRuntimeInformation(serverVersion, platform, place);
  const char* name = platform == "WIN32" ? kRuntimeContainer32 : kRuntimeContainer64;
  const std::string programFile =
      options_.ProgramFile.empty() ? ProgramFileName() : options_.ProgramFile;
  std::string container = ExtractFilePath(programFile) + name;
  if (!VirtFileSystem().FileExists(container)) container = JoinParts({config.Folder(), name});
  // Without a container of its own the program has nothing to offer.
  if (!VirtFileSystem().FileExists(container)) return true;
  const std::string localVersion = ReadContainerVersion(container);
  if (CompareVersions(localVersion, serverVersion) > 0) {
    SetStatus(kStatusRuntimeUpgrade);
    TFileStream file(container, fmOpenRead | fmShareDenyNone);
    (void)server_->UpgradeRuntime(localVersion, file, place);
  }
  return true;
}

// The probe's answer alone tells that the data file can be read: its status
// byte. A busy file and a client that takes no commands yet are waited out;
// an error the user chose to stop on ends the wait through the fatal state.
// Any other error (no right to write, no such folder, a damaged file) is
// one that waiting cannot cure: it ends the start-up, naming the data file.
bool TProxy::WaitWhileDataFileBusy() {
  TFactsList facts;
  do {
    SetStatus(kStatusBusy);
    if (!Pause(options_.Timings.BusyPause)) return false;
    std::string error;
    try {
      GetFacts(&facts, kBusyProbeConcept);
    } catch (const std::exception& e) {
      if (!IsBusyDatabaseText(e.what())) error = Trim(e.what());
    }
    if (!error.empty() && !Stopped())
      throw Exception("Нет доступа к файлу данных \"" + configuration_.GetDataFileName() + "\": " + error);
  } while (facts.Status == 0 && !Stopped());
  return !Stopped();
}

bool TProxy::FindTransferSources() {
  TStructure& config = configuration_;
  std::string status = kStatusTransfers;
  SetStatus(status);
  TReportForms* forms = options_.ReportForms;
  if (forms != nullptr) forms->ClearTransferSources();
  const TXmlNode transferSet = config.GetTransferSet();
  if (!transferSet) return true;
  const std::string currentPeriod = config.GetPeriodValue();
  const std::string currentPrefix = config.GetPrefix();
  for (const TXmlNode& transfer : transferSet.SelectNodes("transfer")) {
    if (Stopped()) return false;
    const std::string period = transfer.GetAttribute("period");
    const std::string prefix = transfer.GetAttribute("prefix");
    if (period == currentPeriod && prefix == currentPrefix) continue;
    status += ".";
    SetStatus(status);
    // The source's product names the key of its data root; a transfer
    // that names none is looked up under the products' key itself.
    const std::string file = FindTransferFile(prefix, period, transfer.GetAttribute("kind"));
    if (!file.empty() && forms != nullptr)
      forms->AddTransferSource(transfer.GetAttribute("caption"), file);
  }
  return true;
}

std::string TProxy::FindTransferFile(const std::string& prefix, const std::string& period,
                                     const std::string& kind) {
  const auto& readRegistry = configuration_.Hooks().ReadUserRegistry;
  if (!readRegistry) return {};
  const std::string ogrn = configuration_.Ogrn();
  const std::string key = kProductsKey + prefix;

  std::string root;
  if (readRegistry(key, "DataPath", root) && !root.empty()) {
    const std::string candidate = JoinParts({root, ogrn, period, kind, "data.xbrldb"});
    if (FileExists(candidate)) return candidate;
  }

  // Older installations keep the data root among their variables.
  const std::string variablesKey = key + kVariablesKeySuffix;
  std::string count;
  if (!readRegistry(variablesKey, "Count", count)) return {};
  root.clear();
  const int items = StrToIntDef(count, 0);
  for (int i = 0; i < items; ++i) {
    std::string item;
    if (readRegistry(variablesKey, "Item" + IntToStr(i), item) && item.starts_with(kDataPathItem))
      root = item.substr(sizeof(kDataPathItem) - 1);
  }
  if (root.empty()) return {};
  const std::string candidate = JoinParts({root, ogrn, period, kind, "data.xbrl"});
  return FileExists(candidate) ? candidate : std::string();
}

void TProxy::CheckTaxonomyLibrary(const std::string& place) {
  TStructure& config = configuration_;
  SetStatus(kStatusTaxonomyCheck);
  const std::string library = config.GetLibrary();
  const std::string versionId = config.GetLastVersionId();
  bool actual = false;
  if (!server_->IsPbcActual(actual, library, versionId, place) || actual) return;

  TMemoryStream text;
  if (!library.empty()) {
    const std::string file = config.ConfigFileName(library);
    if (VirtFileSystem().FileExists(file)) AppendFile(text, file);
  }
  const std::string addLibrary = config.GetAddLibrary();
  if (!addLibrary.empty()) {
    const std::string file = config.ConfigFileName(addLibrary);
    if (VirtFileSystem().FileExists(file)) {
      if (text.Size() > 0) {
        const char lineFeed = 10;
        text.WriteBuffer(&lineFeed, 1);
      }
      AppendFile(text, file);
    }
  }
  SetStatus(kStatusTaxonomyUpload);
  text.SetPosition(0);
  (void)server_->UpgradePbc(library, versionId, text, place);
}

void TProxy::OpenModelSettingsFiles() {
  TStructure& config = configuration_;
  std::unique_ptr<IModelSettingsFile> settings;
  if (options_.OpenModelSettings) {
    if (config.ConfiguratorMode()) {
      settings = options_.OpenModelSettings(*this, config.GetModelSettingsFileName(),
                                            TModelSettingsPlace::Local);
    } else {
      settings = options_.OpenModelSettings(*this, config.GetUserSettingsFileName(),
                                            IsLockServerPath(config.DataPath())
                                                ? TModelSettingsPlace::DataPlace
                                                : TModelSettingsPlace::Local);
    }
  }
  // The old file goes outside the lock: freeing it may take time.
  {
    TWriteHold<TRLock> hold(settingsLock_);
    std::swap(modelSettings_, settings);
  }
}

}  // namespace tarq
