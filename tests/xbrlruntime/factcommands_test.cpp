// Fact commands through the runtime entry: the start of a save, facts read
// by concept and query context, and corrections written back by context id.
#include "core/context.h"
#include "core/fact.h"
#include "tests/xbrlruntime/factsfixture.h"
#include "xbrlruntime/core/factstore.h"

namespace tarq::test {
namespace {

class FactCommandsTest : public FactsTest {
 protected:
  // GET_FACTS2 with a query context (null: the empty stream).
  std::unique_ptr<TFactsList> GetFacts(const std::string& concept_, const TContext* query,
                                       bool all = false) {
    // Arguments go in the order GET_FACTS2 reads them: the concept, an empty string, the query
    // context as a stream (empty when query is null) and the all flag. The answer must carry no
    // error and a stream next. That stream is rewound to position 0 so LoadFromStream starts at
    // its beginning.
    TCall call("GET_FACTS2", Place());
    call.Args().WriteString(concept_);
    call.Args().WriteString("");
    TMemoryStream context;
    if (query != nullptr) query->SaveToStream(context);
    call.Args().WriteStream(context);
    call.Args().WriteBoolean(all);
    auto answer = Run(call);
    EXPECT_EQ(answer->Error, "");
    EXPECT_EQ(answer->Reader().PeekTag(), tagStream);
    TMemoryStream list;
    answer->Reader().ReadStream(list);
    list.SetPosition(0);
    auto facts = std::make_unique<TFactsList>(true);
    facts->LoadFromStream(list);
    return facts;
  }

  // Sorting makes the text independent of the order in which the runtime returns facts; each value
  // ends with ";".
  static std::string Values(const TFactsList& facts) {
    std::vector<std::string> values;
    for (int i = 0; i < facts.Count(); ++i) values.push_back(facts.GetItem(i)->GetValue());
    std::sort(values.begin(), values.end());
    std::string text;
    for (const std::string& value : values) text += value + ";";
    return text;
  }

  std::unique_ptr<TAnswer> SetFacts(const TFactsList& facts) {
    TCall call("SET_FACTS", Place());
    TMemoryStream list;
    facts.SaveToStream(list);
    call.Args().WriteStream(list);
    return Run(call);
  }

