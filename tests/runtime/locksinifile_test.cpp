// Settings files on a data place: read when opened, written back through a
// temporary file (local) or the file commands (lock server), each writer's
// changes merged into the file as it is now so that other users' values
// stay, and a failed write logged once and done at a later call.
#include "runtime/locksinifile.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <vector>

#include "platform/codepage.h"
#include "platform/stringlist.h"
#include "runtime/runtimelog.h"
#include "tests/core/scratchfolder.h"
#include "tests/runtime/lockserverprocess.h"

namespace tarq {
namespace {

using testing::ReadFile;
using testing::WriteFile;

// Quick opens: nobody else writes these files while a test runs.
TOpenRetryTimings NoWaits() {
  TOpenRetryTimings timings;
  timings.Sleep = [](int) {};
  return timings;
}

// Takes the runtime layer's log lines for one test.
class TLogLines {
 public:
  TLogLines() {
    old_ = SetRuntimeLogSink([this](const std::string& line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    });
  }
  ~TLogLines() { SetRuntimeLogSink(old_); }
  std::vector<std::string> Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  TRuntimeLogSink old_;
};

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

ino_t Inode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(MergeIniChanges, AppliesOnlyWhatChanged) {
  struct Case {
    const char* name;
    std::string before, after, target, expected;
  };
  const Case cases[] = {
      {"another user's section stays", "", "[A]\nx=1\n", "[B]\ny=2\n",
       "[B]\r\ny=2\r\n\r\n[A]\r\nx=1\r\n\r\n"},
      {"another user's value in the same section stays", "[A]\nx=1\n", "[A]\nx=2\n",
       "[A]\nx=1\nz=9\n", "[A]\r\nx=2\r\nz=9\r\n\r\n"},
      {"a value removed here goes, the rest stays", "[A]\nx=1\ny=1\n", "[A]\ny=1\n",
       "[A]\nx=1\ny=5\n", "[A]\r\ny=5\r\n\r\n"},
      {"a value changed by both ends as written here", "[A]\nx=1\n", "[A]\nx=3\n", "[A]\nx=2\n",
       "[A]\r\nx=3\r\n\r\n"},
      {"an erased section goes when nothing else is left in it", "[A]\nx=1\n[B]\ny=1\n",
       "[B]\ny=1\n", "[A]\nx=1\n[B]\ny=1\n", "[B]\r\ny=1\r\n\r\n"},
      {"an erased section keeps what others added", "[A]\nx=1\n", "", "[A]\nx=1\nw=1\n",
       "[A]\r\nw=1\r\n\r\n"},
      {"a section rewritten in another order changes nothing", "[A]\nx=1\ny=2\n[B]\nz=3\n",
       "[B]\nz=3\n[A]\ny=2\nx=1\n", "[A]\nx=1\ny=2\n[B]\nz=3\n",
       "[A]\r\nx=1\r\ny=2\r\n\r\n[B]\r\nz=3\r\n\r\n"},
      {"names match without regard to case", "[A]\nWidth=1\n", "[a]\nwidth=2\n", "[A]\nWIDTH=1\n",
       "[A]\r\nwidth=2\r\n\r\n"},
      {"a file removed meanwhile receives only the new changes", "[A]\nx=1\n", "[A]\nx=1\ny=2\n",
       "", "[A]\r\ny=2\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMemIniFile before, after, target;
    before.SetText(c.before);
    after.SetText(c.after);
    target.SetText(c.target);
    MergeIniChanges(before, after, target);
    EXPECT_EQ(target.GetText(), c.expected);
  }
}

class LocksIniFileLocal : public ::testing::Test {
 protected:
  std::string File() const { return scratch_ / "data/preferences/demo.ini"; }
  std::unique_ptr<TLocksIniFile> Open() {
    return std::make_unique<TLocksIniFile>(File(), nullptr, NoWaits());
  }

  testing::ScratchFolder scratch_;
};

TEST_F(LocksIniFileLocal, AMissingFileIsEmptyAndOnlyAChangeMakesIt) {
  auto ini = Open();
  TStringList sections;
  ini->ReadSections(sections);
  EXPECT_EQ(sections.Count(), 0);
  EXPECT_FALSE(ini->Modified());
  ini->UpdateFile();
  EXPECT_FALSE(ReadFile(File()).has_value());

  ini->WriteString("F1", "colWidths#1", "120");
  EXPECT_TRUE(ini->Modified());
  ini->UpdateFile();  // the folders are made
  EXPECT_FALSE(ini->Modified());
  EXPECT_EQ(ReadFile(File()).value_or(""), "[F1]\r\ncolWidths#1=120\r\n\r\n");
  EXPECT_EQ(Open()->ReadString("f1", "COLWIDTHS#1", ""), "120");
}

// The file is replaced whole: a reader that had it open keeps the old text
// entire, the new one appears under the name, no temporary file is left.
TEST_F(LocksIniFileLocal, WritesThroughATemporaryFileAndARename) {
  std::filesystem::create_directories(scratch_ / "data/preferences");
  WriteFile(File(), "[F1]\r\na=1\r\n");
  ::chmod(File().c_str(), 0640);
  const ino_t before = Inode(File());
  std::ifstream reader(File(), std::ios::binary);

  auto ini = Open();
  ini->WriteString("F1", "a", "2");
  ini->UpdateFile();

  EXPECT_NE(Inode(File()), before);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), {}), "[F1]\r\na=1\r\n");
  EXPECT_EQ(ReadFile(File()).value_or(""), "[F1]\r\na=2\r\n\r\n");
  EXPECT_EQ(FolderNames(scratch_ / "data/preferences"), std::vector<std::string>{"demo.ini"});
  struct stat st {};
  ASSERT_EQ(::stat(File().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Two programs of the user (or two users of a shared data root) with the
// same file open: each writes only its own changes.
TEST_F(LocksIniFileLocal, TwoWritersKeepEachOthersValues) {
  std::filesystem::create_directories(scratch_ / "data/preferences");
  WriteFile(File(), "[F1]\na=1\nb=1\n[F2]\nc=1\n");
  auto first = Open();
  auto second = Open();
  first->WriteString("F1", "a", "2");
  first->EraseSection("F2");
  second->WriteString("F1", "b", "3");
  second->WriteString("F3", "d", "4");
  first->UpdateFile();
  second->UpdateFile();
  EXPECT_EQ(ReadFile(File()).value_or(""), "[F1]\r\na=2\r\nb=3\r\n\r\n[F3]\r\nd=4\r\n\r\n");
  // The first writes again later: only its new change goes.
  first->WriteString("F1", "a", "5");
  first->UpdateFile();
  EXPECT_EQ(ReadFile(File()).value_or(""), "[F1]\r\na=5\r\nb=3\r\n\r\n[F3]\r\nd=4\r\n\r\n");
}

TEST_F(LocksIniFileLocal, AWindows1251FileStaysWindows1251) {
  std::filesystem::create_directories(scratch_ / "data/preferences");
  WriteFile(File(), Utf8ToCp1251("[Ф1]\r\nширина=1\r\n"));
  auto ini = Open();
  EXPECT_EQ(ini->ReadString("ф1", "ШИРИНА", ""), "1");
  ini->WriteString("Ф1", "высота", "2");
  ini->UpdateFile();
  EXPECT_EQ(ReadFile(File()).value_or(""), Utf8ToCp1251("[Ф1]\r\nширина=1\r\nвысота=2\r\n\r\n"));
}

// A folder that cannot be made: the changes stay, the first failure of a
// row is logged, and a later call writes them once it can.
TEST_F(LocksIniFileLocal, AFailedWriteIsLoggedAndDoneLater) {
  TLogLines log;
  WriteFile(scratch_ / "data", "a file where the folder should be");
  auto ini = Open();
  ini->WriteString("F1", "a", "1");
  EXPECT_THROW(ini->UpdateFile(), Exception);
  ini->WriteString("F1", "b", "2");
  EXPECT_THROW(ini->UpdateFile(), Exception);
  EXPECT_TRUE(ini->Modified());
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].find(File()), std::string::npos) << log.Lines()[0];

  std::filesystem::remove(scratch_ / "data");
  ini->UpdateFile();
  EXPECT_FALSE(ini->Modified());
  EXPECT_EQ(ReadFile(File()).value_or(""), "[F1]\r\na=1\r\nb=2\r\n\r\n");
  ASSERT_EQ(log.Lines().size(), 2u);
  EXPECT_NE(log.Lines()[1].find(": 2"), std::string::npos) << log.Lines()[1];
}

// The lock-server transport, with something done right after each file
// written through it.
class TInterferingClient : public TSocketCmdClient {
 public:
  TInterferingClient(TtarqXBRLServer* owner, std::function<void()> afterPut)
      : TSocketCmdClient(owner), afterPut_(std::move(afterPut)) {}
  std::unique_ptr<TArgsReader> SendCommand(std::unique_ptr<TArgsWriter> writer,
                                           bool keepReader) override {
    const bool put = writer->Name.find("PUT_STREAM") != std::string::npos;
    auto reader = TSocketCmdClient::SendCommand(std::move(writer), keepReader);
    if (put) afterPut_();
    return reader;
  }

