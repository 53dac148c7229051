/*
 * Checks TInstance: its namespace, unit and info-option tables, contexts found or made by
 * signature with generated ids, and facts kept per version. A write is seen by its own version and
 * by versions opened after its commit; the greatest committed number wins, and abandoned writes
 * are seen by nobody. Clean-up passes, run by hand or by the instance's own thread, merge
 * committed entries into version 0 and drop what abandoned writes left, but only while no version
 * is open. Base loads, Clear and the selection index behind FindContexts and FindFacts are tested
 * too, alone and on several threads.
 */
#include "core/instance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/xbrlnamespaces.h"
#include "tests/core/contextfixture.h"
#include "platform/datetime.h"
#include "platform/exceptions.h"
#include "platform/stringlist.h"
#include "platform/sysutils.h"

namespace tarq {
namespace {

using namespace std::chrono_literals;


// What a version sees of a fact: its value, or "<none>".
std::string Seen(TInstance& instance, int32_t version, std::string_view contextId,
                 std::string_view conceptName) {
  const TFact* fact = instance.GetFact(version, contextId, false, conceptName);
  return fact != nullptr ? fact->GetValue() : "<none>";
}

// The version numbers a concept of a context holds entries for, greatest
// first, with the value of each entry's fact.
std::vector<std::pair<TKey, std::string>> Entries(const TInstance& instance, std::string_view contextId,
                                                  std::string_view conceptName) {
  std::vector<std::pair<TKey, std::string>> entries;
  const TContext* context = instance.FindContext(contextId);
  if (context == nullptr) return entries;
  const THashNode* conceptNode = context->Facts.FindNode(conceptName);
  if (conceptNode == nullptr) return entries;
  // The concept node's payload is a tree of entries keyed by version number; ForEach walks it from
  // the greatest key down, so the base entry, key 0, comes last.
  const auto* versions = dynamic_cast<const THashTree*>(conceptNode->Payload());
  if (versions == nullptr) return entries;
  versions->ForEach([&](THashNode& entry, bool&) {
    const auto* fact = dynamic_cast<const TVersionFact*>(entry.Payload());
    // An entry whose payload is not a TVersionFact shows as "<null>".
    entries.emplace_back(entry.Key, fact != nullptr ? fact->Fact.GetValue() : "<null>");
  });
  return entries;
}

std::vector<std::string> FactValues(const TFactsList& list) {
  std::vector<std::string> values;
  for (int i = 0; i < list.Count(); ++i)
    values.push_back(list.GetItem(i)->GetConcept() + "@" + list.GetItem(i)->GetContextRef() + "=" +
                     list.GetItem(i)->GetValue());
  return values;
}

// The names of a tree in the pre-order of its shape.
std::vector<std::string> IndexShape(const THashTree& tree) {
  std::vector<std::string> names;
  // Empty links show as "-", so the same names in another shape give a different list.
  tree.WalkShape([&](const THashNode* node) { names.push_back(node != nullptr ? node->GetName() : "-"); });
  return names;
}

// The node at the end of a path of names in the selection index, or null.
const THashNode* IndexEntry(const TInstance& instance, std::initializer_list<std::string_view> path) {
  // As the tests use it, the path runs concept or "*", then a dimension or "#instant", then a
  // member or date, then the context id.
  return NodeAtPath(instance.Index().Index, path);
}

class InstanceTest : public ::testing::Test {
 protected:
  // Defaults: entity s#E1, an instant on kDec31, no scenario dimensions, an empty segment, no
  // model indexes and an empty id, so a new context gets a generated id.
  TContext* Context(const std::string& entity = "s#E1", const TPeriod& period = Instant(kDec31),
                    const Dims& scenario = {}, std::string_view id = {}) {
    TDimensions scenarioDims, segmentDims;
    for (const auto& [name, member] : scenario) scenarioDims.AddDimension(name)->SetMember(member);
    return instance_.FindOrAddContext(entity, period, nullptr, id, &segmentDims, &scenarioDims);
  }

  // Writes one fact in a write version of its own and commits it.
  void Commit(std::string_view contextId, std::string_view conceptName, std::string_view value,
              std::string_view unit = {}) {
    TWriteVersion write(instance_);
    // ":::" keeps any model key and empty decimals keep any decimals, as a later test shows.
    ASSERT_NE(instance_.SetFact(write.Number(), contextId, ":::", {}, unit, value, conceptName), nullptr);
    // Without Commit, the guard abandons the write when it leaves scope.
    write.Commit();
  }

