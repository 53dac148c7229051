// The command operations of the runtime façade against a stand-in runtime:
// what each operation adds to its command (the place, the order of its
// items, the version id, the schema), what it makes of the answer, the
// models it uploads first, the caches it keeps, the local shortcuts for
// files, the scratch place of an uploaded file and the files it opens.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "core/calcitems.h"
#include "core/fact.h"
#include "core/instance.h"
#include "core/progress.h"
#include "core/showfile.h"
#include "platform/codepage.h"
#include "platform/stringlist.h"
#include "platform/sysutils.h"
#include "platform/xmlpush.h"
#include "runtime/copyparser.h"
#include "runtime/facade.h"
#include "runtime/heldlocks.h"
#include "runtime/modelsettings.h"
#include "runtime/scratchplace.h"
#include "runtime/structure.h"
#include "tests/core/launcherspy.h"
#include "tests/runtime/facadefixture.h"
#include "tests/runtime/fakeruntime.h"
#include "tests/runtime/samplereport.h"

namespace tarq {
namespace {

using testing::AnswerError;
using testing::AnswerLines;
using testing::kOgrn;
using testing::LoadInstance;
using testing::Text;

using testing::TFakeCall;
using testing::WriteFile;
using namespace std::chrono_literals;

// A small configuration: prefix tst and version 3.1, which every model-id lookup and upload sends.
// Its two periods differ in refPeriodEnd, which shows whose variables a command carries. In the
// menu, F1 has a form file, an import form and a formCode parameter. F2 has pages only, F3 a file
// and a page, and F4 neither.
constexpr char kProxyConfiguration[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<root>
  <prefix>tst</prefix>
  <kind>annual</kind>
  <schema>http://www.tarq.example/tst.xsd</schema>
  <history><version id="3.1"/></history>
  <periods>
    <period caption="2024 год"><var name="period" value="31.12.2024"/>
      <param name="refPeriodEnd" value="2024-12-31"/></period>
    <period caption="2025 год"><var name="period" value="31.12.2025"/>
      <param name="refPeriodEnd" value="2025-12-31"/></period>
  </periods>
  <set id="1"><menu>
    <form key="F1" xmlm="forms/f1.xmlm" xmlm_import="forms/f1imp.xmlm" caption="Форма 1">
      <param name="formCode" value="001"/>
    </form>
    <form key="F2" caption="Форма из страниц">
      <page key="P2" xmlm="forms/f1.xmlm" caption="Страница 2"/>
      <page key="P3" xmlm="forms/f1.xmlm" caption="Страница 3"/>
    </form>
    <form key="F3" xmlm="forms/f1.xmlm" caption="Форма со страницей">
      <page key="P4" xmlm="forms/f1.xmlm" caption="Страница 4"/>
    </form>
    <form key="F4" caption="Форма без файла"/>
  </menu></set>
</root>
)";

// Three cells, c1 to c3, at @date, so the disabled-cell tests can tell which one changed.
constexpr char kForm[] =
    R"(<fastgrid><cells><cell row="1" col="1" concept="c1" period="@date"/>)"
    R"(<cell row="1" col="2" concept="c2" period="@date"/>)"
    R"(<cell row="1" col="3" concept="c3" period="@date"/></cells></fastgrid>)";
// A single cell, so the import form's upload copy differs from F1's.
constexpr char kImportForm[] = R"(<fastgrid><cells><cell row="1" col="1" concept="i1" period="@date"/></cells></fastgrid>)";
// The header that the key HDR finds in headers_footers.
constexpr char kHeader[] = R"(<fastgrid><cells><cell row="1" col="1">Шапка</cell></cells></fastgrid>)";


// One instant context A1 with one cash fact of 125.
constexpr char kInstance[] =
    R"(<xbrli:xbrl xmlns:xbrli="http://www.xbrl.org/2003/instance" )"
    R"(xmlns:dem="http://www.tarq.example/xbrl/demo">)"
    R"(<xbrli:context id="A1"><xbrli:entity><xbrli:identifier scheme="http://www.cbr.ru">)"
    R"(1027700000001</xbrli:identifier></xbrli:entity><xbrli:period>)"
    R"(<xbrli:instant>2024-12-31</xbrli:instant></xbrli:period></xbrli:context>)"
    R"(<dem:Cash contextRef="A1" _addInfo="F1">125</dem:Cash></xbrli:xbrl>)";

// Joins items with "|", so an empty last line shows as a trailing bar: {"r1", ""} gives "r1|", and
// an empty list gives "".
std::string Joined(const TStringList& list) {
  std::string text;
  for (int i = 0; i < list.Count(); ++i) text += (i > 0 ? "|" : "") + list[i];
  return text;
}

// The bytes go into the answer as one stream item.
void AnswerStream(TtarqWriter& answer, const std::string& bytes) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  answer.WriteStream(stream);
}

// Answers what a façade's start-up asks (the data file is free, the
// library current); false for any other command.
bool AnswerStartUp(const TFakeCall& call, TtarqWriter& answer) {
  if (call.Command == "GET_FACTS2") {
    TFactsList none;
    none.Status = 1;
    TMemoryStream stream;
    none.SaveToStream(stream);
    answer.WriteStream(stream);
    return true;
  }
  if (call.Command == "IS_PBC_ACTUAL") {
    answer.WriteBoolean(true);
    return true;
  }
  return false;
}

// The instance XML the façade sends for what a fresh read version sees.
std::string InstanceXml(TInstance& instance) {
  TReadVersion version(instance);
  TMemoryStream xml;
  instance.SaveToStream(version.Number(), xml, nullptr, "", false, true, "");
  return Text(xml);
}

// Whether any of the first numbers is still an open version.
bool AnyVersionOpen(const TInstance& instance) {
  for (int32_t n = 1; n <= instance.VersionCounter() + 1; ++n)
    if (instance.VersionExists(n)) return true;
  return false;
}

class ProxyOpsTest : public testing::FacadeFixture {
 protected:
  // XML is set up once for the whole suite.
  static void SetUpTestSuite() { InitXml(); }

  void SetUp() override {
    FacadeFixture::SetUp();
    // The configuration, its forms and a header are written to disk before it loads.
    conf_ = folders_ / "conf";
    ForceDirs(conf_ + "/forms");
    ForceDirs(conf_ + "/headers_footers");
    WriteFile(conf_ + "/structure.xml", kProxyConfiguration);
    WriteFile(conf_ + "/forms/f1.xmlm", kForm);
    WriteFile(conf_ + "/forms/f1imp.xmlm", kImportForm);
    WriteFile(conf_ + "/headers_footers/HDR", kHeader);
    // The ОГРН also in the root's name: only its folder makes a place scratch.
    root_ = folders_ / (std::string("reps-") + kOgrn);
    LoadConfiguration(conf_, "2024 год", root_);
    place_ = configuration_->GetDataFileName();
    // Built with false; the tests that need a start-up rebuild the façade with true and wait for
    // it.
    facade_ = std::make_unique<TProxy>(*configuration_, false, Options());
  }
  void TearDown() override {
    facade_.reset();
    FacadeFixture::TearDown();
  }

