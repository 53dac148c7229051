// The fact store: contexts by signature, facts replaced at their context and
// concept, the facts a model covers, and a model's save replacing exactly
// those.
#include "xbrlruntime/core/factstore.h"

#include <map>

#include "tests/xbrlruntime/factsfixture.h"
#include "xbrlruntime/core/sqlitedb.h"

namespace tarq::test {
namespace {

// Add reuses a context with an equal signature, so three facts need only two contexts. Storing a
// second set reuses the stored row, so the count stays at two. It replaces only the revenue at
// that context and concept, leaving the costs of 4 in place.
TEST_F(FactsTest, ContextsAreSharedBySignatureAndFactsReplacedInPlace) {
  TFactSet first;
  Add(first, Context(kYear, {"dem:CounterpartyAxis=A"}), "dem:Revenue", "10");
  Add(first, Context(kYear, {"dem:CounterpartyAxis=A"}), "dem:Costs", "4");
  Add(first, Context(kDate), "dem:CompanyName", "ООО Ромашка");
  EXPECT_EQ(first.Contexts.size(), 2u);
  Store(first);
  TFactSet second;
  Add(second, Context(kYear, {"dem:CounterpartyAxis=A"}), "dem:Revenue", "11");
  Store(second);
  auto db = Open();
  EXPECT_EQ(db->QueryInt("SELECT count(*) FROM contexts"), 2);
  EXPECT_EQ(DescribeAll(),
            "dem:CompanyName@31.12.2024=ООО Ромашка\n"
            "dem:Costs@01.01.2024-31.12.2024[dem:CounterpartyAxis=A]=4\n"
            "dem:Revenue@01.01.2024-31.12.2024[dem:CounterpartyAxis=A]=11\n");
  // Units and namespaces written with the facts come back on load.
  const TFactSet all = LoadAllFacts(*db);
  EXPECT_EQ(all.Units.at("RUB"), "iso4217:RUB");
  EXPECT_EQ(all.Namespaces.at("dem"), "http://www.tarq.example/xbrl/demo");
}

// These are pairs that a plain joined text could confuse. They are an instant and a one-day
// duration on the same date, and one dimension in the scenario or in the segment, explicit or
// typed. The last is a member holding control characters.
TEST_F(FactsTest, SignaturesTellApartWhatLooksAlike) {
  // Parts that would run together in a naive text must stay apart.
  TStoreContext instant = Context("i:2024-12-31");
  TStoreContext start = Context("d:2024-12-31:2024-12-31");
  TStoreContext scenario = Context(kYear, {"dem:A=B"});
  TStoreContext segment = Context(kYear);
  segment.Segment.push_back({"dem:A", "B", ""});
  TStoreContext typed = Context(kYear, {"dem:A=B"});
  typed.Scenario[0].TypedElement = "dem:Name";
  TStoreContext joined = Context(kYear, {"dem:A=B\x1E" "dem:C\x1D" "D"});
  const std::vector<TStoreContext> all = {instant, start, scenario, segment, typed, joined};
  // All 15 pairs of the six contexts must differ.
  for (size_t i = 0; i < all.size(); ++i)
    for (size_t j = i + 1; j < all.size(); ++j)
      EXPECT_NE(all[i].Signature(), all[j].Signature()) << i << " " << j;
  // Dimension order does not matter once normalised.
  TStoreContext ab = Context(kYear, {"dem:A=1", "dem:B=2"});
  TStoreContext ba = Context(kYear, {"dem:B=2", "dem:A=1"});
  // Normalize runs on both before Signature, which lets dimensions given in either order sign
  // alike.
  ab.Normalize();
  ba.Normalize();
  EXPECT_EQ(ab.Signature(), ba.Signature());
}

// F1 covers a fact when a cell matches its concept, period and dimensions. The name is covered
// only at kDate. Revenue is covered at any counterparty member or none (its default), but not with
// an extra dimension. Costs are covered at dem:Main or with no KindAxis, never at an explicit
// default member. Debt, whose cell has no period, is covered at any instant but no duration. A
// context with a segment is never covered.
TEST_F(FactsTest, AModelCoversTheFactsItsCellsWouldWrite) {
  UploadModel("F1");
  TFactSet set;
  struct Case {
    const char* period;
    std::vector<std::string> scenario;
    const char* name;
    bool covered;
  };
  const Case cases[] = {
      {kDate, {}, "dem:CompanyName", true},
      {"i:2023-12-31", {}, "dem:CompanyName", false},            // another period
      {kYear, {"dem:CounterpartyAxis=A"}, "dem:Revenue", true},   // open axis member
      {kYear, {"dem:CounterpartyAxis=B"}, "dem:Revenue", true},
      {kYear, {}, "dem:Revenue", true},                           // open axis at its default
      {kYear, {"dem:CounterpartyAxis=A", "dem:Other=X"}, "dem:Revenue", false},
      {kYear, {"dem:KindAxis=dem:Main"}, "dem:Costs", true},
      {kYear, {"dem:KindAxis=dem:Other"}, "dem:Costs", false},
      {kYear, {}, "dem:Costs", true},                             // the default member's cell
      {kYear, {"dem:KindAxis=dem:AllKinds"}, "dem:Costs", false}, // defaults are left out
      {"i:2022-06-30", {}, "dem:Debt", true},                     // any instant
      {kYear, {}, "dem:Debt", false},                             // but no duration
      {kYear, {}, "dem:Unknown", false},
  };
  for (const Case& c : cases) Add(set, Context(c.period, c.scenario), c.name, "1");
  // A segment is never written by a form.
  TStoreContext withSegment = Context(kDate);
  withSegment.Segment.push_back({"dem:Branch", "North", ""});
  Add(set, withSegment, "dem:CompanyName", "x");
  Store(set);

  auto db = Open();
  // Restrictions narrow what is covered. "dim=member" keeps that member, "#period=..." keeps one
  // period in its displayed form, and several restrictions must all hold.
  const TFactSet covered = LoadModelFacts(*db, "F1", {});
  TFactSet wanted;
  for (const Case& c : cases)
    if (c.covered) Add(wanted, Context(c.period, c.scenario), c.name, "1");
  EXPECT_EQ(Describe(covered), Describe(wanted));

  EXPECT_EQ(Describe(LoadModelFacts(*db, "F1", {"dem:CounterpartyAxis=A"})),
            "dem:Revenue@01.01.2024-31.12.2024[dem:CounterpartyAxis=A]=1\n");
  EXPECT_EQ(Describe(LoadModelFacts(*db, "F1", {"#period=31.12.2024"})),
            "dem:CompanyName@31.12.2024=1\n");
  EXPECT_EQ(Describe(LoadModelFacts(*db, "F1", {"#period=01.01.2024 - 31.12.2024",
                                                "dem:KindAxis=dem:Main"})),
            "dem:Costs@01.01.2024-31.12.2024[dem:KindAxis=dem:Main]=1\n");
}

// With no model uploaded, the keys decide. "HDR:1:1" is covered, while "HDR2:1:1" and the bare
// "HDR" are not.
TEST_F(FactsTest, AnUnknownModelCoversTheFactsItsKeysName) {
  TFactSet set;
  Add(set, Context(kDate), "dem:A", "1", "HDR:1:1");
  Add(set, Context(kDate), "dem:B", "2", "HDR2:1:1");
  Add(set, Context(kDate), "dem:C", "3", "HDR");
  Store(set);
  auto db = Open();
  EXPECT_EQ(Describe(LoadModelFacts(*db, "HDR", {})), "dem:A@31.12.2024=1\n");
}

TEST_F(FactsTest, ASaveReplacesTheModelsFactsAndKeepsTheRest) {
  UploadModel("F1");
  TFactSet before;
  Add(before, Context(kYear, {"dem:CounterpartyAxis=A"}), "dem:Revenue", "10");
  Add(before, Context(kYear, {"dem:CounterpartyAxis=B"}), "dem:Revenue", "20");
  Add(before, Context(kYear, {"dem:CounterpartyAxis=B"}), "dem:Other", "7");  // not F1's
  Add(before, Context(kDate), "dem:CompanyName", "Old name");
  // Model indexes hang on contexts: A's context gets F1 index 1, and B's gets F1 index 2 and F2
  // index 9, to see which indexes survive the save.
  before.Contexts[0].ModelIndexes["F1"] = 1;
  before.Contexts[1].ModelIndexes["F1"] = 2;
  before.Contexts[1].ModelIndexes["F2"] = 9;
  Store(before);

  TFactSet save;
  // The save has revenue at C and a new name. A and B are absent from it, so F1's facts there go,
  // while dem:Other, which F1 does not cover, stays.
  Add(save, Context(kYear, {"dem:CounterpartyAxis=C"}), "dem:Revenue", "30");
  Add(save, Context(kDate), "dem:CompanyName", "New name");
  save.Contexts[0].ModelIndexes["F1"] = 1;
  auto db = Open();
  {
    TSqlTransaction transaction(*db);
    EXPECT_EQ(ReplaceModelFacts(*db, "F1", {}, save, "сохранение"), 3u);
    transaction.Commit();
  }
  EXPECT_EQ(DescribeAll(),
            "dem:CompanyName@31.12.2024=New name\n"
            "dem:Other@01.01.2024-31.12.2024[dem:CounterpartyAxis=B]=7\n"
            "dem:Revenue@01.01.2024-31.12.2024[dem:CounterpartyAxis=C]=30\n");
  // The context of A went with its last fact; B stays for dem:Other, without
  // F1's index but with F2's.
  EXPECT_EQ(db->QueryInt("SELECT count(*) FROM contexts"), 3);
  // B's context keeps its F2 index. The single F1 index left is the one the save gave C's context.
  EXPECT_EQ(db->QueryInt("SELECT count(*) FROM context_model_index WHERE model = 'F2'"), 1);
  EXPECT_EQ(db->QueryInt("SELECT count(*) FROM context_model_index WHERE model = 'F1'"), 1);
}

// With the restriction to member A, the save replaces A's 10 by 11 and leaves B's 20, although the
// save does not mention B.
TEST_F(FactsTest, ASaveWithinRestrictionsLeavesOtherMembersAlone) {
  UploadModel("F1");
  TFactSet before;
  Add(before, Context(kYear, {"dem:CounterpartyAxis=A"}), "dem:Revenue", "10");
  Add(before, Context(kYear, {"dem:CounterpartyAxis=B"}), "dem:Revenue", "20");
  Store(before);
  TFactSet save;
  Add(save, Context(kYear, {"dem:CounterpartyAxis=A"}), "dem:Revenue", "11");
  auto db = Open();
  TSqlTransaction transaction(*db);
  ReplaceModelFacts(*db, "F1", {"dem:CounterpartyAxis=A"}, save, "сохранение");
  transaction.Commit();
  EXPECT_EQ(DescribeAll(),
            "dem:Revenue@01.01.2024-31.12.2024[dem:CounterpartyAxis=A]=11\n"
            "dem:Revenue@01.01.2024-31.12.2024[dem:CounterpartyAxis=B]=20\n");
}

// Loads give contexts in stored order and each context's facts in stored
// order, with every dimension and model index of their contexts, whether the
// chosen contexts fill their id range or lie far apart, and whatever order the
// facts were written in.
TEST_F(FactsTest, LoadsGiveWholeContextsInStoredOrder) {
  // Sixty contexts, one per counterparty P0 to P59, each also with KindAxis dem:Main and F1 index
  // i + 1. Context 7 also gets a segment, so a load that drops or misplaces dimensions shows up.
  constexpr int kContexts = 60;
  auto counterparty = [](int i) {
    return Context(kYear, {"dem:CounterpartyAxis=P" + std::to_string(i), "dem:KindAxis=dem:Main"});
  };
  TFactSet costs;
  for (int i = 0; i < kContexts; ++i) {
    Add(costs, counterparty(i), "dem:Costs", std::to_string(i));
    costs.Contexts.back().ModelIndexes["F1"] = i + 1;
  }
  costs.Contexts[7].Segment.push_back({"dem:RegionAxis", "dem:North", ""});
  Store(costs);
  // Written later, so their rows come after every cost.
  TFactSet revenue;
  // Revenue at P0, P20 and P40 reuses three existing contexts that lie far apart.
  for (int i = 0; i < kContexts; i += 20) Add(revenue, counterparty(i), "dem:Revenue", "1");
  Store(revenue);

  auto db = Open();
  struct TCase {
    const char* Name;
    TFactSet Loaded;
    size_t Contexts;
    size_t Facts;
  };
  // The expected sizes are: for "all", every context and 60 costs plus 3 revenues; for "dense",
  // all 60 contexts of the costs; for "sparse", the 3 contexts of the revenues. LoadFactsBeside
  // gives the revenues plus every other fact in their contexts, which is 3 costs, so 6.
  TCase cases[] = {
      {"all", LoadAllFacts(*db), kContexts, kContexts + 3},
      {"dense", LoadConceptFacts(*db, "dem:Costs"), kContexts, kContexts},
      {"sparse", LoadConceptFacts(*db, "dem:Revenue"), 3, 3},
      {"beside sparse", LoadFactsBeside(*db, "dem:Revenue"), 3, 6},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TFactSet& set = c.Loaded;
    ASSERT_EQ(set.Contexts.size(), c.Contexts);
    ASSERT_EQ(set.Facts.size(), c.Facts);
    // Contexts come in ascending StoredId, and facts group by context index, then StoredId. So a
    // revenue written after every cost still follows the cost of its own context.
    for (size_t i = 1; i < set.Contexts.size(); ++i)
      EXPECT_LT(set.Contexts[i - 1].StoredId, set.Contexts[i].StoredId);
    for (size_t i = 1; i < set.Facts.size(); ++i) {
      const TStoreFact& a = set.Facts[i - 1];
      const TStoreFact& b = set.Facts[i];
      EXPECT_TRUE(a.Context < b.Context || (a.Context == b.Context && a.StoredId < b.StoredId));
    }
    for (const TStoreContext& context : set.Contexts) {
      ASSERT_EQ(context.Scenario.size(), 2u);
      const std::string& member = context.Scenario[0].Member;
      // The member text after the leading "P" gives back i, to check that only context 7 has a
      // segment and that each context keeps its own F1 index.
      const int i = std::stoi(member.substr(1));
      EXPECT_EQ(context.Scenario[0].Dimension, "dem:CounterpartyAxis");
      EXPECT_EQ(context.Scenario[1].Member, "dem:Main");
      EXPECT_EQ(context.Segment.size(), i == 7 ? 1u : 0u) << member;
      EXPECT_EQ(context.ModelIndexes, (std::map<std::string, int32_t>{{"F1", i + 1}})) << member;
    }
  }
}

// The second set binds the id "RUB" to USD. Storing it must not merge it into the stored RUB unit,
// so after loading each fact's unit id still leads to its own measure.
TEST_F(FactsTest, UnitIdsThatMeanAnotherMeasureAreRenamed) {
  TFactSet first;
  Add(first, Context(kDate), "dem:A", "1");
  Store(first);
  TFactSet second;
  Add(second, Context(kDate), "dem:B", "2");
  second.Units["RUB"] = "iso4217:USD";
  Store(second);
  auto db = Open();
  const TFactSet all = LoadAllFacts(*db);
  std::map<std::string, std::string> measures;
  for (const TStoreFact& fact : all.Facts) measures[fact.Concept] = all.Units.at(fact.Unit);
  EXPECT_EQ(measures["dem:A"], "iso4217:RUB");
  EXPECT_EQ(measures["dem:B"], "iso4217:USD");
}

}  // namespace
}  // namespace tarq::test
