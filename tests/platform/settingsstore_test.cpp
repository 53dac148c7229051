// The settings store: names without regard to case, texts of any content,
// lines it did not write kept, read-only and unreadable files left alone,
// and two processes writing one file at once without losing a value.
#include "platform/settingsstore.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/exceptions.h"
#include "tempdir.h"

namespace tarq {
namespace {

// Reads the whole file as raw bytes, in binary mode so line ends stay as written, because the
// checks below compare the exact text the store produced.
std::string FileText(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes the text in binary mode over any earlier contents; the unnamed stream is closed and
// flushed when the statement ends.
void PutFile(const std::string& fileName, const std::string& text) {
  std::ofstream(fileName, std::ios::binary) << text;
}

// The second write differs from the first only in case, so it must replace the same value rather
// than add one; the third write names a separate key.
TEST(SettingsStore, NamesCompareWithoutCaseAndKeysKeepTheirFirstSpelling) {
  test::TempDir dir;
  TSettingsStore store(dir.File("cfg/registry.ini"));
  store.WriteValue("Software\\Morvanel\\Reports\\Settings\\Форма", "Ширина", "10");
  store.WriteValue("software\\MORVANEL\\reports\\settings\\ФОРМА", "ширина", "20");
  store.WriteValue("Software\\MorVanel\\TarqBrowser\\Dict", "Left", "5");

  std::string value;
  // A third spelling of the key and name still finds the value, and it reads "20" because the
  // second write overwrote the first.
  EXPECT_TRUE(store.ReadValue("SOFTWARE\\morvanel\\Reports\\Settings\\форма", "ШИРИНА", value));
  EXPECT_EQ(value, "20");
  EXPECT_TRUE(store.KeyExists("software\\morvanel\\tarqbrowser\\dict"));
  // Keys are whole section names, not a tree: a leading part of an existing key path does not
  // count as a key.
  EXPECT_FALSE(store.KeyExists("Software\\Morvanel\\TarqBrowser"));
  EXPECT_FALSE(store.ReadValue("Software\\MorVanel\\TarqBrowser\\Dict", "Top", value));
  // ReadString returns its third argument when the key does not exist.
  EXPECT_EQ(store.ReadString("Software\\Other", "Left", "none"), "none");

  const std::string text = FileText(store.FileName());
  // The section header keeps the spelling from the first write, and the upper-case spelling from
  // the second write never reaches the file.
  EXPECT_NE(text.find("[Software\\Morvanel\\Reports\\Settings\\Форма]"), std::string::npos) << text;
  EXPECT_EQ(text.find("ФОРМА"), std::string::npos) << text;
}

// Each case would break a plain name=value line if stored raw: line breaks, equals signs, spaces
// at the ends, brackets, a leading semicolon, percent signs, an empty name, a tab and non-ASCII
// text.
TEST(SettingsStore, AnyTextSurvivesTheLineFormat) {
  test::TempDir dir;
  TSettingsStore store(dir.File("registry.ini"));
  const struct {
    std::string key, name, value;
  } cases[] = {
      {"K", "multi", "line one\r\nline two\n"},
      {"K", "a=b", "x=y"},
      {"K", " padded ", "  both ends  "},
      {"K", "[looks like a key]", "%41 stays %41"},
      {"K", ";comment-like", "; not a comment"},
      {"K", "", "the key's default value"},
      {"Key ] with [ brackets", "n", "v"},
      {"Key", "tab\there", "utf-8: ёЁ €"},
  };
  for (const auto& c : cases) store.WriteValue(c.key, c.name, c.value);
  // A second store over the same file has to parse what the first one wrote, so every value makes
  // a full round trip through the line format.
  TSettingsStore reader(store.FileName());
  for (const auto& c : cases) {
    std::string value;
    ASSERT_TRUE(reader.ReadValue(c.key, c.name, value)) << c.key << "|" << c.name;
    EXPECT_EQ(value, c.value) << c.key << "|" << c.name;
  }
}

TEST(SettingsStore, DeletesValuesAndKeepsLinesItDidNotWrite) {
  test::TempDir dir;
  const std::string file = dir.File("registry.ini");
  // A hand-written file with a comment, spaces around '=', a line without '=', a blank line and a
  // second section, none of which the store wrote.
  PutFile(file,
          "; written by hand\n"
          "[Software\\Morvanel\\tarqRisks]\n"
          "rootDir = /opt/risks\n"
          "a line without an equals sign\n"
          "cmd=tarqRisks\n"
          "\n"
          "[Other]\n"
          "x=1\n");
  TSettingsStore store(file);
  // The name matches without regard to case, and the spaces around '=' are not part of the value
  // read back.
  EXPECT_EQ(store.ReadString("Software\\Morvanel\\tarqRisks", "rootdir"), "/opt/risks");

  // "CMD" removes the line "cmd=tarqRisks". The new value lands inside its own section, ahead of
  // the blank line. Deleting a missing name or a missing key changes nothing and does not throw.
  store.DeleteValue("Software\\Morvanel\\tarqRisks", "CMD");
  store.WriteValue("Software\\Morvanel\\tarqRisks", "new", "v");
  store.DeleteValue("Software\\Morvanel\\tarqRisks", "missing");
  store.DeleteValue("No such key", "x");

  // Every line the store did not touch comes back byte for byte, including the spacing of the
  // rootDir line.
  EXPECT_EQ(FileText(file),
            "; written by hand\n"
            "[Software\\Morvanel\\tarqRisks]\n"
            "rootDir = /opt/risks\n"
            "a line without an equals sign\n"
            "new=v\n"
            "\n"
            "[Other]\n"
            "x=1\n");
  std::string value;
  EXPECT_FALSE(store.ReadValue("Software\\Morvanel\\tarqRisks", "cmd", value));
}

TEST(SettingsStore, ChangesThatCannotBeMadeRaiseAndLeaveTheFileAlone) {
  test::TempDir dir;
  const std::string file = dir.File("registry.ini");
  PutFile(file, "[K]\nn=old\n");

  // Passing true opens the store read-only: reads still work, while writes and deletes throw
  // EInOutError and leave the file unchanged.
  TSettingsStore readOnly(file, true);
  EXPECT_EQ(readOnly.ReadString("k", "N"), "old");
  EXPECT_THROW(readOnly.WriteValue("K", "n", "new"), EInOutError);
  EXPECT_THROW(readOnly.DeleteValue("K", "n"), EInOutError);
  // The store from Machine() is read-only.
  EXPECT_TRUE(TSettingsStore::Machine().ReadOnly());

  // A file that exists but cannot be read is never replaced.
  const std::string folderAsFile = dir.File("folder.ini");
  // A directory at the store's path exists but cannot be read as a file.
  ASSERT_EQ(::mkdir(folderAsFile.c_str(), 0700), 0);
  TSettingsStore unreadable(folderAsFile);
  // A failed read just reports the key as missing, but a write throws instead of replacing what is
  // at the path.
  EXPECT_FALSE(unreadable.KeyExists("K"));
  EXPECT_THROW(unreadable.WriteValue("K", "n", "v"), EInOutError);

  // Another writer holding the lock past the timeout.
  const int fd = ::open((file + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  TSettingsStore waiting(file);
  // With only 50 ms to wait for the lock, WriteValue gives up and throws, and the file keeps its
  // old text.
  waiting.SetLockTimeout(std::chrono::milliseconds(50));
  EXPECT_THROW(waiting.WriteValue("K", "n", "new"), EInOutError);
  ::close(fd);
  EXPECT_EQ(FileText(file), "[K]\nn=old\n");
  // After close releases the lock, the same store object can write again.
  waiting.WriteValue("K", "n", "new");
  EXPECT_EQ(waiting.ReadString("K", "n"), "new");
}

TEST(SettingsStore, UserStoreLivesInTheConfigFolder) {
  test::TempDir dir;
  // The old value is saved and restored because setenv changes the environment for the whole test
  // process.
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = old != nullptr ? old : "";
  ::setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
  // User() takes its path while the variable points at the temporary folder; FileName is checked
  // after the variable is restored, which shows the path is fixed when the store is made.
  TSettingsStore user = TSettingsStore::User();
  user.WriteValue("Software\\Morvanel\\tarqRisks", "cmd", "run");
  std::string value;
  // ReadUserSetting reads the same user file, matching the key and name without regard to case.
  EXPECT_TRUE(ReadUserSetting("SOFTWARE\\Morvanel\\tarqRisks", "Cmd", value));
  EXPECT_EQ(value, "run");
  EXPECT_FALSE(ReadUserSetting("Software\\Morvanel\\tarqRisks", "rootDir", value));
  if (old != nullptr) {
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
  // The user file sits in a subfolder of $XDG_CONFIG_HOME, and the store creates that subfolder on
  // the first write.
  EXPECT_EQ(user.FileName(), dir.File("config/morvanel/registry.ini"));
  EXPECT_FALSE(user.ReadOnly());
  EXPECT_EQ(FileText(user.FileName()), "[Software\\Morvanel\\tarqRisks]\ncmd=run\n");
  struct stat info {};
  ASSERT_EQ(::stat(dir.File("config/morvanel").c_str(), &info), 0);
  // The subfolder is created with mode 0700, so only its owner can use it.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// Waits for the child up to the deadline; kills it when it is late.
int WaitForChild(pid_t child, std::chrono::seconds limit) {
  // Polls with WNOHANG every 5 ms. It returns the exit code of a normal exit, or -1 when the child
  // died from a signal or ran past the deadline; a late child is killed and then reaped so no
  // zombie is left.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SettingsStore, TwoProcessesWritingAtOnceLoseNothing) {
  test::TempDir dir;
  const std::string file = dir.File("registry.ini");
  constexpr int kWrites = 150;
  // The pipe is a start gate: the child blocks on read until the parent writes one byte, so both
  // write loops begin at about the same time.
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);

  // Both writers start when the gate opens; each writes its own values into
  // one shared key and into a key of its own.
  auto writeAll = [&](const std::string& who) {
    // Each process opens its own store and makes 2 × 150 = 300 writes, alternating between the
    // shared key and its own key.
    TSettingsStore store(file);
    for (int i = 0; i < kWrites; ++i) {
      store.WriteValue("Shared", who + std::to_string(i), std::to_string(i));
      store.WriteValue("Own " + who, "v" + std::to_string(i), who);
    }
  };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(gate[1]);
    char go;
    // Exit code 3 means the gate read failed and 4 means a write threw. _exit skips the exit
    // handlers and test framework state inherited through fork.
    int rc = ::read(gate[0], &go, 1) == 1 ? 0 : 3;
    try {
      if (rc == 0) writeAll("child");
    } catch (...) {
      rc = 4;
    }
    ::_exit(rc);
  }
  ::close(gate[0]);
  ASSERT_EQ(::write(gate[1], "g", 1), 1);
  ::close(gate[1]);
  writeAll("parent");
  // The 120 s bound turns a hung child into a failure instead of a stuck test.
  ASSERT_EQ(WaitForChild(child, std::chrono::seconds(120)), 0);

  // A fresh store must find all 150 shared values of each process, written under lower-case
  // spellings of the keys, so no process overwrote the other's changes.
  TSettingsStore store(file);
  for (const std::string who : {"parent", "child"}) {
    for (int i = 0; i < kWrites; ++i) {
      std::string value;
      ASSERT_TRUE(store.ReadValue("shared", who + std::to_string(i), value)) << who << i;
      EXPECT_EQ(value, std::to_string(i));
      ASSERT_TRUE(store.ReadValue("own " + who, "v" + std::to_string(i), value)) << who << i;
    }
  }
  // No temporary file is left behind.
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.File("")))
    ++entries;
  // Exactly two entries: the settings file and its lock file.
  EXPECT_EQ(entries, 2);  // the file and its lock file
}

}  // namespace
}  // namespace tarq
