// What the end-to-end tests of the command path share across transports:
// a model and its save, the files of a place and the taxonomy library round
// trips, the commands of calculation, tests, validation and the taxonomy's
// texts, which a runtime may not know (it then answers with an error after
// the question), the question a runtime's error asks, and a data file held
// by another program.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/stringlist.h"
#include "runtime/xbrlserver.h"
#include "tests/runtime/e2esamples.h"
#include "tests/runtime/questionscript.h"
#include "tests/runtime/sqlitehold.h"

namespace tarq::testing {

// A model sent up and found again by its id, then a save of company's name:
// the start, then its one and last block, read back in the place's instance.
inline void ExpectModelAndSave(TtarqXBRLServer& s, const std::string& place,
                               const std::string& company) {
  std::string id = "old";
  ASSERT_TRUE(s.GetModelId(id, "F1", "1.0", place));
  EXPECT_EQ(id, "");
  TStringList variables;
  variables.Add("refPeriodEnd=2024-12-31");
  TMemoryStream model;
  Fill(model, kModel);
  ASSERT_TRUE(s.PutModelStream(id, "F1", "1.0", variables, model, place));
  EXPECT_NE(id, "");
  std::string again;
  ASSERT_TRUE(s.GetModelId(again, "F1", "1.0", place));
  EXPECT_EQ(again, id);

  int32_t token = 0;
  ASSERT_TRUE(s.DeleteModelFacts(token, "F1", nullptr, false, place));
  EXPECT_NE(token, 0);
  TMemoryStream block;
  Fill(block, Instance(company));
  ASSERT_TRUE(s.PutModelFacts("F1", block, token, true, place));
  TMemoryStream xbrl;
  ASSERT_TRUE(s.GetXbrl(xbrl, "F1", nullptr, place));
  EXPECT_NE(Text(xbrl).find(company), std::string::npos) << Text(xbrl);
}

// The facts of the company's name read and written back; the place's log
// then holds logged.
inline void ExpectFactsWrittenBack(TtarqXBRLServer& s, const std::string& place,
                                   const std::string& company, const std::string& logged) {
  TMemoryStream facts, noContext;
  ASSERT_TRUE(s.GetFacts(facts, false, noContext, "dem:CompanyName", place));
  EXPECT_NE(Text(facts).find(company), std::string::npos);
  ASSERT_TRUE(s.SetFacts(facts, place));
  TStringList lines;
  ASSERT_TRUE(s.GetLogs(lines, 0x20, 0, place));
  EXPECT_TRUE(HoldsPart(lines, logged)) << lines.Text();
}

// A file beside a place written, found, described, read back whole (also
// into a local file), then a local file sent up beside it, and the first
// deleted. fileOf names a file beside the place; localFile is a scratch file.
inline void ExpectFileRoundTrips(TtarqXBRLServer& s,
                                 const std::function<std::string(const std::string&)>& fileOf,
                                 const std::string& localFile) {
  const std::string file = fileOf("report.txt");
  TMemoryStream content, back;
  Fill(content, "Отчёт\r\n" + std::string(300000, 'x'));
  ASSERT_TRUE(s.PutStream(content, file));
  bool exists = false;
  ASSERT_TRUE(s.FileExists(exists, file));
  EXPECT_TRUE(exists);
  TDateTime date = 0;
  int32_t size = 0;
  ASSERT_TRUE(s.FileAttributes(date, size, file));
  EXPECT_GT(date, 40000);
  EXPECT_EQ(size, content.Size());
  ASSERT_TRUE(s.GetStream(back, file));
  EXPECT_TRUE(Text(back) == Text(content));

  std::string fetched;
  ASSERT_TRUE(s.GetStreamToFile(fetched, "", file));
  EXPECT_TRUE(fetched.ends_with(".txt"));
  TMemoryStream local;
  local.LoadFromFile(fetched);
  EXPECT_TRUE(Text(local) == Text(content));
  Fill(local, "local bytes");
  local.SaveToFile(localFile);
  ASSERT_TRUE(s.PutFile(localFile, fileOf("copy.bin")));
  ASSERT_TRUE(s.GetStream(back, fileOf("copy.bin")));
  EXPECT_EQ(Text(back), "local bytes");

  ASSERT_TRUE(s.DeleteFile(file));
  ASSERT_TRUE(s.FileExists(exists, file));
  EXPECT_FALSE(exists);
}

// The runtime tells its version and platform and takes (without running it)
// a runtime container; a taxonomy library is missing until it is uploaded
// for its version.
inline void ExpectRuntimeAndLibrary(TtarqXBRLServer& s, const std::string& place) {
  std::string version, platform;
  ASSERT_TRUE(s.GetRuntimeInformation(version, platform, place));
  EXPECT_FALSE(version.empty());
  EXPECT_FALSE(platform.empty());
  TMemoryStream container;
  Fill(container, "not to be run");
  EXPECT_TRUE(s.UpgradeRuntime("99.0", container, place));

  bool actual = true;
  ASSERT_TRUE(s.IsPbcActual(actual, "demo.lib", "1.0", place));
  EXPECT_FALSE(actual);
  TMemoryStream library;
  Fill(library, "library text");
  ASSERT_TRUE(s.UpgradePbc("demo.lib", "1.0", library, place));
  ASSERT_TRUE(s.IsPbcActual(actual, "demo.lib", "1.0", place));
  EXPECT_TRUE(actual);
  ASSERT_TRUE(s.IsPbcActual(actual, "demo.lib", "1.1", place));
  EXPECT_FALSE(actual);
}

// The arguments and results of the commands below; they must outlive them.
struct TJobCommandArgs {
  TMemoryStream A, B, C;
  TStringList List;
  std::string Text;
  int32_t N1 = 0, N2 = 0;
};

using TNamedCommands = std::vector<std::pair<const char*, std::function<bool()>>>;

inline TNamedCommands JobAndTextCommands(TtarqXBRLServer& s, const std::string& place,
                                         TJobCommandArgs& a) {
  return {
      {"ASSERTION_DETAILS", [&] { return s.AssertionDetails(a.Text, "A1", place); }},
      {"CONCEPT_LABEL", [&] { return s.ConceptLabel(a.Text, "dem:Revenue", place); }},
      {"CALCULATE2", [&] { return s.Calculate2(a.N1, "F1", a.A, a.B, 2, place); }},
      {"CALCULATE3", [&] { return s.Calculate3(a.N1, "F1", a.A, a.B, 2, a.C, place); }},
      {"GET_CALC_PROGRESS", [&] { return s.GetCalcProgress(a.N1, a.N2, a.Text, a.A, 1, place); }},
      {"RUN_CALC_TESTS", [&] { return s.RunCalcTests(a.N1, a.A, place); }},
      {"RUN_CALC_TESTS2", [&] { return s.RunCalcTests2(a.N1, a.A, a.B, place); }},
      {"GET_CALC_TESTS_PROGRESS", [&] { return s.GetCalcTestsProgress(a.List, 1, place); }},
      {"CANCEL_CALC_TESTS", [&] { return s.CancelCalcTests(1, place); }},
      {"RUN_TESTS", [&] { return s.RunTests(a.N1, "#A1", 5, 120, "demo.lib", place); }},
      {"GET_TESTS_PROGRESS", [&] { return s.GetTestsProgress(a.List, 1, place); }},
      {"CANCEL_TESTS", [&] { return s.CancelTests(1, place); }},
      {"VALIDATE", [&] { return s.Validate(a.List, place); }},
      {"TEST_FORMULA", [&] { return s.TestFormula(a.Text, "1 gt 0", place); }},
      {"GET_ROLES", [&] { return s.GetRoles(a.List, place); }},
      {"GET_PERIODS", [&] { return s.GetPeriods(a.List, "F1", a.List, place); }},
      {"LIST_TAXIS_MEMBERS",
       [&] { return s.ListTaxisMembers(a.List, "dem:Axis", "", a.List, place); }},
      {"^GET_OUT_XBRL", [&] { return s.GetOutXbrl(a.A, nullptr, false, false, "s.xsd", place); }},
  };
}

// Each command either answers without a question, or raises EPeerError
// after exactly one question with caption whose text is questionText of
// the error's message.
inline void ExpectAnsweredOrAsked(const TNamedCommands& commands, const TQuestionScript& questions,
                                  const std::string& caption,
                                  const std::function<std::string(const std::string&)>& questionText) {
  for (const auto& [name, run] : commands) {
    SCOPED_TRACE(name);
    const size_t asked = questions.Asked().size();
    try {
      EXPECT_TRUE(run());
      EXPECT_EQ(questions.Asked().size(), asked);
    } catch (const EPeerError& e) {
      ASSERT_EQ(questions.Asked().size(), asked + 1);
      EXPECT_EQ(questions.Asked().back().Caption, caption);
      EXPECT_EQ(questions.Asked().back().Text, questionText(e.Message()));
    }
  }
}

// The question a runtime's error asks: the error's text without the line
// break it starts with, and whether to stop the program.
inline std::string RuntimeErrorQuestion(const std::string& error) {
  EXPECT_TRUE(error.starts_with("\r\n")) << error;
  return error.substr(std::min<size_t>(error.size(), 2)) + "\r\nПрервать работу программы ?";
}

// The job and text commands sent to a runtime (in the process or behind the
// proxy), each answered or refused after the runtime's question, and the
// server not stopped.
inline void ExpectJobCommandsReachTheRuntime(TtarqXBRLServer& s, const TQuestionScript& questions,
                                             const std::string& place) {
  TJobCommandArgs args;
  ExpectAnsweredOrAsked(JobAndTextCommands(s, place, args), questions, "Ошибка XBRL-библиотеки",
                        RuntimeErrorQuestion);
  EXPECT_FALSE(s.HasFatalError());
}

// A command on a file that is no data file: the runtime's error reaches the
// caller after one question, and names the file; error gets its text.
inline void ExpectRuntimeErrorAsked(TtarqXBRLServer& s, const TQuestionScript& questions,
                                    const std::string& notData, std::string& error) {
  TStringList locks;
  try {
    (void)s.GetLocks(locks, notData);
    ADD_FAILURE() << "no exception";
  } catch (const EPeerError& e) {
    error = e.Message();
  }
  ASSERT_EQ(questions.Asked().size(), 1u);
  EXPECT_EQ(questions.Asked()[0].Caption, "Ошибка XBRL-библиотеки");
  EXPECT_EQ(questions.Asked()[0].Text, RuntimeErrorQuestion(error));
  EXPECT_NE(error.find(notData), std::string::npos) << error;
}

// Another program holds the data file of place (which exists): the command
// ends silently, without a question or the fatal state, and runs once the
// file is free.
inline void ExpectBusyDataFileAbortsSilently(TtarqXBRLServer& s, const TQuestionScript& questions,
                                             const std::string& place) {
  {
    TSqliteHold hold(place, {"BEGIN EXCLUSIVE"});
    ASSERT_TRUE(hold.Held());
    try {
      (void)s.SetInstanceInfo("F1", "user", "joe", place);
      ADD_FAILURE() << "no exception";
    } catch (const ERuntimeAbort& e) {
      EXPECT_TRUE(IsBusyDatabaseText(e.Message())) << e.Message();
    }
  }
  EXPECT_TRUE(questions.Asked().empty());
  EXPECT_FALSE(s.HasFatalError());
  EXPECT_TRUE(s.SetInstanceInfo("F1", "user", "joe", place));
}

}  // namespace tarq::testing
