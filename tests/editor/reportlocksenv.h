// The registry of report windows made process-wide as the program makes it,
// on the organisation's quarter of the real lock server, where this program
// and another user's client meet on the locks of one data place.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "editor/editform.h"
#include "editor/reportforms.h"
#include "repgrid/reprange.h"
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

  // The registered part of key, opened through the registry (a part made
  // by the factory the test installed); null when none is.
  static TXBRLEditForm* Open(const std::string& key) {
    EditorReportForms()->OpenForm(key, nullptr);
    for (IReportPart* part : EditorReportForms()->Parts())
      if (part->PartKey() == key) return dynamic_cast<TXBRLEditForm*>(part);
    return nullptr;
  }

  static std::string Text(TXBRLRepGrid& page, int col, int row) {
    TXBRLRepRange* cell = page.RangeAt(TPoint{col, row}, true);
    return cell != nullptr ? cell->GetText() : "<no cell>";
  }

  // Runs the main window's round until done() holds, or for a long while.
  static bool RefreshUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 6000; ++i) {
      EditorReportForms()->RefreshHolders();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::string place_;
};

}  // namespace tarq::test
