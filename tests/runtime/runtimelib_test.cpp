/*
 * Tests loading the XBRL runtime into this process. A shared library beside the program file wins
 * and is loaded by the platform; otherwise a container is unpacked into an anonymous memory file
 * and loaded from there, and its version is recorded. The fixture makes program and payload
 * folders inside a temporary client folder and skips when the build has no real runtime. It
 * unloads after every test, so each SetUp finds the process-wide table empty again. A
 * configuration folder counts only inside the program or payload folder, and every failed load
 * leaves the table's entries null.
 */
#include "runtime/runtimelib.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/xbrlserver.h"
#include "tests/runtime/clientfolders.h"
#include "tests/runtime/folderentries.h"
#include "tests/runtime/realruntime.h"

namespace tarq {
namespace {

using testing::RealRuntimeContainer;
using testing::RealRuntimeLibrary;

// A missing or unreadable maps file reads as empty, so the check then returns false.
bool MapsHold(const std::string& text) {
  const std::string maps = testing::ReadFile("/proc/self/maps").value_or("");
  return maps.find(text) != std::string::npos;
}

class RuntimeLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The runtime table is shared by the whole process; a module still set here means an earlier
    // test left it loaded, and every expectation below would be wrong.
    ASSERT_EQ(RuntimeLib().Module, nullptr);
    if (RealRuntimeLibrary().empty()) GTEST_SKIP() << "this build has no XBRL runtime";
    program_ = folders_ / "program";
    payload_ = folders_ / "payload";
    ASSERT_EQ(mkdir(program_.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(payload_.c_str(), 0700), 0);
  }
  // Runs after skipped and failed tests too, which keeps the assertion at the start of SetUp true.
  void TearDown() override { UnloadRuntime(); }

  TRuntimeLoadOptions Options(const std::string& configFolder = "") const {
    TRuntimeLoadOptions options;
    // The program file is never written; the loader looks for the library and the container in its
    // folder, program_.
    options.ProgramFile = program_ + "/tarqReports";
    options.PayloadFolder = payload_;
    options.ConfigFolder = configFolder;
    return options;
  }
  static void InstallLibrary(const std::string& folder) {
    // A failed read of the built library writes an empty file.
    testing::WriteFile(folder + "/tarqXBRLRuntime.so",
                       testing::ReadFile(RealRuntimeLibrary()).value_or(""));
  }
  static void InstallContainer(const std::string& folder) {
    testing::WriteFile(folder + "/tarqXBRLRuntime_32", RealRuntimeContainer());
  }
  // The runtime answers a command: it is really there.
  static void ExpectWorking() {
    TtarqXBRLServer server;
    std::string version, platform;
    EXPECT_TRUE(server.GetRuntimeInformation(version, platform, "/tmp/any.file"));
    EXPECT_EQ(platform, "LINUX64");
    EXPECT_FALSE(version.empty());
  }

