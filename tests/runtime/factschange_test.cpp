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

}  // namespace
}  // namespace tarq