 private:
  std::function<void()> afterPut_;
};

class LocksIniFileOnALockServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testing::TLockServerProcess::Program().empty())
      GTEST_SKIP() << "this build has no lock server";
    std::string error;
    ASSERT_TRUE(server_.Start(0, error)) << error;
  }

  std::string File() const { return server_.DataRoot() + "\\preferences\\demo.ini"; }
  std::string FileOnServer() const { return server_.Root() + "/preferences/demo.ini"; }

  testing::ScratchFolder scratch_;
  testing::TLockServerProcess server_{scratch_ / "root"};
};

TEST_F(LocksIniFileOnALockServer, UsersOfOneDataRootKeepEachOthersValues) {
  auto ann = testing::TLockServerProcess::NewClient();
  auto bob = testing::TLockServerProcess::NewClient();
  TLocksIniFile annIni(File(), ann.get());
  TStringList sections;
  annIni.ReadSections(sections);
  EXPECT_EQ(sections.Count(), 0);
  annIni.WriteString("F1", "colWidths#1", "120");
  annIni.UpdateFile();
  EXPECT_EQ(ReadFile(FileOnServer()).value_or(""), "[F1]\r\ncolWidths#1=120\r\n\r\n");

  TLocksIniFile bobIni(File(), bob.get());
  EXPECT_EQ(bobIni.ReadString("F1", "colWidths#1", ""), "120");
  bobIni.WriteString("F2", "disabled_x#@date", "1");
  annIni.WriteString("F1", "colWidths#1", "130");
  bobIni.UpdateFile();
  annIni.UpdateFile();

  TLocksIniFile later(File(), bob.get());
  EXPECT_EQ(later.ReadString("F1", "colWidths#1", ""), "130");
  EXPECT_EQ(later.ReadString("F2", "disabled_x#@date", ""), "1");
}

