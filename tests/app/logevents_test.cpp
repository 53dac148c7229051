/*
 * Tests for the event log window. The checked kinds become a bit mask, and the span index picks
 * how many days back the log starts. Show passes both to GetLogs and splits each returned line
 * into kind, time and description. ShowStorageLog reuses one window and hands it to the installed
 * runner.
 */
#include "app/logevents.h"

#include <gtest/gtest.h>

#include "platform/stringlist.h"

namespace tarq {
namespace {

TEST(LogEvents, MaskFollowsTheKindsChecked) {
  TlogEventsFrm form;
  // Errors give bit 1, warnings 2 and successes 0x20, so all three together give 0x23.
  EXPECT_EQ(form.Mask(), 1);  // errors only at the start
  form.Warnings = true;
  EXPECT_EQ(form.Mask(), 3);
  form.Successes = true;
  EXPECT_EQ(form.Mask(), 0x23);
  form.Errors = form.Warnings = form.Successes = false;
  EXPECT_EQ(form.Mask(), 0);
}

TEST(LogEvents, SpansStartThatManyDaysBeforeToday) {
  const TDateTime today = EncodeDate(2025, 3, 10);
  TlogEventsFrm form;
  const struct {
    int span;
    TDateTime start;
  } cases[] = {
      {0, EncodeDate(2025, 3, 10)}, {1, EncodeDate(2025, 3, 9)}, {2, EncodeDate(2025, 3, 8)},
      {3, EncodeDate(2025, 3, 6)},  {4, EncodeDate(2025, 3, 4)},  // a week: today and six more
      {5, EncodeDate(2025, 2, 9)},  {-1, EncodeDate(2025, 3, 10)},
  };
  for (const auto& c : cases) {
    form.Span = c.span;
    EXPECT_EQ(form.StartDate(today), c.start) << c.span;
  }
  ASSERT_EQ(TlogEventsFrm::Spans().size(), 6u);
  EXPECT_STREQ(TlogEventsFrm::Spans()[4].Caption, "За неделю");
}

TEST(LogEvents, ShowAsksWithTheChoiceAndSplitsTheLines) {
  TlogEventsFrm form;
  form.Warnings = true;
  form.Span = 1;
  int askedMask = -1;
  TDateTime askedSince = 0;
  form.GetLogs = [&](int mask, TStringList& lines, TDateTime since) {
    askedMask = mask;
    askedSince = since;
    lines.Add("Ошибка\t10.03.2025 9:15:00\tФайл базы данных занят\tдругим процессом");
    lines.Add("Предупреждение\t10.03.2025 9:20:00");
    lines.Add("bare");
    return true;
  };
  form.Show();
  EXPECT_EQ(askedMask, 3);
  // The date comes from the real Date(), not the fixed one above, because Show takes no today
  // argument.
  EXPECT_EQ(askedSince, Date() - 1);
  ASSERT_EQ(form.Events().size(), 3u);
  EXPECT_EQ(form.Events()[0].Kind, "Ошибка");
  EXPECT_EQ(form.Events()[0].Time, "10.03.2025 9:15:00");
  // Only the first two tabs split a line, so later tabs stay in the description; a line with no
  // tab is all kind.
  EXPECT_EQ(form.Events()[0].Description, "Файл базы данных занят\tдругим процессом");
  EXPECT_EQ(form.Events()[1].Description, "");
  EXPECT_EQ(form.Events()[2].Kind, "bare");
  // A second show replaces the list.
  form.GetLogs = [](int, TStringList&, TDateTime) { return true; };
  form.Show();
  EXPECT_TRUE(form.Events().empty());
}

TEST(LogEvents, ShowStorageLogMakesTheWindowOnceAndUsesTheRunner) {
  int shown = 0;
  TlogEventsFrm* first = nullptr;
  SetLogEventsRunner([&](TlogEventsFrm& form) {
    ++shown;
    if (first == nullptr) first = &form;
    EXPECT_EQ(&form, first);
  });
  ShowStorageLog();
  ShowStorageLog();
  // Both calls give the runner the same window.
  EXPECT_EQ(shown, 2);
  SetLogEventsRunner(nullptr);
  ShowStorageLog();  // without a window nothing is shown
  EXPECT_EQ(shown, 2);
  FreeStorageLog();
}

}  // namespace
}  // namespace tarq
