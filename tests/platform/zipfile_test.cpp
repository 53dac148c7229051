// Zip archives built in memory: members read back by libzip with their
// names, data and dates; names that could leave the unpacking folder are
// refused; a save that fails keeps the file that was there.
#include "platform/zipfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <ctime>

#include "platform/exceptions.h"
#include "tests/core/scratchfolder.h"
#include "tests/plugins/packagefiles.h"

namespace tarq {
namespace {

using testing::ScratchFolder;
using test::Names;
using test::ReadAll;
using test::ZipMembers;

TEST(ZipFileTest, MembersKeepTheirOrderDataAndDate) {
  ScratchFolder scratch;
  const std::string archive = scratch / "a.zip";
  TZipFile zip;
  const TDateTime date = ComposeDateTime(EncodeDate(2025, 3, 31), EncodeTime(14, 5, 30, 0));
  zip.AddFile("topic", "MVRQ 1\r\n", date);
  zip.AddFile("data.xbrl", std::string("\0\1binary", 8), date);
  zip.AddFile("пусто.txt", "", date);
  zip.SaveToFile(archive);

  const auto members = ZipMembers(archive);
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0], std::make_pair(std::string("topic"), std::string("MVRQ 1\r\n")));
  EXPECT_EQ(members[1].second, std::string("\0\1binary", 8));
  EXPECT_EQ(members[2].first, "пусто.txt");

  int error = 0;
  zip_t* reader = zip_open(archive.c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(reader, nullptr);
  zip_stat_t stat;
  ASSERT_EQ(zip_stat_index(reader, 0, 0, &stat), 0);
  zip_close(reader);
  std::tm local{};
  localtime_r(&stat.mtime, &local);
  EXPECT_EQ(local.tm_year + 1900, 2025);
  EXPECT_EQ(local.tm_mon + 1, 3);
  EXPECT_EQ(local.tm_mday, 31);
  EXPECT_EQ(local.tm_hour, 14);
  EXPECT_EQ(local.tm_min, 5);
  // Zip times count in two-second steps.
  EXPECT_NEAR(local.tm_sec, 30, 1);
  // Only the archive is left: no temporary file beside it.
  EXPECT_EQ(Names(scratch.Path()), std::vector<std::string>{"a.zip"});
}

TEST(ZipFileTest, RefusesNamesThatAreNotPlainFileNames) {
  for (const std::string& name : std::vector<std::string>{"", ".", "..", "../up.txt", "/etc/passwd", "sub/file", "..\\up.txt", "c:\\x",
        std::string("a\0b", 3)}) {
    TZipFile zip;
    EXPECT_THROW(zip.AddFile(name, "x", 0), Exception) << name;
    EXPECT_TRUE(zip.Members().empty());
  }
  TZipFile zip;
  zip.AddFile("..a", "x", 0);
  EXPECT_THROW(zip.AddFile("..a", "y", 0), Exception);
  EXPECT_EQ(zip.Members().size(), 1u);
}

TEST(ZipFileTest, EmptyArchiveIsAValidZip) {
  ScratchFolder scratch;
  TZipFile().SaveToFile(scratch / "empty.zip");
  int error = 0;
  zip_t* reader = zip_open((scratch / "empty.zip").c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  ASSERT_NE(reader, nullptr) << error;
  EXPECT_EQ(zip_get_num_entries(reader, 0), 0);
  zip_close(reader);
}

TEST(ZipFileTest, FailedSaveLeavesNoTemporaryFile) {
  ScratchFolder scratch;
  TZipFile zip;
  zip.AddFile("new", "new data", 0);
  // The rename over a folder fails after the archive is written.
  ASSERT_EQ(mkdir((scratch / "taken").c_str(), 0700), 0);
  EXPECT_THROW(zip.SaveToFile(scratch / "taken"), Exception);
  EXPECT_THROW(zip.SaveToFile(scratch / "missing/x.zip"), Exception);
  EXPECT_EQ(Names(scratch.Path()), std::vector<std::string>{"taken"});
}

TEST(ZipFileTest, FailedSaveKeepsTheFileThatWasThere) {
  ScratchFolder scratch;
  const std::string archive = scratch / "keep.zip";
  TZipFile first;
  first.AddFile("old", "old data", 0);
  first.SaveToFile(archive);
  const std::string before = ReadAll(archive);

  // The folder refuses new files: the temporary file cannot be made.
  ASSERT_EQ(chmod(scratch.Path().c_str(), 0500), 0);
  if (access(scratch.Path().c_str(), W_OK) == 0) {
    chmod(scratch.Path().c_str(), 0700);
    GTEST_SKIP() << "the folder stays writable for this user";
  }
  TZipFile second;
  second.AddFile("new", "new data", 0);
  EXPECT_THROW(second.SaveToFile(archive), Exception);
  chmod(scratch.Path().c_str(), 0700);
  EXPECT_EQ(ReadAll(archive), before);
  EXPECT_EQ(Names(scratch.Path()), std::vector<std::string>{"keep.zip"});
}

}  // namespace
}  // namespace tarq
