// The start and the end of the runtime layer's process-wide objects, in
// their order. The program's entry calls StartRuntimeModules after the
// core's start (payload, XML, file system object) and StopRuntimeModules
// before the core's end, also when the run failed; the user interface then
// adds its own hooks to the configuration (questions, message processing,
// termination) and its platform message box.
#pragma once

#include <string>

#include "runtime/facade.h"
#include "runtime/runtimelib.h"
#include "runtime/runtimeproxyexchange.h"
#include "runtime/structure.h"

namespace tarq {

struct TRuntimeModulesOptions {
  // The 64-bit proxy; ProgramFile left empty: the runtime's (when given).
  TRuntimeProxyOptions Proxy;
  TStructureOptions Structure;
  // ConfigFolder left empty: the configuration's folder.
  TRuntimeLoadOptions Runtime;
  // For every façade the changes of organisation, period or data root make;
  // the registry of report windows and the dictionaries are the
  // process-wide ones.
  TFacadeOptions Facade;
};

// In order: the 64-bit proxy's table; the default message hook; the
// configuration (raising as TStructure's constructor does) with the hooks
// that replace the façade on every change, release the runtime's instance,
// read the user's settings store and the data place's ini files; a façade
// that is not started (its command client runs); the dictionaries and the
// registry of report windows; the runtime library.
// The façades open the model settings files with OpenModelSettingsFile
// unless the options name another opener. Returns why the runtime library
// could not be loaded, "" when it is loaded.
std::string StartRuntimeModules(const TRuntimeModulesOptions& options = {});

// In order: the registry of report windows, the relations thread, the
// dictionaries, the façade (its thread stopped, its settings written, its
// locks released), the configuration; then the runtime library is unloaded
// and the 64-bit proxy's table emptied. Safe after a start that failed part
// way.
void StopRuntimeModules();

}  // namespace tarq
