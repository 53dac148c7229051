// The runtime façade against a stand-in runtime whose answers each test
// writes: the start-up steps and their texts in order, how a start-up ends
// (ready, failed once with its error, stopped, fatal), the refresh and its
// caches, the write-back of model settings and the data sources of other
// periods.
#include "runtime/facade.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <thread>

#include "core/context.h"
#include "core/fact.h"
#include "platform/stringlist.h"
#include "runtime/questionservice.h"
#include "runtime/runtimecontainer.h"
#include "tests/runtime/facadefixture.h"
#include "tests/runtime/fakelockserver.h"
#include "tests/runtime/fakeruntime.h"
#include "tests/runtime/questionscript.h"
#include "tests/runtime/samplereport.h"

namespace tarq {
namespace {

using testing::AnswerError;
using testing::AnswerLines;
using testing::kAnnual;
using testing::kOgrn;

using namespace testing::statustexts;
using testing::Fill;
using testing::TFakeCall;
using testing::TQuestionScript;
using testing::WaitUntil;
using testing::WriteFile;
using namespace std::chrono_literals;

// This configuration has two periods. For 2025, set 2 has an empty company concept, so no company
// query is sent. Library 2.0, the last history version, is what the start-up checks and uploads,
// as tst.lib followed by tst.add. Of the four transfers, the first has the 2024 period itself; the
// other three have earlier periods, and one of those is under another prefix.
constexpr char kFacadeConfiguration[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<root>
  <prefix>tst</prefix>
  <kind>annual</kind>
  <library>tst.lib</library>
  <addLibrary>tst.add</addLibrary>
  <companyNameConcept>tst:Name</companyNameConcept>
  <history><version id="1.0"/><version id="2.0"/></history>
  <periods>
    <period caption="2024 год"><var name="period" value="31.12.2024"/></period>
    <period caption="2025 год"><var name="period" value="31.12.2025"/><var name="set" value="2"/></period>
  </periods>
  <set id="1"><menu><form key="F1" caption="Форма 1"/></menu></set>
  <set id="2"><companyNameConcept/><menu><form key="F2" caption="Форма 2"/></menu></set>
  <transferSet id="1">
    <transfer caption="Тот же период" period="31.12.2024" prefix="tst" kind="annual"/>
    <transfer caption="Отчет за 2023 год" period="31.12.2023" prefix="tst" kind="annual"/>
    <transfer caption="Старая программа" period="31.12.2022" prefix="old" kind="q"/>
    <transfer caption="Отчет за 2021 год" period="31.12.2021" prefix="tst" kind="annual"/>
  </transferSet>
</root>
)";

// This period selects set 2, whose company concept is empty and whose menu holds F2.
constexpr char kNextYear[] = "2025 год";

// The concept a GET_FACTS2 request asks for.
std::string ConceptOf(const TFakeCall& call) {
  TMemoryStream body;
  // The request's plain bytes are copied into a stream and rewound, so the reader starts at its
  // first item.
  body.WriteBuffer(call.PlainRequest.data(), static_cast<int64_t>(call.PlainRequest.size()));
  body.SetPosition(0);
  TtarqReader reader(body);
  // The first string of the request is skipped; the second is the concept asked for.
  reader.ReadString();
  return reader.ReadString();
}

// The query context of a GET_FACTS2 request.
void ContextOf(const TFakeCall& call, TContext& context) {
  TMemoryStream body, stream;
  body.WriteBuffer(call.PlainRequest.data(), static_cast<int64_t>(call.PlainRequest.size()));
  body.SetPosition(0);
  TtarqReader reader(body);
  // Three strings come before the stream that holds the serialized context.
  reader.ReadString();
  reader.ReadString();
  reader.ReadString();
  reader.ReadStream(stream);
  stream.SetPosition(0);
  context.LoadFromStream(stream);
}

// The list is written with the given status byte. A status of 0 is a probe answer that does not
// count (see BusyWaitPollsUntilTheStatusByteIsSet). Each value becomes one tst:Name fact in
// context C1, and an empty values list gives an empty list.
void AnswerFacts(TtarqWriter& answer, const std::vector<std::string>& values,
                 uint8_t status = 1) {
  TFactsList list(true);
  list.Status = status;
  for (const std::string& value : values) {
    auto* fact = new TFact;
    fact->SetConcept("tst:Name");
    fact->SetContextRef("C1");
    fact->SetValue(value);
    list.Add(fact);
  }
  TMemoryStream stream;
  list.SaveToStream(stream);
  answer.WriteStream(stream);
}

std::vector<std::string> Commands(const std::vector<TFakeCall>& calls) {
  std::vector<std::string> names;
  for (const TFakeCall& call : calls) names.push_back(call.Command);
  return names;
}

size_t CountOf(const std::vector<TFakeCall>& calls, const std::string& command) {
  size_t n = 0;
  for (const TFakeCall& call : calls) n += call.Command == command ? 1 : 0;
  return n;
}

class FacadeTest : public testing::FacadeFixture {
 protected:
  // Each test starts from a configuration folder with the structure, the library, the additional
  // library and the dictionaries. The data root itself stays empty.
  void SetUp() override {
    FacadeFixture::SetUp();
    conf_ = folders_ / "conf";
    ForceDirs(conf_);
    WriteFile(conf_ + "/structure.xml", kFacadeConfiguration);
    WriteFile(conf_ + "/tst.lib", "LIB");
    WriteFile(conf_ + "/tst.add", "ADD");
    WriteFile(conf_ + "/tst.fdicts", "[OPF]\n01=ООО\n01_cap=Общество\n");
    root_ = folders_ / "data";
  }

  void Load(const std::string& period = kAnnual, bool configurator = false) {
    LoadConfiguration(conf_, period, root_, configurator);
  }

