// What the tests of the program's entry share: the real XBRL runtime put
// into a scratch program folder, the demo configuration, the user's settings
// store and the command client's files in scratch folders, and the options
// that start the process-wide objects on them.
#pragma once

#include <stdexcept>

#include <gtest/gtest.h>

#include <string>

#include "app/programentry.h"
#include "platform/settingsstore.h"
#include "runtime/runtimelib.h"
#include "tests/runtime/clientfolders.h"
#include "tests/runtime/configfolder.h"
#include "tests/runtime/realruntime.h"

namespace tarq::testing {

inline constexpr char kDemoOgrn[] = "1234567890123";
inline constexpr char kDemoAnnual[] = "2024 год";

class TProgramEnv {
 public:
  // False when this build has no runtime to run on. A runtime the build has
  // that does not load is a fault, not a reason to skip.
  bool Prepare() {
    if (RealRuntimeLibrary().empty()) return false;
    options_.UnpackPayload = false;
    const std::string error = DemoRuntimeModules(folders_ / "program", folders_.Scratch(), options_.Runtime);
    if (!error.empty()) throw std::runtime_error("The XBRL runtime of this build does not load: " + error);
    return true;
  }

  const TProgramOptions& Options() const { return options_; }
  TProgramOptions& Options() { return options_; }
  std::string DataRoot() const { return folders_ / "data"; }
  std::string operator/(const std::string& name) const { return folders_ / name; }
  // The store the main window keeps its settings in.
  TSettingsStore& Store() { return store_; }

  // Stores a complete choice of organisation, period and the scratch data
  // root under the demo's prefix.
  void StoreDemoChoice() {
    TMainSettings settings;
    settings.Ogrn = kDemoOgrn;
    settings.PeriodCaption = kDemoAnnual;
    settings.DataPath = DataRoot();
    WriteMainSettings(store_, "demo", settings);
  }

 private:
  TClientFolders folders_;
  TProgramOptions options_;
  TSettingsStore store_{folders_ / "registry.ini"};
};

}  // namespace tarq::testing
