// What the grid asks of a model besides its facts, through process2: the
// values of its cells' period expressions for a period's variables, and
// the members of an open axis with their columns.
#include "tests/xbrlruntime/factsfixture.h"

namespace tarq::test {
namespace {

// Tests of GET_PERIODS and LIST_TAXIS_MEMBERS. kPeriodsModel is a grid whose cells carry period
// expressions built from @-variables and {name} placeholders. GET_PERIODS answers each distinct
// expression of a model once, as "expression=dates", resolved with the variables given, or with
// the upload's own when none are given. An expression with an unknown variable, such as {x}, is
// left out. TaxisMembersTest stores facts along one axis, and LIST_TAXIS_MEMBERS answers its
// members, each with tab-separated columns taken from maps.
const char kPeriodsModel[] =
    R"(<fastgrid xmlns:dem="http://www.tarq.example/xbrl/demo"><cells>)"
    R"(<cell row="1" col="1" pt="duration" period="@kb-@ke"/>)"
    R"(<cell row="2" col="2" concept="dem:A" period="@date" pt="instant"/>)"
    R"(<cell row="3" col="2" concept="dem:B" period="@yb-@date" pt="duration"/>)"
    R"(<cell row="4" col="2" concept="dem:C" period="{refPeriodEnd}" pt="instant"/>)"
    R"(<cell row="5" col="2" concept="dem:D" period="{beginYear}-{refPeriodEnd}" pt="duration"/>)"
    R"(<cell row="6" col="2" concept="dem:E" period="{x}" pt="instant"/>)"
    R"(<cell row="7" col="2" concept="dem:F" period="@pye" pt="instant"/>)"
    R"(<cell row="7" col="3" concept="dem:G" period="@pye" pt="instant"/>)"
    R"(</cells></fastgrid>)";

// Fixture that wraps both commands as calls and returns their string lists as one text.
class PeriodCommandsTest : public FactsTest {
 protected:
  // The answer's string list as one text.
  std::string Lines(TCall& call) {
    // Every answer here must succeed, and its lines come back joined with CRLF.
    auto answer = Run(call);
    EXPECT_EQ(answer->Error, "");
    TStringList lines;
    answer->Reader().ReadStrings(lines);
    return lines.Text();
  }

  std::string Periods(const std::string& model, const std::vector<std::string>& variables,
                      const std::string& place = "") {
    // Arguments: the model name, then variables written as "name=value".
    TCall call("GET_PERIODS", place.empty() ? Place() : place);
    call.Args().WriteString(model);
    TStringList list;
    for (const std::string& variable : variables) list.Add(variable);
    call.Args().WriteStrings(&list);
    return Lines(call);
  }