  // Answers every command the start-up and the refresh send as a healthy
  // runtime would, the data file busy for the first busyProbes probes.
  void AnswerAll(int busyProbes = 0, bool libraryActual = false) {
    // The handler runs on the façade's thread, so the count is atomic.
    busyLeft_ = busyProbes;
    runtime_.SetHandler(
        [this, libraryActual](const TFakeCall& call, TtarqWriter& answer, const auto& report) {
          // The busy probe is the GET_FACTS2 request for this concept. fetch_sub returns the old
          // count, so busyProbes 2 gives busy answers at 2 and 1, then a good answer at 0 and for
          // every later probe, as the count goes negative.
          if (call.Command == "GET_FACTS2" && ConceptOf(call) == "morvanel") {
            if (busyLeft_.fetch_sub(1) > 0) return report(kBusyDatabaseText);
            AnswerFacts(answer, {});
          } else if (call.Command == "GET_FACTS2") {
            // For any other concept there are two facts. The façade takes the first one as the
            // company name.
            AnswerFacts(answer, {"ООО Ромашка", "ООО Лютик"});
          } else if (call.Command == "IS_PBC_ACTUAL") {
            answer.WriteBoolean(libraryActual);
          } else if (call.Command == "GET_INSTANCE_INFOS") {
            // The fields are tab-separated in this order: user, changed, comments, description,
            // files, version, factsChange. F2 has only its user.
            AnswerLines(answer, {"F1=ann\t46000.5\tПроверено\tБаланс\ta.pdf\t1.2\t3;14.12.2026 20:01:05;сохранение модели F1",
                                 "F2=bob"});
          } else if (call.Command == "GET_LOCKS") {
            AnswerLines(answer, {"$F1=pc1/ann", "$F2=pc2/bob"});
          }
        });
  }

  std::string DataFolder(const std::string& root, const std::string& period,
                         const std::string& kind) const {
    // The folder layout of a data root: root, OGRN, period date, then kind.
    return root + "/" + kOgrn + "/" + period + "/" + kind;
  }