  TInstance instance_;
};

TEST_F(InstanceTest, NewInstanceDeclaresTheDefaultNamespacesInOrder) {
  // The expected order of declaration; the shape check below tells whether the instance added them
  // in this order.
  const std::pair<const char*, std::string_view> defaults[] = {
      {"link", kLinkbaseNamespace}, {"xbrli", kInstanceNamespace},
      {"xbrldi", kDimensionsInstanceNamespace}, {"xlink", kXLinkNamespace},
      {"tarq", kMakerNamespace}};
  EXPECT_EQ(instance_.Namespaces.Count(), 5);
  for (const auto& [prefix, uri] : defaults) EXPECT_EQ(instance_.Namespaces.GetValue(prefix), uri) << prefix;
  EXPECT_EQ(kMakerNamespace, "http://www.tarq.example/xbrl/objects");

  // The order of declaration shows in the tree's shape, which the tree
  // stream carries.
  TMHashTree inOrder, reversed;
  for (const auto& [prefix, uri] : defaults) inOrder.SetValue(prefix, uri);
  for (int i = 4; i >= 0; --i) reversed.SetValue(defaults[i].first, defaults[i].second);
  // A guard for the check after it: if both orders built one shape, equal shapes would prove
  // nothing about order.
  ASSERT_NE(IndexShape(inOrder), IndexShape(reversed)) << "the shape must tell the orders apart";
  EXPECT_EQ(IndexShape(instance_.Namespaces), IndexShape(inOrder));

  // A new instance holds one committed version, the base 0, and no contexts; read numbers start at
  // 1 and rise with each opening.
  EXPECT_EQ(instance_.Committed().Count(), 1);
  EXPECT_NE(instance_.Committed().FindKey(0), nullptr);
  EXPECT_EQ(instance_.Contexts.Count(), 0);
  EXPECT_FALSE(instance_.Changed());
  EXPECT_EQ(instance_.NextContextNumber(), 1);
  EXPECT_EQ(instance_.BeginReadVersion(), 1);
  EXPECT_EQ(instance_.BeginReadVersion(), 2);
  // Versions opened here are ended so that clean-up passes are not held back.
  instance_.EndReadVersion(1);
  instance_.EndReadVersion(2);
}

TEST_F(InstanceTest, ClearEmptiesTheDataAndKeepsTheSettings) {
  TContext* context = Context();
  context->SetModelIndex("m1", 3);
  Commit(context->GetName(), "c:Rev", "10");
  // Settings that Clear must keep, next to data it must drop.
  instance_.AddUnit("rub", "iso4217:RUB");
  instance_.AddNamespace("c", "http://c.example/");
  instance_.SetInfoOption("info", "opt", "v");
  instance_.SchemaRef = "schema.xsd";
  // Held open over the Clear, to show that Clear ends open versions.
  const int32_t open = instance_.BeginReadVersion();
  const int32_t counter = instance_.VersionCounter();
  const int32_t nextContext = instance_.NextContextNumber();

  instance_.Clear();

  EXPECT_EQ(instance_.Contexts.Count(), 0);
  EXPECT_EQ(instance_.Units.Count(), 0);
  // Only the five default namespaces come back; the added "c" is gone.
  EXPECT_EQ(instance_.Namespaces.Count(), 5);
  EXPECT_EQ(instance_.Namespaces.GetValue("c"), "");
  EXPECT_FALSE(instance_.VersionExists(open));
  EXPECT_EQ(instance_.Committed().Count(), 1);
  EXPECT_NE(instance_.Committed().FindKey(0), nullptr);
  EXPECT_FALSE(instance_.Changed());
  EXPECT_EQ(instance_.FactCount(), 0);
  TContextList found;
  instance_.FindContexts(found, "", nullptr, true, nullptr, nullptr, nullptr);
  EXPECT_TRUE(found.empty()) << "the selection index is emptied too";
  EXPECT_EQ(instance_.InfoOptions.FindNode("info")->GetChildren()->GetValue("opt"), "v");
  EXPECT_EQ(instance_.SchemaRef, "schema.xsd");
  // The version and context counters run on across the Clear, so numbers handed out before it are
  // not reused.
  EXPECT_EQ(instance_.VersionCounter(), counter);
  EXPECT_EQ(instance_.NextContextNumber(), nextContext);
  EXPECT_EQ(instance_.BeginReadVersion(), counter + 1);
  instance_.EndReadVersion(counter + 1);
}

TEST_F(InstanceTest, NamespacesUnitsAndInfoOptionsAreReplacedBySecondCalls) {
  // Each second call on a name keeps its value without adding a node: six namespaces are the five
  // defaults plus "c".
  instance_.AddNamespace("c", "one");
  instance_.AddNamespace("c", "two");
  instance_.AddUnit("rub", "iso4217:RUB");
  instance_.AddUnit("rub", "iso4217:USD");
  instance_.SetInfoOption("info", "opt", "1");
  instance_.SetInfoOption("info", "opt", "2");
  instance_.SetInfoOption("info", "other", "3");
  EXPECT_EQ(instance_.Namespaces.GetValue("c"), "two");
  EXPECT_EQ(instance_.Namespaces.Count(), 6);
  EXPECT_EQ(instance_.Units.GetValue("rub"), "iso4217:USD");
  EXPECT_EQ(instance_.Units.Count(), 1);
  const THashTree* options = instance_.InfoOptions.FindNode("info")->GetChildren();
  EXPECT_EQ(options->GetValue("opt"), "2");
  EXPECT_EQ(options->GetValue("other"), "3");
  EXPECT_EQ(instance_.InfoOptions.Count(), 1);
}

TEST_F(InstanceTest, AWriteIsSeenByItsVersionAndByVersionsOpenedAfterTheCommit) {
  const std::string id = Context()->GetName();
  Commit(id, "c:Rev", "base");

  // Opened by hand, without a guard, so it has to be ended with EndWriteVersion.
  const int32_t write = instance_.BeginWriteVersion();
  ASSERT_NE(instance_.SetFact(write, id, "", "", "", "new", "c:Rev"), nullptr);
  // Opened while the write is still pending.
  const int32_t before = instance_.BeginReadVersion();
  EXPECT_EQ(Seen(instance_, write, id, "c:Rev"), "new") << "the writer sees its own write";
  EXPECT_EQ(Seen(instance_, before, id, "c:Rev"), "base");

  instance_.EndWriteVersion(write);
  const int32_t after = instance_.BeginReadVersion();
  // The commit changes nothing for "before", whose view was fixed when it opened.
  EXPECT_EQ(Seen(instance_, before, id, "c:Rev"), "base") << "a version open at the commit keeps its view";
  EXPECT_EQ(Seen(instance_, after, id, "c:Rev"), "new");
  instance_.EndReadVersion(before);
  instance_.EndReadVersion(after);
}

TEST_F(InstanceTest, TheGreatestCommittedVersionWinsAndTheCleanUpKeepsOnlyIt) {
  const std::string id = Context()->GetName();
  Commit(id, "c:Rev", "base");
  const int32_t w1 = instance_.BeginWriteVersion();
  const int32_t w2 = instance_.BeginWriteVersion();
  // Numbers are handed out in the order of opening.
  ASSERT_LT(w1, w2);
  instance_.SetFact(w1, id, "", "", "", "w1", "c:Rev");
  instance_.SetFact(w2, id, "", "", "", "w2", "c:Rev");
  // Committed last, yet its number is the smaller one.
  instance_.EndWriteVersion(w2);
  instance_.EndWriteVersion(w1);
  {
    TReadVersion read(instance_);
    // So the read sees w2: the choice goes by number, not by the order of commits.
    EXPECT_EQ(Seen(instance_, read.Number(), id, "c:Rev"), "w2");
    // Three entries, the base and one for each write, still apart while the read is open.
    EXPECT_EQ(Entries(instance_, id, "c:Rev").size(), 3u);
  }

  // The clean-up thread may have been first; either way the pass is done.
  instance_.CleanUp();
  using Entry = std::pair<TKey, std::string>;
  // The pass folds the winning value into base entry 0 and drops the rest, and the committed list
  // shrinks back to the base alone.
  EXPECT_EQ(Entries(instance_, id, "c:Rev"), (std::vector<Entry>{{0, "w2"}}));
  EXPECT_EQ(instance_.Committed().Count(), 1);
  EXPECT_NE(instance_.Committed().FindKey(0), nullptr);
  EXPECT_FALSE(instance_.Changed());
  EXPECT_FALSE(instance_.CleanUp()) << "nothing written since";
  TReadVersion read(instance_);
  EXPECT_EQ(Seen(instance_, read.Number(), id, "c:Rev"), "w2");
}

TEST_F(InstanceTest, AnAbandonedWriteIsSeenByNobodyAndCleanedAway) {
  // The two ways to give a write version up.
  const std::pair<const char*, void (TInstance::*)(int32_t)> closings[] = {
      {"EndReadVersion", &TInstance::EndReadVersion}, {"DropVersion", &TInstance::DropVersion}};
  for (const auto& [what, close] : closings) {
    TInstance instance;
    TDimensions none;
    {
      TWriteVersion write(instance);
      // FindOrAddContext takes no version, so the context exists at once; generated ids run A1, A2
      // and so on.
      TContext* kept = instance.FindOrAddContext("s#E1", Instant(kDec31), nullptr, "", &none, &none);
      ASSERT_EQ(kept->GetName(), "A1");
      instance.SetFact(write.Number(), "A1", "", "", "", "kept", "c:Rev");
      write.Commit();
    }
    const int32_t write = instance.BeginWriteVersion();
    TContext* lost = instance.FindOrAddContext("s#E2", Instant(kDec31), nullptr, "", &none, &none);
    ASSERT_EQ(lost->GetName(), "A2");
    // The abandoned write touches a context made before it and one made during it.
    instance.SetFact(write, "A1", "", "", "", "lost", "c:Cost");
    instance.SetFact(write, "A2", "", "", "", "lost", "c:Rev");
    {
      // Held open so that no pass runs before the checks.
      TReadVersion read(instance);
      (instance.*close)(write);
      instance.EndWriteVersion(write);  // too late: it is no longer open
      TReadVersion after(instance);
      // Both the read opened before the closing and the one opened after it see none of the
      // abandoned facts.
      for (int32_t version : {read.Number(), after.Number()}) {
        EXPECT_EQ(Seen(instance, version, "A1", "c:Cost"), "<none>") << what;
        EXPECT_EQ(Seen(instance, version, "A2", "c:Rev"), "<none>") << what;
      }
      EXPECT_NE(IndexEntry(instance, {"c:Cost", "#instant", "2024-12-31", "A1"}), nullptr)
          << what << ": the write entered the context under the concept";
    }

    // No version is open now, so the pass runs and removes what the abandoned write left.
    instance.CleanUp();
    ASSERT_NE(instance.FindContext("A1"), nullptr) << what;
    EXPECT_EQ(instance.FindContext("A1")->Facts.FindNode("c:Cost"), nullptr) << what;
    EXPECT_NE(instance.FindContext("A1")->Facts.FindNode("c:Rev"), nullptr) << what;
    EXPECT_EQ(instance.FindContext("A2"), nullptr) << what << ": a context without concepts goes";
    EXPECT_EQ(IndexEntry(instance, {"c:Cost", "#instant", "2024-12-31", "A1"}), nullptr)
        << what << ": the concept's root no longer lists the context";
    EXPECT_EQ(IndexEntry(instance, {"c:Rev", "#instant", "2024-12-31", "A2"}), nullptr) << what;
    EXPECT_EQ(IndexEntry(instance, {"*", "#instant", "2024-12-31", "A2"}), nullptr) << what;
    TContextList listed;
    instance.FindContexts(listed, "s#E2", nullptr, true, nullptr, nullptr, nullptr);
    EXPECT_TRUE(listed.empty()) << what;
    // With A2 gone, the context counter falls back to 1, and the next generated id skips A1, which
    // is taken.
    EXPECT_EQ(instance.NextContextNumber(), 1) << what;
    TWriteVersion again(instance);
    EXPECT_EQ(instance.FindOrAddContext("s#E3", Instant(kDec31), nullptr, "", &none, &none)->GetName(), "A2")
        << what << ": A1 is taken, A2 is free again";
  }
}

TEST_F(InstanceTest, SetFactKeepsOrReplacesFieldsAsAsked) {
  const std::string id = Context()->GetName();
  {
    TWriteVersion write(instance_);
    // After the context id come model key, decimals, unit, value and concept name.
    TFact* fact = instance_.SetFact(write.Number(), id, "m:r1:c1", "2", "rub", "100", "c:Rev");
    ASSERT_NE(fact, nullptr);
    EXPECT_EQ(fact->GetContextRef(), id);
    EXPECT_EQ(fact->GetConcept(), "c:Rev");
    EXPECT_EQ(fact->ModelKey, "m:r1:c1");
    EXPECT_EQ(fact->GetUnitRef(), "rub");
    EXPECT_EQ(fact->GetDecimals(), "2");

    // A second write in the same version changes the same fact.
    EXPECT_EQ(instance_.SetFact(write.Number(), id, ":::", "", "", "", "c:Rev"), fact);
    EXPECT_EQ(fact->GetValue(), "") << "the value is always set";
    EXPECT_EQ(fact->ModelKey, "m:r1:c1") << "\":::\" keeps the model key";
    EXPECT_EQ(fact->GetUnitRef(), "rub") << "an empty unit keeps the unit";
    EXPECT_EQ(fact->GetDecimals(), "2") << "empty decimals keep the decimals";
    // Non-empty fields replace, and an empty model key, unlike ":::", clears it.
    instance_.SetFact(write.Number(), id, "", "0", "usd", "7", "c:Rev");
    EXPECT_EQ(fact->ModelKey, "") << "an empty model key clears it";
    EXPECT_EQ(fact->GetUnitRef(), "usd");
    EXPECT_EQ(fact->GetDecimals(), "0");
    write.Commit();
  }
  TWriteVersion write(instance_);
  // In a new version, the first write starts from an empty fact instead of the committed one, so
  // ":::" and the empty unit have nothing to keep.
  TFact* fresh = instance_.SetFact(write.Number(), id, ":::", "", "", "8", "c:Rev");
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->GetUnitRef(), "") << "a version's first write makes a fresh fact";
  EXPECT_EQ(fresh->ModelKey, "");
  TReadVersion read(instance_);
  EXPECT_EQ(instance_.GetFact(read.Number(), id, false, "c:Rev")->GetUnitRef(), "usd")
      << "the committed fact is not touched";
}

TEST_F(InstanceTest, FactOperationsOnWhatIsNotThereGiveNothing) {
  const std::string id = Context()->GetName();
  Commit(id, "c:Rev", "1");
  // Opened and ended at once, so its number is known but no longer open.
  const int32_t closed = instance_.BeginWriteVersion();
  instance_.EndWriteVersion(closed);
  TWriteVersion write(instance_);
  struct Case {
    const char* what;
    int32_t version;
    std::string contextId;
    const char* conceptName;
  };
  // Each case fails in one way: the number 0, a closed or never-opened number, or a context id
  // that does not resolve.
  const Case cases[] = {
      {"version 0", 0, id, "c:Rev"},
      {"a closed version", closed, id, "c:Rev"},
      {"a version never opened", 999, id, "c:Rev"},
      {"an empty context id", write.Number(), "", "c:Rev"},
      {"an unknown context", write.Number(), "Z9", "c:Rev"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(instance_.GetFact(c.version, c.contextId, false, c.conceptName), nullptr) << c.what;
    EXPECT_EQ(instance_.GetFact(c.version, c.contextId, true, c.conceptName), nullptr) << c.what;
    EXPECT_EQ(instance_.SetFact(c.version, c.contextId, "", "", "", "x", c.conceptName), nullptr) << c.what;
    TFactsList list;
    instance_.GetContextFacts(c.version, c.contextId, list, "");
    EXPECT_EQ(list.Count(), 0) << c.what;
  }
  // An open version and a known context, but a concept never written.
  EXPECT_EQ(instance_.GetFact(write.Number(), id, false, "c:Unknown"), nullptr);
  EXPECT_EQ(instance_.FindContext(id)->Facts.FindNode("c:Unknown"), nullptr)
      << "reading does not add the concept";
}

TEST_F(InstanceTest, FindOrAddContextFindsBySignatureAndGeneratesFreeIds) {
  // An explicit id "A2" is taken before any id is generated.
  TContext* explicitA2 = Context("s#E9", Instant(kJan1), {}, "A2");
  ASSERT_EQ(explicitA2->GetName(), "A2");
  TContext* first = Context("s#E1", Instant(kDec31), {{"d:Region", "r:North"}});
  EXPECT_EQ(first->GetName(), "A1");
  // The same entity, period and dimensions find the context already there instead of making a
  // second one.
  EXPECT_EQ(Context("s#E1", Instant(kDec31), {{"d:Region", "r:North"}}), first);
  TContext* second = Context("s#E1", Instant(kDec31), {{"d:Region", "r:South"}});
  EXPECT_EQ(second->GetName(), "A3") << "A2 is in use";
  // Another entity, or another period below, makes a new context even with the same scenario.
  EXPECT_EQ(Context("s#E2", Instant(kDec31), {{"d:Region", "r:North"}})->GetName(), "A4");
  EXPECT_EQ(Context("s#E1", Duration(kJan1, kDec31))->GetName(), "A5");
  EXPECT_EQ(Context("s#E1", Instant(kDec31), {}, "c-1")->GetName(), "c-1");
  // The counter stands at 6, one past A5, the last id generated.
  EXPECT_EQ(instance_.NextContextNumber(), 6);
  // A given id that is taken would merge two contexts: a fresh id is used.
  TContext* clash = Context("s#E7", Instant(kDec31), {}, "A2");
  EXPECT_EQ(clash->GetName(), "A6");
  EXPECT_EQ(instance_.FindContext("A2"), explicitA2);
  EXPECT_EQ(explicitA2->Entity, "s#E9");

  // The context keeps copies of what it was given, and its owner.
  TPeriod period = Instant(kJun30);
  TDimensions scenario, segment;
  scenario.AddDimension("d:Region")->SetMember("r:West");
  segment.AddDimension("d:Unit")->SetMember("u:One");
  TMHashTree models;
  models.SetInt("model1", 4);
  models.SetInt("model2", 9);
  // Changes to the period and scenario after the call must not reach the context.
  TContext* made = instance_.FindOrAddContext("s#E1", period, &models, "", &segment, &scenario);
  period.Instant = kJan1;
  scenario.FindDimension("d:Region")->SetMember("r:East");
  EXPECT_EQ(made->Period.Instant, kJun30);
  EXPECT_EQ(made->Scenario.GetMember("d:Region"), "r:West");
  EXPECT_EQ(made->Segment.GetMember("d:Unit"), "u:One");
  EXPECT_EQ(made->Instance, &instance_);
  EXPECT_EQ(made->GetModelIndex("model1"), 4);
  EXPECT_EQ(made->GetModelIndex("model2"), 9);
  // Model indexes given for a context that is found are stored in it too.
  TMHashTree more;
  more.SetInt("model1", 5);
  TDimensions westScenario;
  westScenario.AddDimension("d:Region")->SetMember("r:West");
  // The same signature finds the context already there; model1 is overwritten and model2 kept.
  EXPECT_EQ(instance_.FindOrAddContext("s#E1", Instant(kJun30), &more, "", &segment, &westScenario), made);
  EXPECT_EQ(made->GetModelIndex("model1"), 5);
  EXPECT_EQ(made->GetModelIndex("model2"), 9);

  TContextList found;
  instance_.FindContexts(found, "s#E1", nullptr, false, &segment, &westScenario, &made->Period);
  EXPECT_EQ(found, TContextList{made}) << "entered in the selection index";
}

TEST_F(InstanceTest, ReportDateIsTheMostUsedInstantOrEndDate) {
  Context("s#E1", Duration(kJan1, kDec31));
  Context("s#E2", Duration(kJan1, kDec31));
  Context("s#E1", Instant(kJun30));
  // Two durations end on kDec31 against one instant on kJun30, so kDec31 wins; two more kJun30
  // instants then make it three to two.
  EXPECT_EQ(instance_.GetReportDate(), kDec31);
  Context("s#E3", Instant(kJun30));
  Context("s#E4", Instant(kJun30));
  EXPECT_EQ(instance_.GetReportDate(), kJun30);
}

TEST_F(InstanceTest, ReportDateWithoutDatedContextsRaises) {
  // With no contexts there is no date to count.
  EXPECT_THROW(instance_.GetReportDate(), EConvertError);
  TPeriod startOnly;
  startOnly.StartDate = kJan1;
  Context("s#E1", startOnly);
  EXPECT_THROW(instance_.GetReportDate(), EConvertError) << "start dates do not count";
}

TEST_F(InstanceTest, NothingIsMergedWhileAVersionIsOpen) {
  const std::string id = Context()->GetName();
  {
    TReadVersion read(instance_);
    Commit(id, "c:Rev", "1");
    Commit(id, "c:Rev", "2");
    const auto before = Entries(instance_, id, "c:Rev");
    ASSERT_EQ(before.size(), 2u);
    // The open read blocks merging: both commits stay as separate entries and CleanUp returns
    // false.
    EXPECT_FALSE(instance_.CleanUp());
    EXPECT_EQ(Entries(instance_, id, "c:Rev"), before);
    EXPECT_TRUE(instance_.Changed()) << "the work is left for a later pass";
    // The base plus the two commits.
    EXPECT_EQ(instance_.Committed().Count(), 3);
  }
  // Once the read is closed, the pass merges them.
  instance_.CleanUp();
  EXPECT_EQ(Entries(instance_, id, "c:Rev").size(), 1u);
}

TEST_F(InstanceTest, TheCleanUpThreadMergesOnItsOwn) {
  const std::string id = Context()->GetName();
  Commit(id, "c:Rev", "1");
  Commit(id, "c:Rev", "2");
  // Only the instance's own clean-up thread can merge here; the loop waits up to 20 seconds for
  // Changed to drop.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (instance_.Changed() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  ASSERT_FALSE(instance_.Changed()) << "no pass ran";
  // Opening a version waits for a pass still under way.
  TReadVersion read(instance_);
  using Entry = std::pair<TKey, std::string>;
  EXPECT_EQ(Entries(instance_, id, "c:Rev"), (std::vector<Entry>{{0, "2"}}));
  EXPECT_EQ(instance_.Committed().Count(), 1);
}

TEST_F(InstanceTest, GuardsCloseTheirVersionsOnEveryPath) {
  const std::string id = Context()->GetName();
  Commit(id, "c:Rev", "base");
  int32_t number = 0;
  // The guard's destructor runs during unwinding and abandons the write, so its number closes
  // without a commit.
  EXPECT_THROW(
      {
        TWriteVersion write(instance_);
        number = write.Number();
        instance_.SetFact(number, id, "", "", "", "half", "c:Rev");
        throw std::runtime_error("failed on the way");
      },
      std::runtime_error);
  EXPECT_FALSE(instance_.VersionExists(number));
  EXPECT_EQ(instance_.Committed().FindKey(static_cast<TKey>(number)), nullptr) << "abandoned, not committed";

  EXPECT_THROW(
      {
        TReadVersion read(instance_);
        number = read.Number();
        throw std::runtime_error("failed on the way");
      },
      std::runtime_error);
  EXPECT_FALSE(instance_.VersionExists(number));

  {
    TWriteVersion write(instance_);
    number = write.Number();
    EXPECT_TRUE(instance_.VersionExists(number));
    instance_.SetFact(number, id, "", "", "", "done", "c:Rev");
    write.Commit();
    // The number reads 0 after Commit, so it has to be taken before committing, as the writer
    // threads do.
    EXPECT_EQ(write.Number(), 0);
    EXPECT_FALSE(instance_.VersionExists(number));
  }
  EXPECT_NE(instance_.Committed().FindKey(static_cast<TKey>(number)), nullptr);
  {
    TWriteVersion write(instance_);
    number = write.Number();
    instance_.SetFact(number, id, "", "", "", "dropped", "c:Rev");
    // Drop abandons the write; the read at the end still sees "done".
    write.Drop();
    EXPECT_FALSE(instance_.VersionExists(number));
  }
  TReadVersion read(instance_);
  EXPECT_EQ(Seen(instance_, read.Number(), id, "c:Rev"), "done");
}

TEST_F(InstanceTest, EntriesMadeAtTheFirstSearchAreThoseOfEveryAdditionInItsOrder) {
  // "b" is added last but comes first in walk order, so only the order of
  // adding makes it the holder of the signature the two share without the
  // entity.
  TDimensions scenario, none;
  scenario.AddDimension("d:Region")->SetMember("r:North");
  const TPeriod dec31 = Instant(kDec31);
  instance_.FindOrAddContext("s#E1", dec31, nullptr, "a", &none, &scenario);
  instance_.FindOrAddContext("s#E2", dec31, nullptr, "b", &none, &scenario);
  EXPECT_EQ(instance_.FindOrAddContext("s#E1", dec31, nullptr, "c", &none, &scenario)->GetName(), "a")
      << "a context is found by its signature before its entries are made";
  Commit("a", "c:Rev", "1");
  Commit("b", "c:Cost", "2");

  TContextList exact;
  // The first FindContexts call builds the selection index; a and b share this signature once the
  // entity is left out.
  instance_.FindContexts(exact, "", nullptr, false, &none, &scenario, &dec31);
  ASSERT_EQ(exact.size(), 1u);
  EXPECT_EQ(exact[0]->GetName(), "b") << "the context added last";
  // Entries are made under each concept a context holds, by dimension member and by instant date;
  // a holds no c:Cost, so no such entry exists.
  EXPECT_NE(IndexEntry(instance_, {"c:Rev", "d:Region", "r:North", "a"}), nullptr);
  EXPECT_NE(IndexEntry(instance_, {"c:Cost", "#instant", "2024-12-31", "b"}), nullptr);
  EXPECT_EQ(IndexEntry(instance_, {"c:Cost", "d:Region", "r:North", "a"}), nullptr);
  EXPECT_EQ(IndexEntry(instance_, {"*", "d:Region"})->IntValue, 2);

  // Once made, entries follow every change at once.
  Commit("b", "c:Rev", "3");
  TContextList revs;
  TStringList rev;
  rev.Add("c:Rev");
  // a and b now both hold c:Rev under this scenario, so both come back.
  instance_.FindContexts(revs, "", &rev, true, nullptr, &scenario, nullptr);
  EXPECT_EQ(revs.size(), 2u);
}

TEST_F(InstanceTest, ABaseLoadSearchedHalfWayHasEveryEntryAfterwards) {
  TDimensions none;
  {
    // A load starts from a cleared instance and allows no open version, as a later test shows.
    TInstance::TBaseLoad load(instance_);
    TContext* context = instance_.FindOrAddContext("s#E1", Instant(kDec31), nullptr, "k", &none, &none);
    // This overload takes the context itself, an interned concept name and its key; the one below
    // takes ids.
    ASSERT_NE(instance_.AddBaseFact(*context, InternString("c:Rev"), THashTree::KeyOf("c:Rev")), nullptr);
    // No version can be open during the load; a search out of one still
    // finds what is there.
    TContextList seen;
    instance_.FindContexts(seen, "s#E1", nullptr, true, nullptr, nullptr, nullptr);
    EXPECT_EQ(seen.size(), 1u);
    ASSERT_NE(instance_.AddBaseFact("k", "c:Cost"), nullptr);
  }
  EXPECT_NE(IndexEntry(instance_, {"c:Cost", "#instant", "2024-12-31", "k"}), nullptr)
      << "a concept added after the search is entered too";
}

TEST_F(InstanceTest, BaseFactsOutliveTheirMergesAndGoWithAClear) {
  // A base load's facts are made apart from the heap; merges move and free
  // them, and clearing or loading again must leave nothing pointing there.
  TDimensions none;
  // Three rounds, so each later load, and the final Clear, follow merges that moved and freed the
  // facts of the load before.
  for (int round = 0; round < 3; ++round) {
    {
      TInstance::TBaseLoad load(instance_);
      for (int i = 0; i < 200; ++i) {
        const std::string id = "c" + std::to_string(i);
        instance_.FindOrAddContext("s#E" + std::to_string(i), Instant(kDec31), nullptr, id, &none, &none);
        TFact* fact = instance_.AddBaseFact(id, "c:Rev");
        ASSERT_NE(fact, nullptr);
        fact->SetValue("base " + std::to_string(round) + " and a text too long to be kept in place");
      }
    }
    // Every third context gets a committed write, so the merge replaces some base facts and keeps
    // others.
    for (int i = 0; i < 200; i += 3) Commit("c" + std::to_string(i), "c:Rev", "new " + std::to_string(i));
    // CleanUp reports true here, having merged the commits.
    EXPECT_TRUE(instance_.CleanUp());
    EXPECT_EQ(Entries(instance_, "c3", "c:Rev"), (std::vector<std::pair<TKey, std::string>>{{0, "new 3"}}));
    EXPECT_EQ(Entries(instance_, "c4", "c:Rev"),
              (std::vector<std::pair<TKey, std::string>>{
                  {0, "base " + std::to_string(round) + " and a text too long to be kept in place"}}));
  }
  instance_.Clear();
  EXPECT_EQ(instance_.Contexts.Count(), 0);
}

TEST_F(InstanceTest, FindFactsSelectsConceptsUnitsAndWhatTheVersionSees) {
  const std::string north = Context("s#E1", Instant(kDec31), {{"d:Region", "r:North"}})->GetName();
  const std::string south = Context("s#E1", Instant(kDec31), {{"d:Region", "r:South"}})->GetName();
  const std::string june = Context("s#E1", Instant(kJun30), {{"d:Region", "r:North"}})->GetName();
  {
    TWriteVersion write(instance_);
    const int32_t v = write.Number();
    instance_.SetFact(v, north, "", "0", "rub", "1", "c:Rev");
    instance_.SetFact(v, north, "", "", "", "text", "c:Note");
    instance_.SetFact(v, north, "", "0", "usd", "2", "c:Cost");
    instance_.SetFact(v, south, "", "0", "rub", "3", "c:Rev");
    instance_.SetFact(v, june, "", "0", "rub", "4", "c:Rev");
    write.Commit();
  }
  // Left open: its c:Cost on south must stay hidden from the read.
  TWriteVersion pending(instance_);
  instance_.SetFact(pending.Number(), south, "", "0", "rub", "pending", "c:Cost");
  TReadVersion read(instance_);

  // The member "*" matches any member of d:Region.
  TDimensions any, northOnly, empty;
  any.AddDimension("d:Region")->SetMember("*");
  northOnly.AddDimension("d:Region")->SetMember("r:North");
  TStringList revAndCost;
  revAndCost.Add("c:Cost");
  revAndCost.Add("c:Rev");
  const TPeriod dec31 = Instant(kDec31);
  struct Case {
    const char* what;
    const TStringList* concepts;
    const char* unitRef;
    const TDimensions* scenario;
    const TPeriod* period;
    const char* conceptName;
    std::vector<std::string> expected;  // sorted
  };
  const std::string n = north, s = south, j = june;
  // Results are sorted in each case, so only the set is checked here; the order is checked after
  // the loop.
  const Case cases[] = {
      {"one concept, exact path", nullptr, "", &northOnly, &dec31, "c:Rev", {"c:Rev@" + n + "=1"}},
      {"one concept, any member", nullptr, "", &any, &dec31, "c:Rev", {"c:Rev@" + n + "=1", "c:Rev@" + s + "=3"}},
      {"one concept, any period", nullptr, "", &northOnly, nullptr, "c:Rev", {"c:Rev@" + n + "=1", "c:Rev@" + j + "=4"}},
      {"a concept list", &revAndCost, "", &northOnly, &dec31, "", {"c:Cost@" + n + "=2", "c:Rev@" + n + "=1"}},
      {"a concept list with \"*\" for the concept", &revAndCost, "", &any, &dec31, "*",
       {"c:Cost@" + n + "=2", "c:Rev@" + n + "=1", "c:Rev@" + s + "=3"}},
      {"every concept", nullptr, "", &northOnly, &dec31, "",
       {"c:Cost@" + n + "=2", "c:Note@" + n + "=text", "c:Rev@" + n + "=1"}},
      {"every concept of one unit", nullptr, "usd", &northOnly, &dec31, "", {"c:Cost@" + n + "=2"}},
      {"one concept of another unit", nullptr, "usd", &any, &dec31, "c:Rev", {}},
      {"an uncommitted write is not seen", nullptr, "", &any, &dec31, "c:Cost", {"c:Cost@" + n + "=2"}},
  };
  for (const Case& c : cases) {
    TFactsList list;
    // The arguments are version, output list, concept list, a flag, unit, segment, scenario,
    // period, entity and concept name; an empty unit or a null period matches any.
    instance_.FindFacts(read.Number(), list, c.concepts, false, c.unitRef, &empty, c.scenario, c.period, "s#E1",
                        c.conceptName);
    std::vector<std::string> values = FactValues(list);
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, c.expected) << c.what;
  }

  // Within a context, concepts of a list come in list order and all of them
  // in the descending walk order of the context's concepts.
  TStringList costAndRev;
  costAndRev.Add("c:Rev");
  costAndRev.Add("c:Cost");
  TFactsList listed, listedBack;
  instance_.FindFacts(read.Number(), listed, &revAndCost, false, "", &empty, &northOnly, &dec31, "s#E1", "");
  instance_.FindFacts(read.Number(), listedBack, &costAndRev, false, "", &empty, &northOnly, &dec31, "s#E1", "");
  // Swapping the list's order swaps the results, so the list decides the order within a context.
  EXPECT_EQ(FactValues(listed), (std::vector<std::string>{"c:Cost@" + n + "=2", "c:Rev@" + n + "=1"}));
  EXPECT_EQ(FactValues(listedBack), (std::vector<std::string>{"c:Rev@" + n + "=1", "c:Cost@" + n + "=2"}));
  TFactsList all, walked;
  instance_.GetContextFacts(read.Number(), north, all, "");
  // Walking the context's concepts with ForEach gives the order that GetContextFacts uses.
  instance_.FindContext(north)->Facts.ForEach([&](THashNode& node, bool&) {
    walked.Add(instance_.GetFact(read.Number(), north, false, node.GetName()));
  });
  EXPECT_EQ(FactValues(all), FactValues(walked));
  EXPECT_EQ(all.Count(), 3);

  TFactsList own;
  // The pending version sees its own uncommitted c:Cost beside the committed one; null dimensions
  // and period and an empty entity match every context here.
  instance_.FindFacts(pending.Number(), own, nullptr, true, "", nullptr, nullptr, nullptr, "", "c:Cost");
  std::vector<std::string> ownValues = FactValues(own);
  std::sort(ownValues.begin(), ownValues.end());
  EXPECT_EQ(ownValues, (std::vector<std::string>{"c:Cost@" + n + "=2", "c:Cost@" + s + "=pending"}));
}

TEST_F(InstanceTest, ABaseLoadStoresBaseFactsAndLeavesTheInstanceUnchanged) {
  Commit(Context("s#E0")->GetName(), "c:Old", "old");
  // An open version that the load must end.
  const int32_t open = instance_.BeginReadVersion();
  std::atomic<bool> passDone{false};
  std::thread pass;
  std::string id;
  {
    TInstance::TBaseLoad load(instance_);
    EXPECT_EQ(instance_.Contexts.Count(), 0) << "the load starts from a cleared instance";
    EXPECT_FALSE(instance_.VersionExists(open));
    // A pass asked for now must wait for the load to end.
    pass = std::thread([&] {
      instance_.CleanUp();
      passDone = true;
    });
    id = Context("s#E1")->GetName();
    TFact* fact = instance_.AddBaseFact(id, "c:Rev");
    ASSERT_NE(fact, nullptr);
    fact->SetValue("10");
    fact->SetUnitRef("rub");
    EXPECT_EQ(fact->GetContextRef(), id);
    EXPECT_EQ(fact->GetConcept(), "c:Rev");
    EXPECT_EQ(instance_.AddBaseFact(id, "c:Rev"), nullptr) << "a repeated fact";
    EXPECT_EQ(instance_.AddBaseFact("Z9", "c:Rev"), nullptr) << "an unknown context";
    ASSERT_NE(instance_.AddBaseFact(id, "c:Cost"), nullptr);
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(passDone);
  }
  pass.join();
  EXPECT_TRUE(passDone);
  // The load leaves nothing for a pass: Changed is false and the fact already sits in base entry
  // 0.
  EXPECT_FALSE(instance_.Changed());
  EXPECT_EQ(instance_.FactCount(), 2);
  using Entry = std::pair<TKey, std::string>;
  EXPECT_EQ(Entries(instance_, id, "c:Rev"), (std::vector<Entry>{{0, "10"}}));

  TReadVersion read(instance_);
  TFactsList list;
  TDimensions empty;
  const TPeriod dec31 = Instant(kDec31);
  instance_.FindFacts(read.Number(), list, nullptr, false, "rub", &empty, &empty, &dec31, "s#E1", "c:Rev");
  EXPECT_EQ(FactValues(list), (std::vector<std::string>{"c:Rev@" + id + "=10"})) << "entered under the concept";
}

TEST_F(InstanceTest, FactCountCountsNewFactsSinceTheLastClear) {
  const std::string id = Context()->GetName();
  {
    TWriteVersion write(instance_);
    instance_.SetFact(write.Number(), id, "", "", "", "1", "c:Rev");
    instance_.SetFact(write.Number(), id, "", "", "", "2", "c:Rev");
    instance_.SetFact(write.Number(), id, "", "", "", "3", "c:Cost");
    write.Commit();
  }
  // Two facts, because the second c:Rev write in the same version changes the first fact instead
  // of adding one.
  EXPECT_EQ(instance_.FactCount(), 2);
  instance_.Clear();
  EXPECT_EQ(instance_.FactCount(), 0);
}

// Readers and writers on several threads at once. Every write version writes
// all the facts with its own number as value, so a stable view shows one
// value everywhere, and a later view never shows an older one; abandoned
// writes are never seen. The threads meet at a barrier after every phase,
// where no version is open and a clean-up pass merges what they committed.
TEST(InstanceThreadsTest, ReadersAndWritersEachSeeAStableSetOfFacts) {
  TInstance instance;
  const char* concepts[] = {"c:A", "c:B", "c:C", "c:D"};
  std::vector<std::string> ids;
  TDimensions none;
  {
    TWriteVersion write(instance);
    for (const char* entity : {"s#E1", "s#E2", "s#E3"})
      ids.push_back(instance.FindOrAddContext(entity, Instant(kDec31), nullptr, "", &none, &none)->GetName());
    for (const std::string& id : ids)
      for (const char* name : concepts) instance.SetFact(write.Number(), id, "", "", "", "0", name);
    write.Commit();
  }

  constexpr int kWriters = 4;
  constexpr int kReaders = 4;
  constexpr int kPhases = 6;
  constexpr int kRoundsPerPhase = 10;
  constexpr int kReadsPerPhase = 25;
  std::atomic<int> failures{0};
  auto fail = [&](const std::string& why) {
    // Only the first five failures are reported, but all of them are counted.
    if (failures.fetch_add(1) < 5) ADD_FAILURE() << why;
  };
  // Written only in the barrier's completion step, which runs once per phase while every other
  // thread waits, so a plain int will do.
  int merged = 0;
  std::atomic<int32_t> greatestCommitted{0};
  // The completion runs when all eight threads have arrived and none holds a version, so CleanUp
  // can merge everything; merged counts phases that end with only the base committed.
  std::barrier phaseEnd(kWriters + kReaders, [&]() noexcept {
    instance.CleanUp();
    if (!instance.Changed() && instance.Committed().Count() == 1) ++merged;
  });

  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      for (int phase = 0, round = 0; phase < kPhases; ++phase) {
        for (int i = 0; i < kRoundsPerPhase; ++i, ++round) {
          TWriteVersion write(instance);
          // round runs 0..59 across a writer's phases, so 12 rounds are abandoned and 48
          // committed.
          const bool abandon = round % 5 == 4;
          const std::string value = abandon ? "abandoned" : IntToStr(write.Number());
          // The shared contexts are found, not made again; a context of this
          // writer's own gets a generated id no other writer has.
          TDimensions dims;
          // A member unique to this writer and round, so no other call finds this context.
          dims.AddDimension("d:Writer")->SetMember("w" + IntToStr(w) + "r" + IntToStr(round));
          TContext* own = instance.FindOrAddContext("s#E1", Instant(kDec31), nullptr, "", &none, &dims);
          if (instance.FindOrAddContext("s#E2", Instant(kDec31), nullptr, "", &none, &none)->GetName() != ids[1])
            fail("a shared context was made twice");
          instance.SetFact(write.Number(), own->GetName(), "", "", "", value, "c:Own");
          for (const std::string& id : ids)
            for (const char* name : concepts) instance.SetFact(write.Number(), id, "", "", "", value, name);
          // Read back through the writer's own version before it decides whether to commit.
          for (const std::string& id : ids)
            for (const char* name : concepts)
              if (Seen(instance, write.Number(), id, name) != value) fail("a writer lost its own write");
          if (abandon) continue;
          // Taken before Commit, which resets the guard's number.
          int32_t number = write.Number();
          write.Commit();
          int32_t greatest = greatestCommitted;
          // compare_exchange_weak reloads greatest on failure, so the loop ends once the stored
          // value is at least number and keeps the greatest committed number.
          while (number > greatest && !greatestCommitted.compare_exchange_weak(greatest, number)) {
          }
        }
        phaseEnd.arrive_and_wait();
      }
    });
  }
  for (int r = 0; r < kReaders; ++r) {
    threads.emplace_back([&] {
      // Starts at 0, the base value.
      int64_t last = 0;
      for (int phase = 0; phase < kPhases; ++phase) {
        for (int i = 0; i < kReadsPerPhase; ++i) {
          TReadVersion read(instance);
          TFactsList first;
          // Two full listings of one version around a yield must match while it stays open.
          instance.FindFacts(read.Number(), first, nullptr, true, "", nullptr, nullptr, nullptr, "", "");
          std::vector<std::string> shared;
          for (const std::string& id : ids)
            for (const char* name : concepts) shared.push_back(Seen(instance, read.Number(), id, name));
          for (const std::string& value : shared)
            if (value != shared.front()) fail("a view mixed versions: " + value + " and " + shared.front());
          if (shared.front() == "abandoned") fail("an abandoned write was seen");
          // Write numbers rise with each opening, so a later view may never show a smaller one.
          const int64_t seen = StrToIntDef(shared.front(), -1);
          if (seen < last) fail("a later view showed an older version");
          last = seen;
          std::this_thread::yield();
          TFactsList second;
          instance.FindFacts(read.Number(), second, nullptr, true, "", nullptr, nullptr, nullptr, "", "");
          if (FactValues(first) != FactValues(second)) fail("a view changed while it was open");
        }
        phaseEnd.arrive_and_wait();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(merged, kPhases) << "every phase ended merged";

  std::string newest;
  {
    TReadVersion read(instance);
    // With all threads done and the last phase merged, a read sees the newest value.
    newest = Seen(instance, read.Number(), ids[0], "c:A");
  }
  EXPECT_EQ(newest, IntToStr(greatestCommitted)) << "the greatest committed version wins";
  using Entry = std::pair<TKey, std::string>;
  for (const std::string& id : ids)
    for (const char* name : concepts) {
      // The base holds the newest committed value; entries of abandoned
      // writes stay beside it, seen by nobody.
      const auto entries = Entries(instance, id, name);
      ASSERT_FALSE(entries.empty());
      EXPECT_EQ(entries.back(), (Entry{0, newest})) << id << " " << name;
    }
  // Every writer's own context survived with its fact, except those of
  // abandoned rounds, which the passes dropped.
  const int rounds = kPhases * kRoundsPerPhase;
  int own = 0;
  instance.Contexts.ForEach([&](THashNode& node, bool&) {
    if (static_cast<TContext&>(node).Facts.FindNode("c:Own") != nullptr) ++own;
  });
  // Each writer keeps 48 of its 60 own contexts, so 4 × 48 = 192, plus the three shared ones
  // below.
  EXPECT_EQ(own, kWriters * (rounds - rounds / 5));
  EXPECT_EQ(instance.Contexts.Count(), own + 3);
}

// Clear and a load into the base wait for a running pass, so the pass never
// walks contexts that are being freed. Each round fills many contexts, lets a
// pass start on them and clears at once.
TEST(InstanceThreadsTest, ClearAndBaseLoadsNeverMeetACleanUpPass) {
  TInstance instance;
  constexpr int kRounds = 30;
  // passRound tells the pass thread which round may start, and passStarted tells the main thread
  // that the pass has begun.
  std::atomic<int> passRound{-1};
  std::atomic<int> passStarted{-1};
  std::thread passes([&] {
    for (int round = 0; round < kRounds; ++round) {
      while (passRound < round) std::this_thread::yield();
      passStarted = round;
      instance.CleanUp();
    }
  });
  TDimensions none;
  for (int round = 0; round < kRounds; ++round) {
    {
      TWriteVersion write(instance);
      for (int c = 0; c < 64; ++c) {
        TContext* context = instance.FindOrAddContext("s#E" + IntToStr(c), Instant(kDec31), nullptr, "",
                                                      &none, &none);
        instance.SetFact(write.Number(), context->GetName(), "", "", "", "v", "c:Rev");
        instance.SetFact(write.Number(), context->GetName(), "", "", "", "v", "c:Cost");
      }
      write.Commit();
    }
    passRound = round;
    while (passStarted < round) std::this_thread::yield();
    // A short pause, so the pass is likely under way rather than finished when Clear or the load
    // begins.
    std::this_thread::sleep_for(100us);
    // Even rounds clear and odd ones load into the base; both have to wait for the pass.
    if (round % 2 == 0) {
      instance.Clear();
      EXPECT_EQ(instance.Contexts.Count(), 0);
    } else {
      // The load's scope ends before the next round writes, so writes never meet a load.
      TInstance::TBaseLoad load(instance);
      TContext* context = instance.FindOrAddContext("s#E1", Instant(kDec31), nullptr, "", &none, &none);
      instance.AddBaseFact(context->GetName(), "c:Rev");
      EXPECT_EQ(instance.Contexts.Count(), 1);
    }
  }
  passes.join();
}

}  // namespace
}  // namespace tarq
