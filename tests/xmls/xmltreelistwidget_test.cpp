// The XML tree list in a dialog on the offscreen platform, driven as a user
// drives it: the editing menu, its keys, check boxes, the edit dialogs and
// the delete question with Qt's key and mouse events; the element it saves
// is compared with the expected document. A screenshot of the dialog goes
// to <build>/screens.
#include "xmls/xmltreelistwidget.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "runtime/messagehook.h"
#include "tests/xmls/widgetdriver.h"
#include "xmls/qtmessagebox.h"
#include "xmls/xmlcontrols.h"
#include "xmls/xmllisteditform.h"

namespace tarq {
namespace {

using test::DialogButton;
using test::SaveScreen;
using test::WhenModal;
using test::WhenPopup;
using test::WhenShown;

// An edit dialog of one attribute, as the program's node dialogs are built.
class TAttributeForm : public TXMLListEditForm {
 public:
  // Builds a dialog with one TXMLEdit bound to the given attribute and lays it out 360 wide
  // through the shared test helper.
  TAttributeForm(const char* title, const char* label, const char* attribute) {
    setWindowTitle(QString::fromUtf8(title));
    auto* form = new QFormLayout;
    edit = new TXMLEdit;
    edit->SetXMLAttribute(attribute);
    form->addRow(QString::fromUtf8(label), edit);
    test::LayOutEditDialog(this, form, 360);
  }
  // Public, so the tests type into the field and read it.
  TXMLEdit* edit;
};

TXmlNode LoadFile(const std::string& name) {
  TXmlDocument document;
  // Reads from the test data folder; a missing file fails here before any widget is shown.
  document.LoadFromFile(std::string(TARQ_TEST_DATA) + "/xmls/" + name);
  return document.DocumentElement();
}

struct TTreeHost {
  QDialog dialog;
  // Created without a parent. It becomes a child of the dialog when the layout adds it, so the
  // dialog deletes it.
  TVXMLTreeListWidget* view = new TVXMLTreeListWidget;

  TTreeHost() {
    dialog.setWindowTitle("Редакторы открытых осей");
    TVXMLTreeList& tree = view->Model();
    TVTagItem editor;
    editor.TagName = "taxisEditor";
    editor.Caption = "Ось";
    editor.AddCaption = "Редактор открытой оси";
    editor.EditFormClass = "TEditorForm";
    editor.Tags = {"source"};
    editor.CheckAttribute = "on";
    TVTagItem source;
    source.TagName = "source";
    source.Caption = "Источник";
    source.AddCaption = "Источник данных";
    source.EditFormClass = "TSourceEditForm";
    source.EnumType = etLevel;
    source.EnumSet = "src";
    source.EnumAttr = "n";
    // EditOnInsert makes adding a source open its dialog at once, which the menu test answers.
    source.EditOnInsert = true;
    source.Defaults = {"kind=xls"};
    // The editor names its check attribute "on" and the source "@on"; both map to the plain
    // attribute on in the saved document.
    source.CheckAttribute = "@on";
    tree.AllTags = {editor, source};
    tree.RootTags = {"taxisEditor"};
    tree.XMLTag = "editors";
    tree.EnableReorder = true;
    // Check boxes show only with EnableChecks; the checkbox steps of the first test rely on it.
    tree.EnableChecks = true;
    tree.Columns.resize(3);
    tree.Columns[0].Caption = "Элемент";
    tree.Columns[0].XPath = "@name";
    tree.Columns[0].FontAttribute = "f";
    tree.Columns[1].Caption = "Файл";
    tree.Columns[1].XPath = "@file";
    tree.Columns[1].FileItemShow = fiNameAndExt;
    tree.Columns[2].Caption = "№";
    tree.Columns[2].XPath = "@n";
    tree.Columns[2].AlignAttribute = "n";  // any value: left
    // The automatic menu is built from the rules; its item list is checked in the first test.
    view->SetAutoMenu(true);
    view->Loaded();
    tree.SetColWidths("260,150,60");
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(view);
    dialog.resize(500, 210);
  }

