/*
 * Table-driven tests for TtarqXBRLServer against TFakeRuntime. Each entry of CommandCases calls
 * one server method, gives the request items expected after the place, scripts the answer the fake
 * runtime writes, and reads the decoded results back as text. The tests run the table to check
 * what each command sends and how its answer is decoded, and what happens when the server is
 * disabled or has a fatal error, or when the answer holds error records. Other tests check how a
 * place splits into a lock-server address and a path, how remote places go to a client built by
 * TServerOptions::MakeRemoteClient, and the helpers that move whole files.
 */
#include "runtime/xbrlserver.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <map>

#include "platform/stringlist.h"
#include "platform/sysutils.h"
#include "tests/runtime/e2esamples.h"
#include "tests/runtime/clientfolders.h"
#include "tests/runtime/fakeruntime.h"

namespace tarq {
namespace {

using testing::Fill;
using testing::Text;

using testing::PackCommandBody;
using testing::TClientFolders;
using testing::TFakeCall;
using testing::TFakeRuntime;

// A local place, since it does not start with three backslashes, so commands on it go to the fake
// runtime. It is always the first request item, as S'<place>'.
constexpr char kServerPlace[] = "/srv/xbrl-reps/1027700132195/2024-12-31/rep/data.xbrldb";

// Joins the entries with "|" so a list can be compared with one expected string; {"err1","err2"}
// gives "err1|err2", and a trailing empty line leaves a trailing "|".
std::string JoinList(const TStringList& list) {
  std::string text;
  for (int i = 0; i < list.Count(); ++i) text += (i > 0 ? "|" : "") + list[i];
  return text;
}

// Writes all the lines as a single strings item of the answer.
void WriteList(TtarqWriter& w, std::initializer_list<std::string> lines) {
  TStringList list;
  for (const std::string& line : lines) list.Add(line);
  w.WriteStrings(&list);
}

// Writes the bytes as a single stream item of the answer.
void WriteStreamItem(TtarqWriter& w, const std::string& bytes) {
  TMemoryStream stream;
  Fill(stream, bytes);
  w.WriteStream(stream);
}

// What a command method hands back. Each call starts from leftovers, so that
// results a method does not set show up as "old" or 77.
struct TResults {
  std::string Text1 = "old";
  std::string Text2 = "old";
  int32_t Int1 = 77;
  int32_t Int2 = 77;
  bool Flag = true;
  TDateTime Date = 77;
  TStringList List;
  TMemoryStream Stream;
  // List and Stream start out holding "old", so the Defaults column can show whether a method that
  // did not run still emptied them: list outputs come back as "", while stream outputs keep "old".
  TResults() {
    List.Add("old");
    Fill(Stream, "old");
  }
};

// Fixed input bytes and variables, which is why requests show T'a-bytes', T'b-bytes', T'c-bytes'
// and L[x=1|y=2].
struct TInputs {
  TMemoryStream A, B, C;
  TStringList Vars;
  TInputs() {
    Fill(A, "a-bytes");
    Fill(B, "b-bytes");
    Fill(C, "c-bytes");
    Vars.Add("x=1");
    Vars.Add("y=2");
  }
};

using S = TtarqXBRLServer;
using W = TtarqWriter;
using R = TResults;
using I = TInputs;

// In the request text, S, T, I, B, D and L[...] mark string, stream, integer, boolean, date and
// list items. For example, Calculate2 with "F1", A, B and 2 must send S'F1' T'a-bytes' T'b-bytes'
// I2.
struct TCommandCase {
  const char* Name;
  // Receives the server, fresh inputs, fresh results and the place, and returns the server
  // method's own result.
  std::function<bool(S&, I&, R&, const std::string&)> Call;
  const char* Request;  // the items after the place
  std::function<void(W&)> Answer;
  std::function<std::string(R&)> Results;
  const char* Expected;
  const char* Defaults;  // what the results are when the command did not run
};

// Result readers that turn the outputs of a command into one string for comparison; None serves
// commands with no outputs, whose Expected and Defaults are both "".
std::string None(R&) { return ""; }
void NoAnswer(W&) {}
std::string Text1(R& r) { return r.Text1; }
std::string Int1(R& r) { return IntToStr(r.Int1); }
std::string List(R& r) { return JoinList(r.List); }
std::string Stream(R& r) { return Text(r.Stream); }

// Every command of the protocol: its request items, an answer and what the
// method makes of it.
const std::vector<TCommandCase>& CommandCases() {
  // Built once on first use. Order matters for EveryCommandSendsItsItemsAndReadsItsAnswer, which
  // runs every case on the same server_: UNLOCK's request carries the owner pc/joe only because
  // LOCK ran earlier on that server.
  static const std::vector<TCommandCase> cases = {
      {"ASSERTION_DETAILS", [](S& s, I&, R& r, auto& p) { return s.AssertionDetails(r.Text1, "A1", p); },
       "S'A1'", [](W& w) { w.WriteString("Проверка A1"); }, Text1, "Проверка A1", ""},
      {"CONCEPT_LABEL", [](S& s, I&, R& r, auto& p) { return s.ConceptLabel(r.Text1, "dem:Revenue", p); },
       "S'dem:Revenue'", [](W& w) { w.WriteString("Выручка"); }, Text1, "Выручка", ""},
      {"CALCULATE2", [](S& s, I& in, R& r, auto& p) { return s.Calculate2(r.Int1, "F1", in.A, in.B, 2, p); },
       "S'F1' T'a-bytes' T'b-bytes' I2", [](W& w) { w.WriteInteger(41); }, Int1, "41", "0"},
      {"CALCULATE3",
       [](S& s, I& in, R& r, auto& p) { return s.Calculate3(r.Int1, "F1", in.A, in.B, 3, in.C, p); },
       "S'F1' T'a-bytes' T'b-bytes' I3 T'c-bytes'", [](W& w) { w.WriteInteger(42); }, Int1, "42", "0"},
      {"GET_CALC_PROGRESS",
       [](S& s, I&, R& r, auto& p) { return s.GetCalcProgress(r.Int1, r.Int2, r.Text1, r.Stream, 41, p); },
       "I41",
       [](W& w) {
         // The answer items are read in this order: two integers, a text and a stream, giving
         // "5|9|шаг|<xbrl/>". When the command does not run, the integers become 0 and the text
         // empty, while the stream keeps "old".
         w.WriteInteger(5);
         w.WriteInteger(9);
         w.WriteString("шаг");
         WriteStreamItem(w, "<xbrl/>");
       },
       [](R& r) { return IntToStr(r.Int1) + "|" + IntToStr(r.Int2) + "|" + r.Text1 + "|" + Text(r.Stream); },
       "5|9|шаг|<xbrl/>", "0|0||old"},
      {"RUN_CALC_TESTS", [](S& s, I& in, R& r, auto& p) { return s.RunCalcTests(r.Int1, in.A, p); },
       "T'a-bytes'", [](W& w) { w.WriteInteger(43); }, Int1, "43", "0"},
      {"RUN_CALC_TESTS2", [](S& s, I& in, R& r, auto& p) { return s.RunCalcTests2(r.Int1, in.A, in.B, p); },
       "T'a-bytes' T'b-bytes'", [](W& w) { w.WriteInteger(44); }, Int1, "44", "0"},
      {"GET_CALC_TESTS_PROGRESS", [](S& s, I&, R& r, auto& p) { return s.GetCalcTestsProgress(r.List, 43, p); },
       "I43", [](W& w) { WriteList(w, {"1\b1\b2\bA1\bOK\b", ""}); }, List, "1\b1\b2\bA1\bOK\b|", ""},
      {"CANCEL_CALC_TESTS", [](S& s, I&, R&, auto& p) { return s.CancelCalcTests(43, p); }, "I43", NoAnswer,
       None, "", ""},
      {"RUN_TESTS",
       [](S& s, I&, R& r, auto& p) { return s.RunTests(r.Int1, "#A1\r\n#A2", 5, 120, "demo.lib", p); },
       "S'#A1\r\n#A2' I5 I120 S'demo.lib'", [](W& w) { w.WriteInteger(45); }, Int1, "45", "0"},
      {"GET_TESTS_PROGRESS", [](S& s, I&, R& r, auto& p) { return s.GetTestsProgress(r.List, 45, p); }, "I45",
       [](W& w) { WriteList(w, {"9\b\b\bРоль\b\b"}); }, List, "9\b\b\bРоль\b\b", ""},
      {"CANCEL_TESTS", [](S& s, I&, R&, auto& p) { return s.CancelTests(45, p); }, "I45", NoAnswer, None, "", ""},
      {"VALIDATE", [](S& s, I&, R& r, auto& p) { return s.Validate(r.List, p); }, "",
       [](W& w) { WriteList(w, {"err1", "err2"}); }, List, "err1|err2", ""},
      {"TEST_FORMULA", [](S& s, I&, R& r, auto& p) { return s.TestFormula(r.Text1, "$a gt 0", p); },
       "S'$a gt 0'", [](W& w) { w.WriteString("Ошибка в формуле"); }, Text1, "Ошибка в формуле", ""},
      {"GET_ROLES", [](S& s, I&, R& r, auto& p) { return s.GetRoles(r.List, p); }, "",
       [](W& w) { WriteList(w, {"Роль 1", "Роль 2"}); }, List, "Роль 1|Роль 2", ""},
      {"GET_MODEL_ID", [](S& s, I&, R& r, auto& p) { return s.GetModelId(r.Text1, "F1", "1.0", p); },
       "S'F1' S'1.0'", [](W& w) { w.WriteString("M1"); }, Text1, "M1", ""},
      {"PUT_MODEL_STREAM",
       [](S& s, I& in, R& r, auto& p) { return s.PutModelStream(r.Text1, "F1", "1.0", in.Vars, in.A, p); },
       "S'F1' S'1.0' L[x=1|y=2] T'a-bytes'", [](W& w) { w.WriteString("M2"); }, Text1, "M2", ""},
      {"GET_PERIODS", [](S& s, I& in, R& r, auto& p) { return s.GetPeriods(r.List, "F1", in.Vars, p); },
       "S'F1' L[x=1|y=2]", [](W& w) { WriteList(w, {"@p=31.12.2024"}); }, List, "@p=31.12.2024", ""},
      {"LIST_TAXIS_MEMBERS",
       [](S& s, I& in, R& r, auto& p) { return s.ListTaxisMembers(r.List, "dem:Axis", "dem:Item", in.Vars, p); },
       "S'dem:Axis' S'dem:Item' L[x=1|y=2]", [](W& w) { WriteList(w, {"k=a\tb", "gone"}); }, List,
       "k=a\tb|gone", ""},
      {"^GET_XBRL", [](S& s, I& in, R& r, auto& p) { return s.GetXbrl(r.Stream, "F1", &in.Vars, p); },
       "S'F1' L[x=1|y=2]", [](W& w) { WriteStreamItem(w, "<xbrli:xbrl/>"); }, Stream, "<xbrli:xbrl/>", "old"},
      {"^PUT_XBRL", [](S& s, I& in, R&, auto& p) { return s.PutXbrl("F1", in.A, nullptr, p); },
       "S'F1' T'a-bytes' L[]", NoAnswer, None, "", ""},
      {"^GET_OUT_XBRL",
       [](S& s, I& in, R& r, auto& p) { return s.GetOutXbrl(r.Stream, &in.Vars, true, false, "s.xsd", p); },
       "L[x=1|y=2] B1 B0 S's.xsd'", [](W& w) { WriteStreamItem(w, "out"); }, Stream, "out", "old"},
      {"GET_FACTS2",
       [](S& s, I& in, R& r, auto& p) { return s.GetFacts2(r.Stream, "dem:Name", "", in.A, true, p); },
       "S'dem:Name' S'' T'a-bytes' B1", [](W& w) { WriteStreamItem(w, "facts"); }, Stream, "facts", "old"},
      {"SET_FACTS", [](S& s, I& in, R&, auto& p) { return s.SetFacts(in.A, p); }, "T'a-bytes'", NoAnswer, None,
       "", ""},
      {"DELETE_MODEL_FACTS",
       [](S& s, I& in, R& r, auto& p) { return s.DeleteModelFacts(r.Int1, "F1", &in.Vars, false, p); },
       "S'F1' L[x=1|y=2] B0", [](W& w) { w.WriteInteger(7); }, Int1, "7", "0"},
      {"PUT_MODEL_FACTS", [](S& s, I& in, R&, auto& p) { return s.PutModelFacts("F1", in.A, 7, true, p); },
       "S'F1' T'a-bytes' I7 B1", NoAnswer, None, "", ""},
      {"GET_INSTANCE_INFOS",
       [](S& s, I&, R& r, auto& p) { return s.GetInstanceInfos(r.List, "user,changed", p); },
       "S'user,changed'", [](W& w) { WriteList(w, {"F1=joe\t01.01.2025"}); }, List, "F1=joe\t01.01.2025", ""},
      {"SET_INSTANCE_INFO", [](S& s, I&, R&, auto& p) { return s.SetInstanceInfo("F1", "user", "joe", p); },
       "S'F1' S'user' S'joe'", NoAnswer, None, "", ""},
      {"GET_LOCKS", [](S& s, I&, R& r, auto& p) { return s.GetLocks(r.List, p); }, "",
       [](W& w) { WriteList(w, {"$F1=pc/joe"}); }, List, "$F1=pc/joe", ""},
      {"LOCK", [](S& s, I&, R&, auto& p) { return s.Lock("$F1\t$F2", "pc/joe", p); }, "S'$F1\t$F2' S'pc/joe'",
       NoAnswer, None, "", ""},
      // For the owner LOCK above held the key for.
      {"UNLOCK", [](S& s, I&, R&, auto& p) { return s.Unlock("$F1", p); }, "S'$F1' S'pc/joe'", NoAnswer, None,
       "", ""},
      {"GET_LOGS", [](S& s, I&, R& r, auto& p) { return s.GetLogs(r.List, 3, 45000.5, p); }, "I3 D45000.5",
       [](W& w) { WriteList(w, {"1\t01.03.2023 12:00:00\tтекст"}); }, List, "1\t01.03.2023 12:00:00\tтекст",
       ""},
      {"FORCE_BACKUP", [](S& s, I&, R&, auto& p) { return s.ForceBackup(p); }, "", NoAnswer, None, "", ""},
      {"GET_BACKUPS", [](S& s, I&, R& r, auto& p) { return s.GetBackups(r.List, p); }, "",
       [](W& w) { WriteList(w, {"b1", "b2"}); }, List, "b1|b2", ""},
      {"GET_BACKUP", [](S& s, I&, R& r, auto& p) { return s.GetBackup(r.Stream, "b1", p); }, "S'b1'",
       [](W& w) { WriteStreamItem(w, "PK-zip"); }, Stream, "PK-zip", "old"},
      {"PUT_BACKUP", [](S& s, I& in, R&, auto& p) { return s.PutBackup("b1", in.A, p); }, "S'b1' T'a-bytes'",
       NoAnswer, None, "", ""},
      {"RESTORE_BACKUP", [](S& s, I&, R&, auto& p) { return s.RestoreBackup("b1", true, p); }, "S'b1' B1",
       NoAnswer, None, "", ""},
      {"GET_BACKUP_PATH", [](S& s, I&, R& r, auto& p) { return s.GetBackupPath(r.Text1, p); }, "",
       [](W& w) { w.WriteString("/backups"); }, Text1, "/backups", ""},
      {"SET_BACKUP_PATH", [](S& s, I&, R&, auto& p) { return s.SetBackupPath("/backups", p); },
       "S'/backups'", NoAnswer, None, "", ""},
      {"GET_BACKUP_INTERVAL", [](S& s, I&, R& r, auto& p) { return s.GetBackupInterval(r.Int1, p); }, "",
       [](W& w) { w.WriteInteger(30); }, Int1, "30", "0"},
      {"SET_BACKUP_INTERVAL", [](S& s, I&, R&, auto& p) { return s.SetBackupInterval(30, p); }, "I30",
       NoAnswer, None, "", ""},
      {"RELEASE_INSTANCE", [](S& s, I&, R&, auto& p) { return s.ReleaseInstance(p); }, "", NoAnswer, None, "",
       ""},
      {"DELETE_FILE", [](S& s, I&, R&, auto& p) { return s.DeleteFile(p); }, "", NoAnswer, None, "", ""},
      {"FILE_EXISTS", [](S& s, I&, R& r, auto& p) { return s.FileExists(r.Flag, p); }, "",
       [](W& w) { w.WriteBoolean(true); }, [](R& r) { return std::string(r.Flag ? "1" : "0"); }, "1", "0"},
      {"FILE_ATTRIBUTES", [](S& s, I&, R& r, auto& p) { return s.FileAttributes(r.Date, r.Int1, p); }, "",
       [](W& w) {
         // A date followed by an integer. When the command does not run, the results are "0|-1",
         // so the integer is reset to -1 rather than 0.
         w.WriteDate(45000.25);
         w.WriteInteger(1234);
       },
       [](R& r) { return FloatToStr(r.Date) + "|" + IntToStr(r.Int1); }, "45000.25|1234", "0|-1"},
      {"^GET_STREAM", [](S& s, I&, R& r, auto& p) { return s.GetStream(r.Stream, p); }, "",
       [](W& w) { WriteStreamItem(w, "file bytes"); }, Stream, "file bytes", "old"},
      {"^PUT_STREAM", [](S& s, I& in, R&, auto& p) { return s.PutStream(in.A, p); }, "T'a-bytes'", NoAnswer,
       None, "", ""},
      {"GET_RUNTIME_INFORMATION",
       [](S& s, I&, R& r, auto& p) { return s.GetRuntimeInformation(r.Text1, r.Text2, p); }, "",
       [](W& w) {
         // Two strings, read into Text1 and Text2 in that order.
         w.WriteString("2.17");
         w.WriteString("LINUX64");
       },
       [](R& r) { return r.Text1 + "|" + r.Text2; }, "2.17|LINUX64", "|"},
      {"UPGRADE_RUNTIME", [](S& s, I& in, R&, auto& p) { return s.UpgradeRuntime("2.18", in.A, p); },
       "S'2.18' T'a-bytes'", NoAnswer, None, "", ""},
      {"IS_PBC_ACTUAL", [](S& s, I&, R& r, auto& p) { return s.IsPbcActual(r.Flag, "demo.lib", "1.0", p); },
       "S'demo.lib' S'1.0'", [](W& w) { w.WriteBoolean(true); },
       [](R& r) { return std::string(r.Flag ? "1" : "0"); }, "1", "0"},
      {"UPGRADE_PBC", [](S& s, I& in, R&, auto& p) { return s.UpgradePbc("demo.lib", "1.0", in.A, p); },
       "S'demo.lib' S'1.0' T'a-bytes'", NoAnswer, None, "", ""},
  };
  return cases;
}

// Members are built in declaration order, so the folders and the fake runtime exist before server_
// is built and are destroyed after it.
class XbrlServerTest : public ::testing::Test {
 protected:
  TClientFolders folders_;
  TFakeRuntime runtime_;
  TtarqXBRLServer server_;
};

TEST_F(XbrlServerTest, TheTableHasEveryCommandOnce) {
  std::map<std::string, int> names;
  for (const TCommandCase& c : CommandCases()) ++names[c.Name];
  // 51 distinct names, each counted once, means the table has 51 entries and no command repeats.
  EXPECT_EQ(names.size(), 51u);
  for (const auto& [name, count] : names) EXPECT_EQ(count, 1) << name;
}

TEST_F(XbrlServerTest, EveryCommandSendsItsItemsAndReadsItsAnswer) {
  for (const TCommandCase& c : CommandCases()) {
    SCOPED_TRACE(c.Name);
    // The handler captures the current case by reference, so each call is answered with that
    // case's scripted items.
    runtime_.SetHandler([&](const TFakeCall&, TtarqWriter& answer, auto&) { c.Answer(answer); });
    TInputs inputs;
    TResults results;
    // server_ and runtime_ are shared by every case, so the count taken before the call checks
    // that each command makes exactly one call.
    const size_t before = runtime_.CallCount();
    EXPECT_TRUE(c.Call(server_, inputs, results, kServerPlace));
    const std::vector<TFakeCall> calls = runtime_.Calls();
    ASSERT_EQ(calls.size(), before + 1);
    const TFakeCall& call = calls.back();
    EXPECT_EQ(call.Command, c.Name);
    const std::string place = "S'" + std::string(kServerPlace) + "'";
    // A command with no items of its own, such as VALIDATE, sends only the place.
    EXPECT_EQ(call.Items, *c.Request ? place + " " + c.Request : place);
    // "^" bodies travel packed in 32 KiB blocks at level 5, others plain.
    if (call.Command.starts_with('^'))
      EXPECT_EQ(call.RawRequest, PackCommandBody(call.PlainRequest));
    else
      EXPECT_EQ(call.RawRequest, call.PlainRequest);
    // Compares the decoded outputs with what the scripted answer should produce.
    EXPECT_EQ(c.Results(results), c.Expected);
  }
}

TEST_F(XbrlServerTest, CommandsThatCannotStartSendNothingAndLeaveTheirDefaults) {
  // The two ways a server refuses to start a command: it is disabled, or it has a fatal error.
  for (const bool fatal : {false, true}) {
    // A fresh local server is made for each mode, so server_ is never disabled and keeps no fatal
    // error.
    TtarqXBRLServer server;
    if (fatal) {
      server.SetFatalError("Ошибка");
      EXPECT_EQ(server.FatalError(), "Ошибка");
    } else {
      server.SetDisabled();
    }
    // Every case must return false without calling out and leave its outputs at the Defaults
    // column.
    for (const TCommandCase& c : CommandCases()) {
      SCOPED_TRACE(std::string(c.Name) + (fatal ? " fatal" : " disabled"));
      runtime_.SetHandler([&](const TFakeCall&, TtarqWriter& answer, auto&) { c.Answer(answer); });
      TInputs inputs;
      TResults results;
      EXPECT_FALSE(c.Call(server, inputs, results, kServerPlace));
      EXPECT_EQ(c.Results(results), c.Defaults);
    }
  }
  // None of the 102 calls (51 commands, two modes) reached the runtime.
  EXPECT_EQ(runtime_.CallCount(), 0u);
}

TEST_F(XbrlServerTest, AnAnswerOfErrorRecordsRaisesForEveryCommand) {
  // The answer holds two error records, each a tagError byte followed by UTF-8 text; the raised
  // message puts "\r\n" before each text.
  runtime_.SetHandler([](const TFakeCall&, TtarqWriter& answer, auto&) {
    answer.Stream().WriteBuffer(&tagError, 1);
    WriteUtf8Text("Модель не найдена", answer.Stream());
    answer.Stream().WriteBuffer(&tagError, 1);
    WriteUtf8Text("второй текст", answer.Stream());
  });
  for (const TCommandCase& c : CommandCases()) {
    SCOPED_TRACE(c.Name);
    TInputs inputs;
    TResults results;
    const std::string name = c.Name;
    if (name == "FILE_EXISTS" || name == "FILE_ATTRIBUTES") {
      // These two turn every failure into their defaults.
      EXPECT_FALSE(c.Call(server_, inputs, results, kServerPlace));
      EXPECT_EQ(c.Results(results), c.Defaults);
      continue;
    }
    // Every other command must raise EPeerError, whatever its result was going to be.
    try {
      (void)c.Call(server_, inputs, results, kServerPlace);
      ADD_FAILURE() << "no exception";
    } catch (const EPeerError& e) {
      EXPECT_EQ(e.Message(), "\r\nМодель не найдена\r\nвторой текст");
    }
  }
  // Error records from the peer raise an exception but do not set a fatal error on the server.
  EXPECT_FALSE(server_.HasFatalError());
}

TEST_F(XbrlServerTest, GetFactsWithoutAStreamInTheAnswerLeavesTheFactsEmpty) {
  // The answer is left empty, with no stream item at all.
  runtime_.SetHandler([](const TFakeCall&, TtarqWriter&, auto&) {});
  TMemoryStream facts;
  TMemoryStream context;
  // With an empty context stream and false, the request items end in S'' T'' B0 after the name,
  // and the facts stay empty rather than failing.
  EXPECT_TRUE(server_.GetFacts(facts, false, context, "morvanel", kServerPlace));
  EXPECT_EQ(facts.Size(), 0);
  EXPECT_EQ(runtime_.Calls().back().Items,
            "S'" + std::string(kServerPlace) + "' S'morvanel' S'' T'' B0");
}

TEST_F(XbrlServerTest, AnswerItemsOfTheWrongKindRaiseTheReadersError) {
  // An integer stands where GetModelId reads a string, so the reader's exception comes through
  // with its own message unchanged.
  runtime_.SetHandler([](const TFakeCall&, TtarqWriter& answer, auto&) { answer.WriteInteger(5); });
  std::string id;
  try {
    (void)server_.GetModelId(id, "F1", "1.0", kServerPlace);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "tarqReader:String espected");
  }
  // The output is still "" after the failed read.
  EXPECT_EQ(id, "");
}

// ---- Places ----------------------------------------------------------------------

TEST(ServerPlaces, SplitIntoAddressAndPath) {
  struct TCase {
    const char* Place;
    const char* Address;
    const char* Path;
  };
  // A place starting with three backslashes names a lock server: the address runs up to the first
  // backslash or slash, and the rest is the path. For example, \\\srv:6603\base\data.xbrldb splits
  // into srv:6603 and base\data.xbrldb. A plain path, a two-backslash share and an empty place
  // have no address, and the whole place is the path.
  const TCase cases[] = {
      {"\\\\\\srv:6603\\base\\data.xbrldb", "srv:6603", "base\\data.xbrldb"},
      {"\\\\\\srv\\base/1027700132195/data.xbrldb", "srv", "base/1027700132195/data.xbrldb"},
      {"\\\\\\srv/base/data.xbrldb", "srv", "base/data.xbrldb"},
      {"\\\\\\srv", "srv", ""},
      {"/home/u/xbrl-reps/data.xbrldb", "", "/home/u/xbrl-reps/data.xbrldb"},
      {"\\\\share\\folder\\data.xbrldb", "", "\\\\share\\folder\\data.xbrldb"},
      {"", "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Place);
    EXPECT_EQ(TtarqXBRLServer::GetServerAddress(c.Place), c.Address);
    EXPECT_EQ(TtarqXBRLServer::GetServerPath(c.Place), c.Path);
    // A place is local exactly when it has no address.
    EXPECT_EQ(TtarqXBRLServer::IsLocalPlace(c.Place), std::string(c.Address).empty());
  }
}

// A lock-server transport that records what reaches it and answers from a
// script; it can also be unreachable.
class TRecordingClient : public TCmdClient {
 public:
  // The base client gets an empty address; each command's address arrives on its writer instead,
  // which SendCommand records.
  explicit TRecordingClient(TtarqXBRLServer& server) : TCmdClient("", &server) {}

  std::unique_ptr<TArgsWriter> NewWriter(const std::string& name) override {
    std::unique_ptr<TArgsWriter> writer = TCmdClient::NewWriter(name);
    // Adding "#" to the writer's name lets the test check that the name alone does not decide
    // packing.
    writer->Name = "#" + name;
    return writer;
  }
  // Records the name, the packing, the address and the item text before it may throw, so even a
  // refused connection shows what was sent.
  std::unique_ptr<TArgsReader> SendCommand(std::unique_ptr<TArgsWriter> writer, bool) override {
    Names.push_back(writer->Name);
    Packed.push_back(writer->Packed());
    Addresses.push_back(writer->Address);
    TMemoryStream& body = writer->FinishBody();
    Items.push_back(testing::DescribeItems(body));
    if (Unreachable) throw Exception("srv:6603 Connection refused");
    TMemoryStream* answer = nullptr;
    // Every command is answered with a single true boolean; the answer is rewound so the reader
    // starts at its first item.
    std::unique_ptr<TArgsReader> reader = NewAnswerReader(false, answer);
    TtarqWriter(*answer).WriteBoolean(true);
    answer->SetPosition(0);
    return reader;
  }

  // When set, SendCommand throws the transport's connection error after recording the command.
  bool Unreachable = false;
  std::vector<std::string> Names, Addresses, Items;
  std::vector<bool> Packed;
};

TEST_F(XbrlServerTest, ALockServerPlaceGoesToItsAddressWithThePathAlone) {
  TRecordingClient* remote = nullptr;
  TServerOptions options;
  // The server takes ownership of the client; remote keeps a raw pointer that stays valid as long
  // as the server lives.
  options.MakeRemoteClient = [&](TtarqXBRLServer& server) {
    auto client = std::make_unique<TRecordingClient>(server);
    remote = client.get();
    return client;
  };
  TtarqXBRLServer server(options);
  bool exists = false;
  EXPECT_TRUE(server.FileExists(exists, "\\\\\\srv:6603\\base\\data.xbrldb"));
  EXPECT_TRUE(exists);
  ASSERT_NE(remote, nullptr);
  EXPECT_EQ(remote->Names.back(), "#FILE_EXISTS");
  // The address and path are split as in ServerPlaces, and only the path, not the whole place,
  // travels as the item.
  EXPECT_EQ(remote->Addresses.back(), "srv:6603");
  EXPECT_EQ(remote->Items.back(), "S'base\\data.xbrldb'");
  // FILE_EXISTS has no "^", so its body is not packed.
  EXPECT_FALSE(remote->Packed.back());
  // The transport's own name does not change how the body travels.
  std::unique_ptr<TArgsWriter> writer;
  // Packing follows the "^" of the command name even though the writer's name now starts with "#".
  ASSERT_TRUE(server.NewCommand("\\\\\\srv:6603\\f.xml", "^GET_STREAM", writer));
  EXPECT_EQ(writer->Name, "#^GET_STREAM");
  EXPECT_TRUE(writer->Packed());
  // A local place on the same server object still goes to the runtime.
  runtime_.SetHandler([](const TFakeCall&, TtarqWriter& answer, auto&) { answer.WriteBoolean(true); });
  EXPECT_TRUE(server.FileExists(exists, kServerPlace));
  EXPECT_EQ(runtime_.Calls().back().Items, "S'" + std::string(kServerPlace) + "'");
  // The remote client still saw only one command, so the local place did not go there.
  EXPECT_EQ(remote->Names.size(), 1u);

  // An unreachable server: FILE_EXISTS answers false instead of raising,
  // other commands raise the transport's error.
  remote->Unreachable = true;
  // exists is set to true first so the test can see FILE_EXISTS set it back to false.
  exists = true;
  EXPECT_FALSE(server.FileExists(exists, "\\\\\\srv:6603\\base\\data.xbrldb"));
  EXPECT_FALSE(exists);
  TStringList locks;
  // GetLocks raises the transport's error instead of returning false.
  EXPECT_THROW(server.GetLocks(locks, "\\\\\\srv:6603\\base\\data.xbrldb"), Exception);
}

TEST_F(XbrlServerTest, ALockServerPlaceWithoutATransportRaises) {
  TStringList locks;
  // server_ was built without MakeRemoteClient, so a lock-server place raises and nothing reaches
  // the runtime.
  EXPECT_THROW(server_.GetLocks(locks, "\\\\\\srv\\base\\data.xbrldb"), Exception);
  EXPECT_EQ(runtime_.CallCount(), 0u);
}

// ---- Files -----------------------------------------------------------------------

TEST_F(XbrlServerTest, GetStreamToFileLeavesTheTargetHoldingExactlyTheAnswer) {
  // Only ^GET_STREAM is answered; other commands get an empty answer.
  runtime_.SetHandler([](const TFakeCall& call, TtarqWriter& answer, auto&) {
    if (call.Command == "^GET_STREAM") WriteStreamItem(answer, "short");
  });
  const std::string target = folders_ / "target.xml";
  // The old content is longer than the answer, so reading back exactly "short" shows the file was
  // truncated and not just overwritten from its start.
  testing::WriteFile(target, "a much longer old content");
  std::string fileName;
  EXPECT_TRUE(server_.GetStreamToFile(fileName, target, "/data/report.xml"));
  EXPECT_EQ(fileName, target);
  EXPECT_EQ(testing::ReadFile(target), "short");

  // Without a target: a new file in the local data folder with the
  // extension of the file fetched.
  EXPECT_TRUE(server_.GetStreamToFile(fileName, "", "/data/report.xml"));
  // With no target, the file is created under local/tarqXbrlServer in the client folders and keeps
  // the .xml extension of /data/report.xml.
  EXPECT_TRUE(fileName.starts_with(folders_ / "local/tarqXbrlServer/")) << fileName;
  EXPECT_TRUE(fileName.ends_with(".xml")) << fileName;
  EXPECT_EQ(testing::ReadFile(fileName), "short");
}

TEST_F(XbrlServerTest, GetBackupToFileMakesAZipFileAndTakesAnEmptyAnswer) {
  // Every call is answered with an empty stream item.
  runtime_.SetHandler([](const TFakeCall&, TtarqWriter& answer, auto&) { WriteStreamItem(answer, ""); });
  const std::string target = folders_ / "old.zip";
  testing::WriteFile(target, "old archive");
  std::string fileName;
  EXPECT_TRUE(server_.GetBackupToFile(fileName, target, "b1", kServerPlace));
  // An empty answer still replaces the old archive, leaving an empty file.
  EXPECT_EQ(testing::ReadFile(target), "");
  EXPECT_EQ(runtime_.Calls().back().Items, "S'" + std::string(kServerPlace) + "' S'b1'");

  // Even with no target and an empty backup name, a new .zip file is created.
  EXPECT_TRUE(server_.GetBackupToFile(fileName, "", "", kServerPlace));
  EXPECT_TRUE(fileName.ends_with(".zip")) << fileName;
  EXPECT_TRUE(testing::PathExists(fileName));
}

TEST_F(XbrlServerTest, PutFileSendsTheLocalFileAndNothingWhenItIsMissing) {
  const std::string local = folders_ / "local.txt";
  testing::WriteFile(local, "local bytes");
  // PutFile sends the file's bytes with ^PUT_STREAM, the remote path coming first as
  // S'/data/copy.txt'.
  EXPECT_TRUE(server_.PutFile(local, "/data/copy.txt"));
  ASSERT_EQ(runtime_.CallCount(), 1u);
  EXPECT_EQ(runtime_.Calls().back().Command, "^PUT_STREAM");
  EXPECT_EQ(runtime_.Calls().back().Items, "S'/data/copy.txt' T'local bytes'");

  // A missing local file makes PutFile return false without calling the runtime, so the count
  // stays at 1.
  EXPECT_FALSE(server_.PutFile(folders_ / "missing.txt", "/data/copy.txt"));
  EXPECT_EQ(runtime_.CallCount(), 1u);
}

}  // namespace
}  // namespace tarq
