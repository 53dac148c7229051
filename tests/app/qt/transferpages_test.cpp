// The pages "Перенос данных", "Импорт данных" and "Групповые операции" of the
// data operations window driven through their widgets, with the real runtime
// behind the façade.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "app/import/dataimport.h"
#include "app/qt/dataform.h"
#include "app/import/qt/importpageview.h"
#include "app/import/qt/importtaskview.h"
#include "app/qt/transferpageview.h"
#include "app/services/riskmodule.h"
#include "app/import/xmlimporttemplates.h"
#include "editor/groups/groupoperations.h"
#include "xmls/xmltreelist.h"
#include "platform/streams.h"
#include "tests/app/qt/modalwindow.h"
#include "tests/app/shellfixture.h"
#include "xmls/xmllistview.h"
#include "xmls/xmllistviewwidget.h"

namespace tarq {
namespace {

using namespace testing;

// Stands in for the import task dialog: every edit sets the same source.
class TFakeTaskForm : public IXMLEditForm {
 public:
  // Fills the task element with fixed attributes and reports the edit as accepted, so every click
  // on the add button yields an identical row.
  bool EditItem(TXMLListItem& item, const std::string&) override {
    item.Element().SetAttribute("path", "/srv/import/баланс.xlsx");
    item.Element().SetAttribute("means", "page");
    item.Element().SetAttribute("model", "BAL");
    item.Element().SetAttribute("encoding", "1251");
    return true;
  }
  // Node edits are accepted without any change.
  bool EditNode(const TXmlNode&, const std::string&) override { return true; }
};

using TransferPagesTest = ShellEndToEnd;

TEST_F(TransferPagesTest, FilesGoToTheChosenFolderAndOtherDataToTheModels) {
  const std::string disk = folders_ / "usb";
  std::vector<std::string> loaded;
  // The real loading of a data file into the models is swapped for a recorder of file names. The
  // previous loader is kept so it can be put back after the window closes.
  const TTransferDataToModels old = SetTransferDataToModels(
      [&](const TStringList*, const std::string& file, const std::string&, int) {
        loaded.push_back(file);
      });
  FindOtherPeriodsUnder(local_);
  TfrmData window(Structure());
  // The checks are queued to run once the window is shown; Execute below shows the window and
  // returns when it closes.
  WhenShown(window, [&] {
    EXPECT_EQ(window.Pages->tabText(1), QStringLiteral("Перенос данных"));
    EXPECT_EQ(window.Pages->tabText(2), QStringLiteral("Резервное копирование"));
    EXPECT_EQ(window.Pages->tabText(3), QStringLiteral("Импорт данных"));
    EXPECT_EQ(window.Pages->tabText(4), QStringLiteral("Групповые операции"));
    window.Pages->setCurrentWidget(window.TransferTab);
    TTransferPageView& page = *window.TransferTab;
    ASSERT_EQ(page.cbTransfer->count(), 3);
    EXPECT_EQ(page.cbTransfer->currentIndex(), -1);
    EXPECT_EQ(page.cbTransfer->itemText(0), QStringLiteral("Годовая отчетность за 2024 год"));
    // The archive checked after the window closes lands under this destination folder.
    page.destDisk->setText(QString::fromStdString(disk));
    SaveScreen(window, "data-operations-transfer");
    QTest::mouseClick(page.btnFromDB, Qt::LeftButton);
    EXPECT_EQ(messages_, std::vector<std::string>{"Сообщение|Файлы перенесены"});

    // Nothing chosen in the list: nothing happens.
    QTest::mouseClick(page.btnTransfer, Qt::LeftButton);
    EXPECT_TRUE(loaded.empty());
    // For index 1 the file is asked for through this hook instead of a file dialog, so the first
    // recorded load is other.xbrl.
    page.ChooseXbrlFile = [&] { return folders_ / "other.xbrl"; };
    page.cbTransfer->setCurrentIndex(1);
    QTest::mouseClick(page.btnTransfer, Qt::LeftButton);
    // Index 0 is the annual period of the local place. It is loaded from its place, which gives
    // the second recorded name.
    page.cbTransfer->setCurrentIndex(0);
    QTest::mouseClick(page.btnTransfer, Qt::LeftButton);
  });
  window.Execute();
  // The old loader is restored only after Execute returns, because the clicks run inside it.
  SetTransferDataToModels(old);
  EXPECT_TRUE(Exists(disk + "/xbrl-transfer-files/" + std::string(kOgrn) +
                     "/31.03.2025/quarter/files.zip"));
  EXPECT_EQ(loaded, (std::vector<std::string>{folders_ / "other.xbrl", Place(local_, kAnnual)}));
}

TEST_F(TransferPagesTest, ImportSourcesAreEditedKeptAndStarted) {
  // The import task dialog is replaced by the fake form, so each add produces the same source
  // without any dialog.
  RegisterXMLEditForm("TimportTaskFrm", [] { return std::make_unique<TFakeTaskForm>(); });
  TfrmData window(Structure());
  WhenShown(window, [&] {
    window.Pages->setCurrentWidget(window.ImportTab);
    TImportPageView& page = *window.ImportTab;
    EXPECT_EQ(page.XMLListView1->topLevelItemCount(), 0);
    EXPECT_FALSE(page.btnSaveImport->isEnabled());
    // Two clicks add two rows. The list then has unsaved changes, so the save button becomes
    // enabled.
    QTest::mouseClick(page.SpeedButton1, Qt::LeftButton);
    QTest::mouseClick(page.SpeedButton1, Qt::LeftButton);
    ASSERT_EQ(page.XMLListView1->topLevelItemCount(), 2);
    EXPECT_EQ(page.XMLListView1->topLevelItem(0)->text(1), QStringLiteral("/srv/import/баланс.xlsx"));
    EXPECT_EQ(page.XMLListView1->topLevelItem(0)->text(2),
              QStringLiteral("Модель задана для страницы"));
    EXPECT_EQ(page.XMLListView1->topLevelItem(0)->text(3), QStringLiteral("BAL"));
    EXPECT_TRUE(page.btnSaveImport->isEnabled());
    // Each row's check box shows whole, clear of the box of the row below.
    QTreeWidget& list = *page.XMLListView1;
    // This is the height of a check-box indicator in the list's style; consecutive rows must start
    // at least this plus 2 pixels apart.
    const int box = list.style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, &list);
    EXPECT_GE(list.visualItemRect(list.topLevelItem(1)).top() - list.visualItemRect(list.topLevelItem(0)).top(),
              box + 2);

    // Rows, but none ticked.
    QTest::mouseClick(page.btnRunImport, Qt::LeftButton);
    EXPECT_EQ(messages_, std::vector<std::string>{"Сообщение|Для того, чтобы запустить импорт, "
                                                  "добавьте новое задание"});
    TStringList lines;
    page.XMLListView1->topLevelItem(1)->setCheckState(0, Qt::Checked);
    // A ticked row gives one tab-separated line: path, means, model and encoding, then four empty
    // fields, ending in CR LF.
    page.Page()->TaskLines(lines);
    EXPECT_EQ(lines.Text(), "/srv/import/баланс.xlsx\tpage\tBAL\t1251\t\t\t\t\r\n");
    // The ticked source goes to the import runner.
    messages_.clear();
    // No message appears this time. The run reaches the import runner, whose log reports the
    // source as not found because the path does not exist.
    QTest::mouseClick(page.btnRunImport, Qt::LeftButton);
    EXPECT_EQ(messages_, std::vector<std::string>{});
    const std::vector<std::string>& log = DataImportFrm().Memo;
    EXPECT_NE(std::find(log.begin(), log.end(), "Файл не найден: /srv/import/баланс.xlsx"), log.end());

    // Saving leaves the button enabled within the same showing.
    QTest::mouseClick(page.btnSaveImport, Qt::LeftButton);
    EXPECT_TRUE(page.btnSaveImport->isEnabled());
    page.XMLListView1->setCurrentItem(page.XMLListView1->topLevelItem(0));
    SaveScreen(window, "data-operations-import");
    // The template editor of the XML import.
    int templates = 0;
    // The template editor is replaced by a counter for this one click, then reset to none.
    SetXMLImportSettingsRunner([&] { ++templates; });
    QTest::mouseClick(page.BitBtn2, Qt::LeftButton);
    SetXMLImportSettingsRunner({});
    EXPECT_EQ(templates, 1);
  });
  window.Execute();

