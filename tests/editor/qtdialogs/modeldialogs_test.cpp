// The model-settings dialogs of the report editor opened through their
// routines over demo forms and a small configuration, driven through their
// widgets, their results checked in the page's grid and the stored files,
// and captured for a person to look at.
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>

#include "editor/dialogs/logform.h"
#include "editor/qt/editordialogs.h"
#include "editor/dialogs/qt/logformview.h"
#include "editor/dialogs/qt/rowaliasesview.h"
#include "editor/dialogs/qt/taxiseditorsview.h"
#include "editor/groups/qt/valuedictsview.h"
#include "editor/dialogs/rowaliases.h"
#include "editor/dialogs/taxiseditors.h"
#include "editor/groups/valuedicts.h"
#include "platform/clipboard.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "platform/stringlist.h"
#include "repgrid/qt/repgridwidget.h"
#include "tests/editor/dictsconfig.h"
#include "tests/repgrid/demogrid.h"
#include "tests/editor/qtdialogs/dialogdriver.h"
#include "tests/xmls/widgetdriver.h"
#include "xmls/xmlcontrols.h"
#include "xmls/xmltreelistwidget.h"

namespace tarq {
namespace {

using test::SaveScreen;
using test::WhenModal;

// Uses the demo grid helpers of RepGridTest and installs the dialog views once per suite.
class RowAliasesWindow : public RepGridTest {
 protected:
  static void SetUpTestSuite() { InstallEditorDialogViews(); }
};

// The dialog's grid shows the form with an alias column at column 1. Typing "110" into row 6
// repeats an alias that another row already has. BitBtn1 then refuses: it keeps the window open
// and writes the repetition to the log. A distinct alias is accepted, and EditRowAliases writes it
// to row 6's AltPrefix.
TEST_F(RowAliasesWindow, RepeatedAliasesAreListedAndTheFixedOnesWritten) {
  Load("pnl.xmlm");
  grid->SetWorkMode(wmWork);
  WhenView<TAdjustPrefixesFrmView>([](TAdjustPrefixesFrmView* view) {
    EXPECT_EQ(view->windowTitle(), "Настройка псевдонимов номеров строк");
    ASSERT_NE(view->PopupMenu1, nullptr);
    QStringList items;
    for (QAction* action : view->PopupMenu1->actions()) items << action->text();
    // The empty entry is the menu's separator, whose text is empty.
    EXPECT_EQ(items, (QStringList{"Копировать", "Вставить", "", "Очистить"}));
    TXBRLRepGrid& dialog = view->GridWidget->RepGrid();
    EXPECT_EQ(dialog.RangeAt(TPoint{1, 6}, true)->GetText(), "120");
    // The form with its alias column is wider than the window: the last
    // columns are reached by scrolling.
    QScrollBar* across = view->GridWidget->horizontalScrollBar();
    EXPECT_TRUE(across->isVisible());
    EXPECT_GT(across->maximum(), across->minimum());
    TypeInto(view->GridWidget, 1, 6, "110");
    EXPECT_EQ(dialog.RangeAt(TPoint{1, 6}, true)->GetText(), "110");
    Click(view->BitBtn1);
    ASSERT_TRUE(view->isVisible());
    EXPECT_EQ(logForm().Caption(), "Дублирование псевдонимов");
    EXPECT_EQ(logForm().Lines(),
              (std::vector<std::string>{"", "Псевдоним \".110\" дублируется для строк [110,120]"}));
    // The log is closed before the next try, so the accepted attempt starts without the earlier
    // log open.
    logForm().CloseLog();
    TypeInto(view->GridWidget, 1, 6, "12а");
    SaveScreen(view, "row_aliases");
    Click(view->BitBtn1);
  });
  EXPECT_TRUE(EditRowAliases(*grid));
  EXPECT_EQ(grid->RepRow(6)->AltPrefix, "12а");
  EXPECT_EQ(grid->RepRow(5)->AltPrefix, "");
}

// The grid's popup menu at a point of the grid window, as a right click
// opens it.
void OpenGridMenu(TXBRLRepGridWidget* widget) {
  // A Mouse-reason context event at (20, 20) of the viewport, with the matching global position,
  // reaches the grid as a right click's menu request would.
  const QPoint at(20, 20);
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->viewport()->mapToGlobal(at));
  QApplication::sendEvent(widget->viewport(), &event);
}

TEST_F(RowAliasesWindow, AliasesPastedThroughTheGridsMenuAreWritten) {
  Load("pnl.xmlm");
  grid->SetWorkMode(wmWork);
  WhenView<TAdjustPrefixesFrmView>([](TAdjustPrefixesFrmView* view) {
    // The window's activation closes a menu opened before it arrives.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    TXBRLRepGrid& dialog = view->GridWidget->RepGrid();
    // Two aliases copied elsewhere as lines of text.
    Clipboard().SetFormats({{kMimeText, "11а\r\n12б\r\n"}});
    dialog.SetCursorCell(TPoint{1, 5});
    // The popup handler is armed before the menu is opened. It clicks the second action, which
    // must be "Вставить", at its own geometry, as a user would.
    test::WhenPopup([](QMenu* menu) {
      QAction* paste = menu->actions().value(1);
      ASSERT_NE(paste, nullptr);
      ASSERT_EQ(paste->text(), "Вставить");
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(paste).center());
    });
    OpenGridMenu(view->GridWidget);
    // This waits up to 3000 × 10 ms, about 30 seconds, for the paste to reach row 6, and stops as
    // soon as it does.
    for (int i = 0; i < 3000 && dialog.RangeAt(TPoint{1, 6}, true)->GetText() != "12б"; ++i) QTest::qWait(10);
    EXPECT_EQ(dialog.RangeAt(TPoint{1, 5}, true)->GetText(), "11а");
    EXPECT_EQ(dialog.RangeAt(TPoint{1, 6}, true)->GetText(), "12б");
    SaveScreen(view, "row_aliases_pasted");
    Click(view->BitBtn1);
  });
  EXPECT_TRUE(EditRowAliases(*grid));
  EXPECT_EQ(grid->RepRow(5)->AltPrefix, "11а");
  EXPECT_EQ(grid->RepRow(6)->AltPrefix, "12б");
}