  std::string conf_;
  std::string root_;
  testing::TFakeRuntime runtime_;
  // This is the busy-probe counter that AnswerAll sets and that the runtime's handler counts down
  // from the façade's thread.
  std::atomic<int> busyLeft_{0};
};

// The open-axis relations thread asks the process's façade for models: one
// that took the façade before it was let go (a change of period) must be
// done with it before it is freed.
TEST_F(FacadeTest, TheProcessFacadeIsFreedOnlyOnceTheRelationsThreadUsingItHasEnded) {
  class TUsingRelations : public ITaxisRelations {
   public:
    // The thread waits for the process's façade and records whether it got one. It keeps the
    // pointer until Stop, then uses it 20 ms later. A façade freed before Stop returned would be
    // used after freeing.
    TUsingRelations(std::atomic<bool>& took, std::atomic<bool>& ended) {
      thread_ = std::thread([this, &took, &ended] {
        while (!stop_.load() && Proxy() == nullptr) std::this_thread::sleep_for(1ms);
        TProxy* held = Proxy();
        took.store(held != nullptr);
        // As if inside a long call on the façade it holds, which it still
        // uses once asked to stop (a sanitizer build catches a façade freed
        // under it).
        while (!stop_.load()) std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(20ms);
        if (held != nullptr) (void)held->StartupState();
        ended.store(true);
      });
    }
    ~TUsingRelations() override { Stop(); }
    // The join makes Stop return only after the thread's last use of the façade.
    void Stop() override {
      stop_.store(true);
      if (thread_.joinable()) thread_.join();
    }

   private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
  };
  std::atomic<bool> took{false}, ended{false};
  // Each menu that the façade sets up gets a new relations object, which holds the process's
  // façade.
  SetTaxisRelationsFactory([&](const TXmlNode&) -> std::shared_ptr<ITaxisRelations> {
    return std::make_shared<TUsingRelations>(took, ended);
  });
  Load();
  AnswerAll(0, true);
  CreateProxy(*configuration_, Options(), true);
  ASSERT_EQ(Proxy()->WaitForStartup(10s), TStartupState::Ready);
  ASSERT_TRUE(WaitUntil([&] { return took.load(); }));
  // FreeProxy has to stop the relations before it frees the façade, so ended is already true when
  // FreeProxy returns.
  FreeProxy();
  EXPECT_EQ(Proxy(), nullptr);
  EXPECT_TRUE(ended.load());
}

TEST_F(FacadeTest, StartUpShowsEachStepInOrderAndEndsReady) {
  const std::string other = folders_ / "other";
  // A 2023 annual file under another root, with the product's DataPath pointing there, gives the
  // one transfer source that this test expects.
  ForceDirs(DataFolder(other, "31.12.2023", "annual"));
  WriteFile(DataFolder(other, "31.12.2023", "annual") + "/data.xbrldb", "");
  registry_[{"Software\\Morvanel\\xbrlReports\\tst", "DataPath"}] = other;
  std::vector<std::string> menus;
  // The first form key of each menu is recorded. Returning null leaves that menu without
  // relations.
  SetTaxisRelationsFactory([&](const TXmlNode& menu) -> std::shared_ptr<ITaxisRelations> {
    menus.push_back(menu.SelectSingleNode("form").GetAttribute("key"));
    return nullptr;
  });
  Load();
  // Two busy answers, then a good one: three probes, each showing the busy text.
  AnswerAll(2);

  TProxy facade(*configuration_, true, WithSettings(Options()));
  ASSERT_EQ(facade.WaitForStartup(10s), TStartupState::Ready);
  EXPECT_EQ(configuration_->StatusText(), "");
  const std::string dots = kStatusTransfers;
  // The transfers text gains a dot for each transfer looked at. The same-period transfer is passed
  // over, so the three others give dots up to three.
  EXPECT_EQ(
      statuses_.Lines(),
      (std::vector<std::string>{kStatusBusy, kStatusBusy, kStatusBusy, dots, dots + ".",
                                dots + "..", dots + "...", kStatusDictionaries,
                                kStatusTaxonomyCheck, kStatusTaxonomyUpload, kStatusSettings, ""}));
  const std::string place = configuration_->GetDataFileName();
  const std::vector<TFakeCall> calls = runtime_.Calls();
  ASSERT_GE(calls.size(), 5u);
  // The first five calls are the three probes, the library check and the upload. The upload comes
  // because AnswerAll left the library not current.
  EXPECT_EQ(Commands({calls.begin(), calls.begin() + 5}),
            (std::vector<std::string>{"GET_FACTS2", "GET_FACTS2", "GET_FACTS2", "IS_PBC_ACTUAL",
                                      "UPGRADE_PBC"}));
  // The library is checked as tst.lib at version 2.0, the last history version of the
  // configuration.
  EXPECT_EQ(calls[3].Items, "S'" + place + "' S'tst.lib' S'2.0'");
  // The library, a line feed and the additional library, in one stream.
  EXPECT_EQ(calls[4].Items, "S'" + place + "' S'tst.lib' S'2.0' T'LIB\nADD'");

  // Only the 2023 transfer has a data file: the old-product and 2021 folders do not exist in this
  // test, and the same-period transfer is never a source.
  EXPECT_EQ(TransferSources(),
            std::vector<std::string>{
                "Отчет за 2023 год=" + DataFolder(other, "31.12.2023", "annual") + "/data.xbrldb"});
  EXPECT_EQ(dictionaries_.FindNode("OPF")->GetChildren()->GetValue("01"), "ООО");
  // dictionaryKeys_ maps each value back to its key, the reverse of dictionaries_.
  EXPECT_EQ(dictionaryKeys_.FindNode("OPF")->GetChildren()->GetValue("ООО"), "01");
  EXPECT_EQ(Opened(), (std::vector<std::string>{conf_ + "/tst.ini (local)",
                                                root_ + "/preferences/tst.ini (local)"}));
  ASSERT_NE(facade.ModelDefaults(), nullptr);
  ASSERT_NE(facade.ModelSettings(), nullptr);
  // 2024 uses set 1, whose one menu starts with F1, so the factory ran once.
  EXPECT_EQ(menus, std::vector<std::string>{"F1"});
}

TEST_F(FacadeTest, RefreshFillsTheCachesFromTheDataPlace) {
  Load();
  // The library is current, so the start-up has no upload. The second half of this test checks
  // that.
  AnswerAll(0, true);
  TProxy facade(*configuration_, true, Options());
  // The company name is the refresh's result. Waiting for it means that pass's instance infos and
  // locks are in place too.
  ASSERT_TRUE(WaitUntil([&] { return facade.CompanyName() != ""; }));

  // Each field of the tab-separated F1 line lands under its name, in order, and there are no other
  // entries. For example, the second field 46000.5 becomes "changed".
  THashTree* f1 = facade.InstanceInfos().FindNode("F1")->GetChildren();
  const std::pair<const char*, const char*> fields[] = {
      {"user", "ann"},           {"changed", "46000.5"}, {"comments", "Проверено"},
      {"description", "Баланс"}, {"files", "a.pdf"},     {"version", "1.2"},
      {"factsChange", "3;14.12.2026 20:01:05;сохранение модели F1"}};
  for (const auto& [field, value] : fields) EXPECT_EQ(f1->GetValue(field), value) << field;
  EXPECT_EQ(f1->Count(), 7);
  // The change of a model's facts, as the page that follows the store reads it.
  const TFactsChange change = facade.CachedFactsChange("F1");
  EXPECT_EQ(change.Count, 3);
  EXPECT_EQ(DescribeFactsChange(change), "сохранение модели F1, 14.12.2026 20:01:05");
  // F2's line has no factsChange, so its cached change has count 0.
  EXPECT_EQ(facade.CachedFactsChange("F2").Count, 0);
  for (const TFakeCall& call : runtime_.Calls()) {
    if (call.Command != "GET_INSTANCE_INFOS") continue;
    // Every GET_INSTANCE_INFOS request names the factsChange item.
    EXPECT_NE(call.Items.find("factsChange"), std::string::npos) << call.Items;
  }
  // Missing items are empty, and a place without "general" is version 0.0.
  EXPECT_EQ(facade.InstanceInfos().FindNode("F2")->GetChildren()->GetValue("user"), "bob");
  EXPECT_EQ(facade.InstanceInfos().FindNode("F2")->GetChildren()->GetValue("comments"), "");
  EXPECT_EQ(facade.InstanceInfos().FindNode("general")->GetChildren()->GetValue("version"), "0.0");
  EXPECT_EQ(facade.Locks().GetValue("$F1"), "pc1/ann");
  EXPECT_EQ(facade.Locks().GetValue("$F2"), "pc2/bob");
  // The first fact names the company; its query asks for the period's date.
  EXPECT_EQ(facade.CompanyName(), "ООО Ромашка");
  for (const TFakeCall& call : runtime_.Calls()) {
    if (call.Command != "GET_FACTS2" || ConceptOf(call) != "tst:Name") continue;
    TContext query;
    ContextOf(call, query);
    // The company query asks for the period's date, 31.12.2024, and leaves the entity empty.
    EXPECT_EQ(query.Period.Instant, EncodeDate(2024, 12, 31));
    EXPECT_EQ(query.Entity, "");
  }
  // The library was current: nothing was uploaded.
  EXPECT_EQ(CountOf(runtime_.Calls(), "UPGRADE_PBC"), 0u);
}

// A field set while a refresh's question is on its way stays as set: the
// older answer does not take it back until the next refresh.
TEST_F(FacadeTest, AFieldSetWhileARefreshAsksIsNotUndoneByItsAnswer) {
  Load();
  std::atomic<bool> asking{false}, released{false};
  // The first GET_INSTANCE_INFOS is held until released. Its answer sets general's version to 1.1,
  // the value that this refresh would put back.
  runtime_.SetHandler([&](const TFakeCall& call, TtarqWriter& answer, const auto&) {
    if (call.Command == "GET_FACTS2") AnswerFacts(answer, {});
    if (call.Command == "IS_PBC_ACTUAL") answer.WriteBoolean(true);
    if (call.Command != "GET_INSTANCE_INFOS") return;
    // The first refresh's answer, as the place was when it asked.
    asking = true;
    WaitUntil([&] { return released.load(); });
    AnswerLines(answer, {"general=\t\t\t\t\t1.1"});
  });
  TFacadeOptions options = Options();
  // With an hour between refreshes, only the first refresh runs while the test lasts.
  options.Timings.RefreshInterval = std::chrono::hours(1);
  TProxy facade(*configuration_, true, options);
  ASSERT_TRUE(WaitUntil([&] { return asking.load(); }));
  // The connection may be the refresh's until it has its answer.
  std::thread setter([&] { EXPECT_TRUE(facade.SetInstanceInfo("general", "version", "1.2")); });
  // The new value must show in the cache before the refresh's answer is released.
  const bool shown = WaitUntil([&] { return facade.GetInstanceInfo("general", "version") == "1.2"; });
  released = true;
  setter.join();
  ASSERT_TRUE(shown);
  // The refresh has put its tables in place once it asks for the locks.
  ASSERT_TRUE(WaitUntil([&] { return CountOf(runtime_.Calls(), "GET_LOCKS") > 0; }));
  EXPECT_EQ(facade.GetInstanceInfo("general", "version"), "1.2");
  // There is only the one write made here: the refresh sends no SET_INSTANCE_INFO to put its own
  // value back.
  EXPECT_EQ(CountOf(runtime_.Calls(), "SET_INSTANCE_INFO"), 1u);
}

TEST_F(FacadeTest, RefreshComesAtMostEveryInterval) {
  Load();
  std::mutex mutex;
  std::vector<std::chrono::steady_clock::time_point> times;
  runtime_.SetHandler([&](const TFakeCall& call, TtarqWriter& answer, const auto&) {
    if (call.Command == "GET_INSTANCE_INFOS") {
      // The handler runs on the façade's thread, so the time list is guarded by the mutex that the
      // test also takes to read it.
      std::lock_guard lock(mutex);
      times.push_back(std::chrono::steady_clock::now());
    }
    if (call.Command == "GET_FACTS2") AnswerFacts(answer, {});
    if (call.Command == "IS_PBC_ACTUAL") answer.WriteBoolean(true);
  });
  TFacadeOptions options = Options();
  options.Timings.RefreshInterval = 80ms;
  TProxy facade(*configuration_, true, options);
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard lock(mutex);
    return times.size() >= 4;
  }));
  std::lock_guard lock(mutex);
  // Each gap between two refreshes is at least the 80 ms interval. For example, times at 0, 85 and
  // 170 ms pass; a gap of 60 ms would fail.
  for (size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], 80ms) << i;
}