  // The stored list, in the place's folder, as windows-1251 XML.
  TMemoryStream stored;
  // The list is stored beside the quarter place's file: the place's folder, up to and including
  // its last slash, plus dataImport.xml.
  const std::string place = Place(local_, kQuarter);
  ASSERT_TRUE(Proxy()->GetStream(place.substr(0, place.rfind('/') + 1) + "dataImport.xml", stored));
  const std::string xml = Text(stored);
  // Calling rfind from position 0 checks that the text begins with this declaration.
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"windows-1251\"?>", 0), 0u) << xml;
  // The path is stored in the file's single-byte encoding, so it is searched for as escaped bytes
  // rather than as the UTF-8 literal.
  EXPECT_NE(xml.find("<import><tasks><task path=\"/srv/import/\xE1\xE0\xEB\xE0\xED\xF1.xlsx\""),
            std::string::npos)
      << xml;

  // The next opening reads it back, with saving off; deleting asks first.
  messages_.clear();
  // Showing the same window again reloads the two saved rows, with saving off until something
  // changes.
  WhenShown(window, [&] {
    TImportPageView& page = *window.ImportTab;
    EXPECT_EQ(page.XMLListView1->topLevelItemCount(), 2);
    EXPECT_FALSE(page.btnSaveImport->isEnabled());
    page.XMLListView1->setCurrentItem(page.XMLListView1->topLevelItem(0));
    // Deleting first raises a confirmation, which the hook answers OK; the deletion then marks the
    // list as changed.
    QTest::mouseClick(page.SpeedButton2, Qt::LeftButton);
    EXPECT_EQ(page.XMLListView1->topLevelItemCount(), 1);
    EXPECT_TRUE(page.btnSaveImport->isEnabled());
  });
  window.Execute();
  EXPECT_EQ(messages_, std::vector<std::string>{
                           "Подтверждение|Выбранный источник будет удален. Продолжить?"});
  InstallImportTaskForm();
  FreeDataImport();
}

