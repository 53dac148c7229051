// The command operations of the runtime façade end to end on the demo
// configuration: the real XBRL runtime loaded into the process, or the real
// lock server on loopback. The demo models' facts are saved in blocks and
// loaded back, the forms are uploaded with the user's disabled cells, and
// every pass-through operation runs once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>
#include <thread>

#include "core/calcitems.h"
#include "core/context.h"
#include "core/fact.h"
#include "core/instance.h"
#include "core/showfile.h"
#include "platform/stringlist.h"
#include "platform/sysutils.h"
#include "platform/xmlpush.h"
#include "runtime/backupsettings.h"
#include "runtime/facade.h"
#include "runtime/modelsettings.h"
#include "runtime/runtimelib.h"
#include "runtime/scratchplace.h"
#include "tests/core/launcherspy.h"
#include "tests/runtime/facadefixture.h"
#include "tests/runtime/lockserverprocess.h"
#include "tests/runtime/sqlitehold.h"
#include "tests/runtime/questionscript.h"
#include "tests/runtime/realruntime.h"
#include "tests/runtime/samplereport.h"
#include "tests/xbrlruntime/programprocess.h"

namespace tarq {
namespace {

using testing::HoldsPart;
using testing::kAnnual;
using testing::kOgrn;
using testing::LoadInstance;
using testing::Text;

using testing::ReadFile;
using testing::TQuestionScript;
using testing::WriteFile;
using namespace std::chrono_literals;


// One fact: its concept, "i:date" or "d:start:end", a member of the
// counterparty axis or nothing, and its value.
struct TDemoFact {
  // The prefixed concept name; it is written as the fact's element name and forms the concept part
  // of a TFactMap key.
  std::string Concept;
  // InstanceOf reads this by position. "i:" takes the rest as the instant. Anything else is a
  // duration: the start is the ten characters after the prefix and the end begins at character 13,
  // so "d:2024-01-01:2024-12-31" gives 2024-01-01 and 2024-12-31.
  std::string Period;
  // Empty leaves the context without a scenario; otherwise the text becomes an explicit member of
  // dem:CounterpartyAxis.
  std::string Member;
  // Raw text: InstanceOf escapes it and decides from it whether the fact gets the RUB unit.
  std::string Value;
};

// The demo balance: the total 1650 is 1000 + 300 + 100 + 250, which DEM_BAL_ASSETS checks, and the
// 2023 cash gives the same concept a second context. Tests pick members by index: [0] is the
// company name, [5] the 2024 cash and [6] the total.
const std::vector<TDemoFact> kBalance = {
    {"dem:CompanyName", "i:2024-12-31", "", "ООО «Ромашка» & сыновья"},
    {"dem:LegalForm", "i:2024-12-31", "", "12300"},
    {"dem:FixedAssets", "i:2024-12-31", "", "1000"},
    {"dem:Inventories", "i:2024-12-31", "", "300"},
    {"dem:Receivables", "i:2024-12-31", "", "100"},
    {"dem:Cash", "i:2024-12-31", "", "250"},
    {"dem:TotalAssets", "i:2024-12-31", "", "1650"},
    {"dem:Cash", "i:2023-12-31", "", "200"},
};
// Gross profit 2000 is revenue 5000 less cost of sales 3000; last year's revenue gets a context of
// its own.
const std::vector<TDemoFact> kIncome = {
    {"dem:Revenue", "d:2024-01-01:2024-12-31", "", "5000"},
    {"dem:CostOfSales", "d:2024-01-01:2024-12-31", "", "3000"},
    {"dem:GrossProfit", "d:2024-01-01:2024-12-31", "", "2000"},
    {"dem:Revenue", "d:2023-01-01:2023-12-31", "", "4000"},
};
// The total of the receivables is a cell of the balance as well: each
// model's save replaces it.
const std::vector<TDemoFact> kReceivables = {
    {"dem:Receivables", "i:2024-12-31", "", "100"},
    {"dem:ReceivableAmount", "i:2024-12-31", "dem:P1", "70"},
    {"dem:CounterpartyTaxId", "i:2024-12-31", "dem:P1", "7701234567"},
    {"dem:ReceivableAmount", "i:2024-12-31", "dem:P2", "30"},
};

// Digits only, one to nine of them: "1650" passes, while "" and the ten-digit "7701234567" fail.
bool IsNumber(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos &&
         text.size() < 10;
}

// Escapes only the ampersand and the less-than sign, which is enough for element content; every
// other byte, including UTF-8 letters and guillemets, is copied as is. "ООО «Ромашка» & сыновья"
// gains one "&amp;".
std::string XmlText(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '&' ? std::string("&amp;") : c == '<' ? std::string("&lt;") : std::string(1, c);
  return out;
}

// An instance document of the facts, one context each.
std::string InstanceOf(const std::vector<TDemoFact>& facts) {
  // The root declares every prefix that the contexts, the unit and the facts use.
  std::string xml =
      R"(<xbrli:xbrl xmlns:xbrli="http://www.xbrl.org/2003/instance" )"
      R"(xmlns:xbrldi="http://xbrl.org/2006/xbrldi" xmlns:iso4217="http://www.xbrl.org/2003/iso4217" )"
      R"(xmlns:dem="http://www.tarq.example/xbrl/demo">)";
  // First pass: one context per fact, named C0, C1, … by index, even where two facts share a
  // period, so context ids never collide.
  for (size_t i = 0; i < facts.size(); ++i) {
    const TDemoFact& f = facts[i];
    xml += "<xbrli:context id=\"C" + std::to_string(i) + "\"><xbrli:entity>" +
           R"(<xbrli:identifier scheme="http://www.cbr.ru">)" + kOgrn +
           "</xbrli:identifier></xbrli:entity><xbrli:period>";
    // An instant period takes everything after "i:".
    if (f.Period.starts_with("i:")) {
      xml += "<xbrli:instant>" + f.Period.substr(2) + "</xbrli:instant>";
    } else {
      // The fixed offsets rely on ten-character dates: the start follows "d:", and the end follows
      // the colon at position 12.
      xml += "<xbrli:startDate>" + f.Period.substr(2, 10) + "</xbrli:startDate><xbrli:endDate>" +
             f.Period.substr(13) + "</xbrli:endDate>";
    }
    xml += "</xbrli:period>";
    // Only facts with a member get a scenario; the others keep plain entity-and-period contexts.
    if (!f.Member.empty())
      xml += R"(<xbrli:scenario><xbrldi:explicitMember dimension="dem:CounterpartyAxis">)" +
             f.Member + "</xbrldi:explicitMember></xbrli:scenario>";
    xml += "</xbrli:context>";
  }
  // A single unit, declared after all contexts and before any fact, is shared by every numeric
  // fact.
  xml += R"(<xbrli:unit id="RUB"><xbrli:measure>iso4217:RUB</xbrli:measure></xbrli:unit>)";
  // Second pass: each fact refers to the context written for its own index.
  for (size_t i = 0; i < facts.size(); ++i) {
    const TDemoFact& f = facts[i];
    // Digit strings become monetary facts with decimals 0, except the legal form and the tax id,
    // which are digits but not amounts. "12300" would pass IsNumber, so that concept is excluded
    // by name.
    xml += "<" + f.Concept + " contextRef=\"C" + std::to_string(i) + "\"" +
           (IsNumber(f.Value) && f.Concept != "dem:LegalForm" && f.Concept != "dem:CounterpartyTaxId"
                ? R"( unitRef="RUB" decimals="0")"
                : "") +
           ">" + XmlText(f.Value) + "</" + f.Concept + ">";
  }
  return xml + "</xbrli:xbrl>";
}

// Context (without entity) and concept -> value, of what the instance holds.
using TFactMap = std::map<std::string, std::string>;

// Reads at one read version, so every context is seen in the same state. Ids are gathered first
// and looked up afterwards, outside the ForEach callback. Keys use the context's signature, not
// its id, so the runtime's ids and InstanceOf's C0, C1 ids compare equal. Two facts with the same
// signature and concept keep the later value.
TFactMap FactsOf(TInstance& instance) {
  TFactMap facts;
  TReadVersion version(instance);
  std::vector<std::string> ids;
  instance.Contexts.ForEach([&](THashNode& node, bool&) { ids.push_back(node.GetName()); });
  for (const std::string& id : ids) {
    const TContext* context = instance.FindContext(id);
    TFactsList list;
    // An empty last argument takes all the facts of the context.
    instance.GetContextFacts(version.Number(), id, list, "");
    for (int i = 0; i < list.Count(); ++i)
      facts[context->GetSignature(true) + "|" + list.GetItem(i)->GetConcept()] =
          list.GetItem(i)->GetValue();
  }
  return facts;
}

// The expected side passes through the same loader and key building as the runtime's answer, so
// both sides of a comparison are normalised alike.
TFactMap FactsOf(const std::vector<TDemoFact>& demo) {
  TInstance instance;
  LoadInstance(instance, InstanceOf(demo));
  return FactsOf(instance);
}

// Each test of the suite runs once for each value; see the instantiation at the end.
enum class TOpsWay { InProcess, LockServer };

class ProxyOpsEndToEnd : public testing::RealRuntimeFixture, public ::testing::WithParamInterface<TOpsWay> {
 protected:
  void SetUp() override {
    RealRuntimeFixture::SetUp();
    if (!Ready()) return;
    backups_ = folders_ / "backups";
    if (GetParam() == TOpsWay::LockServer) {
      if (testing::TLockServerProcess::Program().empty()) GTEST_SKIP() << "this build has no lock server";
      StartLockServer();
      root_ = "\\\\\\127.0.0.1:" + std::to_string(port_);
    } else {
      WriteFile(BackupSettingsFileName(), "[backups]\npath=" + backups_ + "\ninterval=3\n");
      root_ = folders_ / "data";
    }
    LoadConfiguration(testing::DemoFolder(), kAnnual, root_);
    // Every later check addresses the data file that the configuration names under root_.
    place_ = configuration_->GetDataFileName();
  }
  // Both clients are released before the server process, and the base fixture's teardown runs
  // last.
  void TearDown() override {
    facade_.reset();
    other_.reset();
    server_.reset();
    RealRuntimeFixture::TearDown();
  }

