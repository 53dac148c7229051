// The demo's "Бухгалтерская отчетность" opened in its editing window by the
// program's registry of report windows, as the tests of the windowed
// program drive it.
#pragma once

#include <QTest>
#include <gtest/gtest.h>

#include "editor/editform.h"
#include "editor/reportforms.h"

namespace tarq::testing {

// The form of the key in the only editing window, once its first page is
// loaded; null (a failure added) otherwise.
inline TXBRLEditForm* OpenReportWindow(const std::string& key) {
  EditorReportForms()->OpenForm(key, nullptr);
  auto* part = EditorReportForms()->Parts().size() == 1
                   ? dynamic_cast<TXBRLEditForm*>(EditorReportForms()->Parts()[0])
                   : nullptr;
  if (part == nullptr || !QTest::qWaitFor([&] { return part->Page(0).DataLoaded; }, 30000)) {
    ADD_FAILURE() << "the first page of " << key << " was not loaded";
    return nullptr;
  }
  return part;
}

// The editing window once its balance sheet is loaded; null (a failure
// added) otherwise.
inline TXBRLEditForm* OpenFinancials() { return OpenReportWindow("FIN"); }

}  // namespace tarq::testing