  // Remote places get a TCmdClient over the same server, so even a \\\srv:6603 path lands in
  // runtime_. The short timings keep releases and file opens from slowing the tests.
  TFacadeOptions Options() {
    TFacadeOptions options = FacadeFixture::Options();
    // Lock-server places reach the stand-in as well.
    options.Server.MakeRemoteClient = [](TtarqXBRLServer& server) {
      return std::make_unique<TCmdClient>("tarqXBRLRuntime_32", &server);
    };
    options.Timings.ReleasePause = 1ms;
    options.Timings.FileOpen.SettleMs = 1;
    options.Timings.FileOpen.BusyMaxMs = 1;
    return options;
  }

  // The calls of the stand-in as "COMMAND items".
  std::vector<std::string> Calls() const {
    std::vector<std::string> calls;
    for (const TFakeCall& call : runtime_.Calls()) calls.push_back(call.Command + " " + call.Items);
    return calls;
  }
  std::vector<std::string> Commands() const {
    std::vector<std::string> names;
    for (const TFakeCall& call : runtime_.Calls()) names.push_back(call.Command);
    return names;
  }
  // The first item of any command on the current place: its data file as a string.
  std::string Place() const { return "S'" + place_ + "'"; }

  // The upload copy of a form, as PUT_MODEL_STREAM carries it.
  static std::string CopyOf(const std::string& file, std::initializer_list<const char*> disabled = {}) {
    THashTree keys;
    for (const char* key : disabled) keys.FindOrAdd(key);
    TMemoryStream copy;
    CopyFormForUpload(file, &keys, copy);
    return Text(copy);
  }

