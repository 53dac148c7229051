#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "core/virtfilesystem.h"
#include "platform/exceptions.h"
#include "platform/stringlist.h"
#include "runtime/structure.h"
#include "runtime/taxisdictsetup.h"
#include "tests/core/scratchfolder.h"
#include "tests/runtime/configfolder.h"
#include "tests/runtime/samplereport.h"

namespace tarq {
namespace {

using testing::kAnnual;
using testing::kQuarter;

using Lines = std::vector<std::string>;


Lines LinesOf(const TStringList& list) {
  Lines lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
  return lines;
}

// A grid stand-in that writes down every declaration handed to it.
class TRecordingSetup : public ITaxisDictSetup {
 public:
  void SetTaxisList(const std::string& modelKey, const std::string& conceptName,
                    const std::string& editor, const std::string& map) override {
    calls.push_back("list " + modelKey + " " + conceptName + " " + editor + " " + map);
  }
  void SetTaxisDictionary(const std::string& modelKey, const std::string& taxis,
                          const std::string& options, const std::string& map) override {
    calls.push_back("dict " + modelKey + " " + taxis + " " + map + " | " + options);
  }
  Lines calls;
};

class ModelVariablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateVirtFileSystem();
    ASSERT_FALSE(scratch_.Path().empty());
  }

  std::unique_ptr<TStructure> Load(const std::string& folder, const std::string& caption) {
    auto structure =
        std::make_unique<TStructure>(testing::ConfigurationOptions(folder, scratch_));
    TStructureHooks hooks;
    hooks.FreeRelationsThread = [] {};
    hooks.Pause = [](int) {};
    structure->SetHooks(hooks);
    // No organisation: the period changes without a reconnect.
    structure->SetPeriodCaption(caption);
    return structure;
  }

  std::unique_ptr<TStructure> LoadDemo(const std::string& caption) {
    return Load(testing::DemoFolder(), caption);
  }

  // A configuration of its own; its menu set is set 1 unless the period says
  // otherwise.
  std::unique_ptr<TStructure> LoadText(const std::string& xml,
                                       const std::string& caption = "2020") {
    static int count = 0;
    const std::string folder = scratch_ / ("conf" + std::to_string(++count));
    mkdir(folder.c_str(), 0700);
    testing::WriteFile(folder + "/structure.xml", xml);
    return Load(folder, caption);
  }

  static Lines Variables(const TStructure& s, const std::string& periodValue,
                         const std::string& key) {
    TStringList list;
    s.GetModelVariables(periodValue, key, list);
    return LinesOf(list);
  }

  static Lines Editors(const TStructure& s, const std::string& key) {
    TRecordingSetup setup;
    s.SetupEditors(key, setup);
    return setup.calls;
  }

  testing::ScratchFolder scratch_;
};

