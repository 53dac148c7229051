// The runtime façade end to end on the demo configuration: the real XBRL
// runtime loaded into the process, the real lock server started on
// loopback, and the runtime layer's start and end with the reconnects that
// replace the façade.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "core/words.h"
#include "platform/settingsstore.h"
#include "platform/stringlist.h"
#include "platform/sysutils.h"
#include "runtime/dictionaries.h"
#include "runtime/facade.h"
#include "runtime/lockservercheck.h"
#include "runtime/messagehook.h"
#include "runtime/modelsettings.h"
#include "runtime/modules.h"
#include "runtime/runtimecontainer.h"
#include "runtime/runtimelib.h"
#include "tests/runtime/facadefixture.h"
#include "tests/runtime/lockserverprocess.h"
#include "tests/runtime/realruntime.h"
#include "tests/runtime/questionscript.h"
#include "tests/runtime/samplereport.h"
#include "tests/runtime/sqlitehold.h"

namespace tarq {
namespace {

using testing::kOgrn;
using testing::kQuarter;

using namespace testing::statustexts;
using testing::Fill;
using testing::HoldsPart;
using testing::ReadFile;
using testing::WaitUntil;
using testing::TQuestionScript;
using testing::WriteFile;
using namespace std::chrono_literals;

// The caption under which the demo configuration lists the annual 2024 data as a source for the
// quarter; TransferSources gives each source as caption, "=", then the data file's path.
constexpr char kTransferCaption[] = "Годовая отчетность за 2024 год";

// The demo configuration with the real runtime beside a program of the
// scratch folder, loaded as the program loads it.
class FacadeEndToEnd : public testing::FacadeFixture {
 protected:
  // The base fixture is set up first. The real runtime library is then copied into program_ under
  // the name tarqXBRLRuntime.so, beside the program file that RuntimeOptions names, so LoadRuntime
  // finds it there.
  void SetUp() override {
    FacadeFixture::SetUp();
    // An earlier test must not leave a runtime module loaded; each test here calls LoadRuntime
    // from the unloaded state, and TearDown unloads it again.
    ASSERT_EQ(RuntimeLib().Module, nullptr);
    // GTEST_SKIP in SetUp marks the test skipped, but the fixture's SetUp still returns.
    // FacadeOnLockServer::SetUp therefore checks IsSkipped before going on.
    if (testing::RealRuntimeLibrary().empty()) GTEST_SKIP() << "this build has no XBRL runtime";
    program_ = folders_ / "program";
    ForceDirs(program_);
    // If the built library cannot be read, value_or("") writes an empty file rather than stopping
    // the set-up.
    WriteFile(program_ + "/tarqXBRLRuntime.so",
              ReadFile(testing::RealRuntimeLibrary()).value_or(""));
    // Only the path is set here. The folders under it are made by MakeAnnualSource, or by the
    // start-up for the place of the period.
    root_ = folders_ / "data";
  }
  void TearDown() override {
    // The runtime is unloaded before the base tear-down, so the next test's SetUp finds
    // RuntimeLib().Module null again.
    UnloadRuntime();
    FacadeFixture::TearDown();
  }

  TRuntimeLoadOptions RuntimeOptions() const {
    TRuntimeLoadOptions options;
    // Only the folder of this path matters to the tests: the fixture never writes a file named
    // tarqReports. program_ is where SetUp put the library and where WriteContainer puts
    // containers.
    options.ProgramFile = program_ + "/tarqReports";
    options.PayloadFolder = "";
    return options;
  }

  // The annual data of 2024 as the data source of the quarter.
  void MakeAnnualSource() {
    // Folders follow root/OGRN/date/kind. An empty data.xbrldb at the annual 2024 folder is enough
    // for the start-up to list it as a transfer source of the quarter.
    const std::string annual = root_ + "/" + kOgrn + "/31.12.2024/annual";
    ForceDirs(annual);
    WriteFile(annual + "/data.xbrldb", "");
    // The demo product's registry DataPath points at root_. That is where the transfer search
    // looks for other periods, whatever data path the configuration later gets.
    registry_[{"Software\\Morvanel\\xbrlReports\\demo", "DataPath"}] = root_;
  }