  // Clicks default to column 1, away from the check indicator that ClickCheckBox looks for in
  // column 0.
  QRect RowRect(TVXMLTreeNode* node, int column = 1) const {
    return view->visualRect(view->ItemModel().IndexOf(node, column));
  }
  void Click(TVXMLTreeNode* node) {
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, RowRect(node).center());
  }
  void ClickCheckBox(TVXMLTreeNode* node) {
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.rect = RowRect(node, 0);
    // The indicator's place depends on the style, so the style is asked for it with an option that
    // has a check indicator.
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box =
        view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
  }
  // Keys Qt's test keyboard cannot type with Ctrl go as the events it
  // would deliver.
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(view, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(view, &release);
  }
  void OpenMenu() {
    // A keyboard context-menu event opens the menu for the focused node; the position only places
    // the menu.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(20, 20),
                            view->viewport()->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(view->viewport(), &event);
  }
};

QAction* ActionOf(QMenu* menu, const char* caption) {
  for (QAction* action : menu->actions())
    if (action->text() == QString::fromUtf8(caption)) return action;
  // A missing caption fails the test and returns nullptr, which callers stop on with ASSERT_NE.
  ADD_FAILURE() << "no menu item " << caption;
  return nullptr;
}

std::vector<std::string> VisibleItems(QMenu* menu) {
  std::vector<std::string> captions;
  for (QAction* action : menu->actions())
    if (action->isVisible() && !action->isSeparator())
      captions.push_back(StdText(action->text()) + (action->isEnabled() ? "" : " (off)"));
  return captions;
}

// Clicks the submenu item path[0] > path[1] of the open menu.
void ChooseFromSubmenu(QMenu* menu, const char* submenu, const char* item) {
  QAction* open = ActionOf(menu, submenu);
  ASSERT_NE(open, nullptr);
  QMenu* sub = open->menu();
  // The handler is registered before the click that opens the submenu, so it runs when the submenu
  // shows and clicks the item inside it.
  WhenShown([sub] { return sub; }, [item](QWidget* shown) {
    auto* subMenu = static_cast<QMenu*>(shown);
    QAction* action = ActionOf(subMenu, item);
    ASSERT_NE(action, nullptr);
    QTest::mouseClick(subMenu, Qt::LeftButton, {}, subMenu->actionGeometry(action).center());
  });
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(open).center());
}

class XMLTreeListWidget : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both dialog classes are registered for each test and removed in TearDown; the second test
    // swaps the editor's factory for its own.
    RegisterXMLEditForm("TEditorForm", [] {
      return std::make_unique<TAttributeForm>("Редактор открытой оси", "Название:", "name");
    });
    RegisterXMLEditForm("TSourceEditForm", [] {
      return std::make_unique<TAttributeForm>("Источник данных", "Файл:", "file");
    });
  }
  void TearDown() override {
    RegisterXMLEditForm("TEditorForm", nullptr);
    RegisterXMLEditForm("TSourceEditForm", nullptr);
  }
  // Held for the whole test and used when the tests answer the delete question.
  test::TQtMessageBoxes boxes_;
};

