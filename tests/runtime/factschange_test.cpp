// The change count of a model's facts as the runtime gives it in the
// instance information: what a page compares with what it was loaded at.
#include <gtest/gtest.h>

#include "runtime/factschange.h"

namespace tarq {
namespace {

TEST(FactsChangeTest, TheFieldsTextIsReadAndToldAsTheStoreWroteIt) {
  struct TCase {
    const char* Text;
    int64_t Count;
    const char* Told;
  };
  const TCase cases[] = {
      {"12;14.12.2026 20:01:05;сохранение модели BAL (pc2/bob)", 12,
       "сохранение модели BAL (pc2/bob), 14.12.2026 20:01:05"},
      // The writer's text may hold the separator itself.
      {"3;14.12.2026;загрузка; вторая часть", 3, "загрузка; вторая часть, 14.12.2026"},
      {"7", 7, "запись данных"},
      // A runtime that does not count, and what no count is.
      {"", 0, "запись данных"},
      {"x;14.12.2026;что-то", 0, "запись данных"},
      {"-4;14.12.2026;что-то", 0, "запись данных"},
      {"5x;14.12.2026;что-то", 0, "запись данных"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    const TFactsChange change = ParseFactsChange(c.Text);
    EXPECT_EQ(change.Count, c.Count);
    EXPECT_EQ(DescribeFactsChange(change), c.Told);
  }
}

// A page follows a write of the store only from the count the write began
// at: what raised its count before was somebody else's write, which the
// page has not seen.
TEST(FactsChangeTest, APageTakesTheCountAfterAWriteOnlyWhereTheWriteBeganFromItsCount) {
  TFactsWrite write;
  write.After["BAL"].Count = 8;
  write.After["RCV"].Count = 5;
  write.After["PNL"].Count = 3;
  write.Began = {{"BAL", 7}, {"RCV", 4}};
  struct TCase {
    const char* Model;
    int64_t Stored;
    int64_t After;
  };
  const TCase cases[] = {
      {"BAL", 7, 8},
      {"RCV", 4, 5},
      // Raised by another before the write began.
      {"RCV", 3, 3},
      // Already past it (read after the write).
      {"BAL", 8, 8},
      // Not written, or written without saying where it began.
      {"OTH", 2, 2},
      {"PNL", 2, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Model) + " at " + std::to_string(c.Stored));
    EXPECT_EQ(CountAfterWrite(write, c.Model, c.Stored), c.After);
  }
}

}  // namespace
}  // namespace tarq
