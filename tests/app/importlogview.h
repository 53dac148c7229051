// The window of the import runner as tests see it: every line it logged.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/import/dataimport.h"
#include "app/import/sourceimports.h"

namespace tarq::test {

class TLoggedView : public IDataImportView {
 public:
  void ShowWindow() override {}
  void RunningChanged(bool) override {}
  void LogCleared() override {}
  void LineLogged(const std::string& line) override { Logged.push_back(line); }
  void ProgressChanged(int, int) override {}
  std::vector<std::string> Logged;
};

// Readies runner as the program runs its imports: the workbook and XML
// imports installed, no pause between models, view as its window.
inline void StartImportRunner(TdataImportFrm& runner, TLoggedView& view) {
  InstallSourceImports();
  runner.ModelPauseMs = 0;
  runner.View = &view;
}

// Ends the runner and takes the imports it was given away again.
inline void EndImportRunner(std::unique_ptr<TdataImportFrm>& runner) {
  runner.reset();
  SetWorkbookImport(nullptr);
  SetXmlImport(nullptr);
}

}  // namespace tarq::test
