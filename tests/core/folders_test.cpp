/*
 * Tests the folder helpers on real files inside a scratch folder: finding parent folders, creating
 * chains of folders, deleting trees, matching file masks, and finding paths by masks with
 * wildcards in any part. Both '/' and '\' are used as separators. The deletion tests check that
 * symbolic links are removed rather than followed, and that a folder which cannot be emptied stays
 * in place. FindPathsTest builds a small fixed tree before each test and cuts the scratch prefix
 * off results so they compare as relative paths.
 */
#include "core/folders.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/exceptions.h"
#include "platform/stringlist.h"
#include "tests/core/scratchfolder.h"

namespace tarq {
namespace {

using testing::IsFolderPath;
using testing::PathExists;
using testing::ScratchFolder;
using testing::WriteFile;

TEST(ExtractParentDirTest, KeepsOneTrailingSeparator) {
  const struct {
    const char* path;
    const char* parent;
  } cases[] = {
      {"/a/b/file.txt", "/a/b/"},
      {"/a/b/", "/a/b/"},
      {"/a/b//file", "/a/b/"},   // two separators at the end keep one
      {"//", "//"},              // not longer than two characters
      {"file.txt", ""},
      {"/file", "/"},
      {"C:\\a\\b\\file.txt", "C:\\a\\b\\"},
      {"C:\\a\\b\\\\file", "C:\\a\\b\\"},
  };
  // Both functions must give the same parent for every path.
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractParentDir(c.path), c.parent) << c.path;
    EXPECT_EQ(ExtractParentFolder(c.path), c.parent) << c.path;
  }
}

TEST(ForceDirsTest, CreatesEveryMissingLevel) {
  ScratchFolder scratch;
  // A trailing separator is accepted, and all three missing levels are made in one call.
  ForceDirs(scratch / "a/b/c/");
  EXPECT_TRUE(IsFolderPath(scratch / "a/b/c"));
  // Backslashes separate folders too; an existing folder is left alone.
  EnsureFolder(scratch.Path() + "\\a\\b\\d");
  EXPECT_TRUE(IsFolderPath(scratch / "a/b/d"));
  WriteFile(scratch / "a/b/c/keep", "x");
  // Making a folder that already exists, or passing an empty path, must neither raise nor remove
  // what is inside.
  MakeFolderPath(scratch / "a/b/c");
  ForceFolders("");
  EXPECT_TRUE(PathExists(scratch / "a/b/c/keep"));
}

