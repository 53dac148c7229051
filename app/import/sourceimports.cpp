/*
 * Adapts the import runner TdataImportFrm to the host interfaces that the workbook and XML imports
 * call, and InstallSourceImports registers both entry points with the runner. Each entry point
 * builds its host on the stack, forwarding every call to the runner, so a host lives only for one
 * task. The workbook host forwards logging, model lookup, loading, the stop flag and the wait
 * between models. The XML host prepares grids with dictionary handlers and saves them under a
 * model write lock.
 */
#include "app/import/sourceimports.h"

#include <chrono>
#include <thread>

#include "app/import/dataimport.h"
#include "app/import/workbookimport.h"
#include "app/import/xmldataimport.h"
#include "app/import/xmlimporttemplates.h"
#include "editor/reportforms.h"
#include "repgrid/repgrid.h"
#include "runtime/facade.h"
#include "runtime/structure.h"

namespace tarq {

namespace {

class TWorkbookRunnerHost : public IWorkbookImportHost {
 public:
  explicit TWorkbookRunnerHost(TdataImportFrm& runner) : runner_(runner) {}
  void Log(const std::string& text) override { runner_.Log(text); }
  void LogError(const std::string& text) override { runner_.LogError(text); }
  std::string GetModelFile(const std::string& model) override { return runner_.GetModelFile(model); }
  bool LoadModelData(const std::string& text, const std::string& model, const std::string& lineNumbers,
                     const std::string& listProcessing) override {
    return runner_.LoadModelData(text, model, lineNumbers, listProcessing);
  }
  bool StopRequested() override { return runner_.StopRequested; }
  // A workbook's models are twice as far apart as a text file's.
  void Pause(int) override {
    // The requested milliseconds are ignored: with ModelPauseMs 500 the wait lasts 1000 ms, and
    // with 0 the loop does not run.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2 * runner_.ModelPauseMs);
    while (std::chrono::steady_clock::now() < end) {
      // Processing messages every 20 ms keeps the window responsive during the wait.
      runner_.ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

 private:
  TdataImportFrm& runner_;
};

class TXmlRunnerHost : public IXMLImportHost {
 public:
  explicit TXmlRunnerHost(TdataImportFrm& runner) : runner_(runner) {}
  void Log(const std::string& text) override { runner_.Log(text); }
  void LogError(const std::string& text) override { runner_.LogError(text); }
  void ProcessMessages() override { runner_.ProcessMessages(); }
  void PrepareGrid(TXBRLRepGrid& grid, const std::string& model, TPasteMode mode) override {
    runner_.Registry().PrepareModelGrid(grid, model, false, mode == pmText);
    // The XML import reads list values by the texts shown on the forms: both
    // of its dictionary lookups go to the ".fdicts" trees.
    grid.onGetDictKey = [this](TXBRLRepGrid& sender, const std::string& dictId, const std::string& value,
                               TPasteMode pasteMode, std::string& key) {
      runner_.GetDictKey(sender, dictId, value, pasteMode == pmImport ? pmText : pasteMode, key);
    };
    grid.OnLoadDictionary = [this](TXBRLRepGrid& sender, const std::string& dictId, const std::string& options,
                                   const std::string& place, const std::string& file,
                                   std::shared_ptr<IFastDictionary>& dictionary) {
      runner_.LoadDictionary(sender, dictId, options, place, file, dictionary);
    };
    // Dictionaries are loaded up front only for the text and import modes; other modes load none
    // here.
    if (mode == pmText || mode == pmImport) grid.LoadDictionaries("");
  }
  bool SaveGrid(TXBRLRepGrid& grid) override {
    // The lock is taken before the check and held until the save ends; a lock that does not allow
    // writing returns false and saves nothing.
    TModelWriteLock lock(runner_.Facade(), grid.modelId, &runner_.Registry());
    if (!runner_.LockAllowsWrite(lock, grid.modelId)) return false;
    runner_.Registry().SaveModelData(grid, false,
                                     [this](int done, int total) { runner_.saveShowProgress(done, total); });
    return true;
  }
  bool HasModel(const std::string& model) override { return !runner_.GetModelFile(model).empty(); }

 private:
  TdataImportFrm& runner_;
};

}  // namespace

void ImportWorkbookSource(TdataImportFrm& runner, const TImportTask& task, const std::string& model) {
  TWorkbookRunnerHost host(runner);
  ImportWorkbook(host, task.Path, task.Means, model, task.Cells, task.ListProcessing, task.LineNumbers);
}

// The model argument is unused: the XML file itself determines its models.
void ImportXmlSource(TdataImportFrm& runner, const TImportTask& task, const std::string&) {
  TXmlRunnerHost host(runner);
  // The facade is handed over through a callback, so it is fetched only when the place asks for
  // it.
  TXMLImportOptionsPlace place(runner.Facade().Configuration(), [&runner] { return &runner.Facade(); });
  ImportXMLFile(host, place, task.Path);
}

void InstallSourceImports() {
  SetWorkbookImport(ImportWorkbookSource);
  SetXmlImport(ImportXmlSource);
}

}  // namespace tarq
