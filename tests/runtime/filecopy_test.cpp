/*
 * Tests CopyFileWithFolders on scratch folders. It makes missing folders, reading backslashes as
 * folder breaks, and replaces a target in place while keeping its mode. When a copy throws it
 * leaves the old target and no extra files, and it maps a \\server\share path onto a share already
 * mounted under the GVFS folder.
 */
#include "runtime/filecopy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "runtime/netfolders.h"
#include "tests/core/scratchfolder.h"
#include "tests/runtime/folderentries.h"

namespace tarq {
namespace {

using testing::FolderEntries;
using testing::IsFolderPath;
using testing::PathExists;
using testing::ReadFile;
using testing::ScratchFolder;
using testing::WriteFile;

// Bigger than a few copy blocks and not a multiple of their size.
std::string Content() {
  std::string data;
  // 8192 * 3 + 100 = 24676 bytes, whose pattern shifts every 251 bytes and so does not repeat
  // every 256; a block copied to the wrong offset changes the content.
  for (int i = 0; i < 8192 * 3 + 100; ++i) data += static_cast<char>(i * 7 + i / 251);
  return data;
}

class FileCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stops the test before any file is written when the scratch folder has no path.
    ASSERT_FALSE(scratch_.Path().empty());
    source_ = scratch_ / "source.bin";
    WriteFile(source_, Content());
  }
  ScratchFolder scratch_;
  std::string source_;
};

TEST_F(FileCopyTest, CreatesTheMissingFoldersOfTheTarget) {
  // Only backups exists; 2024, q1 and the folder with a space in its name must all be made by the
  // copy.
  ASSERT_EQ(mkdir((scratch_ / "backups").c_str(), 0755), 0);
  // Written with backslashes, as the names in settings often are.
  const std::string target = scratch_ / R"(backups\2024\q1\day 5\copy.bin)";
  EXPECT_TRUE(CopyFileWithFolders(source_, target));
  const std::string native = scratch_ / "backups/2024/q1/day 5/copy.bin";
  EXPECT_EQ(ReadFile(native), Content());
  // Only copy.bin is listed, so the copy leaves no other file beside its target.
  EXPECT_EQ(FolderEntries(scratch_ / "backups/2024/q1/day 5"), (std::vector<std::string>{"copy.bin"}));

  WriteFile(scratch_ / "empty", "");
  // An empty source still copies, and the copy makes the folder e for it.
  EXPECT_TRUE(CopyFileWithFolders(scratch_ / "empty", scratch_ / "e/empty"));
  EXPECT_EQ(ReadFile(scratch_ / "e/empty"), "");
}

TEST_F(FileCopyTest, ReplacesAnExistingTargetAndKeepsItsPermissions) {
  const std::string target = scratch_ / "target.bin";
  // 100000 bytes, more than the 24676 new ones, so the target must be cut to the new size and not
  // just overwritten in part.
  WriteFile(target, std::string(100000, 'x'));  // longer than the new content
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  EXPECT_TRUE(CopyFileWithFolders(source_, target));
  EXPECT_EQ(ReadFile(target), Content());
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // Only the two files remain, so the replace leaves nothing else in the folder.
  EXPECT_EQ(FolderEntries(scratch_.Path()), (std::vector<std::string>{"source.bin", "target.bin"}));
}

TEST_F(FileCopyTest, AFailedCopyLeavesTheOldTargetAndNoPartialFile) {
  const std::string target = scratch_ / "out/target.bin";
  // The source does not exist.
  EXPECT_THROW(CopyFileWithFolders(scratch_ / "missing.bin", target), EInOutError);
  EXPECT_FALSE(PathExists(target));

  // The source opens but fails on the first read.
  WriteFile(target, "the last good copy");
  EXPECT_THROW(CopyFileWithFolders("/proc/self/mem", target), Exception);
  EXPECT_EQ(ReadFile(target), "the last good copy");
  EXPECT_EQ(FolderEntries(scratch_ / "out"), (std::vector<std::string>{"target.bin"}));

  // The target is a folder.
  ASSERT_EQ(mkdir((scratch_ / "out/folder").c_str(), 0755), 0);
  EXPECT_THROW(CopyFileWithFolders(source_, scratch_ / "out/folder"), EInOutError);
  // The failed copy leaves the folder in place as a folder.
  EXPECT_TRUE(IsFolderPath(scratch_ / "out/folder"));

  // A folder of the target cannot be made: a file stands in its place.
  EXPECT_THROW(CopyFileWithFolders(source_, scratch_ / "out/target.bin/x/copy.bin"), EInOutError);
}

TEST_F(FileCopyTest, ASharePathCopiesIntoTheConnectedShare) {
  const std::string gvfs = scratch_ / "gvfs";
  // The folder name has the form GVFS gives a mounted SMB share, with server and share in lower
  // case.
  const std::string mounted = gvfs + "/smb-share:server=srv,share=data,user=joe";
  ASSERT_EQ(mkdir(gvfs.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(mounted.c_str(), 0700), 0);
  TNetworkFolderSetup setup;
  // A mount command that does not exist leaves the copy only the share that is already mounted.
  setup.MountCommand = scratch_ / "no-such-gio";
  setup.GvfsFolder = gvfs;
  // The previous setup is kept so the end of the test can restore it.
  const TNetworkFolderSetup old = SetNetworkFolderSetup(setup);

  // Server and share match the mount whatever their case, and the rest of the path becomes folders
  // under it.
  EXPECT_TRUE(CopyFileWithFolders(source_, R"(\\SRV\Data\backups\copy.bin)"));
  EXPECT_EQ(ReadFile(mounted + "/backups/copy.bin"), Content());
  // The share path also works as the source of a copy.
  EXPECT_TRUE(CopyFileWithFolders(R"(\\srv\data\backups\copy.bin)", scratch_ / "back.bin"));
  EXPECT_EQ(ReadFile(scratch_ / "back.bin"), Content());

  // A share with no mount under the GVFS folder, and no working mount command, makes the copy
  // throw.
  EXPECT_THROW(CopyFileWithFolders(source_, R"(\\srv\other\copy.bin)"), EInOutError);
  SetNetworkFolderSetup(old);
}

}  // namespace
}  // namespace tarq