// Stands in for a group operation's window: counts its showings.
template <class Form, class Window>
class TCountedWindow : public Window {
 public:
  // The trees are passed on to the form's constructor. The counter is held by reference, so it
  // must outlive the window.
  template <class... Trees>
  explicit TCountedWindow(int& shown, Trees&... trees) : form_(trees...), shown_(shown) {}
  Form& Model() override { return form_; }
  // Showing only counts, so no real window opens.
  void Execute() override { ++shown_; }

 private:
  Form form_;
  int& shown_;
};

TEST_F(TransferPagesTest, GroupOperationsOpenTheirWindows) {
  int recalculations = 0;
  int clearings = 0;
  TVXMLTreeList menu1, list, menu2;
  // Each maker returns a counted window that refers to local trees and counters of this test.
  SetRecalculateAllMaker([&] {
    return std::make_unique<TCountedWindow<TrecalculateAllFrm, TRecalculateAllWindow>>(
        recalculations, menu1, list);
  });
  SetClearZeroNumericsMaker([&] {
    return std::make_unique<TCountedWindow<TclearZeroNumericsFrm, TClearZeroNumericsWindow>>(
        clearings, menu2);
  });
  TfrmData window(Structure());
  WhenShown(window, [&] {
    window.Pages->setCurrentWidget(window.GroupTab);
    SaveScreen(window, "data-operations-group");
    QTest::mouseClick(window.GroupTab->btnGroupRecalculate, Qt::LeftButton);
    QTest::mouseClick(window.GroupTab->btnGroupClearZeroNumerics, Qt::LeftButton);
  });
  window.Execute();
  // The windows are freed and the makers reset before the checks, while the trees and counters
  // they refer to are still alive.
  FreeGroupOperationWindows();
  SetRecalculateAllMaker(nullptr);
  SetClearZeroNumericsMaker(nullptr);
  // One click on each button opened each window exactly once, and no message was shown.
  EXPECT_EQ(recalculations, 1);
  EXPECT_EQ(clearings, 1);
  EXPECT_EQ(messages_, std::vector<std::string>{});
}

}  // namespace
}  // namespace tarq
