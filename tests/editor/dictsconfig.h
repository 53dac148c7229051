// A small configuration for the model-settings dialogs, made in a scratch
// folder: the demo's balance sheet (list "OPF", also its import form) and
// income statement (no list), a form of debts whose list serves an open
// axis and a concept and has an item without a key, the demo's value
// dictionaries as the shipped ones, and a data root of its own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/virtfilesystem.h"
#include "grid/screencanvas.h"
#include "runtime/structure.h"
#include "tests/core/scratchfolder.h"
#include "tests/platform/recordingcanvas.h"
#include "tests/runtime/configfolder.h"

namespace tarq::test {

inline std::string ReadBytes(const std::string& path) {
  return testing::ReadFile(path).value_or("<missing>");
}

class ScratchDir {
 public:
  std::string File(const std::string& name) const { return scratch_ / name; }
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string path = File(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    testing::WriteFile(path, bytes);
    return path;
  }
  const std::string& Path() const { return scratch_.Path(); }

 private:
  testing::ScratchFolder scratch_;
};

inline constexpr char kDictsStructure[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<root>
  <prefix>tst</prefix>
  <set id="1">
    <menu>
      <item caption="Отчетность">
        <form key="FIN" caption="Финансы">
          <page key="BAL" xmlm="forms\bal.xmlm" xmlm_import="forms/bal.xmlm" caption="Баланс"/>
          <page key="PNL" xmlm="forms/pnl.xmlm" caption="Прибыль"/>
        </form>
        <form key="DEB" xmlm="forms/debts.xmlm" caption="Долги"/>
      </item>
      <item caption="Пусто">
        <form key="X" xmlm="forms/pnl.xmlm" caption="Без списков"/>
      </item>
    </menu>
  </set>
</root>
)";

inline constexpr char kDebtsForm[] =
    "<fastgrid><cells>"
    "<cell row=\"1\" col=\"1\" list=\"KIND\" list_cap=\"Вид\" taxis_1=\"dem:Axis\"/>"
    "<cell row=\"1\" col=\"2\" list=\"KIND\" list_cap=\"Вид долга\" concept=\"dem:Kind\"/>"
    "</cells><lists><list id=\"KIND\"><item>A=Аванс</item><item>без ключа</item>"
    "<item>B=Заем</item></list></lists></fastgrid>";

class DictsConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateVirtFileSystem();
    SetScreenCanvasMaker([] { return std::make_unique<TRecordingCanvas>(); });
    const std::string demo = testing::DemoFolder();
    dir.Write("config/structure.xml", kDictsStructure);
    for (const char* form : {"bal.xmlm", "pnl.xmlm"})
      dir.Write(std::string("config/forms/") + form, ReadBytes(demo + "/forms/" + form));
    dir.Write("config/forms/debts.xmlm", kDebtsForm);
    dir.Write("config/tst.dicts", ReadBytes(demo + "/demo.dicts"));
    dir.Write("config/tst.fdicts", ReadBytes(demo + "/demo.fdicts"));
    folder = dir.File("config");
    LoadConfiguration(false);
  }

  void TearDown() override {
    configuration.reset();
    FreeVirtFileSystem();
    SetScreenCanvasMaker(nullptr);
  }

  // Configurator mode edits the configuration's own files.
  void LoadConfiguration(bool configurator) {
    TStructureOptions options = testing::ConfigurationOptions(folder, scratch);
    if (configurator) options.Arguments.push_back("morvanel");
    configuration = std::make_unique<TStructure>(options);
    configuration->SetDataPath(dir.File("data"));
  }

  std::string UserFile(const std::string& extension) const {
    return dir.File("data/preferences/tst" + extension);
  }

  ScratchDir dir;
  testing::ScratchFolder scratch;
  std::string folder;
  std::unique_ptr<TStructure> configuration;
};

}  // namespace tarq::test