// Points the dictionary form at the fixture's configuration, and gives it zero file timings and a
// wait callback that does nothing. TearDown resets the form and clears that pointer before the
// base fixture's TearDown, so the form keeps no pointer to the fixture's configuration.
class ValueDictsWindow : public test::DictsConfig {
 protected:
  static void SetUpTestSuite() { InstallEditorDialogViews(); }
  void SetUp() override {
    test::DictsConfig::SetUp();
    ImportDictsFrm().Configuration = configuration.get();
    ImportDictsFrm().FileTimings = TOpenRetryTimings{0, 0, [](int) {}};
  }
  void TearDown() override {
    ResetImportDictsForm();
    ImportDictsFrm().Configuration = nullptr;
    test::DictsConfig::TearDown();
  }
  test::TQtMessageBoxes boxes_;
};

// The form builds its tree after it shows. The test waits for Built(), up to about 30 seconds,
// before it touches the tree or the grid. Even closing with reject writes the typed caption to the
// user's ".fdicts" file, under its section and key.
TEST_F(ValueDictsWindow, ATypedValueGoesToTheUsersFileWhenTheWindowCloses) {
  WhenView<TimportDictsFrmView>([](TimportDictsFrmView* view) {
    EXPECT_EQ(view->windowTitle(), "Настройка справочников для редактирования");
    for (int i = 0; i < 3000 && !view->Built(); ++i) QTest::qWait(10);
    ASSERT_TRUE(view->Built());
    EXPECT_FALSE(view->WaitPanel->isVisible());
    TVXMLTreeList& tree = view->VXMLTreeList1->Model();
    // The model's first list is chosen at once.
    TVXMLTreeNode* list = tree.GetFocusedNode();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Element.GetAttribute("key"), "BAL");
    EXPECT_EQ(list->Element.Name(), "element");
    EXPECT_EQ(view->VXMLTreeList1->currentIndex(), view->VXMLTreeList1->ItemModel().IndexOf(list));
    TXBRLRepGrid& grid = view->GridWidget->RepGrid();
    ASSERT_EQ(grid.GetMaxRow(), 4);
    EXPECT_EQ(grid.RangeAt(TPoint{2, 2}, true)->GetText(), "ООО");
    TypeInto(view->GridWidget, 3, 2, "ООО (общество)");
    SaveScreen(view, "value_dictionaries");
    view->reject();
  });
  EditValueDictionaries(kFDictsKind, "BAL");
  EXPECT_EQ(test::ReadBytes(UserFile(".fdicts")), "[OPF]\r\n01_cap=ООО (общество)\r\n\r\n");
}


