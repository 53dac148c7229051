// A validation of the demo configuration against the real XBRL runtime: the
// runtime library loaded as the program loads it, a façade started on the
// demo configuration for "2024 год", and the demo data place holding a year
// of accounts that breaks exactly two assertions of the demo library: the
// equity at the year's end is not last year's equity plus the year's net
// profit (DEM_BAL_EQUITY_ROLL), and the debtors listed do not add up to the
// receivables of the balance (DEM_RCV_TOTAL). Every RUN_TESTS request the
// façade sends is recorded on its way to the runtime.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/tarqrecords.h"
#include "platform/xmlpush.h"
#include "runtime/cmdclient.h"
#include "runtime/modelsettings.h"
#include "runtime/runtimelib.h"
#include "tests/runtime/facadefixture.h"
#include "tests/runtime/realruntime.h"

namespace tarq::test {

using namespace std::chrono_literals;

inline constexpr char kDemoRoleList[] =
    "Бухгалтерский баланс\r\nОтчет о финансовых результатах\r\nРасшифровка дебиторской задолженности";

// The items of one RUN_TESTS request, in the order they travel.
struct TRunTestsRequest {
  std::string Place;
  std::string Selection;
  int32_t Violations = 0;
  int32_t Seconds = 0;
  std::string Library;
};

// The in-process transport, noting every RUN_TESTS request it sends.
class TRecordingClient : public TCmdClient {
 public:
  explicit TRecordingClient(TtarqXBRLServer& server) : TCmdClient("tarqXBRLRuntime_32", &server) {}

