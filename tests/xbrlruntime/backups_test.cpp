// Backups: archives of a place's work files, their listing, transfer,
// restore and the checks on archives that come from outside.
#include <zip.h>

#include <filesystem>

#include "tests/xbrlruntime/runtimefixture.h"

namespace tarq::test {
namespace {

namespace fs = std::filesystem;

// Each test starts with a place whose info holds version 1.0, plus an attachment next to its data
// file, so every archive of that place has two members to check.
class BackupsTest : public RuntimeTest {
 protected:
  void SetUp() override {
    SetInfo(Place(), "general", "version", "1.0");
    Write(Attachment(), "attached");
  }

  // The attachment lies in the folder of the place's data file, so it travels in archives as a
  // work file. By default it belongs to the place 1027700000001.
  std::string Attachment(const std::string& ogrn = "1027700000001") const {
    return fs::path(Place(ogrn)).parent_path() / "att.pdf";
  }

  static void Write(const std::string& file, const std::string& content) {
    TMemoryStream stream;
    stream.WriteBuffer(content.data(), static_cast<int64_t>(content.size()));
    stream.SaveToFile(file);
  }

  static std::string Read(const std::string& file) {
    TMemoryStream stream;
    stream.LoadFromFile(file);
    return std::string(static_cast<const char*>(stream.Memory()),
                       static_cast<size_t>(stream.Size()));
  }

  // Takes the call options as an argument so a test can list backups under a changed backup
  // folder. An answer with an error fails the test.
  std::vector<std::string> Backups(const TCallOptions& options) {
    TCall call("GET_BACKUPS", Place());
    auto answer = call.Run(options);
    EXPECT_EQ(answer->Error, "");
    TStringList lines;
    answer->Reader().ReadStrings(lines);
    std::vector<std::string> names;
    for (int i = 0; i < lines.Count(); ++i) names.push_back(lines[i]);
    return names;
  }
  std::vector<std::string> Backups() { return Backups(Options()); }

  std::unique_ptr<TAnswer> ForceBackup() {
    TCall call("FORCE_BACKUP", Place());
    return Run(call);
  }

  // GET_BACKUP into a file.
  std::unique_ptr<TAnswer> GetBackup(const std::string& name, const std::string& zipFile) {
    TCall call("GET_BACKUP", Place());
    call.Args().WriteString(name);
    auto answer = Run(call);
    if (answer->Error.empty()) {
      TMemoryStream archive;
      answer->Reader().ReadStream(archive);
      archive.SaveToFile(zipFile);
    }
    return answer;
  }

  // Sends the whole archive file as the stream argument. With an empty name it restores the place
  // from the archive; with a name it keeps the archive as a backup under that name, as the tests
  // below show.
  std::unique_ptr<TAnswer> PutBackup(const std::string& place, const std::string& name,
                                     const std::string& zipFile) {
    TCall call("PUT_BACKUP", place);
    call.Args().WriteString(name);
    TMemoryStream archive;
    archive.LoadFromFile(zipFile);
    call.Args().WriteStream(archive);
    return Run(call);
  }

  // Member names of an archive, in order.
  static std::string Members(const std::string& zipFile) {
    // Gives "(no zip)" when the file can't be opened as an archive. Each name is followed by ";",
    // so the two work files give "data.xbrldb;att.pdf;". zip_discard closes the archive without
    // writing it.
    int error = 0;
    zip_t* archive = zip_open(zipFile.c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr) return "(no zip)";
    std::string names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
      names += std::string(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0)) + ";";
    zip_discard(archive);
    return names;
  }

