// The settings dialog's model on the demo configuration: what it shows,
// the checks of OK with their messages, and the order in which the result
// reaches the configuration.
#include "app/programsettings.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <utime.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/folders.h"
#include "core/programfile.h"
#include "core/showfile.h"
#include "core/virtfilesystem.h"
#include "platform/stringlist.h"
#include "platform/sysutils.h"
#include "runtime/datapath.h"
#include "runtime/messagehook.h"
#include "runtime/structure.h"
#include "tests/core/launcherspy.h"
#include "tests/runtime/clientfolders.h"
#include "tests/runtime/configfolder.h"
#include "tests/runtime/samplereport.h"

namespace tarq {
namespace {

using testing::kAnnual;
using testing::kOgrn;
using testing::kQuarter;

// The fixture sets up a virtual file system and a message hook that records each message as
// caption|text|flags and returns answer_. SetUp loads the demo configuration with the
// organisation, the quarter and a scratch data root.
class ProgramSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateVirtFileSystem();
    // Every message box of the code under test passes through this hook, so answer_ decides the
    // reply to each question.
    oldHook_ = SetMessageHook([this](void*, const std::string& text, const std::string& caption,
                                     unsigned flags) {
      messages_.push_back(caption + "|" + text + "|" + std::to_string(flags));
      return answer_;
    });
    Load(testing::DemoFolder());
  }
  // The hook is process-wide, so the previous one is restored after every test.
  void TearDown() override { SetMessageHook(oldHook_); }

  // The configuration of folder with the demo's organisation, the quarter
  // and a data root in the scratch folder; every change is recorded.
  void Load(const std::string& folder) {
    // Tests call Load again to start from a fresh configuration. Assigning the new one destroys
    // the old one together with its change callbacks.
    configuration_ = std::make_unique<TStructure>(
        testing::ConfigurationOptions(folder, folders_.Scratch()));
    TStructureHooks hooks;
    hooks.Pause = [](int) {};
    configuration_->SetHooks(hooks);
    // Each notification records the data path, organisation and period as they are at that moment,
    // so tests can check both the order and the content of reconnects.
    configuration_->AddChange([this](TObject*) {
      changes_.push_back(configuration_->DataPath() + "|" + configuration_->Ogrn() + "|" +
                         configuration_->PeriodCaption());
    });
    root_ = folders_ / "data";
    configuration_->SetDataPath(root_);
    configuration_->SetOgrn(kOgrn);
    configuration_->SetPeriodCaption(kQuarter);
    // The setters above may notify. Clearing here leaves only the changes a test causes itself.
    changes_.clear();
  }

  // Lock-server checks and data-place copies are recorded instead of performed. lockServerError_
  // and copyResult_ decide what each one reports.
  TSettingsEnvironment Environment() {
    TSettingsEnvironment environment;
    environment.CheckLockServer = [this](const std::string& root, const std::string& version) {
      checked_.push_back(root + " " + version);
      return lockServerError_;
    };
    environment.ChangeDataPlace = [this](const std::string& oldRoot, const std::string& newRoot) {
      copies_.push_back(oldRoot + " -> " + newRoot);
      return copyResult_;
    };
    return environment;
  }

  testing::TClientFolders folders_;
  std::unique_ptr<TStructure> configuration_;
  std::string root_;
  TMessageHook oldHook_;
  std::vector<std::string> messages_;
  int answer_ = kIdYes;
  std::vector<std::string> changes_;
  std::vector<std::string> checked_;
  std::vector<std::string> copies_;
  // Empty means the check succeeds, as the lock-server test shows when it clears this.
  std::string lockServerError_;
  bool copyResult_ = true;
};

