// A save that carries the change count it begins from, on every road to the
// real runtime: loaded into the process, through the 64-bit proxy, and on
// the lock server. Another client of the same place writes between the
// save's start and its last block: the counted save is refused in its own
// write and leaves the place as the other left it; a save without a count
// writes over it as before.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/stringlist.h"
#include "runtime/factschange.h"
#include "runtime/runtimelib.h"
#include "runtime/runtimeproxy.h"
#include "runtime/xbrlserver.h"
#include "tests/runtime/clientfolders.h"
#include "tests/runtime/e2esamples.h"
#include "tests/runtime/lockserverprocess.h"
#include "tests/runtime/questionscript.h"
#include "tests/runtime/realruntime.h"
#include "tests/xbrlruntime/programprocess.h"

namespace tarq {
namespace {

using namespace std::chrono_literals;
using testing::Fill;
using testing::Instance;
using testing::Text;

enum class TRoad { InProcess, Proxy, LockServer };

constexpr char kPlacePath[] = "1027700000001/2024-12-31/rep/data.xbrldb";

class CountedSaveEndToEnd : public ::testing::TestWithParam<TRoad> {
 protected:
  void SetUp() override {
    ASSERT_EQ(RuntimeLib().Module, nullptr);
    switch (GetParam()) {
      case TRoad::InProcess:
        if (testing::RealRuntimeLibrary().empty()) GTEST_SKIP() << "this build has no XBRL runtime";
        ASSERT_EQ(testing::LoadRealRuntimeFrom(folders_ / "program"), "");
        place_ = folders_ / kPlacePath;
        break;
      case TRoad::Proxy:
        ASSERT_NO_FATAL_FAILURE(StartProxy());
        if (IsSkipped()) return;
        place_ = folders_ / kPlacePath;
        break;
      case TRoad::LockServer:
        if (testing::TLockServerProcess::Program().empty()) GTEST_SKIP() << "this build has no lock server";
        server_ = std::make_unique<testing::TLockServerProcess>(folders_ / "server");
        std::string error;
        ASSERT_TRUE(server_->Start(0, error)) << error;
        place_ = server_->DataRoot() + "\\" + kPlacePath;
        break;
    }
    saver_ = NewClient();
    other_ = NewClient();
  }
  void TearDown() override {
    saver_.reset();
    other_.reset();
    if (GetParam() == TRoad::Proxy) DoneRuntimeProxy();
    proxy_.reset();
    server_.reset();
    UnloadRuntime();
  }

  // The test's own proxy, listening on a folder of the test, so that no
  // proxy outlives it.
  void StartProxy() {
    const std::string program = test::RuntimeProxyProgram();
    struct stat st {};
    if (::stat(program.c_str(), &st) != 0) GTEST_SKIP() << "this build has no runtime proxy";
    const std::string folder = folders_ / "program";
    const std::string run = folders_ / "run";
    std::filesystem::create_directories(folder + "/proxy");
    std::filesystem::create_symlink(program, folder + "/proxy/runtimeProxy");
    ASSERT_EQ(::mkdir(run.c_str(), 0700), 0);
    test::TProgramOptions options;
    options.Environment = {{"XDG_RUNTIME_DIR", run}};
    options.ErrorFile = folders_ / "proxy.err";
    proxy_ = std::make_unique<test::TProgramProcess>(program, options);
    ASSERT_TRUE(proxy_->WaitForError("listening on", 10s)) << proxy_->ErrorText();
    TRuntimeProxyOptions proxyOptions;
    proxyOptions.ProgramFile = folder + "/tarqReports";
    proxyOptions.SocketFolder = run;
    InitRuntimeProxy(proxyOptions);
    ASSERT_NE(RuntimeProxyLib().process2, nullptr);
  }

  std::unique_ptr<TtarqXBRLServer> NewClient() {
    if (GetParam() == TRoad::LockServer) return testing::TLockServerProcess::NewClient();
    TServerOptions options;
    if (GetParam() == TRoad::Proxy) options.UseRuntimeProxy = [] { return true; };
    return std::make_unique<TtarqXBRLServer>(options);
  }

  // The model's change as the place tells it now.
  TFactsChange Count() {
    TStringList lines;
    EXPECT_TRUE(other_->GetInstanceInfos(lines, kFactsChangeInfo, place_));
    return FactsChangeIn(ParseFactsChanges(lines), "F1");
  }

  std::string Stored() {
    TMemoryStream xml;
    EXPECT_TRUE(other_->GetXbrl(xml, "F1", nullptr, place_));
    return Text(xml);
  }

