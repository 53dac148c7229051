// The window-services object: its settings store, temporary folders that
// stay inside the temporary folder, and the members that need no desktop.
#include "browser/windowsobject.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/appfolders.h"
#include "core/showfile.h"
#include "tests/core/launcherspy.h"
#include "tests/platform/tempdir.h"

namespace tarq {
namespace {

namespace fs = std::filesystem;

// Fixture that points the per-user data root at dir_/data for each test, which is why temporary
// folders below resolve to dir_.File("data") plus the given name.
class WindowsObject : public ::testing::Test {
 protected:
  void SetUp() override {
    TFolderRoots roots;
    // The root is a callable that captures this, so it must not outlive the fixture; TearDown
    // restores the previous roots before dir_ goes away.
    roots.LocalAppData = [this] { return dir_.File("data"); };
    // SetFolderRoots hands back the roots it replaced; they are kept so TearDown can put them back
    // and later tests see the usual folders again.
    oldRoots_ = SetFolderRoots(roots);
  }
  void TearDown() override { SetFolderRoots(oldRoots_); }

  test::TempDir dir_;
  TFolderRoots oldRoots_;
};

TEST_F(WindowsObject, SettingsAreReadWhereTheyAreWrittenAndKeepTheirLength) {
  {
    // The inner scope closes the stream so machine.ini is flushed to disk before the stores read
    // it.
    std::ofstream machine(dir_.File("machine.ini"));
    machine << "[Software\\Morvanel\\Reports\\Settings\\Risk]\nLevel=machine\nOnly=m\n"
            << "[Software\\Morvanel\\Reports\\Settings\\MachineKey]\nOnly=m\n";
  }
  TtarqWindows windows;
  // The first store takes writes; the second, built from machine.ini with the extra true argument,
  // supplies values the first one lacks.
  windows.SetStores(TSettingsStore(dir_.File("user.ini")),
                    TSettingsStore(dir_.File("machine.ini"), true));
  // Value names match regardless of case: "only" finds the "Only" written in the file.
  EXPECT_EQ(windows.regGetValue("MachineKey", "only", "d"), "m");
  EXPECT_EQ(windows.regGetValue("Risk", "Level", "d"), "machine");

  // Writes go to the user's store, from which they are read back.
  windows.regSetValue("Risk", "Level", "user");
  // Key and value names are both matched without regard to case, so "risk"/"LEVEL" reads what
  // "Risk"/"Level" wrote.
  EXPECT_EQ(windows.regGetValue("risk", "LEVEL", "d"), "user");
  // The user's key hides the machine's key as a whole.
  EXPECT_EQ(windows.regGetValue("Risk", "Only", "d"), "d");

  // 1000 copies of one non-ASCII character check that a long value comes back whole, with nothing
  // cut off or re-encoded.
  const QString longText(1000, QChar(u'ж'));
  windows.regSetValue("Risk", "Long", longText);
  EXPECT_EQ(windows.regGetValue("Risk", "Long", ""), longText);

  // Writing an empty string removes the value, so the next read falls back to its default.
  windows.regSetValue("Risk", "Level", "");
  EXPECT_EQ(windows.regGetValue("Risk", "Level", "gone"), "gone");
  EXPECT_EQ(windows.regGetValue("Missing", "Level", "none"), "none");

  // Through the automation face, with the default filled.
  EXPECT_EQ(windows.Invoke("REGGETVALUE", TInvokeKind::Call, {"Risk", "Long"}).Value.toString(),
            longText);
}

// The name passed in is relative to the data folder, and each call creates what it names.
TEST_F(WindowsObject, TemporaryFoldersStayInsideTheTemporaryFolder) {
  TtarqWindows windows;
  // A backslash is taken as a folder separator: "pages\\cache" becomes data/pages/cache.
  const QString folder = windows.getTempFolder("pages\\cache");
  EXPECT_EQ(folder.toStdString(), dir_.File("data") + "/pages/cache");
  EXPECT_TRUE(fs::is_directory(folder.toStdString()));
  // The file is created inside the named folder, so "pages" is no longer empty for the delete that
  // follows.
  const QString file = windows.getTempFileName("pages");
  EXPECT_TRUE(file.startsWith(QString::fromStdString(dir_.File("data") + "/pages/")));
  EXPECT_TRUE(fs::exists(file.toStdString()));

  // Not empty: only a forced delete removes it.
  EXPECT_FALSE(windows.deleteTempFolder("pages", false));
  EXPECT_TRUE(windows.deleteTempFolder("pages", true));
  EXPECT_FALSE(fs::exists(dir_.File("data") + "/pages"));
  windows.getTempFolder("empty");
  EXPECT_TRUE(windows.deleteTempFolder("empty", false));

  // The data folder itself and anything outside it are never deleted.
  std::ofstream(dir_.File("keep.txt")) << "keep";
  // An empty name would name the data folder itself, and even a forced delete refuses it.
  EXPECT_FALSE(windows.deleteTempFolder("", true));
  EXPECT_TRUE(fs::exists(dir_.File("data")));
  // Each name climbs out, is absolute, climbs through a backslash or starts with "./"; all three
  // calls refuse all of them through Invoke, and the delete's error text is checked as a
  // substring.
  for (const char* sub : {"..", "../..", "a/../../b", "/etc", "..\\x", "./a"}) {
    const TAutoCallResult result =
        windows.Invoke("deleteTempFolder", TInvokeKind::Call, {sub, true});
    EXPECT_FALSE(result.Ok) << sub;
    EXPECT_NE(result.Error.find("Недопустимое имя временной папки"), std::string::npos) << sub;
    EXPECT_FALSE(windows.Invoke("getTempFolder", TInvokeKind::Call, {sub}).Ok) << sub;
    EXPECT_FALSE(windows.Invoke("getTempFileName", TInvokeKind::Call, {sub}).Ok) << sub;
  }
  // keep.txt sits beside the data folder, so its survival shows nothing outside was touched.
  EXPECT_TRUE(fs::exists(dir_.File("keep.txt")));
}

TEST_F(WindowsObject, IdentityAndUserCheck) {
  TtarqWindows windows;
  EXPECT_FALSE(windows.userName().isEmpty());
  EXPECT_FALSE(windows.computerName().isEmpty());
  EXPECT_FALSE(windows.verifyUser("", "x"));
  // A wrong password for the real user name must fail; the check needs no desktop session.
  EXPECT_FALSE(windows.verifyUser(windows.userName(), "not the password"));
}

TEST_F(WindowsObject, FilesAndFoldersOpenWithTheDesktop) {
  std::vector<std::vector<std::string>> started;
  // The launcher is swapped for one that records each argv and reports success instead of starting
  // a program.
  const TProgramLauncher old =
      SetProgramLauncher(testing::ImmediateLauncher([&](const std::vector<std::string>& argv) {
        started.push_back(argv);
        return true;
      }));
  TtarqWindows windows;
  EXPECT_TRUE(windows.Invoke("showFolder", TInvokeKind::Call, {"/srv/reports"}).Ok);
  // Method names are matched regardless of case, so "SHOWFILE" reaches the same member as
  // showFile.
  EXPECT_TRUE(windows.Invoke("SHOWFILE", TInvokeKind::Call, {"/srv/reports/a.pdf"}).Ok);
  // The old launcher goes back before the check, so later tests start real programs again.
  SetProgramLauncher(old);
  EXPECT_EQ(started, (std::vector<std::vector<std::string>>{{"xdg-open", "/srv/reports"},
                                                            {"xdg-open", "/srv/reports/a.pdf"}}));
}

TEST(FileFilter, WindowsFiltersBecomeQtFilters) {
  // A description|pattern pair becomes "description (pattern)"; pairs are joined by ";;" and "; "
  // between patterns becomes a space.
  EXPECT_EQ(QtFileFilter("Все файлы|*.*"), "Все файлы (*.*)");
  EXPECT_EQ(QtFileFilter("Text|*.txt; *.csv|XML|*.xml"), "Text (*.txt *.csv);;XML (*.xml)");
  EXPECT_EQ(QtFileFilter(""), "");
}

TEST(WindowServiceClasses, PagesCreateBothObjectsByName) {
  RegisterWindowServiceClasses();
  EXPECT_NE(CreateAutoObject("tarqWindows"), nullptr);
  EXPECT_NE(CreateAutoObject("TARQHTTP"), nullptr);
  // After unregistering, the name no longer creates an object and CreateAutoObject gives null.
  UnregisterWindowServiceClasses();
  EXPECT_EQ(CreateAutoObject("tarqWindows"), nullptr);
}

}  // namespace
}  // namespace tarq
