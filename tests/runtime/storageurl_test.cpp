// Storage URLs split into their parts as the texts are written, decoded,
// given a new path, and checked so that a path stays inside its place.
#include "runtime/storageurl.h"

#include <gtest/gtest.h>

#include "platform/exceptions.h"

namespace tarq {
namespace {

// Scheme is expected as written but without a _zip suffix, which sets Zipped instead; a part the
// URL lacks is expected empty.
struct TUrlCase {
  std::string Url, Scheme;
  bool Zipped;
  std::string User, Password, Host, Path;
};

TEST(StorageUrl, PartsAsWritten) {
  // The user part ends at its first colon, so the password may itself hold colons. mk:@MSITStore
  // URLs get scheme "its", with the archive as host and the part after "::" as path, both percent
  // and plus decoded. Plain local paths get no scheme and keep their backslashes.
  const TUrlCase cases[] = {
      {"http_zip://ivan:se:cret@server:81/dir/a.xml", "http", true, "ivan", "se:cret",
       "server:81", "dir/a.xml"},
      {"tarqfs://ivan@server/dir\\a.xml", "tarqfs", false, "ivan", "", "server", "dir\\a.xml"},
      {"TARQFS_ZIP://server", "TARQFS", true, "", "", "server", ""},
      // A password without a user name still ends before the host: it must not
      // become part of the host, which messages show and new paths carry.
      {"http://:secret@server:81/dir/a.xml", "http", false, "", "secret", "server:81", "dir/a.xml"},
      {"mk:@MSITStore:C:\\help.chm::/topics/a.htm", "its", false, "", "", "C:\\help.chm",
       "/topics/a.htm"},
      {"mk:@MSITStore:/opt/my%20help.chm::/a+b.htm", "its", false, "", "", "/opt/my help.chm",
       "/a b.htm"},
      {"file:///C:/x/y.txt", "file", false, "", "", "", "C:/x/y.txt"},
      {"/home/u/a.txt", "", false, "", "", "", "/home/u/a.txt"},
      {"\\\\srv\\share\\a.txt", "", false, "", "", "", "\\\\srv\\share\\a.txt"},
  };
  for (const TUrlCase& c : cases) {
    SCOPED_TRACE(c.Url);
    const TStorageUrl url = ParseStorageUrl(c.Url);
    EXPECT_EQ(url.Scheme, c.Scheme);
    EXPECT_EQ(url.Zipped, c.Zipped);
    EXPECT_EQ(url.User, c.User);
    EXPECT_EQ(url.Password, c.Password);
    EXPECT_EQ(url.Host, c.Host);
    EXPECT_EQ(url.Path, c.Path);
  }
  EXPECT_EQ(LocalStoragePath(ParseStorageUrl("file:///home/u/a.txt")), "/home/u/a.txt");
  EXPECT_EQ(LocalStoragePath(ParseStorageUrl("/home/u\\a.txt")), "/home/u/a.txt");
}

TEST(StorageUrl, DecodeKeepsWhatIsNoEscape) {
  // %41 and %6a become A and j. A % without two hex digits after it stays, and a single digit
  // after a final % is dropped.
  EXPECT_EQ(DecodeUrl("a+b%41%6a"), "a bAj");
  EXPECT_EQ(DecodeUrl("100%zz"), "100%zz");
  EXPECT_EQ(DecodeUrl("ab%4"), "ab%");
  EXPECT_EQ(DecodeUrl("ab%"), "ab%");
}

TEST(StorageUrl, ChangePath) {
  // The new path replaces the old one: after "::" for help archives, whole for local paths. Server
  // URLs lose the _zip suffix and any credentials.
  EXPECT_EQ(ChangeStoragePath("mk:@MSITStore:C:\\help.chm::/a.htm", "b.htm"),
            "mk:@MSITStore:C:\\help.chm::/b.htm");
  EXPECT_EQ(ChangeStoragePath("tarqfs_zip://u:p@host:9090/dir/a.xml", "/b.xml"),
            "tarqfs://host:9090/b.xml");
  EXPECT_EQ(ChangeStoragePath("/home/u/a.txt", "/tmp/b.txt"), "/tmp/b.txt");
  EXPECT_EQ(ChangeStoragePath("tarqfs://:secret@host:9090/dir/a.xml", "/b.xml"),
            "tarqfs://host:9090/b.xml");
}

TEST(StorageUrl, PathsThatLeaveTheirPlaceAreRefused) {
  // True means allowed. Local paths may climb with .. freely. A server path is refused when it
  // climbs above its root, starts with a slash or backslash after the host, uses encoded dots or
  // slashes, or names a drive.
  const std::pair<const char*, bool> cases[] = {
      {"tarqfs://h/dir/a.xml", true},
      {"tarqfs://h/dir/../a.xml", true},
      {"http://h/a..b/c..", true},
      {"/tmp/a/b.txt", true},
      {"file:///tmp/a", true},
      {"mk:@MSITStore:/x/help.chm::/topics/a.htm", true},
      {"mk:@MSITStore:/x/help.chm::/topics/../a.htm", true},
      // A local path reaches what its user may reach, relative or not.
      {"/tmp/a/../b", true},
      {"..", true},
      {"../x/a.txt", true},
      {"file:///tmp/../etc/passwd", true},
      {"mk:@MSITStore:../help.chm::/a.htm", true},
      {"tarqfs://h/../etc/passwd", false},
      {"tarqfs://h/a/..\\..\\b", false},
      {"tarqfs_zip://u:p@h/a/../../b", false},
      {"http://h//etc/passwd", false},
      {"http://h/\\etc\\passwd", false},
      {"http://h/%2e%2e/%2E%2E/x", false},
      {"http://h/a/%2e%2e/%2E%2E/x", false},
      {"http://h/%2fetc/passwd", false},
      {"tarqfs://h/C:/Windows/x", false},
      {"mk:@MSITStore:C:\\help.chm::/../x.htm", false},
  };
  for (const auto& [url, allowed] : cases) {
    EXPECT_EQ(StoragePathAllowed(url), allowed) << url;
  }
}

TEST(StorageUrl, LocalPathsAreResolvedBeforeUse) {
  // Resolving keeps leading .. in relative paths but drops it at the root, keeps a trailing slash,
  // turns "a/.." into ".", and treats backslashes as separators.
  const std::pair<const char*, const char*> cases[] = {
      {"/tmp/a/../b.txt", "/tmp/b.txt"},
      {"/tmp/./a//b\\..\\c.txt", "/tmp/a/c.txt"},
      {"/../etc", "/etc"},
      {"dir/../x.txt", "x.txt"},
      {"../up/./x.txt", "../up/x.txt"},
      {"a/../../b", "../b"},
      {"a/..", "."},
      {"dir/sub/", "dir/sub/"},
      {"file:///tmp/x/../y", "/tmp/y"},
      {"\\\\server\\share\\..\\f", "//server/f"},
  };
  for (const auto& [url, path] : cases) {
    EXPECT_EQ(LocalStoragePath(ParseStorageUrl(url)), path) << url;
  }
  // ResolvePathParts reports through its flag whether the path climbs above its start; the second
  // call checks that the flag is set back to false, not merely left as it was.
  bool climbs = false;
  ResolvePathParts("a/../../b", &climbs);
  EXPECT_TRUE(climbs);
  ResolvePathParts("a/b/../c", &climbs);
  EXPECT_FALSE(climbs);
}

}  // namespace
}  // namespace tarq
