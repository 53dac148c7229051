// A data place of the package's tests in a folder of the test, and a log
// that keeps its lines.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "app/package/preparepackage.h"
#include "core/instance.h"
#include "platform/streams.h"
#include "platform/stringlist.h"
#include "platform/xmldom.h"
#include "tests/plugins/packagefiles.h"

namespace tarq::test {

namespace fs = std::filesystem;

// A data place of the test: its folder, what validation answers, the
// instance of all models, the facts of each model, and the files it gives.
class TFakeData : public IPackageData {
 public:
  std::string Folder;
  std::string PeriodValue = "31.12.2024";
  bool TwoSigns = false;
  std::vector<std::string> ValidationErrors;
  std::string AllModels = "<xbrl>все модели</xbrl>";
  bool RefuseCommands = false;
  std::map<std::string, std::string> ModelFacts;
  // The configuration whose menu sets the window shows.
  TXmlDocument Structure;
  // The files the data place was asked to store.
  int Writes = 0;

  std::string GetPrefix() override { return "demo"; }
  std::string GetOgrn() override { return "1027700000001"; }
  TXmlNode GetMenuSet() override {
    return Structure.DocumentElement() ? Structure.SelectSingleNode("/root/set") : TXmlNode();
  }
  std::string GetSchema() override { return "http://www.tarq.example/demo.xsd"; }
  std::string GetPeriodValue() override { return PeriodValue; }
  bool HasTwoSigns() override { return TwoSigns; }
  std::string DataFolder() override { return Folder + "/"; }
  bool Validate(TStringList& lines) override {
    for (const std::string& line : ValidationErrors) lines.Add(line);
    return true;
  }
  bool GetOutXbrl(TStream& stream) override {
    if (RefuseCommands) return false;
    stream.WriteBuffer(AllModels.data(), static_cast<int64_t>(AllModels.size()));
    return true;
  }
  bool FileExists(const std::string& file) override { return fs::exists(file); }
  bool GetStrings(const std::string& file, TStringList& lines) override {
    lines.SetText(ReadAll(file));
    return true;
  }
  bool GetStream(const std::string& file, TStream& stream) override {
    if (RefuseCommands) return false;
    const std::string bytes = ReadAll(file);
    stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    return true;
  }
  bool PutStream(const std::string& file, TStream& stream) override {
    if (RefuseCommands) return false;
    ++Writes;
    std::string bytes(static_cast<size_t>(stream.Size()), '\0');
    stream.SetPosition(0);
    stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    WriteAll(file, bytes);
    return true;
  }
  bool GetXbrl(const std::string& modelKey, TInstance& instance, int32_t version) override {
    const auto found = ModelFacts.find(modelKey);
    if (found == ModelFacts.end()) return false;
    TMemoryStream stream;
    stream.WriteBuffer(found->second.data(), static_cast<int64_t>(found->second.size()));
    stream.SetPosition(0);
    instance.LoadFromStream(stream, version);
    return true;
  }
  bool GetFileToTemp(const std::string& file, const std::string& target) override {
    fs::copy_file(file, target, fs::copy_options::overwrite_existing);
    return true;
  }
  std::string ServerError() override { return RefuseCommands ? "Команда отклонена" : ""; }
};

class TFakeLog : public IPrepareLog {
 public:
  void Clear() override { lines.clear(); }
  void Add(const std::string& line) override { lines.push_back(line); }
  void BringToFront() override { ++fronts; }
  // The texts without their times; every line must have one.
  std::vector<std::string> Texts() const {
    static const std::regex timed("^\\d\\d\\.\\d\\d\\.\\d{4}( \\d{1,2}:\\d\\d:\\d\\d)?\\t");
    std::vector<std::string> texts;
    for (const std::string& line : lines) {
      std::smatch match;
      const bool timedLine = std::regex_search(line, match, timed);
      EXPECT_TRUE(timedLine) << line;
      texts.push_back(timedLine ? match.suffix().str() : line);
    }
    return texts;
  }
  std::vector<std::string> lines;
  int fronts = 0;
};

}  // namespace tarq::test
