// The editing window of a part opened through the registry, shown at a
// size that holds its button bar, for the window tests.
#pragma once

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "editor/editform.h"
#include "editor/qt/editformview.h"
#include "editor/reportforms.h"
#include "grid/qt/qtscreencanvas.h"
#include "repgrid/qt/repgridwidget.h"
#include "runtime/messagehook.h"
#include "tests/editor/registryenv.h"

namespace tarq::test {

// The registry's parts shown in windows of their own; the messages they
// would show are noted ("caption|text") and answered with answer_.
class EditFormWindowEnvironment : public RegistryEnvironment {
 protected:
  void SetUp() override {
    RegistryEnvironment::SetUp();
    if (!Ready()) return;
    InstallQtScreenCanvas();
    SetReportPartFactory([this]() -> std::unique_ptr<IReportPart> { return NewEditFormWithView(registry_.get()); });
    oldHook_ = SetMessageHook([this](void*, const std::string& text, const std::string& caption, unsigned) {
      messages_.push_back(caption + "|" + text);
      return answer_;
    });
  }
  void TearDown() override {
    if (registry_) registry_->FreeParts();
    SetMessageHook(oldHook_);
    RegistryEnvironment::TearDown();
  }

  std::vector<std::string> messages_;
  int answer_ = kIdNo;
  TMessageHook oldHook_;
};

// Double-clicks the cell of a grid window, which opens its editor.
inline void DoubleClick(TXBRLRepGridWidget* grid, TPoint cell) {
  const TPixelRect r = grid->Grid().GetEditorRect(TRect{cell.X, cell.Y, cell.X, cell.Y});
  const QPoint at((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  QApplication::setActiveWindow(grid->window());
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
}

// The middle of a cell of a grid window, where a click on it lands.
inline QPoint CellCenter(TXBRLRepGridWidget* grid, int col, int row) {
  const TPixelRect r = grid->Grid().GetCellsWindowRect(TRect{col, row, col, row});
  return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
}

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

// A part's window opened as the user opens it, with its first page and
// that page's grid window.
struct TShownPart {
  TXBRLEditFormView* view;
  TXBRLEditForm* part;
  TXBRLRepGridEx& page;
  TXBRLRepGridWidget* grid;
};

// Empty, with a failure noted, as OpenShownWindow.
inline std::optional<TShownPart> ShowPart(TEditorReportForms& registry, const std::string& key) {
  TXBRLEditFormView* view = OpenShownWindow(registry, key);
  if (view == nullptr) return std::nullopt;
  return TShownPart{view, view->Part(), view->Part()->Page(0), view->Grids[0]};
}

}  // namespace tarq::test