TEST(ForceDirsTest, NewFoldersTakeTheModeAsked) {
  ScratchFolder scratch;
  // The mode is checked on "private", the first of the two new levels.
  ForceDirs(scratch / "private/inner", 0700);
  struct stat st {};
  ASSERT_EQ(stat((scratch / "private").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(ForceDirsTest, RaisesWhenAFileIsInTheWay) {
  ScratchFolder scratch;
  WriteFile(scratch / "plain", "x");
  try {
    ForceDirs(scratch / "plain/below");
    FAIL() << "no exception";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.ErrorCode(), EEXIST);  // "plain" cannot become a folder
    // Said in the user's words, with the folder that could not be made.
    EXPECT_EQ(e.Message(), "Не удается создать папку \"" + (scratch / "plain") + "\": файл уже существует");
  }
  // A file at the full path also raises, because it cannot serve as the folder.
  EXPECT_THROW(ForceDirs(scratch / "plain"), EInOutError);
}

TEST(DeleteFolderTreeTest, DeletesEverythingBelow) {
  ScratchFolder scratch;
  ForceDirs(scratch / "tree/a/b");
  ForceDirs(scratch / "tree/empty");
  WriteFile(scratch / "tree/a/b/file", "1");
  WriteFile(scratch / "tree/.hidden", "2");
  chmod((scratch / "tree/a/b/file").c_str(), 0400);  // read-only files go as well
  // A trailing separator is accepted. The call returns true once the tree is gone and false for a
  // tree that no longer exists.
  EXPECT_TRUE(DeleteFolderTree(scratch / "tree/"));
  EXPECT_FALSE(PathExists(scratch / "tree"));
  EXPECT_FALSE(DeleteFolderTree(scratch / "tree"));
}

TEST(DeleteFolderTreeTest, RemovesLinksWithoutFollowingThem) {
  ScratchFolder scratch;
  ForceDirs(scratch / "outside");
  WriteFile(scratch / "outside/precious", "keep");
  ForceDirs(scratch / "tree");
  ASSERT_EQ(symlink((scratch / "outside").c_str(), (scratch / "tree/link").c_str()), 0);
  ASSERT_EQ(symlink((scratch / "outside").c_str(), (scratch / "toplink").c_str()), 0);

  // A link given as the tree itself is refused and kept, so the folder it points to is never
  // emptied.
  EXPECT_FALSE(DeleteFolderTree(scratch / "toplink"));
  EXPECT_TRUE(PathExists(scratch / "toplink"));
  // The link inside the tree is removed as a link, and the file in the folder it points to must
  // remain.
  EXPECT_TRUE(DeleteFolderTree(scratch / "tree"));
  EXPECT_FALSE(PathExists(scratch / "tree"));
  EXPECT_TRUE(PathExists(scratch / "outside/precious"));
}

// A folder whose entries cannot be removed stops the deletion and stays, with
// what could not be deleted. Root may delete anything, so as root the deletion
// runs in a child with the rights of "nobody".
TEST(DeleteFolderTreeTest, StopsAtTheFirstFailureAndKeepsTheFolder) {
  ScratchFolder scratch;
  const std::string tree = scratch / "tree";
  ForceDirs(tree + "/locked");
  WriteFile(tree + "/locked/file", "x");
  // Others get search rights on the scratch folder so that, after the switch below, "nobody" can
  // reach the tree.
  chmod(scratch.Path().c_str(), 0755);
  // Read and execute only, so the file inside cannot be unlinked and the deletion has to stop
  // there.
  chmod((tree + "/locked").c_str(), 0555);

  bool deleted = true;
  if (geteuid() == 0) {
    constexpr uid_t kNobody = 65534;
    for (const char* p : {"", "/locked", "/locked/file"}) {
      // The tree belongs to nobody, so the child can delete whatever is writable, while the
      // read-only "locked" folder still blocks it.
      ASSERT_EQ(chown((tree + p).c_str(), kNobody, kNobody), 0);
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Exit code 2 means the switch of user failed. It is kept apart from 0 and 1, which carry
      // the result.
      if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
      // _exit leaves the forked copy without running the parent's atexit handlers or test
      // teardown.
      _exit(DeleteFolderTree(tree) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 2) << "cannot become nobody";
    deleted = WEXITSTATUS(status) == 1;
  } else {
    deleted = DeleteFolderTree(tree);
  }
  EXPECT_FALSE(deleted);
  EXPECT_TRUE(PathExists(tree + "/locked/file"));
}

// The cases show '*' and '?' as wildcards, brackets matched as plain characters, case counted in
// the match, and '*.*' matching a name with no dot.
TEST(MatchesFileMaskTest, WildcardsAndPlainCharacters) {
  const struct {
    const char* name;
    const char* mask;
    bool matches;
  } cases[] = {
      {"report.xml", "*.xml", true},   {"report.xlsx", "*.xls", false},
      {"README", "*.*", true},         {"a1.txt", "a?.txt", true},
      {"a12.txt", "a?.txt", false},    {"[draft].txt", "[draft].txt", true},
      {"d.txt", "[draft].txt", false}, {"Report.xml", "report.xml", false},
      {".hidden", "*", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesFileMask(c.name, c.mask), c.matches) << c.name << " ~ " << c.mask;
  }
}

class FindPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {"2023/bank1/q1", "2023/bank2/q1", "2024/bank1/q1", "2024/bank1/q2"}) {
      ForceDirs(scratch / folder);
    }
    for (const char* file : {"2023/bank1/q1/data.xbrldb", "2023/bank2/q1/data.xbrldb",
                             "2024/bank1/q1/data.xbrldb", "2024/bank1/q1/notes.txt",
                             "2024/bank1/q2/other.xbrldb"}) {
      WriteFile(scratch / file, "x");
    }
  }

  // Runs FindPaths into the given list, which may already hold entries. It returns every entry
  // with the scratch prefix cut off, so entries from earlier calls appear too.
  std::vector<std::string> Found(const std::string& mask, bool folders, TStringList& list) {
    FindPaths(mask, list, folders);
    std::vector<std::string> found;
    for (int i = 0; i < list.Count(); ++i) found.push_back(list[i].substr(scratch.Path().size()));
    return found;
  }

  ScratchFolder scratch;
};

TEST_F(FindPathsTest, WildcardsInFolderParts) {
  TStringList list;
  EXPECT_EQ(Found(scratch / "*/*/q1/data.xbrldb", false, list),
            (std::vector<std::string>{"/2023/bank1/q1/data.xbrldb", "/2023/bank2/q1/data.xbrldb",
                                      "/2024/bank1/q1/data.xbrldb"}));
}

TEST_F(FindPathsTest, FoldersOrFilesAndNoDuplicates) {
  TStringList list;
  EXPECT_EQ(Found(scratch / "2024/bank1/*", true, list),
            (std::vector<std::string>{"/2024/bank1/q1", "/2024/bank1/q2"}));
  // Backslashes work as separators; paths already listed are not added again.
  EXPECT_EQ(Found(scratch.Path() + "\\2024\\*\\q?", true, list),
            (std::vector<std::string>{"/2024/bank1/q1", "/2024/bank1/q2"}));
  TStringList files;
  EXPECT_EQ(Found(scratch / "2024/bank1/q1/*.*", false, files),
            (std::vector<std::string>{"/2024/bank1/q1/data.xbrldb", "/2024/bank1/q1/notes.txt"}));
}

TEST_F(FindPathsTest, NothingForAMissingFolder) {
  TStringList list;
  // A missing year folder, and a file used as a folder part, both add nothing.
  FindPaths(scratch / "2025/*/q1/*", list, false);
  FindPaths(scratch / "2023/bank1/q1/data.xbrldb/*", list, false);
  EXPECT_EQ(list.Count(), 0);
}

TEST(FindPathsRootTest, AMaskWithoutFolderSearchesTheRoot) {
  TStringList list;
  // With no folder part, the mask is matched against the root folder; exactly one root entry,
  // /tmp, is expected to match.
  FindPaths("tm?", list, true);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0], "/tmp");
}

}  // namespace
}  // namespace tarq
