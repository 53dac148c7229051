/*
 * Tests TStructure, which loads structure.xml from a configuration folder and answers accessors
 * for file names, models, menus and periods from its current OGRN, period caption and data path.
 * THookLog turns every hook call the structure makes into one line, so tests can assert the exact
 * order of a reconnect: before-change handlers, freeing relations, a pause, freeing and starting
 * the facade, then change handlers. StructureTest loads a fresh structure per test, from the demo
 * folder or from XML written into a scratch folder, and LockServerTest adds hooks for the
 * lock-server check and the yes/no question. Other tests cover folder discovery, malformed files,
 * OGRN checks, dictionary overlay and the process-wide instance.
 */
#include "runtime/structure.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/hashtree.h"
#include "core/virtfilesystem.h"
#include "platform/exceptions.h"
#include "platform/stringlist.h"
#include "platform/sysutils.h"
#include "runtime/datapath.h"
#include "runtime/ogrn.h"
#include "tests/core/scratchfolder.h"
#include "tests/runtime/configfolder.h"
#include "tests/runtime/samplereport.h"

namespace tarq {
namespace {

using testing::kAnnual;
using testing::kQuarter;

using testing::DemoFolder;
using testing::ScratchFolder;
using testing::WriteFile;

// A 13-digit OGRN, one of the two lengths SetOgrn accepts.
const char* const kStructureOgrn = "1234567890123";

// Every hook call, in order, as one line each.
class THookLog {
 public:
  // Each hook only appends its own line, so the line order is the order the structure called them,
  // e.g. "pause 100" for a 100 ms pause; the lambdas capture this, so the log must outlive any
  // structure using these hooks.
  TStructureHooks Hooks() {
    TStructureHooks hooks;
    hooks.FreeRelationsThread = [this] { Add("relations"); };
    hooks.FreeFacade = [this] { Add("free facade"); };
    hooks.StartFacade = [this] { Add("start facade"); };
    hooks.Pause = [this](int ms) { Add("pause " + IntToStr(ms)); };
    hooks.ReleaseRuntimeInstance = [this] { Add("release instance"); };
    return hooks;
  }
  void Add(const std::string& line) { lines.push_back(line); }
  // Returns the lines gathered so far and leaves the log empty, so each check sees only the calls
  // since the previous Take.
  std::vector<std::string> Take() { return std::exchange(lines, {}); }

  std::vector<std::string> lines;
};

class StructureTest : public ::testing::Test {
 protected:
  // The virtual file system is created before any structure loads; form files are later checked
  // through VirtFileSystem().
  void SetUp() override {
    CreateVirtFileSystem();
    ASSERT_FALSE(scratch_.Path().empty());
  }

  // The configuration of a folder, found through an absolute argument.
  std::unique_ptr<TStructure> Load(const std::string& folder) {
    // Hooks are set right after construction, so every later setter call lands in log_.
    auto structure = std::make_unique<TStructure>(testing::ConfigurationOptions(folder, scratch_));
    structure->SetHooks(log_.Hooks());
    return structure;
  }

  std::unique_ptr<TStructure> LoadDemo() { return Load(DemoFolder()); }

  // A configuration of its own in a folder of the scratch folder.
  std::unique_ptr<TStructure> LoadText(const std::string& xml, const std::string& name = "conf") {
    // The result of mkdir is not checked, so calling again with the same name reuses the folder
    // and overwrites structure.xml.
    const std::string folder = scratch_ / name;
    mkdir(folder.c_str(), 0700);
    WriteFile(folder + "/structure.xml", xml);
    return Load(folder);
  }

