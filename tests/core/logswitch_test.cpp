/*
 * Tests that logging turns on only when a marker named after the program, with ".logging" in place
 * of any extension, is found beside the program, or in the per-user data folder when the program's
 * folder cannot be written. The log, named the same way with ".plog", is opened empty in that same
 * place. When no place can be written, OpenLogFile throws. The fixture points the program file
 * name and the LocalAppData root into a scratch folder and puts both back after each test.
 */
#include "core/logswitch.h"

#include <gtest/gtest.h>

#include "core/appfolders.h"
#include "core/programfile.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "tests/core/scratchfolder.h"

namespace tarq {
namespace {

using testing::IsFolderPath;
using testing::PathExists;
using testing::ReadFile;
using testing::ScratchFolder;
using testing::WriteFile;

// A program file and a per-user data folder of the test's own.
class LogSwitchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.Path().empty());
    // The program's folder must exist, so that it counts as writable.
    ASSERT_EQ(mkdir((scratch_ / "bin").c_str(), 0755), 0);
    dataRoot_ = scratch_ / "data";
    const std::string root = dataRoot_;
    TFolderRoots roots;
    roots.LocalAppData = [root] { return root; };
    // SetFolderRoots hands back the roots in force before, which TearDown restores.
    oldRoots_ = SetFolderRoots(roots);
    UseProgram(scratch_ / "bin/tarqReports");
  }
  void TearDown() override {
    // Closed first, so no log file stays open into the next test.
    CloseLogFile();
    SetProgramFileName(oldProgram_);
    SetFolderRoots(oldRoots_);
  }
  void UseProgram(const std::string& path) {
    const std::string old = SetProgramFileName(path);
    // Only the first call keeps the old name; a second UseProgram in a test would otherwise save
    // the scratch path as the one to restore.
    if (!programSet_) oldProgram_ = old;
    programSet_ = true;
  }
  std::string UserFolder() const { return dataRoot_ + "/morvanel"; }

  ScratchFolder scratch_;
  std::string dataRoot_;

 private:
  TFolderRoots oldRoots_;
  std::string oldProgram_;
  bool programSet_ = false;
};

TEST_F(LogSwitchTest, WithoutTheMarkerLoggingIsOff) {
  EXPECT_FALSE(LoggingEnabled());
  EXPECT_EQ(LogStream(), nullptr);
  // Files named for another program do not count.
  WriteFile(scratch_ / "bin/other.logging", "");
  EXPECT_FALSE(LoggingEnabled());
}

TEST_F(LogSwitchTest, TheMarkerBesideTheProgramOpensAnEmptyLogBesideIt) {
  WriteFile(scratch_ / "bin/tarqReports.logging", "");
  WriteFile(scratch_ / "bin/tarqReports.plog", "from the last run");
  ASSERT_TRUE(LoggingEnabled());

  OpenLogFile();
  ASSERT_NE(LogStream(), nullptr);
  // Opening the log empties what a run before left in it.
  EXPECT_EQ(ReadFile(scratch_ / "bin/tarqReports.plog"), "");
  EXPECT_FALSE(PathExists(UserFolder() + "/tarqReports.plog"));

  LogStream()->WriteBuffer("started\n", 8);
  CloseLogFile();
  EXPECT_EQ(LogStream(), nullptr);
  EXPECT_EQ(ReadFile(scratch_ / "bin/tarqReports.plog"), "started\n");
}

TEST_F(LogSwitchTest, AProgramExtensionIsReplaced) {
  UseProgram(scratch_ / "bin/tarqReports.bin");
  WriteFile(scratch_ / "bin/tarqReports.logging", "");
  ASSERT_TRUE(LoggingEnabled());
  OpenLogFile();
  EXPECT_TRUE(PathExists(scratch_ / "bin/tarqReports.plog"));
}

TEST_F(LogSwitchTest, AProgramFolderThatCannotBeWrittenSendsTheLogToTheUserFolder) {
  // A folder that cannot be written to, even by root: it does not exist.
  UseProgram(scratch_ / "installed/tarqReports");
  EXPECT_FALSE(LoggingEnabled());
  // mkdir runs only when the folder is not there yet.
  ASSERT_TRUE(IsFolderPath(UserFolder()) || mkdir(UserFolder().c_str(), 0700) == 0);
  WriteFile(UserFolder() + "/tarqReports.logging", "");
  ASSERT_TRUE(LoggingEnabled());

  OpenLogFile();
  ASSERT_NE(LogStream(), nullptr);
  EXPECT_EQ(ReadFile(UserFolder() + "/tarqReports.plog"), "");
}

TEST_F(LogSwitchTest, NoWritablePlaceRaises) {
  UseProgram(scratch_ / "installed/tarqReports");
  // A file where the per-user folder would be.
  WriteFile(dataRoot_, "not a folder");
  EXPECT_THROW(OpenLogFile(), EInOutError);
  EXPECT_EQ(LogStream(), nullptr);
}

}  // namespace
}  // namespace tarq