TEST_F(XMLTreeListWidget, EditsTheTreeFromItsMenuKeysAndCheckBoxes) {
  TTreeHost host;
  TVXMLTreeList& tree = host.view->Model();
  int modified = 0;
  tree.OnModified = [&](TVXMLTreeList&) { ++modified; };
  const TXmlNode root = LoadFile("treelist-input.xml");
  // The tree is loaded as one of the dialog's controls, under the editors tag in root.
  LoadControlsXML(root, &host.dialog);
  host.dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.dialog));
  ASSERT_EQ(tree.TopLevelCount(), 2);
  TVXMLTreeNode* region = tree.TopLevel(0);
  TVXMLTreeNode* branch = tree.TopLevel(1);
  // Column 0 shows the rule's caption and the name together.
  EXPECT_EQ(StdText(host.view->ItemModel().IndexOf(region).data().toString()), "Ось Регион");
  EXPECT_EQ(StdText(host.view->ItemModel().IndexOf(region->GetChild(1), 1).data().toString()),
            "cities.xml");
  host.view->expandAll();
  SaveScreen(&host.dialog, "xmltreelist");

  // The menu of a top-level node: Add offers the source only, the sibling
  // submenus the editor only; Up is off for the first node.
  host.Click(branch);
  ASSERT_EQ(tree.GetFocusedNode(), branch);
  std::vector<std::string> items, added;
  // The popup handler records the menu, then adds a source through the submenu. The modal handler
  // is set up first because the source's dialog opens during the choice.
  WhenPopup([&](QMenu* menu) {
    items = VisibleItems(menu);
    added = VisibleItems(ActionOf(menu, "Добавить")->menu());
    // Add a source: its dialog opens at once.
    WhenModal([](QWidget* modal) {
      auto* form = dynamic_cast<TAttributeForm*>(modal);
      ASSERT_NE(form, nullptr);
      QTest::keyClicks(form->edit, "c:/data/extra.xml");
      QTest::mouseClick(DialogButton(form, QDialogButtonBox::Ok), Qt::LeftButton);
    });
    ChooseFromSubmenu(menu, "Добавить", "Источник данных");
  });
  host.OpenMenu();
  // Down is off because the branch is the last top-level node.
  EXPECT_EQ(items, (std::vector<std::string>{"Изменить", "Создать", "Вставить выше", "Добавить",
                                             "Вставить ниже", "Удалить", "Очистить секцию",
                                             "Очистить Все", "Вверх", "Вниз (off)",
                                             "Отметить все", "Снять отметку со всех"}));
  EXPECT_EQ(added, std::vector<std::string>{"Источник данных"});
  ASSERT_EQ(branch->ChildCount(), 2);
  TVXMLTreeNode* extra = branch->GetChild(1);
  EXPECT_EQ(tree.GetFocusedNode(), extra);
  EXPECT_EQ(host.view->currentIndex(), host.view->ItemModel().IndexOf(extra));
  // The new source becomes the focused and current row, and its parent is expanded.
  EXPECT_TRUE(host.view->isExpanded(host.view->ItemModel().IndexOf(branch)));
  EXPECT_EQ(modified, 1);

  // Ctrl+Up moves the new source first; Ctrl++ checks everything.
  host.Key(Qt::Key_Up);
  EXPECT_EQ(branch->GetChild(0), extra);
  // Ctrl++ checks every node, so the branch and its new source are both checked.
  host.Key(Qt::Key_Plus);
  EXPECT_EQ(branch->CheckState(), TVCheckState::Checked);
  EXPECT_EQ(extra->CheckState(), TVCheckState::Checked);

  // Unticking one source leaves its editor half-checked.
  TVXMLTreeNode* regions = region->GetChild(0);
  host.ClickCheckBox(regions);
  EXPECT_EQ(regions->CheckState(), TVCheckState::Unchecked);
  EXPECT_EQ(region->CheckState(), TVCheckState::Mixed);
  // The mixed state reaches Qt as a partially checked box.
  EXPECT_EQ(host.view->ItemModel().IndexOf(region).data(Qt::CheckStateRole).toInt(),
            Qt::PartiallyChecked);

  // Ctrl+Down moves the first editor below the second.
  host.Click(region);
  host.Key(Qt::Key_Down);
  EXPECT_EQ(tree.TopLevel(1), region);

  // Ctrl+Del asks; Cancel keeps the source, OK deletes it and selects the
  // one before it. The editor, now without a ticked source, is unticked.
  TVXMLTreeNode* cities = region->GetChild(1);
  host.Click(cities);
  std::vector<std::string> questions;
  // Each answer is set before the key that asks, and every question asked is logged.
  test::AnswerQuestion(questions, QMessageBox::Cancel);
  host.Key(Qt::Key_Delete);
  EXPECT_EQ(region->ChildCount(), 2);
  test::AnswerQuestion(questions, QMessageBox::Ok);
  host.Key(Qt::Key_Delete);
  EXPECT_EQ(region->ChildCount(), 1);
  // Deleting the later source focuses the one before it.
  EXPECT_EQ(tree.GetFocusedNode(), regions);
  EXPECT_EQ(questions,
            std::vector<std::string>(2, "Подтверждение|Элемент будет удален. Продолжить?"));
  // The editor's only remaining source is the one unticked above, so the editor goes unchecked.
  EXPECT_EQ(region->CheckState(), TVCheckState::Unchecked);

  // Enter edits the focused editor in its dialog.
  host.Click(branch);
  WhenModal([](QWidget* modal) {
    auto* form = dynamic_cast<TAttributeForm*>(modal);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(StdText(form->edit->text()), "Отрасль");
    form->edit->end(false);
    test::TypeText(form->edit, QString::fromUtf8(" ОКВЭД"));
    // Return accepts the edit dialog. The check below shows the host dialog still open afterwards.
    QTest::keyClick(form->edit, Qt::Key_Return);
  });
  host.Key(Qt::Key_Return, Qt::NoModifier);
  EXPECT_TRUE(host.dialog.isVisible());
  EXPECT_EQ(StdText(host.view->ItemModel().IndexOf(branch).data().toString()),
            "Ось Отрасль ОКВЭД");

  SaveControlsXML(root, &host.dialog);
  EXPECT_EQ(root.Xml(), LoadFile("treelist-edited.xml").Xml());
  // A lower bound only: the steps above change the tree at least six times.
  EXPECT_GE(modified, 6);
}

