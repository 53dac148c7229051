/*
 * Checks three helpers for share paths. SplitSharePath splits a "\\server\share\rest" path into
 * its parts. SmbShareUri builds an smb address from a server, a share and a user that
 * SplitShareUser has split. ParseGvfsShareName reads the share and user back out of a mount folder
 * name, and SameShare compares the result with a server and share. Each failing assertion streams
 * its input, so the output names the case that broke.
 */
#include "runtime/gvfsshares.h"

#include <gtest/gtest.h>

namespace tarq {
namespace {

TEST(GvfsSharesTest, SharePathsSplitIntoServerShareAndRest) {
  // Rows with valid false leave server, share and rest empty, and those fields are never compared.
  // A trailing separator gives an empty rest, "/" works as a separator, and a path with only a
  // server fails.
  struct Case {
    const char* path;
    bool valid;
    const char* server;
    const char* share;
    const char* rest;
  } cases[] = {
      {R"(\\srv\data)", true, "srv", "data", ""},
      {R"(\\srv\data\)", true, "srv", "data", ""},
      {R"(\\srv\data\backups\2024)", true, "srv", "data", R"(backups\2024)"},
      {R"(\\srv/data/backups)", true, "srv", "data", "backups"},
      {R"(\\Сервер\Общая папка\отчёты)", true, "Сервер", "Общая папка", "отчёты"},
      {R"(\\srv)", false, "", "", ""},
      {R"(\\srv\)", false, "", "", ""},
      {R"(\\\lockhost:6603\data)", false, "", "", ""},  // a lock server, not a share
      {R"(c:\xbrl-reps)", false, "", "", ""},
      {"/home/user", false, "", "", ""},
      {"", false, "", "", ""},
  };
  for (const Case& c : cases) {
    TSharePath parts;
    // ASSERT ends the test at the first row whose validity is wrong, because parts would mean
    // nothing for it.
    ASSERT_EQ(SplitSharePath(c.path, parts), c.valid) << c.path;
    if (!c.valid) continue;
    EXPECT_EQ(parts.Server, c.server) << c.path;
    EXPECT_EQ(parts.Share, c.share) << c.path;
    EXPECT_EQ(parts.Rest, c.rest) << c.path;
  }
}

// A domain user "DOM\joe" becomes "DOM;joe". The characters @ ; : / ? # and spaces in the user or
// share are percent-encoded, so none of them can end the user part or start a path, query or
// fragment. Cyrillic text goes out as its UTF-8 bytes, each one percent-encoded.
TEST(GvfsSharesTest, AddressesEncodeEveryPartSoNoneCanChangeItsShape) {
  EXPECT_EQ(SmbShareUri("srv", "data", SplitShareUser("")), "smb://srv/data");
  EXPECT_EQ(SmbShareUri("srv", "data", SplitShareUser("joe")), "smb://joe@srv/data");
  EXPECT_EQ(SmbShareUri("FileSrv", "Backup Share", SplitShareUser(R"(DOM\joe)")),
            "smb://DOM;joe@FileSrv/Backup%20Share");
  EXPECT_EQ(SmbShareUri("srv", "a/b?c#d", SplitShareUser("x@y;z:w")),
            "smb://x%40y%3Bz%3Aw@srv/a%2Fb%3Fc%23d");
  EXPECT_EQ(SmbShareUri("srv", "Отчёт", SplitShareUser("")), "smb://srv/%D0%9E%D1%82%D1%87%D1%91%D1%82");
}

TEST(GvfsSharesTest, MountFolderNamesGiveTheirShareAndUser) {
  TGvfsShare share;
  // The name is "smb-share:" followed by comma-separated key=value pairs, and keys that are not
  // given stay empty.
  ASSERT_TRUE(ParseGvfsShareName("smb-share:server=srv,share=data", share));
  EXPECT_EQ(share.Server, "srv");
  EXPECT_EQ(share.Share, "data");
  EXPECT_EQ(share.User, "");
  EXPECT_EQ(share.Domain, "");

  // Values are percent-decoded, so "j%2Co%3De" gives "j,o=e", and an extra port key does not stop
  // the parse.
  ASSERT_TRUE(ParseGvfsShareName(
      "smb-share:domain=DOM,port=1445,server=filesrv,share=backup%20share,user=j%2Co%3De", share));
  EXPECT_EQ(share.Domain, "DOM");
  EXPECT_EQ(share.Server, "filesrv");
  EXPECT_EQ(share.Share, "backup share");
  EXPECT_EQ(share.User, "j,o=e");
  // SameShare ignores letter case on the decoded server and share, and this holds for Cyrillic
  // too.
  EXPECT_TRUE(SameShare(share, "FileSrv", "Backup Share"));
  EXPECT_FALSE(SameShare(share, "FileSrv", "Backup"));

  ASSERT_TRUE(ParseGvfsShareName("smb-share:server=%D1%81%D0%B5%D1%80%D0%B2%D0%B5%D1%80,share=x", share));
  EXPECT_TRUE(SameShare(share, "СЕРВЕР", "X"));

  // Other schemes, a server mount, a name missing its server or share, a name without a colon, and
  // "." are all rejected.
  for (const char* other : {"sftp:host=srv,user=joe", "smb-server:server=srv",
                            "smb-share:server=srv", "smb-share:share=data", "smb-share", "."}) {
    EXPECT_FALSE(ParseGvfsShareName(other, share)) << other;
  }
}

}  // namespace
}  // namespace tarq
