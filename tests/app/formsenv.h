// What the tests of the export and print windows share: a copy of the demo
// configuration with a header form "title.xmlm" that the configuration's
// defaults put above the balance sheet, the real XBRL runtime with a façade
// on "2024 год", the year's facts stored (the debtors' form stays empty),
// a registry of report windows over that façade, and the messages noted.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/output/formsoutput.h"
#include "editor/reportforms.h"
#include "grid/screencanvas.h"
#include "platform/codepage.h"
#include "platform/streams.h"
#include "runtime/messagehook.h"
#include "tests/platform/recordingcanvas.h"
#include "tests/runtime/realruntime.h"

namespace tarq::test {

// The header form: a title and the company's name at the report date.
inline constexpr char kTitleForm[] =
    R"(<?xml version="1.0" encoding="windows-1251"?>)"
    "\n"
    R"(<fastgrid from_col="1" to_col="2" from_row="1" to_row="2" row_height="24" col_width="64" )"
    R"(pixels_per_inch="96" page_width="0" page_height="0" version="1" )"
    R"(xmlns:dem="http://www.tarq.example/xbrl/demo">)"
    R"(<styles><style id="1" font_style="B"/><style id="2" itype="1"/></styles>)"
    R"(<cols><col id="1" width="300" prefix="1"/><col id="2" width="300" prefix="2"/></cols>)"
    R"(<rows><row id="1" prefix="T1"/><row id="2" prefix="T2"/></rows>)"
    R"(<cells><cell row="1" col="1" colspan="2" style="1">Титульный лист отчетности</cell>)"
    R"(<cell row="2" col="1">Организация (титул)</cell>)"
    R"(<cell row="2" col="2" style="2" concept="dem:CompanyName" period="@date" pt="instant"/>)"
    R"(</cells></fastgrid>)";

inline void WriteFile(const std::string& path, const std::string& bytes) {
  TFileStream file(path, fmCreate);
  file.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

inline std::string ReadFile(const std::string& path) {
  TFileStream file(path, fmOpenRead);
  std::string bytes(static_cast<size_t>(file.Size()), '\0');
  file.ReadBuffer(bytes.data(), file.Size());
  return bytes;
}

// What a program prints to its standard output (and errors); its exit
// code in status.
inline std::string RunCommand(const std::string& command, int& status) {
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    status = -1;
    return {};
  }
  std::string printed;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) printed.append(buffer, n);
  status = ::pclose(pipe);
  return printed;
}

class FormsEnvironment : public testing::RealRuntimeFixture {
 protected:
  void SetUp() override {
    RealRuntimeFixture::SetUp();
    if (!Ready()) return;
    // Grids measure their rows' texts.
    SetScreenCanvasMaker([] { return std::make_unique<TRecordingCanvas>(); });
    config_ = folders_ / "conf";
    std::filesystem::copy(testing::DemoFolder(), config_, std::filesystem::copy_options::recursive);
    std::filesystem::create_directories(config_ + "/headers_footers");
    WriteFile(config_ + "/headers_footers/title.xmlm", Utf8ToCp1251(kTitleForm));
    WriteFile(config_ + "/demo.ini", "[BAL]\r\ncustomHeader=title.xmlm\r\n");
    AdjustConfiguration(config_);
    LoadConfiguration(config_, "2024 год", folders_ / "data");
    StartFacade(RealOptions());
    if (!Ready()) return;
    registry_ = std::make_unique<TEditorReportForms>([this] { return facade_.get(); });
    PutFacts();
    oldHook_ = SetMessageHook([this](void*, const std::string& text, const std::string& caption, unsigned flags) {
      messages_.push_back(caption + "|" + text);
      return answer_ != 0 ? answer_ : (flags & 0x0F) == kMbOk ? kIdOk : kIdNo;
    });
  }
  void TearDown() override {
    SetMessageHook(oldHook_);
    registry_.reset();
    RealRuntimeFixture::TearDown();
    SetScreenCanvasMaker(nullptr);
  }

  // A test's own changes to the copy of the configuration.
  virtual void AdjustConfiguration(const std::string& /*folder*/) {}

  // The company, its legal form, its cash and its revenue of the year.
  void PutFacts() {
    const std::string entity = configuration_->GetEntityIdentifier();
    const size_t hash = entity.find('#');
    const std::string identifier = "<xbrli:entity><xbrli:identifier scheme=\"" + entity.substr(0, hash) + "\">" +
                                   entity.substr(hash + 1) + "</xbrli:identifier></xbrli:entity>";
    const std::string xml =
        R"(<xbrli:xbrl xmlns:xbrli="http://www.xbrl.org/2003/instance" )"
        R"(xmlns:iso4217="http://www.xbrl.org/2003/iso4217" xmlns:dem="http://www.tarq.example/xbrl/demo">)"
        R"(<xbrli:unit id="RUB"><xbrli:measure>iso4217:RUB</xbrli:measure></xbrli:unit>)"
        "<xbrli:context id=\"I\">" + identifier +
        "<xbrli:period><xbrli:instant>2024-12-31</xbrli:instant></xbrli:period></xbrli:context>"
        "<xbrli:context id=\"D\">" + identifier +
        "<xbrli:period><xbrli:startDate>2024-01-01</xbrli:startDate><xbrli:endDate>2024-12-31"
        "</xbrli:endDate></xbrli:period></xbrli:context>"
        "<dem:CompanyName contextRef=\"I\">ООО Ромашка</dem:CompanyName>"
        "<dem:LegalForm contextRef=\"I\">01</dem:LegalForm>"
        "<dem:Cash contextRef=\"I\" unitRef=\"RUB\" decimals=\"0\">1500400</dem:Cash>"
        "<dem:Revenue contextRef=\"D\" unitRef=\"RUB\" decimals=\"0\">987654</dem:Revenue>"
        "</xbrli:xbrl>";
    TMemoryStream stream;
    stream.WriteBuffer(xml.data(), static_cast<int64_t>(xml.size()));
    stream.SetPosition(0);
    ASSERT_TRUE(facade_->Server().PutXbrl("", stream, nullptr, configuration_->GetDataFileName()));
  }

  // The windows' services over the fixture's façade and registry; the
  // files and folders opened are noted.
  TFormsOutputServices Services() {
    TFormsOutputServices services;
    services.Facade = [this] { return facade_.get(); };
    services.Registry = [this] { return registry_.get(); };
    services.ValueDictionaries = &dictionaries_;
    services.Open = [this](const std::string& path, bool autoDelete) {
      opened_.push_back(path + (autoDelete ? " (deleted later)" : ""));
    };
    return services;
  }

  std::string config_;
  std::unique_ptr<TEditorReportForms> registry_;
  std::vector<std::string> messages_;
  std::vector<std::string> opened_;
  // The answer to questions (0: "Нет").
  int answer_ = 0;
  TMessageHook oldHook_;
};

}  // namespace tarq::test