  std::string program_;
  std::string root_;
};

TEST_F(FacadeEndToEnd, StartUpAndRefreshInProcess) {
  // LoadRuntime answers with its error text, which is empty once the runtime is loaded.
  ASSERT_EQ(LoadRuntime(RuntimeOptions()), "");
  MakeAnnualSource();
  // The quarter's data file under root_ is the place that both the façade and the other client
  // below use.
  LoadConfiguration(testing::DemoFolder(), kQuarter, root_);
  const std::string place = configuration_->GetDataFileName();
  // Another user's client, holding its lock while the façade works.
  TtarqXBRLServer other;
  TMemoryStream instance;
  // The instant is the quarter's end, the date the façade's company query asks for. The empty
  // model argument leaves the fact without the _addInfo mark.
  Fill(instance, testing::Instance("ООО Ромашка", "2025-03-31", /*model=*/""));
  ASSERT_TRUE(other.PutXbrl("", instance, nullptr, place));
  ASSERT_TRUE(other.SetInstanceInfo("BAL", "user", "ann", place));
  // The lock and the instance info are set before the façade starts, so its first refresh must
  // show them.
  ASSERT_TRUE(other.Lock("$BAL", "pc1/ann", place));

  // The transfers text gets one more dot for each transfer looked at. Here there are two lines,
  // the plain text and one dot, so one transfer was looked at.
  const std::string dots = kStatusTransfers;
  {
    // Passing true starts the façade at once. WithSettings makes it read the settings files, which
    // Opened then lists.
    TProxy facade(*configuration_, true, WithSettings(Options()));
    ASSERT_EQ(facade.WaitForStartup(20s), TStartupState::Ready) << configuration_->StatusText();
    // The data file is free, so the busy text shows once. The library upload appears because a
    // fresh place has no taxonomy library. The final empty text means ready.
    EXPECT_EQ(statuses_.Lines(),
              (std::vector<std::string>{kStatusBusy, dots, dots + ".", kStatusDictionaries,
                                        kStatusTaxonomyCheck, kStatusTaxonomyUpload,
                                        kStatusSettings, ""}));
    EXPECT_EQ(TransferSources(),
              std::vector<std::string>{std::string(kTransferCaption) + "=" + root_ + "/" + kOgrn +
                                       "/31.12.2024/annual/data.xbrldb"});
    EXPECT_EQ(dictionaries_.FindNode("OPF")->GetChildren()->GetValue("01"), "ООО");
    // Settings come from the configuration folder and from the preferences folder of the data
    // root. Both are read locally, because the place is not on a lock server.
    EXPECT_EQ(Opened(), (std::vector<std::string>{testing::DemoFolder() + "/demo.ini (local)",
                                                  root_ + "/preferences/demo.ini (local)"}));

    // The company name comes from the refresh, which runs after the start-up on the façade's own
    // thread, so it is polled for rather than read once.
    ASSERT_TRUE(WaitUntil([&] { return facade.CompanyName() == "ООО Ромашка"; }))
        << facade.CompanyName();
    EXPECT_EQ(facade.InstanceInfos().FindNode("BAL")->GetChildren()->GetValue("user"), "ann");
    EXPECT_EQ(facade.Locks().GetValue("$BAL"), "pc1/ann");
    TStringList logs;
    // The place's log records the library upload that the start-up did.
    ASSERT_TRUE(facade.Server().GetLogs(logs, 0x20, 0, place));
    EXPECT_TRUE(HoldsPart(logs, "Загружена библиотека таксономии demo.lib версии 1.1"))
        << logs.Text();
  }

  // The place has the library now: a new façade only checks it.
  statuses_.Clear();
  // The same place now holds version 1.1 of the library, so the status list has the check but no
  // upload step.
  TProxy again(*configuration_, true, Options());
  ASSERT_EQ(again.WaitForStartup(20s), TStartupState::Ready);
  EXPECT_EQ(statuses_.Lines(),
            (std::vector<std::string>{kStatusBusy, dots, dots + ".", kStatusDictionaries,
                                      kStatusTaxonomyCheck, kStatusSettings, ""}));
}

TEST_F(FacadeEndToEnd, BusyDataFileIsWaitedForAndThenOpened) {
  ASSERT_EQ(LoadRuntime(RuntimeOptions()), "");
  LoadConfiguration(testing::DemoFolder(), kQuarter, root_);
  const std::string place = configuration_->GetDataFileName();
  {
    // A write by another client creates the data file. ReleaseInstance then lets the place go, so
    // the hold below can take the file for itself.
    TtarqXBRLServer other;
    ASSERT_TRUE(other.SetInstanceInfo("BAL", "user", "ann", place));
    ASSERT_TRUE(other.ReleaseInstance(place));
  }
  // The way SQLite lets a writer keep out every reader.
  testing::TSqliteHold hold(place, {"PRAGMA locking_mode = EXCLUSIVE", "BEGIN EXCLUSIVE"});
  ASSERT_TRUE(hold.Held());
  // The façade starts while the hold keeps every reader out, so its busy probe keeps failing.
  TProxy facade(*configuration_, true, Options());
  // The text shows again after every probe that found the file busy.
  ASSERT_TRUE(WaitUntil([&] { return statuses_.Count(kStatusBusy) >= 2; }, 20s));
  // As long as the file is busy, the start-up stays Running and shows the busy text. It neither
  // fails nor ends.
  EXPECT_EQ(facade.StartupState(), TStartupState::Running);
  EXPECT_EQ(configuration_->StatusText(), kStatusBusy);
  // Once the hold is released, the next probe succeeds and the start-up goes on to the transfers
  // step.
  hold.Release();
  ASSERT_EQ(facade.WaitForStartup(20s), TStartupState::Ready) << configuration_->StatusText();
  // Steps holds the busy text once, however often it was shown. The transfers step therefore
  // follows it directly.
  const std::vector<std::string> steps = statuses_.Steps();
  ASSERT_GE(steps.size(), 2u);
  EXPECT_EQ(steps[0], kStatusBusy);
  EXPECT_EQ(steps[1], kStatusTransfers);
  EXPECT_EQ(steps.back(), "");
}

// A damaged data file is no busy file: the wait for it ends at once with the
// runtime's reason and the data file it concerns.
TEST_F(FacadeEndToEnd, ADamagedDataFileEndsTheWaitNamingIt) {
  ASSERT_EQ(LoadRuntime(RuntimeOptions()), "");
  // A question, if one comes, is answered No so the program is not stopped. The checks below still
  // expect the start-up to fail on its own.
  TQuestionScript questions({kIdNo});
  LoadConfiguration(testing::DemoFolder(), kQuarter, root_);
  const std::string place = configuration_->GetDataFileName();
  ForceDirs(ExtractFilePath(place));
  // 4096 bytes of 'x' make a data file the runtime cannot open. Its error is not the busy text, so
  // it is not waited out.
  WriteFile(place, std::string(4096, 'x'));
  TProxy facade(*configuration_, true, Options());
  EXPECT_EQ(facade.WaitForStartup(20s), TStartupState::Failed);
  const std::string said = configuration_->StatusText();
  // The status names the data file in quotes, then a colon. The runtime's reason follows, and the
  // next check requires it to be non-empty.
  const std::string named = "Нет доступа к файлу данных \"" + place + "\": ";
  EXPECT_TRUE(said.starts_with(named)) << said;
  EXPECT_GT(said.size(), named.size()) << "no reason given";
  // Only the first probe showed the busy text, so no retry came before the start-up failed.
  EXPECT_EQ(statuses_.Count(kStatusBusy), 1u);
}

TEST_F(FacadeEndToEnd, ModulesStartReconnectAndStopInOrder) {
  std::vector<std::string> boxes;
  // Every message box is recorded as caption|text|flags, with |owner added when an owner is
  // passed, and is answered Yes. The old box is put back at the end of the test.
  const TMessageHook oldBox = SetPlatformMessageBox(
      [&](void* owner, const std::string& text, const std::string& caption, unsigned flags) {
        boxes.push_back(caption + "|" + text + "|" + std::to_string(flags) +
                        (owner == nullptr ? "" : "|owner"));
        return kIdYes;
      });

  TRuntimeModulesOptions options;
  options.Structure = testing::ConfigurationOptions(testing::DemoFolder(), folders_.Scratch());
  options.Runtime = RuntimeOptions();
  options.Facade = Options();
  // StartRuntimeModules answers with its error text. On success it has loaded the runtime and made
  // the façade, the report forms and both dictionaries.
  ASSERT_EQ(StartRuntimeModules(options), "");
  ASSERT_NE(RuntimeLib().Module, nullptr);
  ASSERT_NE(Proxy(), nullptr);
  // The façade waits, not started, until the context is complete. The data path, the OGRN and the
  // period are set further down.
  EXPECT_EQ(Proxy()->StartupState(), TStartupState::NotStarted);
  ASSERT_NE(ReportForms(), nullptr);
  ASSERT_NE(Dictionaries(), nullptr);
  ASSERT_NE(DictionaryKeys(), nullptr);
  // The default message hook shows the platform's box with the caller's values.
  EXPECT_EQ(MessageHook(nullptr, "Текст", "Заголовок", kMbYesNo | kMbIconWarning), kIdYes);
  // The flags show as the number the caller's combination makes. There is no owner mark because
  // owner was null.
  EXPECT_EQ(boxes, std::vector<std::string>{"Заголовок|Текст|52"});

  // The configuration reads the user's settings store.
  {
    // The per-user configuration folder is pointed at the scratch folder for this write.
    // Afterwards the old value is put back, or the variable is unset if it had none, so other
    // tests are not affected.
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string savedConfig = oldConfig != nullptr ? oldConfig : "";
    ::setenv("XDG_CONFIG_HOME", (folders_ / "config").c_str(), 1);
    TSettingsStore::User().WriteValue("software\\morvanel\\TARQRISKS", "Cmd", "risks --open");
    EXPECT_EQ(Structure().GetRisksCommand(), "risks --open");
    if (oldConfig != nullptr) {
      ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
  }

  TStructureHooks hooks = Structure().Hooks();
  // Pause does nothing, so the start-up's waits between probes cost no time. ReadUserRegistry
  // reads the fixture's registry_, so the DataPath that MakeAnnualSource sets is seen.
  hooks.Pause = [](int) {};
  hooks.ReadUserRegistry = RegistryReader();
  Structure().SetHooks(hooks);
  MakeAnnualSource();

  Structure().SetDataPath(root_);
  Structure().SetOgrn(kOgrn);
  // A data path and an OGRN are not yet a complete context, so the façade is still not started.
  // Setting the period caption below completes it and starts it.
  EXPECT_EQ(Proxy()->StartupState(), TStartupState::NotStarted);
  Structure().SetPeriodCaption(kQuarter);
  // The setters can replace the façade, so Proxy() is read again after each one rather than held.
  ASSERT_NE(Proxy(), nullptr);
  ASSERT_EQ(Proxy()->WaitForStartup(20s), TStartupState::Ready) << Structure().StatusText();
  TStringList sources;
  ReportForms()->GetTransferSources(sources);
  EXPECT_EQ(sources.Count(), 1);
  EXPECT_EQ(Dictionaries()->FindNode("OPF")->GetChildren()->GetValue("01"), "ООО");

  // A new data root: the old façade goes (releasing the lock it holds), a
  // new one starts on the new root.
  const std::string first = Proxy()->Configuration().GetDataFileName();
  // The lock is taken through the façade's own server. The other client's GetLocks shows it on the
  // first place.
  ASSERT_TRUE(Proxy()->Server().Lock("$BAL", "pc1/ann", first));
  TStringList locks;
  TtarqXBRLServer other;
  ASSERT_TRUE(other.GetLocks(locks, first));
  EXPECT_EQ(locks.Values("$BAL"), "pc1/ann");
  const std::string second = folders_ / "second";
  // A new data path replaces the façade. By the time SetDataPath returns, the old façade's lock on
  // the first place is gone.
  Structure().SetDataPath(second);
  ASSERT_TRUE(other.GetLocks(locks, first));
  EXPECT_EQ(locks.IndexOfName("$BAL"), -1) << locks.Text();
  ASSERT_NE(Proxy(), nullptr);
  ASSERT_EQ(Proxy()->WaitForStartup(20s), TStartupState::Ready) << Structure().StatusText();
  // Each of the two start-ups ended with the empty status text, one for the first root and one for
  // the second.
  EXPECT_EQ(statuses_.Count(""), 2u);
  EXPECT_EQ(Proxy()->Configuration().GetDataFileName(),
            second + "/" + kOgrn + "/31.03.2025/quarter/data.xbrldb");
  // Its taxonomy check found the new place without the library.
  EXPECT_TRUE(testing::Exists(Proxy()->Configuration().GetDataFileName()));
  // There is still one source, because the annual data is found through the registry's DataPath
  // (root_) and not through the new data path.
  ReportForms()->GetTransferSources(sources);
  EXPECT_EQ(sources.Count(), 1);

  StopRuntimeModules();
  EXPECT_EQ(Proxy(), nullptr);
  EXPECT_EQ(ReportForms(), nullptr);
  EXPECT_EQ(Dictionaries(), nullptr);
  EXPECT_EQ(RuntimeLib().Module, nullptr);
  // After StopRuntimeModules, Structure() throws, because the modules and their configuration are
  // gone.
  EXPECT_THROW(Structure(), Exception);
  SetPlatformMessageBox(oldBox);
  // The message hook is reset so later tests do not reach this test's lambda, which refers to
  // locals that no longer exist.
  SetMessageHook({});
}

// ---- The lock server ---------------------------------------------------------------

// The real lock server as a process on a free loopback port, its root in a
// scratch folder.
class FacadeOnLockServer : public FacadeEndToEnd {
 protected:
  void SetUp() override {
    FacadeEndToEnd::SetUp();
    // The base SetUp may have skipped the test, for example when the build has no runtime. The
    // lock server is then not started either.
    if (IsSkipped()) return;
    if (testing::TLockServerProcess::Program().empty())
      GTEST_SKIP() << "this build has no lock server";
    std::string error;
    // Port 0 lets the server take a free loopback port, which Port() then reports.
    ASSERT_TRUE(server_.Start(0, error)) << error;
  }

  // The address as it appears in the lock server's connection error, which
  // UnreachableServerFailsTheStartUpOnceAndRefusesCommands compares in full.
  std::string Address() const { return "127.0.0.1:" + std::to_string(server_.Port()); }
  std::string Root() const { return server_.DataRoot(); }

  void LoadOnServer() {
    // The configuration's data root is the server's root, so the place of the period is reached
    // through the lock server.
    LoadConfiguration(testing::DemoFolder(), kQuarter, Root());
    TStructureHooks hooks = configuration_->Hooks();
    // The fixture's hooks are replaced by one that calls CheckLockServer, so the start-up really
    // contacts the running server.
    hooks.CheckLockServer = [](const std::string& dataPath, const std::string& minVersion) {
      return CheckLockServer(dataPath, minVersion);
    };
    configuration_->SetHooks(hooks);
  }

  // A container for the lock server's platform beside the program.
  void WriteContainer(const std::string& version) {
    // The container wraps a short text image under the given version. It is saved as
    // tarqXBRLRuntime_64 beside the program, where the start-up looks for a container to offer.
    TMemoryStream image, container;
    Fill(image, "image of the runtime");
    WriteRuntimeContainer(image, version, container);
    container.SaveToFile(program_ + "/tarqXBRLRuntime_64");
  }

  // scratch_ is declared before server_, so it is constructed first. server_'s root is a path
  // inside it.
  testing::ScratchFolder scratch_;
  testing::TLockServerProcess server_{scratch_ / "root"};
};

TEST_F(FacadeOnLockServer, StartUpChecksTheServerAndOffersANewerRuntime) {
  LoadOnServer();
  const std::string place = configuration_->GetDataFileName();
  std::unique_ptr<TtarqXBRLServer> client = testing::TLockServerProcess::NewClient();
  TtarqXBRLServer& other = *client;
  std::string serverVersion, platform;
  ASSERT_TRUE(other.GetRuntimeInformation(serverVersion, platform, place));
  ASSERT_TRUE(other.SetInstanceInfo("BAL", "user", "bob", place));
  ASSERT_TRUE(other.Lock("$BAL", "pc2/bob", place));
  // One above the server's major version: the word before the first dot, as GetWord reads it, plus
  // one, then ".0". For example, "3.7" gives "4.0". A major part that is not a number reads as 0,
  // giving "1.0".
  const std::string newer = IntToStr(StrToIntDef(GetWord(serverVersion, 1, "."), 0) + 1) + ".0";
  WriteContainer(newer);

  const std::string dots = kStatusTransfers;
  {
    TProxy facade(*configuration_, true, WithSettings(Options()));
    ASSERT_EQ(facade.WaitForStartup(20s), TStartupState::Ready) << configuration_->StatusText();
    // On a lock server the start-up first checks the runtime's version and offers the newer
    // container, and only then probes the data file. The upload step appears because the server's
    // place has no library yet.
    EXPECT_EQ(statuses_.Lines(), (std::vector<std::string>{
                                     "", kStatusRuntimeVersion, kStatusRuntimeUpgrade, kStatusBusy,
                                     dots, dots + ".", kStatusDictionaries, kStatusTaxonomyCheck,
                                     kStatusTaxonomyUpload, kStatusSettings, ""}));
    // The settings are read from the preferences folder of the server's root, through the server.
    // That is why the entry says data place rather than local.
    EXPECT_EQ(Opened().back(), Root() + "/preferences/demo.ini (data place)");
    ASSERT_TRUE(WaitUntil([&] { return facade.Locks().GetValue("$BAL") == "pc2/bob"; }));
    EXPECT_EQ(facade.InstanceInfos().FindNode("BAL")->GetChildren()->GetValue("user"), "bob");
  }
  // The server was offered the newer container, and turned it down.
  TStringList logs;
  // The logs show that the upgrade was refused and that the library was uploaded. The server keeps
  // its runtime, so the next façade still sees serverVersion.
  ASSERT_TRUE(other.GetLogs(logs, 0x22, 0, place));
  EXPECT_TRUE(HoldsPart(logs, "Обновление XBRL-библиотеки до версии " + newer + " отклонено"))
      << logs.Text();
  EXPECT_TRUE(HoldsPart(logs, "Загружена библиотека таксономии demo.lib")) << logs.Text();

  // A container of the server's own version is not offered.
  WriteContainer(serverVersion);
  statuses_.Clear();
  TProxy again(*configuration_, true, Options());
  ASSERT_EQ(again.WaitForStartup(20s), TStartupState::Ready);
  EXPECT_EQ(
      statuses_.Lines(),
      (std::vector<std::string>{"", kStatusRuntimeVersion, kStatusBusy, dots, dots + ".",
                                kStatusDictionaries, kStatusTaxonomyCheck, kStatusSettings, ""}));
}

TEST_F(FacadeOnLockServer, UnreachableServerFailsTheStartUpOnceAndRefusesCommands) {
  LoadOnServer();
  // The server is stopped before the façade starts, so the lock server check is refused at once.
  server_.Stop();
  TProxy facade(*configuration_, true, Options());
  EXPECT_EQ(facade.WaitForStartup(20s), TStartupState::Failed);
  // The status is three lines: the caption, the server's address, and the system's error number
  // with its text.
  const std::string expected =
      "Ошибка подключения к серверу блокировок\r\n" + Address() + "\r\n111(Connection refused)";
  EXPECT_EQ(configuration_->StatusText(), expected);
  // The failure text is the only status line. It is shown once, and no step runs before or after
  // it.
  EXPECT_EQ(statuses_.Lines(), std::vector<std::string>{expected});
  // After the failed check the server object is disabled, so a later command answers false instead
  // of trying to connect.
  EXPECT_TRUE(facade.Server().Disabled());
  TStringList locks;
  EXPECT_FALSE(facade.Server().GetLocks(locks, configuration_->GetDataFileName()));
}

TEST_F(FacadeOnLockServer, ModulesReadTheUsersSettingsAndDictionariesFromTheServer) {
  std::unique_ptr<TtarqXBRLServer> other = testing::TLockServerProcess::NewClient();
  TMemoryStream text;
  // The data root's dictionaries are merged over the configuration's. 04 is added, and the value
  // <deleted> removes 02.
  Fill(text, "[OPF]\r\n04=ИП\r\n02=<deleted>\r\n");
  // These files are written through the server, with its path form, before any module starts. The
  // façade's start-up must therefore read them from the server.
  ASSERT_TRUE(other->PutStream(text, Root() + "\\preferences\\demo.fdicts"));
  Fill(text, "[BAL]\r\ncolWidths#2=120\r\n");
  ASSERT_TRUE(other->PutStream(text, Root() + "\\preferences\\demo.ini"));

  TRuntimeModulesOptions options;
  options.Structure = testing::ConfigurationOptions(testing::DemoFolder(), folders_.Scratch());
  options.Runtime = RuntimeOptions();
  options.Facade = Options();
  ASSERT_EQ(StartRuntimeModules(options), "");
  TStructureHooks hooks = Structure().Hooks();
  hooks.Pause = [](int) {};
  Structure().SetHooks(hooks);
  Structure().SetDataPath(Root());
  Structure().SetOgrn(kOgrn);
  Structure().SetPeriodCaption(kQuarter);
  ASSERT_NE(Proxy(), nullptr);
  ASSERT_EQ(Proxy()->WaitForStartup(20s), TStartupState::Ready) << Structure().StatusText();
  THashTree* opf = Dictionaries()->FindNode("OPF")->GetChildren();
  EXPECT_EQ(opf->GetValue("01"), "ООО");
  EXPECT_EQ(opf->GetValue("04"), "ИП");
  EXPECT_EQ(opf->FindNode("02"), nullptr);
  TStringList settings;
  {
    // ModelSettings is read under the façade's settings lock, the same lock its refresh takes when
    // it sets the settings.
    TReadHold<TRLock> hold(Proxy()->SettingsLock());
    ASSERT_NE(Proxy()->ModelSettings(), nullptr);
  }
  // Section BAL of the preferences file written above must reach the model's settings.
  ReadModelSettings(*Proxy(), "BAL", settings);
  EXPECT_EQ(settings.Values("colWidths#2"), "120") << settings.Text();
  StopRuntimeModules();
  SetMessageHook({});
}

}  // namespace
}  // namespace tarq