TEST_F(ValueDictsWindow, ACaptionPastedWithCtrlVGoesToTheUsersFile) {
  WhenView<TimportDictsFrmView>([](TimportDictsFrmView* view) {
    for (int i = 0; i < 3000 && !view->Built(); ++i) QTest::qWait(10);
    ASSERT_TRUE(view->Built());
    TXBRLRepGrid& grid = view->GridWidget->RepGrid();
    Clipboard().SetFormats({{kMimeText, "ООО (из буфера)"}});
    grid.SetCursorCell(TPoint{3, 2});
    QApplication::setActiveWindow(view);
    view->GridWidget->setFocus();
    // Ctrl+V goes to the grid widget after its window is made active and it is given focus. The
    // clipboard's single line then fills the cursor cell (3, 2).
    QTest::keyClick(view->GridWidget, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(grid.RangeAt(TPoint{3, 2}, true)->GetText(), "ООО (из буфера)");
    view->reject();
  });
  EditValueDictionaries(kFDictsKind, "BAL");
  EXPECT_EQ(test::ReadBytes(UserFile(".fdicts")), "[OPF]\r\n01_cap=ООО (из буфера)\r\n\r\n");
}


// ---- Open-axis editors -------------------------------------------------------------

constexpr char kTaxisDicts[] =
    "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
    "<root><taxisEditor taxis=\"dem:CounterpartyAxis\" showInfo=\"\xc2\xfb\xe1\xe5\xf0\xe8\xf2\xe5\" "
    "map1=\"dem:A,dem:B\" extra=\"1\"><source taxis=\"dem:CounterpartyAxis\" map2=\"dem:C\"/>"
    "</taxisEditor></root>";

// The fixture writes the sample file into a scratch directory. It routes reading and writing of
// the editors file through plain file streams, each copying from position 0. It also supplies a
// fixed list of axes, with members for the counterparty axis only. TearDown resets both hooks to
// empty.
class TaxisEditorsWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InstallEditorDialogViews(); }
  void SetUp() override {
    file = dir.Write("taxisDicts.xml", kTaxisDicts);
    SetTaxisDictsAccess({[](const std::string& name, TStream& stream) {
                           TFileStream in(name, fmOpenRead);
                           stream.CopyFrom(in, 0);
                           return true;
                         },
                         [](const std::string& name, TStream& stream) {
                           TMemoryStream copy;
                           copy.CopyFrom(stream, 0);
                           copy.SaveToFile(name);
                           return true;
                         }});
    SetOpenDimensionsSource({[](TStringList& list) {
                               list.Add("dem:CounterpartyAxis");
                               list.Add("dem:ContractAxis");
                             },
                             [](const std::string& axis, const std::string&, TStringList& list) {
                               if (axis == "dem:CounterpartyAxis") {
                                 list.Add("dem:CounterpartyTaxId");
                                 list.Add("dem:ReceivableDueDate");
                               }
                             }});
  }
  void TearDown() override {
    SetTaxisDictsAccess({});
    SetOpenDimensionsSource({});
  }
  test::ScratchDir dir;
  std::string file;
  test::TQtMessageBoxes boxes_;
};

