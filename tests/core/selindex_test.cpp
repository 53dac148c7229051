/*
 * Checks the selection index that finds an instance's contexts by entity, concepts, period and
 * dimension filters. The fixture builds contexts in contexts_ and enters each one into index_
 * under "*". The tests then query through FindContexts (exact or partial), FindContext (one whole
 * signature), and the AddToIndex/RemoveFromIndex bookkeeping, which they inspect by walking index
 * nodes with NodeAtPath. Results are compared after sorting, except where the order itself is
 * under test. Each test gets a fresh fixture, so contexts added in one test are not seen in
 * another.
 */
#include "core/selindex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/datetime.h"
#include "platform/stringlist.h"
#include "tests/core/contextfixture.h"

namespace tarq {
namespace {

std::vector<std::string> Ids(const TContextList& list) {
  std::vector<std::string> ids;
  // A null entry becomes "<null>", so a result list that was handed in with a leading nullptr can
  // still be compared as strings.
  for (const TContext* context : list) ids.push_back(context != nullptr ? context->GetName() : "<null>");
  return ids;
}

std::vector<std::string> Sorted(std::vector<std::string> ids) {
  // Takes its argument by value and sorts the copy, so results can be compared regardless of the
  // order the index returns them in.
  std::sort(ids.begin(), ids.end());
  return ids;
}

// An instance's contexts and their index, filled the way the instance does:
// each context entered under "*" once its facts are known.
class SelectionIndexTest : public ::testing::Test {
 protected:
  // typedElement: given to every dimension of the scenario.
  TContext* Add(const std::string& id, const std::string& entity, const TPeriod& period,
                const Dims& scenario, std::initializer_list<const char*> concepts,
                const Dims& segment = {}, const char* typedElement = "") {
    auto* context = static_cast<TContext*>(contexts_.FindOrAdd(id));
    context->Entity = entity;
    context->Period = period;
    for (const auto& [name, member] : scenario) {
      TDimension* dimension = context->Scenario.AddDimension(name);
      dimension->SetMember(member);
      // Every scenario dimension of the context gets the same typed element, and the default ""
      // leaves it untyped; segment dimensions never get one.
      dimension->SetTypedElement(typedElement);
    }
    for (const auto& [name, member] : segment) context->Segment.AddDimension(name)->SetMember(member);
    // Each listed concept becomes a fact of the context, which is what gives the index concept
    // roots besides "*".
    for (const char* conceptName : concepts) context->Facts.FindOrAdd(conceptName);
    // The tests below expect this one call to fill both the "*" root and a root for each fact
    // concept, for example "c:Rev" in AxisNodesCountTheirEntries.
    index_.AddToIndex(*context, "*");
    return context;
  }

  // The fixture every search case runs on.
  void AddStandardContexts() {
    // Against C1, the others differ in one thing each: C2 has another member, C3 no dimension, C4
    // the stored member "#", C5 a duration and c:Cost, C6 an extra dimension, C7 another entity,
    // C8 another date, and C9 has the dimension in the segment.
    Add("C1", "s#E1", Instant(kDec31), {{"d:Region", "r:North"}}, {"c:Rev"});
    Add("C2", "s#E1", Instant(kDec31), {{"d:Region", "r:South"}}, {"c:Rev"});
    Add("C3", "s#E1", Instant(kDec31), {}, {"c:Rev"});
    Add("C4", "s#E1", Instant(kDec31), {{"d:Region", "#"}}, {"c:Rev"});
    Add("C5", "s#E1", Duration(kJan1, kDec31), {{"d:Region", "r:North"}}, {"c:Cost"});
    Add("C6", "s#E1", Instant(kDec31), {{"d:Region", "r:North"}, {"d:Product", "p:A"}}, {"c:Rev"});
    Add("C7", "s#E2", Instant(kDec31), {{"d:Region", "r:North"}}, {"c:Rev"});
    Add("C8", "s#E1", Instant(kJun30), {{"d:Region", "r:North"}}, {"c:Rev"});
    Add("C9", "s#E1", Instant(kDec31), {}, {"c:Rev"}, {{"d:Region", "r:East"}});
  }

