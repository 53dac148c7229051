/*
 * Checks that a folder's drive kind comes from the mount whose point holds it, read from a table
 * in the /proc/mounts layout. The longest mount point matching whole path components decides, and
 * its file system type gives Remote or Fixed.
 */
#include "platform/drivetype.h"

#include <gtest/gtest.h>

namespace tarq {
namespace {

TEST(DriveTypeTest, TheMountHoldingAFolderTellsItsKind) {
  const std::string mounts =
      "/dev/sda1 / ext4 rw 0 0\n"
      "tmpfs /tmp tmpfs rw 0 0\n"
      "//srv/share /mnt/office cifs rw 0 0\n"
      "srv:/export /mnt/nfs nfs4 rw 0 0\n"
      "gvfsd-fuse /run/user/1000/gvfs fuse.gvfsd-fuse rw 0 0\n"
      "/dev/sdb1 /mnt/office/local\\040disk ext4 rw 0 0\n"
      "/dev/sdc1 /media/usb fuseblk rw 0 0\n";
  struct Case {
    const char* path;
    TDriveType type;
  };
  for (const Case& c : {
           // /mnt/officeold falls to the root's ext4 because /mnt/office matches only a whole
           // component. The escaped "\040" reads as a blank, and "../" is resolved before
           // matching, which puts that path back under the cifs mount. Paths without a leading
           // slash give NoRootDir.
           Case{"/home/ann/xbrl-reps", TDriveType::Fixed},
           Case{"/tmp", TDriveType::Fixed},
           Case{"/mnt/office", TDriveType::Remote},
           Case{"/mnt/office/xbrl/new", TDriveType::Remote},
           // A longer mount point that only shares the beginning of the name.
           Case{"/mnt/officeold", TDriveType::Fixed},
           Case{"/mnt/nfs/data", TDriveType::Remote},
           Case{"/run/user/1000/gvfs/smb-share:server=srv,share=x", TDriveType::Remote},
           Case{"/mnt/office/local disk/xbrl", TDriveType::Fixed},
           Case{"/mnt/office/local disk/../xbrl", TDriveType::Remote},
           Case{"/media/usb/xbrl", TDriveType::Fixed},
           Case{"xbrl-reps", TDriveType::NoRootDir},
           Case{"c:\\xbrl-reps", TDriveType::NoRootDir},
           Case{"\\\\srv\\share", TDriveType::NoRootDir},
           Case{"", TDriveType::NoRootDir},
       }) {
    EXPECT_EQ(DriveTypeOf(c.path, mounts), c.type) << c.path;
  }
  // Without a table given, a relative path still gives NoRootDir, and the root has a kind.
  EXPECT_EQ(GetFolderDriveType("relative"), TDriveType::NoRootDir);
  EXPECT_NE(GetFolderDriveType("/"), TDriveType::NoRootDir);
}

}  // namespace
}  // namespace tarq