TEST_F(FacadeTest, WithoutCompanyConceptNoQueryIsSent) {
  Load(kNextYear);
  AnswerAll(0, true);
  TProxy facade(*configuration_, true, Options());
  // After two refreshes, the one GET_FACTS2 is the busy probe, because set 2 gives no concept to
  // ask for the company.
  ASSERT_TRUE(WaitUntil([&] { return CountOf(runtime_.Calls(), "GET_LOCKS") >= 2; }));
  EXPECT_EQ(CountOf(runtime_.Calls(), "GET_FACTS2"), 1u);  // the busy probe alone
  EXPECT_EQ(facade.CompanyName(), "");
}

TEST_F(FacadeTest, RefreshOutlivesABusyPassAndSlowsDownAfterAnErrorTheUserWentOnFrom) {
  TQuestionScript questions({kIdNo});
  Load();
  std::mutex mutex;
  std::vector<std::chrono::steady_clock::time_point> times;
  std::atomic<int> infos{0};
  // This counts the passes still to fail. The test sets it to 2 once the refresh has run well.
  std::atomic<int> failing{0};  // passes still to fail
  std::atomic<bool> lockedByBob{false};
  // The handler reaches the façade through this pointer, which is set before Start, while the
  // façade is not yet running.
  TProxy* running = nullptr;
  runtime_.SetHandler([&](const TFakeCall& call, TtarqWriter& answer, const auto& report) {
    if (call.Command == "GET_FACTS2") AnswerFacts(answer, {"ООО Ромашка"});
    if (call.Command == "IS_PBC_ACTUAL") answer.WriteBoolean(true);
    if (call.Command == "GET_LOCKS" && lockedByBob) AnswerLines(answer, {"$F1=bob"});
    if (call.Command != "GET_INSTANCE_INFOS") return;
    {
      std::lock_guard lock(mutex);
      times.push_back(std::chrono::steady_clock::now());
    }
    ++infos;
    // The second pass answers busy. It is waited out quietly: no question is asked, and a third
    // pass follows.
    if (infos == 2) return report(kBusyDatabaseText);
    if (failing > 0) {
      --failing;
      // Settings changed just before: a later pass writes them.
      running->SetSettingsChanged(true);
      // report asks the user's question, which the script answers No. The error record then ends
      // the pass.
      report("Файл данных поврежден");
      AnswerError(answer, "Файл данных поврежден");
      return;
    }
    AnswerLines(answer, {"F1=ann"});
  });
  TFacadeOptions options = WithSettings(Options());
  // Far above the normal pace, so that a busy machine still tells them apart.
  options.Timings.ErrorRefreshInterval = 4s;
  // The façade is made without being started, so running can be set before any pass calls the
  // handler.
  auto owned = std::make_unique<TProxy>(*configuration_, false, options);
  TProxy& facade = *owned;
  running = &facade;
  facade.Start();
  // The busy second pass is followed by a third.
  ASSERT_TRUE(WaitUntil([&] { return infos >= 3; }, 30s));
  EXPECT_TRUE(questions.Asked().empty());
  EXPECT_EQ(facade.InstanceInfos().FindNode("F1")->GetChildren()->GetValue("user"), "ann");

  // Two passes fail; the user goes on each time. The refresh goes on, at the
  // slower pace, and the tables stay as they were meanwhile.
  failing = 2;
  ASSERT_TRUE(WaitUntil([&] { return questions.Asked().size() == 1; }, 30s));
  // This is the index in times of the first failing pass. times gets one entry per pass, so with
  // infos at 4 it is 3. The next pass is at least 4 s away, so infos does not move here.
  const size_t firstError = infos - 1;
  // A failed pass leaves the tables as they were, so F1's user is still ann.
  EXPECT_EQ(facade.InstanceInfos().FindNode("F1")->GetChildren()->GetValue("user"), "ann");
  // Only a pass that succeeds can show bob's lock, so seeing it below shows that the refresh
  // recovered.
  lockedByBob = true;
  ASSERT_TRUE(WaitUntil([&] { return questions.Asked().size() == 2; }, 30s));
  EXPECT_FALSE(facade.Server().HasFatalError());
  // The pass after them succeeds: the locks table is fresh again, and the
  // settings changed meanwhile are written.
  ASSERT_TRUE(WaitUntil([&] { return facade.Locks().GetValue("$F1") == "bob"; }, 30s));
  ASSERT_TRUE(WaitUntil([&] { return writes_ == 1; }, 30s));
  // Two failing passes follow one another. For example, with firstError 3 the failures are passes
  // 3 and 4, and pass 5 is the first good one.
  const size_t recovered = firstError + 2;
  // Back at the normal pace.
  ASSERT_TRUE(WaitUntil([&] { return static_cast<size_t>(infos) >= recovered + 3; }, 30s));
  {
    std::lock_guard lock(mutex);
    // Each gap after a failed pass is at least 4 s. After the recovery, two passes come in less
    // than 4 s, back at the normal pace.
    EXPECT_GE(times[firstError + 1] - times[firstError], 4s);
    EXPECT_GE(times[recovered] - times[firstError + 1], 4s);
    EXPECT_LT(times[recovered + 2] - times[recovered], 4s);
  }
  EXPECT_EQ(questions.Asked().size(), 2u);

  // Settings changed afterwards still go back when the façade ends.
  facade.SetSettingsChanged(true);
  // Settings marked changed are written when the façade ends, in addition to the write after the
  // recovery.
  owned.reset();
  EXPECT_EQ(writes_, 2);
}

