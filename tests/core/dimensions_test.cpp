/*
 * Tests dimensions and dimension sets. A dimension has a single member value, lists of members and
 * exclusions, a typed element and a default member; the tests show how these affect one another.
 * Sets are checked for lookup, walk order, text form, copying and streaming. Assign and
 * LoadFromStream must make the receiving set the owner of each dimension they add. Saved records
 * are compared byte for byte with records built from the Text and Int32 helpers. A load that
 * breaks off must raise EFormatError and leave the target set as it was.
 */
#include "core/dimensions.h"

#include <gtest/gtest.h>

#include "core/hashstream.h"
#include "platform/exceptions.h"
#include "platform/stringlist.h"
#include "recordbytes.h"

namespace tarq {
namespace {

using namespace testing_records;

TEST(DimensionTest, MembersListStartsWithTheValueAndSetMemberDropsIt) {
  TDimensions dimensions;
  TDimension* d = dimensions.AddDimension("d:Region");
  d->SetMember("x:A");
  // GetMembers makes the list on first use and seeds it with the value set so far.
  TStringList* members = d->GetMembers();
  ASSERT_NE(members, nullptr);
  ASSERT_EQ(members->Count(), 1);
  EXPECT_EQ(members->Strings(0), "x:A");
  // A second call does not add the value again.
  EXPECT_EQ(d->GetMembers()->Count(), 1);
  // Inserting at index 0 makes the new first entry the value that GetMember and GetText report.
  members->Insert(0, "x:C");
  EXPECT_EQ(d->GetMember(), "x:C");
  EXPECT_EQ(d->GetText(), "d:Region=x:C");

  // Setting a single value after a members list exists removes that list, so FindMembers gives
  // null again.
  d->SetMember("x:B");
  EXPECT_EQ(d->FindMembers(), nullptr);
  EXPECT_EQ(d->GetMember(), "x:B");
  EXPECT_FALSE(d->HasChildren());  // nothing else was in the child tree
}

TEST(DimensionTest, SetMemberKeepsTheExclusions) {
  TDimensions dimensions;
  TDimension* d = dimensions.AddDimension("d:Region");
  d->GetMembers()->Add("x:A");
  d->GetExclusions()->Add("x:Z");
  // Only the members list is dropped; the exclusions list is separate and keeps its entries.
  d->SetMember("x:B");
  EXPECT_EQ(d->FindMembers(), nullptr);
  ASSERT_NE(d->FindExclusions(), nullptr);
  EXPECT_EQ(d->FindExclusions()->Strings(0), "x:Z");
}

TEST(DimensionTest, EmptyValueGivesAnEmptyMembersListAndExclusionsStartEmpty) {
  TDimensions dimensions;
  TDimension* d = dimensions.AddDimension("d:Region");
  EXPECT_EQ(d->FindExclusions(), nullptr);
  // With no value set, the members list starts empty, not with one empty string.
  EXPECT_EQ(d->GetMembers()->Count(), 0);
  EXPECT_EQ(d->GetExclusions()->Count(), 0);
  EXPECT_EQ(d->GetMember(), "");
}

TEST(DimensionsTest, LookupsTextAndOwner) {
  TDimensions dimensions;
  dimensions.AddDimension("b")->SetMember("x:2");
  dimensions.AddDimension("a")->SetMember("x:1");
  EXPECT_EQ(dimensions.GetMember("a"), "x:1");
  EXPECT_EQ(dimensions.GetMember("none"), "");
  EXPECT_EQ(dimensions.FindDimension("none"), nullptr);
  // AddDimension on a name already present returns the existing dimension instead of adding a
  // second one.
  EXPECT_EQ(dimensions.AddDimension("a"), dimensions.FindDimension("a"));
  EXPECT_EQ(dimensions.FindDimension("a")->Owner(), &dimensions);
  // Walk order: greatest key first; KeyOf("b") > KeyOf("a").
  ASSERT_GT(THashTree::KeyOf("b"), THashTree::KeyOf("a"));
  // "b" is first because its key is the larger. Index 2 is past the two dimensions and gives null.
  EXPECT_EQ(dimensions.GetItem(0)->GetName(), "b");
  EXPECT_EQ(dimensions.GetItem(2), nullptr);
  // Dimensions are joined by a tab, and each is written as name=member.
  EXPECT_EQ(dimensions.GetText(), "b=x:2\ta=x:1");
  EXPECT_EQ(TDimensions().GetText(), "");
}

TEST(DimensionsTest, AssignCopiesTypedElementDefaultMemberAndLists) {
  TDimensions source;
  TDimension* d = source.AddDimension("d:Id");
  d->SetMember("42");
  d->SetTypedElement("t:code");
  d->SetDefaultMember("x:Total");
  d->GetExclusions()->Add("x:Z");
  TDimensionsScenario copy;
  // The copy goes into a scenario set, which is a different class from the plain source set.
  copy.Assign(&source);
  TDimension* c = copy.FindDimension("d:Id");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetMember(), "42");
  EXPECT_EQ(c->GetTypedElement(), "t:code");
  EXPECT_EQ(c->GetDefaultMember(), "x:Total");
  EXPECT_EQ(c->Owner(), &copy);
  ASSERT_NE(c->FindExclusions(), nullptr);
  EXPECT_EQ(c->FindExclusions()->Strings(0), "x:Z");
  // The copy has its own exclusions list: adding to the source afterwards leaves the copy's count
  // at 1.
  d->GetExclusions()->Add("x:Y");
  EXPECT_EQ(c->FindExclusions()->Count(), 1);
}


TEST(DimensionsTest, RecordIsTheNodeRecordThenTypedElementAndDefaultMember) {
  TDimensionsScenario dimensions;
  TDimension* d = dimensions.AddDimension("d:A");
  d->SetMember("x:M");
  d->SetDefaultMember("x:Всего");
  TMemoryStream stream;
  dimensions.SaveToStream(stream);
  // Expected bytes: flag 1 and balance 0, then the key, name, member, integer 0 and payload kind
  // 0. Next come the empty typed element text and the default member text, then two empty child
  // positions and a zero tag.
  EXPECT_EQ(Bytes(stream), std::string("\x01\x00", 2) + Int32(static_cast<int32_t>(THashTree::KeyOf("d:A"))) +
                               Text("d:A") + Text("x:M") + Int32(0) + Int32(0) + Text("") +
                               Text("x:Всего") + std::string(2, '\0') + Int32(0));
}

TEST(DimensionsTest, FilterRoundTripsByteForByteWithItsLists) {
  TDimensions filter;
  TDimension* region = filter.AddDimension("d:Region");
  region->GetMembers()->Add("*");
  region->GetExclusions()->Add("r:North");
  region->SetDefaultMember("r:All");
  TDimension* id = filter.AddDimension("d:Id");
  id->SetMember("ИНН\t7700");
  id->SetTypedElement("t:inn");
  // Twenty more dimensions make the saved tree several levels deep, so the round trip also covers
  // a larger shape.
  for (int i = 0; i < 20; ++i) filter.AddDimension("d:X" + std::to_string(i))->SetMember("x");
  TMemoryStream first;
  filter.SaveToStream(first);

  first.SetPosition(0);
  TDimensionsSegments loaded;
  // Loading into a segments set and saving again must give the first bytes back. This shows that
  // the lists, the tab inside a member and the Cyrillic text all survive.
  loaded.LoadFromStream(first);
  TDimension* r = loaded.FindDimension("d:Region");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Owner(), &loaded);
  ASSERT_NE(r->FindMembers(), nullptr);
  EXPECT_EQ(r->FindMembers()->Count(), 1);
  EXPECT_EQ(r->GetMember(), "*");
  EXPECT_EQ(r->FindExclusions()->Strings(0), "r:North");
  EXPECT_EQ(r->GetDefaultMember(), "r:All");
  EXPECT_EQ(loaded.FindDimension("d:Id")->GetTypedElement(), "t:inn");
  EXPECT_EQ(loaded.FindDimension("d:Id")->GetMember(), "ИНН\t7700");
  TMemoryStream second;
  loaded.SaveToStream(second);
  EXPECT_EQ(Bytes(second), Bytes(first));
}

TEST(DimensionsTest, ARecordBrokenOffInTheExtraTextsRaisesAndLeavesTheTreeAlone) {
  TDimensions source;
  source.AddDimension("d:A")->SetMember("x:M");
  source.FindDimension("d:A")->SetTypedElement("t:el");
  TMemoryStream stream;
  source.SaveToStream(stream);
  const std::string bytes = Bytes(stream);
  TDimensions target;
  target.AddDimension("d:Old")->SetMember("x:O");
  // Cut inside the typed element text, inside the default member's length,
  // and just before the tag.
  const size_t typedAt = bytes.find("t:el");
  for (size_t cut : {typedAt + 2, typedAt + 5, bytes.size() - 1}) {
    EXPECT_THROW(target.LoadFromStream(*StreamOf(bytes.substr(0, cut))), EFormatError) << cut;
    // After each failed load, the target must still hold only its old dimension, neither cleared
    // nor partly filled.
    EXPECT_EQ(target.GetText(), "d:Old=x:O");
  }
}

}  // namespace
}  // namespace tarq