  std::unique_ptr<TArgsReader> SendCommand(std::unique_ptr<TArgsWriter> writer,
                                           bool keepReader) override {
    if (writer->Name == "RUN_TESTS") {
      TMemoryStream& body = writer->FinishBody();
      TtarqReader reader(body);
      TRunTestsRequest request;
      request.Place = reader.ReadString();
      request.Selection = reader.ReadString();
      request.Violations = reader.ReadInteger();
      request.Seconds = reader.ReadInteger();
      request.Library = reader.ReadString();
      body.SetPosition(0);
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    return TCmdClient::SendCommand(std::move(writer), keepReader);
  }

  std::vector<TRunTestsRequest> Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<TRunTestsRequest> requests_;
};

// The demo data: a balance of two year ends, a year's income statement and
// two debtors. Every total adds up except the two named above.
inline std::string BrokenDemoInstance(const std::string& entity) {
  const size_t hash = entity.find('#');
  const std::string scheme = entity.substr(0, hash);
  const std::string id = entity.substr(hash + 1);
  auto context = [&](const std::string& name, const std::string& period, const std::string& debtor) {
    std::string xml = "<xbrli:context id=\"" + name + "\"><xbrli:entity><xbrli:identifier scheme=\"" +
                      scheme + "\">" + id + "</xbrli:identifier></xbrli:entity><xbrli:period>" + period +
                      "</xbrli:period>";
    if (!debtor.empty())
      xml += "<xbrli:scenario><xbrldi:typedMember dimension=\"dem:CounterpartyAxis\"><dem:CounterpartyName>" +
             debtor + "</dem:CounterpartyName></xbrldi:typedMember></xbrli:scenario>";
    return xml + "</xbrli:context>";
  };
  auto amount = [](const char* conceptName, const char* contextId, const char* value) {
    return std::string("<") + conceptName + " contextRef=\"" + contextId +
           "\" unitRef=\"RUB\" decimals=\"0\">" + value + "</" + conceptName + ">";
  };
  std::string xml =
      R"(<xbrli:xbrl xmlns:xbrli="http://www.xbrl.org/2003/instance" xmlns:xbrldi="http://xbrl.org/2006/xbrldi" )"
      R"(xmlns:iso4217="http://www.xbrl.org/2003/iso4217" xmlns:dem="http://www.tarq.example/xbrl/demo">)"
      R"(<xbrli:unit id="RUB"><xbrli:measure>iso4217:RUB</xbrli:measure></xbrli:unit>)";
  xml += context("I24", "<xbrli:instant>2024-12-31</xbrli:instant>", "");
  xml += context("I23", "<xbrli:instant>2023-12-31</xbrli:instant>", "");
  xml += context("Y24", "<xbrli:startDate>2024-01-01</xbrli:startDate><xbrli:endDate>2024-12-31</xbrli:endDate>", "");
  xml += context("DA", "<xbrli:instant>2024-12-31</xbrli:instant>", "ООО Альфа");
  xml += context("DB", "<xbrli:instant>2024-12-31</xbrli:instant>", "ООО Бета");
  xml += R"(<dem:CompanyName contextRef="I24">ООО «Ромашка»</dem:CompanyName>)";
  // 2024: assets 1650 = sources 1650; equity 950 where 700 + 200 was due.
  for (const auto& [conceptName, value] :
       std::vector<std::pair<const char*, const char*>>{{"dem:FixedAssets", "1000"}, {"dem:Inventories", "300"},
                                                        {"dem:Receivables", "100"}, {"dem:Cash", "250"},
                                                        {"dem:TotalAssets", "1650"}, {"dem:Equity", "950"},
                                                        {"dem:NoncurrentLiabilities", "300"},
                                                        {"dem:CurrentLiabilities", "400"},
                                                        {"dem:TotalEquityAndLiabilities", "1650"}})
    xml += amount(conceptName, "I24", value);
  for (const auto& [conceptName, value] :
       std::vector<std::pair<const char*, const char*>>{{"dem:FixedAssets", "800"}, {"dem:Inventories", "200"},
                                                        {"dem:Cash", "100"}, {"dem:TotalAssets", "1100"},
                                                        {"dem:Equity", "700"}, {"dem:NoncurrentLiabilities", "200"},
                                                        {"dem:CurrentLiabilities", "200"},
                                                        {"dem:TotalEquityAndLiabilities", "1100"}})
    xml += amount(conceptName, "I23", value);
  for (const auto& [conceptName, value] :
       std::vector<std::pair<const char*, const char*>>{{"dem:Revenue", "1000"}, {"dem:CostOfSales", "600"},
                                                        {"dem:GrossProfit", "400"}, {"dem:OtherIncome", "50"},
                                                        {"dem:OtherExpenses", "150"}, {"dem:IncomeTax", "100"},
                                                        {"dem:NetProfit", "200"}})
    xml += amount(conceptName, "Y24", value);
  // The debtors: 60 + 30, where the balance says 100.
  xml += amount("dem:ReceivableAmount", "DA", "60");
  xml += amount("dem:ReceivableAmount", "DB", "30");
  return xml + "</xbrli:xbrl>";
}

class ValidationEnvironment : public testing::RealRuntimeFixture {
 protected:
  void SetUp() override {
    RealRuntimeFixture::SetUp();
    if (!Ready()) return;
    LoadConfiguration(testing::DemoFolder(), "2024 год", folders_ / "data");
    TFacadeOptions options = RealOptions();
    options.Server.MakeLocalClient = [this](TtarqXBRLServer& server) {
      auto client = std::make_unique<TRecordingClient>(server);
      client_ = client.get();
      return client;
    };
    StartFacade(options);
    if (!Ready()) return;
    ASSERT_TRUE(Upload(BrokenDemoInstance(configuration_->GetEntityIdentifier()),
                       configuration_->GetDataFileName()));
  }

  bool Upload(const std::string& instance, const std::string& place) {
    TMemoryStream xml;
    xml.WriteBuffer(instance.data(), static_cast<int64_t>(instance.size()));
    xml.SetPosition(0);
    return facade_->Server().PutXbrl("", xml, nullptr, place);
  }

  // A user's own formula for the total of the balance, which holds.
  void AddUserFormula() {
    TStringList settings;
    settings.Add("defaultFormulas#dem:TotalAssets#@date=Своя формула");
    settings.Add("userFormulas#dem:TotalAssets#@date=dem:FixedAssets + dem:Inventories + dem:Receivables + dem:Cash");
    settings.Add("formulaTexts#dem:TotalAssets#@date=Итого активы\\r\\nпо строкам баланса");
    WriteModelSettings(*facade_, "BAL", settings);
  }

  std::vector<TRunTestsRequest> Requests() const {
    return client_ != nullptr ? client_->Requests() : std::vector<TRunTestsRequest>{};
  }

  TRecordingClient* client_ = nullptr;
};

// Occurrences of part in text.
inline size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

}  // namespace tarq::test
