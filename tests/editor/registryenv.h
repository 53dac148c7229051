// The registry of report windows on the demo configuration against the real
// XBRL runtime: the runtime library loaded as the program loads it, a façade
// started for "2024 год" (unless a test chooses another period) whose every command is noted on its way (with the
// token and last-block flag of PUT_MODEL_FACTS and the key of LOCK and
// UNLOCK), and report parts of a fake that notes what the registry asks of
// them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/tarqrecords.h"
#include "platform/exceptions.h"
#include "editor/reportforms.h"
#include "grid/screencanvas.h"
#include "platform/streams.h"
#include "runtime/cmdclient.h"
#include "tests/editor/fakepart.h"
#include "tests/platform/recordingcanvas.h"
#include "tests/runtime/realruntime.h"

namespace tarq::test {

using namespace std::chrono_literals;

// The commands of one client, each as its name and what tells it apart:
// "LOCK $BAL", "PUT_MODEL_FACTS RCV last=0", "SET_INSTANCE_INFO FIN user".
class TNotingClient : public TCmdClient {
 public:
  explicit TNotingClient(TtarqXBRLServer& server) : TCmdClient("tarqXBRLRuntime_32", &server) {}

  // The count-th command named name from now on (1 the next) fails as a
  // runtime error would, unsent.
  void FailAt(const std::string& name, int count) {
    std::lock_guard lock(mutex_);
    failName_ = name;
    failCount_ = count;
  }

  std::unique_ptr<TArgsReader> SendCommand(std::unique_ptr<TArgsWriter> writer,
                                           bool keepReader) override {
    {
      std::lock_guard lock(mutex_);
      if (writer->Name == failName_ && --failCount_ == 0) {
        failName_.clear();
        throw Exception("Сбой команды " + writer->Name);
      }
    }
    std::string line = writer->Name;
    TMemoryStream& body = writer->FinishBody();
    TtarqReader reader(body);
    if (writer->Name.rfind('^', 0) != 0) reader.ReadString();  // the place
    if (writer->Name == "LOCK" || writer->Name == "UNLOCK" || writer->Name == "DELETE_MODEL_FACTS") {
      line += " " + reader.ReadString();
    } else if (writer->Name == "SET_INSTANCE_INFO") {
      line += " " + reader.ReadString();
      line += " " + reader.ReadString();
    } else if (writer->Name == "PUT_MODEL_FACTS") {
      line += " " + reader.ReadString();
      TMemoryStream block;
      reader.ReadStream(block);
      reader.ReadInteger();
      line += reader.ReadBoolean() ? " last=1" : " last=0";
    }
    body.SetPosition(0);
    TAnswer answer;
    {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
      answer = answer_;
    }
    if (answer)
      if (std::unique_ptr<TArgsReader> reader = answer(writer->Name)) return reader;
    return TCmdClient::SendCommand(std::move(writer), keepReader);
  }

  // Answers the commands it has an answer for in place of the runtime
  // (null: the runtime answers); empty: the runtime answers all.
  using TAnswer = std::function<std::unique_ptr<TArgsReader>(const std::string& name)>;
  void SetAnswer(TAnswer answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }

  // The commands noted since the last call whose names start with one of
  // the prefixes (all when none are given).
  std::vector<std::string> Take(const std::vector<std::string>& prefixes = {}) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> taken;
    for (const std::string& line : lines_) {
      bool wanted = prefixes.empty();
      for (const std::string& prefix : prefixes) wanted = wanted || line.rfind(prefix, 0) == 0;
      if (wanted) taken.push_back(line);
    }
    lines_.clear();
    return taken;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
  TAnswer answer_;
  std::string failName_;
  int failCount_ = 0;
};

class RegistryEnvironment : public testing::RealRuntimeFixture {
 protected:
  void SetUp() override {
    RealRuntimeFixture::SetUp();
    if (!Ready()) return;
    // Grids measure their rows' texts.
    SetScreenCanvasMaker([] { return std::make_unique<TRecordingCanvas>(); });
    LoadConfiguration(ConfigurationFolder(), PeriodCaption(), folders_ / "data");
    TFacadeOptions options = RealOptions();
    options.Server.MakeLocalClient = [this](TtarqXBRLServer& server) {
      auto client = std::make_unique<TNotingClient>(server);
      client_ = client.get();
      return client;
    };
    StartFacade(options);
    if (!Ready()) return;
    registry_ = std::make_unique<TEditorReportForms>([this] { return facade_.get(); });
    oldFactory_ = SetReportPartFactory([this] {
      auto part = std::make_unique<TFakePart>(parts_);
      made_.push_back(part.get());
      return part;
    });
  }
  void TearDown() override {
    registry_.reset();
    SetReportPartFactory(oldFactory_);
    SetRelatedFormsSource({});
    RealRuntimeFixture::TearDown();
    SetScreenCanvasMaker(nullptr);
  }

