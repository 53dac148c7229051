// The progress records of a real validation run: the demo library and a
// balance sheet whose total does not add up go into a data place of a
// scratch folder, and the XBRL runtime library of this build, loaded as the
// program loads it, checks every role of the library.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/folders.h"
#include "platform/stringlist.h"
#include "platform/sysutils.h"
#include "runtime/runtimelib.h"
#include "runtime/xbrlserver.h"
#include "tests/runtime/clientfolders.h"
#include "tests/runtime/realruntime.h"

namespace tarq::test {

inline constexpr char kDemoRoles[] =
    "Бухгалтерский баланс\r\nОтчет о финансовых результатах\r\nРасшифровка дебиторской задолженности";

// Facts of the demo concepts: concept, instant date, value.
inline std::string DemoInstance() {
  const std::vector<std::array<const char*, 3>> facts = {
      {"dem:CompanyName", "2024-12-31", "ООО «Ромашка» & сыновья"},
      {"dem:FixedAssets", "2024-12-31", "1000"},
      {"dem:Inventories", "2024-12-31", "300"},
      {"dem:Receivables", "2024-12-31", "100"},
      {"dem:Cash", "2024-12-31", "250"},
      {"dem:TotalAssets", "2024-12-31", "1600"},
      {"dem:Equity", "2024-12-31", "900"},
      {"dem:Equity", "2023-12-31", "700"},
  };
  std::string xml =
      R"(<xbrli:xbrl xmlns:xbrli="http://www.xbrl.org/2003/instance" )"
      R"(xmlns:iso4217="http://www.xbrl.org/2003/iso4217" xmlns:dem="http://www.tarq.example/xbrl/demo">)"
      R"(<xbrli:unit id="RUB"><xbrli:measure>iso4217:RUB</xbrli:measure></xbrli:unit>)";
  for (size_t i = 0; i < facts.size(); ++i)
    xml += "<xbrli:context id=\"C" + std::to_string(i) +
           R"("><xbrli:entity><xbrli:identifier scheme="http://www.cbr.ru">1027700000001</xbrli:identifier>)"
           "</xbrli:entity><xbrli:period><xbrli:instant>" + facts[i][1] +
           "</xbrli:instant></xbrli:period></xbrli:context>";
  for (size_t i = 0; i < facts.size(); ++i) {
    const bool text = i == 0;
    std::string value = facts[i][2];
    if (text) value = "ООО «Ромашка» &amp; сыновья";
    xml += std::string("<") + facts[i][0] + " contextRef=\"C" + std::to_string(i) + "\"" +
           (text ? "" : R"( unitRef="RUB" decimals="0")") + ">" + value + "</" + facts[i][0] + ">";
  }
  return xml + "</xbrli:xbrl>";
}

// Every record of the run, the closing empty line left out; empty when this
// build has no runtime library.
inline std::vector<std::string> DemoValidationRecords(const std::string& folder) {
  if (testing::RealRuntimeLibrary().empty()) return {};
  EXPECT_EQ(testing::LoadRealRuntimeFrom(folder + "/program"), "");
  std::vector<std::string> records;
  {
    TtarqXBRLServer server;
    const std::string place = folder + "/data/1027700000001/2024-12-31/rep/data.xbrldb";
    ForceDirs(ExtractFilePath(place));
    TMemoryStream text;
    const std::string lib =
        testing::ReadFile(std::string(TARQ_TEST_DATA) + "/../../demo/demo.lib").value_or("");
    text.WriteBuffer(lib.data(), static_cast<int64_t>(lib.size()));
    EXPECT_TRUE(server.UpgradePbc("demo.lib", "1.0", text, place));
    const std::string instance = DemoInstance();
    TMemoryStream xml;
    xml.WriteBuffer(instance.data(), static_cast<int64_t>(instance.size()));
    EXPECT_TRUE(server.PutXbrl("", xml, nullptr, place));
    int32_t job = 0;
    EXPECT_TRUE(server.RunTests(job, kDemoRoles, 5, 120, "demo.lib", place));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
      TStringList lines;
      EXPECT_TRUE(server.GetTestsProgress(lines, job, place));
      for (int i = 0; i < lines.Count() && !ended; ++i) {
        if (lines[i].empty())
          ended = true;
        else
          records.push_back(lines[i]);
      }
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(ended) << "the validation job did not end";
    server.CancelTests(job, place);
  }
  UnloadRuntime();
  return records;
}

}  // namespace tarq::test