  const THashNode* IndexNode(std::initializer_list<std::string_view> path) const {
    // Yields nullptr when the path is absent; the removal tests rely on this.
    return NodeAtPath(index_.Index, path);
  }

  TContexts contexts_;
  // index_ is built from contexts_, so it must be declared after it; members are initialised in
  // declaration order.
  TSelectionIndex index_{contexts_};
};

// One filter dimension of a query.
struct FilterDim {
  // Members hold the asked members, where "*" means any member. Exclusions drop members, and "*"
  // drops every member. An empty defaultMember means the dimension has no default.
  const char* name;
  std::vector<std::string> members;
  std::vector<std::string> exclusions;
  const char* defaultMember = "";
  const char* typedElement = "";
};

struct SearchCase {
  const char* what;
  std::vector<std::string> concepts;
  const char* entity;
  bool partial;
  // nullopt means the search gets no period pointer at all, while an empty TPeriod is passed as a
  // real but empty period; the cases expect the same result for both.
  std::optional<TPeriod> period;
  std::vector<FilterDim> scenario;
  std::vector<std::string> expected;  // in any order
};

// Every FilterDim becomes one dimension of the filter, with its members and exclusions as child
// lists.
void FillFilter(TDimensions& filter, const std::vector<FilterDim>& dims) {
  for (const FilterDim& dim : dims) {
    TDimension* dimension = filter.AddDimension(dim.name);
    for (const std::string& member : dim.members) dimension->GetMembers()->Add(member);
    if (!dim.exclusions.empty())
      for (const std::string& excluded : dim.exclusions) dimension->GetExclusions()->Add(excluded);
    dimension->SetDefaultMember(dim.defaultMember);
    dimension->SetTypedElement(dim.typedElement);
  }
}

TEST_F(SelectionIndexTest, SearchRules) {
  AddStandardContexts();
  // C10 uses its own entity s#E3 and a typed d:Id member, so the typed cases cannot meet the
  // standard contexts and the earlier cases cannot meet C10.
  Add("C10", "s#E3", Instant(kDec31), {{"d:Id", "42"}}, {"c:Rev"}, {}, "t:id");
  const SearchCase cases[] = {
      {"exact path: one member, full period, entity", {"c:Rev"}, "s#E1", false, Instant(kDec31),
       {{"d:Region", {"r:North"}, {}}}, {"C1"}},
      {"exact path without entity: the context entered last of those sharing the entity-less "
       "signature",
       {"c:Rev"}, "", false, Instant(kDec31), {{"d:Region", {"r:North"}, {}}}, {"C7"}},
      {"exact path with two dimensions", {"c:Rev"}, "s#E1", false, Instant(kDec31),
       {{"d:Region", {"r:North"}, {}}, {"d:Product", {"p:A"}, {}}}, {"C6"}},
      {"exact path, other date", {"c:Rev"}, "s#E1", false, Instant(kJun30),
       {{"d:Region", {"r:North"}, {}}}, {"C8"}},
      {"exact path, no dimensions asked, none carried", {"c:Rev"}, "s#E1", false, Instant(kDec31),
       {}, {"C3"}},
      {"exact path, no dimensions asked but the context has one", {"c:Rev"}, "s#E1", false,
       Instant(kJun30), {}, {}},
      {"partial: every entity, wildcard member, extra dimensions allowed", {"c:Rev"}, "", true,
       Instant(kDec31), {{"d:Region", {"r:North"}, {}}}, {"C1", "C4", "C6", "C7"}},
      {"partial: the dimension may sit in the segment", {"c:Rev"}, "s#E1", true, Instant(kDec31),
       {{"d:Region", {"r:East"}, {}}}, {"C4", "C9"}},
      {"any member: contexts carrying only the named dimension", {"c:Rev"}, "s#E1", false,
       Instant(kDec31), {{"d:Region", {"*"}, {}}}, {"C1", "C2", "C4"}},
      {"several members", {"c:Rev"}, "s#E1", true, Instant(kDec31),
       {{"d:Region", {"r:North", "r:South"}, {}}}, {"C1", "C2", "C4", "C6"}},
      {"default member among the members also finds contexts without the dimension", {"c:Rev"},
       "s#E1", false, Instant(kDec31), {{"d:Region", {"r:North", "r:All"}, {}, "r:All"}},
       {"C1", "C3", "C4"}},
      {"default member alone finds only contexts without the dimension", {"c:Rev"}, "s#E1", true,
       Instant(kDec31), {{"d:Region", {"r:All"}, {}, "r:All"}}, {"C3"}},
      {"default member that is not asked for changes nothing", {"c:Rev"}, "s#E1", true,
       Instant(kDec31), {{"d:Region", {"r:North"}, {}, "r:All"}}, {"C1", "C4", "C6"}},
      {"exclusion of a member; a stored wildcard is not excluded", {"c:Rev"}, "s#E1", true,
       Instant(kDec31), {{"d:Region", {"*"}, {"r:North"}}}, {"C2", "C4", "C9"}},
      {"exclusion without members keeps contexts without the dimension", {"c:Rev"}, "s#E1", true,
       Instant(kDec31), {{"d:Region", {}, {"r:South"}}}, {"C1", "C3", "C4", "C6", "C9"}},
      {"exclusion \"*\" drops every context with the dimension", {"c:Rev"}, "s#E1", true,
       Instant(kDec31), {{"d:Region", {}, {"*"}}}, {"C3"}},
      {"no period: every date", {"c:Rev"}, "s#E1", true, std::nullopt,
       {{"d:Region", {"r:North"}, {}}}, {"C1", "C4", "C6", "C8"}},
      {"an empty period is no period", {"c:Rev"}, "s#E1", true, TPeriod(),
       {{"d:Region", {"r:North"}, {}}}, {"C1", "C4", "C6", "C8"}},
      {"duration: start and end must both match", {"c:Cost"}, "s#E1", true,
       Duration(kJan1, kDec31), {}, {"C5"}},
      {"an instant does not match a duration's end", {"c:Cost"}, "s#E1", true, Instant(kDec31), {},
       {}},
      {"two concepts: any of them", {"c:Rev", "c:Cost"}, "s#E1", true, std::nullopt,
       {{"d:Region", {"r:North"}, {}}}, {"C1", "C4", "C5", "C6", "C8"}},
      {"no concepts: every context", {}, "s#E1", true, std::nullopt, {{"d:Region", {"r:North"}, {}}},
       {"C1", "C4", "C5", "C6", "C8"}},
      {"a concept nobody has", {"c:None"}, "", true, std::nullopt, {}, {}},
      {"a member nobody has", {"c:Rev"}, "s#E1", true, Instant(kDec31),
       {{"d:Region", {"r:West"}, {}}}, {"C4"}},
      {"a dimension nobody has", {"c:Rev"}, "s#E1", true, Instant(kDec31),
       {{"d:Colour", {"x:Red"}, {}}}, {}},
      {"\"*\" behind another member still asks for any member (first rating)", {"c:Rev"}, "s#E1",
       true, std::nullopt, {{"d:Region", {"r:North", "*"}, {}}},
       {"C1", "C2", "C4", "C6", "C8", "C9"}},
      {"\"*\" behind another member still asks for any member (filter)", {"c:Rev"}, "s#E1", true,
       Instant(kJun30), {{"d:Region", {"r:South", "*"}, {}}}, {"C8"}},
      {"every context of one entity", {}, "s#E2", true, std::nullopt, {}, {"C7"}},
      // A typed member is found by its dimension and member, whatever the
      // query says of its element, by the signature and by the members alike
      // (an exclusion of another member takes the search off the signature).
      {"typed member by signature", {"c:Rev"}, "s#E3", false, Instant(kDec31),
       {{"d:Id", {"42"}, {}}}, {"C10"}},
      {"typed member by signature, the query naming its element", {"c:Rev"}, "s#E3", false,
       Instant(kDec31), {{"d:Id", {"42"}, {}, "", "t:id"}}, {"C10"}},
      {"typed member by members", {"c:Rev"}, "s#E3", false, Instant(kDec31),
       {{"d:Id", {"42"}, {"43"}}}, {"C10"}},
      {"typed member by members, the query naming its element", {"c:Rev"}, "s#E3", false,
       Instant(kDec31), {{"d:Id", {"42"}, {"43"}, "", "t:id"}}, {"C10"}},
      {"typed member, partial", {"c:Rev"}, "s#E3", true, Instant(kDec31), {{"d:Id", {"42"}, {}}},
       {"C10"}},
      {"another typed member", {"c:Rev"}, "s#E3", false, Instant(kDec31), {{"d:Id", {"43"}, {}}},
       {}},
  };
  // Example, "partial: every entity": r:North at Dec 31 finds C1, C4 through its stored "#", C6
  // despite its extra dimension, and C7 of entity E2. It leaves out C2 (South), C3 (no dimension),
  // C5 (Cost, duration), C8 (June) and C9 (East, in the segment).
  for (const SearchCase& c : cases) {
    TStringList concepts;
    for (const std::string& name : c.concepts) concepts.Add(name);
    // The segment filter stays empty in every case, and each case builds its filters anew, so no
    // case sees another's filters.
    TDimensions scenario, segment;
    FillFilter(scenario, c.scenario);
    TContextList found;
    // An empty concept list is passed as nullptr, which the "no concepts" case expects to mean
    // every concept.
    index_.FindContexts(found, c.entity, c.concepts.empty() ? nullptr : &concepts, c.partial,
                        &segment, &scenario, c.period ? &*c.period : nullptr);
    EXPECT_EQ(Sorted(Ids(found)), Sorted(c.expected)) << c.what;
  }
}

// With no entity, the exact search answers through the entity-less signature that A1 and A2 share
// and returns only the one entered last. The partial search returns both.
TEST_F(SelectionIndexTest, PartialSearchFindsBothContextsThatDifferOnlyInTheEntity) {
  Add("A1", "s#E1", Instant(kDec31), {{"d:Region", "r:North"}}, {"c:Rev"});
  Add("A2", "s#E2", Instant(kDec31), {{"d:Region", "r:North"}}, {"c:Rev"});
  TDimensions scenario, segment;
  scenario.AddDimension("d:Region")->SetMember("r:North");
  const TPeriod period = Instant(kDec31);
  TContextList exact, partial;
  index_.FindContexts(exact, "", nullptr, false, &segment, &scenario, &period);
  index_.FindContexts(partial, "", nullptr, true, &segment, &scenario, &period);
  EXPECT_EQ(Ids(exact), std::vector<std::string>{"A2"});
  EXPECT_EQ(Sorted(Ids(partial)), (std::vector<std::string>{"A1", "A2"}));
}

TEST_F(SelectionIndexTest, CandidatesComeInMemberOrderThenIndexOrder) {
  AddStandardContexts();
  TDimensions scenario;
  FillFilter(scenario, {{"d:Region", {"r:South", "r:North"}, {}}});
  TStringList concepts;
  concepts.Add("c:Rev");
  TContextList found;
  // Partial, with no segment and no period, so C8's June date also qualifies; r:South comes first
  // because it is asked first.
  index_.FindContexts(found, "s#E1", &concepts, true, nullptr, &scenario, nullptr);
  // Within a member the ids come greatest key first: C8 (298), C6 (296), C1
  // (291); the stored wildcard last.
  EXPECT_EQ(Ids(found), (std::vector<std::string>{"C2", "C8", "C6", "C1", "C4"}));
}

TEST_F(SelectionIndexTest, ResultsAppendToTheListAndNeverRepeatAContext) {
  // r:North in the scenario and r:South in the segment: two entries under
  // one axis, one context.
  Add("D1", "s#E1", Instant(kDec31), {{"d:Region", "r:North"}}, {"c:Rev"},
      {{"d:Region", "r:South"}});
  TDimensions scenario;
  FillFilter(scenario, {{"d:Region", {"*"}, {}}});
  // The list starts with one nullptr, so the result must be appended after it rather than replace
  // it.
  TContextList found{nullptr};
  index_.FindContexts(found, "", nullptr, true, nullptr, &scenario, nullptr);
  EXPECT_EQ(Ids(found), (std::vector<std::string>{"<null>", "D1"}));
  // D1 has two entries on the d:Region axis, one from the scenario and one from the segment, yet
  // the result above holds it once.
  EXPECT_EQ(IndexNode({"*", "d:Region"})->IntValue, 2);
}

TEST_F(SelectionIndexTest, PartialFalseWithNullFiltersNamesNoDimension) {
  AddStandardContexts();
  TStringList concepts;
  concepts.Add("c:Rev");
  TContextList found;
  // Exact with null filters asks for no dimension anywhere: C3 qualifies, and C9 does not because
  // of its segment dimension, although no period narrows the dates.
  index_.FindContexts(found, "s#E1", &concepts, false, nullptr, nullptr, nullptr);
  EXPECT_EQ(Ids(found), std::vector<std::string>{"C3"});
}

TEST_F(SelectionIndexTest, AxisNodesCountTheirEntries) {
  AddStandardContexts();
  // Eight of the nine contexts are instants. C5, the only duration, gives one entry on each of the
  // start and end axes.
  EXPECT_EQ(IndexNode({"*", "#instant"})->IntValue, 8);
  EXPECT_EQ(IndexNode({"*", "#startDate"})->IntValue, 1);
  EXPECT_EQ(IndexNode({"*", "#endDate"})->IntValue, 1);
  // The d:Region count is 8: seven contexts carry it in the scenario (C1, C2, C4, C5, C6, C7, C8)
  // and C9 carries it in the segment.
  EXPECT_EQ(IndexNode({"*", "d:Region"})->IntValue, 8);
  // Only C5 has c:Cost, so its concept root holds a single region entry.
  EXPECT_EQ(IndexNode({"c:Cost", "d:Region"})->IntValue, 1);
  EXPECT_EQ(IndexNode({"c:Rev", "#instant"})->IntValue, 8);
  const THashNode* entry = IndexNode({"c:Rev", "d:Region", "r:North", "C6"});
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Data, contexts_.FindContext("C6"));
  // Date axes are keyed by the date as text, and the leaves under them are keyed by context name.
  EXPECT_NE(IndexNode({"*", "#instant", "2024-12-31", "C1"}), nullptr);
  // Entering a context twice does not count it twice.
  index_.AddToIndex(*contexts_.FindContext("C1"), "*");
  EXPECT_EQ(IndexNode({"*", "d:Region"})->IntValue, 8);
}

TEST_F(SelectionIndexTest, RemovingTakesOutEntriesAndEmptyNodes) {
  AddStandardContexts();
  TContext& c5 = *contexts_.FindContext("C5");
  TContext& c6 = *contexts_.FindContext("C6");
  // C5 was the only duration and the only c:Cost context, and C6 the only one with d:Product, so
  // removing both should empty those nodes.
  index_.RemoveFromIndex(c5, "*");
  index_.RemoveFromIndex(c6, "*");
  // Dates and members left without contexts go; the period axes stay, a
  // dimension axis goes with its last member.
  EXPECT_EQ(IndexNode({"*", "#startDate", "2024-01-01"}), nullptr);
  EXPECT_NE(IndexNode({"*", "#startDate"}), nullptr);
  EXPECT_EQ(IndexNode({"*", "#startDate"})->IntValue, 0);
  EXPECT_EQ(IndexNode({"*", "d:Product"}), nullptr);
  EXPECT_EQ(IndexNode({"c:Cost", "d:Region"}), nullptr);
  EXPECT_EQ(IndexNode({"*", "d:Region", "r:North", "C6"}), nullptr);
  // Eight region entries minus C5's and C6's leave six.
  EXPECT_EQ(IndexNode({"*", "d:Region"})->IntValue, 6);
  // Looking up C6's own signature shows that the signature entry went with the removal as well.
  EXPECT_EQ(index_.FindContext("s#E1", c6.Period, &c6.Scenario, &c6.Segment), nullptr);
  // Removing again changes nothing.
  index_.RemoveFromIndex(c6, "*");
  EXPECT_EQ(IndexNode({"*", "d:Region"})->IntValue, 6);
}

TEST_F(SelectionIndexTest, RemovingAConceptRootEntryLeavesTheOthers) {
  AddStandardContexts();
  TContext& c1 = *contexts_.FindContext("C1");
  // Removal under the concept root only; the "*" root keeps C1, as the next checks show.
  index_.RemoveFromIndex(c1, "c:Rev");
  // The fact is deleted too, so the context no longer claims the concept whose index entry was
  // just removed.
  c1.Facts.Delete("c:Rev");
  EXPECT_EQ(IndexNode({"c:Rev", "d:Region", "r:North", "C1"}), nullptr);
  EXPECT_NE(IndexNode({"*", "d:Region", "r:North", "C1"}), nullptr);
  TDimensions scenario;
  FillFilter(scenario, {{"d:Region", {"r:North"}, {}}});
  TStringList concepts;
  concepts.Add("c:Rev");
  TContextList found;
  index_.FindContexts(found, "s#E1", &concepts, true, nullptr, &scenario, nullptr);
  // C1 is gone from the c:Rev search while C4, C6 and C8 still match r:North.
  EXPECT_EQ(Sorted(Ids(found)), (std::vector<std::string>{"C4", "C6", "C8"}));
}

TEST_F(SelectionIndexTest, FindContextMatchesTheWholeSignature) {
  AddStandardContexts();
  TDimensions scenario;
  scenario.AddDimension("d:Region")->SetMember("r:North");
  EXPECT_EQ(index_.FindContext("s#E1", Instant(kDec31), &scenario, nullptr),
            contexts_.FindContext("C1"));
  EXPECT_EQ(index_.FindContext("s#E2", Instant(kDec31), &scenario, nullptr),
            contexts_.FindContext("C7"));
  // No context with an empty entity: the entity-less signature that C1 and
  // C7 share must not answer for one.
  EXPECT_EQ(index_.FindContext("", Instant(kDec31), &scenario, nullptr), nullptr);
  // The same dimension given as the segment does not match C1, whose dimension sits in the
  // scenario: the two parts of the signature are kept apart.
  EXPECT_EQ(index_.FindContext("s#E1", Instant(kDec31), nullptr, &scenario), nullptr);
  // A duration does not match a context whose period is an instant on the same date.
  EXPECT_EQ(index_.FindContext("s#E1", Duration(kDec31, 0), &scenario, nullptr), nullptr);
}

TEST_F(SelectionIndexTest, ASharedEntitylessSignatureOutlivesTheContextThatHeldIt) {
  AddStandardContexts();
  TDimensions scenario, segment;
  scenario.AddDimension("d:Region")->SetMember("r:North");
  const TPeriod period = Instant(kDec31);
  auto exactWithoutEntity = [&] {
    TContextList found;
    index_.FindContexts(found, "", nullptr, false, &segment, &scenario, &period);
    return Ids(found);
  };
  // C7 was entered after C1 with the same entity-less signature, so it answers first; removing it
  // must hand the signature back to C1, not drop it.
  EXPECT_EQ(exactWithoutEntity(), std::vector<std::string>{"C7"});
  index_.RemoveFromIndex(*contexts_.FindContext("C7"), "*");
  EXPECT_EQ(exactWithoutEntity(), std::vector<std::string>{"C1"});
  index_.RemoveFromIndex(*contexts_.FindContext("C1"), "*");
  EXPECT_EQ(exactWithoutEntity(), std::vector<std::string>{});
}

TEST_F(SelectionIndexTest, AnAbsentRootFindsNothingEvenOnTheExactPath) {
  AddStandardContexts();
  TDimensions scenario, segment;
  scenario.AddDimension("d:Region")->SetMember("r:North");
  const TPeriod period = Instant(kDec31);
  TStringList concepts;
  concepts.Add("c:Unknown");
  TContextList found;
  // A concept root that does not exist ends the search even though the entity, period and scenario
  // match C1 exactly.
  index_.FindContexts(found, "s#E1", &concepts, false, &segment, &scenario, &period);
  EXPECT_TRUE(found.empty());
}

TEST_F(SelectionIndexTest, SearchLeavesTheFiltersAsTheyWere) {
  AddStandardContexts();
  TDimensions scenario;
  scenario.AddDimension("d:Region")->SetMember("r:North");
  TContextList found;
  index_.FindContexts(found, "s#E1", nullptr, true, nullptr, &scenario, nullptr);
  // The dimension was given only a member through SetMember; the search must not add member
  // children to the caller's filter.
  EXPECT_FALSE(scenario.FindDimension("d:Region")->HasChildren());
}

}  // namespace
}  // namespace tarq