  std::string conf_;
  std::string root_;
  std::string place_;
  // Records every command and answers with whatever handler the test sets.
  testing::TFakeRuntime runtime_;
  std::unique_ptr<TProxy> facade_;
};

// ---- Pass-through operations ---------------------------------------------------------

struct TPassThrough {
  // Printed with any failed expectation.
  const char* name;
  // A leading ^ is part of the command name as the runtime sees it.
  std::string command;
  std::string place;  // empty: the current data place
  std::string items;  // after the place
  // Null writes nothing; each such case still expects the operation to report true.
  std::function<void(TtarqWriter&)> answer;
  std::function<std::string(TProxy&)> run;  // the results as text
  // Compared with what run returns.
  std::string results;
};

TEST_F(ProxyOpsTest, PassThroughOperationsSendTheirItemsAndGiveTheAnswers) {
  // The local file that PutBackupFile reads and sends.
  const std::string local = folders_ / "local.zip";
  WriteFile(local, "PK-local");
  const std::string target = folders_ / "target.zip";
  // A place other than the current one, for the operations that accept one.
  const std::string other = "/elsewhere/data.xbrldb";
  // In the current place's folder, so file operations go to the runtime rather than the local
  // disk.
  const std::string file = ExtractFilePath(place_) + "note.txt";
  // SetFacts must send the list as the bytes of this saved stream.
  TFactsList facts(true);
  facts.Status = 1;
  auto* fact = new TFact;
  fact->SetConcept("dem:Cash");
  fact->SetContextRef("A1");
  fact->SetValue("125");
  facts.Add(fact);
  TMemoryStream factsStream;
  facts.SaveToStream(factsStream);
  TCalculateItems items;
  items.Add()->Concept = "dem:Cash";
  TMemoryStream itemsStream;
  items.SaveToStream(itemsStream);
  // Sent as D followed by FloatToStr of the date.
  const TDateTime since = EncodeDate(2025, 1, 15);

  const std::vector<TPassThrough> cases = {
      {"AssertionDetails", "ASSERTION_DETAILS", "", "S'as1'",
       [](TtarqWriter& a) { a.WriteString("Баланс сходится"); },
       [](TProxy& p) { std::string d; p.AssertionDetails("as1", d); return d; }, "Баланс сходится"},
      {"ConceptLabel", "CONCEPT_LABEL", "", "S'dem:Cash'", [](TtarqWriter& a) { a.WriteString("Денежные средства"); },
       [](TProxy& p) { std::string l; p.ConceptLabel("dem:Cash", l); return l; }, "Денежные средства"},
      {"CancelTests", "CANCEL_TESTS", "", "I7", nullptr,
       [](TProxy& p) { return std::to_string(p.CancelTests(7)); }, "1"},
      {"GetTestsProgress", "GET_TESTS_PROGRESS", "", "I7", [](TtarqWriter& a) { AnswerLines(a, {"r1", ""}); },
       [](TProxy& p) { TStringList l; p.GetTestsProgress(7, l); return Joined(l); }, "r1|"},
      {"CancelCalcTests", "CANCEL_CALC_TESTS", "", "I8", nullptr,
       [](TProxy& p) { return std::to_string(p.CancelCalcTests(8)); }, "1"},
      {"GetCalcTestsProgress", "GET_CALC_TESTS_PROGRESS", "", "I8", [](TtarqWriter& a) { AnswerLines(a, {"c1"}); },
       [](TProxy& p) { TStringList l; p.GetCalcTestsProgress(8, l); return Joined(l); }, "c1"},
      {"GetCalcProgress", "GET_CALC_PROGRESS", "", "I9",
       [](TtarqWriter& a) { a.WriteInteger(3); a.WriteInteger(10); a.WriteString("итерация"); AnswerStream(a, "<x/>"); },
       [](TProxy& p) {
         int32_t done = -1, total = -1;
         std::string text;
         TMemoryStream result;
         p.GetCalcProgress(9, done, result, text, total);
         return std::to_string(done) + "/" + std::to_string(total) + " " + text + " " + Text(result);
       },
       "3/10 итерация <x/>"},
      {"Validate", "VALIDATE", "", "", [](TtarqWriter& a) { AnswerLines(a, {"e1", "e2"}); },
       [](TProxy& p) { TStringList l; p.Validate(l); return Joined(l); }, "e1|e2"},
      {"TestFormula", "TEST_FORMULA", "", "S'a+b'", [](TtarqWriter& a) { a.WriteString("ошибка"); },
       [](TProxy& p) { std::string r; p.TestFormula("a+b", r); return r; }, "ошибка"},
      {"GetRoles", "GET_ROLES", "", "", [](TtarqWriter& a) { AnswerLines(a, {"role1"}); },
       [](TProxy& p) { TStringList l; p.GetRoles(l); return Joined(l); }, "role1"},
      {"GetInstanceInfos", "GET_INSTANCE_INFOS", "", "S'user,changed'", [](TtarqWriter& a) { AnswerLines(a, {"F1=ann\t1"}); },
       [](TProxy& p) { TStringList l; p.GetInstanceInfos("user,changed", l); return Joined(l); }, "F1=ann\t1"},
      {"GetBackups", "GET_BACKUPS", "", "", [](TtarqWriter& a) { AnswerLines(a, {"b1.zip", "b2.zip"}); },
       [](TProxy& p) { TStringList l; p.GetBackups(l); return Joined(l); }, "b1.zip|b2.zip"},
      {"GetBackupPath", "GET_BACKUP_PATH", "", "", [](TtarqWriter& a) { a.WriteString("/backups"); },
       [](TProxy& p) { std::string f; p.GetBackupPath(f); return f; }, "/backups"},
      {"SetBackupPath", "SET_BACKUP_PATH", "", "S'/new'", nullptr,
       [](TProxy& p) { return std::to_string(p.SetBackupPath("/new")); }, "1"},
      {"GetBackupInterval", "GET_BACKUP_INTERVAL", "", "", [](TtarqWriter& a) { a.WriteInteger(15); },
       [](TProxy& p) { return std::to_string(p.GetBackupInterval()); }, "15"},
      {"SetBackupInterval", "SET_BACKUP_INTERVAL", "", "I30", nullptr,
       [](TProxy& p) { return std::to_string(p.SetBackupInterval(30)); }, "1"},
      {"RestoreBackup", "RESTORE_BACKUP", "", "S'b1.zip' B1", nullptr,
       [](TProxy& p) { return std::to_string(p.RestoreBackup("b1.zip", true)); }, "1"},
      {"ForceBackup", "FORCE_BACKUP", "", "", nullptr,
       [](TProxy& p) { return std::to_string(p.ForceBackup()); }, "1"},
      {"ForceBackup of a place", "FORCE_BACKUP", other, "", nullptr,
       [other](TProxy& p) { return std::to_string(p.ForceBackup(other)); }, "1"},
      {"PutBackup", "PUT_BACKUP", "", "S'b1.zip' T'PK'", nullptr,
       [](TProxy& p) { TMemoryStream s; s.WriteBuffer("PK", 2); return std::to_string(p.PutBackup("b1.zip", s)); }, "1"},
      {"PutBackupFile", "PUT_BACKUP", other, "S'' T'PK-local'", nullptr,
       [local, other](TProxy& p) { return std::to_string(p.PutBackupFile("", local, other)); }, "1"},
      {"GetBackup", "GET_BACKUP", "", "S'b1.zip'", [](TtarqWriter& a) { AnswerStream(a, "PK-backup"); },
       [target](TProxy& p) {
         std::string result;
         p.GetBackup("b1.zip", target, result);
         return result + " " + testing::ReadFile(result).value_or("(none)");
       },
       target + " PK-backup"},
      {"GetLocks", "GET_LOCKS", "", "", [](TtarqWriter& a) { AnswerLines(a, {"$F1=pc/ann"}); },
       [](TProxy& p) { TStringList l; p.GetLocks(l); return Joined(l); }, "$F1=pc/ann"},
      {"GetLocks of a place", "GET_LOCKS", other, "", [](TtarqWriter& a) { AnswerLines(a, {}); },
       [other](TProxy& p) { TStringList l; return std::to_string(p.GetLocks(l, other)); }, "1"},
      {"GetLogs", "GET_LOGS", "", "I2 D" + FloatToStr(since), [](TtarqWriter& a) { AnswerLines(a, {"2\t15.01.2025\tвход"}); },
       [since](TProxy& p) { TStringList l; p.GetLogs(2, l, since); return Joined(l); }, "2\t15.01.2025\tвход"},
      {"DeleteFile", "DELETE_FILE", file, "", nullptr,
       [file](TProxy& p) { return std::to_string(p.DeleteFile(file)); }, "1"},
      {"FileAttributes", "FILE_ATTRIBUTES", file, "",
       [](TtarqWriter& a) { a.WriteDate(45000.5); a.WriteInteger(77); },
       [file](TProxy& p) {
         TDateTime date = 0;
         int32_t size = 0;
         p.FileAttributes(file, date, size);
         return FloatToStr(date) + " " + std::to_string(size);
       },
       "45000.5 77"},
      {"PutStream", "^PUT_STREAM", file, "T'abc'", nullptr,
       [file](TProxy& p) { TMemoryStream s; s.WriteBuffer("abc", 3); return std::to_string(p.PutStream(file, s)); }, "1"},
      {"PutString", "^PUT_STREAM", file, "T'строка'", nullptr,
       [file](TProxy& p) { return std::to_string(p.PutString(file, "строка")); }, "1"},
      {"PutFile", "^PUT_STREAM", file, "T'PK-local'", nullptr,
       [file, local](TProxy& p) { return std::to_string(p.PutFile(file, local)); }, "1"},
      {"GetStrings", "^GET_STREAM", file, "", [](TtarqWriter& a) { AnswerStream(a, "a\r\nб\nc"); },
       [file](TProxy& p) { TStringList l; l.Add("old"); p.GetStrings(file, l); return Joined(l); }, "a|б|c"},
      {"GetFileToTemp", "^GET_STREAM", file, "", [](TtarqWriter& a) { AnswerStream(a, "заметка"); },
       [file](TProxy& p) {
         std::string result;
         p.GetFileToTemp(file, "", result);
         return ExtractFileExt(result) + " " + testing::ReadFile(result).value_or("(none)");
       },
       ".txt заметка"},
      {"SetFacts", "SET_FACTS", "", "T'" + Text(factsStream) + "'", nullptr,
       [&facts](TProxy& p) { return std::to_string(p.SetFacts(facts)); }, "1"},
      // limit2 is the violations limit and travels first.
      {"RunTests", "RUN_TESTS", "", "S'sel' I100 I60 S'tst.lib'", [](TtarqWriter& a) { a.WriteInteger(41); },
       [](TProxy& p) { return std::to_string(p.RunTests("", "sel", "tst.lib", 60, 100)); }, "41"},
      {"RunTests of a place", "RUN_TESTS", other, "S'' I0 I0 S''", [](TtarqWriter& a) { a.WriteInteger(42); },
       [other](TProxy& p) { return std::to_string(p.RunTests(other, "", "", 0, 0)); }, "42"},
      {"RunCalcTests", "RUN_CALC_TESTS", "", "T'" + Text(itemsStream) + "'", [](TtarqWriter& a) { a.WriteInteger(43); },
       [&items](TProxy& p) { return std::to_string(p.RunCalcTests(items, nullptr)); }, "43"},
      {"RunCalcTests with synonyms", "RUN_CALC_TESTS2", "", "T'" + Text(itemsStream) + "' T'syn'",
       [](TtarqWriter& a) { a.WriteInteger(44); },
       [&items](TProxy& p) {
         TMemoryStream extra;
         extra.WriteBuffer("syn", 3);  // left at its end: sent whole all the same
         return std::to_string(p.RunCalcTests(items, &extra));
       },
       "44"},
      {"DeleteModelFacts", "DELETE_MODEL_FACTS", "", "S'F1' L[r1] B1", [](TtarqWriter& a) { a.WriteInteger(5150); },
       [](TProxy& p) { TStringList r; r.Add("r1"); return std::to_string(p.DeleteModelFacts("F1", &r, true)); }, "5150"},
      {"ListTaxisMembers", "LIST_TAXIS_MEMBERS", "", "S'dem:Axis' S'dem:Concept' L[m1|m2]",
       [](TtarqWriter& a) { AnswerLines(a, {"k1=a\tb", "k2"}); },
       [](TProxy& p) {
         TStringList maps, members;
         maps.Add("m1");
         maps.Add("m2");
         p.ListTaxisMembers(members, "dem:Axis", maps, "dem:Concept");
         return Joined(members);
       },
       "k1=a\tb|k2"},
      {"GetOutXbrl", "^GET_OUT_XBRL", "", "L[F1] B1 B0 S'http://www.tarq.example/tst.xsd'",
       [](TtarqWriter& a) { AnswerStream(a, "<xbrl/>"); },
       [](TProxy& p) {
         TStringList models;
         models.Add("F1");
         TMemoryStream out;
         p.GetOutXbrl(&models, true, out, false);
         return Text(out);
       },
       "<xbrl/>"},
      {"GetModelId", "GET_MODEL_ID", "", "S'F1' S'3.1'", [](TtarqWriter& a) { a.WriteString("m17"); },
       [](TProxy& p) { std::string id; p.GetModelId("F1", id); return id; }, "m17"},
      {"ReleaseInstance", "RELEASE_INSTANCE", "", "", nullptr,
       [](TProxy& p) { return std::to_string(p.ReleaseInstance()); }, "1"},
  };
  // Each case gets its own handler, so answers never cross from one case to another.
  for (const TPassThrough& c : cases) {
    runtime_.SetHandler([&](const TFakeCall&, TtarqWriter& answer, const auto&) {
      if (c.answer) c.answer(answer);
    });
    // Counting from before the call shows that each operation sends exactly one command.
    const size_t before = runtime_.CallCount();
    EXPECT_EQ(c.run(*facade_), c.results) << c.name;
    const std::vector<TFakeCall> calls = runtime_.Calls();
    ASSERT_EQ(calls.size(), before + 1) << c.name;
    EXPECT_EQ(calls.back().Command, c.command) << c.name;
    // The case's place or the current one, followed by the items if there are any.
    const std::string place = "S'" + (c.place.empty() ? place_ : c.place) + "'";
    EXPECT_EQ(calls.back().Items, place + (c.items.empty() ? "" : " " + c.items)) << c.name;
  }
  // None of the cases left an error on the façade.
  EXPECT_EQ(facade_->GetServerError(), "");
}

TEST_F(ProxyOpsTest, RefusedCommandsSendNothingAndLeaveDefaults) {
  // Answers 9 to anything, so any command that got through would show in its result.
  runtime_.SetHandler([](const TFakeCall&, TtarqWriter& answer, const auto&) { answer.WriteInteger(9); });
  // A disabled server refuses every operation before sending. Outputs are reset rather than left
  // alone: the "old" texts become empty, and the periods tree stays empty.
  facade_->Server().SetDisabled();
  std::string text = "old";
  EXPECT_FALSE(facade_->AssertionDetails("as1", text));
  EXPECT_EQ(text, "");
  EXPECT_EQ(facade_->GetBackupInterval(), 0);
  EXPECT_EQ(facade_->RunTests("", "sel", "lib", 1, 2), 0);
  EXPECT_EQ(facade_->DeleteModelFacts("F1", nullptr, false), 0);
  TInstance instance;
  EXPECT_FALSE(facade_->GetXbrl("F1", instance, 0, nullptr));
  THashTree periods;
  EXPECT_FALSE(facade_->GetModelPeriods("F1", periods));
  EXPECT_EQ(periods.Count(), 0);
  std::string place = "old";
  WriteFile(folders_ / "in.xbrl", kInstance);
  // Even a readable file leads to no command.
  EXPECT_FALSE(facade_->UploadXbrlFile(folders_ / "in.xbrl", place));
  EXPECT_EQ(place, "");
  // Not one command reached the runtime.
  EXPECT_EQ(runtime_.CallCount(), 0u);
}

// ---- Models ----------------------------------------------------------------------------

TEST_F(ProxyOpsTest, EnsureModelUploadsWhatTheRuntimeDoesNotKnow) {
  // One EnsureModel call: the key, whether it is forced, the id lookup's answer, the commands it
  // must send, and for uploads the form file and variables.
  struct Case {
    const char* key;
    bool force;
    const char* modelId;  // GET_MODEL_ID's answer
    std::vector<std::string> commands;
    std::string form;  // the file PUT_MODEL_STREAM carries the copy of
    // The L[…] the upload carries, joined by "|".
    std::string variables;
  } cases[] = {
      {"F1", false, "m1", {"GET_MODEL_ID"}, "", ""},
      {"F1", false, "", {"GET_MODEL_ID", "PUT_MODEL_STREAM"}, "/forms/f1.xmlm",
       "refPeriodEnd=2024-12-31|sPeriod=20241231|@period=31.12.2024|formCode=001"},
      // The import form of the model, under the full key.
      {"F1_imp", false, "", {"GET_MODEL_ID", "PUT_MODEL_STREAM"}, "/forms/f1imp.xmlm",
       "refPeriodEnd=2024-12-31|sPeriod=20241231|@period=31.12.2024|formCode=001"},
      {"X_imp", false, "", {"GET_MODEL_ID"}, "", ""},
      // A key without a model: a header or footer of the configuration.
      {"HDR", false, "", {"GET_MODEL_ID", "PUT_MODEL_STREAM"}, "/headers_footers/HDR",
       "refPeriodEnd=2024-12-31|sPeriod=20241231|@period=31.12.2024"},
      {"F1", true, "m1", {"PUT_MODEL_STREAM"}, "/forms/f1.xmlm",
       "refPeriodEnd=2024-12-31|sPeriod=20241231|@period=31.12.2024|formCode=001"},
      {"", true, "", {}, "", ""},
  };
  // A known id stops after GET_MODEL_ID. An empty id uploads the form with the period's variables:
  // refPeriodEnd, sPeriod as yyyymmdd (31.12.2024 gives 20241231), @period, then the form's
  // parameters (formCode). X_imp names no form, so nothing is uploaded. Force skips the lookup,
  // and an empty key sends nothing even when forced.
  for (const Case& c : cases) {
    // GET_MODEL_ID gets the case's id, and the upload gets "new".
    runtime_.SetHandler([&](const TFakeCall& call, TtarqWriter& answer, const auto&) {
      answer.WriteString(call.Command == "GET_MODEL_ID" ? c.modelId : "new");
    });
    const size_t before = runtime_.CallCount();
    facade_->EnsureModel(c.key, c.force);
    const std::vector<TFakeCall> all = runtime_.Calls();
    // Only the commands sent by this case's call.
    const std::vector<TFakeCall> calls(all.begin() + static_cast<long>(before), all.end());
    std::vector<std::string> commands;
    for (const TFakeCall& call : calls) commands.push_back(call.Command);
    EXPECT_EQ(commands, c.commands) << c.key;
    // Items are checked for uploads only.
    if (commands.empty() || commands.back() != "PUT_MODEL_STREAM") continue;
    // Place, key, version, variables and the form copy, in that order.
    EXPECT_EQ(calls.back().Items, Place() + " S'" + c.key + "' S'3.1' L[" + c.variables + "] T'" +
                                      CopyOf(conf_ + c.form) + "'")
        << c.key;
  }
  // A key that would lead out of the configuration's folders is refused.
  runtime_.SetHandler([](const TFakeCall&, TtarqWriter& answer, const auto&) { answer.WriteString(""); });
  // The id is asked before the key is checked, so GET_MODEL_ID goes out and then EFormatError
  // prevents any upload.
  EXPECT_THROW(facade_->EnsureModel("../structure.xml", false), EFormatError);
  EXPECT_EQ(Commands().back(), "GET_MODEL_ID");
}

TEST_F(ProxyOpsTest, UploadedModelsHaveTheUsersDisabledCellsFixed) {
  // Defaults disable c1; the user adds c2, and takes c1 back.
  WriteFile(conf_ + "/tst.ini", "[F1]\ndisabled_c1#@date=1\ndisabled_c3#@date=1\n");
  ForceDirs(root_ + "/preferences");
  // The user's file wins key by key: "<deleted>" drops c1's default, "0" turns c3 off, and c2 is
  // added, which leaves only c2 disabled.
  WriteFile(root_ + "/preferences/tst.ini",
            "[F1]\ndisabled_c1#@date=<deleted>\ndisabled_c2#@date=1\ndisabled_c3#@date=0\n");
  runtime_.SetHandler([](const TFakeCall& call, TtarqWriter& answer, const auto&) {
    // Start-up commands are answered first; uploads and id lookups get an empty string, and
    // everything else gets nothing.
    if (!AnswerStartUp(call, answer) &&
        (call.Command == "PUT_MODEL_STREAM" || call.Command == "GET_MODEL_ID"))
      answer.WriteString("");
  });
  facade_.reset();
  TFacadeOptions options = Options();
  // Reads the settings files from disk, so both ini files take effect.
  options.OpenModelSettings = OpenModelSettingsFile;
  facade_ = std::make_unique<TProxy>(*configuration_, true, options);
  // Start-up has finished, so the upload below is the one this test causes.
  ASSERT_EQ(facade_->WaitForStartup(10s), TStartupState::Ready);

  facade_->EnsureModel("F1", true);
  // The façade's thread sends its refresh meanwhile.
  std::vector<TFakeCall> uploads = runtime_.Calls();
  // The refresh's commands interleave, so only the uploads are kept.
  std::erase_if(uploads, [](const TFakeCall& call) { return call.Command != "PUT_MODEL_STREAM"; });
  ASSERT_EQ(uploads.size(), 1u);
  const TFakeCall& upload = uploads[0];
  const std::string copy = CopyOf(conf_ + "/forms/f1.xmlm", {"c2#@date"});
  // The disabled c2 becomes a cell with an empty style and "x" as its text.
  EXPECT_NE(copy.find(R"(<cell row="1" col="2" style="">x</cell>)"), std::string::npos) << copy;
  EXPECT_TRUE(upload.Items.ends_with("T'" + copy + "'")) << upload.Items;
}

// The demo forms as the runtime receives them, with the user's disabled
// cells, against their golden copies.
TEST_F(ProxyOpsTest, DemoFormsGoUpAsTheirGoldenCopies) {
  facade_.reset();
  LoadConfiguration(testing::DemoFolder(), "2024 год", root_);
  ForceDirs(root_ + "/preferences");
  // Cash is disabled at @date and at @nowhere, a period no cell uses. FixedAssets set to 0 stays
  // enabled. In RCV, "*" disables the amount for every member of the axis.
  WriteFile(configuration_->GetUserSettingsFileName(),
            "[BAL]\r\ndisabled_dem:LegalForm#@date=1\r\ndisabled_dem:Cash#@date=1\r\n"
            "disabled_dem:Cash#@nowhere=1\r\ndisabled_dem:FixedAssets#@date=0\r\n"
            "[PNL]\r\ndisabled_dem:Revenue#@yb-@date=1\r\n"
            "[RCV]\r\ndisabled_dem:ReceivableAmount#@date#dem:CounterpartyAxis#*=1\r\n");
  runtime_.SetHandler([](const TFakeCall& call, TtarqWriter& answer, const auto&) {
    // Every upload gets the id m1.
    if (!AnswerStartUp(call, answer) && call.Command == "PUT_MODEL_STREAM") answer.WriteString("m1");
  });
  TFacadeOptions options = Options();
  options.OpenModelSettings = OpenModelSettingsFile;
  facade_ = std::make_unique<TProxy>(*configuration_, true, options);
  ASSERT_EQ(facade_->WaitForStartup(10s), TStartupState::Ready) << configuration_->StatusText();
  // Each model is uploaded by force, and its copy is compared with the golden file named by the
  // lowercased key.
  for (const char* key : {"BAL", "PNL", "RCV"}) {
    const size_t before = runtime_.CallCount();
    facade_->EnsureModel(key, true);
    std::vector<TFakeCall> uploads = runtime_.Calls();
    uploads.erase(uploads.begin(), uploads.begin() + static_cast<long>(before));
    std::erase_if(uploads, [](const TFakeCall& call) { return call.Command != "PUT_MODEL_STREAM"; });
    ASSERT_EQ(uploads.size(), 1u) << key;
    // A missing golden file reads as "(missing)", so the comparison fails.
    const std::string golden = testing::ReadFile(std::string(TARQ_TEST_DATA) + "/modelupload/" +
                                                 AnsiLowerCase(key) + ".xmlm")
                                   .value_or("(missing)");
    // The demo configuration's version is 1.1; only the start of the variables is checked.
    EXPECT_TRUE(uploads[0].Items.starts_with(Place() + " S'" + key + "' S'1.1' L[refPeriodEnd=2024-12-31|"))
        << uploads[0].Items.substr(0, 300);
    EXPECT_TRUE(uploads[0].Items.ends_with("T'" + golden + "'")) << key;
  }
}

TEST_F(ProxyOpsTest, PeriodsSplitAtTheLastEqualSign) {
  // longValue has 1100 letters; cut holds the first 1024, which the tree must keep.
  std::string longValue, cut;
  for (int i = 0; i < 1100; ++i) longValue += "ж";
  for (int i = 0; i < 1024; ++i) cut += "ж";
  runtime_.SetHandler([&](const TFakeCall& call, TtarqWriter& answer, const auto&) {
    if (call.Command == "GET_MODEL_ID") answer.WriteString("m1");
    // Edge lines: two equal signs, none at all, a long value and an empty one.
    if (call.Command == "GET_PERIODS")
      AnswerLines(answer, {"a=b=c", "@date=31.12.2025", "no sign", "long=" + longValue, "empty="});
  });
  THashTree tree;
  ASSERT_TRUE(facade_->GetModelPeriods("F1", tree, "31.12.2025"));
  // The split is at the last '=', so "a=b=c" gives the key "a=b" and the value "c".
  EXPECT_EQ(tree.GetValue("a=b"), "c");
  EXPECT_EQ(tree.GetValue("@date"), "31.12.2025");
  // A line without '=' is dropped.
  EXPECT_EQ(tree.FindNode("no sign"), nullptr);
  // The value is cut to 1024 letters, not 1024 bytes: each of these letters takes two bytes in
  // UTF-8.
  EXPECT_EQ(tree.GetValue("long"), cut);
  ASSERT_NE(tree.FindNode("empty"), nullptr);
  // Four of the five lines remain.
  EXPECT_EQ(tree.Count(), 4);
  // The variables are the named period's.
  const TFakeCall periods = runtime_.Calls().back();
  EXPECT_EQ(periods.Command, "GET_PERIODS");
  // The date names the 2025 period, so its variables are sent: refPeriodEnd 2025-12-31 and sPeriod
  // 20251231.
  EXPECT_EQ(periods.Items,
            Place() + " S'F1' L[refPeriodEnd=2025-12-31|sPeriod=20251231|@period=31.12.2025|formCode=001]");
  // An empty period value means the current one.
  ASSERT_TRUE(facade_->GetModelPeriods("F1", tree));
  // Without a date, the loaded period "2024 год" supplies the variables.
  EXPECT_NE(runtime_.Calls().back().Items.find("refPeriodEnd=2024-12-31"), std::string::npos);
}

// ---- Instances ----------------------------------------------------------------------

TEST_F(ProxyOpsTest, InstancesTravelAsInstanceXmlOfAReadVersion) {
  TInstance instance;
  // Built once and sent by every call below; each call must release the version it read.
  LoadInstance(instance, kInstance);
  const std::string xml = InstanceXml(instance);
  ASSERT_NE(xml.find("dem:Cash"), std::string::npos);
  TCalculateItems items;
  items.Add()->Concept = "dem:Cash";
  TMemoryStream itemsStream;
  items.SaveToStream(itemsStream);
  // Every model id is known, so no upload interleaves, and every CALCULATE command gets job 12.
  runtime_.SetHandler([](const TFakeCall& call, TtarqWriter& answer, const auto&) {
    if (call.Command == "GET_MODEL_ID") answer.WriteString("m1");
    if (call.Command.starts_with("CALCULATE")) answer.WriteInteger(12);
  });

  EXPECT_EQ(facade_->Calculate("F1", items, nullptr, 3, instance), 12);
  // Without synonyms, CALCULATE2 carries the items, the instance and the integer argument.
  EXPECT_EQ(Calls().back(), "CALCULATE2 " + Place() + " S'F1' T'" + Text(itemsStream) + "' T'" + xml + "' I3");
  TMemoryStream synonyms;
  synonyms.WriteBuffer("s=t", 3);
  EXPECT_EQ(facade_->Calculate("F1", items, &synonyms, 0, instance), 12);
  // Synonyms switch the command to CALCULATE3 and add their bytes last.
  EXPECT_EQ(Calls().back(),
            "CALCULATE3 " + Place() + " S'F1' T'" + Text(itemsStream) + "' T'" + xml + "' I0 T's=t'");
  ASSERT_TRUE(facade_->PutXbrl("F1", instance, nullptr));
  EXPECT_EQ(Calls().back(), "^PUT_XBRL " + Place() + " S'F1' T'" + xml + "' L[]");
  ASSERT_TRUE(facade_->PutModelFacts("F1", instance, true, 77));
  // The token 77 and the last-block flag follow the instance.
  EXPECT_EQ(Calls().back(), "PUT_MODEL_FACTS " + Place() + " S'F1' T'" + xml + "' I77 B1");
  // Calculate asks for no model id, while PutXbrl and PutModelFacts each send GET_MODEL_ID first.
  EXPECT_EQ(Commands(), (std::vector<std::string>{"CALCULATE2", "CALCULATE3", "GET_MODEL_ID",
                                                  "^PUT_XBRL", "GET_MODEL_ID", "PUT_MODEL_FACTS"}));
  // Every read version opened for sending has been released.
  EXPECT_FALSE(AnyVersionOpen(instance));

  // A runtime error still closes the version.
  runtime_.SetHandler([](const TFakeCall& call, TtarqWriter& answer, const auto&) {
    // The model id is still answered; every other command gets an error.
    if (call.Command == "GET_MODEL_ID") return answer.WriteString("m1");
    AnswerError(answer, "Модель не найдена");
  });
  EXPECT_THROW(facade_->PutModelFacts("F1", instance, false, 77), EPeerError);
  EXPECT_THROW(facade_->Calculate("F1", items, nullptr, 0, instance), EPeerError);
  // Even after the errors, no version stays open.
  EXPECT_FALSE(AnyVersionOpen(instance));
}

TEST_F(ProxyOpsTest, GetXbrlLoadsTheAnswerAfterTheModelIsKnown) {
  std::vector<std::string> progress;
  // Records each progress caption that the call reports.
  const TProgressHandlerId handler = AddProgressHandler(
      [&](const std::string& text, int, int) { progress.push_back(text); });
  std::string answerXml = kInstance;
  runtime_.SetHandler([&](const TFakeCall& call, TtarqWriter& answer, const auto&) {
    // The empty id makes GetXbrl upload the model before reading it.
    if (call.Command == "GET_MODEL_ID") answer.WriteString("");
    if (call.Command == "PUT_MODEL_STREAM") answer.WriteString("m1");
    if (call.Command == "^GET_XBRL") AnswerStream(answer, answerXml);
  });
  TInstance instance;
  // An old context that the answer must replace.
  LoadInstance(instance, R"(<xbrli:xbrl xmlns:xbrli="http://www.xbrl.org/2003/instance">)"
                         R"(<xbrli:context id="OLD"><xbrli:entity><xbrli:identifier scheme="s">1)"
                         R"(</xbrli:identifier></xbrli:entity><xbrli:period><xbrli:instant>2020-01-01)"
                         R"(</xbrli:instant></xbrli:period></xbrli:context></xbrli:xbrl>)");
  TStringList restrictions;
  restrictions.Add("row=1");
  EXPECT_TRUE(facade_->GetXbrl("F1", instance, 0, &restrictions));
  RemoveProgressHandler(handler);
  EXPECT_EQ(Commands(), (std::vector<std::string>{"GET_MODEL_ID", "PUT_MODEL_STREAM", "^GET_XBRL"}));
  // The restrictions travel as a list.
  EXPECT_EQ(Calls().back(), "^GET_XBRL " + Place() + " S'F1' L[row=1]");
  EXPECT_EQ(progress, (std::vector<std::string>{"Получение данных из хранилища.",
                                                "Структуризация данных."}));
  // Version 0 replaced what the instance held.
  EXPECT_EQ(instance.FindContext("OLD"), nullptr);
  ASSERT_NE(instance.FindContext("A1"), nullptr);
  TFactsList facts;
  TReadVersion version(instance);
  instance.GetContextFacts(version.Number(), "A1", facts, "");
  ASSERT_EQ(facts.Count(), 1);
  EXPECT_EQ(facts.GetItem(0)->GetValue(), "125");

  // An answer without contexts.
  answerXml = R"(<xbrli:xbrl xmlns:xbrli="http://www.xbrl.org/2003/instance"/>)";
  facts.Clear();
  // A root element with no contexts loads, but the call returns false without throwing.
  EXPECT_FALSE(facade_->GetXbrl("F1", instance, 0, nullptr));
}

TEST_F(ProxyOpsTest, AFormOfPagesUploadsNoModelAndAnEmptyAnswerNamesTheModel) {
  // The models a key of the menu stands for.
  const TXmlNode set = configuration_->GetMenuSet();
  const struct {
    const char* key;
    std::vector<std::string> models;
  } cases[] = {{"F1", {"F1"}},       {"F2", {"P2", "P3"}}, {"F3", {"F3", "P4"}},
               {"F4", {"F4"}},       {"P3", {"P3"}},       {"NONE", {"NONE"}}};
  for (const auto& c : cases) EXPECT_EQ(MenuModelKeys(set, c.key), c.models) << c.key;

  std::string answerXml = R"(<xbrli:xbrl xmlns:xbrli="http://www.xbrl.org/2003/instance"/>)";
  runtime_.SetHandler([&](const TFakeCall& call, TtarqWriter& answer, const auto&) {
    if (call.Command == "GET_MODEL_ID") answer.WriteString("");
    if (call.Command == "PUT_MODEL_STREAM") answer.WriteString("m1");
    if (call.Command == "^GET_XBRL") AnswerStream(answer, answerXml);
  });
  // A form without a form file of its own has no model to upload.
  TInstance instance;
  // F2 has no form file, so nothing is uploaded after the empty id, and the empty instance gives
  // false.
  EXPECT_FALSE(facade_->GetXbrl("F2", instance, 0, nullptr));
  EXPECT_EQ(Commands(), (std::vector<std::string>{"GET_MODEL_ID", "^GET_XBRL"}));

  // No bytes at all: said for the model, by its name.
  answerXml.clear();
  // Zero bytes throw instead, with a message that names the model. It names the caption and key
  // when the menu has the model, and only the key for HDR.
  const struct {
    const char* key;
    const char* text;
  } empty[] = {{"F1", "XBRL-библиотека не вернула данных модели \"Форма 1\" (F1)"},
               {"HDR", "XBRL-библиотека не вернула данных модели \"HDR\""}};
  // Caught so that the message text can be compared.
  for (const auto& c : empty) {
    try {
      facade_->GetXbrl(c.key, instance, 0, nullptr);
      ADD_FAILURE() << c.key;
    } catch (const Exception& error) {
      EXPECT_EQ(error.Message(), c.text);
    }
  }
}

TEST_F(ProxyOpsTest, AnUploadedFileGetsAScratchPlaceOfItsOwn) {
  const std::string file = folders_ / "report.xbrl";
  WriteFile(file, kInstance);
  std::vector<std::string> existing;
  bool fail = false;
  // The first FILE_EXISTS answers true and every later one false, so the first place tried is
  // taken and the second is used.
  runtime_.SetHandler([&](const TFakeCall& call, TtarqWriter& answer, const auto&) {
    if (call.Command == "FILE_EXISTS") {
      // The first place asked for is taken already.
      answer.WriteBoolean(existing.empty());
      existing.push_back(call.Items);
    }
    if (call.Command == "^PUT_XBRL" && fail) AnswerError(answer, "Файл не является XBRL-экземпляром");
  });
  std::string place;
  ASSERT_TRUE(facade_->UploadXbrlFile(file, place));
  // Only the organisation folder changes: the root keeps the ОГРН in its name.
  const std::string prefix = root_ + "/*";
  // The organisation folder becomes "*" followed by a number, while the root keeps its name even
  // though it holds the ОГРН.
  const std::string suffix = "/31.12.2024/annual/data.xbrldb";
  ASSERT_TRUE(place.starts_with(prefix)) << place;
  ASSERT_TRUE(place.ends_with(suffix)) << place;
  // The part between the prefix and the suffix must be a non-empty run of digits.
  const std::string tick = place.substr(prefix.size(), place.size() - prefix.size() - suffix.size());
  ASSERT_FALSE(tick.empty());
  EXPECT_EQ(tick.find_first_not_of("0123456789"), std::string::npos) << tick;
  ASSERT_EQ(existing.size(), 2u);
  EXPECT_EQ(existing[1], "S'" + place + "'");
  EXPECT_NE(existing[0], existing[1]);
  // Uploaded with an empty model name and the file's bytes unchanged.
  EXPECT_EQ(Calls().back(), "^PUT_XBRL S'" + place + "' S'' T'" + std::string(kInstance) + "' L[]");

  // The guard removes the place once the caller is done with it.
  {
    // Leaving this scope sends DELETE_FILE for the place.
    TScratchPlace guard(*facade_, place);
  }
  EXPECT_EQ(Calls().back(), "DELETE_FILE S'" + place + "'");

  // A failed upload leaves no place behind and says why.
  fail = true;
  // With the upload failing, the place tried is deleted and place is cleared before the error
  // propagates. Clearing existing makes the first FILE_EXISTS answer true again.
  existing.clear();
  EXPECT_THROW(facade_->UploadXbrlFile(file, place), EPeerError);
  EXPECT_EQ(place, "");
  const std::vector<TFakeCall> calls = runtime_.Calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2].Command, "^PUT_XBRL");
  EXPECT_EQ(calls.back().Command, "DELETE_FILE");
  // The place deleted is the one the last FILE_EXISTS asked about.
  EXPECT_EQ(calls.back().Items, existing.back());

  // A file that cannot be read sends nothing.
  const size_t before = runtime_.CallCount();
  // Reading the file fails before any command goes out.
  EXPECT_THROW(facade_->UploadXbrlFile(folders_ / "missing.xbrl", place), EInOutError);
  EXPECT_EQ(runtime_.CallCount(), before);
}

