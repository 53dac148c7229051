// The editing window of a part opened through the registry, shown at a
// size that holds its button bar, for the window tests.
#pragma once

#include <QTest>
#include <gtest/gtest.h>

#include <string>

#include "editor/editform.h"
#include "editor/qt/editformview.h"
#include "editor/reportforms.h"

namespace tarq::test {

// Null, with a failure noted, when no single part in a window was opened.
inline TXBRLEditFormView* OpenShownWindow(TEditorReportForms& registry, const std::string& key) {
  registry.OpenForm(key, nullptr);
  if (registry.Parts().size() != 1) {
    ADD_FAILURE() << registry.Parts().size() << " parts open after opening " << key;
    return nullptr;
  }
  auto* part = dynamic_cast<TXBRLEditForm*>(registry.Parts()[0]);
  auto* view = part != nullptr ? dynamic_cast<TXBRLEditFormView*>(&part->Window()) : nullptr;
  if (view == nullptr) {
    ADD_FAILURE() << key << " did not open in a window";
    return nullptr;
  }
  EXPECT_TRUE(view->isVisible());
  view->showNormal();
  view->setGeometry(40, 40, 1180, 640);
  EXPECT_TRUE(QTest::qWaitForWindowExposed(view));
  return view;
}

}  // namespace tarq::test
