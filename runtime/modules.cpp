#include "runtime/modules.h"

#include "runtime/dictionaries.h"
#include "runtime/inifile.h"
#include "runtime/lockservercheck.h"
#include "runtime/messagehook.h"
#include "runtime/reportforms.h"
#include "runtime/taxisrelations.h"

namespace tarq {

namespace {

// The options of the façades that reconnects make.
TFacadeOptions facadeOptions;

TFacadeOptions FacadeOptions() {
  TFacadeOptions options = facadeOptions;
  options.ReportForms = ReportForms();
  options.Dictionaries = Dictionaries();
  options.DictionaryKeys = DictionaryKeys();
  return options;
}

}  // namespace

std::string StartRuntimeModules(const TRuntimeModulesOptions& options) {
  SetMessageHook(DefaultMessageBox);

  TStructure& configuration = CreateStructure(options.Structure);
  TStructureHooks hooks = configuration.Hooks();
  hooks.FreeFacade = FreeProxy;
  hooks.StartFacade = [] { CreateProxy(Structure(), FacadeOptions(), true); };
  hooks.CheckLockServer = [](const std::string& dataPath, const std::string& minVersion) {
    return CheckLockServer(dataPath, minVersion);
  };
  hooks.ReadIniFile = ReadIniFile;
  configuration.SetHooks(std::move(hooks));

  facadeOptions = options.Facade;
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
  RuntimeProxyLib() = TRuntimeLib();
  facadeOptions = TFacadeOptions();
}

}  // namespace tarq