TEST_F(ProxyOpsTest, ScratchPlacesReplaceTheOrganisationFolderOnly) {
  const struct {
    const char* dataFile;
    const char* place;
  } cases[] = {
      {"/home/u/reps-1027700000001/1027700000001/31.12.2024/annual/data.xbrldb",
       "/home/u/reps-1027700000001/*77/31.12.2024/annual/data.xbrldb"},
      {"\\\\\\srv:6603\\base\\1027700000001/31.12.2024/annual/data.xbrldb",
       "\\\\\\srv:6603\\base\\*77/31.12.2024/annual/data.xbrldb"},
      {"c:\\reps\\1027700000001\\p\\k\\data.xbrldb", "c:\\reps\\*77\\p\\k\\data.xbrldb"},
  };
  // The third folder above the data file becomes "*77". Separators of either kind stay as they
  // were, and the root keeps the ОГРН in its name.
  for (const auto& c : cases) EXPECT_EQ(ScratchDataPlace(c.dataFile, 77), c.place);
  // None of these paths has an organisation folder under a root, so each conversion throws.
  for (const char* bad : {"1027700000001/p/k/data.xbrldb", "p/k/data.xbrldb", "//p/k/data.xbrldb"})
    EXPECT_THROW(ScratchDataPlace(bad, 77), EConvertError) << bad;
}

