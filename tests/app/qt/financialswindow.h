// The demo's "Бухгалтерская отчетность" opened in its editing window by the
// program's registry of report windows, as the tests of the windowed
// program drive it.
#pragma once

#include <QTest>
#include <gtest/gtest.h>

#include "editor/editform.h"
#include "editor/reportforms.h"

namespace tarq::testing {

// The editing window once its balance sheet is loaded; null (a failure
// added) otherwise.
inline TXBRLEditForm* OpenFinancials() {
  EditorReportForms()->OpenForm("FIN", nullptr);
  auto* part = EditorReportForms()->Parts().size() == 1
                   ? dynamic_cast<TXBRLEditForm*>(EditorReportForms()->Parts()[0])
                   : nullptr;
  if (part == nullptr || !QTest::qWaitFor([&] { return part->Page(0).DataLoaded; }, 30000)) {
    ADD_FAILURE() << "the balance sheet was not loaded";
    return nullptr;
  }
  return part;
}

}  // namespace tarq::testing