// The probe counts only when its answer has the status byte set; a busy
// data file and an answer without the byte are waited out.
TEST_F(FacadeTest, BusyWaitPollsUntilTheStatusByteIsSet) {
  TQuestionScript questions({kIdNo});
  Load();
  std::atomic<int> probes{0};
  runtime_.SetHandler([&](const TFakeCall& call, TtarqWriter& answer, const auto& report) {
    if (call.Command == "IS_PBC_ACTUAL") return answer.WriteBoolean(true);
    if (call.Command != "GET_FACTS2") return;
    if (ConceptOf(call) != "morvanel") return AnswerFacts(answer, {});
    // The probes go, in order: busy, a list with status 0, a stream that is not a facts list, then
    // a good list. Only the fourth counts, so there are four probes and four busy texts.
    switch (++probes) {
      case 1:
        return report(kBusyDatabaseText);
      case 2:
        return AnswerFacts(answer, {}, 0);
      case 3:
        return answer.WriteString("no facts list");
      default:
        return AnswerFacts(answer, {});
    }
  });
  TProxy facade(*configuration_, true, Options());
  ASSERT_EQ(facade.WaitForStartup(10s), TStartupState::Ready);
  EXPECT_EQ(probes, 4);
  EXPECT_EQ(statuses_.Count(kStatusBusy), 4u);
  EXPECT_TRUE(questions.Asked().empty());
}

// An error that waiting cannot cure ends the wait at once and is said with
// the data file it concerns; a stop during the wait still ends it quietly.
TEST_F(FacadeTest, BusyWaitEndsOnAnErrorThatIsNotABusyFile) {
  // Each case gives how the probe answers, the error expected after the data file's name, and how
  // many questions are asked.
  struct TCase {
    const char* name;
    std::function<void(TtarqWriter& answer, const std::function<void(const std::string&)>& report)> probe;
    std::string error;
    size_t questions;
  };
  const TCase cases[] = {
      {"an error record",
       [](TtarqWriter& answer, const auto&) { AnswerError(answer, "Нет доступа к файлу данных"); },
       "Нет доступа к файлу данных", 0},
      {"an error the user went on from",
       [](TtarqWriter& answer, const auto& report) {
         // report asks the question, which is answered No. The error record that follows still
         // ends the wait.
         report("Ошибка чтения");
         AnswerError(answer, "Ошибка чтения");
       },
       "Ошибка чтения", 1},
      {"no runtime", nullptr, "XBRL-библиотека не загружена", 0},
  };
  Load();
  // This is saved so the runtime's entry can be put back after the case that clears it.
  const TarqProcess2Entry process2 = RuntimeLib().process2;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TQuestionScript questions({kIdNo});
    statuses_.Clear();
    std::atomic<int> probes{0};
    runtime_.SetHandler([&](const TFakeCall& call, TtarqWriter& answer, const auto& report) {
      // Other commands get an empty facts list. The start-up never reaches them, because the wait
      // ends first.
      if (call.Command != "GET_FACTS2") return AnswerFacts(answer, {});
      ++probes;
      c.probe(answer, report);
    });
    // A null process2 makes the runtime count as not loaded, so no probe reaches the handler.
    RuntimeLib().process2 = c.probe ? process2 : nullptr;
    TProxy facade(*configuration_, true, Options());
    EXPECT_EQ(facade.WaitForStartup(10s), TStartupState::Failed);
    // The busy text shows once, then the error with the quoted data file, as in
    // ADamagedDataFileEndsTheWaitNamingIt.
    EXPECT_EQ(statuses_.Lines(),
              (std::vector<std::string>{kStatusBusy, "Нет доступа к файлу данных \"" +
                                                         configuration_->GetDataFileName() + "\": " + c.error}));
    EXPECT_EQ(probes, c.probe ? 1 : 0);
    EXPECT_EQ(questions.Asked().size(), c.questions);
    EXPECT_FALSE(facade.Server().HasFatalError());
  }
  RuntimeLib().process2 = process2;
}