Lines Join(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(ModelVariablesTest, DemoModelsInEachPeriod) {
  const Lines annual = {"refPeriodEnd=2024-12-31", "sPeriod=20241231", "@period=31.12.2024",
                        "@set=1", "@source=annual", "sourceKind=annual"};
  const Lines quarter = {"refPeriodEnd=2025-03-31", "sPeriod=20250331", "@period=31.03.2025",
                         "@set=2", "@transferSet=1"};
  const Lines annualRoot = {"beginYear=2024-01-01", "audited=1"};
  struct TCase {
    const char* caption;    // the current period, which chooses the menu set
    const char* periodValue;
    const char* key;
    Lines expected;
  };
  const std::vector<TCase> cases = {
      // A page's own param hides the set's; the root's reach every model.
      {kAnnual, "31.12.2024", "BAL", Join(annual, Join({"formCode=0710001"}, annualRoot))},
      {kAnnual, "31.12.2024", "PNL", Join(annual, Join({"formCode=0710002"}, annualRoot))},
      // The set's param serves the forms that have none; an xpath alone gives
      // only the "#" line.
      {kAnnual, "31.12.2024", "RCV",
       Join(annual, Join({"#debtorRows=/fastgrid/rows/row[@prefix='010']", "formCode=0710005"},
                         annualRoot))},
      {kAnnual, "31.12.2024", "FIN", Join(annual, Join({"formCode=0710005"}, annualRoot))},
      {kAnnual, "31.12.2024", "BAL_imp", Join(annual, Join({"formCode=0710001"}, annualRoot))},
      // The quarter's set declares "audited" without a value: the root's
      // value is hidden. Of the two dated "beginYear" params only the one of
      // the reporting date counts.
      {kQuarter, "31.03.2025", "BAL", Join(quarter, {"beginYear=2025-01-01"})},
      {kQuarter, "31.03.2025", "PNL", Join(quarter, {"beginYear=2025-01-01"})},
      {kQuarter, "31.03.2025", "FIN", Join(quarter, {"beginYear=2025-01-01"})},
      // Not a model of the quarter's menu: the period alone.
      {kQuarter, "31.03.2025", "RCV", quarter},
      // The transfer source of the quarter: the annual period's variables and
      // the transfer's, the model params of the current (quarter) menu.
      {kQuarter, "31.12.2024", "BAL", Join(annual, {"beginYear=2024-01-01"})},
      // A date that no period of the configuration has.
      {kAnnual, "30.06.2024", "BAL",
       {"refPeriodEnd=2024-06-30", "sPeriod=20240630", "formCode=0710001", "audited=1"}},
  };
  for (const TCase& c : cases) {
    auto s = LoadDemo(c.caption);
    EXPECT_EQ(Variables(*s, c.periodValue, c.key), c.expected)
        << c.caption << " " << c.periodValue << " " << c.key;
  }
}

TEST_F(ModelVariablesTest, DemoEditorsReachTheGrid) {
  const std::string legalForm = "list BAL dem:LegalForm OPF @;*";
  auto annual = LoadDemo(kAnnual);
  EXPECT_EQ(Editors(*annual, "BAL"), (Lines{legalForm}));
  EXPECT_EQ(Editors(*annual, "PNL"), (Lines{"list PNL dem:LegalForm OPF @;*"}));
  // The nearer node first; every attribute becomes an option, and options
  // with blanks or commas are quoted in the comma text.
  EXPECT_EQ(Editors(*annual, "RCV"),
            (Lines{"dict RCV dem:CounterpartyAxis @;dem:CounterpartyTaxId | "
                   "0_taxis=dem:CounterpartyAxis,\"0_showInfo=Дебиторы прошлых периодов\","
                   "0_map1=dem:CounterpartyTaxId,1_taxis=dem:CounterpartyAxis,"
                   "\"1_map1=dem:CounterpartyTaxId,dem:ReceivableDueDate\"",
                   "list RCV dem:LegalForm OPF @;*"}));

  auto quarter = LoadDemo(kQuarter);
  EXPECT_EQ(Editors(*quarter, "BAL"), (Lines{legalForm}));
  EXPECT_TRUE(Editors(*quarter, "RCV").empty());
  EXPECT_TRUE(Editors(*quarter, "nothing").empty());
}

// The grid reads the options back with the same comma-text rule.
TEST_F(ModelVariablesTest, OptionsReadBackLineByLine) {
  auto s = LoadText(R"(<root><set id="1"><menu><form key="F">
      <taxisEditor taxis="a:X" showInfo='Say "hi", then go' map="">
        <source/>
        <source taxis="b:Y" map2="c1,c2"/>
      </taxisEditor></form></menu></set></root>)");
  struct TOptions : TRecordingSetup {
    void SetTaxisDictionary(const std::string&, const std::string&, const std::string& options,
                            const std::string&) override {
      text = options;
    }
    std::string text;
  } grid;
  s->SetupEditors("F", grid);
  TStringList options;
  options.SetCommaText(grid.text);
  EXPECT_EQ(LinesOf(options), (Lines{"0_taxis=a:X", "0_showInfo=Say \"hi\", then go", "0_map=",
                                     "2_taxis=b:Y", "2_map2=c1,c2"}));
}

TEST_F(ModelVariablesTest, TaxisEditorMapTexts) {
  struct TCase {
    const char* attributes;
    const char* map;
  };
  const std::vector<TCase> cases = {
      {R"(map1="a")", "@;a"},
      {R"(map="m" map2="b")", "m;b"},
      {"", "@"},
      {R"(map="" map1="")", "@"},
      {R"(map1="@")", "@"},
      {R"(map1="@" map2="b")", "@;b"},
      {R"(map0="k" map1="a")", "k;a"},
      {R"(map2="b" map1="a")", "@;a;b"},        // by number, not by attribute order
      {R"(map2="b")", "b"},                      // only column 1 brings the key column
      {R"(map="m" map1="a")", "m;a"},
      {R"(map10="j" map20="t" map21="x" map3="c")", "c;j;t"},
  };
  for (const TCase& c : cases) {
    auto s = LoadText(std::string(R"(<root><set id="1"><menu><form key="F"><taxisEditor taxis="a:X" )") +
                      c.attributes + "/></form></menu></set></root>");
    const Lines calls = Editors(*s, "F");
    ASSERT_EQ(calls.size(), 1u) << c.attributes;
    const std::string& call = calls[0];
    const std::string prefix = "dict F a:X ";
    EXPECT_EQ(call.substr(prefix.size(), call.find(" | ") - prefix.size()), c.map)
        << c.attributes;
  }
}

TEST_F(ModelVariablesTest, NearerEditorDeclarationsHideOuterOnes) {
  auto s = LoadText(R"(<root>
      <conceptEditor concept="a:Root" editor="R" map="r"/>
      <taxisEditor taxis="a:Axis" map="root"/>
      <set id="1">
        <conceptEditor concept="a:Kind" editor="SetList" map="@;*"/>
        <conceptEditor concept="a:Root" editor="SetR" map="s"/>
        <conceptEditor concept="a:Off" editor="Outer"/>
        <taxisEditor taxis="a:Axis" map="set"/>
        <taxisEditor taxis="a:Hidden" map1="x"/>
        <taxisEditor taxis="a:Named" map="outer"/>
        <menu>
          <form key="F">
            <conceptEditor concept="a:Kind" editor="FormList" map="@"/>
            <conceptEditor concept="a:Kind" editor="Second"/>
            <conceptEditor concept="a:Off" editor="Inner" disabled="1"/>
            <conceptEditor concept="a:Empty" editor=""/>
            <conceptEditor concept="a:Named" editor="L"/>
            <taxisEditor taxis="a:Hidden" disabled="1"/>
            <taxisEditor taxis="a:Half" disabled="0" map1="y"/>
          </form>
          <form key="G"/>
        </menu>
      </set></root>)");
  EXPECT_EQ(Editors(*s, "F"), (Lines{
                                  // Within a node, concept editors come first.
                                  "list F a:Kind FormList @",
                                  // A concept sharing an axis's name hides the axis.
                                  "list F a:Named L ",
                                  "dict F a:Half @;y | 0_taxis=a:Half,0_disabled=0,0_map1=y",
                                  "list F a:Root SetR s",
                                  "dict F a:Axis set | 0_taxis=a:Axis,0_map=set",
                              }));
  EXPECT_EQ(Editors(*s, "G"), (Lines{
                                  "list G a:Kind SetList @;*",
                                  "list G a:Root SetR s",
                                  "list G a:Off Outer ",
                                  "dict G a:Axis set | 0_taxis=a:Axis,0_map=set",
                                  "dict G a:Hidden @;x | 0_taxis=a:Hidden,0_map1=x",
                                  "dict G a:Named outer | 0_taxis=a:Named,0_map=outer",
                              }));
}

TEST_F(ModelVariablesTest, ParamsFollowTheModelAndTheReportingDate) {
  const std::string xml = R"(<root>
      <param name="scale" value="1"/>
      <param name="note" value="root"/>
      <param name="Case" value="outer"/>
      <param name="dated" value="root"/>
      <periods>
        <period caption="2020"><var name="period" value="31.12.2020"/><var name="set" value="1"/>
          <var name="empty" value=""/><var name="novalue"/><var value="noname"/>
          <param name="p" value="first"/></period>
        <period caption="again"><var name="period" value="31.12.2020"/>
          <param name="p" value="second"/></period>
        <period caption="2021"><var name="period" value="31.12.2021"/><var name="set" value="1"/></period>
      </periods>
      <set id="1">
        <param name="scale" value="1000"/>
        <param name="dated" value="2020 only" period="31.12.2020"/>
        <param name="dated" value="2021 only" period="31.12.2021"/>
        <menu><item>
          <form key="F">
            <param name="note"/>
            <param name="case" value="inner"/>
            <param name="q" value="v" xpath="/a/b"/>
            <param value="nameless"/>
          </form>
          <form key="G"><param name="scale" value="1" period="31.12.2021"/></form>
        </item></menu>
      </set>
      <transferSet id="1"><transfer period="31.12.2020"><var name="t" value="1"/>
          <param name="p" value="transfer"/></transfer></transferSet>
      <transferSet id="2"><transfer period="31.12.2020"><param name="p" value="later"/></transfer></transferSet>
    </root>)";
  auto s = LoadText(xml);
  const Lines y2020 = {"refPeriodEnd=2020-12-31", "sPeriod=20201231", "@period=31.12.2020",
                       "@set=1", "p=transfer", "@t=1"};
  // The first period and the first transfer of the value count; a var
  // without a value is left out, and an empty one is no line at all.
  EXPECT_EQ(Variables(*s, "31.12.2020", "F"),
            Join(y2020, {"case=inner", "q=v", "#q=/a/b", "scale=1000", "dated=2020 only"}));
  EXPECT_EQ(Variables(*s, "31.12.2020", "G"),
            Join(y2020, {"scale=1000", "dated=2020 only", "note=root", "Case=outer"}));
  // The dated param of G belongs to 2021: there it hides the set's scale.
  EXPECT_EQ(Variables(*s, "31.12.2021", "G"),
            (Lines{"refPeriodEnd=2021-12-31", "sPeriod=20211231", "@period=31.12.2021", "@set=1",
                   "scale=1", "dated=2021 only", "note=root", "Case=outer"}));
  // One-digit day and month read as the same date.
  EXPECT_EQ(Variables(*s, "1.2.2021", "nothing"),
            (Lines{"refPeriodEnd=2021-02-01", "sPeriod=20210201"}));
}