// ---- Files ----------------------------------------------------------------------------

TEST_F(ProxyOpsTest, LocalFilesOutsideTheDataFolderAreReadInPlace) {
  const std::string outside = folders_ / "outside.txt";
  WriteFile(outside, "на диске");
  const std::string outsideData = folders_ / "data.xbrldb";
  WriteFile(outsideData, "sqlite");
  // The runtime answers with its own text, so the contents show which route a read took.
  runtime_.SetHandler([](const TFakeCall& call, TtarqWriter& answer, const auto&) {
    if (call.Command == "^GET_STREAM") AnswerStream(answer, "из хранилища");
    if (call.Command == "FILE_EXISTS") answer.WriteBoolean(true);
  });
  const std::string inside = ExtractFilePath(place_) + "inside.txt";
  // A lock-server path, beginning with three backslashes.
  const std::string remote = "\\\\\\srv:6603\\x\\note.txt";
  // Files outside the place are read from disk without a command, and a missing one gives empty
  // contents. A data.xbrldb file goes through the runtime wherever it lies, as do files in the
  // place's folder and remote paths.
  const struct {
    std::string file;
    bool command;
    std::string contents;
  } cases[] = {
      {outside, false, "на диске"},
      {folders_ / "missing.txt", false, ""},
      {outsideData, true, "из хранилища"},  // data files always through the runtime
      {inside, true, "из хранилища"},
      {remote, true, "из хранилища"},
  };
  for (const auto& c : cases) {
    const size_t before = runtime_.CallCount();
    TMemoryStream stream;
    facade_->GetStream(c.file, stream);
    EXPECT_EQ(Text(stream), c.contents) << c.file;
    // A command is counted only for the routes through the runtime.
    EXPECT_EQ(runtime_.CallCount(), before + (c.command ? 1 : 0)) << c.file;
  }
  // FileExists takes the same way, data files included.
  EXPECT_TRUE(facade_->FileExists(outside));
  EXPECT_FALSE(facade_->FileExists(folders_ / "missing.txt"));
  // The outside data file goes through the runtime, whose FILE_EXISTS answers true.
  EXPECT_TRUE(facade_->FileExists(outsideData));
  const size_t before = runtime_.CallCount();
  EXPECT_TRUE(facade_->FileExists(inside));
  EXPECT_TRUE(facade_->FileExists(remote));
  // Only the two routes through the runtime send a command here.
  EXPECT_EQ(runtime_.CallCount(), before + 2);
}

