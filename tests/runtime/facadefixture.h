// What the tests of the runtime façade share: a small configuration of their
// own, a configuration and data folders in a scratch folder, the registry of
// the user as a map, a log of the status texts the façade shows, and a façade
// started with short waits.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/folders.h"
#include "core/instance.h"
#include "core/virtfilesystem.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "runtime/facade.h"
#include "runtime/inifile.h"
#include "runtime/reportforms.h"
#include "runtime/structure.h"
#include "runtime/taxisrelations.h"
#include "tests/runtime/clientfolders.h"
#include "tests/runtime/configfolder.h"
#include "tests/runtime/e2esamples.h"

namespace tarq::testing {

using namespace std::chrono_literals;

// Loads the instance from its XML text.
inline void LoadInstance(TInstance& instance, const std::string& xml) {
  TMemoryStream stream;
  stream.WriteBuffer(xml.data(), static_cast<int64_t>(xml.size()));
  stream.SetPosition(0);
  instance.LoadFromStream(stream, 0);
}

// The status texts of the start-up steps.
namespace statustexts {
constexpr char kStatusRuntimeVersion[] = "Получение информации о версии библиотеки XBRL сервера";
constexpr char kStatusRuntimeUpgrade[] = "Обновление библиотеки XBRL сервера";
constexpr char kStatusBusy[] = "Файл базы данных занят другим процессом";
constexpr char kStatusTransfers[] = "Определение доступных источников для загрузки данных";
constexpr char kStatusDictionaries[] = "Обновление справочников";
constexpr char kStatusTaxonomyCheck[] = "Проверка актуальности таксономии на сервере";
constexpr char kStatusTaxonomyUpload[] = "Загрузка актуальной версии таксономии на сервер";
constexpr char kStatusSettings[] = "Загрузка настроек моделей";
}  // namespace statustexts

// The status texts in the order the façade showed them.
class TStatusLog {
 public:
  void Add(const std::string& text) {
    std::lock_guard lock(mutex_);
    lines_.push_back(text);
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }
  std::vector<std::string> Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // The lines with every run of equal lines cut to one.
  std::vector<std::string> Steps() const {
    std::vector<std::string> steps;
    for (const std::string& line : Lines())
      if (steps.empty() || steps.back() != line) steps.push_back(line);
    return steps;
  }
  size_t Count(const std::string& text) const {
    size_t n = 0;
    for (const std::string& line : Lines()) n += line == text ? 1 : 0;
    return n;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// A settings file that counts its write-backs and fails the first ones it
// is told to.
class TFakeSettings : public IModelSettingsFile {
 public:
  TFakeSettings(std::atomic<int>& writes, std::atomic<int>& failures)
      : writes_(writes), failures_(failures) {}
  void UpdateFile() override {
    if (failures_.load() > 0) {
      --failures_;
      throw Exception("Файл настроек занят");
    }
    ++writes_;
  }

 private:
  std::atomic<int>& writes_;
  std::atomic<int>& failures_;
};

// The user's registry: (key, value name) -> value.
using TRegistry = std::map<std::pair<std::string, std::string>, std::string>;

// The working context and configuration of the façade under test; a façade
// made here must be freed before the fixture goes.
class FacadeFixture : public ::testing::Test {
 protected:
  void SetUp() override { CreateVirtFileSystem(); }
  void TearDown() override {
    FreeTaxisRelations();
    SetTaxisRelationsFactory({});
  }

  // Loads the configuration of folder (with "morvanel" among the arguments
  // in configurator mode) and sets organisation, period and data root.
  void LoadConfiguration(const std::string& folder, const std::string& period,
                         const std::string& dataPath, bool configurator = false) {
    TStructureOptions options = ConfigurationOptions(folder, folders_.Scratch());
    if (configurator) options.Arguments.push_back("morvanel");
    configuration_ = std::make_unique<TStructure>(options);
    TStructureHooks hooks;
    hooks.Pause = [](int) {};
    hooks.ReadIniFile = ReadIniFile;
    hooks.ReadUserRegistry = RegistryReader();
    configuration_->SetHooks(hooks);
    // The data root first: a context complete with the default root would
    // reconnect there.
    configuration_->SetDataPath(dataPath);
    configuration_->SetOgrn("1027700000001");
    configuration_->SetPeriodCaption(period);
  }

  // Reads registry_.
  std::function<bool(const std::string&, const std::string&, std::string&)> RegistryReader() {
    return [this](const std::string& key, const std::string& name, std::string& value) {
      const auto found = registry_.find({key, name});
      if (found == registry_.end()) return false;
      value = found->second;
      return true;
    };
  }

  // Short waits, the log of status texts, and the fixture's registry of
  // windows and dictionaries.
  TFacadeOptions Options() {
    TFacadeOptions options;
    options.Timings.StartPause = 1ms;
    options.Timings.BusyPause = 5ms;
    options.Timings.RefreshInterval = 50ms;
    options.Timings.IdleStep = 1ms;
    options.ReportForms = &forms_;
    options.Dictionaries = &dictionaries_;
    options.DictionaryKeys = &dictionaryKeys_;
    options.ProgramFile = folders_ / "program/tarqReports";
    options.StatusObserver = [this](const std::string& text) { statuses_.Add(text); };
    return options;
  }

  // Settings files that count their write-backs in writes_ (failing while
  // failures_ is above 0); the files opened are kept as "file (place)".
  TFacadeOptions WithSettings(TFacadeOptions options) {
    options.OpenModelSettings = [this](TProxy&, const std::string& file,
                                       TModelSettingsPlace place) {
      std::lock_guard lock(openedMutex_);
      opened_.push_back(file +
                        (place == TModelSettingsPlace::Local ? " (local)" : " (data place)"));
      return std::make_unique<TFakeSettings>(writes_, failures_);
    };
    return options;
  }
  std::vector<std::string> Opened() {
    std::lock_guard lock(openedMutex_);
    return opened_;
  }

  std::vector<std::string> TransferSources() const {
    TStringList list;
    forms_.GetTransferSources(list);
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
    return lines;
  }

  TClientFolders folders_;
  std::unique_ptr<TStructure> configuration_;
  TRegistry registry_;
  TReportForms forms_;
  TMHashTree dictionaries_;
  TMHashTree dictionaryKeys_;
  TStatusLog statuses_;
  std::mutex openedMutex_;
  std::vector<std::string> opened_;
  std::atomic<int> writes_{0};
  std::atomic<int> failures_{0};
};

}  // namespace tarq::testing
