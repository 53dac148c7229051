// The protocol of a real validation run of the demo library.
#include <gtest/gtest.h>

#include "editor/validation/protocolform.h"
#include "editor/uipump.h"
#include "tests/editor/demorun.h"
#include "tests/editor/htmlcheck.h"

namespace tarq {
namespace {

// The records come from a real validation of the demo library in a fresh client folder. The test
// is skipped only when there are no records and no runtime library. With a library present, an
// empty run fails instead.
TEST(ProtocolRun, ARealRunOfTheDemoLibraryRendersIntoWholeHtml) {
  testing::TClientFolders folders;
  const std::vector<std::string> records = test::DemoValidationRecords(folders / "run");
  if (records.empty() && testing::RealRuntimeLibrary().empty()) GTEST_SKIP() << "this build has no XBRL runtime";
  ASSERT_FALSE(records.empty());

  TQueuePump pump;
  TxbrlHTMLProtocolForm form(pump);
  TProtocolDocument& doc = form.Document();
  form.StartProtocol();
  form.StructureState = 1;
  // Each record is rendered in turn with a fresh stop flag, and a real run must never ask to stop.
  for (const std::string& line : records) {
    bool stop = false;
    form.RenderProgressRecord(stop, ParseProgressRecord(line));
    EXPECT_FALSE(stop);
  }
  const std::string text = doc.Body()->InnerText();
  EXPECT_NE(text.find("Проверка структуры XBRL-экземпляра завершена без ошибок."), std::string::npos) << text;
  // The total of the balance is 1600 where its lines add up to 1650.
  EXPECT_NE(text.find("Соотношение:   DEM_BAL_ASSETS; Срабатывание 1 "), std::string::npos) << text;
  // The formula line and the assertion's text come from the demo's balance check, while 1600 is
  // the value of its total.
  EXPECT_NE(text.find("Формула:   $total eq $fixed + $inv + $rec + $cash"), std::string::npos) << text;
  EXPECT_NE(text.find("Итого активы равно сумме строк 010-040"), std::string::npos) << text;
  EXPECT_NE(text.find("1600"), std::string::npos);
  EXPECT_NE(text.find("Бухгалтерский баланс"), std::string::npos);
  EXPECT_NE(text.find("Отчет о финансовых результатах"), std::string::npos);
  EXPECT_GT(form.ViolationsTotal, 0);
  EXPECT_GT(form.PassedTotal + form.ViolationsTotal, 0);
  // By the last record the bar must have reached its maximum.
  EXPECT_EQ(form.Progress.Position, form.Progress.Max);

  const test::TParsedHtml parsed = test::ParseHtml(doc.Html());
  ASSERT_TRUE(parsed.Parsed);
  EXPECT_EQ(parsed.Errors, std::vector<std::string>{});
  // The parsed text is compacted, so the expected text is compacted the same way before searching.
  EXPECT_NE(parsed.Text.find(test::Compact("DEM_BAL_ASSETS; Срабатывание 1")), std::string::npos);
}

}  // namespace
}  // namespace tarq
