// The transfer submenu of the editing window on the offscreen platform over
// the real XBRL runtime: "Из XBRL-экземпляра" asks for the demo's XBRL file
// in the file dialog, the transfer dialog loads it into the balance sheet,
// and the window saves it (the submenu and the window are captured into
// <build>/screens).
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include "editor/qt/editformview.h"
#include "editor/groups/qt/transferoptionsview.h"
#include "editor/groups/transferdata.h"
#include "grid/qt/qtscreencanvas.h"
#include "repgrid/qt/repgridwidget.h"
#include "repgrid/reprange.h"
#include "tests/editor/qtdialogs/dialogdriver.h"
#include "tests/editor/qtedit/openedwindow.h"
#include "tests/editor/registryenv.h"

namespace tarq {
namespace {

class TransferMenuWindow : public test::EditFormWindowEnvironment {
 protected:
  // Installs the transfer options view only after the base setup succeeded; when Ready() is false
  // nothing more is set up.
  void SetUp() override {
    EditFormWindowEnvironment::SetUp();
    if (!Ready()) return;
    InstallTransferOptionsView();
  }
  // Undoes SetUp before the base teardown: registry parts are freed only when a registry exists,
  // then the transfer options and the view maker hook are cleared.
  void TearDown() override {
    if (registry_) registry_->FreeParts();
    FreeTransferOptions();
    SetTransferViewMaker(nullptr);
    EditFormWindowEnvironment::TearDown();
  }
};

TEST_F(TransferMenuWindow, AnXbrlFileChosenFromTheSubmenuFillsTheBalanceSheet) {
  TXBRLEditFormView* view = test::OpenShownWindow(*registry_, "FIN");
  ASSERT_NE(view, nullptr);
  // The transfer action carries the submenu, and the test expects it to hold exactly one entry,
  // the XBRL import item.
  QMenu* submenu = view->Action(cmd::kTransfer)->menu();
  ASSERT_NE(submenu, nullptr);
  EXPECT_EQ(submenu->title(), "Загрузить данные другого периода");
  EXPECT_TRUE(view->Action(cmd::kTransfer)->isEnabled());
  ASSERT_EQ(submenu->actions().size(), 1);
  QAction* item = submenu->actions()[0];
  EXPECT_EQ(item->text(), "Из XBRL-экземпляра");
  // The submenu is popped up at a point mapped to global coordinates only to capture it on screen,
  // then hidden again before the item is triggered directly.
  submenu->popup(view->mapToGlobal(QPoint(200, 40)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(submenu));
  test::SaveScreen(submenu, "editform_transfer_menu");
  submenu->hide();

  const QString file = QString::fromStdString(testing::DemoFolder() + "/data/demo-2024.xbrl");
  bool asked = false;
  bool loaded = false;
  // The file dialog handler is registered before triggering; it checks title, filters and mode,
  // then registers the options handler before choosing the file, so that handler is in place when
  // the transfer dialog appears.
  WhenView<QFileDialog>([&](QFileDialog* dialog) {
    asked = true;
    EXPECT_EQ(dialog->windowTitle(), "Выберите XBRL-экземпляр");
    EXPECT_EQ(dialog->nameFilters(),
              (QStringList{"XML-файлы (*.xml)", "XBRL-файлы (*.xbrl)", "Все файлы (*)"}));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    WhenView<TtransferOptionsView>([&](TtransferOptionsView* options) {
      EXPECT_EQ(options->windowTitle(), "Загрузка данных");
      // For an XBRL source the period choice stays hidden while the info panel is shown.
      EXPECT_FALSE(options->rgPeriods->isVisible());
      EXPECT_TRUE(options->infoPanel->isVisible());
      test::SaveScreen(options, "editform_transfer_options");
      loaded = true;
      // Clicking BitBtn1 confirms the load; loaded records that this dialog was actually reached.
      Click(options->BitBtn1);
    });
    dialog->setDirectory(QFileInfo(file).path());
    test::ChooseFileByName(*dialog, QFileInfo(file).fileName());
  });
  item->trigger();
  EXPECT_TRUE(asked);
  EXPECT_TRUE(loaded);
  // No messages may be reported anywhere during the transfer.
  EXPECT_EQ(messages_, std::vector<std::string>{});

  TXBRLEditForm* part = view->Part();
  // Cells at TPoint{3, 7} and TPoint{3, 10} of the first page must hold the values read from the
  // demo file.
  EXPECT_EQ(part->Page(0).RangeAt(TPoint{3, 7}, true)->GetText(), "5400");
  EXPECT_EQ(part->Page(0).RangeAt(TPoint{3, 10}, true)->GetText(), "700");
  EXPECT_TRUE(view->Action(cmd::kSave)->isEnabled());
  EXPECT_EQ(view->lockedBy->text().toStdString(), "Редактируется: " + configuration_->GetOwnerName());
  test::SaveScreen(view, "editform_transfer_loaded");

  // Saving disables Save again; a fresh grid prepared for "BAL" and loaded from storage must show
  // the same value, so the data reached the registry.
  view->Action(cmd::kSaveBtn)->trigger();
  EXPECT_FALSE(view->Action(cmd::kSave)->isEnabled());
  TXBRLRepGrid stored;
  registry_->PrepareModelGrid(stored, "BAL", false, false);
  registry_->LoadModelData(stored);
  EXPECT_EQ(stored.RangeAt(TPoint{3, 7}, true)->GetText(), "5400");
}

}  // namespace
}  // namespace tarq