TEST_F(ProxyOpsTest, OpenFileHandsOnlyDocumentsToTheDesktop) {
  std::vector<std::vector<std::string>> launched;
  // Records argv instead of launching anything.
  TProgramLauncher old =
      SetProgramLauncher(testing::ImmediateLauncher([&](const std::vector<std::string>& argv) {
        launched.push_back(argv);
        return true;
      }));
  std::string contents;
  runtime_.SetHandler([&](const TFakeCall& call, TtarqWriter& answer, const auto&) {
    if (call.Command == "^GET_STREAM") AnswerStream(answer, contents);
  });
  const std::string folder = ExtractFilePath(place_);

  contents = "<html>протокол</html>";
  facade_->OpenFile(folder + "protocol.html");
  ASSERT_EQ(launched.size(), 1u);
  ASSERT_EQ(launched[0].size(), 2u);
  // The desktop opener gets the local copy as its only argument.
  EXPECT_EQ(launched[0][0], "xdg-open");
  const std::string copy = launched[0][1];
  EXPECT_TRUE(copy.ends_with(".html")) << copy;
  EXPECT_EQ(testing::ReadFile(copy).value_or(""), contents);
  struct stat st {};
  ASSERT_EQ(::stat(copy.c_str(), &st), 0);
  // The copy has no execute bit for anyone.
  EXPECT_EQ(st.st_mode & 0111, 0u);

  // Anything the desktop might run is refused: by name before it is
  // fetched, by content after, and the copy is removed.
  const size_t before = runtime_.CallCount();
  // Names the desktop could run, including one without an extension, are refused before anything
  // is fetched, so the command count stays the same.
  for (const char* name : {"run.sh", "setup.exe", "app.desktop", "tool", "lib.so", "x.jar"})
    EXPECT_THROW(facade_->OpenFile(folder + name), Exception) << name;
  EXPECT_EQ(runtime_.CallCount(), before);
  // Bodies the desktop could run, under an accepted document name, are refused once fetched.
  for (const std::string& body : {std::string("\x7f" "ELF\2\1\1"), std::string("#!/bin/sh\nrm -rf ~\n"),
                                  std::string("MZ\x90\0", 4)}) {
    contents = body;
    EXPECT_THROW(facade_->OpenFile(folder + "invoice.PDF"), Exception);
  }
  // Still only the first launch.
  EXPECT_EQ(launched.size(), 1u);
  TStringList left;
  FindPaths(ExtractFilePath(copy) + "*", left, false);
  // Only the first copy is left in its folder, because the refused copies were removed.
  EXPECT_EQ(left.Count(), 1) << left.Text();
  // Restores the launcher the test replaced.
  SetProgramLauncher(old);
}

