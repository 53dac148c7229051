// The registry of open report windows as the runtime layer makes it: the
// report editor's own registry through the factory, and the data sources of
// other periods.
#include "runtime/reportforms.h"

#include <gtest/gtest.h>

namespace tarq {
namespace {

class TEditorForms : public TReportForms {};

TEST(ReportForms, TheEditorsRegistryComesFromItsFactory) {
  ASSERT_EQ(ReportForms(), nullptr);
  CreateReportForms();
  ASSERT_NE(ReportForms(), nullptr);
  EXPECT_EQ(dynamic_cast<TEditorForms*>(ReportForms()), nullptr);
  FreeReportForms();
  EXPECT_EQ(ReportForms(), nullptr);

  SetReportFormsFactory([] { return std::make_unique<TEditorForms>(); });
  CreateReportForms();
  EXPECT_NE(dynamic_cast<TEditorForms*>(ReportForms()), nullptr);
  FreeReportForms();
  SetReportFormsFactory({});
}

TEST(ReportForms, TransferSourcesAreCopiedOut) {
  TReportForms forms;
  forms.AddTransferSource("Годовая отчетность за 2024 год",
                          "/data/1/31.12.2024/annual/data.xbrldb");
  forms.AddTransferSource("Старая программа", "/old/1/31.12.2022/q/data.xbrl");
  TStringList copy;
  copy.Add("stale");
  forms.GetTransferSources(copy);
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy[0], "Годовая отчетность за 2024 год=/data/1/31.12.2024/annual/data.xbrldb");
  EXPECT_EQ(copy.Values("Старая программа"), "/old/1/31.12.2022/q/data.xbrl");
  forms.ClearTransferSources();
  forms.GetTransferSources(copy);
  EXPECT_EQ(copy.Count(), 0);
}

}  // namespace
}  // namespace tarq