  ScratchFolder scratch_;
  THookLog log_;
};

// The name labels a failed comparison in ExpectCases, so a mismatch says which accessor was wrong.
struct TCase {
  std::string name;
  std::string actual;
  std::string expected;
};

void ExpectCases(const std::vector<TCase>& cases) {
  for (const TCase& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST_F(StructureTest, DemoAnswersEveryAccessorForTheAnnualPeriod) {
  auto s = LoadDemo();
  const std::string demo = DemoFolder();
  EXPECT_EQ(s->Folder(), demo);
  EXPECT_FALSE(s->ConfiguratorMode());
  EXPECT_EQ(s->StatusText(), "Конфигурация загружена");
  // Before any setter the data path is the default root.
  EXPECT_EQ(s->DataPath(), DefaultDataPath());

  s->SetOgrn(kStructureOgrn);
  s->SetPeriodCaption(kAnnual);
  s->SetDataPath("/srv/reps");
  // The data place is built as root, OGRN, period value and kind, each one folder level.
  const std::string place = "/srv/reps/1234567890123/31.12.2024/annual/";

  TModelInfo bal, pnl, rcv, fin;
  s->GetModelInfo("BAL", bal);
  s->GetModelInfo("PNL", pnl);
  s->GetModelInfo("RCV", rcv);
  s->GetModelInfo("FIN", fin);
  // Both nodes are asserted present before their attributes and children are read below.
  TXmlNode destination = s->GetDestination();
  ASSERT_TRUE(destination);
  TXmlNode menu = s->GetMenu();
  ASSERT_TRUE(menu);

  // Elements missing from the configuration come back as empty strings; user preference files sit
  // under root/preferences named by the prefix, while model settings and dictionaries come from
  // the configuration folder.
  ExpectCases({
      {"prefix", s->GetPrefix(), "demo"},
      {"program name", s->GetProgramName(), "Демо-отчетность малого предприятия"},
      {"program icon", s->GetProgramIcon(), ""},
      {"kind", s->GetKind(), "annual"},
      {"library", s->GetLibrary(), "demo.lib"},
      {"add library", s->GetAddLibrary(), ""},
      {"schema", s->GetSchema(), "http://www.tarq.example/xbrl/demo/2024/demo-annual.xsd"},
      {"entry point", s->GetEntryPoint(), "demo_annual"},
      {"company name concept", s->GetCompanyNameConcept(), "dem:CompanyName"},
      {"tests statistics", s->GetTestsStatistics(), ""},
      {"target library", s->GetTargetLibName(), "demo.plib"},
      {"least lock-server version", s->GetMinLocksVersion(), "3.2"},
      {"version url", s->GetVersionUrl(), ""},
      {"download url", s->GetDownloadUrl(), ""},
      {"local file name", s->GetLocalFileName(), ""},
      {"last version", s->GetLastVersionId(), "1.1"},
      {"last version date", s->GetLastVersionDate(), "20.01.2025"},
      {"support url", s->GetSupportUrl(), ""},
      {"two signs", s->HasTwoSigns() ? "yes" : "no", "no"},
      {"xbrl file template", destination.GetAttribute("xbrlFile"),
       "XBRL_{entryPoint}_{ogrn}_{sPeriod}.xml"},
      {"package file template", destination.GetAttribute("packetFile"),
       "{entryPoint}_{ogrn}_{sPeriod}.zip"},
      {"data place", s->GetDataFileName(), place + "data.xbrldb"},
      {"protocol", s->GetProtocolFileName(), place + "protocol.html"},
      {"preferences", s->GetPreferencesFolder(), "/srv/reps/preferences"},
      {"user settings", s->GetUserSettingsFileName(), "/srv/reps/preferences/demo.ini"},
      {"user dicts", s->GetUserDictsFileName(), "/srv/reps/preferences/demo.dicts"},
      {"user fdicts", s->GetUserFDictsFileName(), "/srv/reps/preferences/demo.fdicts"},
      {"options", s->GetOptionsFileName(), "/srv/reps/preferences/demo.xmlp"},
      {"server options", s->GetServerOptionsFileName(), "/srv/reps/preferences/demo.xmlp"},
      {"model settings", s->GetModelSettingsFileName(), demo + "/demo.ini"},
      {"dicts", s->GetDictsFileName(), demo + "/demo.dicts"},
      {"fdicts", s->GetFDictsFileName(), demo + "/demo.fdicts"},
      {"entity", s->GetEntityIdentifier(), "http://www.regulator.example/ogrn#1234567890123"},
      {"period value", s->GetPeriodValue(), "31.12.2024"},
      {"value of the other period", s->GetPeriodValue(kQuarter), "31.03.2025"},
      {"value of a date caption", s->GetPeriodValue("30.06.2026"), "30.06.2026"},
      {"value of an unknown caption", s->GetPeriodValue("полугодие"), ""},
      {"value of an impossible date", s->GetPeriodValue("31.04.2026"), ""},
      {"reporting date", s->GetRefPeriodEnd(), "2024-12-31"},
      {"transfer period", s->GetTransferPeriod("Годовая отчетность за 2024 год"), "31.12.2024"},
      {"menu set", s->GetMenuSet().GetAttribute("id"), "1"},
      {"transfer set", s->GetTransferSet().GetAttribute("id"), "1"},
      {"menu", menu.Name(), "menu"},
      {"first menu folder", menu.ChildElements().at(0).GetAttribute("caption"),
       "Годовая бухгалтерская отчетность"},
      // Both separators of the configuration make native paths.
      {"BAL form file", bal.XmlmFile, demo + "/forms/bal.xmlm"},
      {"BAL node", bal.NodeName, "page"},
      {"BAL caption", bal.Caption, "Бухгалтерский баланс"},
      {"PNL form file", pnl.XmlmFile, demo + "/forms/pnl.xmlm"},
      {"RCV form file", rcv.XmlmFile, demo + "/forms/rcv.xmlm"},
      {"RCV key axis", rcv.KeyTaxis, "dem:CounterpartyAxis"},
      {"RCV description", rcv.Description, "Дебиторы с суммами и сроками погашения"},
      {"RCV node", rcv.NodeName, "form"},
      {"RCV import file", rcv.ImportXmlmFile, ""},
      {"FIN key", fin.Key, "FIN"},
      {"FIN form file", fin.XmlmFile, ""},
      {"FIN node", fin.NodeName, "form"},
  });
  // FIN has no form file, so only the three models that name one are checked to exist in the
  // virtual file system.
  for (const TModelInfo* info : {&bal, &pnl, &rcv}) {
    EXPECT_TRUE(VirtFileSystem().FileExists(info->XmlmFile)) << info->XmlmFile;
  }

  TStringList captions;
  // Captions come in the configuration's order: annual, then quarter.
  s->GetPeriodCaptions(captions);
  ASSERT_EQ(captions.Count(), 2);
  EXPECT_EQ(captions[0], kAnnual);
  EXPECT_EQ(captions[1], kQuarter);

  // The owner name is only checked to contain a slash and be longer than one character.
  const std::string owner = s->GetOwnerName();
  EXPECT_NE(owner.find('/'), std::string::npos);
  EXPECT_GT(owner.size(), 1u);
}

TEST_F(StructureTest, DemoQuarterTakesItsSetValuesAndItsOwnModels) {
  auto s = LoadDemo();
  // The 15-digit form is accepted as well as the 13-digit one.
  s->SetOgrn("123456789012345");
  s->SetPeriodCaption(kQuarter);
  s->SetDataPath("/srv/reps");

  TModelInfo rcv;
  // Fields are preset to show that GetModelInfo empties them when the model is not in the current
  // set instead of leaving old values.
  rcv.Key = "stale";
  rcv.XmlmFile = "stale";
  s->GetModelInfo("RCV", rcv);
  TModelInfo bal;
  s->GetModelInfo("BAL", bal);

  // With set 2 selected, kind, schema and entry point come from the set, while the library, absent
  // there, falls back to the root element.
  ExpectCases({
      {"menu set", s->GetMenuSet().GetAttribute("id"), "2"},
      {"kind from the set", s->GetKind(), "quarter"},
      {"schema from the set", s->GetSchema(), "http://www.tarq.example/xbrl/demo/2025/demo-quarter.xsd"},
      {"entry point from the set", s->GetEntryPoint(), "demo_quarter"},
      {"library from the root", s->GetLibrary(), "demo.lib"},
      {"data place", s->GetDataFileName(),
       "/srv/reps/123456789012345/31.03.2025/quarter/data.xbrldb"},
      {"reporting date", s->GetRefPeriodEnd(), "2025-03-31"},
      {"transfer source", s->GetTransferPeriod("Годовая отчетность за 2024 год"), "31.12.2024"},
      {"unknown transfer source", s->GetTransferPeriod("нет такого"), "31.03.2025"},
      {"model outside the set", rcv.Key + rcv.XmlmFile + rcv.NodeName, ""},
      {"page of the set", bal.XmlmFile, DemoFolder() + "/forms/bal.xmlm"},
  });
  // Model lookup covers only the current set, so RCV is not found under the quarter.
  EXPECT_FALSE(s->FindModelNode("RCV"));
}

// The form files of the demo name only concepts and assertions its library
// declares, and the list of the balance sheet has its dictionary section.
TEST_F(StructureTest, DemoFormsUseTheDemoLibrary) {
  auto s = LoadDemo();
  // The library text is searched below for "[concept name]" and "[assertion name]" markers, the
  // fdicts text for "[list]" sections.
  const auto library = testing::ReadFile(DemoFolder() + "/" + s->GetLibrary());
  ASSERT_TRUE(library);
  const auto fdicts = testing::ReadFile(s->GetFDictsFileName());
  ASSERT_TRUE(fdicts);

  std::set<std::string> files;
  // Walking the menu sets of both periods gathers every element with an xmlm attribute; the set
  // keeps distinct files, three in all.
  for (const char* caption : {kAnnual, kQuarter}) {
    s->SetPeriodCaption(caption);
    for (const TXmlNode& node : s->GetMenuSet().SelectNodes(".//*[@xmlm]")) {
      TModelInfo info;
      s->GetModelInfo(node.GetAttribute("key"), info);
      files.insert(info.XmlmFile);
    }
  }
  ASSERT_EQ(files.size(), 3u);
  bool openAxis = false;
  for (const std::string& file : files) {
    TXmlDocument form;
    form.LoadFromFile(file);
    ASSERT_EQ(form.DocumentElement().Name(), "fastgrid") << file;
    // For every cell, a concept must be declared in the library, a formula must be an assertion
    // there, and a list must exist both among the form's lists and as a section of the fdicts
    // file.
    for (const TXmlNode& cell : form.SelectNodes("/fastgrid/cells/cell")) {
      const std::string conceptName = cell.GetAttribute("concept");
      if (!conceptName.empty()) {
        EXPECT_NE(library->find("[concept " + conceptName + "]"), std::string::npos) << conceptName;
      }
      const std::string formula = cell.GetAttribute("formula");
      if (!formula.empty()) {
        EXPECT_NE(library->find("[assertion " + formula + "]"), std::string::npos) << formula;
      }
      const std::string list = cell.GetAttribute("list");
      if (!list.empty()) {
        EXPECT_TRUE(form.SelectSingleNode("/fastgrid/lists/list[@id='" + list + "']")) << list;
        EXPECT_NE(fdicts->find("[" + list + "]"), std::string::npos) << list;
      }
      // At least one cell across the forms must carry taxis_1, so an open axis is covered.
      if (cell.HasAttribute("taxis_1")) openAxis = true;
    }
  }
  EXPECT_TRUE(openAxis);
}

TEST_F(StructureTest, ChangeEventsFollowTheContextOnceItIsComplete) {
  auto s = LoadDemo();
  std::vector<TObject*> senders;
  // Before-change handlers see the old context and change handlers the new one; senders records
  // the argument each handler received.
  s->AddBeforeChange([&](TObject* sender) {
    log_.Add("before: " + s->Ogrn() + "|" + s->PeriodCaption() + "|" + s->DataPath());
    senders.push_back(sender);
  });
  s->AddChange([&](TObject* sender) {
    log_.Add("change 1: " + s->Ogrn() + "|" + s->PeriodCaption() + "|" + s->DataPath());
    senders.push_back(sender);
  });
  s->AddChange([&](TObject*) { log_.Add("change 2"); });
  const std::string home = DefaultDataPath();

  // No period yet: the before-change handlers run, nothing reconnects.
  s->SetOgrn(kStructureOgrn);
  // With only the OGRN set, before-change runs, relations are freed and a 100 ms pause follows,
  // but without a period the context is incomplete, so the facade is neither freed nor started and
  // no change handler runs.
  EXPECT_EQ(log_.Take(), (std::vector<std::string>{"before: ||" + home, "relations", "pause 100"}));

  // The default data root completes the context.
  s->SetPeriodCaption(kAnnual);
  // The period completes the context because the data path already defaults, so the facade is
  // freed, relations freed again, the facade started, then change handlers in the order they were
  // added.
  EXPECT_EQ(log_.Take(), (std::vector<std::string>{
                             "before: 1234567890123||" + home,
                             "relations",
                             "pause 100",
                             "free facade",
                             "relations",
                             "start facade",
                             "change 1: 1234567890123|2024 год|" + home,
                             "change 2",
                         }));

  // Setting values equal to the current ones logs nothing at all, not even before-change.
  s->SetDataPath(home);
  s->SetOgrn(kStructureOgrn);
  s->SetPeriodCaption(kAnnual);
  EXPECT_TRUE(log_.Take().empty());

  s->SetDataPath("/srv/reps");
  EXPECT_EQ(log_.Take(), (std::vector<std::string>{
                             "before: 1234567890123|2024 год|" + home,
                             "relations",
                             "pause 100",
                             "free facade",
                             "relations",
                             "start facade",
                             "change 1: 1234567890123|2024 год|/srv/reps",
                             "change 2",
                         }));
  // Before-change handlers always got nullptr and the first change handler the structure itself;
  // the order follows the setters: before, before, change, before, change.
  EXPECT_EQ(senders, (std::vector<TObject*>{nullptr, nullptr, s.get(), nullptr, s.get()}));
}

TEST_F(StructureTest, NoReconnectWhileTheOrganisationIsMissing) {
  auto s = LoadDemo();
  int changes = 0;
  s->AddChange([&](TObject*) { ++changes; });
  s->SetPeriodCaption(kAnnual);
  s->SetDataPath("/srv/reps");
  // Without an OGRN even an explicit Reconnect neither starts the facade nor raises change events.
  s->Reconnect();
  EXPECT_EQ(changes, 0);
  for (const std::string& line : log_.Take()) EXPECT_NE(line, "start facade");

  s->SetOgrn(kStructureOgrn);
  // The OGRN was the last missing piece, so setting it gives the first change event.
  EXPECT_EQ(changes, 1);
  // Clearing the organisation is a change, but not a complete context.
  s->SetOgrn("");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(s->Ogrn(), "");
}

TEST_F(StructureTest, OgrnMustBeThirteenOrFifteenDigits) {
  auto s = LoadDemo();
  s->SetOgrn(kStructureOgrn);
  // Take drops the log of the valid OGRN set above, so the final check covers only the refused
  // attempts.
  log_.Take();
  // Each entry fails on length or on a character other than an ASCII digit; path-like strings are
  // refused like any other, and digits of another script do not count.
  const std::vector<std::string> refused = {
      "123456789012",        // 12
      "12345678901234",      // 14
      "1234567890123456",    // 16
      "12345678901a3",       // a letter
      " 234567890123",       // a blank
      "../../../etc/x",      // a path of 14 characters
      "..\\..\\..\\etc",     // 13 characters
      "١٢٣٤٥٦٧٨٩٠١٢٣",       // digits of another script
  };
  for (const std::string& ogrn : refused) {
    EXPECT_FALSE(IsValidOgrn(ogrn)) << ogrn;
    // SetOgrn throws the same message for each refused value, and IsValidOgrn agrees with it.
    try {
      s->SetOgrn(ogrn);
      ADD_FAILURE() << "accepted " << ogrn;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(),
                "Поле ОГРН/ОГРНИП должно быть числовым и иметь длину 13 или 15 знаков.");
    }
  }
  // Refused values leave the OGRN unchanged and make no hook calls.
  EXPECT_EQ(s->Ogrn(), kStructureOgrn);
  EXPECT_TRUE(log_.Take().empty());

  s->SetOgrn("123456789012345");
  EXPECT_EQ(s->Ogrn(), "123456789012345");
}

class LockServerTest : public StructureTest {
 protected:
  // A data path of this shape makes the structure call CheckLockServer before starting the facade,
  // as the logs below show.
  const std::string server_ = "\\\\\\locks.example:6603\\reps";

  // CheckLockServer always reports the server as not answering and logs the status text at that
  // moment; AskYesNo keeps the question text and returns answerYes; the starting OGRN and period
  // are set and their log dropped, so each test sees only its own calls.
  std::unique_ptr<TStructure> Start(bool answerYes) {
    auto s = LoadDemo();
    TStructureHooks hooks = log_.Hooks();
    // raw lets the hooks read the structure's status and data path when they run; it stays valid
    // while the returned pointer lives.
    TStructure* raw = s.get();
    hooks.ProcessMessages = [this] { log_.Add("messages"); };
    hooks.CheckLockServer = [this, raw](const std::string& path, const std::string& version) {
      log_.Add("check " + path + " " + version + " status " + raw->StatusText());
      return std::string("Сервер блокировок не отвечает");
    };
    hooks.AskYesNo = [this, answerYes](const std::string& caption, const std::string& text) {
      log_.Add("ask " + caption);
      question_ = text;
      return answerYes;
    };
    hooks.Terminate = [this] { log_.Add("terminate"); };
    hooks.FreeFacade = [this, raw] { log_.Add("free facade at " + raw->DataPath()); };
    hooks.StartFacade = [this, raw] { log_.Add("start facade at " + raw->DataPath()); };
    s->SetHooks(hooks);
    s->SetOgrn(kStructureOgrn);
    s->SetPeriodCaption(kAnnual);
    log_.Take();
    return s;
  }

  std::string question_;
};

// The check's message followed by two lines offering local mode for yes and ending the program for
// no, joined with CRLF.
const char* const kQuestion =
    "Сервер блокировок не отвечает\r\n\r\n"
    "Нажмите \"Да\" для перехода в ЛОКАЛЬНЫЙ РЕЖИМ.\r\n"
    "Нажмите \"Нет\" для завершения работы.";

TEST_F(LockServerTest, YesSwitchesToTheLocalRootAfterTheOldFacadeStopped) {
  auto s = Start(true);
  int changes = 0;
  s->AddChange([&](TObject*) { ++changes; });
  s->SetDataPath(server_);
  // The check gets the path and the configuration's least lock version while the status reads as
  // connecting; after yes the facade at the server is freed and the new one starts at the default
  // root, so the path is switched in between.
  EXPECT_EQ(log_.Take(), (std::vector<std::string>{
                             "relations",
                             "pause 100",
                             "messages",
                             "check " + server_ + " 3.2 status Подключение к серверу блокировок",
                             "ask Ошибка",
                             "free facade at " + server_,
                             "relations",
                             "start facade at " + DefaultDataPath(),
                         }));
  EXPECT_EQ(question_, kQuestion);
  EXPECT_EQ(s->DataPath(), DefaultDataPath());
  // Exactly one change event follows the switch to the local root.
  EXPECT_EQ(changes, 1);
}

TEST_F(LockServerTest, NoLeavesTheFacadeAndAsksTheProgramToEnd) {
  auto s = Start(false);
  int changes = 0;
  s->AddChange([&](TObject*) { ++changes; });
  s->SetDataPath(server_);
  const std::vector<std::string> log = log_.Take();
  ASSERT_GE(log.size(), 2u);
  // On no, the question is followed only by terminate: no facade is freed or started, the question
  // becomes the status text, the server path stays and no change event fires.
  EXPECT_EQ(log[log.size() - 2], "ask Ошибка");
  EXPECT_EQ(log.back(), "terminate");
  EXPECT_EQ(s->StatusText(), kQuestion);
  EXPECT_EQ(s->DataPath(), server_);
  EXPECT_EQ(changes, 0);
}

TEST_F(LockServerTest, ReachableServerKeepsItsRoot) {
  auto s = Start(false);
  TStructureHooks hooks = s->Hooks();
  // An empty string from CheckLockServer means the server answers, so the facade starts at the
  // server path itself.
  hooks.CheckLockServer = [](const std::string&, const std::string&) { return std::string(); };
  s->SetHooks(hooks);
  s->SetDataPath(server_);
  const std::vector<std::string> log = log_.Take();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "start facade at " + server_);
  EXPECT_EQ(s->DataPath(), server_);
}

// A setter run while the user is being asked reconnects after the running
// reconnect instead of inside it.
TEST_F(LockServerTest, ReconnectAskedForDuringOneRunsAfterIt) {
  auto s = Start(true);
  TStructureHooks hooks = s->Hooks();
  int inMessages = 0;  // a count: the question may come again inside itself
  bool nested = false;
  int starts = 0;
  hooks.CheckLockServer = [](const std::string&, const std::string&) { return std::string(); };
  // ProcessMessages runs during the reconnect and, until the first start, changes the OGRN, so a
  // setter is called inside a running reconnect.
  hooks.ProcessMessages = [&] {
    ++inMessages;
    if (starts == 0) s->SetOgrn("123456789012345");
    --inMessages;
  };
  hooks.FreeFacade = [&] { nested = nested || inMessages > 0; };
  hooks.StartFacade = [&] {
    nested = nested || inMessages > 0;
    ++starts;
  };
  s->SetHooks(hooks);
  std::vector<std::string> contexts;
  s->AddChange([&](TObject*) {
    nested = nested || inMessages > 0;
    contexts.push_back(s->Ogrn());
  });
  s->SetDataPath(server_);
  // No free, start or change ran inside ProcessMessages, so the inner setter's reconnect ran after
  // the outer one; two starts happen and both change events already see the new OGRN.
  EXPECT_FALSE(nested);
  EXPECT_EQ(starts, 2);
  EXPECT_EQ(contexts, (std::vector<std::string>{"123456789012345", "123456789012345"}));
  EXPECT_EQ(s->DataPath(), server_);
}

TEST_F(StructureTest, MissingOrMalformedConfigurationIsAClearError) {
  struct TBad {
    const char* name;
    const char* xml;  // nullptr: no file at all
    const char* says;
  };
  const std::vector<TBad> cases = {
      {"missing", nullptr, "Не найден файл конфигурации "},
      {"unclosed", "<root><prefix>demo</root>", "Ошибка в файле конфигурации "},
      {"empty", "", "Ошибка в файле конфигурации "},
      {"two roots", "<root/><root/>", "Ошибка в файле конфигурации "},
      {"other root", "<config><prefix>demo</prefix></config>", " не начинается с элемента root"},
  };
  // A missing file raises EInOutError whose message is the prefix plus the file path exactly;
  // every other case raises EFormatError naming the file, with empty, unclosed and two-root files
  // treated as XML errors and a well-formed file with another root given its own message.
  for (const TBad& c : cases) {
    const std::string folder = scratch_ / c.name;
    mkdir(folder.c_str(), 0700);
    const std::string file = folder + "/structure.xml";
    if (c.xml != nullptr) WriteFile(file, c.xml);
    TStructureOptions options;
    options.PayloadFolder = folder;
    // The constructor itself loads and checks the file, so it alone sits in the try.
    try {
      TStructure s(options);
      ADD_FAILURE() << c.name << " loaded";
    } catch (const EFormatError& e) {
      EXPECT_NE(c.xml, nullptr) << c.name;
      EXPECT_NE(e.Message().find(c.says), std::string::npos) << c.name << ": " << e.Message();
      EXPECT_NE(e.Message().find(file), std::string::npos) << c.name << ": " << e.Message();
    } catch (const EInOutError& e) {
      EXPECT_EQ(c.xml, nullptr) << c.name;
      EXPECT_EQ(e.Message(), c.says + file);
    }
  }
}

TEST_F(StructureTest, ExternalEntitiesAreNotRead) {
  // The document declares an external entity pointing at a system file; the prefix comes back
  // empty, so the entity's content is not read into the configuration.
  auto s = LoadText(
      "<!DOCTYPE root [<!ENTITY e SYSTEM \"/etc/passwd\">]><root><prefix>&e;</prefix></root>");
  EXPECT_EQ(s->GetPrefix(), "");
}

TEST_F(StructureTest, MalformedLineIsNamed) {
  const std::string folder = scratch_ / "bad";
  mkdir(folder.c_str(), 0700);
  WriteFile(folder + "/structure.xml", "<root>\n<prefix>demo</prefix>\n<kind>\n</root>\n");
  TStructureOptions options;
  options.PayloadFolder = folder;
  try {
    TStructure s(options);
    FAIL() << "loaded";
  } catch (const EFormatError& e) {
    EXPECT_NE(e.Message().find("line 4"), std::string::npos) << e.Message();
  }
}

TEST_F(StructureTest, FolderComesFromPayloadArgumentsOrCurrentFolder) {
  const std::string conf = "<root><prefix>p</prefix></root>";
  const std::string bin = scratch_ / "bin";
  mkdir(bin.c_str(), 0700);
  // Four folders get a minimal structure.xml; "empty" gets none, so naming it must not count as a
  // configuration folder.
  for (const char* name : {"payload", "absolute", "bin/relative", "current"}) {
    const std::string folder = scratch_ / name;
    mkdir(folder.c_str(), 0700);
    WriteFile(folder + "/structure.xml", conf);
  }
  mkdir((scratch_ / "empty").c_str(), 0700);

  struct TFolderCase {
    const char* name;
    std::string payload;
    std::vector<std::string> arguments;
    std::string expected;
  };
  // A payload folder wins over arguments; otherwise the first argument naming a folder with
  // structure.xml, absolute or relative to the program's folder, is taken, else the current
  // folder; a trailing slash is dropped from the result.
  const std::vector<TFolderCase> cases = {
      {"payload wins", scratch_ / "payload/", {scratch_ / "absolute"}, scratch_ / "payload"},
      {"absolute argument", "", {"report.task", scratch_ / "absolute/"}, scratch_ / "absolute"},
      {"relative to the program", "", {"relative", scratch_ / "absolute"}, bin + "/relative"},
      {"no argument qualifies", "", {scratch_ / "empty", "nothing"}, scratch_ / "current"},
  };
  for (const TFolderCase& c : cases) {
    TStructureOptions options;
    options.PayloadFolder = c.payload;
    options.Arguments = c.arguments;
    options.CurrentFolder = scratch_ / "current";
    options.ProgramFile = bin + "/tarqReports";
    TStructure s(options);
    EXPECT_EQ(s.Folder(), c.expected) << c.name;
    EXPECT_FALSE(s.ConfiguratorMode()) << c.name;
  }

  // Configurator mode is on when an argument equals the lowercase switch word exactly, the
  // capitalised form not counting, or when a file named after the program with that word as its
  // extension sits beside the program.
  TStructureOptions options;
  options.PayloadFolder = scratch_ / "payload";
  options.ProgramFile = bin + "/tarqReports";
  options.Arguments = {"morvanel"};
  EXPECT_TRUE(TStructure(options).ConfiguratorMode());
  options.Arguments = {"Morvanel"};
  EXPECT_FALSE(TStructure(options).ConfiguratorMode());
  WriteFile(bin + "/tarqReports.morvanel", "");
  EXPECT_TRUE(TStructure(options).ConfiguratorMode());
}

TEST_F(StructureTest, PeriodsWithoutPeriodsElementAreDates) {
  auto s = LoadText(
      "<root><kind>k</kind><set id='1'><menu><form key='A' xmlm='a.xmlm'/></menu></set>"
      "<set id='2'><kind>other</kind></set></root>");
  // Without a periods element a date caption is its own value, and there is no reference end until
  // one is set.
  EXPECT_EQ(s->GetPeriodValue("31.12.2020"), "31.12.2020");
  EXPECT_EQ(s->GetRefPeriodEnd(), "");
  // The ISO end date becomes the day.month.year caption itself, and the reference end reads back
  // as set.
  s->SetRefPeriodEnd("2020-12-31");
  EXPECT_EQ(s->PeriodCaption(), "31.12.2020");
  EXPECT_EQ(s->GetRefPeriodEnd(), "2020-12-31");
  EXPECT_EQ(s->GetPeriodValue(), "31.12.2020");
  // No period names a set, so the first set is used; it has no kind of its own, so the root's kind
  // is returned.
  EXPECT_EQ(s->GetMenuSet().GetAttribute("id"), "1");
  EXPECT_EQ(s->GetKind(), "k");
  EXPECT_TRUE(s->FindModelNode("A"));
  // Not a date: nothing changes.
  s->SetRefPeriodEnd("конец года");
  EXPECT_EQ(s->PeriodCaption(), "31.12.2020");
}

TEST_F(StructureTest, RefPeriodEndSelectsTheMatchingPeriod) {
  auto s = LoadDemo();
  s->SetPeriodCaption(kAnnual);
  // The demo quarter period ends on that day, so the caption switches from annual to quarter.
  s->SetRefPeriodEnd("2025-03-31");
  EXPECT_EQ(s->PeriodCaption(), kQuarter);
  log_.Take();
  // The same end again selects the already current period and makes no hook calls.
  s->SetRefPeriodEnd("2025-03-31");
  EXPECT_TRUE(log_.Take().empty());
  // No period ends then, and the configuration has periods: nothing changes.
  s->SetRefPeriodEnd("2025-06-30");
  EXPECT_EQ(s->PeriodCaption(), kQuarter);
}

TEST_F(StructureTest, SetsFallBackToTheFirstAndValuesToTheRoot) {
  auto s = LoadText(R"(<root>
    <prefix>p</prefix><library>root.xbc</library><schema>root.xsd</schema>
    <programIcon>icons\app.png</programIcon>
    <minTarqLocksVersion>3.4</minTarqLocksVersion>
    <versionCheck><url>u</url><downloadUrl>d</downloadUrl><localFileName>l</localFileName></versionCheck>
    <support url="https://support.example/ask"/>
    <destination twoSigns="1"/>
    <history><version id="1"><date>01.01.2024</date></version><version id="2"/></history>
    <periods>
      <period caption="no set"><var name="period" value="31.12.2023"/></period>
      <period caption="set 2"><var name="period" value="31.12.2024"/><var name="set" value="2"/></period>
      <period caption="missing set"><var name="set" value="9"/></period>
    </periods>
    <set id="1"><targetLibName>announced</targetLibName><menu><form key="A"/></menu></set>
    <set id="2"><library></library><libraryx>lib</libraryx><schema>set.xsd</schema>
      <menu><item><model key="M" xmlm="..\outside.xmlm" xmlm_import="imp\m.xmlm" altModelId="M2"/></item>
      <form key="E" xmlm="/etc/passwd"/></menu></set>
  </root>)");
  // Paths in the configuration resolve against this folder with backslashes turned into slashes,
  // as the icon shows.
  const std::string folder = scratch_ / "conf";
  s->SetPeriodCaption("no set");
  // "no set" names no set, so set 1 is used and values it lacks come from the root; the last
  // version is the last version element even when it has no date.
  ExpectCases({
      {"set of a period without var set", s->GetMenuSet().GetAttribute("id"), "1"},
      {"target library from the set", s->GetTargetLibName(), "announced.plib"},
      {"schema from the root", s->GetSchema(), "root.xsd"},
      {"icon", s->GetProgramIcon(), folder + "/icons/app.png"},
      {"least lock-server version", s->GetMinLocksVersion(), "3.4"},
      {"version url", s->GetVersionUrl(), "u"},
      {"download url", s->GetDownloadUrl(), "d"},
      {"local file", s->GetLocalFileName(), "l"},
      {"support url", s->GetSupportUrl(), "https://support.example/ask"},
      {"two signs", s->HasTwoSigns() ? "yes" : "no", "yes"},
      {"last version", s->GetLastVersionId(), "2"},
      {"last version without date", s->GetLastVersionDate(), ""},
      {"period without a period var", s->GetPeriodValue("missing set"), ""},
  });

  // An empty library element gives way to libraryx; the target library replaces the library's
  // extension with .plib or appends it when there is none, so root.xbc gives root.plib and lib
  // gives lib.plib.
  s->SetPeriodCaption("set 2");
  ExpectCases({
      {"libraryx after an empty library", s->GetLibrary(), "lib"},
      {"target library without extension", s->GetTargetLibName(), "lib.plib"},
      {"schema from the set", s->GetSchema(), "set.xsd"},
  });
  // A form file outside the configuration folder is refused.
  TModelInfo info;
  // M's form file climbs out with ".." and E's is absolute, so both raise EFormatError;
  // ConfigFileName follows the same rule, allowing ".." only inside a name part such as a..b and
  // refusing a drive-letter path.
  EXPECT_THROW(s->GetModelInfo("M", info), EFormatError);
  EXPECT_THROW(s->GetModelInfo("E", info), EFormatError);
  EXPECT_EQ(s->ConfigFileName("imp\\m.xmlm"), folder + "/imp/m.xmlm");
  EXPECT_EQ(s->ConfigFileName("a..b/c"), folder + "/a..b/c");
  EXPECT_THROW(s->ConfigFileName("imp/../../x"), EFormatError);
  EXPECT_THROW(s->ConfigFileName("c:\\x"), EFormatError);

  // Set 9 does not exist, so there is no menu set and no models, and library values come from the
  // root alone.
  s->SetPeriodCaption("missing set");
  EXPECT_FALSE(s->GetMenuSet());
  EXPECT_FALSE(s->FindModelNode("A"));
  EXPECT_EQ(s->GetLibrary(), "root.xbc");
  EXPECT_EQ(s->GetTargetLibName(), "root.plib");
}

TEST_F(StructureTest, NoPagesTurnsPagesIntoForms) {
  auto s = LoadDemo();
  s->SetPeriodCaption(kAnnual);
  TXmlDocument before = s->Document();
  ASSERT_EQ(s->FindModelNode("BAL").Name(), "page");

  // Without pages, each page becomes a form under an item carrying the former form's key and
  // caption, so FIN is no longer a model node, and GetModelInfo reports the new node name.
  s->SetNoPages(true);
  EXPECT_TRUE(s->NoPages());
  TXmlNode bal = s->FindModelNode("BAL");
  ASSERT_TRUE(bal);
  EXPECT_EQ(bal.Name(), "form");
  EXPECT_EQ(bal.Parent().Name(), "item");
  EXPECT_EQ(bal.Parent().GetAttribute("key"), "FIN");
  EXPECT_EQ(bal.Parent().GetAttribute("caption"), "Бухгалтерская отчетность");
  EXPECT_FALSE(s->FindModelNode("FIN"));
  EXPECT_EQ(s->FindModelNode("RCV").Name(), "form");
  TModelInfo info;
  s->GetModelInfo("PNL", info);
  EXPECT_EQ(info.XmlmFile, DemoFolder() + "/forms/pnl.xmlm");
  EXPECT_EQ(info.NodeName, "form");
  // A document taken before stays as it was.
  EXPECT_EQ(before.SelectNodes("//page").size(), 4u);

  // Turning the flag off restores the pages and the FIN form.
  s->SetNoPages(false);
  EXPECT_EQ(s->FindModelNode("BAL").Name(), "page");
  EXPECT_EQ(s->FindModelNode("FIN").Name(), "form");
}

TEST_F(StructureTest, NoPagesReloadFailureKeepsTheDocument) {
  auto s = LoadText("<root><set id='1'><menu><form key='F'><page key='P'/></form></menu></set></root>");
  // The file is broken after loading and SetNoPages reads it again, so it throws while the flag
  // and the loaded document stay as they were.
  WriteFile(scratch_ / "conf/structure.xml", "<root>");
  EXPECT_THROW(s->SetNoPages(true), EFormatError);
  EXPECT_FALSE(s->NoPages());
  EXPECT_EQ(s->FindModelNode("P").Name(), "page");
}

TEST_F(StructureTest, RisksFolderNeedsTheSwitchTheRegistryAndTheProgram) {
  auto s = LoadText(
      "<root><tarqRisks>1</tarqRisks><periods><period caption='year'>"
      "<var name='period' value='31.12.2024'/></period></periods></root>");
  const std::string risks = scratch_ / "risks";
  mkdir(risks.c_str(), 0700);
  // Keys are "key|name"; anything absent makes ReadUserRegistry return false.
  std::map<std::string, std::string> registry;
  TStructureHooks hooks = s->Hooks();
  hooks.ReadUserRegistry = [&](const std::string& key, const std::string& name, std::string& value) {
    auto it = registry.find(key + "|" + name);
    if (it == registry.end()) return false;
    value = it->second;
    return true;
  };
  s->SetHooks(hooks);
  s->SetPeriodCaption("year");

  // The folder needs the switch element, a rootDir registry value and a program file in that
  // folder, and is then rootDir plus the reporting end date in ISO form; the command depends only
  // on the cmd registry value.
  EXPECT_EQ(s->GetRisksFolder(), "");
  EXPECT_EQ(s->GetRisksCommand(), "");
  registry["Software\\Morvanel\\tarqRisks|rootDir"] = risks;
  registry["Software\\Morvanel\\tarqRisks|cmd"] = "tarqRisks --open";
  EXPECT_EQ(s->GetRisksFolder(), "");  // no program in the folder
  EXPECT_EQ(s->GetRisksCommand(), "tarqRisks --open");
  WriteFile(risks + "/tarqRisks", "");
  EXPECT_EQ(s->GetRisksFolder(), risks + "/2024-12-31");

  // With the switch at 0 the folder stays empty even though the registry hooks are shared.
  auto off = LoadText("<root><tarqRisks>0</tarqRisks></root>", "off");
  off->SetHooks(hooks);
  EXPECT_EQ(off->GetRisksFolder(), "");
}

TEST_F(StructureTest, UserDictionaryOverlaysTheShippedOne) {
  auto s = LoadDemo();
  std::vector<std::string> read;
  TStructureHooks hooks = s->Hooks();
  // Each visit is section, key, value; the shipped file is read before the user file, so user
  // entries win.
  hooks.ReadIniFile = [&](const std::string& file, const TIniEntryVisitor& visit) {
    read.push_back(file);
    if (file == "shipped") {
      visit("OPF", "01", "ООО");
      visit("OPF", "01_cap", "Общество с ограниченной ответственностью");
      visit("OPF", "02", "АО");
      visit("OPF", "04", "");
    } else if (file == "user") {
      visit("OPF", "02", "<deleted>");
      visit("OPF", "03", "ПК");
      visit("OKV", "643", "рубль");
    }
  };
  s->SetHooks(hooks);
  THashTree values, captions;
  values.FindOrAdd("stale");
  captions.FindOrAdd("stale");
  // Both trees are emptied before loading, so the stale entries vanish.
  s->LoadDictionaryFiles(&values, &captions, "user", "shipped");
  EXPECT_EQ(read, (std::vector<std::string>{"shipped", "user"}));

  EXPECT_FALSE(values.FindNode("stale"));
  EXPECT_FALSE(captions.FindNode("stale"));
  THashTree* opf = values.FindNode("OPF")->GetChildren();
  EXPECT_EQ(opf->GetValue("01"), "ООО");
  EXPECT_EQ(opf->GetValue("01_cap"), "Общество с ограниченной ответственностью");
  // A user value of "<deleted>" removes the key from values, while an empty shipped value still
  // keeps its key.
  EXPECT_FALSE(opf->FindNode("02"));
  EXPECT_TRUE(opf->FindNode("04"));
  EXPECT_EQ(opf->GetValue("03"), "ПК");
  EXPECT_EQ(values.FindNode("OKV")->GetChildren()->GetValue("643"), "рубль");

  // Captions map each value back to its key; _cap keys and empty values get no entry, and a
  // deleted key keeps the caption from the shipped file, leaving three entries.
  THashTree* opfCaptions = captions.FindNode("OPF")->GetChildren();
  EXPECT_EQ(opfCaptions->GetValue("ООО"), "01");
  EXPECT_EQ(opfCaptions->GetValue("АО"), "02");  // the deleted value keeps its caption
  EXPECT_EQ(opfCaptions->GetValue("ПК"), "03");
  EXPECT_FALSE(opfCaptions->FindNode("Общество с ограниченной ответственностью"));
  EXPECT_FALSE(opfCaptions->FindNode(""));
  EXPECT_EQ(opfCaptions->Count(), 3);

  // Either tree may be left out.
  s->LoadDictionaryFiles(nullptr, &captions, "user", "shipped");
  EXPECT_EQ(captions.FindNode("OPF")->GetChildren()->Count(), 3);
}

TEST_F(StructureTest, ConfiguratorReadsOnlyTheShippedDictionary) {
  const std::string bin = scratch_ / "bin";
  mkdir(bin.c_str(), 0700);
  // The marker file beside the program turns configurator mode on.
  WriteFile(bin + "/tarqReports.morvanel", "");
  TStructureOptions options;
  options.PayloadFolder = DemoFolder();
  options.ProgramFile = bin + "/tarqReports";
  TStructure s(options);
  ASSERT_TRUE(s.ConfiguratorMode());
  std::vector<std::string> read;
  TStructureHooks hooks;
  hooks.ReadIniFile = [&](const std::string& file, const TIniEntryVisitor& visit) {
    read.push_back(file);
    visit("OPF", "01", "ООО");
    visit("OPF", "02", "<deleted>");
  };
  s.SetHooks(hooks);
  THashTree values;
  // Only the shipped file is read, and its own "<deleted>" entry is still dropped, leaving one
  // key.
  s.LoadDictionaryFiles(&values, nullptr, "user", "shipped");
  EXPECT_EQ(read, (std::vector<std::string>{"shipped"}));
  EXPECT_EQ(values.FindNode("OPF")->GetChildren()->Count(), 1);

  // With empty hooks there is no reader, so loading throws, and values has already been emptied
  // when it does.
  s.SetHooks({});
  EXPECT_THROW(s.LoadDictionaryFiles(&values, nullptr, "user", "shipped"), Exception);
  EXPECT_EQ(values.Count(), 0);
}

TEST_F(StructureTest, LeavingTheProxyReleasesTheLocalInstance) {
  auto s = LoadDemo();
  // Turning the proxy off after on releases the local instance once; after a lock-server data path
  // is set the same toggles release nothing, and a repeated off is no change.
  s->SetUseRuntimeProxy(true);
  s->SetUseRuntimeProxy(false);
  EXPECT_EQ(log_.Take(), std::vector<std::string>{"release instance"});
  EXPECT_FALSE(s->UseRuntimeProxy());

  s->SetDataPath("\\\\\\locks\\reps");
  log_.Take();
  s->SetUseRuntimeProxy(true);
  s->SetUseRuntimeProxy(false);
  s->SetUseRuntimeProxy(false);
  EXPECT_TRUE(log_.Take().empty());
}

TEST_F(StructureTest, ProcessConfigurationIsMadeOnceAndFreed) {
  // Structure() throws until CreateStructure makes the process-wide instance; a second
  // CreateStructure returns the same object, and after FreeStructure Structure() throws again.
  EXPECT_THROW(Structure(), Exception);
  TStructureOptions options;
  options.PayloadFolder = DemoFolder();
  TStructure& made = CreateStructure(options);
  EXPECT_EQ(&Structure(), &made);
  EXPECT_EQ(&CreateStructure(options), &made);
  FreeStructure();
  EXPECT_THROW(Structure(), Exception);
}

}  // namespace
}  // namespace tarq
