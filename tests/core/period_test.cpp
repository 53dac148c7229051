/*
 * Tests TPeriod, which holds three TDateTime values, Instant, StartDate and EndDate: its text, its
 * empty check, copy and clear, and its stream record. The record is three little-endian doubles in
 * that order, and loading a malformed record is expected to throw EFormatError and leave the
 * period unchanged.
 */
#include "core/period.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "platform/datetime.h"
#include "platform/endian.h"
#include "platform/exceptions.h"
#include "platform/streams.h"

namespace tarq {
namespace {

TEST(PeriodTest, TextListsTheSetDatesAsDayMonthYear) {
  struct Case {
    TDateTime instant, start, end;
    const char* text;
  } cases[] = {
      {0, EncodeDate(2024, 1, 1), EncodeDate(2024, 12, 31), "01.01.2024 31.12.2024"},
      {EncodeDate(2024, 12, 31), 0, 0, "31.12.2024"},
      {0, 0, 0, ""},
      {0, 0, EncodeDate(2024, 3, 5), "05.03.2024"},
      // The time of day does not show.
      {EncodeDate(1999, 7, 9) + 0.75, 0, 0, "09.07.1999"},
  };
  // GetText joins the nonzero dates with a space as dd.mm.yyyy and skips zero ones, so only
  // EndDate gives just "05.03.2024".
  for (const auto& c : cases) {
    TPeriod period;
    period.Instant = c.instant;
    period.StartDate = c.start;
    period.EndDate = c.end;
    EXPECT_EQ(period.GetText(), c.text);
  }
}

TEST(PeriodTest, ClearAssignAndIsEmpty) {
  TPeriod period;
  EXPECT_TRUE(period.IsEmpty());
  period.EndDate = EncodeDate(2024, 12, 31);
  EXPECT_FALSE(period.IsEmpty());
  TPeriod copy;
  copy.Assign(period);
  EXPECT_EQ(copy.EndDate, period.EndDate);
  period.Clear();
  EXPECT_TRUE(period.IsEmpty());
}

TEST(PeriodTest, RecordIsThreeLittleEndianDoubles) {
  TPeriod period;
  period.StartDate = 45292;  // 01.01.2024
  period.EndDate = 45657.5;
  TMemoryStream stream;
  period.SaveToStream(stream);
  // 3 × 8 bytes. Instant comes first and is 0 here.
  ASSERT_EQ(stream.Size(), 24);
  const auto* bytes = static_cast<const uint8_t*>(stream.Memory());
  EXPECT_EQ(GetLE64(bytes), 0u);
  double start, end;
  const uint64_t startBits = GetLE64(bytes + 8), endBits = GetLE64(bytes + 16);
  // memcpy carries the raw bits into a double without breaking aliasing rules.
  std::memcpy(&start, &startBits, 8);
  std::memcpy(&end, &endBits, 8);
  EXPECT_EQ(start, 45292);
  EXPECT_EQ(end, 45657.5);

  stream.SetPosition(0);
  TPeriod loaded;
  loaded.LoadFromStream(stream);
  EXPECT_EQ(loaded.Instant, 0);
  EXPECT_EQ(loaded.StartDate, 45292);
  EXPECT_EQ(loaded.EndDate, 45657.5);
}

TEST(PeriodTest, MalformedRecordsRaiseAndChangeNothing) {
  // Writes the doubles little-endian and rewinds, so LoadFromStream reads from the first byte.
  auto record = [](std::vector<double> dates) {
    auto stream = std::make_unique<TMemoryStream>();
    for (double d : dates) WriteLE<double>(*stream, d);
    stream->SetPosition(0);
    return stream;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::vector<double>> bad = {
      {45292, 0},  // ends early
      {nan, 0, 0},
      {0, inf, 0},
      {0, 0, 1e300},
      {-1e7, 0, 0},
  };
  for (const auto& dates : bad) {
    TPeriod period;
    // A nonzero Instant shows whether a failed load overwrote anything.
    period.Instant = 7;
    auto stream = record(dates);
    EXPECT_THROW(period.LoadFromStream(*stream), EFormatError);
    EXPECT_EQ(period.Instant, 7);
    EXPECT_EQ(period.EndDate, 0);
  }
}

}  // namespace
}  // namespace tarq
