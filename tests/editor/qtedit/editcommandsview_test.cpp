// The menus of the report editing window on the offscreen platform over the
// real XBRL runtime: with data in the demo's accounting part, every enabled
// item of the main menu, the page popup and the button bar is triggered once
// (dialogs they open closed again), and none of them ends in an error.
#include "editor/qt/editcommandsview.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <set>

#include "core/showfile.h"
#include "editor/editcommands.h"
#include "editor/qt/editformview.h"
#include "grid/qt/qtscreencanvas.h"
#include "repgrid/qt/repgridwidget.h"
#include "repgrid/reprange.h"
#include "runtime/questionservice.h"
#include "tests/core/launcherspy.h"
#include "tests/editor/qtdialogs/dialogdriver.h"
#include "tests/editor/qtedit/openedwindow.h"
#include "tests/editor/registryenv.h"
#include "tests/editor/textlines.h"

namespace tarq {
namespace {

using test::Lines;

class EditCommandsWindow : public test::RegistryEnvironment {
 protected:
  void SetUp() override {
    RegistryEnvironment::SetUp();
    if (!Ready()) return;
    InstallQtScreenCanvas();
    InstallEditCommandViews();
    SetPartValidationRunner([this](TProxy&, const TValidationRequest&) { ++checks_; });
    SetReportPartFactory([this]() -> std::unique_ptr<IReportPart> { return NewEditFormWithView(registry_.get()); });
    oldHook_ = SetMessageHook([this](void*, const std::string& text, const std::string& caption, unsigned flags) {
      (flags & kMbIconError ? errors_ : messages_).push_back(caption + "|" + text);
      return kIdYes;
    });
    oldLauncher_ =
        SetProgramLauncher(testing::ImmediateLauncher([this](const std::vector<std::string>& argv) {
          opened_.push_back(argv.back());
          return true;
        }));
    // Whatever window a command opens modally is closed again.
    connect_ = QObject::connect(&closer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr) return;
      dialogs_.push_back(modal->metaObject()->className());
      if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
      else
        modal->close();
    });
    closer_.start(20);
  }
  void TearDown() override {
    closer_.stop();
    if (registry_) registry_->FreeParts();
    SetMessageHook(oldHook_);
    SetProgramLauncher(oldLauncher_);
    SetInputBoxRunner(nullptr);
    SetPartValidationRunner(nullptr);
    TDeleteFileThread::StopAll();
    RegistryEnvironment::TearDown();
  }

  // Triggers every visible, enabled item of the menus not triggered yet,
  // leaving out the skipped ones.
  void TriggerEnabled(TXBRLEditFormView& view, const std::set<std::string>& skipped) {
    std::vector<TEditMenuItem> items = TXBRLEditForm::MenuItems();
    for (const char* button : {cmd::kSaveBtn, cmd::kExcelBtn, cmd::kHtmlBtn, cmd::kCopyBtn, cmd::kPasteBtn,
                               cmd::kCutBtn, cmd::kCalculateBtn, cmd::kTestBtn, cmd::kStatisticsBtn,
                               cmd::kTaxisIdsBtn, cmd::kImportFormBtn, cmd::kStopBtn, cmd::kHomeBtn})
      items.push_back(TEditMenuItem{.Id = button, .Path = "", .Caption = button, .ShortCut = ""});
    for (const TEditMenuItem& item : items) {
      if (triggered_.count(item.Id) != 0 || skipped.count(item.Id) != 0) continue;
      QAction* action = view.Action(item.Id);
      if (action == nullptr || !action->isEnabled() || !action->isVisible()) continue;
      const std::string submenu = TXBRLEditForm::SubmenuCommand(item.Path);
      if (!submenu.empty() && (!view.Part()->Command(submenu).Enabled || !view.Part()->Command(submenu).Visible))
        continue;
      triggered_.insert(item.Id);
      action->trigger();
      QTest::qWait(5);
      EXPECT_EQ(errors_, Lines{}) << item.Id;
      errors_.clear();
    }
  }

  QTimer closer_;
  QMetaObject::Connection connect_;
  std::set<std::string> triggered_;
  Lines dialogs_;
  Lines messages_;
  Lines errors_;
  Lines opened_;
  int checks_ = 0;
  TMessageHook oldHook_;
  TProgramLauncher oldLauncher_;
};

TEST_F(EditCommandsWindow, EveryEnabledItemRunsOnceWithoutAnError) {
  TXBRLEditFormView* view = test::OpenShownWindow(*registry_, "FIN");
  ASSERT_NE(view, nullptr);
  TXBRLEditForm* part = view->Part();

  TypeInto(view->Grids[0], 3, 2, "ООО Ромашка, 01.02.2024");
  TypeInto(view->Grids[0], 3, 7, "1500");
  TypeInto(view->Grids[0], 4, 8, "700");
  TXBRLRepGridEx& page = part->Page(0);
  const std::set<std::string> closing = {cmd::kClose};
  // A block of value cells, then whole columns, then whole rows.
  page.SetSelection(TRect{3, 7, 4, 8}, true);
  view->StateChanged();
  TriggerEnabled(*view, closing);
  page.SetSelection(TRect{2, 1, 3, page.GetMaxRow()}, true);
  view->StateChanged();
  TriggerEnabled(*view, closing);
  page.SetSelection(TRect{1, 7, page.GetMaxCol(), 8}, true);
  view->StateChanged();
  TriggerEnabled(*view, closing);
  test::SaveScreen(view, "editcommands_walk");

  for (const char* id : {cmd::kCopy, cmd::kPaste, cmd::kClearMonetary, cmd::kDatesToIso, cmd::kColWidths,
                         cmd::kHideRowsCols, cmd::kLandscape, cmd::kExportExcel, cmd::kHtmlBtn, cmd::kPreview,
                         cmd::kTest, cmd::kRepeatCols})
    EXPECT_EQ(triggered_.count(id), 1u) << id;
  EXPECT_EQ(checks_, 2);  // the menu item and the button
  EXPECT_EQ(opened_.size(), 3u);  // Excel from the menu and its button, Word from its button
  EXPECT_NE(std::find(dialogs_.begin(), dialogs_.end(), std::string("QInputDialog")), dialogs_.end());
  EXPECT_EQ(std::count(messages_.begin(), messages_.end(), "Подтверждение|Все данные будут удалены. Продолжить?"), 1);

  // Closing last: the save question is answered Yes, and the window goes.
  view->Action(cmd::kClose)->trigger();
  EXPECT_EQ(errors_, Lines{});
  EXPECT_TRUE(registry_->Parts().empty());
}

}  // namespace
}  // namespace tarq