// Load fills the dialog from the configuration. The demo has two periods, annual then quarter, so
// the quarter chosen in SetUp is at index 1.
TEST_F(ProgramSettingsTest, OpeningShowsTheCurrentSettingsAndTheChoiceOfTheRoot) {
  TProgramSettings settings(*configuration_, Environment());
  settings.Load();
  EXPECT_EQ(settings.Periods, (std::vector<std::string>{kAnnual, kQuarter}));
  EXPECT_EQ(settings.PeriodIndex, 1);
  EXPECT_EQ(settings.ChosenPeriod(), kQuarter);
  EXPECT_EQ(settings.Ogrn, kOgrn);
  EXPECT_FALSE(settings.UsesDatePicker());
  EXPECT_FALSE(settings.ProxyOptionVisible());
  // A root that is neither the default path nor a lock-server root counts as a network folder.
  EXPECT_EQ(settings.Choice(), TDataPlaceChoice::NetworkFolder);
  EXPECT_EQ(settings.Folder, root_);

  struct Case {
    std::string root;
    TDataPlaceChoice choice;
    std::string folder;
    std::string address;
  };
  // The comparison with the default is exact, so a trailing slash makes the root a network folder.
  // A root beginning with three backslashes is a lock server: its folder edit stays empty, and the
  // address is the rest of the root.
  for (const Case& c : std::vector<Case>{
           {DefaultDataPath(), TDataPlaceChoice::Local, DefaultDataPath(), ""},
           // The default compares with its case.
           {DefaultDataPath() + "/", TDataPlaceChoice::NetworkFolder, DefaultDataPath() + "/", ""},
           {"\\\\\\srv:7000", TDataPlaceChoice::LockServer, "", "srv:7000"},
       }) {
    configuration_->SetDataPath(c.root);
    settings.Load();
    EXPECT_EQ(settings.Choice(), c.choice) << c.root;
    EXPECT_EQ(settings.Folder, c.folder) << c.root;
    EXPECT_EQ(settings.Address, c.address) << c.root;
  }

  // The local radio puts the default folder back into the edit.
  settings.Folder = "/elsewhere";
  // Choosing local overwrites whatever the folder edit held, and NewDataRoot follows the edit.
  settings.SetChoice(TDataPlaceChoice::Local);
  EXPECT_EQ(settings.Folder, DefaultDataPath());
  EXPECT_EQ(settings.NewDataRoot(), DefaultDataPath());
  // EnablingOf is static: which controls are enabled depends only on the choice, not on a loaded
  // dialog.
  const TDataPlaceEnabling local = TProgramSettings::EnablingOf(TDataPlaceChoice::Local);
  const TDataPlaceEnabling network = TProgramSettings::EnablingOf(TDataPlaceChoice::NetworkFolder);
  const TDataPlaceEnabling server = TProgramSettings::EnablingOf(TDataPlaceChoice::LockServer);
  EXPECT_FALSE(local.FolderEdit || local.AddressEdit || local.CheckButtons);
  EXPECT_TRUE(local.ListAndProxy);
  EXPECT_TRUE(network.FolderEdit && network.ListAndProxy);
  EXPECT_FALSE(network.AddressEdit || network.CheckButtons);
  EXPECT_TRUE(server.AddressEdit && server.CheckButtons);
  EXPECT_FALSE(server.FolderEdit || server.ListAndProxy);
}

// LockServerRoot puts three backslashes in front and adds :6603 when no port is given. An empty
// address becomes localhost, and "srv:7000" keeps its own port. OgrnDigits drops every non-digit,
// so " 1-0\t2" gives "102". The key filter accepts digits and backspace and rejects Latin and
// Cyrillic letters.
TEST_F(ProgramSettingsTest, LockServerAddressesAndOgrnInput) {
  EXPECT_EQ(TProgramSettings::LockServerRoot(""), "\\\\\\localhost:6603");
  EXPECT_EQ(TProgramSettings::LockServerRoot("srv"), "\\\\\\srv:6603");
  EXPECT_EQ(TProgramSettings::LockServerRoot("srv:7000"), "\\\\\\srv:7000");
  EXPECT_EQ(TProgramSettings::OgrnDigits("12a3"), "123");
  EXPECT_EQ(TProgramSettings::OgrnDigits(" 1-0\t2"), "102");
  EXPECT_TRUE(TProgramSettings::OgrnKeyAccepted(U'7'));
  EXPECT_TRUE(TProgramSettings::OgrnKeyAccepted(U'\b'));
  EXPECT_FALSE(TProgramSettings::OgrnKeyAccepted(U'a'));
  EXPECT_FALSE(TProgramSettings::OgrnKeyAccepted(U'д'));
}

