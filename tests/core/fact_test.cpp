/*
 * Tests the stream form of facts and fact lists. A fact is seven length-prefixed UTF-8 texts; the
 * sixth is written empty and skipped on load. A list is a status byte, a 32-bit little-endian
 * count and then its facts. Round trips must give back the same bytes, and a load appends to what
 * the list already holds. Malformed input must raise EFormatError and leave the list empty with
 * status 0.
 */
#include "core/fact.h"

#include <gtest/gtest.h>

#include <string>

#include "core/tarqrecords.h"
#include "platform/endian.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "recordbytes.h"

namespace tarq {
namespace {

using namespace testing_records;

// Allocates a fact with every text field set; the caller or an owning list must delete it.
TFact* MakeFact(const char* conceptName, const char* contextRef, const char* value,
                const char* unit, const char* decimals, const char* modelKey) {
  auto* fact = new TFact;
  fact->SetConcept(conceptName);
  fact->SetContextRef(contextRef);
  fact->SetValue(value);
  fact->SetUnitRef(unit);
  fact->SetDecimals(decimals);
  fact->ModelKey = modelKey;
  return fact;
}

TEST(FactTest, RecordIsSevenTextsWithAnEmptySixth) {
  std::unique_ptr<TFact> fact(MakeFact("c:Rev", "A1", "Выручка", "RUB", "2", "F1:10:20"));
  TMemoryStream stream;
  fact->SaveToStream(stream);
  // Lengths count UTF-8 bytes: "Выручка" is 7 letters, 14 bytes.
  EXPECT_EQ(Bytes(stream), Text("c:Rev") + Text("A1") + Text("Выручка") + Text("RUB") + Text("2") +
                               Text("") + Text("F1:10:20"));
}

TEST(FactTest, LoadingIgnoresTheSixthText) {
  TMemoryStream stream;
  for (const char* text : {"c:Rev", "A1", "100", "", "", "ignored", "F1:1:2"})
    WriteUtf8Text(text, stream);
  stream.SetPosition(0);
  TFact fact;
  fact.LoadFromStream(stream);
  EXPECT_EQ(fact.GetConcept(), "c:Rev");
  EXPECT_EQ(fact.GetContextRef(), "A1");
  EXPECT_EQ(fact.GetValue(), "100");
  EXPECT_EQ(fact.GetUnitRef(), "");
  EXPECT_EQ(fact.GetDecimals(), "");
  EXPECT_EQ(fact.ModelKey, "F1:1:2");
  // Load must use up the whole record, including the skipped sixth text.
  EXPECT_EQ(stream.Position(), stream.Size());
}

TEST(FactsListTest, RoundTripsByteForByte) {
  TFactsList list(true);
  list.Status = 1;
  list.Add(MakeFact("c:Rev", "A1", "100.5", "RUB", "2", "F1:1:2"));
  list.Add(MakeFact("c:Name", "A2", "ООО «Ромашка»", "", "", ""));
  TMemoryStream first;
  list.SaveToStream(first);
  // Status 1, then the count 2 in little-endian order.
  EXPECT_EQ(Bytes(first).substr(0, 5), std::string("\x01\x02\x00\x00\x00", 5));

  first.SetPosition(0);
  TFactsList loaded(true);
  loaded.LoadFromStream(first);
  ASSERT_EQ(loaded.Count(), 2);
  EXPECT_EQ(loaded.Status, 1);
  EXPECT_EQ(loaded.GetItem(1)->GetValue(), "ООО «Ромашка»");
  TMemoryStream second;
  loaded.SaveToStream(second);
  EXPECT_EQ(Bytes(second), Bytes(first));
}

TEST(FactsListTest, EmptyListIsStatusAndZeroCount) {
  TFactsList list;
  TMemoryStream stream;
  list.SaveToStream(stream);
  // Status 0 and a zero count.
  EXPECT_EQ(Bytes(stream), std::string(5, '\0'));
}

TEST(FactsListTest, LoadingAppendsAndANonOwningListStillFreesWhatItLoaded) {
  TFact existing;
  TFactsList list(false);
  list.Add(&existing);
  TFactsList source(true);
  source.Add(MakeFact("c:A", "A1", "1", "", "", ""));
  TMemoryStream stream;
  source.SaveToStream(stream);
  stream.SetPosition(0);
  list.LoadFromStream(stream);
  ASSERT_EQ(list.Count(), 2);
  // The fact added before the load stays first; the loaded fact is appended after it.
  EXPECT_EQ(list.GetItem(0), &existing);
  EXPECT_EQ(list.GetItem(1)->GetConcept(), "c:A");
  list.Clear();  // must free the loaded fact (sanitizers see a leak otherwise) and not existing
  EXPECT_EQ(list.Count(), 0);
}

TEST(FactsListTest, MalformedListsRaiseAndLeaveTheListAlone) {
  TFactsList good(true);
  good.Add(MakeFact("c:A", "A1", "1", "", "", ""));
  good.Add(MakeFact("c:B", "A1", "2", "", "", ""));
  TMemoryStream valid;
  good.SaveToStream(valid);
  const std::string bytes = Bytes(valid);

  // Copies the valid bytes and overwrites the count, which starts just after the status byte.
  auto withCount = [&](int32_t count) {
    std::string b = bytes;
    PutLE32(b.data() + 1, static_cast<uint32_t>(count));
    return b;
  };
  std::string hugeText = bytes;
  PutLE32(hugeText.data() + 5, 0x7FFFFFFF);  // the first fact's concept length
  // Each case must fail before any fact is kept. A count of 3 with bytes for two facts fails, and
  // so does a huge count, which has to be checked against the bytes left.
  const std::string cases[] = {
      "",                          // no status byte
      std::string("\x01\x02", 2),  // count broken off
      withCount(-1),
      withCount(3),            // more facts than the bytes hold
      withCount(0x7FFFFFFF),   // a count that must not be trusted to reserve memory
      bytes.substr(0, bytes.size() - 3),  // the last fact breaks off
      hugeText,
  };
  for (const std::string& b : cases) {
    // A fresh list each time, so count 0 and status 0 show that nothing read before the failure
    // was kept.
    TFactsList list(true);
    EXPECT_THROW(list.LoadFromStream(*StreamOf(b)), EFormatError) << b.size() << " bytes";
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Status, 0);
  }
}

}  // namespace
}  // namespace tarq
