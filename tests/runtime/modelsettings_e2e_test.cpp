// The model settings through the runtime façade, end to end: the façade's
// start-up opens the configuration's defaults and the user's file with the
// settings layer's opener, a grid's settings read over the defaults and
// stored back as differences, and the façade's thread writing the user's
// file. The same with the runtime in the process, through the 64-bit proxy,
// and with the data root on the real lock server.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <set>

#include "core/localsocket.h"
#include "platform/stringlist.h"
#include "platform/sysutils.h"
#include "runtime/facade.h"
#include "runtime/modelsettings.h"
#include "runtime/runtimelib.h"
#include "runtime/runtimeproxy.h"
#include "runtime/taxisrelations.h"
#include "tests/runtime/facadefixture.h"
#include "tests/runtime/lockserverprocess.h"
#include "tests/runtime/realruntime.h"
#include "tests/xbrlruntime/programprocess.h"

namespace tarq {
namespace {

using testing::PipedLines;

using namespace std::chrono_literals;
using testing::ReadFile;
using testing::WaitUntil;
using testing::WriteFile;

// The three ways the façade reaches the runtime: the runtime library loaded into this process, the
// proxy program reached through a socket folder, or a remote client of a lock server that holds
// the data root.
enum class TSettingsWay { InProcess, Proxy, LockServer };

// The prefix tst matches the settings files' name tst.ini in the configuration folder and under
// preferences. The period caption is the one StartFacade passes to LoadConfiguration.
constexpr char kSettingsConfiguration[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<root>
  <prefix>tst</prefix>
  <kind>annual</kind>
  <history><version id="1.0"/></history>
  <periods><period caption="2024 год"><var name="period" value="31.12.2024"/></period></periods>
  <set id="1"><menu/></set>
</root>
)";

constexpr char kDefaults[] = "[F1]\ncolWidths#1=100\ncolPosition#1=1\nf=x\n[F2]\ng=1\n";
// Width 95 is 5 below the default 100, so it is read. Position 5 is not read, because positions
// stay the configuration's.
constexpr char kUserSettings[] = "[F1]\ncolWidths#1=95\ncolPosition#1=5\n";

class ModelSettingsEndToEnd : public testing::FacadeFixture,
                              public ::testing::WithParamInterface<TSettingsWay> {
 protected:
  // Each way is prepared after the folders, structure and defaults are written. A way this build
  // lacks skips the test.
  void SetUp() override {
    FacadeFixture::SetUp();
    // Nothing may be loaded yet, since the in-process way loads the library here and TearDown
    // unloads it.
    ASSERT_EQ(RuntimeLib().Module, nullptr);
    program_ = folders_ / "program";
    std::filesystem::create_directories(program_);
    conf_ = folders_ / "conf";
    std::filesystem::create_directories(conf_);
    WriteFile(conf_ + "/structure.xml", kSettingsConfiguration);
    WriteFile(conf_ + "/tst.ini", kDefaults);
    options_ = Options();
    options_.ProgramFile = program_ + "/tarqReports";
    // OpenModelSettingsFile is the opener the façade uses at start-up for both the defaults and
    // the user's file.
    options_.OpenModelSettings = OpenModelSettingsFile;

    switch (GetParam()) {
      case TSettingsWay::InProcess: {
        const std::string library = testing::RealRuntimeLibrary();
        if (library.empty()) GTEST_SKIP() << "this build has no XBRL runtime";
        std::filesystem::copy_file(library, program_ + "/tarqXBRLRuntime.so");
        TRuntimeLoadOptions load;
        load.ProgramFile = options_.ProgramFile;
        load.PayloadFolder = "";
        // LoadRuntime returns an error text, and an empty text means success.
        ASSERT_EQ(LoadRuntime(load), "");
        root_ = folders_ / "data";
        break;
      }
      case TSettingsWay::Proxy: {
        const std::string proxy = test::RuntimeProxyProgram();
        if (!std::filesystem::exists(proxy)) GTEST_SKIP() << "this build has no runtime proxy";
        std::filesystem::create_directories(program_ + "/proxy");
        std::filesystem::create_symlink(proxy, program_ + "/proxy/runtimeProxy");
        run_ = folders_ / "run";
        std::filesystem::create_directories(run_);
        // The socket folder is made readable and writable by its owner only.
        std::filesystem::permissions(run_, std::filesystem::perms::owner_all);
        TRuntimeProxyOptions proxyOptions;
        proxyOptions.ProgramFile = options_.ProgramFile;
        proxyOptions.SocketFolder = run_;
        InitRuntimeProxy(proxyOptions);
        // Answering true sends the façade's runtime calls through the proxy that was just set up
        // with this socket folder.
        options_.Server.UseRuntimeProxy = [] { return true; };
        root_ = folders_ / "data";
        break;
      }
      case TSettingsWay::LockServer: {
        if (testing::TLockServerProcess::Program().empty())
          GTEST_SKIP() << "this build has no lock server";
        lockServer_ = std::make_unique<testing::TLockServerProcess>(folders_ / "server");
        std::string error;
        // A failed start is explained in error, which the assertion prints.
        ASSERT_TRUE(lockServer_->Start(0, error)) << error;
        // The remote client names tst.plib as its target library, matching the configuration's
        // prefix.
        options_.Server.MakeRemoteClient = [](TtarqXBRLServer& owner) {
          TSocketCmdClientOptions transport;
          transport.TargetLibName = [] { return std::string("tst.plib"); };
          return std::make_unique<TSocketCmdClient>(&owner, transport);
        };
        // The data root is the server's, so the façade's files live where the server keeps them,
        // and UserFileOnDisk maps them back to a local path.
        root_ = lockServer_->DataRoot();
        break;
      }
    }
  }

  // The façade is destroyed first so its last write pass runs while the runtime, proxy and lock
  // server still exist.
  void TearDown() override {
    facade_.reset();
    UnloadRuntime();
    DoneRuntimeProxy();
    if (!run_.empty()) {
      // The proxy process is ended by reading its pid from the peer credentials of a connection to
      // its socket and sending SIGTERM. The socket is closed even when no credentials were read.
      const int socket = ConnectLocalSocket(run_ + "/tarqXbrlRuntime64");
      TPeerCredentials peer;
      if (socket >= 0 && GetPeerCredentials(socket, peer)) ::kill(peer.Pid, SIGTERM);
      if (socket >= 0) ::close(socket);
    }
    lockServer_.reset();
    FacadeFixture::TearDown();
  }

  // Where the user's file is, as this process can read it.
  std::string UserFileOnDisk() const {
    // With the lock server, root_ is the server's data root, so the file on disk is found under
    // the server's Root() instead.
    return GetParam() == TSettingsWay::LockServer ? lockServer_->Root() + "/preferences/tst.ini"
                                          : root_ + "/preferences/tst.ini";
  }

  void StartFacade() {
    LoadConfiguration(conf_, "2024 год", root_);
    facade_ = std::make_unique<TProxy>(*configuration_, true, options_);
    // Start-up must reach Ready within 20 seconds, and the configuration's status text is printed
    // otherwise.
    ASSERT_EQ(facade_->WaitForStartup(20s), TStartupState::Ready) << configuration_->StatusText();
  }

  std::string program_, conf_, root_, run_;
  TFacadeOptions options_;
  std::unique_ptr<testing::TLockServerProcess> lockServer_;
  std::unique_ptr<TProxy> facade_;
};

TEST_P(ModelSettingsEndToEnd, SettingsRoundTripThroughTheFacade) {
  // The user's file is written before start, since the façade opens it at start-up.
  std::filesystem::create_directories(ExtractFilePath(UserFileOnDisk()));
  WriteFile(UserFileOnDisk(), kUserSettings);
  StartFacade();
  TProxy& facade = *facade_;
  ASSERT_NE(facade.ModelDefaults(), nullptr);
  ASSERT_NE(facade.ModelSettings(), nullptr);

  TStringList sections;
  GetModelSettingsSections(facade, sections);
  EXPECT_EQ(PipedLines(sections), "F1|F2|");
  TStringList list;
  ReadModelSettings(facade, "F1", list);
  // From the overlay, width 95 comes from the user's file, position 1 from the defaults (the
  // user's 5 is ignored), and f from the defaults.
  EXPECT_EQ(PipedLines(list), "colWidths#1=95|colPosition#1=1|f=x|");

  // The grid widened the column and dropped a setting.
  list.Clear();
  list.Add("colWidths#1=120");
  list.Add("colPosition#1=1");
  // Writing also completes the list: the dropped default f returns as f=<deleted>. The file keeps
  // only differences, so colPosition#1=1, equal to its default, is not written.
  WriteModelSettings(facade, "F1", list);
  EXPECT_EQ(PipedLines(list), "colWidths#1=120|colPosition#1=1|f=<deleted>|");
  const std::string expected = "[F1]\r\ncolWidths#1=120\r\nf=<deleted>\r\n\r\n";
  // The façade's thread writes the file, so the test polls for the expected text and prints what
  // is there on failure.
  EXPECT_TRUE(WaitUntil([&] { return ReadFile(UserFileOnDisk()).value_or("") == expected; }))
      << ReadFile(UserFileOnDisk()).value_or("(none)");
  // Reading back applies <deleted>, so f is gone from the overlay.
  ReadModelSettings(facade, "F1", list);
  EXPECT_EQ(PipedLines(list), "colWidths#1=120|colPosition#1=1|");

  // A change made just before the façade ends is written by its last pass.
  list.Clear();
  list.Add("colWidths#1=130");
  WriteModelSettings(facade, "F2", list);
  // Destroying the façade runs its writer's last pass, so the F2 change is on disk without
  // polling.
  facade_.reset();
  EXPECT_EQ(ReadFile(UserFileOnDisk()).value_or(""),
            expected + "[F2]\r\ncolWidths#1=130\r\ng=<deleted>\r\n\r\n");
}

// Each instance is named after its way, which gives readable test names.
INSTANTIATE_TEST_SUITE_P(ThreeWays, ModelSettingsEndToEnd,
                         ::testing::Values(TSettingsWay::InProcess, TSettingsWay::Proxy, TSettingsWay::LockServer),
                         [](const ::testing::TestParamInfo<TSettingsWay>& info) {
                           switch (info.param) {
                             case TSettingsWay::InProcess:
                               return std::string("InProcess");
                             case TSettingsWay::Proxy:
                               return std::string("Proxy");
                             case TSettingsWay::LockServer:
                               return std::string("LockServer");
                           }
                           // Not reached for the three listed values, but it gives every path a
                           // return value.
                           return std::string();
                         });

}  // namespace
}  // namespace tarq