  // The lock server with a folder for the places' backups.
  void StartLockServer() {
    // The server gets its own root and the backups folder. Port 0 leaves the choice of port to the
    // server.
    ForceDirs(folders_ / "server");
    test::TProgramOptions options;
    options.Args = {"--root", folders_ / "server", "--port", "0", "--backups", backups_};
    options.ErrorFile = folders_ / "server.err";
    server_ = std::make_unique<test::TProgramProcess>(testing::TLockServerProcess::Program(), options);
    // Waits up to 10 s for the server to report its port on its error output.
    ASSERT_TRUE(server_->WaitForError(" port ", 10s)) << server_->ErrorText();
    const std::string text = server_->ErrorText();
    // The offset 6 is the length of " port ". from_chars stops at the first non-digit, so "… port
    // 6603\n" gives 6603. A failed parse leaves port_ at 0, and the assertion then prints the
    // whole text.
    const size_t at = text.find(" port ") + 6;
    std::from_chars(text.data() + at, text.data() + text.size(), port_);
    ASSERT_NE(port_, 0) << text;
  }

  // Another user's program on the same place.
  TtarqXBRLServer& Other() {
    // Created on first use and then kept. In the lock-server way it is a client of the running
    // server; otherwise it is a second in-process runtime on the same place.
    if (other_ == nullptr)
      other_ = GetParam() == TOpsWay::LockServer ? testing::TLockServerProcess::NewClient()
                                              : std::make_unique<TtarqXBRLServer>();
    return *other_;
  }

