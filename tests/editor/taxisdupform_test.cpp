// The report of repeated open-axis value sets: its memo text and the
// default answer, which stops the save.
#include "editor/dialogs/taxisdupform.h"

#include <gtest/gtest.h>

#include "core/hashtree.h"

namespace tarq {
namespace {

// Files each place under the values key, adding to the list already held when the key repeats, so
// a group's list size is how many times that value set was met.
void AddGroup(THashTree& tree, const std::string& values, std::initializer_list<const char*> places) {
  TStringList& list = *tree.FindOrAdd(values)->GetStrings();
  for (const char* place : places) list.Add(place);
}

// Only the "RUB\t2024" group, met in columns 3 and 5, is listed; "USD\t2024" has one column and is
// left out, and each heading is followed by one CRLF-ended line per place in the order added.
TEST(TaxisDuplicates, OnlySetsFoundTwiceAreListedUnderTheirDirection) {
  THashTree columns;
  THashTree rows;
  AddGroup(columns, "RUB\t2024", {"3", "5"});
  AddGroup(columns, "USD\t2024", {"4"});
  AddGroup(rows, "ООО Ромашка", {"110.1", "110.3", "110.7"});
  EXPECT_EQ(TaxisDuplicatesText(columns, rows),
            "По группам колонок:\r\n\r\n"
            "Колонка: 3\tЗначения осей: RUB\t2024\r\n"
            "Колонка: 5\tЗначения осей: RUB\t2024\r\n\r\n"
            "По группам строк:\r\n\r\n"
            "Строка: 110.1\tЗначения осей: ООО Ромашка\r\n"
            "Строка: 110.3\tЗначения осей: ООО Ромашка\r\n"
            "Строка: 110.7\tЗначения осей: ООО Ромашка\r\n");
}

TEST(TaxisDuplicates, GroupsOfOneLeaveTheMemoEmptyAndTheSaveIsCancelled) {
  THashTree columns;
  THashTree rows;
  AddGroup(columns, "RUB", {"3"});
  AddGroup(rows, "A", {"110.1"});
  EXPECT_EQ(TaxisDuplicatesText(columns, rows), "");

  // The runner stands in for showing the form, so the test can read what it was given.
  TtaxisDupForm* shown = nullptr;
  SetTaxisDupRunner([&](TtaxisDupForm& form) { shown = &form; });
  // Even with an empty memo the form is shown, and its default answer is cancel, so the call
  // returns false.
  EXPECT_FALSE(ShowTaxisDuplicates("Дублирование наборов значений открытых осей, Баланс", columns, rows));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->Caption, "Дублирование наборов значений открытых осей, Баланс");
  EXPECT_EQ(shown->Box, "");

  // The answer is the state of the continue button; the next report starts
  // at cancel again.
  SetTaxisDupRunner([](TtaxisDupForm& form) { form.Continue = true; });
  EXPECT_TRUE(ShowTaxisDuplicates("c", columns, rows));
  SetTaxisDupRunner([](TtaxisDupForm&) {});
  EXPECT_FALSE(ShowTaxisDuplicates("c", columns, rows));
  // With no runner at all, the answer stays cancel.
  SetTaxisDupRunner(nullptr);
  EXPECT_FALSE(ShowTaxisDuplicates("c", columns, rows));
}

}  // namespace
}  // namespace tarq