// Another user's write-back that lands between this one's read and write:
// read back, the changes made here are missing, so they are written again.
TEST_F(LocksIniFileOnALockServer, ChangesOverwrittenByAnotherUserAreWrittenAgain) {
  auto bob = testing::TLockServerProcess::NewClient();
  TMemoryStream stale;
  const std::string bobsText = "[F2]\r\nb=1\r\n\r\n";
  stale.WriteBuffer(bobsText.data(), static_cast<int64_t>(bobsText.size()));
  int puts = 0;
  TServerOptions options;
  options.MakeRemoteClient = [&](TtarqXBRLServer& owner) {
    return std::make_unique<TInterferingClient>(&owner, [&] {
      // Bob's program read the file before Ann's write and writes after it.
      if (++puts == 1) {
        ASSERT_TRUE(bob->PutStream(stale, File()));
      }
    });
  };
  TtarqXBRLServer ann(options);
  TLocksIniFile ini(File(), &ann);
  ini.WriteString("F1", "a", "1");
  ini.UpdateFile();
  EXPECT_EQ(puts, 2);
  EXPECT_EQ(ReadFile(FileOnServer()).value_or(""), bobsText + "[F1]\r\na=1\r\n\r\n");
}

TEST_F(LocksIniFileOnALockServer, AServerAwayIsLoggedAndTheWriteDoneWhenItIsBack) {
  TLogLines log;
  auto client = testing::TLockServerProcess::NewClient();
  TLocksIniFile ini(File(), client.get());
  ini.WriteString("F1", "a", "1");
  const uint16_t port = server_.Port();
  server_.Stop();
  EXPECT_THROW(ini.UpdateFile(), Exception);
  EXPECT_THROW(ini.UpdateFile(), Exception);
  EXPECT_EQ(log.Lines().size(), 1u);
  EXPECT_TRUE(ini.Modified());

  std::string error;
  ASSERT_TRUE(server_.Start(port, error)) << error;
  ini.UpdateFile();
  EXPECT_FALSE(ini.Modified());
  EXPECT_EQ(ReadFile(FileOnServer()).value_or(""), "[F1]\r\na=1\r\n\r\n");
}

}  // namespace
}  // namespace tarq