  // The user's model settings as the façade reads them at start-up.
  void WriteUserSettings(const std::string& text) {
    // The settings file lies on the place. Through the lock server it can only be written over a
    // connection, so the other client puts it there. In process it is written directly once its
    // folders exist. The façade reads it only at start-up.
    const std::string file = configuration_->GetUserSettingsFileName();
    if (GetParam() == TOpsWay::LockServer) {
      TMemoryStream stream;
      stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
      ASSERT_TRUE(Other().PutStream(stream, file));
    } else {
      ForceDirs(ExtractFilePath(file));
      WriteFile(file, text);
    }
  }

  // A started façade, its start-up done (the library is on the place then).
  TProxy& Facade() {
    // Started on first use with the real runtime's options; after a test resets facade_, the next
    // call here runs a fresh start-up.
    if (facade_ == nullptr) StartFacade(RealOptions());
    return *facade_;
  }

  // A save as the report window makes it: the model's facts deleted, then
  // sent in blocks of blockSize facts, each a fresh instance.
  void Save(const std::string& model, const std::vector<TDemoFact>& facts, size_t blockSize) {
    // The token from DeleteModelFacts ties every block to this save, and only the last block
    // carries true. For example, eight facts in blocks of 3 go as facts 0-2, 3-5 and 6-7, the last
    // with true. An empty list sends the delete and no block.
    TProxy& p = Facade();
    const int32_t token = p.DeleteModelFacts(model, nullptr, false);
    ASSERT_NE(token, 0) << model;
    for (size_t start = 0; start < facts.size(); start += blockSize) {
      const size_t end = std::min(facts.size(), start + blockSize);
      TInstance block;
      // Each block is a fresh instance built from its slice alone, so its contexts are renumbered
      // from C0.
      LoadInstance(block, InstanceOf({facts.begin() + static_cast<long>(start),
                                      facts.begin() + static_cast<long>(end)}));
      ASSERT_TRUE(p.PutModelFacts(model, block, end == facts.size(), token)) << model;
    }
  }

