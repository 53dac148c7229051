// Report grids against the XBRL runtime of this build: a data place of the
// demo organisation with the demo library, demo models sent up, demo forms
// opened with the runtime's periods, and the facts of their cells written
// as a save writes them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/folders.h"
#include "core/instance.h"
#include "platform/streams.h"
#include "platform/sysutils.h"
#include "runtime/copyparser.h"
#include "runtime/runtimelib.h"
#include "runtime/xbrlserver.h"
#include "tests/repgrid/demogrid.h"
#include "tests/runtime/clientfolders.h"
#include "tests/runtime/realruntime.h"

namespace tarq {

inline constexpr char kDemoEntity[] = "http://www.cbr.ru#1234567890123";

class DemoRuntimeTest : public RepGridTest {
 protected:
  void SetUp() override {
    RepGridTest::SetUp();
    if (testing::RealRuntimeLibrary().empty()) GTEST_SKIP() << "this build has no runtime library";
    ASSERT_EQ(testing::LoadRealRuntimeFrom(folders / "program"), "");
    server = std::make_unique<TtarqXBRLServer>();
    place = folders / "data/1234567890123/31.12.2024/annual/data.xbrldb";
    ForceDirs(ExtractFilePath(place));
    TMemoryStream library;
    const std::string text = testing::ReadFile(std::string(TARQ_TEST_DATA) + "/../../demo/demo.lib").value_or("");
    library.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    ASSERT_TRUE(server->UpgradePbc("demo.lib", "1.0", library, place));
    variables.Add("refPeriodEnd=2024-12-31");
  }
  void TearDown() override {
    server.reset();
    if (!testing::RealRuntimeLibrary().empty()) UnloadRuntime();
    RepGridTest::TearDown();
  }

  // The model of the demo form file sent up, and a new grid of the form in
  // work mode given the runtime's values of its period expressions.
  void OpenDemoForm(const std::string& model, const char* file) {
    TMemoryStream upload;
    CopyFormForUpload(DemoForm(file), nullptr, upload);
    std::string id;
    ASSERT_TRUE(server->PutModelStream(id, model, "1.0", variables, upload, place));
    TStringList periods;
    ASSERT_TRUE(server->GetPeriods(periods, model, variables, place));
    ASSERT_GT(periods.Count(), 0);
    grid = std::make_unique<TXBRLRepGrid>();
    grid->SetViewport(&viewport);
    Load(file);
    grid->modelId = model;
    grid->Entity = kDemoEntity;
    grid->typedDomains.SetValues("dem:CounterpartyAxis", "dem:CounterpartyName");
    for (int i = 0; i < periods.Count(); ++i) grid->PeriodTree.SetValue(periods.Names(i), periods.ValueFromIndex(i));
    grid->SetWorkMode(wmWork);
  }

  // Every value cell's fact, written as a save writes them.
  void WriteCells(TInstance& instance) {
    instance.AddNamespace("dem", "http://www.tarq.example/xbrl/demo");
    instance.AddNamespace("iso4217", "http://www.xbrl.org/2003/iso4217");
    instance.AddUnit("RUB", "iso4217:RUB");
    instance.AddUnit("USD", "iso4217:USD");
    const TRect all{1, 1, grid->GetMaxCol(), grid->GetMaxRow()};
    grid->IterateCells(
        all, [](TXBRLRepGrid&, int, int, TXBRLRepRow&, TXBRLRepRange& cell, void*, bool&) { cell.PushTaxisValue(); },
        nullptr);
    TWriteVersion version(instance);
    int32_t counter = 1;
    grid->IterateCells(all,
                       [&](TXBRLRepGrid&, int, int, TXBRLRepRow&, TXBRLRepRange& cell, void*, bool&) {
                         cell.WriteFact(version.Number(), instance, &counter);
                       },
                       nullptr);
    version.Commit();
  }

  // The cells' facts stored in the runtime as the data of model.
  void SaveCells(const std::string& model) {
    TInstance written;
    WriteCells(written);
    PutInstance(model, written);
  }

  // The facts of instance (with their contexts' model indexes) stored in
  // the runtime as the data of model.
  void PutInstance(const std::string& model, TInstance& instance) {
    TMemoryStream xml;
    {
      TReadVersion version(instance);
      instance.SaveToStream(version.Number(), xml, nullptr, "", false, true, "");
    }
    xml.SetPosition(0);
    ASSERT_TRUE(server->PutXbrl(model, xml, nullptr, place));
  }

  // What the runtime gives back for model, read into instance.
  void FetchInstance(const std::string& model, TInstance& instance) {
    TMemoryStream answer;
    ASSERT_TRUE(server->GetXbrl(answer, model, nullptr, place));
    answer.SetPosition(0);
    instance.LoadFromStream(answer, 0);
  }

  testing::TClientFolders folders;
  std::unique_ptr<TtarqXBRLServer> server;
  std::string place;
  TStringList variables;
};

}  // namespace tarq
