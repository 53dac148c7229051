// The program's entry without its windows: the choice between batch mode and
// the windowed road, the stored settings of the main window, and the start
// and end of the process-wide objects in their order. main() and the tests
// share it; the windows are started by app/qt/.
#pragma once

#include <string>
#include <vector>

#include "runtime/modules.h"

namespace tarq {

class TSettingsStore;
class TStructure;

// Set by the entry before batch mode runs; whatever must stay without
// windows (the import runner) reads it.
extern bool BatchModeOn;

// Set when the program is to start again once its windows have closed and
// its process-wide objects have ended (a switch that only a new process
// takes); cleared again when the closing was refused.
void SetRestartRequested(bool requested);
bool RestartRequested();
// Replaces this process by program with argv (argv[0] included); returns
// only when that failed, with the reason.
std::string ExecProgram(const std::string& program, const std::vector<std::string>& argv);

// The index of the first argument whose extension (from the last "." on) is
// exactly ".task", or -1. Later arguments are not looked at.
int FindBatchTask(const std::vector<std::string>& arguments);

// The stored settings of the main window, kept under MainSettingsKey.
struct TMainSettings {
  std::string Ogrn;
  std::string PeriodCaption;
  std::string DataPath;  // DefaultDataPath() when none is stored
  bool UseRuntimeProxy = false;
  bool NoPages = false;
};

// "software\morvanel\xbrlReports\" + the product prefix.
std::string MainSettingsKey(const std::string& prefix);
TMainSettings ReadMainSettings(const TSettingsStore& store, const std::string& prefix);
void WriteMainSettings(TSettingsStore& store, const std::string& prefix,
                       const TMainSettings& settings);
// The configuration's current values.
TMainSettings CurrentSettings(const TStructure& configuration);
// Hands the values to the configuration in the order that reconnects it
// once, at the last of them: runtime proxy, pages, data root, organisation,
// period.
void RestoreSettings(TStructure& configuration, const TMainSettings& settings);

// What the process-wide objects are started with; the defaults are the
// running program's own.
struct TProgramOptions {
  std::vector<std::string> Arguments;  // without the program
  TRuntimeModulesOptions Runtime;
  bool UnpackPayload = true;
};

// Brings up, in this order, the payload, the XML layer, the virtual file
// system, the dictionary registry, the row auto-height thread, the storage
// object and the runtime layer (configuration, façade, runtime library); the log file is opened when its
// marker exists. The destructor takes everything down in reverse, also after
// a start that failed part way; a failure raises from the constructor after
// what was started is taken down again.
class TProgramModules {
 public:
  explicit TProgramModules(const TProgramOptions& options);
  TProgramModules(const TProgramModules&) = delete;
  TProgramModules& operator=(const TProgramModules&) = delete;
  ~TProgramModules();

  // Why the runtime library could not be loaded; "" when it is.
  const std::string& RuntimeError() const { return runtimeError_; }

 private:
  void Stop();

  int started_ = 0;  // how many steps of the start have run
  std::string runtimeError_;
};

// Batch mode's entry: runs the task file and returns the process's exit
// code, 0 after a complete run and 2 after an error.
int RunBatchTask(const std::string& taskFile);

}  // namespace tarq
