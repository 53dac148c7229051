// A model's facts through the runtime entry as the client moves them: loaded
// with ^GET_XBRL, saved with DELETE_MODEL_FACTS and blocks of
// PUT_MODEL_FACTS, replaced with ^PUT_XBRL, and the whole place read as a
// stream.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/fact.h"
#include "core/instance.h"
#include "platform/datetime.h"
#include "tests/platform/answershapes.h"
#include "tests/xbrlruntime/factsfixture.h"
#include "xbrlruntime/core/instancexml.h"
#include "xbrlruntime/core/modelchanges.h"

namespace tarq::test {
namespace {

class ModelSaveTest : public FactsTest {
 protected:
  void SetUp() override { UploadModel("F1"); }

  // Revenue of counterparties first .. first + count - 1, value = number * factor.
  static TFactSet Rows(int first, int count, int factor = 1) {
    TFactSet set;
    for (int i = first; i < first + count; ++i) {
      TStoreContext context = Context(kYear, {"dem:CounterpartyAxis=P" + std::to_string(i)});
      context.ModelIndexes["F1"] = i + 1;
      Add(set, context, "dem:Revenue", std::to_string(i * factor), "F1:" + std::to_string(i) + ":1");
    }
    return set;
  }

  // With from, the save carries the count it begins from.
  int32_t BeginSave(const std::string& place, const std::string& model,
                    const std::vector<std::string>& restrictions = {}, const std::string& from = {}) {
    TCall call("DELETE_MODEL_FACTS", place);
    call.Args().WriteString(model);
    TStringList lines;
    for (const std::string& r : restrictions) lines.Add(r);
    call.Args().WriteStrings(&lines);
    call.Args().WriteBoolean(false);
    if (!from.empty()) call.Args().WriteString(from);
    auto answer = Run(call);
    EXPECT_EQ(answer->Error, "");
    return answer->Reader().ReadInteger();
  }

  std::unique_ptr<TAnswer> PutBlockAnswer(const std::string& place, const std::string& model,
                                          const TFactSet& block, int32_t token, bool last) {
    TCall call("PUT_MODEL_FACTS", place);
    call.Args().WriteString(model);
    TMemoryStream xml;
    WriteInstanceDocument(block, xml);
    call.Args().WriteStream(xml);
    call.Args().WriteInteger(token);
    call.Args().WriteBoolean(last);
    return Run(call);
  }
  std::string PutBlock(const std::string& place, const std::string& model, const TFactSet& block,
                       int32_t token, bool last) {
    return PutBlockAnswer(place, model, block, token, last)->Error;
  }

  // The client's save of a grid: blocks of 100 rows, only the last flagged.
  void Save(const std::string& model, const TFactSet& rows,
            const std::vector<std::string>& restrictions = {}) {
    const int32_t token = BeginSave(Place(), model, restrictions);
    size_t done = 0;
    do {
      TFactSet block;
      for (size_t i = done; i < std::min(done + 100, rows.Facts.size()); ++i) {
        const TStoreFact& fact = rows.Facts[i];
        block.Units = rows.Units;
        block.Namespaces = rows.Namespaces;
        TStoreFact copy = fact;
        copy.Context = block.AddContext(rows.Contexts[fact.Context]);
        block.Facts.push_back(copy);
      }
      done = std::min(done + 100, rows.Facts.size());
      ASSERT_EQ(PutBlock(Place(), model, block, token, done == rows.Facts.size()), "");
    } while (done < rows.Facts.size());
  }