  std::string Members(const std::string& axis, const std::string& conceptName,
                      const std::vector<std::string>& maps, const std::string& place = "") {
    // Arguments: the axis, the concept whose facts select members, then the maps, one per column.
    TCall call("LIST_TAXIS_MEMBERS", place.empty() ? Place() : place);
    call.Args().WriteString(axis);
    call.Args().WriteString(conceptName);
    TStringList list;
    for (const std::string& map : maps) list.Add(map);
    call.Args().WriteStrings(&list);
    return Lines(call);
  }
};

TEST_F(PeriodCommandsTest, ExpressionsResolveForThePeriodOfTheRequest) {
  // @kb-@ke is the quarter that ends at refPeriodEnd. For 31.12.2024 that is
  // 01.10.2024-31.12.2024, and for 31.03.2025 it is 01.01.2025-31.03.2025. @pye is the end of the
  // previous year. Two cells share @pye, but it is listed once. Variables are accepted in ISO form
  // and in the @name=dd.mm.yyyy form alike.
  UploadModel("P1", kPeriodsModel);
  // UploadModel gives refPeriodEnd=2024-12-31 alone: {beginYear} is unknown then.
  EXPECT_EQ(Periods("P1", {"refPeriodEnd=2024-12-31", "beginYear=2024-01-01"}),
            "@kb-@ke=01.10.2024-31.12.2024\r\n"
            "@date=31.12.2024\r\n"
            "@yb-@date=01.01.2024-31.12.2024\r\n"
            "{refPeriodEnd}=31.12.2024\r\n"
            "{beginYear}-{refPeriodEnd}=01.01.2024-31.12.2024\r\n"
            "@pye=31.12.2023\r\n");
  // Another period's variables (a transfer): the same expressions, its dates.
  EXPECT_EQ(Periods("P1", {"refPeriodEnd=2025-03-31", "@beginYear=01.01.2025"}),
            "@kb-@ke=01.01.2025-31.03.2025\r\n"
            "@date=31.03.2025\r\n"
            "@yb-@date=01.01.2025-31.03.2025\r\n"
            "{refPeriodEnd}=31.03.2025\r\n"
            "{beginYear}-{refPeriodEnd}=01.01.2025-31.03.2025\r\n"
            "@pye=31.12.2024\r\n");
  // No variables: those of the upload.
  EXPECT_EQ(Periods("P1", {}),
            "@kb-@ke=01.10.2024-31.12.2024\r\n"
            "@date=31.12.2024\r\n"
            "@yb-@date=01.01.2024-31.12.2024\r\n"
            "{refPeriodEnd}=31.12.2024\r\n"
            "@pye=31.12.2023\r\n");
  // An unknown model answers nothing, and so does a missing place, which is not created either.
  EXPECT_EQ(Periods("UNKNOWN", {"refPeriodEnd=2024-12-31"}), "");
  EXPECT_EQ(Periods("P1", {}, Place("1027700000009")), "");
  EXPECT_FALSE(Exists(Place("1027700000009")));
}

class TaxisMembersTest : public PeriodCommandsTest {
 protected:
  // Альфа has a tax id for both 2024 and 2023, and Бета only for 2023. This tests that a column
  // prefers the place's own period and otherwise takes the latest value.
  void SetUp() override {
    TFactSet set;
    const char* year = "d:2024-01-01:2024-12-31";
    auto member = [](const std::string& period, const std::string& name) {
      return Context(period, {"dem:CounterpartyAxis=" + name});
    };
    Add(set, member(year, "ООО Альфа"), "dem:Revenue", "100");
    Add(set, member("i:2024-12-31", "ООО Альфа"), "dem:TaxId", "7701000001");
    Add(set, member("i:2023-12-31", "ООО Альфа"), "dem:TaxId", "7701999999");
    Add(set, member(year, "ООО Бета"), "dem:Revenue", "50");
    Add(set, member("i:2023-12-31", "ООО Бета"), "dem:TaxId", "7702000002");
    Add(set, member(year, "НП"), "dem:Revenue", "1");
    Add(set, member("i:2024-12-31", "ООО Гамма"), "dem:Due", "2025-06-30");
    // Identifiers are texts, not numbers.
    for (TStoreFact& fact : set.Facts)
      if (fact.Concept == "dem:TaxId") fact.Unit.clear();
    Store(set);
  }
};

TEST_F(TaxisMembersTest, MembersOfTheAxisWithTheirColumns) {
  EXPECT_EQ(Members("dem:CounterpartyAxis", "", {}),
            "ООО Альфа=ООО Альфа\r\nООО Бета=ООО Бета\r\nООО Гамма=ООО Гамма\r\n");
  // Facts of the place's own period first, else the latest.
  EXPECT_EQ(Members("dem:CounterpartyAxis", "dem:Revenue",
                    {"@", "dem:TaxId", "concat([dem:TaxId], '/', [dem:Revenue])", "dem:TaxId,dem:Due"}),
            "ООО Альфа=ООО Альфа\t7701000001\t7701000001/100\t\r\n"
            "ООО Бета=ООО Бета\t7702000002\t7702000002/50\t\r\n");
  // Only Гамма has a Due fact. It has no tax id, so its single column is empty.
  EXPECT_EQ(Members("dem:CounterpartyAxis", "dem:Due", {"dem:TaxId"}), "ООО Гамма=\r\n");
}

TEST_F(TaxisMembersTest, WithoutAnAxisTheConceptsValuesAreTheMembers) {
  // Without an axis the concept's distinct values become the members, from every period, so both
  // of Альфа's ids appear.
  EXPECT_EQ(Members("", "dem:TaxId", {}),
            "7701000001=7701000001\r\n7701999999=7701999999\r\n7702000002=7702000002\r\n");
  // Neither an axis nor a concept, an axis without facts, or a missing place each answers nothing.
  // The missing place is not created.
  EXPECT_EQ(Members("", "", {}), "");
  EXPECT_EQ(Members("dem:OtherAxis", "", {}), "");
  EXPECT_EQ(Members("dem:CounterpartyAxis", "", {}, Place("1027700000009")), "");
  EXPECT_FALSE(Exists(Place("1027700000009")));
}

}  // namespace
}  // namespace tarq::test