// Each case edits one field of a freshly loaded dialog. CloseQuery then names the control to
// focus, and None means the dialog may close. The organisation must be 13 or 15 digits. The three
// folder cases (relative, share name, drive letter) all get the same drive message and focus the
// data path.
TEST_F(ProgramSettingsTest, ClosingChecksKeepTheDialogOpenWithTheirMessages) {
  const std::string ogrnError =
      "Ошибка|Поле ОГРН/ОГРНИП должно быть числовым и иметь длину 13 или 15 знаков.|0";
  struct Case {
    const char* name;
    std::function<void(TProgramSettings&)> edit;
    TSettingsFocus focus;
    std::vector<std::string> messages;
  };
  const std::vector<Case> cases = {
      {"13 digits", [](TProgramSettings&) {}, TSettingsFocus::None, {}},
      {"15 digits", [](TProgramSettings& s) { s.Ogrn = "304500116000157"; }, TSettingsFocus::None, {}},
      {"14 digits", [](TProgramSettings& s) { s.Ogrn = "10277000000011"; }, TSettingsFocus::Ogrn,
       {ogrnError}},
      {"letters", [](TProgramSettings& s) { s.Ogrn = "102770000000a"; }, TSettingsFocus::Ogrn,
       {ogrnError}},
      {"no period", [](TProgramSettings& s) { s.PeriodIndex = -1; }, TSettingsFocus::Periods,
       {"Ошибка|Выберите отчетный период|0"}},
      {"relative folder", [](TProgramSettings& s) { s.Folder = "data"; }, TSettingsFocus::DataPath,
       {"Ошибка|Указан несуществующий диск|0"}},
      {"share name", [](TProgramSettings& s) { s.Folder = "\\\\srv\\share"; },
       TSettingsFocus::DataPath, {"Ошибка|Указан несуществующий диск|0"}},
      {"drive letter", [](TProgramSettings& s) { s.Folder = "c:\\xbrl-reps"; },
       TSettingsFocus::DataPath, {"Ошибка|Указан несуществующий диск|0"}},
  };
  for (const Case& c : cases) {
    messages_.clear();
    TProgramSettings settings(*configuration_, Environment());
    settings.Load();
    c.edit(settings);
    // A fresh dialog per case keeps one case's edit out of the next.
    EXPECT_EQ(settings.CloseQuery(), c.focus) << c.name;
    EXPECT_EQ(messages_, c.messages) << c.name;
  }
  // The data place stays a network folder in every case, so the lock server is never checked.
  EXPECT_EQ(checked_, std::vector<std::string>{});
}

// This traces four checks of the completed root with version 3.2. A failing CloseQuery shows the
// error and keeps focus on the server. The button shows the error, then after the error is cleared
// it shows success. The final CloseQuery succeeds without a message, which is why there are three
// messages for four checks.
TEST_F(ProgramSettingsTest, LockServerIsCheckedOnOkAndByItsButton) {
  TProgramSettings settings(*configuration_, Environment());
  settings.Load();
  settings.SetChoice(TDataPlaceChoice::LockServer);
  settings.Address = "srv";
  lockServerError_ = "Ошибка подключения к серверу блокировок";
  EXPECT_EQ(settings.CloseQuery(), TSettingsFocus::LockServer);
  settings.CheckLockServerButton();
  lockServerError_.clear();
  settings.CheckLockServerButton();
  EXPECT_EQ(settings.CloseQuery(), TSettingsFocus::None);
  // Each of the four checks gets the same completed root, so both CloseQuery and the button add
  // the default port to "srv".
  EXPECT_EQ(checked_, (std::vector<std::string>{"\\\\\\srv:6603 3.2", "\\\\\\srv:6603 3.2",
                                                "\\\\\\srv:6603 3.2", "\\\\\\srv:6603 3.2"}));
  EXPECT_EQ(messages_,
            (std::vector<std::string>{"Ошибка|Ошибка подключения к серверу блокировок|16",
                                      "Ошибка|Ошибка подключения к серверу блокировок|16",
                                      "Информация|УСПЕШНО|64"}));
}

