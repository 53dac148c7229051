// The registry of report windows made process-wide as the program makes it,
// on the organisation's quarter of the real lock server, where this program
// and another user's client meet on the locks of one data place.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "editor/reportforms.h"
#include "tests/app/shellfixture.h"

namespace tarq::test {

class ReportLocksEnvironment : public testing::ShellEndToEnd {
 protected:
  void SetUp() override {
    InstallReportForms();
    testing::ShellEndToEnd::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Structure().SetDataPath(server_.DataRoot());
    WaitForFacade();
    place_ = Place(server_.DataRoot(), testing::kQuarter);
  }
  void TearDown() override {
    SetRelatedFormsSource({});
    testing::ShellEndToEnd::TearDown();
    SetReportFormsFactory({});
  }

  // The holder text of key once it is what is expected, or what it is
  // after the locks table had time to be refreshed many times.
  std::string AwaitHolder(const std::string& key, const std::string& expected) {
    std::string holder;
    for (int i = 0; i < 3000; ++i) {
      holder = EditorReportForms()->GetLockHolder(key);
      if (holder == expected) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return holder;
  }

  std::string place_;
};

}  // namespace tarq::test
