/*
 * Tests TContext. Its signature text must tell apart any two contexts that differ in entity,
 * period or dimension members, and must match for equal ones. Further tests cover entity text
 * shared between contexts, the per-formula model indexes, and the record layout with round trips
 * and malformed input. TContextShape gathers a context's parts through chained calls, and Fill
 * copies them into a TContext.
 */
#include "core/context.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/datetime.h"
#include "platform/exceptions.h"
#include "recordbytes.h"
#include "tests/core/contextfixture.h"

namespace tarq {
namespace {

using namespace testing_records;

// A context's parts, built up call by call.
struct TContextShape {
  // The entity defaults to "s#E" and every period value to 0, so a case sets only the parts it
  // compares.
  std::string entity = "s#E";
  TDateTime instant = 0, start = 0, end = 0;
  Dims scenario, segment;
  std::vector<std::string> typed;  // dimensions given the typed element t:el

  TContextShape& Entity(std::string e) { entity = std::move(e); return *this; }
  TContextShape& Instant(TDateTime d) { instant = d; return *this; }
  TContextShape& Start(TDateTime d) { start = d; return *this; }
  TContextShape& End(TDateTime d) { end = d; return *this; }
  TContextShape& Scenario(Dims d) { scenario = std::move(d); return *this; }
  TContextShape& Segment(Dims d) { segment = std::move(d); return *this; }
  TContextShape& Typed(std::string name) { typed.push_back(std::move(name)); return *this; }
};

// Typed elements are set last because FindDimension finds only dimensions the two loops above have
// added. A name found in neither tree is skipped.
void Fill(TContext& context, const TContextShape& shape) {
  context.Entity = shape.entity;
  context.Period.Instant = shape.instant;
  context.Period.StartDate = shape.start;
  context.Period.EndDate = shape.end;
  for (const auto& [name, member] : shape.scenario) context.Scenario.AddDimension(name)->SetMember(member);
  for (const auto& [name, member] : shape.segment) context.Segment.AddDimension(name)->SetMember(member);
  for (const std::string& name : shape.typed) {
    for (TDimensions* tree : {static_cast<TDimensions*>(&context.Scenario),
                              static_cast<TDimensions*>(&context.Segment)})
      if (TDimension* d = tree->FindDimension(name)) d->SetTypedElement("t:el");
  }
}


// Each pair would give the same text if parts were joined without separating or escaping them. A
// dimension moves between scenario and segment, member and entity texts hold separators,
// backslashes or the empty-entity mark, and period values move between instant, start and end.
TEST(ContextSignatureTest, DifferentContextsNeverShareASignature) {
  struct Case {
    const char* what;
    TContextShape a, b;
  } cases[] = {
      {"a dimension moved from the scenario to the segment",
       TContextShape().Scenario({{"d:A", "x"}, {"d:B", "y"}}).Segment({{"d:C", "z"}}),
       TContextShape().Scenario({{"d:A", "x"}}).Segment({{"d:B", "y"}, {"d:C", "z"}})},
      {"a typed member holding a TAB and an equals sign",
       TContextShape().Scenario({{"d:A", "v\td:B=w"}}),
       TContextShape().Scenario({{"d:A", "v"}, {"d:B", "w"}})},
      {"a typed member holding the dimension separator",
       TContextShape().Scenario({{"d:A", "v;d:B=w"}}),
       TContextShape().Scenario({{"d:A", "v"}, {"d:B", "w"}})},
      {"an instant against a start date", TContextShape().Instant(kDec31), TContextShape().Start(kDec31)},
      {"an instant and start against a start and end",
       TContextShape().Instant(kDec31).Start(kDec31 - 1), TContextShape().Start(kDec31 - 1).End(kDec31)},
      {"an entity holding a TAB and a date",
       TContextShape().Entity("s#E\t31.12.2024"), TContextShape().Entity("s#E").Instant(kDec31)},
      {"a backslash and t against a TAB", TContextShape().Entity("s#E\\t"), TContextShape().Entity("s#E\t")},
      {"an entity that reads like the empty-entity mark",
       TContextShape().Entity("").Scenario({{"d:A", "x"}}), TContextShape().Entity("\\0").Scenario({{"d:A", "x"}})},
      {"an empty entity against another entity", TContextShape().Entity(""), TContextShape().Entity("s#E")},
  };
  for (const auto& c : cases) {
    TContext a, b;
    Fill(a, c.a);
    Fill(b, c.b);
    // Passing false keeps the entity in the signature.
    EXPECT_NE(a.GetSignature(false), b.GetSignature(false)) << c.what;
  }
}

TEST(ContextSignatureTest, EqualContextsShareItWhateverTheirIdsAndOrderOfBuilding) {
  TContext a, b;
  a.SetName("A1");
  b.SetName("A2");
  // b's instant is half a unit later and its dimensions are added in the other order, yet the
  // signatures match. The signature holds the instant as a day, as the Shape test shows with
  // "31.12.2024".
  Fill(a, TContextShape().Instant(kDec31).Scenario({{"d:A", "x"}, {"d:B", "y"}}));
  Fill(b, TContextShape().Instant(kDec31 + 0.5).Scenario({{"d:B", "y"}, {"d:A", "x"}}));
  // Neither the default member nor a typed member's element is part of the
  // identity: a query naming only the dimension and the member finds it.
  b.Scenario.FindDimension("d:A")->SetDefaultMember("x:Total");
  b.Scenario.FindDimension("d:B")->SetTypedElement("t:el");
  EXPECT_EQ(a.GetSignature(false), b.GetSignature(false));
  EXPECT_EQ(a.GetSignature(true), b.GetSignature(true));
}

TEST(ContextSignatureTest, EntitylessFormIsSharedAcrossEntitiesOnly) {
  TContext a, b, empty;
  Fill(a, TContextShape().Entity("s#E1").Instant(kDec31));
  Fill(b, TContextShape().Entity("s#E2").Instant(kDec31));
  Fill(empty, TContextShape().Entity("").Instant(kDec31));
  EXPECT_EQ(a.GetSignature(true), b.GetSignature(true));
  EXPECT_NE(a.GetSignature(false), b.GetSignature(false));
  // An empty entity is an entity of its own, not "any entity".
  EXPECT_NE(empty.GetSignature(false), empty.GetSignature(true));
  // With the entity left out, an empty entity's signature equals that of any other entity for the
  // same period.
  EXPECT_EQ(empty.GetSignature(true), a.GetSignature(true));
}

TEST(ContextSignatureTest, Shape) {
  TContext context;
  Fill(context, TContextShape().Entity("http://x#123").Instant(kDec31));
  const std::string withEntity = context.GetSignature(false);
  const std::string without = context.GetSignature(true);
  // The signature starts with the entity and a TAB, and without the entity it starts with the TAB
  // alone.
  EXPECT_EQ(withEntity.rfind("http://x#123\t", 0), 0u);
  EXPECT_EQ(without.front(), '\t');
  EXPECT_NE(without.find("31.12.2024"), std::string::npos);
  // No dimensions: the two dimension parts are empty.
  EXPECT_EQ(without.substr(without.size() - 2), "\t\t");
}

// The contexts of a filing name one entity: they share its text.
TEST(ContextTest, ContextsShareTheirEntityText) {
  // The same entity, assigned once from a std::string and once from a std::string_view, ends up as
  // one shared text object. A different entity gets a different text.
  TContext a, b, other;
  a.Entity = std::string("http://www.cbr.ru#1027700132195");
  b.Entity = std::string_view("http://www.cbr.ru#1027700132195");
  other.Entity = "http://www.cbr.ru#1027700132196";
  EXPECT_EQ(&a.Entity.Text(), &b.Entity.Text());
  EXPECT_EQ(a.Entity, "http://www.cbr.ru#1027700132195");
  EXPECT_NE(other.Entity.Text(), a.Entity.Text());
  TContext empty;
  // An unset entity is empty and its text is the empty string.
  EXPECT_TRUE(empty.Entity.empty());
  EXPECT_EQ(empty.Entity.Text(), "");
}

TEST(ContextTest, ModelIndexes) {
  TContext context;
  // A formula with no index set gives 0.
  EXPECT_EQ(context.GetModelIndex("F1"), 0);
  // Most contexts never have one: no tree until the first.
  EXPECT_EQ(context.ModelIndexes(), nullptr);
  context.SetModelIndex("F1", 7);
  context.SetModelIndex("F2", 9);
  // Setting F1 again replaces 7 with 8 rather than adding a second entry.
  context.SetModelIndex("F1", 8);
  EXPECT_EQ(context.GetModelIndex("F1"), 8);
  EXPECT_EQ(context.GetModelIndex("F2"), 9);
}

TEST(ContextTest, ContextsTreeMakesContextsOfItsInstance) {
  // The instance is only compared by address in this test.
  auto* instance = reinterpret_cast<TInstance*>(0x1000);
  TContexts contexts(instance);
  // FindOrAdd creates the context with the tree's instance, and with its scenario and segment
  // pointing back at it. FindContext then finds it by its name.
  TContext* context = static_cast<TContext*>(contexts.FindOrAdd("A1"));
  EXPECT_EQ(context->Instance, instance);
  EXPECT_EQ(context->Scenario.Context, context);
  EXPECT_EQ(context->Segment.Context, context);
  EXPECT_EQ(contexts.FindContext("A1"), context);
}


TEST(ContextRecordTest, IsEntityPeriodScenarioSegment) {
  TContext context;
  context.SetName("A1");  // not in the record
  Fill(context, TContextShape().Entity("http://www.cbr.ru#1027700067328").Start(45292).End(45657));
  TMemoryStream stream;
  context.SaveToStream(stream);
  // An empty tree is written as a zero byte and Int32(0). The record is the entity text, then the
  // instant, start and end as doubles, then the scenario and the segment.
  const std::string emptyTree = std::string(1, '\0') + Int32(0);
  EXPECT_EQ(Bytes(stream), Text("http://www.cbr.ru#1027700067328") + Double(0) + Double(45292) +
                               Double(45657) + emptyTree + emptyTree);
}

TEST(ContextRecordTest, RoundTripsByteForByteAndLeavesIdFactsAndModelIndexesAlone) {
  TContext context;
  Fill(context, TContextShape().Entity("s#Ромашка").Instant(kDec31)
                    .Scenario({{"d:Region", "r:North"}, {"d:Id", "42"}})
                    .Segment({{"d:Branch", "b:7"}}).Typed("d:Id"));
  // The exclusion makes the round trip cover excluded members as well as members.
  context.Scenario.FindDimension("d:Region")->GetExclusions()->Add("r:South");
  TMemoryStream first;
  context.SaveToStream(first);

  // loaded already has a name, a fact and a model index, and loading must replace only the parts
  // the record holds.
  TContext loaded;
  loaded.SetName("Q");
  loaded.Facts.FindOrAdd("c:Rev");
  loaded.SetModelIndex("F1", 3);
  first.SetPosition(0);
  loaded.LoadFromStream(first);
  EXPECT_EQ(loaded.GetName(), "Q");
  EXPECT_NE(loaded.Facts.FindNode("c:Rev"), nullptr);
  EXPECT_EQ(loaded.GetModelIndex("F1"), 3);
  EXPECT_EQ(loaded.GetSignature(false), context.GetSignature(false));
  // The loaded trees point back at the loading context, and their dimensions at their own tree.
  EXPECT_EQ(loaded.Scenario.Context, &loaded);
  EXPECT_EQ(loaded.Scenario.FindDimension("d:Region")->Owner(), &loaded.Scenario);
  TMemoryStream second;
  loaded.SaveToStream(second);
  EXPECT_EQ(Bytes(second), Bytes(first));
}

TEST(ContextRecordTest, MalformedRecordsRaiseAndChangeNothing) {
  TContext source;
  Fill(source, TContextShape().Entity("s#E").Instant(kDec31).Scenario({{"d:A", "x"}}).Segment({{"d:B", "y"}}));
  TMemoryStream stream;
  source.SaveToStream(stream);
  const std::string bytes = Bytes(stream);
  // The scenario starts after a 4-byte length, the three bytes of "s#E" and three 8-byte period
  // values: 4 + 3 + 24 = 31.
  const size_t scenarioAt = 4 + 3 + 24;
  std::string badFlag = bytes;
  badFlag[scenarioAt] = 7;  // a tree position that is neither 0 nor 1
  std::string hugeEntity = bytes;
  // The length is far larger than the bytes that follow.
  PutLE32(hugeEntity.data(), 0x7FFFFFF0);
  std::string nanDate = bytes;
  // Eight 0xFF bytes make the instant a NaN.
  std::memset(nanDate.data() + 7, 0xFF, 8);
  const std::string cases[] = {
      "",
      bytes.substr(0, 2),                // inside the entity's length
      bytes.substr(0, 10),               // inside the period
      bytes.substr(0, scenarioAt + 3),   // inside the scenario
      bytes.substr(0, bytes.size() - 2), // inside the segment's tag
      badFlag,
      hugeEntity,
      nanDate,
  };
  // Each target holds a different context beforehand. A failed load must leave its signature as it
  // was, so no part may be applied before the whole record has been read.
  for (const std::string& b : cases) {
    TContext target;
    Fill(target, TContextShape().Entity("old").Start(1).End(2).Scenario({{"d:Old", "o"}}));
    const std::string before = target.GetSignature(false);
    EXPECT_THROW(target.LoadFromStream(*StreamOf(b)), EFormatError) << b.size() << " bytes";
    EXPECT_EQ(target.GetSignature(false), before) << b.size() << " bytes";
  }
}

}  // namespace
}  // namespace tarq