  TFactMap Load(const std::string& model) {
    TInstance instance;
    // Version 0 and no restrictions: the whole model as the runtime holds it.
    Facade().GetXbrl(model, instance, 0, nullptr);
    return FactsOf(instance);
  }

  // A file in the data file's folder, wherever that place lives.
  std::string FileOfPlace(const std::string& name) const { return ExtractFilePath(place_) + name; }

  // A local folder in process, or the loopback lock-server address.
  std::string root_;
  // The data file that the configuration names under root_.
  std::string place_;
  std::string backups_;
  // Set only in the lock-server way; its error output carries the port.
  std::unique_ptr<test::TProgramProcess> server_;
  // Stays zero until StartLockServer parses the server's output.
  uint16_t port_ = 0;
  // The second user's program, made by Other on first use.
  std::unique_ptr<TtarqXBRLServer> other_;
};

TEST_P(ProxyOpsEndToEnd, DemoModelsAreSavedInBlocksAndLoadedBack) {
  // Block sizes 3, 1 and 2 cover an uneven last block and one fact per block.
  Save("BAL", kBalance, 3);
  Save("PNL", kIncome, 1);
  Save("RCV", kReceivables, 2);
  // The receivables cell is 100 in both BAL and RCV, so BAL compares equal whichever save wrote it
  // last.
  EXPECT_EQ(Load("BAL"), FactsOf(kBalance));
  EXPECT_EQ(Load("PNL"), FactsOf(kIncome));
  EXPECT_EQ(Load("RCV"), FactsOf(kReceivables));
  // The façade made each model known on its first save.
  std::string id;
  for (const char* model : {"BAL", "PNL", "RCV"}) {
    ASSERT_TRUE(Facade().GetModelId(model, id));
    EXPECT_NE(id, "") << model;
  }

  // A later save replaces what the model held; the other models keep theirs.
  Save("BAL", {kBalance[5]}, 100);
  // After the one-fact save, BAL holds only the 2024 cash; the older cash and every other concept
  // are gone.
  EXPECT_EQ(Load("BAL"), FactsOf({kBalance[5]}));
  EXPECT_EQ(Load("PNL"), FactsOf(kIncome));

  // A whole instance for a model.
  TInstance whole;
  LoadInstance(whole, InstanceOf(kBalance));
  // PutXbrl takes the whole instance at once and replaces the model's facts again.
  ASSERT_TRUE(Facade().PutXbrl("BAL", whole, nullptr));
  EXPECT_EQ(Load("BAL"), FactsOf(kBalance));
  // Another user's program sees the same facts.
  TMemoryStream xml;
  // The other program reads the place through its own connection by the data file's name, not
  // through the façade.
  ASSERT_TRUE(Other().GetXbrl(xml, "BAL", nullptr, place_));
  TInstance seen;
  // Rewound before loading, because writing left the position at the end.
  xml.SetPosition(0);
  seen.LoadFromStream(xml, 0);
  EXPECT_EQ(FactsOf(seen), FactsOf(kBalance));
}

TEST_P(ProxyOpsEndToEnd, FormsGoUpWithTheUsersDisabledCells) {
  // The user switched off the cash of the reporting date.
  WriteUserSettings("[BAL]\r\ndisabled_dem:Cash#@date=1\r\n");
  // The key names the concept and the period variable of the cell, and "1" disables it.
  Save("BAL", kBalance, 4);
  TFactMap expected = FactsOf(kBalance);
  // The 2024 cash key is taken from a one-fact map rather than built by hand; the 2023 cash keeps
  // its own key and stays expected.
  TFactMap withoutCash = FactsOf({kBalance[5]});
  ASSERT_EQ(withoutCash.size(), 1u);
  expected.erase(withoutCash.begin()->first);
  // The runtime's model has no cash cell of that date: its fact is no part
  // of the model's data.
  EXPECT_EQ(Load("BAL"), expected);

  // Uploaded again with every cell on, the model covers it once more.
  WriteUserSettings("");
  // Settings are read only at start-up, so the façade restarts. The model is then uploaded again
  // by force because the runtime already knows it.
  facade_.reset();
  Facade().EnsureModel("BAL", true);
  Save("BAL", kBalance, 4);
  EXPECT_EQ(Load("BAL"), FactsOf(kBalance));
}

TEST_P(ProxyOpsEndToEnd, PeriodsTaxonomyCalculationAndTests) {
  // Questions asked during the test are answered with kIdNo from this script.
  TQuestionScript questions({kIdNo});
  TProxy& p = Facade();
  Save("BAL", kBalance, 100);
  Save("RCV", kReceivables, 100);

  THashTree periods;
  ASSERT_TRUE(p.GetModelPeriods("PNL", periods));
  // "@yb-@date" is the range that the configured period gives for the income model.
  EXPECT_EQ(periods.GetValue("@yb-@date"), "01.01.2024-31.12.2024") << periods.GetText();
  periods.Clear();
  TStringList variables;
  // The variables of another date: @date follows them, not the configured period.
  configuration_->GetModelVariables("31.03.2025", "BAL", variables);
  ASSERT_TRUE(p.GetPeriods("BAL", variables, periods));
  EXPECT_EQ(periods.GetValue("@date"), "31.03.2025") << periods.GetText();

  std::string text;
  ASSERT_TRUE(p.ConceptLabel("dem:Cash", text));
  EXPECT_EQ(text, "Денежные средства");
  ASSERT_TRUE(p.AssertionDetails("DEM_BAL_ASSETS", text));
  EXPECT_NE(text.find("Итого активы равно сумме строк 010-040"), std::string::npos) << text;
  // A valid formula gives empty text, and an incomplete one gives an error text.
  ASSERT_TRUE(p.TestFormula("1 gt 0", text));
  EXPECT_EQ(text, "");
  ASSERT_TRUE(p.TestFormula("1 gt", text));
  EXPECT_NE(text, "");
  TStringList list;
  ASSERT_TRUE(p.GetRoles(list));
  EXPECT_GE(list.IndexOf("Бухгалтерский баланс"), 0) << list.Text();
  ASSERT_TRUE(p.Validate(list));

  TStringList maps;
  maps.Add("dem:CounterpartyTaxId");
  // Each member of the axis comes back with its tax id from RCV's facts, as member=value.
  ASSERT_TRUE(p.ListTaxisMembers(list, "dem:CounterpartyAxis", maps, "dem:ReceivableAmount"));
  EXPECT_GE(list.IndexOf("dem:P1=7701234567"), 0) << list.Text();

  // Each job is read until its empty line, then cancelled.
  const auto drain = [&](const std::function<bool(TStringList&)>& read) {
    // Polls every 5 ms for up to 60 s and gathers lines across polls until the last record is
    // empty, which ends a job's output. A job that never ends fails the test, but what did arrive
    // is still returned.
    TStringList records, lines;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
      EXPECT_TRUE(read(lines));
      for (int i = 0; i < lines.Count(); ++i) records.Add(lines[i]);
      if (records.Count() > 0 && records[records.Count() - 1].empty()) return records.Text();
      std::this_thread::sleep_for(5ms);
    }
    ADD_FAILURE() << "the job did not end";
    return records.Text();
  };
  // A positive return is the job id that the progress and cancel calls take.
  const int32_t tests = p.RunTests("", "Бухгалтерский баланс", "demo.lib", 120, 5);
  ASSERT_GT(tests, 0);
  // The balance of 2024 adds up.
  const std::string protocol = drain([&](TStringList& l) { return p.GetTestsProgress(tests, l); });
  // A backspace character separates the assertion id from its result.
  EXPECT_NE(protocol.find("DEM_BAL_ASSETS\bOK"), std::string::npos) << protocol;
  EXPECT_TRUE(p.CancelTests(tests));