// ---- Caches ---------------------------------------------------------------------------

TEST_F(ProxyOpsTest, LocksAndInstanceInformationEnterTheCachesAtOnce) {
  // The lock cache shows the owner name, while the command itself carries DefaultLockOwner.
  const std::string owner = configuration_->GetOwnerName();
  ASSERT_FALSE(owner.empty());
  ASSERT_TRUE(facade_->Lock("$F1"));
  // The lock enters the cache at once, without waiting for a refresh.
  EXPECT_EQ(facade_->Locks().GetValue("$F1"), owner);
  EXPECT_EQ(Calls().back(), "LOCK " + Place() + " S'$F1' S'" + DefaultLockOwner() + "'");
  // Several keys enter and leave one by one, whichever way they are let go.
  ASSERT_TRUE(facade_->Lock("$F1\t$F2\t$F3"));
  // Tab-separated keys travel as one command but enter the cache one by one, and no entry holds
  // the joined text.
  EXPECT_EQ(facade_->Locks().GetValue("$F2"), owner);
  EXPECT_EQ(facade_->Locks().GetValue("$F3"), owner);
  EXPECT_EQ(facade_->Locks().FindNode("$F1\t$F2\t$F3"), nullptr);
  // Unlocking one key leaves the others in place.
  ASSERT_TRUE(facade_->Unlock("$F1"));
  EXPECT_EQ(facade_->Locks().FindNode("$F1"), nullptr);
  EXPECT_EQ(facade_->Locks().GetValue("$F2"), owner);
  EXPECT_EQ(Calls().back(), "UNLOCK " + Place() + " S'$F1' S'" + DefaultLockOwner() + "'");
  ASSERT_TRUE(facade_->Unlock("$F2\t$F3"));
  EXPECT_EQ(facade_->Locks().FindNode("$F2"), nullptr);
  EXPECT_EQ(facade_->Locks().FindNode("$F3"), nullptr);

  // Nothing is known before the first set.
  EXPECT_EQ(facade_->GetInstanceInfo("F1", "user"), "");
  // The value enters the cache at once, for that model and field only.
  ASSERT_TRUE(facade_->SetInstanceInfo("F1", "changed", "45000.5"));
  EXPECT_EQ(Calls().back(), "SET_INSTANCE_INFO " + Place() + " S'F1' S'changed' S'45000.5'");
  EXPECT_EQ(facade_->GetInstanceInfo("F1", "changed"), "45000.5");
  EXPECT_EQ(facade_->GetInstanceInfo("F1", "user"), "");
  EXPECT_EQ(facade_->GetInstanceInfo("F2", "changed"), "");
  // An empty value clears the field.
  ASSERT_TRUE(facade_->SetInstanceInfo("F1", "changed", ""));
  EXPECT_EQ(facade_->GetInstanceInfo("F1", "changed"), "");
}