// An error in a later step ends the start-up with its text, once.
TEST_F(FacadeTest, FailedStartUpIsReportedOnceWithItsText) {
  Load();
  // Every command but GET_FACTS2 gets an error record. The library check is the first such
  // command, and the start-up ends there.
  runtime_.SetHandler([&](const TFakeCall& call, TtarqWriter& answer, const auto&) {
    if (call.Command == "GET_FACTS2") return AnswerFacts(answer, {});
    AnswerError(answer, "Нет доступа к файлу данных");
  });
  TProxy facade(*configuration_, true, Options());
  EXPECT_EQ(facade.WaitForStartup(10s), TStartupState::Failed);
  // The pause gives any repeated report time to show before the texts are counted.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(statuses_.Lines().back(), "Нет доступа к файлу данных");
  EXPECT_EQ(statuses_.Count("Нет доступа к файлу данных"), 1u);
  EXPECT_EQ(configuration_->StatusText(), "Нет доступа к файлу данных");
  // No command follows the failed library check.
  EXPECT_EQ(Commands(runtime_.Calls()), (std::vector<std::string>{"GET_FACTS2", "IS_PBC_ACTUAL"}));
}

TEST_F(FacadeTest, StopAnswerOfTheUserEndsStartUpInTheFatalState) {
  // The question is answered Yes, which stops the program. The error then becomes the server's
  // fatal error.
  TQuestionScript questions({kIdYes});
  Load();
  runtime_.SetHandler([&](const TFakeCall&, TtarqWriter&, const auto& report) {
    report("Ошибка открытия файла данных");
  });
  TProxy facade(*configuration_, true, WithSettings(Options()));
  EXPECT_EQ(facade.WaitForStartup(10s), TStartupState::Failed);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(facade.Server().FatalError(), "Ошибка открытия файла данных");
  // The probe was the only call, and the settings files were never opened.
  EXPECT_EQ(runtime_.CallCount(), 1u);
  EXPECT_EQ(questions.Asked().size(), 1u);
  EXPECT_TRUE(Opened().empty());
}

TEST_F(FacadeTest, FatalStateEndsTheRefreshWithoutTheLastSettingsPass) {
  TQuestionScript questions({kIdYes});
  Load();
  std::atomic<bool> fail{false};
  std::atomic<int> infos{0};
  runtime_.SetHandler([&](const TFakeCall& call, TtarqWriter& answer, const auto& report) {
    if (call.Command == "GET_FACTS2") AnswerFacts(answer, {});
    if (call.Command == "IS_PBC_ACTUAL") answer.WriteBoolean(true);
    if (call.Command == "GET_INSTANCE_INFOS") {
      ++infos;
      if (fail) report("Файл данных поврежден");
    }
  });
  {
    TProxy facade(*configuration_, true, WithSettings(Options()));
    ASSERT_EQ(facade.WaitForStartup(10s), TStartupState::Ready);
    ASSERT_TRUE(WaitUntil([&] { return infos >= 1; }));
    // Writes made before the fatal state are not counted, so the check at the end sees only writes
    // after it.
    writes_ = 0;
    fail = true;
    ASSERT_TRUE(WaitUntil([&] { return facade.Server().HasFatalError(); }));
    const size_t calls = runtime_.CallCount();
    // In the fatal state a change of settings starts no pass: no call is made now, and no write
    // happens when the façade ends.
    facade.SetSettingsChanged(true);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(runtime_.CallCount(), calls);
  }
  EXPECT_EQ(writes_, 0);
}

TEST_F(FacadeTest, ChangedSettingsAreWrittenBackAndRetried) {
  Load();
  AnswerAll(0, true);
  TProxy facade(*configuration_, true, WithSettings(Options()));
  ASSERT_EQ(facade.WaitForStartup(10s), TStartupState::Ready);
  // Two refreshes have run. With nothing marked changed, there is still no write.
  ASSERT_TRUE(WaitUntil([&] { return CountOf(runtime_.Calls(), "GET_LOCKS") >= 2; }));
  EXPECT_EQ(writes_, 0);  // nothing changed yet

  facade.SetSettingsChanged(true);
  ASSERT_TRUE(WaitUntil([&] { return writes_ == 1; }));
  // A write that succeeds clears the changed mark.
  EXPECT_FALSE(facade.SettingsChanged());

  // A write that fails is kept for a later pass.
  failures_ = 1;
  facade.SetSettingsChanged(true);
  ASSERT_TRUE(WaitUntil([&] { return writes_ == 2; }));
  EXPECT_EQ(failures_, 0);
  EXPECT_FALSE(facade.SettingsChanged());
}

TEST_F(FacadeTest, LastPassWritesChangedSettings) {
  Load();
  AnswerAll(0, true);
  TFacadeOptions options = WithSettings(Options());
  // Longer than any machine's uptime: the first pass must not wait for it.
  options.Timings.RefreshInterval = 24h * 365 * 100;
  {
    TProxy facade(*configuration_, false, options);
    // A change made before the first pass goes back with it; once it has,
    // that pass is over, and a change made then waits for the last one.
    facade.SetSettingsChanged(true);
    facade.Start();
    ASSERT_TRUE(WaitUntil([&] { return writes_ == 1; }));
    EXPECT_EQ(CountOf(runtime_.Calls(), "GET_LOCKS"), 1u);
    facade.SetSettingsChanged(true);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(writes_, 1);
  }
  EXPECT_EQ(writes_, 2);
}

