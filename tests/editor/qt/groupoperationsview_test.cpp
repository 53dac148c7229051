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
#include <optional>

#include "platform/streams.h"
#include "runtime/cmdclient.h"
#include "runtime/messagehook.h"
#include "tests/runtime/sqlitehold.h"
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

// The keys of the list's entries, in order.
Lines ListKeys(TVXMLTreeList& list) {
  Lines keys;
  for (int i = 0; i < list.TopLevelCount(); ++i) keys.push_back(list.TopLevel(i)->Element.GetAttribute("key"));
  return keys;
}

// A double click of the mouse on the row of the node with the key.
void DoubleClickRow(TVXMLTreeListWidget& widget, const std::string& key) {
  TVXMLTreeNode* node = NodeOfKey(widget.Model(), key);
  ASSERT_NE(node, nullptr) << key;
  const QModelIndex index = widget.ItemModel().IndexOf(node);
  widget.scrollTo(index);
  const QRect row = widget.visualRect(index);
  ASSERT_TRUE(row.isValid()) << key;
  // The system's sequence: the first click, then the second as a double click.
  QTest::mouseClick(widget.viewport(), Qt::LeftButton, {}, row.center());
  QTest::mouseDClick(widget.viewport(), Qt::LeftButton, {}, row.center());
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
      return true;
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

TEST_F(GroupOperationWindows, ADoubleClickInTheTreeAddsItsModelAndTheListIsKept) {
  TrecalculateAllFrm& form = RecalculateAllWindow().Model();
  form.SetFacade([this] { return facade_.get(); });
  bool shown = false;
  test::WhenModal([&](QWidget* modal) {
    auto* window = qobject_cast<TrecalculateAllView*>(modal);
    ASSERT_NE(window, nullptr);
    shown = true;
    // The user opens the items of the tree and double-clicks two models;
    // the second click on the balance finds its entry instead.
    window->VXMLTreeList1->expandAll();
    for (const char* key : {"BAL", "RCV", "BAL"}) DoubleClickRow(*window->VXMLTreeList1, key);
    EXPECT_EQ(ListKeys(window->VXMLTreeList2->Model()), (Lines{"BAL", "RCV"}));
    window->close();
  });
  ShowRecalculateAll();
  ASSERT_TRUE(shown);

  TMemoryStream stored;
  facade_->GetStream(form.ListFileName(), stored);
  const std::string bytes(static_cast<const char*>(stored.Memory()), static_cast<size_t>(stored.Size()));
  EXPECT_NE(bytes.find("<model key=\"BAL\""), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("<model key=\"RCV\""), std::string::npos) << bytes;

  // The next opening shows the list kept.
  Lines reopened;
  test::WhenModal([&](QWidget* modal) {
    auto* window = qobject_cast<TrecalculateAllView*>(modal);
    ASSERT_NE(window, nullptr);
    reopened = ListKeys(window->VXMLTreeList2->Model());
    window->close();
  });
  ShowRecalculateAll();
  EXPECT_EQ(reopened, (Lines{"BAL", "RCV"}));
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

// "Очистить числовые нулевые показатели" while another program takes the
// data file (BEGIN IMMEDIATE) after the first checked page was cleared:
// the window says in Russian which page was done and which was not, what
// to do, and the page left stays checked for the next click.
TEST_F(GroupOperationWindows, AClearingTheStoreCutsShortSaysWhatIsLeftWhichStaysChecked) {
  TClearZeroNumericsWindow& window = ClearZeroNumericsWindow();
  TclearZeroNumericsFrm& form = window.Model();
  form.SetFacade([this] { return facade_.get(); });
  form.SetOperation([this](const std::string& key, const IReportPart::TStatusEvent& status) {
    return registry_->ClearZeroNumerics(key, status);
  });
  std::optional<testing::TSqliteHold> hold;
  int locks = 0;
  client_->SetAnswer([&](const std::string& name) -> std::unique_ptr<TArgsReader> {
    if (name == "LOCK" && ++locks == 2)
      hold.emplace(configuration_->GetDataFileName(), std::initializer_list<const char*>{"BEGIN IMMEDIATE"});
    return nullptr;
  });
  Lines shownTexts;
  const TMessageHook oldHook = SetMessageHook([&](void*, const std::string& text, const std::string&, unsigned) {
    shownTexts.push_back(text);
    return kIdOk;
  });
  test::WhenModal([&](QWidget* modal) {
    auto* shown = qobject_cast<TclearZeroNumericsView*>(modal);
    ASSERT_NE(shown, nullptr);
    TVXMLTreeList& tree = shown->VXMLTreeList1->Model();
    tree.SetCheckState(*NodeOfKey(tree, "BAL"), true);
    tree.SetCheckState(*NodeOfKey(tree, "RCV"), true);
    QTest::mouseClick(shown->BitBtn1, Qt::LeftButton);
    EXPECT_EQ(NodeOfKey(tree, "BAL")->CheckState(), TVCheckState::Unchecked);
    EXPECT_EQ(NodeOfKey(tree, "RCV")->CheckState(), TVCheckState::Checked);
    EXPECT_FALSE(shown->ProgressPanel->isVisible());
    EXPECT_TRUE(shown->BitBtn1->isEnabled());
    QApplication::processEvents();
    test::SaveScreen(shown, "clear_zero_numerics_cut_short");
    QTest::mouseClick(shown->BitBtn2, Qt::LeftButton);
  });
  ShowClearZeroNumerics();
  client_->SetAnswer({});
  hold.reset();
  SetMessageHook(oldHook);
  EXPECT_EQ(shownTexts,
            Lines{std::string("Операция прервана: хранилище данных занято другим процессом.\r\n") +
                  "Выполнено: Годовая бухгалтерская отчетность/Бухгалтерская отчетность/Бухгалтерский баланс (BAL)\r\n"
                  "Не выполнено: Расшифровки/Расшифровка дебиторской задолженности "
                  "(RCV)\r\n" +
                  kGroupCutShortTodo + "\r\nОтвет хранилища: " + kBusyDatabaseText});
}

}  // namespace
}  // namespace tarq