  // ^GET_XBRL read back into an instance, described.
  std::string Load(const std::string& model, const std::vector<std::string>& restrictions = {}) {
    TCall call("^GET_XBRL", Place());
    call.Args().WriteString(model);
    TStringList lines;
    for (const std::string& r : restrictions) lines.Add(r);
    call.Args().WriteStrings(&lines);
    auto answer = Run(call);
    EXPECT_EQ(answer->Error, "");
    TMemoryStream xml;
    answer->Reader().ReadStream(xml);
    xml.SetPosition(0);
    return Describe(ReadInstanceDocument(xml));
  }
};

TEST_F(ModelSaveTest, ALoadOfAnEmptyPlaceIsAnInstanceWithoutContexts) {
  TCall call("^GET_XBRL", Place("1027700000009"));
  call.Args().WriteString("F1");
  call.Args().WriteStrings(nullptr);
  auto answer = Run(call);
  ASSERT_EQ(answer->Error, "");
  TMemoryStream xml;
  answer->Reader().ReadStream(xml);
  xml.SetPosition(0);
  TInstance instance;
  instance.LoadFromStream(xml, 0);
  EXPECT_EQ(instance.Contexts.Count(), 0);
  EXPECT_FALSE(Exists(Place("1027700000009")));
}

TEST_F(ModelSaveTest, A250RowGridIsSavedInThreeBlocksAndLoadsBackWithItsExtensions) {
  Save("F1", Rows(0, 250));
  EXPECT_EQ(Load("F1"), Describe(Rows(0, 250)));

  TCall call("^GET_XBRL", Place());
  call.Args().WriteString("F1");
  call.Args().WriteStrings(nullptr);
  auto answer = Run(call);
  TMemoryStream xml;
  answer->Reader().ReadStream(xml);
  xml.SetPosition(0);
  TInstance instance;
  instance.LoadFromStream(xml, 0);
  EXPECT_EQ(instance.Contexts.Count(), 250);
  TReadVersion version(instance);
  int checked = 0;
  instance.Contexts.ForEach([&](THashNode& node, bool&) {
    auto& context = static_cast<TContext&>(node);
    TFactsList facts;
    instance.GetContextFacts(version.Number(), context.GetName(), facts, "");
    ASSERT_EQ(facts.Count(), 1);
    const std::string member = context.Scenario.GetMember("dem:CounterpartyAxis");
    const int row = std::stoi(member.substr(1));
    EXPECT_EQ(context.GetModelIndex("F1"), row + 1);
    EXPECT_EQ(facts.GetItem(0)->ModelKey, "F1:" + member.substr(1) + ":1");
    EXPECT_EQ(facts.GetItem(0)->GetUnitRef(), "RUB");
    EXPECT_EQ(facts.GetItem(0)->GetDecimals(), "2");
    ++checked;
  });
  EXPECT_EQ(checked, 250);
  EXPECT_NE(Logs(Place(), 0x20).find("Сохранены данные модели F1: записано 250, удалено 0"),
            std::string::npos);
}

TEST_F(ModelSaveTest, ASaveReplacesOnlyWithItsLastBlock) {
  Save("F1", Rows(0, 150));
  const std::string before = Load("F1");
  const int32_t token = BeginSave(Place(), "F1");
  ASSERT_EQ(PutBlock(Place(), "F1", Rows(500, 100), token, false), "");
  // The client dies here: the earlier facts stay, the blocks never land.
  EXPECT_EQ(Load("F1"), before);
  // A block with a wrong token changes nothing either.
  EXPECT_NE(PutBlock(Place(), "F1", Rows(600, 10), token + 1000, true), "");
  EXPECT_EQ(Load("F1"), before);
  // A new save goes through whole.
  Save("F1", Rows(10, 20, 3));
  EXPECT_EQ(Load("F1"), Describe(Rows(10, 20, 3)));
}

TEST_F(ModelSaveTest, AnEmptyLastBlockClearsTheModel) {
  Save("F1", Rows(0, 10));
  const int32_t token = BeginSave(Place(), "F1");
  ASSERT_EQ(PutBlock(Place(), "F1", TFactSet(), token, true), "");
  EXPECT_EQ(Load("F1"), "");
}

TEST_F(ModelSaveTest, RestrictionsKeepTheOtherMembers) {
  Save("F1", Rows(0, 3));
  TFactSet onlyP1;
  TStoreContext context = Context(kYear, {"dem:CounterpartyAxis=P1"});
  Add(onlyP1, context, "dem:Revenue", "111");
  Save("F1", onlyP1, {"dem:CounterpartyAxis=P1"});
  EXPECT_EQ(Load("F1"),
            "dem:Revenue@01.01.2024-31.12.2024[dem:CounterpartyAxis=P0]=0\n"
            "dem:Revenue@01.01.2024-31.12.2024[dem:CounterpartyAxis=P1]=111\n"
            "dem:Revenue@01.01.2024-31.12.2024[dem:CounterpartyAxis=P2]=2\n");
  EXPECT_EQ(Load("F1", {"dem:CounterpartyAxis=P2"}),
            "dem:Revenue@01.01.2024-31.12.2024[dem:CounterpartyAxis=P2]=2\n");
}

// The same fact shown by the form and its import form: a save of either
// that no longer holds it deletes it for both.
TEST_F(ModelSaveTest, AFactSharedByTwoModelsGoesWithEitherSave) {
  UploadModel("F1_imp");
  TFactSet name;
  Add(name, Context(kDate), "dem:CompanyName", "ООО Ромашка");
  Save("F1_imp", name);
  EXPECT_EQ(Load("F1"), "dem:CompanyName@31.12.2024=ООО Ромашка\n");
  Save("F1", Rows(0, 1));
  EXPECT_EQ(Load("F1_imp"), "dem:Revenue@01.01.2024-31.12.2024[dem:CounterpartyAxis=P0]=0\n");
}

TEST_F(ModelSaveTest, InstancesFromElsewhereReplaceAModelOrTheWholePlace) {
  Save("F1", Rows(0, 2));
  TFactSet unrelated;
  Add(unrelated, Context(kDate), "dem:Other", "5", "F9:1:1");
  Store(unrelated);

  // An outside file: its own prefix for the demo namespace, a BOM, a
  // segment, a footnote link.
  const std::string outside =
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<xbrl xmlns=\"http://www.xbrl.org/2003/instance\" xmlns:d=\"http://www.tarq.example/xbrl/demo\" "
      "xmlns:iso4217=\"http://www.xbrl.org/2003/iso4217\" xmlns:link=\"http://www.xbrl.org/2003/linkbase\" "
      "xmlns:xlink=\"http://www.w3.org/1999/xlink\" xmlns:xbrldi=\"http://xbrl.org/2006/xbrldi\">"
      "<context id=\"c-1\"><entity><identifier scheme=\"http://www.cbr.ru\">1027700000001</identifier>"
      "</entity><period><startDate>2024-01-01</startDate><endDate>2024-12-31</endDate></period>"
      "<scenario><xbrldi:explicitMember dimension=\"d:CounterpartyAxis\">d:P7</xbrldi:explicitMember>"
      "</scenario></context>"
      "<unit id=\"u\"><measure>iso4217:RUB</measure></unit>"
      "<d:Revenue contextRef=\"c-1\" unitRef=\"u\" decimals=\"2\">77.00</d:Revenue>"
      "<link:footnoteLink xlink:type=\"extended\"/></xbrl>";
  TCall model("^PUT_XBRL", Place());
  model.Args().WriteString("F1");
  TMemoryStream xml;
  xml.WriteBuffer(outside.data(), static_cast<int64_t>(outside.size()));
  model.Args().WriteStream(xml);
  model.Args().WriteStrings(nullptr);
  RunQuiet(model);
  EXPECT_EQ(Load("F1"), "dem:Revenue@01.01.2024-31.12.2024[dem:CounterpartyAxis=dem:P7]=77.00\n");
  EXPECT_NE(DescribeAll().find("dem:Other@31.12.2024=5"), std::string::npos);

  // With no key the place becomes exactly the instance.
  TCall whole("^PUT_XBRL", Place());
  whole.Args().WriteString("");
  TMemoryStream instance;
  WriteInstanceDocument(Rows(3, 2), instance);
  whole.Args().WriteStream(instance);
  whole.Args().WriteStrings(nullptr);
  RunQuiet(whole);
  EXPECT_EQ(DescribeAll(), Describe(Rows(3, 2)));
}

TEST_F(ModelSaveTest, TheDataFileAsAStreamIsTheWholePlace) {
  Save("F1", Rows(0, 3));
  TFactSet unrelated;
  Add(unrelated, Context(kDate), "dem:Other", "5", "F9:1:1");
  Store(unrelated);
  TCall call("^GET_STREAM", Place());
  auto answer = Run(call);
  ASSERT_EQ(answer->Error, "");
  TMemoryStream xml;
  answer->Reader().ReadStream(xml);
  xml.SetPosition(0);
  EXPECT_EQ(Describe(ReadInstanceDocument(xml)), DescribeAll());

  TCall missing("^GET_STREAM", Place("1027700000009"));
  auto none = Run(missing);
  ASSERT_EQ(none->Error, "");
  TMemoryStream empty;
  none->Reader().ReadStream(empty);
  EXPECT_EQ(empty.Size(), 0);
}

TEST_F(ModelSaveTest, AMalformedBlockIsRefusedAndTheFactsStay) {
  Save("F1", Rows(0, 5));
  const int32_t token = BeginSave(Place(), "F1");
  TCall call("PUT_MODEL_FACTS", Place());
  call.Args().WriteString("F1");
  TMemoryStream xml;
  xml.WriteBuffer("<xbrli:xbrl xmlns:xbrli=\"http://www.xbrl.org/2003/instance\"><cont", 64);
  call.Args().WriteStream(xml);
  call.Args().WriteInteger(token);
  call.Args().WriteBoolean(true);
  EXPECT_NE(Run(call)->Error, "");
  EXPECT_EQ(Load("F1"), Describe(Rows(0, 5)));
}

// A document the client sends with a document type, for a model or a
// whole place, or as a block of a save, is refused at once, whatever its
// declarations would cost, and the place keeps its facts.
TEST_F(ModelSaveTest, ADocumentWithADocumentTypeIsRefusedAndTheFactsStay) {
  Save("F1", Rows(0, 5));
  const std::string before = DescribeAll();
  TMemoryStream valid;
  WriteInstanceDocument(Rows(10, 2), valid);
  std::string root(static_cast<const char*>(valid.Memory()), static_cast<size_t>(valid.Size()));
  // The instance without its declaration, which stands before the document type.
  if (root.rfind("<?xml", 0) == 0) root.erase(0, root.find("?>") + 2);
  for (const test::TAnswerShape& shape : test::RefusedAtOnce("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", root)) {
    SCOPED_TRACE(shape.Name);
    for (const char* model : {"F1", ""}) {
      TCall call("^PUT_XBRL", Place());
      call.Args().WriteString(model);
      TMemoryStream xml;
      xml.WriteBuffer(shape.Xml.data(), static_cast<int64_t>(shape.Xml.size()));
      call.Args().WriteStream(xml);
      call.Args().WriteStrings(nullptr);
      const std::string error = Run(call)->Error;
      EXPECT_NE(error.find(shape.Refusal), std::string::npos) << error;
    }
    const int32_t token = BeginSave(Place(), "F1");
    TCall block("PUT_MODEL_FACTS", Place());
    block.Args().WriteString("F1");
    TMemoryStream xml;
    xml.WriteBuffer(shape.Xml.data(), static_cast<int64_t>(shape.Xml.size()));
    block.Args().WriteStream(xml);
    block.Args().WriteInteger(token);
    block.Args().WriteBoolean(true);
    const std::string error = Run(block)->Error;
    EXPECT_NE(error.find(shape.Refusal), std::string::npos) << error;
    EXPECT_EQ(DescribeAll(), before);
  }
}

// Two processes saving their models into one place at the same time: every
// save lands whole, and one that cannot get the file in time is told so.
TEST_F(ModelSaveTest, TwoProcessesSavingAtOnceLoseNothing) {
  UploadModel("F2");
  constexpr int kSaves = 8;
  EXPECT_TRUE(RunProcessesAtOnce(2, [&](int p) {
    const std::string model = p == 0 ? "F1" : "F2";
    int unexpected = 0;
    for (int s = 0; s < kSaves && unexpected == 0; ++s) {
      const TFactSet rows = Rows(p * 1000, 300, s + 1);
      unexpected += RetryWhileBusy(
          [&] {
            const int32_t token = BeginSave(Place(), model, {});
            std::string error;
            for (int b = 0; b < 3 && error.empty(); ++b) {
              TFactSet block;
              block.Units = rows.Units;
              block.Namespaces = rows.Namespaces;
              for (int i = b * 100; i < b * 100 + 100; ++i) {
                TStoreFact copy = rows.Facts[static_cast<size_t>(i)];
                copy.Context = block.AddContext(rows.Contexts[copy.Context]);
                block.Facts.push_back(copy);
              }
              error = PutBlock(Place(), model, block, token, b == 2);
            }
            return error;
          },
          20);
    }
    return unexpected;
  }));
  // Both models' last saves are there whole. (Each model covers the other's
  // facts too, as both forms show the concept on an open axis: the last
  // save of one removes the other's unless it comes first. What matters is
  // that the file holds one complete save of each in some order.)
  const std::string all = DescribeAll();
  const std::string f1 = Describe(Rows(0, 300, kSaves));
  const std::string f2 = Describe(Rows(1000, 300, kSaves));
  EXPECT_TRUE(all == f1 || all == f2) << all.substr(0, 200);
}

// A client killed after some blocks of its save, or the runtime's process
// killed inside the last block, leaves the previous facts readable.
TEST_F(ModelSaveTest, AProcessKilledDuringASaveLeavesThePreviousFactsReadable) {
  Save("F1", Rows(0, 100));
  const std::string before = Load("F1");
  for (bool inLastBlock : {false, true}) {
    SCOPED_TRACE(inLastBlock);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      const int32_t token = BeginSave(Place(), "F1");
      PutBlock(Place(), "F1", Rows(1000, 100), token, false);
      const char mark = 1;
      [[maybe_unused]] ssize_t n = ::write(ready[1], &mark, 1);
      if (inLastBlock) PutBlock(Place(), "F1", Rows(2000, 30000), token, true);
      ::pause();
      ::_exit(0);
    }
    char mark = 0;
    ASSERT_EQ(::read(ready[0], &mark, 1), 1);
    if (inLastBlock) ::usleep(300000);  // well inside the big transaction
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    const std::string after = Load("F1");
    // Killed before its commit the save left nothing; a commit that made it
    // in time is whole.
    if (after != before) {
      TFactSet whole = Rows(1000, 100);
      whole.Append(Rows(2000, 30000));
      EXPECT_EQ(after, Describe(whole));
    }
    if (!inLastBlock) {
      EXPECT_EQ(after, before);
    }
  }
}


// ---- Change counts -------------------------------------------------------------------------

class ModelChangesTest : public ModelSaveTest {
 protected:
  // F2 shows the debt alone, a fact F1 shows too; F3 nothing of F1's.
  void SetUp() override {
    ModelSaveTest::SetUp();
    UploadModel("F2", R"(<fastgrid xmlns:dem="http://www.tarq.example/xbrl/demo"><styles>)"
                      R"(<style id="2" itype="2" unit="RUB" decimals="2"/></styles><cells>)"
                      R"(<cell row="1" col="2" style="2" concept="dem:Debt" pt="instant"/>)"
                      R"(</cells></fastgrid>)");
    UploadModel("F3", R"(<fastgrid xmlns:dem="http://www.tarq.example/xbrl/demo"><styles>)"
                      R"(<style id="2" itype="2" unit="RUB" decimals="2"/></styles><cells>)"
                      R"(<cell row="1" col="2" style="2" concept="dem:Other" pt="instant"/>)"
                      R"(</cells></fastgrid>)");
  }