  TCalculateItems items;
  TCalculateItem* item = items.Add();
  item->Model = "BAL";
  // One formula cell. The drain below only waits for its job to end and checks no result.
  item->FormulaText = "formulaTexts#dem:TotalAssets#@date";
  item->ActiveFormula = "dem:FixedAssets + dem:Cash";
  item->Concept = "dem:TotalAssets";
  item->Context.Period.Instant = EncodeDate(2024, 12, 31);
  const int32_t formulas = p.RunCalcTests(items, nullptr);
  ASSERT_GT(formulas, 0);
  drain([&](TStringList& l) { return p.GetCalcTestsProgress(formulas, l); });
  EXPECT_TRUE(p.CancelCalcTests(formulas));

  TInstance page;
  LoadInstance(page, InstanceOf(kBalance));
  TCalculateItems cells;
  TCalculateItem* cell = cells.Add();
  cell->Concept = "dem:TotalAssets";
  cell->ActiveFormula = cell->Formulas = "DEM_BAL_ASSETS";
  cell->Context.Period.Instant = EncodeDate(2024, 12, 31);
  // The page instance carries the facts the calculation works on.
  const int32_t job = p.Calculate("BAL", cells, nullptr, 1, page);
  ASSERT_GT(job, 0);
  TMemoryStream result;
  int32_t done = 0, total = 0;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  // Polls until the result stream holds more than 100 bytes, which counts as the calculation's
  // answer, or until 60 s pass.
  while (result.Size() <= 100 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(p.GetCalcProgress(job, done, result, text, total));
  }
  ASSERT_GT(result.Size(), 100);
  EXPECT_NE(Text(result).find("dem:TotalAssets"), std::string::npos);

