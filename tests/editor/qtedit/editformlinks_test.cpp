// The related-forms submenu "Связи" of the editing window on the offscreen
// platform over the real XBRL runtime, on a demo copy with a second form on
// the debtors' open axis: a click on a debtor's key cell fills the submenu of
// the page popup, shown and captured over the window, and its form opens
// restricted to that debtor.
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QTest>

#include "editor/qt/editformview.h"
#include "editor/reportforms.h"
#include "grid/qt/qtscreencanvas.h"
#include "repgrid/qt/repgridwidget.h"
#include "repgrid/reprange.h"
#include "tests/editor/linkedconfig.h"
#include "tests/editor/qtedit/openedwindow.h"
#include "tests/editor/registryenv.h"

namespace tarq {
namespace {

class RelatedFormsWindow : public test::RegistryEnvironment {
 protected:
  std::string ConfigurationFolder() override { return test::LinkedConfiguration(folders_ / "config"); }
  void SetUp() override {
    RegistryEnvironment::SetUp();
    if (!Ready()) return;
    InstallQtScreenCanvas();
    SetReportPartFactory([this]() -> std::unique_ptr<IReportPart> { return NewEditFormWithView(registry_.get()); });
    test::InstallTestRelations(*facade_, *configuration_);
  }
  void TearDown() override {
    if (registry_) registry_->FreeParts();
    test::FreeTestRelations();
    RegistryEnvironment::TearDown();
  }
};

// The menus captured over the image of the window, each beside the item of
// the one before that opens it (the offscreen screen is narrower than the
// window, so their own places may have been moved to fit it).
void PaintMenus(QPixmap& image, QPoint at, const std::vector<std::pair<QMenu*, QAction*>>& menus) {
  QPainter painter(&image);
  for (const auto& [menu, opening] : menus) {
    painter.drawPixmap(at, menu->grab());
    if (opening != nullptr) at += menu->actionGeometry(opening).topRight();
  }
}

TEST_F(RelatedFormsWindow, AClickedDebtorOffersTheFormsOfItsAxisAndOpensOneRestrictedToIt) {
  PutDebtors(2);
  StartTaxisRelations(configuration_->GetMenu());
  ASSERT_TRUE(test::RelationsWorkedOut());
  TXBRLEditFormView* view = test::OpenShownWindow(*registry_, "RCV");
  ASSERT_NE(view, nullptr);
  TXBRLRepGridWidget* grid = view->Grids[0];
  TXBRLRepGridEx& page = view->Part()->Page(0);
  int row = 0;
  for (int r = 1; r <= page.GetMaxRow() && row == 0; ++r)
    if (TXBRLRepRange* cell = page.RangeAt(TPoint{1, r}, true); cell && cell->GetText().rfind("Дебитор", 0) == 0)
      row = r;
  ASSERT_GT(row, 0);
  const std::string debtor = page.RangeAt(TPoint{1, row}, true)->GetText();
  QAction* relations = view->Action(cmd::kRelations);
  ASSERT_NE(relations, nullptr);
  EXPECT_FALSE(relations->isVisible());

  const TPixelRect cell = page.CellRectToClient(TRect{1, row, 1, row}, 0);
  const QPoint at(cell.Left + 20, (cell.Top + cell.Bottom) / 2);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_EQ(page.GetSelectionRect().Top, row);
  ASSERT_TRUE(relations->isVisible());
  QMenu* forms = relations->menu();
  ASSERT_NE(forms, nullptr);
  EXPECT_EQ(forms->title(), "Связи");
  ASSERT_EQ(forms->actions().size(), 1);
  QMenu* item = forms->actions()[0]->menu();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->title().toStdString(), test::kLinkedItem);
  ASSERT_EQ(item->actions().size(), 1);
  QAction* form = item->actions()[0];
  EXPECT_EQ(form->text().toStdString(), test::kLinkedCaption);

  // The popup at the cell, "Связи" open and its branch beside it.
  view->WorkMenuBasic->popup(grid->viewport()->mapToGlobal(at));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view->WorkMenuBasic));
  view->WorkMenuBasic->setActiveAction(relations);
  const QRect relationsRect = view->WorkMenuBasic->actionGeometry(relations);
  forms->popup(view->WorkMenuBasic->mapToGlobal(relationsRect.topRight()));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(forms));
  forms->setActiveAction(forms->actions()[0]);
  item->popup(forms->mapToGlobal(forms->actionGeometry(forms->actions()[0]).topRight()));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(item));
  QPixmap image = view->grab();
  PaintMenus(image, view->mapFromGlobal(grid->viewport()->mapToGlobal(at)),
             {{view->WorkMenuBasic, relations}, {forms, forms->actions()[0]}, {item, nullptr}});
  QDir().mkpath(QString(TARQ_BINARY_DIR) + "/screens");
  EXPECT_TRUE(image.save(QString(TARQ_BINARY_DIR) + "/screens/editform_relations_menu.png"));
  for (QMenu* menu : {item, forms, view->WorkMenuBasic}) menu->hide();

  form->trigger();
  TXBRLEditForm* opened = nullptr;
  for (IReportPart* part : registry_->Parts())
    if (part->PartKey() == test::kLinkedForm) opened = dynamic_cast<TXBRLEditForm*>(part);
  ASSERT_NE(opened, nullptr);
  auto* openedView = dynamic_cast<TXBRLEditFormView*>(&opened->Window());
  ASSERT_NE(openedView, nullptr);
  EXPECT_TRUE(openedView->isVisible());
  EXPECT_EQ(openedView->windowTitle().toStdString(), std::string(test::kLinkedCaption) + kRestrictedCaption);
  ASSERT_NE(opened->Restrictions(), nullptr);
  EXPECT_EQ(opened->Restrictions()->Text(), "dem:CounterpartyAxis=" + debtor + "\r\n");
}

}  // namespace
}  // namespace tarq
