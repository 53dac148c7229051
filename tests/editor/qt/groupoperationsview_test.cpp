// The windows of the group operations on the offscreen platform over the
// demo configuration and the real runtime: the list of models filled from
// the menu tree and run with its progress panel, the refusal to close
// during a run, the list written when the window closes; the zero clearing
// of the whole tree chosen with "Выбрать / Снять все". Screenshots go to
// <build>/screens.
#include "editor/groups/qt/groupoperationsview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "platform/streams.h"
#include "tests/editor/registryenv.h"
#include "tests/xmls/widgetdriver.h"
#include "xmls/xmltreelistwidget.h"

namespace tarq {
namespace {

using Lines = std::vector<std::string>;

TVXMLTreeNode* NodeOfKey(TVXMLTreeList& tree, const std::string& key) {
  for (TVXMLTreeNode* node = tree.GetFirstNode(); node != nullptr; node = node->GetNext())
    if (node->Element && node->Element.GetAttribute("key") == key) return node;
  return nullptr;
}

class GroupOperationWindows : public test::RegistryEnvironment {
 protected:
  void SetUp() override {
    RegistryEnvironment::SetUp();
    if (!Ready()) return;
    InstallGroupOperationViews();
  }
  void TearDown() override {
    FreeGroupOperationWindows();
    SetRecalculateAllMaker(nullptr);
    SetClearZeroNumericsMaker(nullptr);
    RegistryEnvironment::TearDown();
  }

  // Every part a run works is noted; a screenshot is taken of the window
  // while the first is worked.
  template <class Form>
  void NoteParts(Form& form, QWidget* window, const char* shot) {
    form.SetFacade([this] { return facade_.get(); });
    form.SetOperation([this, &form, window, shot](const std::string& key, const IReportPart::TStatusEvent& status) {
      status(nullptr, "Пересчет: 1 из 2 (" + key + ")");
      if (worked_.empty()) {
        QApplication::processEvents();
        test::SaveScreen(window, shot);
        // A run going on refuses the close.
        window->close();
        closedDuringRun_ = !window->isVisible();
      }
      worked_.push_back(key);
    });
  }

  Lines worked_;
  bool closedDuringRun_ = true;
};

TEST_F(GroupOperationWindows, TheRecalculationListIsFilledRunAndKept) {
  TRecalculateAllWindow& window = RecalculateAllWindow();
  TrecalculateAllFrm& form = window.Model();
  TrecalculateAllView* shown = nullptr;
  test::WhenModal([&](QWidget* modal) {
    shown = qobject_cast<TrecalculateAllView*>(modal);
    ASSERT_NE(shown, nullptr);
    NoteParts(form, shown, "recalculate_all_running");
    for (const char* key : {"BAL", "RCV", "PNL"}) {
      shown->VXMLTreeList1->Model().SetFocusedNode(NodeOfKey(shown->VXMLTreeList1->Model(), key));
      form.MenuDblClick();
    }
    TVXMLTreeList& list = shown->VXMLTreeList2->Model();
    list.SetCheckState(*list.TopLevel(0), true);
    list.SetCheckState(*list.TopLevel(1), true);
    QApplication::processEvents();
    test::SaveScreen(shown, "recalculate_all");
    QTest::mouseClick(shown->BitBtn1, Qt::LeftButton);
    EXPECT_FALSE(shown->ProgressPanel->isVisible());
    EXPECT_TRUE(shown->BitBtn2->isEnabled());
    QTest::mouseClick(shown->BitBtn2, Qt::LeftButton);
  });
  form.SetFacade([this] { return facade_.get(); });
  ShowRecalculateAll();
  ASSERT_NE(shown, nullptr);
  EXPECT_FALSE(closedDuringRun_);
  EXPECT_EQ(worked_, (Lines{"BAL", "RCV"}));

  TMemoryStream stored;
  facade_->GetStream(form.ListFileName(), stored);
  const std::string bytes(static_cast<const char*>(stored.Memory()), static_cast<size_t>(stored.Size()));
  EXPECT_NE(bytes.find("<model key=\"PNL\""), std::string::npos) << bytes;
  EXPECT_EQ(bytes.find("check="), std::string::npos) << bytes;
}

TEST_F(GroupOperationWindows, AllFormsAreChosenAndClearedOfZeros) {
  TClearZeroNumericsWindow& window = ClearZeroNumericsWindow();
  TclearZeroNumericsFrm& form = window.Model();
  form.SetFacade([this] { return facade_.get(); });
  test::WhenModal([&](QWidget* modal) {
    auto* shown = qobject_cast<TclearZeroNumericsView*>(modal);
    ASSERT_NE(shown, nullptr);
    NoteParts(form, shown, "clear_zero_numerics_running");
    shown->cbAll->click();
    QApplication::processEvents();
    test::SaveScreen(shown, "clear_zero_numerics");
    QTest::mouseClick(shown->BitBtn1, Qt::LeftButton);
    EXPECT_EQ(NodeOfKey(shown->VXMLTreeList1->Model(), "FIN")->CheckState(), TVCheckState::Unchecked);
    QTest::mouseClick(shown->BitBtn2, Qt::LeftButton);
  });
  ShowClearZeroNumerics();
  EXPECT_FALSE(closedDuringRun_);
  // The income statement's alternative representation is a page of its own.
  EXPECT_EQ(worked_, (Lines{"BAL", "PNL_imp", "PNL", "RCV"}));
}

}  // namespace
}  // namespace tarq
