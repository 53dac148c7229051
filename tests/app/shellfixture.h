// What the end-to-end tests of the shell's data operations share: the
// real XBRL runtime in the process, the real lock server on a free loopback
// port, the runtime layer's modules on the demo configuration with the
// organisation's quarter in a local folder holding data of two periods, a
// client of its own to look at any place, and the messages recorded.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/virtfilesystem.h"
#include "platform/streams.h"
#include "platform/stringlist.h"
#include "runtime/backupsettings.h"
#include "runtime/facade.h"
#include "runtime/messagehook.h"
#include "runtime/modules.h"
#include "runtime/runtimelib.h"
#include "runtime/structure.h"
#include "tests/runtime/samplereport.h"
#include "tests/runtime/clientfolders.h"
#include "tests/runtime/configfolder.h"
#include "tests/runtime/e2esamples.h"
#include "tests/runtime/lockserverprocess.h"
#include "tests/runtime/realruntime.h"

namespace tarq::testing {

using namespace std::chrono_literals;

// The bytes of a file; empty when it cannot be read.
inline std::string FileText(const std::string& fileName) {
  std::ifstream file(fileName, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// A company's name, its cash at date and the amount owed by one
// counterparty, each in a context of its own.
inline std::string InstanceXml(const std::string& company, const std::string& date, int cash) {
  const std::string entity =
      R"(<xbrli:entity><xbrli:identifier scheme="http://www.cbr.ru">)" + std::string(kOgrn) +
      "</xbrli:identifier></xbrli:entity>";
  const std::string period =
      "<xbrli:period><xbrli:instant>" + date + "</xbrli:instant></xbrli:period>";
  return R"(<xbrli:xbrl xmlns:xbrli="http://www.xbrl.org/2003/instance" )"
         R"(xmlns:xbrldi="http://xbrl.org/2006/xbrldi" xmlns:iso4217="http://www.xbrl.org/2003/iso4217" )"
         R"(xmlns:dem="http://www.tarq.example/xbrl/demo">)"
         "<xbrli:context id=\"C1\">" + entity + period + "</xbrli:context>"
         "<xbrli:context id=\"C2\">" + entity + period +
         R"(<xbrli:scenario><xbrldi:explicitMember dimension="dem:CounterpartyAxis">dem:P1)"
         "</xbrldi:explicitMember></xbrli:scenario></xbrli:context>"
         R"(<xbrli:unit id="RUB"><xbrli:measure>iso4217:RUB</xbrli:measure></xbrli:unit>)"
         "<dem:CompanyName contextRef=\"C1\">" + company + "</dem:CompanyName>"
         "<dem:Cash contextRef=\"C1\" unitRef=\"RUB\" decimals=\"0\">" + std::to_string(cash) +
         "</dem:Cash>"
         "<dem:ReceivableAmount contextRef=\"C2\" unitRef=\"RUB\" decimals=\"0\">70"
         "</dem:ReceivableAmount></xbrli:xbrl>";
}

class ShellEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (RealRuntimeLibrary().empty()) GTEST_SKIP() << "this build has no XBRL runtime";
    if (TLockServerProcess::Program().empty()) GTEST_SKIP() << "this build has no lock server";
    CreateVirtFileSystem();
    TRuntimeModulesOptions& options = modulesOptions_;
    ASSERT_EQ(DemoRuntimeModules(folders_ / "program", folders_.Scratch(), options), "");
    // The runtime of this process keeps its backups in the scratch folder.
    TStringList ini;
    ini.Add("[backups]");
    ini.Add("path=" + (folders_ / "backups"));
    ini.SaveToFile(BackupSettingsFileName());
    server_.ExtraArgs.insert(server_.ExtraArgs.end(), {"--backups", folders_ / "server-backups"});
    std::string error;
    ASSERT_TRUE(server_.Start(0, error)) << error;

    ASSERT_EQ(StartRuntimeModules(options), "");
    started_ = true;
    TStructureHooks hooks = Structure().Hooks();
    hooks.Pause = [](int) {};
    hooks.ReadUserRegistry = [](const std::string&, const std::string&, std::string&) {
      return false;
    };
    Structure().SetHooks(hooks);
    SetMessageHook([this](void*, const std::string& text, const std::string& caption,
                          unsigned flags) {
      messages_.push_back(caption + "|" + text);
      // Confirms a replacement; never chooses to stop the program.
      const unsigned buttons = flags & 0x0F;
      return buttons == kMbYesNo ? kIdNo : kIdOk;
    });

    local_ = folders_ / "data";
    Structure().SetDataPath(local_);
    Structure().SetOgrn(kOgrn);
    Structure().SetPeriodCaption(kQuarter);
    WaitForFacade();
    client_ = TLockServerProcess::NewClient();
    Put(local_, kAnnual, InstanceXml("ООО Ромашка", "2024-12-31", 250), "ann");
    Put(local_, kQuarter, InstanceXml("ООО Ромашка", "2025-03-31", 310), "bob");
  }
  void TearDown() override {
    client_.reset();
    if (started_) StopRuntimeModules();
    SetMessageHook({});
  }

  void WaitForFacade() {
    ASSERT_NE(Proxy(), nullptr);
    ASSERT_EQ(Proxy()->WaitForStartup(30s), TStartupState::Ready) << Structure().StatusText();
  }

  // The data of other periods is looked for under root, the product's data
  // root in the user's settings; the façade starts anew to find it.
  void FindOtherPeriodsUnder(const std::string& root) {
    TStructureHooks hooks = Structure().Hooks();
    hooks.ReadUserRegistry = [root](const std::string& key, const std::string& name,
                                    std::string& value) {
      if (key != "Software\\Morvanel\\xbrlReports\\demo" || name != "DataPath") return false;
      value = root;
      return true;
    };
    Structure().SetHooks(hooks);
    Structure().Reconnect();
    WaitForFacade();
  }

  std::string Place(const std::string& root, const std::string& caption) {
    return Structure().GetDataFileName(root, caption);
  }

  void Put(const std::string& root, const std::string& caption, const std::string& xml,
           const std::string& user) {
    TMemoryStream instance;
    Fill(instance, xml);
    ASSERT_TRUE(client_->PutXbrl("", instance, nullptr, Place(root, caption)));
    ASSERT_TRUE(client_->SetInstanceInfo("BAL", "user", user, Place(root, caption)));
  }

  // Every fact and the instance information of a period's place.
  std::string Contents(const std::string& root, const std::string& caption) {
    TMemoryStream output;
    EXPECT_TRUE(
        client_->GetOutXbrl(output, nullptr, false, false, "demo.xsd", Place(root, caption)));
    TStringList infos;
    EXPECT_TRUE(client_->GetInstanceInfos(infos, "user", Place(root, caption)));
    return Text(output) + "\n" + infos.Text();
  }
  std::string AllContents(const std::string& root) {
    return Contents(root, kAnnual) + Contents(root, kQuarter);
  }

  TClientFolders folders_;
  // A test's fixture may set further options of both before SetUp.
  TRuntimeModulesOptions modulesOptions_;
  TLockServerProcess server_{folders_ / "server"};
  bool started_ = false;
  std::string local_;
  std::unique_ptr<TtarqXBRLServer> client_;
  std::vector<std::string> messages_;
};

}  // namespace tarq::testing