// The top-level editor shows its map1 list one name per line. Double-clicking column 3 of its
// source child opens the entry dialog on its "Колонка 2" page. There the second member is added to
// the list that already holds dem:C. OK then writes map2 as "dem:C,dem:ReceivableDueDate" and
// keeps every other attribute as it was.
TEST_F(TaxisEditorsWindow, AnEntryEditedFromItsColumnIsWrittenOnOk) {
  WhenView<TadjustTaxisDictsFrmView>([](TadjustTaxisDictsFrmView* view) {
    EXPECT_EQ(view->windowTitle(), "Настройка редакторов открытых  осей");
    TVXMLTreeList& tree = view->dicts->Model();
    ASSERT_EQ(tree.TopLevelCount(), 1);
    TVXMLTreeNode* editor = tree.TopLevel(0);
    EXPECT_EQ(tree.CellText(*editor, 2), "dem:A\ndem:B");
    TVXMLTreeNode* source = editor->GetFirstChild();
    ASSERT_NE(source, nullptr);
    SaveScreen(view, "taxis_editors");
    // This handler is armed before the double click, because the double click opens the entry
    // dialog modally inside this dialog's loop.
    WhenView<TadjustTaxisDictFrm>([](TadjustTaxisDictFrm* entry) {
      EXPECT_EQ(entry->windowTitle(), "Настройка справочника открытой оси");
      EXPECT_EQ(entry->PageControl1->currentIndex(), 1);
      EXPECT_EQ(entry->PageControl1->tabText(1), "Колонка 2");
      EXPECT_FALSE(entry->XMLEdit1->isVisible());
      EXPECT_EQ(entry->cbTaxis->currentText(), "dem:CounterpartyAxis");
      ASSERT_EQ(entry->ListBox1->count(), 2);
      entry->ListBox1->setCurrentRow(1);
      Click(entry->SpeedButton1);
      EXPECT_EQ(entry->XMLListBoxes[1]->count(), 2);
      SaveScreen(entry, "taxis_editor_entry");
      entry->accept();
    });
    const QModelIndex cell = view->dicts->ItemModel().IndexOf(source, 3);
    view->dicts->scrollTo(cell);
    // The platform sends the first press and release of a double click as
    // a click.
    const QPoint at = view->dicts->visualRect(cell).center();
    QTest::mouseClick(view->dicts->viewport(), Qt::LeftButton, {}, at);
    // The single click comes first because the platform delivers a double click's first press and
    // release as a click. The test reproduces that sequence.
    QTest::mouseDClick(view->dicts->viewport(), Qt::LeftButton, {}, at);
    Click(view->BtnOk);
  });
  EditTaxisEditorsFile(file);
  EXPECT_EQ(test::ReadBytes(file),
            "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
            "<root><taxisEditor taxis=\"dem:CounterpartyAxis\" showInfo=\"\xc2\xfb\xe1\xe5\xf0\xe8\xf2\xe5\" "
            "map1=\"dem:A,dem:B\" extra=\"1\"><source taxis=\"dem:CounterpartyAxis\" "
            "map2=\"dem:C,dem:ReceivableDueDate\"/></taxisEditor></root>");
}

// Changing map1 in the model and then pressing Cancel must not touch the file. A file cut to its
// first 120 characters makes EditTaxisEditorsFile throw EFormatError, and the damaged file is left
// as it was written.
TEST_F(TaxisEditorsWindow, CancelAndADamagedFileLeaveTheFileAsItWas) {
  WhenView<TadjustTaxisDictsFrmView>([](TadjustTaxisDictsFrmView* view) {
    view->dicts->Model().TopLevel(0)->SetAttribute("map1", "");
    Click(view->BtnCancel);
  });
  EditTaxisEditorsFile(file);
  EXPECT_EQ(test::ReadBytes(file), kTaxisDicts);

  const std::string damaged = std::string(kTaxisDicts).substr(0, 120);
  dir.Write("taxisDicts.xml", damaged);
  EXPECT_THROW(EditTaxisEditorsFile(file), EFormatError);
  EXPECT_EQ(test::ReadBytes(file), damaged);
}

}  // namespace
}  // namespace tarq