  // The other client's save, counting nothing.
  void OtherSaves(const std::string& company) {
    int32_t token = 0;
    ASSERT_TRUE(other_->DeleteModelFacts(token, "F1", nullptr, false, place_));
    TMemoryStream block;
    Fill(block, Instance(company));
    ASSERT_TRUE(other_->PutModelFacts("F1", block, token, true, place_));
  }

  testing::TClientFolders folders_;
  std::unique_ptr<test::TProgramProcess> proxy_;
  std::unique_ptr<testing::TLockServerProcess> server_;
  std::string place_;
  std::unique_ptr<TtarqXBRLServer> saver_;
  std::unique_ptr<TtarqXBRLServer> other_;
};

TEST_P(CountedSaveEndToEnd, AStaleSaveIsRefusedInItsOwnWriteAndOneWithoutACountWritesAsBefore) {
  // A refusal is an answer, not a runtime error: nobody is asked whether
  // to stop the program.
  testing::TQuestionScript questions;
  TStringList variables;
  variables.Add("refPeriodEnd=2024-12-31");
  TMemoryStream model;
  Fill(model, testing::kModel);
  std::string id;
  ASSERT_TRUE(saver_->PutModelStream(id, "F1", "1.0", variables, model, place_));
  ASSERT_NO_FATAL_FAILURE(OtherSaves("ООО Начало"));
  ASSERT_GT(Count().Count, 0);

  struct TCase {
    const char* Name;
    bool Counted;
    // Another client's save lands between the start and the last block.
    bool Meanwhile;
    bool Refused;
  };
  const TCase cases[] = {
      {"counted, nothing meanwhile", true, false, false},
      {"counted, another save meanwhile", true, true, true},
      {"without a count, another save meanwhile", false, true, false},
  };
  int round = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string ours = "ООО Наша " + std::to_string(++round);
    const std::string theirs = "ООО Чужая " + std::to_string(round);
    const int64_t from = Count().Count;
    int32_t token = 0;
    ASSERT_TRUE(saver_->DeleteModelFacts(token, "F1", nullptr, false, place_,
                                         c.Counted ? std::optional<int64_t>(from) : std::nullopt));
    if (c.Meanwhile) {
      ASSERT_NO_FATAL_FAILURE(OtherSaves(theirs));
    }
    const TFactsChange landed = Count();
    const std::string before = Stored();
    TMemoryStream block;
    Fill(block, Instance(ours));
    TFactsWrite written;
    written.Began["F1"] = -1;
    if (c.Refused) {
      try {
        (void)saver_->PutModelFacts("F1", block, token, true, place_, &written);
        ADD_FAILURE() << "written over the other's save";
      } catch (const EStaleWrite& refused) {
        EXPECT_EQ(refused.Model(), "F1");
        EXPECT_EQ(refused.Now().Count, landed.Count);
        EXPECT_EQ(refused.Now().What, landed.What);
      }
      // Untouched: the other's facts and count.
      EXPECT_EQ(Stored(), before);
      EXPECT_NE(before.find(theirs), std::string::npos) << before;
      EXPECT_EQ(Count().Count, landed.Count);
    } else {
      ASSERT_TRUE(saver_->PutModelFacts("F1", block, token, true, place_, &written));
      EXPECT_NE(Stored().find(ours), std::string::npos) << Stored();
      const TFactsChange now = Count();
      EXPECT_EQ(now.Count, landed.Count + 1);
      if (c.Counted) {
        // The counts the write raised, and those it began from.
        EXPECT_EQ(FactsChangeIn(written.After, "F1").Count, now.Count);
        EXPECT_EQ(written.Began, (std::map<std::string, int64_t>{{"F1", from}}));
      } else {
        // As before: nothing more answered.
        EXPECT_TRUE(written.After.empty());
        EXPECT_EQ(written.Began, (std::map<std::string, int64_t>{{"F1", -1}}));
      }
    }
  }
  EXPECT_EQ(questions.Asked().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Roads, CountedSaveEndToEnd,
                         ::testing::Values(TRoad::InProcess, TRoad::Proxy, TRoad::LockServer),
                         [](const ::testing::TestParamInfo<TRoad>& info) {
                           return info.param == TRoad::InProcess ? std::string("InProcess")
                                  : info.param == TRoad::Proxy   ? std::string("Proxy")
                                                                 : std::string("LockServer");
                         });

}  // namespace
}  // namespace tarq