TEST_F(FacadeTest, ConfiguratorModeKeepsItsSettingsInTheConfiguration) {
  // In configurator mode, only the configuration's settings file is read, and no model defaults
  // are made.
  Load(kAnnual, true);
  AnswerAll(0, true);
  TProxy facade(*configuration_, true, WithSettings(Options()));
  ASSERT_EQ(facade.WaitForStartup(10s), TStartupState::Ready);
  EXPECT_EQ(Opened(), std::vector<std::string>{conf_ + "/tst.ini (local)"});
  EXPECT_EQ(facade.ModelDefaults(), nullptr);
  EXPECT_NE(facade.ModelSettings(), nullptr);
}

TEST_F(FacadeTest, StopDuringTheBusyWaitEndsTheStartUp) {
  Load();
  runtime_.SetHandler(
      [&](const TFakeCall&, TtarqWriter&, const auto& report) { report(kBusyDatabaseText); });
  TProxy facade(*configuration_, true, WithSettings(Options()));
  // At least three busy probes show that the start-up is in its wait when Terminate comes.
  ASSERT_TRUE(WaitUntil([&] { return runtime_.CallCount() >= 3; }));
  facade.Terminate();
  EXPECT_EQ(facade.WaitForStartup(10s), TStartupState::Stopped);
  const size_t calls = runtime_.CallCount();
  std::this_thread::sleep_for(100ms);
  // After Stopped, no more probes come, and the start-up never got past the busy text or read
  // settings.
  EXPECT_EQ(runtime_.CallCount(), calls);
  EXPECT_EQ(statuses_.Steps(), std::vector<std::string>{kStatusBusy});
  EXPECT_TRUE(Opened().empty());
}

TEST_F(FacadeTest, UnstartedFacadeAndIncompleteContextRunNoStep) {
  Load();
  AnswerAll();
  {
    TProxy facade(*configuration_, false, Options());
    // A façade that is not started stays NotStarted. The wait returns after its 10 ms.
    EXPECT_EQ(facade.WaitForStartup(10ms), TStartupState::NotStarted);
  }
  // An empty OGRN leaves the context incomplete. The start-up then ends Ready at once, with no
  // call and no status text.
  configuration_->SetOgrn("");
  TProxy facade(*configuration_, true, Options());
  EXPECT_EQ(facade.WaitForStartup(10s), TStartupState::Ready);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(runtime_.CallCount(), 0u);
  EXPECT_TRUE(statuses_.Lines().empty());
}

TEST_F(FacadeTest, DataSourcesOfOtherPeriods) {
  // 2023 through the product's data root, 2022 through the variables of
  // another product (the last dataPath item counts), 2021 through the
  // variables when the data root has no such file.
  const std::string other = folders_ / "other";
  const std::string old = folders_ / "old";
  const std::string older = folders_ / "older";
  ForceDirs(DataFolder(other, "31.12.2023", "annual"));
  WriteFile(DataFolder(other, "31.12.2023", "annual") + "/data.xbrldb", "");
  ForceDirs(DataFolder(old, "31.12.2022", "q"));
  WriteFile(DataFolder(old, "31.12.2022", "q") + "/data.xbrl", "");
  ForceDirs(DataFolder(older, "31.12.2021", "annual"));
  WriteFile(DataFolder(older, "31.12.2021", "annual") + "/data.xbrl", "");
  const std::string products = "Software\\Morvanel\\xbrlReports\\";
  registry_[{products + "tst", "DataPath"}] = other;
  // Count says there are three items. For the old product, the later dataPath item (Item1) wins
  // over Item0, and items other than dataPath are passed over.
  registry_[{products + "old.ApplicationVariables1_Vars", "Count"}] = "3";
  registry_[{products + "old.ApplicationVariables1_Vars", "Item0"}] = "dataPath=" + other;
  registry_[{products + "old.ApplicationVariables1_Vars", "Item1"}] = "dataPath=" + old;
  registry_[{products + "old.ApplicationVariables1_Vars", "Item2"}] = "owner=x";
  registry_[{products + "tst.ApplicationVariables1_Vars", "Count"}] = "1";
  // The product's variables give the 2021 root, because the product's own DataPath root (other)
  // has no 2021 file.
  registry_[{products + "tst.ApplicationVariables1_Vars", "Item0"}] = "dataPath=" + older;
  Load(kNextYear);
  AnswerAll(0, true);
  // A source left from before the start-up is not in the list afterwards.
  forms_.AddTransferSource("Прошлый запуск", "x");
  TProxy facade(*configuration_, true, Options());
  ASSERT_EQ(facade.WaitForStartup(10s), TStartupState::Ready);
  EXPECT_EQ(TransferSources(),
            (std::vector<std::string>{
                "Отчет за 2023 год=" + DataFolder(other, "31.12.2023", "annual") + "/data.xbrldb",
                "Старая программа=" + DataFolder(old, "31.12.2022", "q") + "/data.xbrl",
                "Отчет за 2021 год=" + DataFolder(older, "31.12.2021", "annual") + "/data.xbrl"}));
  // One dot for every transfer looked at: none is of this period.
  EXPECT_EQ(statuses_.Count(std::string(kStatusTransfers) + "...."), 1u);
}

