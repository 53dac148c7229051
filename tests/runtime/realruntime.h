// The XBRL runtime library of this build, for the tests that load it the way
// the program does, and its container packed once per test process; the
// set-up the end-to-end tests on the demo configuration share.
#pragma once

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "core/folders.h"
#include "platform/streams.h"
#include "platform/xmlpush.h"
#include "runtime/facade.h"
#include "runtime/modelsettings.h"
#include "runtime/modules.h"
#include "runtime/runtimecontainer.h"
#include "runtime/runtimelib.h"
#include "tests/runtime/clientfolders.h"
#include "tests/runtime/configfolder.h"
#include "tests/runtime/facadefixture.h"

namespace tarq::testing {

inline constexpr char kRealRuntimeVersion[] = "9.9";

inline bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The library's path; empty when this build has no runtime target at all.
// A build that has the target but not the file is a fault of the build.
inline std::string RealRuntimeLibrary() {
  const std::string folder = std::string(TARQ_BINARY_DIR) + "/xbrlruntime";
  const std::string library = folder + "/tarqXBRLRuntime.so";
  if (Exists(library)) return library;
  if (Exists(folder + "/CMakeFiles/tarqXBRLRuntime.dir"))
    throw std::runtime_error("Build the target tarqXBRLRuntime before these tests: " + library);
  return {};
}

// Puts the library into the folder program (made when missing) and loads it
// the way a program in that folder would; LoadRuntime's error text.
inline std::string LoadRealRuntimeFrom(const std::string& program) {
  ForceDirs(program);
  std::filesystem::copy_file(RealRuntimeLibrary(), program + "/tarqXBRLRuntime.so",
                             std::filesystem::copy_options::overwrite_existing);
  TRuntimeLoadOptions load;
  load.ProgramFile = program + "/tarqReports";
  load.PayloadFolder = "";
  return LoadRuntime(load);
}

// The container of the library, version kRealRuntimeVersion.
inline const std::string& RealRuntimeContainer() {
  static const std::string bytes = [] {
    TFileStream library(RealRuntimeLibrary(), fmOpenRead);
    TMemoryStream container;
    WriteRuntimeContainer(library, kRealRuntimeVersion, container);
    return std::string(static_cast<const char*>(container.Memory()), container.Size());
  }();
  return bytes;
}

// The runtime layer's modules on the demo configuration, with the library
// put into the folder program (and unloaded again: the modules load it
// themselves) and short waits; LoadRuntime's error text.
inline std::string DemoRuntimeModules(const std::string& program, const ScratchFolder& scratch,
                                      TRuntimeModulesOptions& options) {
  const std::string error = LoadRealRuntimeFrom(program);
  if (!error.empty()) return error;
  UnloadRuntime();
  options.Structure = ConfigurationOptions(DemoFolder(), scratch);
  options.Runtime.ProgramFile = program + "/tarqReports";
  options.Runtime.PayloadFolder = "";
  options.Facade.Timings.StartPause = std::chrono::milliseconds(1);
  options.Facade.Timings.RefreshInterval = std::chrono::milliseconds(50);
  options.Facade.Timings.IdleStep = std::chrono::milliseconds(1);
  return {};
}

// The library of this build loaded into the process from folders_/program
// (the test is skipped when the build has none), and a façade on it that a
// test starts with StartFacade, freed before the library is unloaded.
class RealRuntimeFixture : public FacadeFixture {
 protected:
  static void SetUpTestSuite() { InitXml(); }

  void SetUp() override {
    FacadeFixture::SetUp();
    ASSERT_EQ(RuntimeLib().Module, nullptr);
    if (RealRuntimeLibrary().empty()) GTEST_SKIP() << "this build has no XBRL runtime";
    ASSERT_EQ(LoadRealRuntimeFrom(folders_ / "program"), "");
  }
  void TearDown() override {
    facade_.reset();
    UnloadRuntime();
    FacadeFixture::TearDown();
  }
  // Whether a derived SetUp is to go on.
  bool Ready() const { return !IsSkipped() && !HasFatalFailure(); }

  // The fixture's options with the model settings read from their files and
  // no waits for files released or busy.
  TFacadeOptions RealOptions() {
    TFacadeOptions options = Options();
    options.OpenModelSettings = OpenModelSettingsFile;
    options.Timings.ReleasePause = std::chrono::milliseconds(1);
    options.Timings.FileOpen.SettleMs = 1;
    options.Timings.FileOpen.BusyMaxMs = 1;
    return options;
  }

  // The façade on the configuration loaded, its start-up done.
  void StartFacade(const TFacadeOptions& options) {
    facade_ = std::make_unique<TProxy>(*configuration_, true, options);
    ASSERT_EQ(facade_->WaitForStartup(std::chrono::seconds(30)), TStartupState::Ready)
        << configuration_->StatusText();
  }

  // The demo configuration for period on the data root dataRoot, and the
  // façade on it started.
  void StartDemoFacade(const std::string& period, const std::string& dataRoot) {
    LoadConfiguration(DemoFolder(), period, dataRoot);
    StartFacade(RealOptions());
  }

  std::unique_ptr<TProxy> facade_;
};

}  // namespace tarq::testing