  // Stores two names at different instants and four revenues: A (10), B (20), B with an extra
  // KindAxis member (30), and one with no dimension (60). The filters can then be told apart by
  // the values they return.
  void StoreSample() {
    TFactSet set;
    Add(set, Context(kDate), "dem:CompanyName", "ООО Ромашка", "F1:1:1");
    Add(set, Context("i:2023-12-31"), "dem:CompanyName", "ООО Лютик", "F1:1:2");
    Add(set, Context(kYear, {"dem:CounterpartyAxis=A"}), "dem:Revenue", "10");
    Add(set, Context(kYear, {"dem:CounterpartyAxis=B"}), "dem:Revenue", "20");
    Add(set, Context(kYear, {"dem:CounterpartyAxis=B", "dem:KindAxis=dem:Main"}), "dem:Revenue",
        "30");
    Add(set, Context(kYear), "dem:Revenue", "60");
    Store(set);
  }
};

// Asking a place that holds nothing gives Status 1 and no facts, both for an empty context and for
// the empty stream. The query does not create the place.
TEST_F(FactCommandsTest, TheStartUpCheckOfAMissingPlaceReadsAnEmptyResult) {
  TContext empty;
  auto facts = GetFacts("morvanel", &empty);
  EXPECT_EQ(facts->Status, 1);
  EXPECT_EQ(facts->Count(), 0);
  EXPECT_EQ(GetFacts("morvanel", nullptr)->Status, 1);
  EXPECT_FALSE(Exists(Place()));
}

// A query with only an instant finds the name at that instant, not the earlier one. Filtering by
// entity alone, or setting the all flag, returns both names.
TEST_F(FactCommandsTest, FactsAreFoundByEntityPeriodAndDimensionFilters) {
  StoreSample();
  TContext query;
  query.Period.Instant = 45657;  // 31.12.2024
  auto name = GetFacts("dem:CompanyName", &query);
  ASSERT_EQ(name->Count(), 1);
  EXPECT_EQ(name->GetItem(0)->GetValue(), "ООО Ромашка");
  EXPECT_EQ(name->GetItem(0)->ModelKey, "F1:1:1");
  EXPECT_NE(StoredContextRow(name->GetItem(0)->GetContextRef()), 0);

  TContext byEntity;
  byEntity.Entity = "http://www.cbr.ru#9999999999999";
  EXPECT_EQ(GetFacts("dem:CompanyName", &byEntity)->Count(), 0);
  byEntity.Entity = "http://www.cbr.ru#1027700000001";
  EXPECT_EQ(Values(*GetFacts("dem:CompanyName", &byEntity)), "ООО Лютик;ООО Ромашка;");
  EXPECT_EQ(Values(*GetFacts("dem:CompanyName", &query, true)), "ООО Лютик;ООО Ромашка;");

  // Any member; one member; members with the default (also no dimension);
  // exclusions. Other dimensions do not stop a match.
  struct Case {
    std::vector<std::string> members;
    std::vector<std::string> exclusions;
    std::string defaultMember;
    const char* values;
  };
  // Reading the rows: "*" takes every member but not the undimensioned 60. B keeps 30 despite its
  // KindAxis. Listing the default member admits the 60 stored without the axis. An exclusion drops
  // B's 20 and 30. An empty member list clears the filter and returns all four.
  const Case cases[] = {
      {{"*"}, {}, "", "10;20;30;"},
      {{"A"}, {}, "", "10;"},
      {{"B"}, {}, "", "20;30;"},
      {{"A", "dem:AllParties"}, {}, "dem:AllParties", "10;60;"},
      {{"*"}, {"B"}, "", "10;"},
      {{}, {}, "", "10;20;30;60;"},
  };
  for (const Case& c : cases) {
    TContext filter;
    TDimension* dimension = filter.Scenario.AddDimension("dem:CounterpartyAxis");
    dimension->SetDefaultMember(c.defaultMember);
    if (c.members.empty()) {
      // Clearing the scenario removes the dimension just added, leaving a filter with no dimension
      // condition.
      filter.Scenario.Clear();
    } else {
      TStringList* members = dimension->GetMembers();
      members->Clear();
      for (const std::string& m : c.members) members->Add(m);
    }
    for (const std::string& e : c.exclusions) dimension->GetExclusions()->Add(e);
    SCOPED_TRACE(c.values);
    EXPECT_EQ(Values(*GetFacts("dem:Revenue", &filter)), c.values);
  }
}

// A correction at a stored context id replaces the value of the same concept or adds a concept not
// yet there. A fact with no value removes one. A correction whose context id or unit is unknown is
// skipped with a warning rather than failing the call.
TEST_F(FactCommandsTest, CorrectionsReplaceDeleteOrAddFactsInStoredContexts) {
  StoreSample();
  TContext query;
  query.Period.Instant = 45657;
  auto name = GetFacts("dem:CompanyName", &query);
  ASSERT_EQ(name->Count(), 1);
  // Corrections address contexts by the id the read returned, so this id ties them to the stored
  // context.
  const std::string context = name->GetItem(0)->GetContextRef();

  TFactsList corrections(true);
  auto add = [&](const std::string& contextId, const std::string& concept_,
                 const std::string& value, const std::string& unit) {
    auto* fact = new TFact;
    fact->SetContextRef(contextId);
    fact->SetConcept(concept_);
    fact->SetValue(value);
    fact->SetUnitRef(unit);
    fact->ModelKey = "REG";
    corrections.Add(fact);
  };
  add(context, "dem:CompanyName", "ООО Ромашка и партнеры", "");
  add(context, "dem:Staff", "12", "RUB");
  add("C999999", "dem:CompanyName", "lost", "");          // unknown context: skipped
  add(context, "dem:Assets", "5", "EUR");                 // unknown unit: skipped
  ASSERT_EQ(SetFacts(corrections)->Error, "");
  EXPECT_EQ(Values(*GetFacts("dem:CompanyName", &query)), "ООО Ромашка и партнеры;");
  EXPECT_EQ(GetFacts("dem:Staff", &query)->GetItem(0)->GetContextRef(), context);
  EXPECT_EQ(GetFacts("dem:Assets", &query)->Count(), 0);
  EXPECT_EQ(Logs(Place(), 2),
            "Предупреждение: Показатель dem:CompanyName не записан: контекст C999999 не найден\n"
            "Предупреждение: Показатель dem:Assets не записан: единица EUR не найдена\n");

  TFactsList removal(true);
  // This fact has a context and a concept but no value, and SET_FACTS takes that as deleting
  // dem:Staff there.
  auto* fact = new TFact;
  fact->SetContextRef(context);
  fact->SetConcept("dem:Staff");
  removal.Add(fact);
  ASSERT_EQ(SetFacts(removal)->Error, "");
  EXPECT_EQ(GetFacts("dem:Staff", &query)->Count(), 0);
}

// With the delete flag false, each answer starts with a positive token, and five calls give five
// distinct ones.
TEST_F(FactCommandsTest, EverySaveGetsItsOwnToken) {
  std::set<int32_t> tokens;
  for (int i = 0; i < 5; ++i) {
    TCall call("DELETE_MODEL_FACTS", Place());
    call.Args().WriteString("F1");
    call.Args().WriteStrings(nullptr);
    call.Args().WriteBoolean(false);
    auto answer = Run(call);
    ASSERT_EQ(answer->Error, "");
    const int32_t token = answer->Reader().ReadInteger();
    EXPECT_GT(token, 0);
    tokens.insert(token);
  }
  EXPECT_EQ(tokens.size(), 5u);
  // Nothing is deleted, or even created, before the blocks arrive.
  EXPECT_FALSE(Exists(Place()));
}

// With the flag true, the restricted facts go at once. No context with member A remains in the
// description, while B's 20 stays; the checks look for "=A]" and "=B]=20" in the description text.
TEST_F(FactCommandsTest, TheDeleteFlagClearsTheModelAtOnce) {
  UploadModel("F1");
  StoreSample();
  TCall call("DELETE_MODEL_FACTS", Place());
  call.Args().WriteString("F1");
  TStringList restrictions;
  restrictions.Add("dem:CounterpartyAxis=A");
  call.Args().WriteStrings(&restrictions);
  call.Args().WriteBoolean(true);
  RunQuiet(call);
  EXPECT_EQ(DescribeAll().find("=A]"), std::string::npos);
  EXPECT_NE(DescribeAll().find("=B]=20"), std::string::npos);
}

}  // namespace
}  // namespace tarq::test
