/*
 * Tests the process-wide virtual file system object. CreateVirtFileSystem installs it,
 * VirtFileSystem() returns it, ReplaceVirtFileSystem swaps in another and hands back the previous
 * one, and FreeVirtFileSystem removes it. After FreeVirtFileSystem, VirtFileSystem() throws. The
 * default object answers from the real disk.
 */
#include "core/virtfilesystem.h"

#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include "core/dostime.h"
#include "platform/exceptions.h"
#include "tests/core/scratchfolder.h"

namespace tarq {
namespace {

using testing::ScratchFolder;
using testing::WriteFile;

TEST(VirtFileSystemTest, AnswersFromTheDisk) {
  ScratchFolder scratch;
  WriteFile(scratch / "structure.xml", "<s/>");
  const time_t when = *DosDateTimeToUnixTime(0x58A16C20);  // 2024-05-01 13:33:00
  const utimbuf times{when, when};
  // Access and modification times are both set from the same DOS value, so FileAge can be compared
  // with that value directly.
  ASSERT_EQ(utime((scratch / "structure.xml").c_str(), &times), 0);

  CreateVirtFileSystem();
  TVirtFileSystem& fs = VirtFileSystem();
  EXPECT_TRUE(fs.FileExists(scratch / "structure.xml"));
  EXPECT_FALSE(fs.FileExists(scratch.Path()));
  EXPECT_FALSE(fs.FileExists(scratch / "missing.xml"));
  EXPECT_TRUE(fs.DirectoryExists(scratch.Path()));
  EXPECT_FALSE(fs.DirectoryExists(scratch / "structure.xml"));
  // FileAge gives back the packed DOS value the time was made from, and -1 for a file that does
  // not exist.
  EXPECT_EQ(fs.FileAge(scratch / "structure.xml"), 0x58A16C20);
  EXPECT_EQ(fs.FileAge(scratch / "missing.xml"), -1);
  auto stream = fs.OpenRead(scratch / "structure.xml");
  EXPECT_EQ(stream->Size(), 4);
  EXPECT_THROW(fs.OpenRead(scratch / "missing.xml"), EInOutError);
  FreeVirtFileSystem();
  EXPECT_THROW(VirtFileSystem(), Exception);
}

TEST(VirtFileSystemTest, AnotherObjectCanTakeItsPlace) {
  // Only FileExists is overridden, so it answers true for any path, even one that does not exist.
  struct Everything : TVirtFileSystem {
    bool FileExists(const std::string&) override { return true; }
  };
  CreateVirtFileSystem();
  auto old = ReplaceVirtFileSystem(std::make_unique<Everything>());
  EXPECT_TRUE(VirtFileSystem().FileExists("/no/such/structure.xml"));
  // Putting the returned object back brings back answers from the disk.
  ReplaceVirtFileSystem(std::move(old));
  EXPECT_FALSE(VirtFileSystem().FileExists("/no/such/structure.xml"));
  FreeVirtFileSystem();
}

}  // namespace
}  // namespace tarq