TEST_F(XMLTreeListWidget, ADoubleClickEditsWithTheColumnsPathAndCancelChangesNothing) {
  TTreeHost host;
  TVXMLTreeList& tree = host.view->Model();
  host.view->LoadXML(LoadFile("treelist-input.xml"));
  host.dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.dialog));
  std::vector<std::string> seen;
  // Replaces the editor's dialog with one that logs the data each load receives.
  RegisterXMLEditForm("TEditorForm", [&seen] {
    struct TSeeing : TAttributeForm {
      std::vector<std::string>& seen;
      explicit TSeeing(std::vector<std::string>& log)
          : TAttributeForm("x", "x", "name"), seen(log) {}
      void LoadXML(const TXmlNode& node, const std::string& data) override {
        seen.push_back(data);
        TAttributeForm::LoadXML(node, data);
      }
    };
    return std::make_unique<TSeeing>(seen);
  });
  TVXMLTreeNode* region = tree.TopLevel(0);
  WhenModal([](QWidget* modal) {
    QTest::keyClicks(dynamic_cast<TAttributeForm*>(modal)->edit, "-changed");
    QTest::keyClick(modal, Qt::Key_Escape);
  });
  // Double-clicking column 2 passes that column's path, "@n", to the dialog.
  QTest::mouseDClick(host.view->viewport(), Qt::LeftButton, {}, host.RowRect(region, 2).center());
  EXPECT_EQ(seen, std::vector<std::string>{"@n"});
  // Escape cancels, so the typed text never reaches the element.
  EXPECT_EQ(region->Element.GetAttribute("name"), "Регион");
  // Header resizing reaches the tree's widths.
  host.view->header()->resizeSection(1, 120);
  EXPECT_EQ(tree.ColWidths(), "260,120,60");
}

// Widths designed for a smaller font are widened to show each caption
// whole; a wider one stays, and widths set afterwards (stored ones) are
// kept as they are.
TEST(XMLTreeListColumns, DesignedWidthsGrowToTheirCaptions) {
  TVXMLTreeListWidget view;
  TVXMLTreeList& tree = view.Model();
  tree.XMLTag = "menu";
  tree.Columns = {MakeXMLColumn("@caption", "", 340), MakeXMLColumn("@key", "Модель", 121),
                  MakeXMLColumn("@cuser", "Компьютер / Пользователь", 60), MakeXMLColumn("@n", "№", 5)};
  view.Loaded();
  // Column 0 has no caption and column 1's caption fits in 121, so only columns 2 and 3 grow. The
  // 8 added in the check below is the margin the test allows beyond the caption's width.
  view.FitColumnsToCaptions();
  QHeaderView* header = view.header();
  EXPECT_EQ(header->sectionSize(0), 340);
  EXPECT_EQ(header->sectionSize(1), 121);
  for (int column : {2, 3}) {
    const QString caption = QString::fromStdString(tree.Columns[static_cast<size_t>(column)].Caption);
    EXPECT_GE(header->sectionSize(column), header->fontMetrics().horizontalAdvance(caption) + 8) << column;
    // What is stored is what shows.
    EXPECT_EQ(tree.Columns[static_cast<size_t>(column)].Width, header->sectionSize(column));
  }
  // Widths set after fitting are applied exactly, even when narrower than the caption.
  tree.SetColWidths("340,121,70,30");
  EXPECT_EQ(header->sectionSize(2), 70);
  EXPECT_EQ(header->sectionSize(3), 30);
}

}  // namespace
}  // namespace tarq
