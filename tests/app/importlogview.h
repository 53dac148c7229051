// The window of the import runner as tests see it: every line it logged.
#pragma once

#include <string>
#include <vector>

#include "app/import/dataimport.h"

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

}  // namespace tarq::test
