/*
 * Brings up and tears down the runtime layer's process-wide objects in a fixed order. It keeps the
 * façade options so that every later façade is rebuilt with the same settings. The configuration's
 * hooks route façade restarts, lock-server checks and data-place ini reads back into these
 * objects.
 */
#include "runtime/modules.h"

#include "platform/settingsstore.h"
#include "runtime/datapath.h"
#include "runtime/dictionaries.h"
#include "runtime/inifile.h"
#include "runtime/lockservercheck.h"
#include "runtime/messagehook.h"
#include "runtime/modelsettings.h"
#include "runtime/reportforms.h"
#include "runtime/runtimeproxy.h"
#include "runtime/taxisrelations.h"

namespace tarq {

namespace {

// The options of the façades that reconnects make.
TFacadeOptions facadeOptions;

// The stored options are copied, and the process-wide report forms and dictionaries are filled in
// on each call, so a façade made on reconnect sees the current registries.
TFacadeOptions FacadeOptions() {
  TFacadeOptions options = facadeOptions;
  options.ReportForms = ReportForms();
  options.Dictionaries = Dictionaries();
  options.DictionaryKeys = DictionaryKeys();
  return options;
}

}  // namespace

std::string StartRuntimeModules(const TRuntimeModulesOptions& options) {
  TRuntimeProxyOptions proxy = options.Proxy;
  if (proxy.ProgramFile.empty()) proxy.ProgramFile = options.Runtime.ProgramFile;
  InitRuntimeProxy(proxy);
  SetMessageHook(DefaultMessageBox);

  TStructure& configuration = CreateStructure(options.Structure);
  TStructureHooks hooks = configuration.Hooks();
  hooks.FreeFacade = FreeProxy;
  // Only this hook creates a started façade; the façade built during start-up is passed false.
  hooks.StartFacade = [] { CreateProxy(Structure(), FacadeOptions(), true); };
  hooks.CheckLockServer = [](const std::string& dataPath, const std::string& minVersion) {
    return CheckLockServer(dataPath, minVersion);
  };
  // The user's dictionary file of a lock-server place travels through the
  // façade whose start-up reads it.
  hooks.ReadIniFile = [](const std::string& fileName, const TIniEntryVisitor& visit) {
    if (!IsLockServerPath(fileName)) return ReadIniFile(fileName, visit);
    TProxy* facade = Proxy();
    // When no façade exists yet, a null server is passed.
    VisitDataPlaceIniFile(fileName, facade != nullptr ? &facade->Server() : nullptr, visit);
  };
  hooks.ReadUserRegistry = ReadUserSetting;
  hooks.ReleaseRuntimeInstance = [] {
    if (TProxy* facade = Proxy()) facade->ReleaseInstance();
  };
  configuration.SetHooks(std::move(hooks));

  // Stored before the first CreateProxy, so that reconnects reuse the same opener.
  facadeOptions = options.Facade;
  if (!facadeOptions.OpenModelSettings) facadeOptions.OpenModelSettings = OpenModelSettingsFile;
  CreateProxy(configuration, FacadeOptions(), false);
  CreateDictionaries();
  CreateReportForms();

  TRuntimeLoadOptions runtime = options.Runtime;
  if (runtime.ConfigFolder.empty()) runtime.ConfigFolder = configuration.Folder();
  return LoadRuntime(runtime);
}

void StopRuntimeModules() {
  FreeReportForms();
  FreeTaxisRelations();
  FreeDictionaries();
  FreeProxy();
  FreeStructure();
  UnloadRuntime();
  DoneRuntimeProxy();
  facadeOptions = TFacadeOptions();
}

}  // namespace tarq