  TMemoryStream output;
  // Null models means every model's facts, so the RCV tax id must be among them.
  ASSERT_TRUE(p.GetOutXbrl(nullptr, false, output, false));
  EXPECT_NE(Text(output).find("7701234567"), std::string::npos);
  // None of the operations above left an error behind.
  EXPECT_EQ(p.GetServerError(), "");
}

TEST_P(ProxyOpsEndToEnd, InformationLocksFactsAndLogs) {
  TProxy& p = Facade();
  ASSERT_TRUE(p.SetInstanceInfo("BAL", "comments", "Проверено"));
  // A refresh that asked before the change may put the old table back until
  // the next one.
  EXPECT_TRUE(testing::WaitUntil([&] { return p.GetInstanceInfo("BAL", "comments") == "Проверено"; }));
  TStringList list;
  ASSERT_TRUE(p.GetInstanceInfos("comments", list));
  EXPECT_GE(list.IndexOf("BAL=Проверено"), 0) << list.Text();

  // The cache entry is the owner name. Waiting allows for a refresh that was asked before the
  // lock.
  ASSERT_TRUE(p.Lock("$BAL"));
  EXPECT_TRUE(testing::WaitUntil(
      [&] { return p.Locks().GetValue("$BAL") == configuration_->GetOwnerName(); }));
  // The other user sees the lock on the same place.
  ASSERT_TRUE(Other().GetLocks(list, place_));
  EXPECT_TRUE(HoldsPart(list, "$BAL=")) << list.Text();
  ASSERT_TRUE(p.GetLocks(list));
  EXPECT_TRUE(HoldsPart(list, "$BAL=")) << list.Text();
  ASSERT_TRUE(p.Unlock("$BAL"));
  // Here place_ is passed explicitly; it names the current place all the same.
  ASSERT_TRUE(p.GetLocks(list, place_));
  EXPECT_FALSE(HoldsPart(list, "$BAL")) << list.Text();

  TFactsList facts(true);
  // Its context is set below to the id of the company name the runtime holds after the save, since
  // only that id matches a context in the store.
  auto* fact = new TFact;
  fact->SetConcept("dem:CompanyName");
  fact->SetContextRef("A1");
  fact->SetValue("ООО Лютик");
  facts.Add(fact);
  // After the save the model holds exactly one company name.
  Save("BAL", kBalance, 100);
  TFactsList existing;
  ASSERT_TRUE(p.GetFacts(&existing, "dem:CompanyName", nullptr, nullptr, nullptr, true));
  ASSERT_EQ(existing.Count(), 1);
  facts.GetItem(0)->SetContextRef(existing.GetItem(0)->GetContextRef());
  ASSERT_TRUE(p.SetFacts(facts));
  TFactsList changed;
  ASSERT_TRUE(p.GetFacts(&changed, "dem:CompanyName", nullptr, nullptr, nullptr, true));
  ASSERT_EQ(changed.Count(), 1);
  EXPECT_EQ(changed.GetItem(0)->GetValue(), "ООО Лютик");

  // Asks with 0xFF and 0 and needs only some lines back.
  ASSERT_TRUE(p.GetLogs(0xFF, list, 0));
  EXPECT_GT(list.Count(), 0);
  EXPECT_TRUE(p.ReleaseInstance());
}

// A lock the busy store does not answer changes nothing in the locks table:
// a key this computer held and asked again (a round's renewal) still shows
// its own, one it asked anew shows nobody.
TEST_P(ProxyOpsEndToEnd, ALockTheBusyStoreDidNotAnswerLeavesTheTableAsItWas) {
  TProxy& p = Facade();
  const std::string owner = configuration_->GetOwnerName();
  ASSERT_TRUE(p.Lock("$BAL"));
  ASSERT_EQ(p.Locks().GetValue("$BAL"), owner);
  std::string dataFile = place_;
  // The lock server keeps the file under its own --root, so the part of place_ after root_ is
  // appended to folders_/server. The separators are then turned into slashes.
  if (GetParam() == TOpsWay::LockServer) dataFile = folders_ / "server" + place_.substr(root_.size());
  std::replace(dataFile.begin(), dataFile.end(), '\\', '/');
  // An immediate transaction takes the store's write lock and keeps it, so the store answers busy.
  testing::TSqliteHold store(dataFile, {"BEGIN IMMEDIATE"});
  ASSERT_TRUE(store.Held()) << dataFile;
  // "$BAL" renews a key already held; "$RCV\t$BAL" asks for a new key together with a held one.
  for (const char* keys : {"$BAL", "$RCV\t$BAL"}) {
    SCOPED_TRACE(keys);
    // The busy store may show as a false return or as an exception carrying the busy-database
    // text; either is accepted.
    try {
      EXPECT_FALSE(p.Lock(keys, nullptr, TStoreWait::Round));
    } catch (const std::exception& error) {
      EXPECT_TRUE(IsBusyDatabaseText(error.what())) << error.what();
    }
    EXPECT_EQ(p.Locks().GetValue("$BAL"), owner);
    EXPECT_EQ(p.Locks().GetValue("$RCV"), "");
  }
  // The write lock is let go before Unlock, which has to write.
  store.Release();
  ASSERT_TRUE(p.Unlock("$BAL"));
}

TEST_P(ProxyOpsEndToEnd, FilesOfThePlace) {
  TProxy& p = Facade();
  const std::string file = FileOfPlace("notes.txt");
  // The CRLF line ends are kept as written.
  ASSERT_TRUE(p.PutString(file, "первая\r\nвторая\r\n"));
  EXPECT_TRUE(p.FileExists(file));
  TDateTime date = 0;
  int32_t size = 0;
  ASSERT_TRUE(p.FileAttributes(file, date, size));
  EXPECT_GT(date, 40000);
  // 28 bytes: six Cyrillic letters per line at two UTF-8 bytes each make 12, twice, plus two CRLF
  // pairs.
  EXPECT_EQ(size, 28);
  TStringList lines;
  ASSERT_TRUE(p.GetStrings(file, lines));
  EXPECT_EQ(lines.Text(), "первая\r\nвторая\r\n");
  TMemoryStream stream;
  ASSERT_TRUE(p.GetStream(file, stream));
  EXPECT_EQ(Text(stream), "первая\r\nвторая\r\n");
  std::string local;
  // An empty target lets the façade choose the local file.
  ASSERT_TRUE(p.GetFileToTemp(file, "", local));
  EXPECT_EQ(ReadFile(local).value_or(""), "первая\r\nвторая\r\n");
  // The local copy is changed first, so the comparison below proves that PutFile sent this
  // computer's file.
  WriteFile(local, "с этого компьютера");
  ASSERT_TRUE(p.PutFile(FileOfPlace("copy.txt"), local));
  TMemoryStream back;
  ASSERT_TRUE(p.GetStream(FileOfPlace("copy.txt"), back));
  EXPECT_EQ(Text(back), "с этого компьютера");
  stream.Clear();
  // 13 is the length of "<html></html>".
  stream.WriteBuffer("<html></html>", 13);
  ASSERT_TRUE(p.PutStream(FileOfPlace("protocol.html"), stream));

  std::vector<std::string> opened;
  // Nothing is really launched: the launcher records the last argument, which is the file handed
  // to the desktop.
  const TProgramLauncher old =
      SetProgramLauncher(testing::ImmediateLauncher([&](const std::vector<std::string>& argv) {
        opened.push_back(argv.back());
        return true;
      }));
  p.OpenFile(FileOfPlace("protocol.html"));
  // The .html name passes, but the shell-script content is refused.
  ASSERT_TRUE(p.PutString(FileOfPlace("run.html"), "#!/bin/sh\nexit 0\n"));
  EXPECT_THROW(p.OpenFile(FileOfPlace("run.html")), Exception);
  // The old launcher is restored before the assertions, so a failing assertion cannot leave the
  // spy installed.
  SetProgramLauncher(old);
  ASSERT_EQ(opened.size(), 1u);
  // The desktop received a local copy holding the uploaded bytes.
  EXPECT_EQ(ReadFile(opened[0]).value_or(""), "<html></html>");

  ASSERT_TRUE(p.DeleteFile(file));
  EXPECT_FALSE(p.FileExists(file));
}

TEST_P(ProxyOpsEndToEnd, Backups) {
  TQuestionScript questions({kIdNo});
  TProxy& p = Facade();
  Save("BAL", kBalance, 100);
  std::string folder;
  ASSERT_TRUE(p.GetBackupPath(folder));
  // The configured folder in both ways: the settings file in process, and the server's --backups
  // option otherwise.
  EXPECT_EQ(folder, backups_);
  if (GetParam() == TOpsWay::LockServer) {
    // The lock server keeps its own backup settings.
    EXPECT_THROW(p.SetBackupPath(folders_ / "elsewhere"), EPeerError);
    EXPECT_THROW(p.SetBackupInterval(30), EPeerError);
  } else {
    ASSERT_TRUE(p.SetBackupInterval(30));
    EXPECT_EQ(p.GetBackupInterval(), 30);
  }
  TStringList before, names;
  ASSERT_TRUE(p.GetBackups(before));
  ASSERT_TRUE(p.ForceBackup());
  ASSERT_TRUE(p.GetBackups(names));
  std::string made;
  // The backup that ForceBackup made is the name that was not listed before.
  for (int i = 0; i < names.Count(); ++i)
    if (before.IndexOf(names[i]) < 0) made = names[i];
  ASSERT_NE(made, "") << names.Text();
  std::string archive;
  ASSERT_TRUE(p.GetBackup(made, "", archive));
  EXPECT_TRUE(archive.ends_with(".zip"));
  // "PK" begins every zip archive.
  EXPECT_TRUE(ReadFile(archive).value_or("").starts_with("PK"));
  ASSERT_TRUE(p.PutBackupFile("copy.zip", archive));
  ASSERT_TRUE(p.GetBackups(names));
  EXPECT_GE(names.IndexOf("copy.zip"), 0) << names.Text();

  // The facts change; the backup brings them back.
  Save("BAL", {kBalance[0]}, 100);
  // The model had just been cut to the company name alone; restoring the backup brings every fact
  // back.
  ASSERT_TRUE(p.RestoreBackup(made, false));
  EXPECT_EQ(Load("BAL"), FactsOf(kBalance));
  Save("BAL", {kBalance[0]}, 100);
  TMemoryStream zip;
  zip.LoadFromFile(archive);
  // Putting the archive under an empty name restores it as well, as the load then shows.
  ASSERT_TRUE(p.PutBackup("", zip));
  EXPECT_EQ(Load("BAL"), FactsOf(kBalance));
}

TEST_P(ProxyOpsEndToEnd, AnUploadedFileIsCheckedInItsOwnPlaceWhichThenGoes) {
  TProxy& p = Facade();
  Save("BAL", kBalance, 100);
  const std::string file = folders_ / "outside.xbrl";
  std::vector<TDemoFact> wrong = kBalance;
  // Index 6 is TotalAssets, so DEM_BAL_ASSETS must report an error.
  wrong[6].Value = "1";  // the total no longer adds up
  WriteFile(file, InstanceOf(wrong));
  std::string place;
  // The upload goes into a place of its own, whose data file comes back in place.
  ASSERT_TRUE(p.UploadXbrlFile(file, place));
  {
    // The guard removes the scratch place when its scope ends.
    TScratchPlace scratch(p, place);
    EXPECT_TRUE(p.FileExists(place));
    const int32_t job = p.RunTests(place, "Бухгалтерский баланс", "demo.lib", 120, 5);
    TStringList records, lines;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // Polls until the last record is empty or 60 s pass.
    while ((records.Count() == 0 || !records[records.Count() - 1].empty()) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
      ASSERT_TRUE(p.GetTestsProgress(job, lines));
      for (int i = 0; i < lines.Count(); ++i) records.Add(lines[i]);
    }
    // Cancelled whether or not the job ended.
    p.CancelTests(job);
    EXPECT_TRUE(HoldsPart(records, "DEM_BAL_ASSETS\bERROR")) << records.Text();
  }
  EXPECT_FALSE(p.FileExists(place));
  // Its folders went with it; the organisation's own place is untouched.
  const std::string local = GetParam() == TOpsWay::LockServer
                                ? folders_ / "server" + place.substr(root_.size())
                                : place;
  std::string organisation = local;
  for (int i = 0; i < 3; ++i) organisation = organisation.substr(0, organisation.find_last_of("/\\"));
  ASSERT_TRUE(ExtractFileName(organisation).starts_with("*")) << organisation;
  struct stat st {};
  // A failing stat means the scratch organisation folder no longer exists.
  EXPECT_NE(::stat(organisation.c_str(), &st), 0) << organisation;
  EXPECT_EQ(Load("BAL"), FactsOf(kBalance));
}

// The name generator gives each instance a readable suffix instead of an index.
INSTANTIATE_TEST_SUITE_P(Ways, ProxyOpsEndToEnd, ::testing::Values(TOpsWay::InProcess, TOpsWay::LockServer),
                         [](const ::testing::TestParamInfo<TOpsWay>& info) {
                           return info.param == TOpsWay::InProcess ? "InProcess" : "LockServer";
                         });

}  // namespace
}  // namespace tarq