// A transfer that names no product is looked up under the products' key
// itself, not under the running product's.
TEST_F(FacadeTest, DataSourceWithoutAProductUsesTheProductsKey) {
  std::string configuration = kFacadeConfiguration;
  // Only the transfer set is replaced, by one transfer with no prefix. The rest of the
  // configuration stays as it is.
  const size_t from = configuration.find("<transferSet");
  const size_t to = configuration.find("</transferSet>") + std::string("</transferSet>").size();
  configuration.replace(from, to - from, R"(<transferSet id="1">
    <transfer caption="Общий отчет" period="31.12.2023" kind="annual"/>
  </transferSet>)");
  WriteFile(conf_ + "/structure.xml", configuration);
  const std::string shared = folders_ / "shared";
  const std::string own = folders_ / "own";
  for (const std::string& root : {shared, own}) {
    ForceDirs(DataFolder(root, "31.12.2023", "annual"));
    WriteFile(DataFolder(root, "31.12.2023", "annual") + "/data.xbrldb", "");
  }
  // The key ending at the products' folder gives the transfer's root. The running product's own
  // DataPath, which also has a matching file, is not used.
  registry_[{"Software\\Morvanel\\xbrlReports\\", "DataPath"}] = shared;
  registry_[{"Software\\Morvanel\\xbrlReports\\tst", "DataPath"}] = own;
  Load();
  AnswerAll(0, true);
  TProxy facade(*configuration_, true, Options());
  ASSERT_EQ(facade.WaitForStartup(10s), TStartupState::Ready);
  EXPECT_EQ(TransferSources(),
            std::vector<std::string>{"Общий отчет=" + DataFolder(shared, "31.12.2023", "annual") +
                                     "/data.xbrldb"});
}

// The container offered to a server, by its platform and versions, with
// servers of our own making.
TEST_F(FacadeTest, RuntimeContainerOfferedToTheServer) {
  struct TCase {
    const char* Name;
    std::string ServerVersion;
    std::string Platform;
    std::string ProgramContainer;  // "name:version" beside the program, or ""
    std::string ConfigContainer;   // the same in the configuration folder
    std::string Offered;           // "version:image", or "" for none
  };
  // The name's last three characters become the image. For example, "tarqXBRLRuntime_64:2.1" gives
  // image "_64" at version 2.1, and Offered "2.1:_64" expects that pair. The older case expects
  // 2.10 to count as newer than 2.9.
  const TCase cases[] = {
      {"newer beside the program", "2.0", "LINUX64", "tarqXBRLRuntime_64:2.1", "", "2.1:_64"},
      {"the same version", "2.1", "LINUX64", "tarqXBRLRuntime_64:2.1", "", ""},
      {"an older one", "2.10", "LINUX64", "tarqXBRLRuntime_64:2.9", "", ""},
      {"32-bit server, container in the configuration", "2.0", "WIN32", "tarqXBRLRuntime_64:3.0",
       "tarqXBRLRuntime_32:3.0", "3.0:_32"},
      {"no container at all", "2.0", "LINUX64", "", "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string program = folders_ / "program";
    ForceDirs(program);
    for (const std::string& folder : {program, conf_}) {
      // Containers left from the previous case are removed from both folders.
      std::remove((folder + "/tarqXBRLRuntime_32").c_str());
      std::remove((folder + "/tarqXBRLRuntime_64").c_str());
    }
    auto place = [](const std::string& folder, const std::string& spec) {
      if (spec.empty()) return;
      const size_t colon = spec.find(':');
      TMemoryStream image, container;
      // colon - 3 and length 3 take the three characters just before the colon, such as "_64".
      Fill(image, spec.substr(colon - 3, 3));
      WriteRuntimeContainer(image, spec.substr(colon + 1), container);
      container.SaveToFile(folder + "/" + spec.substr(0, colon));
    };
    place(program, c.ProgramContainer);
    place(conf_, c.ConfigContainer);

    testing::TFakeLockServer fake;
    std::mutex mutex;
    std::string offered;
    fake.SetHandler([&](const testing::TFakeCommand& command) {
      // Every case's server reports its version and platform, which decide which container, if
      // any, is offered.
      if (command.Name == "GET_RUNTIME_INFORMATION")
        return testing::TFakeReply::Answer(testing::AnswerBody([&](TtarqWriter& w) {
          w.WriteString(c.ServerVersion);
          w.WriteString(c.Platform);
        }));
      if (command.Name == "UPGRADE_RUNTIME") {
        std::lock_guard lock(mutex);
        // The request is kept under the mutex, because the server answers on another thread.
        offered = testing::DescribeRequest(command);
      }
      if (command.Name == "GET_FACTS2")
        return testing::TFakeReply::Answer(testing::AnswerBody([](TtarqWriter& w) {
          TMemoryStream list;
          const char empty[5] = {1, 0, 0, 0, 0};
          list.WriteBuffer(empty, 5);
          w.WriteStream(list);
        }));
      if (command.Name == "IS_PBC_ACTUAL")
        return testing::TFakeReply::Answer(
            testing::AnswerBody([](TtarqWriter& w) { w.WriteBoolean(true); }));
      // Every other command gets an empty string list.
      return testing::TFakeReply::Answer(testing::AnswerBody([](TtarqWriter& w) {
        TStringList none;
        w.WriteStrings(&none);
      }));
    });
    // A data root of three backslashes followed by the server's address sends the façade's
    // commands to this server.
    LoadConfiguration(conf_, kAnnual, "\\\\\\" + fake.Address());
    TProxy facade(*configuration_, true, Options());
    ASSERT_EQ(facade.WaitForStartup(20s), TStartupState::Ready) << configuration_->StatusText();
    std::lock_guard lock(mutex);
    if (c.Offered.empty()) {
      EXPECT_EQ(offered, "");
    } else {
      const std::string version = c.Offered.substr(0, c.Offered.find(':'));
      TMemoryStream image, container;
      Fill(image, c.Offered.substr(c.Offered.find(':') + 1));
      WriteRuntimeContainer(image, version, container);
      // The offer names the data file's server path and the version, then carries the container
      // built from the expected image and version.
      EXPECT_EQ(offered,
                "S'" + TtarqXBRLServer::GetServerPath(configuration_->GetDataFileName()) + "' S'" +
                    version + "' T'" +
                    std::string(static_cast<const char*>(container.Memory()), container.Size()) +
                    "'");
    }
  }
}

}  // namespace
}  // namespace tarq
