// The registry of report windows made process-wide as the program makes it,
// on the organisation's quarter of the real lock server, where this program
// and another user's client meet on the locks of one data place.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "core/instance.h"
#include "editor/editform.h"
#include "editor/reportforms.h"
#include "grid/screencanvas.h"
#include "repgrid/reprange.h"
#include "tests/app/shellfixture.h"
#include "tests/editor/democells.h"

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

  // Another user's program stores the balance's first amount through its
  // own client.
  void StoreBalanceAs(TtarqXBRLServer& client, const std::string& amount) {
    TXBRLRepGrid grid;
    EditorReportForms()->PrepareModelGrid(grid, "BAL", false, false);
    EditorReportForms()->LoadModelData(grid);
    grid.RangeAt(TPoint{kValueCol, kFirstAmountRow}, true)->SetText(amount);
    TInstance instance;
    ASSERT_TRUE(grid.SaveFacts(instance, false));
    TMemoryStream xml;
    {
      TReadVersion version(instance);
      instance.SaveToStream(version.Number(), xml, nullptr, std::string(), false, true, std::string());
    }
    xml.SetPosition(0);
    ASSERT_TRUE(client.PutXbrl("BAL", xml, nullptr, place_));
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

// The same with the report parts a test chooses (hidden, or in windows)
// and the screen canvas their grids measure their texts with, both put back
// afterwards.
class ReportPartsEnvironment : public ReportLocksEnvironment {
 protected:
  // Installs the canvas maker and the part factory; returns the factory
  // before.
  virtual TReportPartFactory InstallParts() = 0;

  void SetUp() override {
    oldFactory_ = InstallParts();
    ReportLocksEnvironment::SetUp();
  }
  void TearDown() override {
    if (EditorReportForms() != nullptr) EditorReportForms()->FreeParts();
    ReportLocksEnvironment::TearDown();
    SetReportPartFactory(oldFactory_);
    SetScreenCanvasMaker(nullptr);
  }

  TReportPartFactory oldFactory_;
};

}  // namespace tarq::test