  // An archive of the named contents; a content starting with "@" is taken
  // from that file.
  static void MakeZip(const std::string& zipFile,
                      const std::vector<std::pair<std::string, std::string>>& members) {
    int error = 0;
    zip_t* archive = zip_open(zipFile.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    // zip_source_buffer is given freep 0, so libzip keeps only a pointer and reads the bytes at
    // zip_close. Every content must therefore stay alive in keep until then, and the reserve stops
    // push_back from moving strings already handed over.
    std::vector<std::string> keep;
    keep.reserve(members.size());
    for (const auto& [name, content] : members) {
      keep.push_back(content.starts_with('@') ? Read(content.substr(1)) : content);
      zip_source_t* source =
          zip_source_buffer(archive, keep.back().data(), keep.back().size(), 0);
      ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
  }
};

// A place with no data file answers FORCE_BACKUP without error, and the place is still not created
// afterwards.
TEST_F(BackupsTest, APlaceWithoutDataHasNothingToBackUp) {
  TCall call("FORCE_BACKUP", Place("1027700000002"));
  EXPECT_EQ(Run(call)->Error, "");
  EXPECT_FALSE(Exists(Place("1027700000002")));
}

TEST_F(BackupsTest, ABackupHoldsTheDataFileAndTheOtherWorkFiles) {
  ASSERT_EQ(ForceBackup()->Error, "");
  const std::vector<std::string> names = Backups();
  ASSERT_EQ(names.size(), 1u);
  // A backup name is a timestamp in the shape shown, so only its length is checked. Its archive is
  // kept under the backup folder by the place's ogrn and the further folders shown.
  EXPECT_EQ(names[0].size(), std::string("2025-01-31 10.11.12").size());
  EXPECT_TRUE(Exists(File("backups/1027700000001/31.12.2024/demo/" + names[0] + ".zip")));
  EXPECT_EQ(Logs(Place(), 0x20), "Успешно: Создана резервная копия " + names[0] + "\n");

  ASSERT_EQ(GetBackup(names[0], File("stored.zip"))->Error, "");
  EXPECT_EQ(Members(File("stored.zip")), "data.xbrldb;att.pdf;");
  ASSERT_EQ(GetBackup("", File("work.zip"))->Error, "");
  EXPECT_EQ(Members(File("work.zip")), "data.xbrldb;att.pdf;");

  // Place 1027700000002 has no data. An unknown name, a name climbing out with "..", and the empty
  // name for the work files must all fail there.
  for (const char* unknown : {"2000-01-01 00.00.00", "../demo/x", ""}) {
    SCOPED_TRACE(unknown);
    TCall call("GET_BACKUP", Place("1027700000002"));
    call.Args().WriteString(unknown);
    EXPECT_NE(Run(call)->Error, "");
  }
}

// The work-file archive, put with an empty name at a fresh place, brings back both the info and
// the attachment, and the new place's log records the restore.
TEST_F(BackupsTest, AnArchiveRecreatesAPlaceElsewhere) {
  ASSERT_EQ(GetBackup("", File("work.zip"))->Error, "");
  const std::string copy = Place("1027700000002");
  ASSERT_EQ(PutBackup(copy, "", File("work.zip"))->Error, "");
  EXPECT_EQ(Infos(copy, "version"), "general=1.0\r\n");
  EXPECT_EQ(Read(Attachment("1027700000002")), "attached");
  EXPECT_NE(Logs(copy, 0x20).find("Данные восстановлены из архива"), std::string::npos);
}

// What the runtime makes (data files and their journals, backups, restored
// work files, files put by clients, and the folders of all these) is its
// owner's alone, whatever the umask says.
TEST_F(BackupsTest, FilesAndFoldersTheRuntimeMakesArePrivateWhateverTheUmask) {
  ASSERT_EQ(GetBackup("", File("work.zip"))->Error, "");
  // With the mask at 0, default modes would leave new files open to everyone. The old mask is put
  // back before any ASSERT can return early, so a failure can't leave it at 0 for later tests.
  const mode_t oldMask = ::umask(0);
  const std::string copy = Place("1027700000002");
  const auto restored = PutBackup(copy, "", File("work.zip"));
  SetInfo(Place("1027700000003"), "general", "version", "2.0");
  const auto backup = ForceBackup();
  TCall put("^PUT_STREAM", File("new/folder/file.bin"));
  TMemoryStream content;
  content.WriteBuffer("x", 1);
  put.Args().WriteStream(content);
  const auto putAnswer = Run(put);
  ::umask(oldMask);
  ASSERT_EQ(restored->Error, "");
  ASSERT_EQ(backup->Error, "");
  ASSERT_EQ(putAnswer->Error, "");

  int files = 0;
  // Each top folder is checked along with everything below it. symlink_status judges an entry
  // itself, not what a link points to. Folders must end up 0700 and files 0600.
  for (const char* made : {"1027700000002", "1027700000003", "backups", "new"}) {
    const fs::path top = File(made);
    ASSERT_TRUE(fs::is_directory(top)) << made;
    std::vector<fs::path> paths{top};
    for (const auto& entry : fs::recursive_directory_iterator(top)) paths.push_back(entry.path());
    for (const fs::path& path : paths) {
      const fs::file_status status = fs::symlink_status(path);
      const bool folder = fs::is_directory(status);
      files += folder ? 0 : 1;
      EXPECT_EQ(status.permissions() & fs::perms::all,
                folder ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write)
          << path;
    }
  }
  // Data files, the restored attachment, the backup archive, the file put.
  EXPECT_GE(files, 5);
}

TEST_F(BackupsTest, ArchivesFromOutsideAreCheckedBeforeAnythingChanges) {
  ASSERT_EQ(GetBackup("", File("work.zip"))->Error, "");
  // The "@" tells MakeZip to read this file, so each bad archive carries a valid data file and
  // fails only for the fault under test.
  const std::string data = "@" + File("data-copy");
  {
    // The member data.xbrldb of a good archive, as a file of its own.
    int error = 0;
    zip_t* archive = zip_open(File("work.zip").c_str(), ZIP_RDONLY, &error);
    zip_file_t* member = zip_fopen(archive, "data.xbrldb", 0);
    // zip_fread fills at most 1 MiB, and the string is cut to the byte count it returns.
    std::string bytes(1 << 20, '\0');
    bytes.resize(static_cast<size_t>(zip_fread(member, bytes.data(), bytes.size())));
    zip_fclose(member);
    zip_discard(archive);
    Write(File("data-copy"), bytes);
  }
  // The place is changed after the good archive was taken. Any bad archive that got through would
  // show up below as version 1.0 or as the old attachment text.
  SetInfo(Place(), "general", "version", "2.0");
  Write(Attachment(), "changed");
  const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>
      cases = {
          {"member leaving the folder", {{"data.xbrldb", data}, {"../../evil.txt", "x"}}},
          {"absolute member", {{"data.xbrldb", data}, {"/tmp/evil.txt", "x"}}},
          {"member in a folder", {{"data.xbrldb", data}, {"sub/att.pdf", "x"}}},
          {"backslash member", {{"data.xbrldb", data}, {"..\\evil.txt", "x"}}},
          {"no data file", {{"att.pdf", "x"}}},
          {"data file of another kind", {{"data.xbrldb", "SQLite format 3 but not really"}}},
      };
  // Each bad archive is tried both as a restore (empty name) and as a named backup, and both must
  // fail.
  for (const auto& [name, members] : cases) {
    SCOPED_TRACE(name);
    MakeZip(File("bad.zip"), members);
    EXPECT_NE(PutBackup(Place(), "", File("bad.zip"))->Error, "");
    EXPECT_NE(PutBackup(Place(), "bad", File("bad.zip"))->Error, "");
  }
  // A file that begins like a zip but isn't one is refused as well.
  Write(File("bad.zip"), "PK but no zip");
  EXPECT_NE(PutBackup(Place(), "", File("bad.zip"))->Error, "");

  EXPECT_EQ(Infos(Place(), "version"), "general=2.0\r\n");
  EXPECT_EQ(Read(Attachment()), "changed");
  EXPECT_FALSE(Exists(File("evil.txt")));
  // No member with ".." or an absolute path was written out, here or above the place's folder. No
  // rejected archive was kept as the backup "bad" either.
  EXPECT_FALSE(Exists(fs::path(Place()).parent_path().parent_path() / "evil.txt"));
  for (const std::string& backup : Backups()) EXPECT_NE(backup, "bad");

  // A good one is taken, also under a name of its own.
  ASSERT_EQ(PutBackup(Place(), "copy", File("work.zip"))->Error, "");
  EXPECT_EQ(Backups().back(), "copy");
}

// A damaged archive is named as its user knows it, never by its scratch
// copy, and its fault is said in the user's words.
TEST_F(BackupsTest, ADamagedArchiveIsNamedAsItsUserKnowsIt) {
  Write(File("nozip.zip"), "PK but no zip");
  MakeZip(File("alien.zip"), {{"data.xbrldb", "SQLite format 3 but not really"}});
  // A received archive is rejected with a message that names no file path at all, whether it was
  // put as a restore or under a name.
  const std::vector<std::pair<std::string, std::string>> received = {
      {File("nozip.zip"), "Полученный архив не принят: файл не является ZIP-архивом"},
      {File("alien.zip"),
       "Полученный архив не принят: файл данных в нем поврежден или не является файлом данных XBRL"},
  };
  for (const auto& [file, error] : received) {
    SCOPED_TRACE(file);
    EXPECT_EQ(PutBackup(Place(), "", file)->Error, error);
    EXPECT_EQ(PutBackup(Place(), "kept", file)->Error, error);
  }

  // A backup damaged where it is kept is named by its own file.
  ASSERT_EQ(ForceBackup()->Error, "");
  const std::string name = Backups().at(0);
  const std::string kept = File("backups/1027700000001/31.12.2024/demo/" + name + ".zip");
  ASSERT_TRUE(Exists(kept));
  // Damages the kept backup in place, so the restore must read the stored file itself.
  Write(kept, "PK but no zip");
  TCall restore("RESTORE_BACKUP", Place());
  restore.Args().WriteString(name);
  // false asks the restore not to keep the present state as another backup. The next test sends
  // true.
  restore.Args().WriteBoolean(false);
  EXPECT_EQ(Run(restore)->Error, "Архив \"" + kept + "\" не принят: файл не является ZIP-архивом");
}

TEST_F(BackupsTest, RestoreWithTheFlagKeepsThePresentStateAsOneMoreBackup) {
  ASSERT_EQ(ForceBackup()->Error, "");
  const std::string name = Backups().at(0);
  SetInfo(Place(), "general", "version", "2.0");
  Write(Attachment(), "changed");

  TCall call("RESTORE_BACKUP", Place());
  call.Args().WriteString(name);
  call.Args().WriteBoolean(true);
  // Restores the backup taken before the changes, after first keeping the present state as a
  // second backup, so the list grows from one to two.
  ASSERT_EQ(Run(call)->Error, "");
  EXPECT_EQ(Infos(Place(), "version"), "general=1.0\r\n");
  EXPECT_EQ(Read(Attachment()), "attached");
  const std::vector<std::string> names = Backups();
  ASSERT_EQ(names.size(), 2u);

  // The extra backup holds the state before the restore.
  ASSERT_EQ(GetBackup(names[1], File("before.zip"))->Error, "");
  // names[1] is the extra backup. Restored at a third place, it shows the 2.0 that was present
  // before the restore.
  ASSERT_EQ(PutBackup(Place("1027700000003"), "", File("before.zip"))->Error, "");
  EXPECT_EQ(Infos(Place("1027700000003"), "version"), "general=2.0\r\n");

  TCall unknown("RESTORE_BACKUP", Place());
  unknown.Args().WriteString("1999-01-01 00.00.00");
  unknown.Args().WriteBoolean(false);
  EXPECT_NE(Run(unknown)->Error, "");
}

TEST_F(BackupsTest, TheFirstChangeOfAnIntervalIsBackedUpBeforehand) {
  EXPECT_TRUE(Backups().empty());
  SetInfo(Place(), "general", "version", "2.0");
  // This backup was made by the SetInfo itself, before it wrote 2.0. The second change, in the
  // same interval, adds none.
  const std::vector<std::string> names = Backups();
  ASSERT_EQ(names.size(), 1u);
  SetInfo(Place(), "general", "version", "3.0");
  EXPECT_EQ(Backups(), names);
  // The backup holds the state before the change.
  ASSERT_EQ(GetBackup(names[0], File("before.zip"))->Error, "");
  ASSERT_EQ(PutBackup(Place("1027700000003"), "", File("before.zip"))->Error, "");
  EXPECT_EQ(Infos(Place("1027700000003"), "version"), "general=1.0\r\n");
  // Locks are no change of the data.
  TCall lock("LOCK", Place("1027700000003"));
  lock.Args().WriteString("$F1");
  lock.Args().WriteString("pc/user");
  RunQuiet(lock);
  TCall list("GET_BACKUPS", Place("1027700000003"));
  TStringList none;
  Run(list)->Reader().ReadStrings(none);
  EXPECT_EQ(none.Count(), 0);
}

TEST_F(BackupsTest, ScratchPlacesAreNeverBackedUp) {
  // A place whose name starts with "*" is scratch. Neither its changes nor FORCE_BACKUP create a
  // backup folder for it.
  const std::string scratch = Place("*638712345678");
  SetInfo(scratch, "general", "version", "1.0");
  SetInfo(scratch, "general", "version", "2.0");
  TCall force("FORCE_BACKUP", scratch);
  EXPECT_EQ(Run(force)->Error, "");
  EXPECT_FALSE(Exists(File("backups/*638712345678")));
}

TEST_F(BackupsTest, WithoutAUsableFolderBackupsFailButChangesGoOn) {
  TCallOptions options = Options();
  options.BackupFolder = "c:\\xbrl-reps\\backups";
  TCall force("FORCE_BACKUP", Place());
  // With this folder, FORCE_BACKUP fails and says the folder is not set. SET_INSTANCE_INFO still
  // succeeds, and its own backup before the change is skipped, as the empty list shows.
  auto answer = force.Run(options);
  EXPECT_EQ(answer->Error, "Папка резервных копий не задана");
  TCall set("SET_INSTANCE_INFO", Place());
  set.Args().WriteString("general");
  set.Args().WriteString("version");
  set.Args().WriteString("2.0");
  EXPECT_EQ(set.Run(options)->Error, "");
  EXPECT_TRUE(Backups(options).empty());
}

// Values set by command win over the caller's for the life of the process.
TEST_F(BackupsTest, SettingsSetByCommandWinOverTheCallersForTheProcess) {
  const std::string place = Place();
  const std::string other = File("other-backups");
  const TCallOptions options = Options();
  // The body returns 1 at the first step that misses and 0 only when every check holds.
  EXPECT_TRUE(RunProcessesAtOnce(1, [&](int) {
    TCall getPath("GET_BACKUP_PATH", place);
    if (getPath.Run(options)->Reader().ReadString() != options.BackupFolder) return 1;
    TCall getInterval("GET_BACKUP_INTERVAL", place);
    if (getInterval.Run(options)->Reader().ReadInteger() != 15) return 1;
    TCall setPath("SET_BACKUP_PATH", place);
    setPath.Args().WriteString(other);
    TCall setInterval("SET_BACKUP_INTERVAL", place);
    setInterval.Args().WriteInteger(45);
    // An interval of 0 must be refused, while 45 is accepted.
    TCall badInterval("SET_BACKUP_INTERVAL", place);
    badInterval.Args().WriteInteger(0);
    if (!setPath.Run(options)->Error.empty() || !setInterval.Run(options)->Error.empty() ||
        badInterval.Run(options)->Error.empty())
      return 1;
    TCall getPath2("GET_BACKUP_PATH", place);
    TCall getInterval2("GET_BACKUP_INTERVAL", place);
    TCall force("FORCE_BACKUP", place);
    // The settings set above must be the ones in force: the new path and interval come back, and
    // the forced backup lands in the other folder under the same ogrn and further folders as
    // before.
    const bool applied = getPath2.Run(options)->Reader().ReadString() == other &&
                         getInterval2.Run(options)->Reader().ReadInteger() == 45 &&
                         force.Run(options)->Error.empty() &&
                         fs::exists(other + "/1027700000001/31.12.2024/demo");
    return applied ? 0 : 1;
  }));
}

}  // namespace
}  // namespace tarq::test