TEST_F(ModelVariablesTest, ListLinesAreReplacedNotDuplicated) {
  auto s = LoadText(R"(<root><set id="1"><menu><form key="F">
      <param name="scale" value="1000"/></form></menu></set></root>)");
  TStringList list;
  list.Add("SCALE=1");
  list.Add("other=kept");
  list.Add("sPeriod=old");
  s->GetModelVariables("31.12.2020", "F", list);
  EXPECT_EQ(LinesOf(list), (Lines{"scale=1000", "other=kept", "sPeriod=20201231",
                                  "refPeriodEnd=2020-12-31"}));
}

TEST_F(ModelVariablesTest, KeysLoseEveryImportMark) {
  auto s = LoadText(R"(<root><set id="1"><menu>
      <form key="F"><param name="x" value="1"/></form>
      <form key="F_imp"><param name="x" value="import form"/></form>
      </menu></set></root>)");
  for (const char* key : {"F", "F_imp", "_impF_imp", "F_imp_imp"}) {
    EXPECT_EQ(Variables(*s, "31.12.2020", key).back(), "x=1") << key;
  }
  // Editor setup takes the key as it is given.
  EXPECT_TRUE(Editors(*s, "F_imp").empty());
}

TEST_F(ModelVariablesTest, DatesThatAreNoDatesRaise) {
  auto s = LoadText(R"(<root><set id="1"><menu>
      <form key="F"/>
      <form key="Bad"><param name="x" value="1" period="31.13.2020"/></form>
      <form key="Empty"><param name="x" value="1" period=""/></form>
      </menu></set></root>)");
  for (const char* value : {"", "2020-12-31", "31.12.20", "31.02.2020", "last year"}) {
    TStringList list;
    EXPECT_THROW(s->GetModelVariables(value, "F", list), EConvertError) << value;
  }
  TStringList list;
  EXPECT_THROW(s->GetModelVariables("31.12.2020", "Bad", list), EConvertError);
  // An empty period attribute binds the param to no date.
  EXPECT_EQ(Variables(*s, "31.12.2020", "Empty").back(), "x=1");
}

}  // namespace
}  // namespace tarq