  // The place holds count debtors of the year's end, each with a tax id and
  // an amount owed.
  void PutDebtors(int count) {
    std::vector<std::pair<int, int>> debtors;
    for (int i = 1; i <= count; ++i) debtors.emplace_back(i, i * 10);
    PutDebtors(debtors);
  }
  // The place holds these debtors, each "Дебитор " 1000 + its number, with
  // the amount given.
  void PutDebtors(const std::vector<std::pair<int, int>>& debtors) {
    const std::string entity = configuration_->GetEntityIdentifier();
    const size_t hash = entity.find('#');
    const std::string identifier = "<xbrli:entity><xbrli:identifier scheme=\"" + entity.substr(0, hash) + "\">" +
                                   entity.substr(hash + 1) + "</xbrli:identifier></xbrli:entity>";
    std::string xml =
        R"(<xbrli:xbrl xmlns:xbrli="http://www.xbrl.org/2003/instance" xmlns:xbrldi="http://xbrl.org/2006/xbrldi" )"
        R"(xmlns:iso4217="http://www.xbrl.org/2003/iso4217" xmlns:dem="http://www.tarq.example/xbrl/demo">)"
        R"(<xbrli:unit id="RUB"><xbrli:measure>iso4217:RUB</xbrli:measure></xbrli:unit>)";
    for (const auto& [i, amount] : debtors) {
      const std::string id = "D" + std::to_string(i);
      xml += "<xbrli:context id=\"" + id + "\">" + identifier +
             "<xbrli:period><xbrli:instant>2024-12-31</xbrli:instant></xbrli:period><xbrli:scenario>"
             "<xbrldi:typedMember dimension=\"dem:CounterpartyAxis\"><dem:CounterpartyName>Дебитор " +
             std::to_string(1000 + i) + "</dem:CounterpartyName></xbrldi:typedMember></xbrli:scenario></xbrli:context>";
      xml += "<dem:CounterpartyTaxId contextRef=\"" + id + "\">" + std::to_string(7700000000 + i) +
             "</dem:CounterpartyTaxId>";
      xml += "<dem:ReceivableAmount contextRef=\"" + id + "\" unitRef=\"RUB\" decimals=\"0\">" +
             std::to_string(amount) + "</dem:ReceivableAmount>";
    }
    xml += "</xbrli:xbrl>";
    TMemoryStream stream;
    stream.WriteBuffer(xml.data(), static_cast<int64_t>(xml.size()));
    stream.SetPosition(0);
    ASSERT_TRUE(facade_->Server().PutXbrl("", stream, nullptr, configuration_->GetDataFileName()));
  }

  // The configuration the façade starts on, and its period.
  virtual std::string ConfigurationFolder() { return testing::DemoFolder(); }
  virtual std::string PeriodCaption() { return "2024 год"; }

  std::vector<std::string> Commands(const std::vector<std::string>& prefixes = {}) {
    return client_ != nullptr ? client_->Take(prefixes) : std::vector<std::string>{};
  }

  TNotingClient* client_ = nullptr;
  std::unique_ptr<TEditorReportForms> registry_;
  TPartLog parts_;
  // Every part the factory made, in order (freed ones included).
  std::vector<TFakePart*> made_;
  TReportPartFactory oldFactory_;
};

}  // namespace tarq::test