  testing::TClientFolders folders_;
  std::string program_;
  std::string payload_;
};

TEST_F(RuntimeLoaderTest, TheLibraryBesideTheProgramWinsOverTheContainers) {
  InstallLibrary(program_);
  // The load still succeeds with a bad container present, which shows the library is taken first
  // and the container is never read.
  testing::WriteFile(program_ + "/tarqXBRLRuntime_32", "not a container");
  EXPECT_EQ(LoadRuntime(Options()), "");
  const TRuntimeLib& lib = RuntimeLib();
  EXPECT_NE(lib.Module, nullptr);
  EXPECT_TRUE(lib.LoadedByPlatform);
  // Only a load from a container records a version; see the next test.
  EXPECT_EQ(lib.Version, "");
  EXPECT_NE(lib.process, nullptr);
  EXPECT_NE(lib.CreateTaxisParser, nullptr);
  EXPECT_NE(lib.FreeTaxisParser, nullptr);
  EXPECT_NE(lib.ClearTaxisParser, nullptr);
  EXPECT_NE(lib.AddTaxisParserConcept, nullptr);
  EXPECT_NE(lib.RunTaxisParser, nullptr);
  EXPECT_NE(lib.shutdown, nullptr);
  ExpectWorking();
  // A second load keeps the module it has.
  void* module = lib.Module;
  // A repeated load reports success and leaves the loaded module in place.
  EXPECT_EQ(LoadRuntime(Options()), "");
  EXPECT_EQ(RuntimeLib().Module, module);
}

TEST_F(RuntimeLoaderTest, AContainerIsUnpackedIntoMemoryAndLoadedFromThere) {
  InstallContainer(program_);
  EXPECT_EQ(LoadRuntime(Options()), "");
  EXPECT_NE(RuntimeLib().process2, nullptr);
  EXPECT_FALSE(RuntimeLib().LoadedByPlatform);
  EXPECT_EQ(RuntimeLib().Version, testing::kRealRuntimeVersion);
  // The unpacked image shows in the memory map as a memfd mapping, not as a file on disk.
  EXPECT_TRUE(MapsHold("/memfd:tarqXBRLRuntime"));
  // Nothing was unpacked to a file.
  EXPECT_EQ(testing::FolderEntries(program_), std::vector<std::string>{"tarqXBRLRuntime_32"});
  ExpectWorking();
  UnloadRuntime();
  EXPECT_EQ(RuntimeLib().Module, nullptr);
  EXPECT_EQ(RuntimeLib().process2, nullptr);
}

TEST_F(RuntimeLoaderTest, TheConfigurationFolderCountsOnlyInsideTheProgramOrPayloadFolder) {
  const std::string inside = program_ + "/config";
  const std::string outside = folders_ / "elsewhere";
  const std::string link = program_ + "/linked";
  ASSERT_EQ(mkdir(inside.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
  ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);
  InstallContainer(inside);
  InstallContainer(outside);
  InstallContainer(payload_);

  // Refused with an error even though that folder holds a container.
  EXPECT_NE(LoadRuntime(Options(outside)), "");
  EXPECT_EQ(RuntimeLib().Module, nullptr);
  // A link inside the program folder that leads out does not count either.
  EXPECT_NE(LoadRuntime(Options(link)), "");
  EXPECT_EQ(RuntimeLib().Module, nullptr);

  EXPECT_EQ(LoadRuntime(Options(inside)), "");
  EXPECT_FALSE(RuntimeLib().LoadedByPlatform);
  // Unloads first, because a load while a module is present keeps that module.
  UnloadRuntime();
  EXPECT_EQ(LoadRuntime(Options(payload_)), "");
  ExpectWorking();
}

TEST_F(RuntimeLoaderTest, WithoutAUsableRuntimeTheTableStaysEmpty) {
  EXPECT_EQ(LoadRuntime(Options()), "XBRL-библиотека не найдена в папке программы");
  EXPECT_EQ(RuntimeLib().Module, nullptr);

  // A container cut to its first 5000 bytes fails to unpack, and the error names the program
  // folder.
  testing::WriteFile(program_ + "/tarqXBRLRuntime_32", RealRuntimeContainer().substr(0, 5000));
  const std::string error = LoadRuntime(Options());
  EXPECT_TRUE(error.starts_with("Не удалось загрузить XBRL-библиотеку " + program_)) << error;
  EXPECT_EQ(RuntimeLib().Module, nullptr);

  // A library file that does not load fails as well, and leaves both module and process2 null.
  testing::WriteFile(program_ + "/tarqXBRLRuntime.so", "not a library");
  EXPECT_NE(LoadRuntime(Options()), "");
  EXPECT_EQ(RuntimeLib().Module, nullptr);
  EXPECT_EQ(RuntimeLib().process2, nullptr);

  // A local command then raises instead of calling a missing entry.
  TtarqXBRLServer server;
  // With the table empty, a local command raises Exception instead of calling a null entry.
  EXPECT_THROW(server.ForceBackup(folders_ / "data.xbrldb"), Exception);
}

}  // namespace
}  // namespace tarq