// DriveType is faked so that paths under /mnt/ count as remote, and the proxy is made available,
// which shows its option.
TEST_F(ProgramSettingsTest, NetworkFoldersAreWarnedOfAndTheStorageProcessAsksForARestart) {
  TSettingsEnvironment environment = Environment();
  // Any folder outside /mnt/ is reported as a fixed drive here.
  environment.DriveType = [](const std::string& folder) {
    return folder.starts_with("/mnt/") ? TDriveType::Remote : TDriveType::Fixed;
  };
  environment.RuntimeProxyAvailable = [] { return true; };
  TProgramSettings settings(*configuration_, environment);
  settings.Load();
  EXPECT_TRUE(settings.ProxyOptionVisible());
  settings.Folder = "/mnt/office/xbrl";
  settings.UseRuntimeProxy = true;
  answer_ = kIdNo;
  // Each CloseQuery warns about the remote folder first. Because the proxy option changed, it then
  // asks for a restart. The answer No keeps the dialog open on the proxy option, and Yes lets it
  // close, so warning and question appear twice.
  EXPECT_EQ(settings.CloseQuery(), TSettingsFocus::Proxy);
  answer_ = kIdYes;
  EXPECT_EQ(settings.CloseQuery(), TSettingsFocus::None);
  const std::string warning =
      "Предупреждение|Работа с базой данных на сетевом диске возможна только в монопольном\r\n"
      "режиме. Только один пользователь может работать с данными.\r\n"
      "Для одновременной работы с данными нескольких пользователей\r\n"
      "следует использовать сервер блокировок.|48";
  const std::string question =
      "Вопрос|Изменен режим отдельного процесса для хранилища.\r\nПрограмма должна быть "
      "перезапущена!|36";
  EXPECT_EQ(messages_, (std::vector<std::string>{warning, question, warning, question}));

  messages_.clear();
  // All three calls return false. Of these paths, only the share path brings the warning; the
  // lock-server root and the local scratch root give no message.
  EXPECT_FALSE(WarnNetworkDataPlace("\\\\srv\\share\\xbrl"));
  EXPECT_FALSE(WarnNetworkDataPlace("\\\\\\srv:6603"));
  EXPECT_FALSE(WarnNetworkDataPlace(root_));
  EXPECT_EQ(messages_, std::vector<std::string>{warning});
}

// Apply hands the result to the configuration. ChangeDataPlace is called with old and new root
// only when the root is the sole change.
TEST_F(ProgramSettingsTest, OkHandsTheResultToTheConfigurationAndOffersTheCopyOnlyForANewRoot) {
  const std::string other = folders_ / "other";
  {
    // Only the root changed: the copy is offered before the switch.
    TProgramSettings settings(*configuration_, Environment());
    // The root alone changes: the copy from the old root to the new one runs before the switch,
    // which gives exactly one change. NoPages is taken along with it.
    settings.Load();
    settings.Folder = other;
    settings.NoPages = true;
    ASSERT_EQ(settings.CloseQuery(), TSettingsFocus::None);
    settings.Apply();
    EXPECT_EQ(copies_, std::vector<std::string>{root_ + " -> " + other});
    EXPECT_EQ(changes_, std::vector<std::string>{other + "|" + kOgrn + "|" + kQuarter});
    EXPECT_TRUE(configuration_->NoPages());
  }
  {
    // A failed copy: the old root stays, the rest is taken.
    copies_.clear();
    changes_.clear();
    // When the copy fails, the root stays at other and no change is notified, yet the pages switch
    // is still taken.
    copyResult_ = false;
    TProgramSettings settings(*configuration_, Environment());
    settings.Load();
    settings.Folder = root_;
    settings.NoPages = false;
    settings.Apply();
    EXPECT_EQ(copies_, std::vector<std::string>{other + " -> " + root_});
    EXPECT_EQ(configuration_->DataPath(), other);
    EXPECT_EQ(changes_, std::vector<std::string>{});
    EXPECT_FALSE(configuration_->NoPages());
  }
  {
    // The period changes with the root: no copy.
    copies_.clear();
    // The period changes together with the root, so no copy is offered. The root is applied first
    // and the period second, each as its own reconnect.
    TProgramSettings settings(*configuration_, Environment());
    settings.Load();
    settings.Folder = root_;
    settings.PeriodIndex = 0;
    settings.Apply();
    EXPECT_EQ(copies_, std::vector<std::string>{});
    EXPECT_EQ(configuration_->DataPath(), root_);
    EXPECT_EQ(configuration_->PeriodCaption(), kAnnual);
    // The root first, then the period: two reconnects.
    EXPECT_EQ(changes_, (std::vector<std::string>{root_ + "|" + kOgrn + "|" + kQuarter,
                                                   root_ + "|" + kOgrn + "|" + kAnnual}));
  }
  {
    // A lock server with its address completed.
    copyResult_ = true;
    // An empty address is completed to localhost on the default port. Apply completes it even
    // though CloseQuery was not called.
    TProgramSettings settings(*configuration_, Environment());
    settings.Load();
    settings.SetChoice(TDataPlaceChoice::LockServer);
    settings.Address = "";
    settings.Apply();
    EXPECT_EQ(configuration_->DataPath(), "\\\\\\localhost:6603");
  }
}

