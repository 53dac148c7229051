// Batch task files: the XML list of instructions a headless run takes from
// outside, checked whole before anything runs and then run in order, on the
// demo configuration and with operations that only look at their calls. A task
// is refused with exit code 2 or runs to 0 or 2; a run that ends with 0 ran
// only what the check let through.
#include <cstdlib>
#include <string>

#include "app/batch/batchmode.h"
#include "core/virtfilesystem.h"
#include "fuzz/fuzzinput.h"
#include "platform/exceptions.h"
#include "platform/stringlist.h"
#include "runtime/structure.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarq;
  static const bool configured = [] {
    TStructureOptions options;
    options.Arguments = {TARQ_DEMO_FOLDER};
    options.PayloadFolder = "";
    options.CurrentFolder = fuzz::ScratchFolder();
    options.ProgramFile = fuzz::ScratchFolder() + "/tarqReports";
    CreateVirtFileSystem();
    CreateStructure(options);
    return true;
  }();
  (void)configured;
  TBatchOperations operations;
  operations.TransferDataToModels = [](const TStringList* models, const std::string&,
                                       const std::string&, int) {
    if (models == nullptr || models->Count() == 0) std::abort();  // "*" at least
  };
  operations.RunDataImport = [](const TStringList& lines) {
    if (lines.Count() != 1) std::abort();  // one instruction, one line
  };
  operations.ImportsWorkbooks = true;
  operations.RecalculateModel = [](const std::string& key) {
    if (key.empty()) std::abort();  // the check asks for a known model
  };
  operations.ClearZeroNumerics = [](const std::string& key) {
    if (key.empty()) std::abort();
  };
  operations.RuntimeProxyAvailable = [] { return false; };
  operations.CheckLockServer = [](const std::string&, const std::string&) {
    return std::string("no lock server here");
  };
  fuzz::ClearScratch();
  const std::string task = fuzz::WriteScratchFile("input.task", fuzz::Text(data, size));
  const int code = RunBatchTask(task, operations);
  if (code != 0 && code != 2) std::abort();
  return 0;
}