TEST_F(ProxyOpsTest, InstanceInformationIsReadSafelyWhileTheRefreshReplacesIt) {
  // The façade's thread puts a whole new table in place every few
  // milliseconds while this thread reads and writes single fields.
  std::atomic<int> refreshes{0};
  // Start-up is answered, every refresh lists 50 models with user ann, and locks are answered
  // empty.
  runtime_.SetHandler([&](const TFakeCall& call, TtarqWriter& answer, const auto&) {
    if (AnswerStartUp(call, answer)) return;
    if (call.Command == "GET_INSTANCE_INFOS") {
      ++refreshes;
      std::vector<std::string> lines;
      for (int i = 0; i < 50; ++i) lines.push_back("F" + std::to_string(i) + "=ann\t1\t\t\t\t2.0");
      AnswerLines(answer, lines);
    } else if (call.Command == "GET_LOCKS") {
      AnswerLines(answer, {});
    }
  });
  facade_.reset();
  TFacadeOptions options = Options();
  // A zero interval makes refreshes follow each other without a pause.
  options.Timings.RefreshInterval = 0ms;
  facade_ = std::make_unique<TProxy>(*configuration_, true, options);
  ASSERT_EQ(facade_->WaitForStartup(10s), TStartupState::Ready);
  int seen = 0;
  // Reads continue until 30 refreshes have replaced the table.
  while (refreshes.load() < 30) {
    for (int i = 0; i < 50; ++i) {
      const std::string user = facade_->GetInstanceInfo("F" + std::to_string(i), "user");
      seen += user == "ann" ? 1 : 0;
      // A read must give "ann" or nothing; any other text fails.
      EXPECT_TRUE(user == "ann" || user.empty()) << user;
    }
    (void)facade_->SetInstanceInfo("F7", "user", "ann");
  }
  // At least some reads found the refreshed value.
  EXPECT_GT(seen, 0);
}

}  // namespace
}  // namespace tarq
