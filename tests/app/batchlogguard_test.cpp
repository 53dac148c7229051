// What a batch task's log may never be, by its path before the run and as
// the file opened: a file kept however it is reached, a file the program
// holds open, anything in a data place of any root, the preferences or a
// folder kept; a new file is refused by the folder it would be made in.
#include "app/batch/batchlogguard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/batch/batchlogfile.h"
#include "tests/core/scratchfolder.h"
#include "tests/runtime/clientfolders.h"

namespace tarq {
namespace {

std::string RefusalOf(const std::string& what) {
  return "ERROR В атрибуте \"logFilePath\" корневого элемента файла задания указан " + what +
         ": протокол не может быть записан в него";
}

// The log opened as a run opens it: "" when it was opened, else the
// refusal (or the failure).
std::string OpenedAs(const TLogGuard& guard, const std::string& path) {
  TLogFileChecks checks;
  checks.Opened = [&guard](int fd) { return guard.OpenedRefusal(fd); };
  checks.Folder = [&guard](int folderFd) { return guard.FolderRefusal(folderFd); };
  checks.Handed = [&guard](int fd) { return guard.Handed(fd); };
  TBatchLogFile log;
  std::string reason;
  return log.Open(path, reason, checks) == TBatchLogFile::TOpen::Opened ? std::string() : reason;
}

std::string Contents(const std::string& file) { return testing::ReadFile(file).value_or(""); }

TEST(BatchLogGuard, AFileKeptOrHeldOpenIsRefusedHoweverItIsReached) {
  testing::TClientFolders folders;
  const std::string kept = folders / "kept.txt";
  std::ofstream(kept) << "kept";
  std::filesystem::create_directories(folders / "sub");
  std::filesystem::create_hard_link(kept, folders / "hard.log");
  std::filesystem::create_symlink(kept, folders / "soft.log");
  const int keptFd = ::open(kept.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(keptFd, 0);
  const TLogGuard guard("run.log", {{kept, "файл K"}});
  for (const std::string& log : {kept, folders / "hard.log", folders / "soft.log", folders / "sub/../kept.txt",
                                 "/proc/self/fd/" + std::to_string(keptFd)}) {
    SCOPED_TRACE(log);
    EXPECT_EQ(guard.PathRefusal(log), RefusalOf("файл K"));
    EXPECT_EQ(OpenedAs(guard, log), RefusalOf("файл K"));
    EXPECT_EQ(Contents(kept), "kept");
  }
  ::close(keptFd);

  // A file this process holds open is the program's own, whatever reaches
  // it; a device it holds too is still written to as it is.
  const std::string held = folders / "held.txt";
  std::ofstream(held) << "held";
  const int heldFd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
  const int nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(heldFd, 0);
  ASSERT_GE(nullFd, 0);
  const std::string heldName = "/proc/self/fd/" + std::to_string(heldFd);
  const TLogGuard byName(heldName, {});
  EXPECT_EQ(byName.PathRefusal(heldName), RefusalOf("файл \"" + heldName + "\", открытый самой программой"));
  EXPECT_EQ(OpenedAs(byName, heldName), RefusalOf("файл \"" + heldName + "\", открытый самой программой"));
  EXPECT_EQ(Contents(held), "held");
  ::close(heldFd);
  EXPECT_EQ(OpenedAs(byName, held), "");
  EXPECT_EQ(Contents(held), "");
  EXPECT_EQ(byName.PathRefusal("/dev/null"), "");
  EXPECT_EQ(OpenedAs(byName, "/dev/null"), "");
  ::close(nullFd);
}

// The standard streams are the program's own where they are files: a log
// on the file its input was redirected from would empty it. A file handed
// to the process at its start on another descriptor (a wrapper's lock on
// the log) is whoever started the run's: the log is written there, added
// to, unless the program holds the file open itself too.
TEST(BatchLogGuard, AStandardStreamOnAFileIsHeldOpenAndAFileHandedAtTheStartIsNot) {
  testing::TClientFolders folders;
  const std::string input = folders / "input.txt";
  std::ofstream(input) << "input";
  const int saved = ::dup(STDIN_FILENO);
  const int reader = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(saved, 0);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(::dup2(reader, STDIN_FILENO), STDIN_FILENO);
  const TLogGuard standard("/dev/stdin", {});
  const std::string stdinRefusal = standard.PathRefusal("/dev/stdin");
  const std::string stdinOpened = OpenedAs(standard, "/dev/stdin");
  const std::string byPath = standard.PathRefusal(input);
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  ::close(reader);
  EXPECT_EQ(stdinRefusal, RefusalOf("файл \"/dev/stdin\", открытый самой программой"));
  EXPECT_EQ(stdinOpened, RefusalOf("файл \"/dev/stdin\", открытый самой программой"));
  EXPECT_EQ(byPath, RefusalOf("файл \"/dev/stdin\", открытый самой программой"));
  EXPECT_EQ(Contents(input), "input");

  const std::string log = folders / "run.log";
  std::ofstream(log) << "the wrapper's run\n";
  const int lock = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  struct stat st {};
  ASSERT_EQ(::fstat(lock, &st), 0);
  const TLogGuard wrapped("run.log", {}, {{lock, st.st_dev, st.st_ino}});
  EXPECT_EQ(wrapped.PathRefusal(log), "");
  EXPECT_EQ(wrapped.PathRefusal("/proc/self/fd/" + std::to_string(lock)), "");
  EXPECT_EQ(OpenedAs(wrapped, log), "");
  EXPECT_EQ(Contents(log), "the wrapper's run\n");
  // Held by the program as well, it is the program's own.
  const int own = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(own, 0);
  EXPECT_EQ(wrapped.PathRefusal(log), RefusalOf("файл \"run.log\", открытый самой программой"));
  EXPECT_EQ(OpenedAs(wrapped, log), RefusalOf("файл \"run.log\", открытый самой программой"));
  ::close(own);
  ::close(lock);
  // Not handed, the same file is started afresh.
  EXPECT_EQ(OpenedAs(TLogGuard("run.log", {}), log), "");
  EXPECT_EQ(Contents(log), "");
}

// Every data place of a root is the runtime's, the task's or not: a file of
// one, or a new one beside its store, is refused, as is anything in the
// root's preferences or in a folder kept. The root itself takes logs.
TEST(BatchLogGuard, NothingInADataPlaceOfAnyRootOrInAFolderKeptIsALog) {
  testing::TClientFolders folders;
  const std::string root = folders / "data";
  const std::string place = root + "/1234567890123/31.12.2024/annual";
  std::filesystem::create_directories(place);
  std::filesystem::create_directories(root + "/preferences");
  std::filesystem::create_directories(folders / "backups/1234567890123");
  std::filesystem::create_directories(folders / "elsewhere/place");
  std::ofstream(place + "/data.xbrldb") << "SQLite format 3";
  std::ofstream(place + "/notes.txt") << "attached";
  std::ofstream(root + "/preferences/demo.xmlp") << "<options/>";
  std::ofstream(folders / "elsewhere/place/data.xbrldb") << "SQLite format 3";
  std::ofstream(folders / "elsewhere/place/notes.txt") << "attached";
  std::filesystem::create_hard_link(place + "/notes.txt", folders / "notes-link.txt");
  std::vector<TLogKeptFile> kept;
  AddLogKeptDataRoot(kept, root);
  AddLogKeptFolder(kept, folders / "backups", "файл резервной копии", "файл в папке резервных копий");
  const TLogGuard guard("run.log", kept);
  struct TCase {
    std::string Log;
    std::string What;
  };
  const std::vector<TCase> cases = {
      {place + "/notes.txt", "файл места данных \"" + place + "/notes.txt\""},
      {folders / "notes-link.txt", "файл места данных \"" + place + "/notes.txt\""},
      {place + "/new.log", "файл в папке места данных \"" + place + "\""},
      {root + "/preferences/demo.xmlp", "файл настроек \"" + root + "/preferences/demo.xmlp\""},
      {root + "/preferences/new.log", "файл в папке настроек \"" + root + "/preferences\""},
      {folders / "backups/1234567890123/new.log", "файл в папке резервных копий \"" + (folders / "backups") + "\""},
      // A place of a root no one names (a lock server's on this computer)
      // is known by its store.
      {folders / "elsewhere/place/notes.txt", "файл в папке места данных \"" + (folders / "elsewhere/place") + "\""},
      {folders / "elsewhere/place/new.log", "файл в папке места данных \"" + (folders / "elsewhere/place") + "\""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Log);
    const bool existed = std::filesystem::exists(c.Log);
    const std::string before = Contents(c.Log);
    EXPECT_EQ(guard.PathRefusal(c.Log), RefusalOf(c.What));
    EXPECT_EQ(OpenedAs(guard, c.Log), RefusalOf(c.What));
    EXPECT_EQ(std::filesystem::exists(c.Log), existed);
    EXPECT_EQ(Contents(c.Log), before);
  }
  EXPECT_EQ(guard.PathRefusal(root + "/run.log"), "");
  EXPECT_EQ(OpenedAs(guard, root + "/run.log"), "");
  EXPECT_TRUE(std::filesystem::exists(root + "/run.log"));
}

// A disk is no log, whatever its first bytes: refused by its path, which
// is looked at but never opened.
TEST(BatchLogGuard, ABlockDeviceIsRefusedByItsName) {
  std::string device;
  std::error_code error;
  for (std::filesystem::directory_iterator it("/dev", error), end; !error && it != end && device.empty();
       it.increment(error)) {
    std::error_code kind;
    if (it->is_block_file(kind)) device = it->path().string();
  }
  if (device.empty()) GTEST_SKIP() << "this computer shows no block device";
  const TLogGuard guard(device, {});
  EXPECT_EQ(guard.PathRefusal(device),
            RefusalOf("файл \"" + device + "\", который не является текстовым (блочное устройство)"));
}

}  // namespace
}  // namespace tarq
