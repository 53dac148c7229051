/*
 * Holds the process-wide switches for batch mode and restart, the replacement of the process by
 * another program, the search for a batch task among the arguments, and the stored main-window
 * settings, which move between a settings store, TMainSettings and the configuration.
 * TProgramModules starts the process-wide layers one by one and records in started_ the last step
 * that ran. Stop takes down only the layers whose step was reached, in reverse order, both from
 * the destructor and when the constructor raises.
 */
#include "app/programentry.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "app/import/sourceimports.h"
#include "core/logswitch.h"
#include "core/payload.h"
#include "core/showfile.h"
#include "core/virtfilesystem.h"
#include "editor/reportforms.h"
#include "grid/dictionary.h"
#include "platform/exceptions.h"
#include "platform/settingsstore.h"
#include "platform/xmlpush.h"
#include "repgrid/heightthread.h"
#include "repgrid/relations.h"
#include "runtime/datapath.h"
#include "runtime/structure.h"
#include "runtime/tarqfilesystem.h"

namespace tarq {

bool BatchModeOn = false;

namespace {
bool restartRequested = false;
}  // namespace

void SetRestartRequested(bool requested) { restartRequested = requested; }
bool RestartRequested() { return restartRequested; }

std::string ExecProgram(const std::string& program, const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // execv takes non-const pointers but does not write through them; they stay valid because argv
  // outlives the call, and the list must end with a null.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  ::execv(program.c_str(), args.data());
  // Reached only when execv failed, since a successful execv does not return; errno then holds the
  // reason.
  return SysErrorMessage(errno);
}

int FindBatchTask(const std::vector<std::string>& arguments) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Only the last dot counts, so "a.task.bak" is not a task and "a.task" is; the match is
    // case-sensitive, so "a.TASK" is not one either.
    const size_t dot = argument.rfind('.');
    if (dot != std::string::npos && argument.compare(dot, std::string::npos, ".task") == 0)
      return static_cast<int>(i);
  }
  return -1;
}

// ---- Stored settings ---------------------------------------------------------

std::string MainSettingsKey(const std::string& prefix) {
  return "software\\morvanel\\xbrlReports\\" + prefix;
}

TMainSettings ReadMainSettings(const TSettingsStore& store, const std::string& prefix) {
  const std::string key = MainSettingsKey(prefix);
  TMainSettings settings;
  settings.Ogrn = store.ReadString(key, "ogrn");
  settings.PeriodCaption = store.ReadString(key, "periodCaption");
  settings.DataPath = store.ReadString(key, "DataPath", DefaultDataPath());
  // Anything but a stored 0 switches on, as an integer value that is not 0.
  const auto flag = [&](const char* name) {
    const std::string value = store.ReadString(key, name, "0");
    // An empty stored value counts as off, the same as "0" or a missing value.
    return !value.empty() && value != "0";
  };
  settings.UseRuntimeProxy = flag("useRuntimeProxy");
  settings.NoPages = flag("noPages");
  return settings;
}

void WriteMainSettings(TSettingsStore& store, const std::string& prefix,
                       const TMainSettings& settings) {
  const std::string key = MainSettingsKey(prefix);
  store.WriteValue(key, "DataPath", settings.DataPath);
  store.WriteValue(key, "ogrn", settings.Ogrn);
  store.WriteValue(key, "periodCaption", settings.PeriodCaption);
  // Flags are written as "1" or "0", which ReadMainSettings reads back as true and false.
  store.WriteValue(key, "noPages", settings.NoPages ? "1" : "0");
  store.WriteValue(key, "useRuntimeProxy", settings.UseRuntimeProxy ? "1" : "0");
}

TMainSettings CurrentSettings(const TStructure& configuration) {
  TMainSettings settings;
  settings.Ogrn = configuration.Ogrn();
  settings.PeriodCaption = configuration.PeriodCaption();
  settings.DataPath = configuration.DataPath();
  settings.UseRuntimeProxy = configuration.UseRuntimeProxy();
  settings.NoPages = configuration.NoPages();
  return settings;
}

void RestoreSettings(TStructure& configuration, const TMainSettings& settings) {
  configuration.SetUseRuntimeProxy(settings.UseRuntimeProxy);
  configuration.SetNoPages(settings.NoPages);
  configuration.SetDataPath(settings.DataPath);
  configuration.SetOgrn(settings.Ogrn);
  configuration.SetPeriodCaption(settings.PeriodCaption);
}

// ---- Process-wide objects ------------------------------------------------------

namespace {

enum TStartStep {
  // Steps count from 1 in start order, so started_ of 0 means nothing started, and each comparison
  // in Stop holds for every step at or after the one named.
  kPayload = 1,
  kXml,
  kVirtFileSystem,
  kDictionaryRegistry,
  kAutoHeightThread,
  kFileSystem,
  kRuntime,
  kLogFile,
};

}  // namespace

TProgramModules::TProgramModules(const TProgramOptions& options) {
  try {
    if (options.UnpackPayload) UnpackPayload();
    started_ = kPayload;
    InitXml();
    started_ = kXml;
    CreateVirtFileSystem();
    started_ = kVirtFileSystem;
    // Before any form: dictionary components register as they load.
    CreateDictionaryRegistry();
    started_ = kDictionaryRegistry;
    StartAutoHeightThread();
    started_ = kAutoHeightThread;
    CreateFileSystem();
    started_ = kFileSystem;
    TRuntimeModulesOptions runtime = options.Runtime;
    // The runtime takes the program's own arguments when its options name none.
    if (runtime.Structure.Arguments.empty()) runtime.Structure.Arguments = options.Arguments;
    // Before the runtime: the configuration's start-up creates the relations
    // of its forms through this factory.
    RegisterTaxisRelationsFactory();
    // The runtime layer's start-up makes the registry of report windows
    // through the factory this puts in place.
    InstallReportForms();
    // The import runner's readers of workbooks and XML files.
    InstallSourceImports();
    started_ = kRuntime;  // stopping is safe after a start that failed part way
    // A runtime library that would not load comes back as text kept for RuntimeError, and the
    // start goes on.
    runtimeError_ = StartRuntimeModules(runtime);
    // Without logging, started_ stays at kRuntime and Stop skips CloseLogFile.
    if (LoggingEnabled()) {
      OpenLogFile();
      started_ = kLogFile;
    }
  } catch (...) {
    Stop();
    throw;
  }
}

TProgramModules::~TProgramModules() { Stop(); }

void TProgramModules::Stop() {
  if (started_ >= kLogFile) CloseLogFile();
  if (started_ >= kRuntime) StopRuntimeModules();
  if (started_ >= kFileSystem) FreeFileSystem();
  // Runs on every Stop, whatever step was reached.
  TDeleteFileThread::StopAll();
  if (started_ >= kAutoHeightThread) StopAutoHeightThread();
  if (started_ >= kDictionaryRegistry) FreeDictionaryRegistry();
  if (started_ >= kVirtFileSystem) FreeVirtFileSystem();
  if (started_ >= kPayload) FinalizePayload();
  // Back at 0, a later Stop does nothing beyond TDeleteFileThread::StopAll.
  started_ = 0;
}

}  // namespace tarq