// "Не использовать страницы" changed together with the organisation, the
// period or the data root is in the configuration when the storage
// restarts, which builds the tree again.
TEST_F(ProgramSettingsTest, TheSwitchOfPagesIsTakenBeforeTheStorageRestarts) {
  // Each move is tried with each value of the switch, starting from the opposite value. Every
  // notification must already see the new switch, so NoPages has to be set before the reconnect
  // that rebuilds the tree.
  const std::string other = folders_ / "other";
  const std::function<void(TProgramSettings&)> moves[] = {
      [&](TProgramSettings& s) { s.Folder = other; },
      [](TProgramSettings& s) { s.PeriodIndex = 0; },
      [](TProgramSettings& s) { s.Ogrn = "1234567890999"; },
  };
  for (const auto& move : moves) {
    for (const bool noPages : {true, false}) {
      Load(testing::DemoFolder());
      configuration_->SetNoPages(!noPages);
      std::vector<bool> seen;
      // seen exists only for this iteration. The next Load replaces the configuration, and this
      // callback goes with it.
      configuration_->AddChange([&](TObject*) { seen.push_back(configuration_->NoPages()); });
      TProgramSettings settings(*configuration_, Environment());
      settings.Load();
      move(settings);
      settings.NoPages = noPages;
      ASSERT_TRUE(settings.Apply());
      ASSERT_FALSE(seen.empty());
      for (const bool shown : seen) EXPECT_EQ(shown, noPages);
    }
  }
}

// The report windows are asked to close before another organisation,
// period or data root is taken (and before the copy to a new root, so that
// it takes what they saved), and only then; a window that stays open keeps
// every setting as it was.
TEST_F(ProgramSettingsTest, TheReportWindowsCloseBeforeTheStorageMovesAndOneThatStaysKeepsTheSettings) {
  // Each edit is tried with the windows closing and with one window staying open. A change of
  // organisation, period or root asks the windows to close; the pages switch alone does not ask.
  const std::string other = folders_ / "other";
  struct Case {
    const char* Name;
    std::function<void(TProgramSettings&)> Change;
    bool Asked;
  };
  const Case cases[] = {
      {"the switch of pages only", [](TProgramSettings& s) { s.NoPages = true; }, false},
      {"another period", [](TProgramSettings& s) { s.PeriodIndex = 0; }, true},
      {"another organisation", [](TProgramSettings& s) { s.Ogrn = "1234567890999"; }, true},
      {"another data root", [&](TProgramSettings& s) { s.Folder = other; }, true},
  };
  for (const bool closed : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + (closed ? ", windows closed" : ", a window stays"));
      Load(testing::DemoFolder());
      std::vector<std::string> steps;
      TSettingsEnvironment environment = Environment();
      environment.CloseReportWindows = [&] {
        steps.push_back("close");
        return closed;
      };
      environment.ChangeDataPlace = [&](const std::string&, const std::string&) {
        steps.push_back("copy");
        return true;
      };
      TProgramSettings settings(*configuration_, environment);
      settings.Load();
      c.Change(settings);
      changes_.clear();
      const bool applied = settings.Apply();
      // For example, another period with a window staying gives Asked true and closed false, so
      // Apply returns false. The pages switch alone is never asked, so it always applies.
      EXPECT_EQ(applied, closed || !c.Asked);
      std::vector<std::string> expected;
      if (c.Asked) expected.push_back("close");
      // The copy is expected only for the new root, and only after the windows have closed. When a
      // window stays, neither the copy nor any change happens.
      if (applied && settings.Folder == other) expected.push_back("copy");
      EXPECT_EQ(steps, expected);
      if (applied) continue;
      EXPECT_EQ(configuration_->Ogrn(), kOgrn);
      EXPECT_EQ(configuration_->PeriodCaption(), kQuarter);
      EXPECT_EQ(configuration_->DataPath(), root_);
      EXPECT_FALSE(configuration_->NoPages());
      EXPECT_EQ(changes_, std::vector<std::string>{});
    }
  }
}