  // "model=count" of every counted model, in key order.
  std::string Counts() {
    TStringList lines;
    lines.SetText(Infos(Place(), kFactsChangeField));
    std::string counts;
    for (int i = 0; i < lines.Count(); ++i)
      counts += lines.Names(i) + "=" + lines.ValueFromIndex(i).substr(0, lines.ValueFromIndex(i).find(';')) + " ";
    return counts;
  }

  static TFactSet Debt(const std::string& value) {
    TFactSet set;
    Add(set, Context(kDate), "dem:Debt", value);
    return set;
  }

  void PutXbrl(const std::string& model, const TFactSet& set) {
    TCall call("^PUT_XBRL", Place());
    call.Args().WriteString(model);
    TMemoryStream xml;
    WriteInstanceDocument(set, xml);
    call.Args().WriteStream(xml);
    call.Args().WriteStrings(nullptr);
    RunQuiet(call);
  }
};

TEST_F(ModelChangesTest, EveryWriteOfAModelsFactsRaisesItsCountAndThoseOfModelsSharingThem) {
  EXPECT_EQ(Counts(), "");
  Save("F1", Rows(0, 3));
  EXPECT_EQ(Counts(), "F1=1 ");
  // What a page loaded and writes back unchanged changes nothing.
  Save("F1", Rows(0, 3));
  EXPECT_EQ(Counts(), "F1=1 ");
  TFactSet rows = Rows(0, 3);
  TFactSet debt = Debt("10");
  rows.Append(std::move(debt));
  Save("F1", rows);
  EXPECT_EQ(Counts(), "F1=2 F2=1 ");
  // An import or a transfer into F2 is a change of F1's debt as well.
  PutXbrl("F2", Debt("11"));
  EXPECT_EQ(Counts(), "F1=3 F2=2 ");
  // A whole instance may change any model.
  PutXbrl("", Rows(0, 1));
  EXPECT_EQ(Counts(), "F1=4 F2=3 F3=1 ");

  // The text says when and what wrote: the road and the lock's holder.
  TCall lock("LOCK", Place());
  lock.Args().WriteString("$F2");
  lock.Args().WriteString("pc2/petrov");
  RunQuiet(lock);
  const std::string dayBefore = DateTimeToStr(Now()).substr(0, 10);
  PutXbrl("F2", Debt("12"));
  const std::string line = Infos(Place(), kFactsChangeField);
  // The day the write began or the day now: a run may cross midnight.
  EXPECT_TRUE(line.find("F2=4;" + dayBefore) != std::string::npos ||
              line.find("F2=4;" + DateTimeToStr(Now()).substr(0, 10)) != std::string::npos)
      << line;
  EXPECT_NE(line.find(";загрузка данных в модель F2 (pc2/petrov)"), std::string::npos) << line;
  // Clients that do not ask for the field see no lines of models.
  EXPECT_EQ(Infos(Place(), "user,changed,comments,description,files,version"), "");
}

// What a counted write answers, as "written|after lines|began lines", each
// after line cut to "model=count;what" (the time left out); "" when it
// answers nothing.
std::string CountedAnswer(TtarqReader& reader) {
  if (reader.PeekTag() == tagEnd) return "";
  const bool written = reader.ReadBoolean();
  TStringList after, began;
  reader.ReadStrings(after);
  reader.ReadStrings(began);
  std::string text = written ? "written|" : "refused|";
  for (int i = 0; i < after.Count(); ++i) {
    const std::string value = after.ValueFromIndex(i);
    const size_t time = value.find(';');
    text += after.Names(i) + "=" + value.substr(0, time) + value.substr(value.find(';', time + 1)) + " ";
  }
  return text + "|" + began.Text();
}

// A save begun from a count is written only while the model's count is
// still that, checked with the last block, and answers the counts it
// raised; a write landing between its start and its last block is never
// written over, and the refusal leaves the place as it was.
TEST_F(ModelChangesTest, ASaveBegunFromACountIsWrittenOnlyWhileTheCountStands) {
  TFactSet rows = Rows(0, 1);
  TFactSet debt = Debt("10");
  rows.Append(std::move(debt));
  Save("F1", rows);
  ASSERT_EQ(Counts(), "F1=1 F2=1 ");
  TFactSet changed = Rows(0, 1);
  TFactSet more = Debt("11");
  changed.Append(std::move(more));

  // From the count that stands: written; F2 shares the debt, F3 nothing.
  int32_t token = BeginSave(Place(), "F1", {}, "1");
  auto answer = PutBlockAnswer(Place(), "F1", changed, token, true);
  ASSERT_EQ(answer->Error, "");
  EXPECT_EQ(CountedAnswer(answer->Reader()),
            "written|F1=2;сохранение модели F1 F2=2;сохранение модели F1 |F1=1\r\nF2=1\r\n");
  EXPECT_EQ(Counts(), "F1=2 F2=2 ");
  const std::string saved = Load("F1");

  // Written unchanged: nothing raised, the model's count answered as it is.
  token = BeginSave(Place(), "F1", {}, "2");
  answer = PutBlockAnswer(Place(), "F1", changed, token, true);
  EXPECT_EQ(CountedAnswer(answer->Reader()), "written|F1=2;сохранение модели F1 |F1=2\r\n");

  // A transfer into F2 lands after the save began: the save is refused with
  // the count now, and nothing of it is written.
  token = BeginSave(Place(), "F1", {}, "2");
  PutXbrl("F2", Debt("12"));
  const std::string landed = Load("F1");
  ASSERT_NE(landed, saved);
  const std::string log = Logs(Place());
  answer = PutBlockAnswer(Place(), "F1", Rows(5, 2), token, true);
  ASSERT_EQ(answer->Error, "");
  EXPECT_EQ(CountedAnswer(answer->Reader()), "refused|F1=3;загрузка данных в модель F2 |");
  EXPECT_EQ(Load("F1"), landed);
  EXPECT_EQ(Counts(), "F1=3 F2=3 ");
  EXPECT_EQ(Logs(Place()), log);

  // The flag's delete at once is refused the same way, after the token.
  TCall clear("DELETE_MODEL_FACTS", Place());
  clear.Args().WriteString("F1");
  clear.Args().WriteStrings(nullptr);
  clear.Args().WriteBoolean(true);
  clear.Args().WriteString("2");
  answer = Run(clear);
  ASSERT_EQ(answer->Error, "");
  EXPECT_NE(answer->Reader().ReadInteger(), 0);
  EXPECT_EQ(CountedAnswer(answer->Reader()), "refused|F1=3;загрузка данных в модель F2 |");
  EXPECT_EQ(Load("F1"), landed);

  // Without a count, as before: written over, nothing more answered.
  token = BeginSave(Place(), "F1");
  answer = PutBlockAnswer(Place(), "F1", Rows(5, 2), token, true);
  ASSERT_EQ(answer->Error, "");
  EXPECT_EQ(CountedAnswer(answer->Reader()), "");
  EXPECT_EQ(Load("F1"), Describe(Rows(5, 2)));
}

TEST_F(ModelChangesTest, ACountThatIsNoCountIsRefusedBeforeTheSaveBegins) {
  for (const char* count : {"", "x", "-1", "12a", "99999999999999999999"}) {
    SCOPED_TRACE(count);
    TCall call("DELETE_MODEL_FACTS", Place());
    call.Args().WriteString("F1");
    call.Args().WriteStrings(nullptr);
    call.Args().WriteBoolean(false);
    call.Args().WriteString(count);
    auto answer = Run(call);
    EXPECT_NE(answer->Error.find("Неверный счетчик изменений модели F1"), std::string::npos) << answer->Error;
  }
}

TEST_F(ModelChangesTest, ARestoreRaisesEveryCountAboveWhatClientsSawBefore) {
  Save("F1", Rows(0, 1));
  TCall get("GET_BACKUP", Place());
  get.Args().WriteString("");
  auto archive = Run(get);
  ASSERT_EQ(archive->Error, "");
  TMemoryStream zip;
  archive->Reader().ReadStream(zip);
  Save("F1", Rows(0, 2));
  Save("F1", Rows(0, 3));
  EXPECT_EQ(Counts(), "F1=3 ");
  // The archive holds count 1: the place must not go back to a count a
  // client saw with other facts.
  TCall put("PUT_BACKUP", Place());
  put.Args().WriteString("");
  zip.SetPosition(0);
  put.Args().WriteStream(zip);
  RunQuiet(put);
  EXPECT_EQ(Load("F1"), Describe(Rows(0, 1)));
  EXPECT_EQ(Counts(), "F1=4 F2=1 F3=1 ");
  EXPECT_NE(Infos(Place(), kFactsChangeField).find("восстановление данных из архива"), std::string::npos);
}

TEST_F(ModelChangesTest, ACorrectionOfSingleFactsCountsForTheModelsOfTheirConcept) {
  TFactSet rows = Rows(0, 1);
  TFactSet debt = Debt("10");
  rows.Append(std::move(debt));
  Save("F1", rows);
  EXPECT_EQ(Counts(), "F1=1 F2=1 ");
  TCall get("GET_FACTS2", Place());
  get.Args().WriteString("dem:Debt");
  get.Args().WriteString("");
  TMemoryStream none;
  get.Args().WriteStream(none);
  get.Args().WriteBoolean(true);
  auto answer = Run(get);
  TMemoryStream list;
  answer->Reader().ReadStream(list);
  list.SetPosition(0);
  TFactsList facts(true);
  facts.LoadFromStream(list);
  ASSERT_EQ(facts.Count(), 1);
  facts.GetItem(0)->SetValue("20");
  TMemoryStream changed;
  facts.SaveToStream(changed);
  TCall set("SET_FACTS", Place());
  set.Args().WriteStream(changed);
  RunQuiet(set);
  EXPECT_EQ(Counts(), "F1=2 F2=2 ");
}

}  // namespace
}  // namespace tarq::test