// A structure with a prefix and kind but no periods makes the dialog use a date picker. The
// caption is read and written as dd.mm.yyyy, so 31.03.2025 becomes EncodeDate(2025, 3, 31), and 30
// June 2025 goes back as "30.06.2025".
TEST_F(ProgramSettingsTest, WithoutPeriodsTheDateBecomesThePeriodCaption) {
  const std::string folder = folders_ / "config";
  ForceDirs(folder);
  TStringList xml;
  xml.Add("<?xml version=\"1.0\" encoding=\"windows-1251\"?>");
  xml.Add("<root><prefix>t</prefix><kind>k</kind></root>");
  xml.SaveToFile(folder + "/structure.xml");
  Load(folder);
  configuration_->SetPeriodCaption("31.03.2025");
  TProgramSettings settings(*configuration_, Environment());
  settings.Load();
  ASSERT_TRUE(settings.UsesDatePicker());
  // The caption set before Load is parsed into the picker's date.
  EXPECT_EQ(settings.PickerDate, EncodeDate(2025, 3, 31));
  settings.PickerDate = EncodeDate(2025, 6, 30);
  ASSERT_EQ(settings.CloseQuery(), TSettingsFocus::None);
  settings.Apply();
  EXPECT_EQ(configuration_->PeriodCaption(), "30.06.2025");
}

TEST_F(ProgramSettingsTest, TheHelpButtonOpensTheLockServerHelpBesideTheProgramOrSaysItIsMissing) {
  std::vector<std::vector<std::string>> launched;
  // The launcher is replaced by one that only records argv. TARQ_PROGRAM is the built program's
  // path, and the help document is looked for beside it.
  const TProgramLauncher oldLauncher = SetProgramLauncher(
      testing::ImmediateLauncher([&launched](const std::vector<std::string>& argv) {
        launched.push_back(argv);
        return true;
      }));
  // The build puts the document beside the program: HTML that Word opens,
  // saying how the lock server is started and named in the settings.
  const std::string oldProgram = SetProgramFileName(TARQ_PROGRAM);
  // ExtractFilePath keeps the trailing separator, so the name is appended directly.
  const std::string help = ExtractFilePath(TARQ_PROGRAM) + "tarqLocks.doc";
  std::stringstream text;
  text << std::ifstream(help, std::ios::binary).rdbuf();
  // The document is only checked to contain these fragments; it is not parsed.
  for (const char* part : {"<html>", "charset=UTF-8", "tarqXbrlServer --root", "6603",
                           "Настройка программы", "</html>"})
    EXPECT_NE(text.str().find(part), std::string::npos) << part;
  TProgramSettings settings(*configuration_, Environment());
  settings.OpenHelp();
  EXPECT_EQ(launched, (std::vector<std::vector<std::string>>{{"xdg-open", help}}));
  EXPECT_TRUE(messages_.empty());

  // A program folder without it: said, with the path looked at.
  launched.clear();
  // In a program folder without the document, nothing is launched, and the error names the full
  // path it looked at.
  SetProgramFileName(folders_ / "program/tarqReports");
  settings.OpenHelp();
  EXPECT_TRUE(launched.empty());
  EXPECT_EQ(messages_, std::vector<std::string>{"Ошибка|Файл не найден:\r\n" + (folders_ / "program/") +
                                                "tarqLocks.doc|16"});
  // Both process-wide settings are restored so later tests see the real program path and launcher.
  SetProgramFileName(oldProgram);
  SetProgramLauncher(oldLauncher);
}

// make writes an empty file at root/ogrn/period/kind/data.xbrldb and sets its access and
// modification times to noon of the given local date. The list shows that date after "Изменен:".
TEST_F(ProgramSettingsTest, StoredOrganisationsAndPeriodsAreOfferedForChoice) {
  const auto make = [&](const std::string& relative, int year, int month, int day) {
    const std::string file = root_ + "/" + relative;
    ForceDirs(ExtractParentDir(file));
    TStringList empty;
    empty.SaveToFile(file);
    tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = 12;
    // -1 lets mktime work out daylight saving itself, and noon keeps the stamp on the given date
    // whatever shift it applies.
    local.tm_isdst = -1;
    const utimbuf times{mktime(&local), mktime(&local)};
    ASSERT_EQ(utime(file.c_str(), &times), 0);
  };
  make("1027700000001/31.12.2024/annual/data.xbrldb", 2025, 2, 3);
  make("304500116000157/31.12.2024/annual/data.xbrldb", 2025, 1, 20);
  make("1027700000001/31.03.2025/quarter/data.xbrldb", 2025, 4, 1);
  // Not where the period's kind keeps its data.
  make("1027700000001/31.03.2025/annual/data.xbrldb", 2025, 4, 1);
  const std::string gap(10, ' ');
  EXPECT_EQ(StoredOgrnPeriods(*configuration_, root_),
            (std::vector<std::string>{"31.12.2024 1027700000001" + gap + "Изменен:03.02.2025",
                                      "31.12.2024 304500116000157" + gap + "Изменен:20.01.2025",
                                      "31.03.2025 1027700000001" + gap + "Изменен:01.04.2025"}));
  std::string ogrn, caption;
  // ReadOgrnPeriodLine maps a line back. 31.12.2024 becomes the annual period's caption, while
  // 30.06.2025, which no period has, is kept as the caption itself.
  ReadOgrnPeriodLine(*configuration_, "31.12.2024 304500116000157" + gap + "Изменен:20.01.2025",
                     ogrn, caption);
  EXPECT_EQ(ogrn, "304500116000157");
  EXPECT_EQ(caption, kAnnual);
  ReadOgrnPeriodLine(*configuration_, "30.06.2025 1027700000001", ogrn, caption);
  EXPECT_EQ(caption, "30.06.2025");

  TProgramSettings settings(*configuration_, Environment());
  settings.Load();
  // TakeOgrnPeriod sets the organisation and the index of the period's caption, here annual at 0.
  // Empty values leave both as they were.
  settings.TakeOgrnPeriod("304500116000157", kAnnual);
  EXPECT_EQ(settings.Ogrn, "304500116000157");
  EXPECT_EQ(settings.PeriodIndex, 0);
  settings.TakeOgrnPeriod("", "");
  EXPECT_EQ(settings.Ogrn, "304500116000157");
  EXPECT_EQ(settings.PeriodIndex, 0);
}

// The choice shows a line's parts in columns of their own.
TEST(OgrnPeriodLine, SplitsIntoPeriodOgrnAndDate) {
  // Missing trailing parts come back as empty strings, so an empty line gives three empty parts,
  // and a line without "Изменен:" has no date.
  struct Case {
    std::string Line;
    TOgrnPeriodLine Parts;
  };
  const std::string gap(10, ' ');
  const Case cases[] = {
      {"31.12.2024 304500116000157" + gap + "Изменен:20.01.2025", {"31.12.2024", "304500116000157", "20.01.2025"}},
      {"30.06.2025 1027700000001", {"30.06.2025", "1027700000001", ""}},
      {"30.06.2025", {"30.06.2025", "", ""}},
      {"", {"", "", ""}},
  };
  for (const Case& one : cases) {
    const TOgrnPeriodLine parts = SplitOgrnPeriodLine(one.Line);
    EXPECT_EQ(parts.PeriodValue, one.Parts.PeriodValue) << one.Line;
    EXPECT_EQ(parts.Ogrn, one.Parts.Ogrn) << one.Line;
    EXPECT_EQ(parts.Changed, one.Parts.Changed) << one.Line;
  }
}

}  // namespace
}  // namespace tarq
