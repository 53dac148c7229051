// The import task dialog and the XML import template editor on the
// offscreen platform.
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/import/qt/adjustxmlimportview.h"
#include "app/import/qt/importtaskview.h"
#include "app/qt/linklabel.h"
#include "platform/exceptions.h"
#include "tests/app/qt/modalwindow.h"
#include "xmls/xmlcontrols.h"
#include "xmls/xmllistview.h"
#include "xmls/xmltreelist.h"
#include "xmls/xmltreelistwidget.h"

namespace tarq {
namespace {

using testing::SaveScreen;
using testing::WhenShown;

// Walks one new task through a text file, a workbook and an XML file, saving once in between, then
// reloads the saved node into a second form.
TEST(ImportTaskDialog, OptionsFollowTheFileAndGoBackToTheTask) {
  InstallImportTaskForm();
  // The form is made by its registered name, so InstallImportTaskForm must run first; the
  // dynamic_cast checks that the name yields this class.
  std::unique_ptr<IXMLEditForm> created = CreateXMLEditForm("TimportTaskFrm");
  auto* form = dynamic_cast<TimportTaskFrm*>(created.get());
  ASSERT_NE(form, nullptr);
  TXmlDocument doc;
  doc.LoadXML("<import><tasks><task/></tasks></import>");
  const TXmlNode task = doc.SelectSingleNode("/import/tasks/task");
  // The same task node is later passed to SaveXML and its attributes are read back, so the form
  // writes into this document.
  form->LoadXML(task, "");
  form->show();
  // A new task: the defaults once a text file is chosen.
  form->filePath->setText("/data/Отчет.txt");
  // Only the path was set, with no click, so these checks show the defaults the form picks for a
  // text file.
  EXPECT_TRUE(form->XMLRadioButton1->isChecked());
  EXPECT_TRUE(form->rbColor->isChecked());
  EXPECT_EQ(form->format->GetValue(), "tab");
  EXPECT_EQ(form->encoding->GetValue(), "win1251");
  EXPECT_EQ(form->cbListsProcessing->GetValue(), "import");
  EXPECT_TRUE(form->encoding->isEnabled());
  EXPECT_TRUE(form->XMLRadioButton3->isEnabled());
  EXPECT_FALSE(form->XMLRadioButton2->isEnabled());
  EXPECT_FALSE(form->rbLocked->isEnabled());
  SaveScreen(*form, "import-task-text");

  // A workbook: the sheet-name means and the cells rules instead.
  form->filePath->setText("/data/Отчет.XLSX");
  // The upper-case extension is still taken as a workbook, so the encoding and format controls
  // switch off.
  EXPECT_FALSE(form->encoding->isEnabled());
  EXPECT_FALSE(form->lFormat->isEnabled());
  EXPECT_FALSE(form->XMLRadioButton3->isEnabled());
  EXPECT_TRUE(form->XMLRadioButton2->isEnabled());
  EXPECT_TRUE(form->rbSpaces->isEnabled());
  // Choosing sheet-name means turns off the model field and its label.
  QTest::mouseClick(form->XMLRadioButton2, Qt::LeftButton);
  EXPECT_FALSE(form->model->isEnabled());
  EXPECT_FALSE(form->mLabel->isEnabled());
  QTest::mouseClick(form->rbSpaces, Qt::LeftButton);
  QTest::mouseClick(form->cbLineNumbers, Qt::LeftButton);
  SaveScreen(*form, "import-task");
  // The save comes after the workbook choices, so the attributes hold the page means, the space
  // cells rule and the checked line numbers.
  form->SaveXML(task, "");
  EXPECT_EQ(task.GetAttribute("path"), "/data/Отчет.XLSX");
  EXPECT_EQ(task.GetAttribute("means"), "page");
  EXPECT_EQ(task.GetAttribute("cells"), "space");
  EXPECT_EQ(task.GetAttribute("listProcessing"), "import");
  EXPECT_EQ(task.GetAttribute("linenumbers"), "true");
  EXPECT_FALSE(task.HasAttribute("encoding"));  // its box was off

  // An XML file: only the path and the list processing stay.
  form->filePath->setText("/data/forms.xml");
  // Switching to XML clears and disables the line-numbers box; no SaveXML follows, so the task
  // keeps the workbook choices.
  EXPECT_FALSE(form->cbLineNumbers->isChecked());
  EXPECT_FALSE(form->cbLineNumbers->isEnabled());
  EXPECT_FALSE(form->XMLRadioButton1->isEnabled());
  EXPECT_FALSE(form->SpeedButton2->isEnabled());
  EXPECT_TRUE(form->cbListsProcessing->isEnabled());
  EXPECT_TRUE(form->filePath->isEnabled());

  // The task loads back as it was saved.
  TimportTaskFrm again;
  again.LoadXML(task, "");
  EXPECT_TRUE(again.XMLRadioButton2->isChecked());
  EXPECT_TRUE(again.rbSpaces->isChecked());
  EXPECT_TRUE(again.cbLineNumbers->isChecked());
}

// Keeps the template text in a string the tests can read; the disk is never read (ReadDisk returns
// false) and disk writes are dropped.
class TMemoryPlace : public IXMLImportOptionsPlace {
 public:
  std::string Storage;
  bool ConfiguratorMode() const override { return false; }
  bool OnLockServer() const override { return false; }
  bool ReadDisk(std::string&) override { return false; }
  std::string ReadStorage() override { return Storage; }
  void WriteDisk(const std::string&) override {}
  void WriteStorage(const std::string& text) override { Storage = text; }
};

TEST(XMLImportSettingsWindow, EditsATemplateAndStoresIt) {
  // The window stores its placement under XDG_CONFIG_HOME, so pointing it at a temporary folder
  // keeps that write out of the user's settings.
  const std::filesystem::path config = std::filesystem::temp_directory_path() / "tarq-xmlimport-view";
  std::filesystem::create_directories(config);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  TXmlDocument menu;
  menu.LoadXML(
      "<set><menu><item caption=\"Годовая бухгалтерская отчетность\">"
      "<form key=\"FIN\" caption=\"Бухгалтерская отчетность\" description=\"Баланс и отчет о финансовых результатах\">"
      "<page key=\"BAL\" xmlm=\"forms/bal.xmlm\" caption=\"Бухгалтерский баланс\"/>"
      "<page key=\"PNL\" xmlm=\"forms/pnl.xmlm\" caption=\"Отчет о финансовых результатах\"/>"
      "</form></item></menu></set>");
  TMemoryPlace place;
  TAdjustXMLImportFrmView window(place, "demo");
  bool ran = false;
  // The lambda runs while Execute holds the window on screen; ran shows that it did run.
  WhenShown(window, [&] {
    ran = true;
    EXPECT_EQ(window.windowTitle().toStdString(), "Настройка импорта из XML-файлов");
    // The template editor stays disabled until a page of the menu tree is focused.
    EXPECT_FALSE(window.text->isEnabled());
    TVXMLTreeList& tree = window.VXMLTreeList1->Model();
    TVXMLTreeNode* bal = nullptr;
    // Nodes without an element are skipped; the page is matched by its key attribute.
    for (TVXMLTreeNode* node = tree.GetFirstNode(); node != nullptr; node = node->GetNext())
      if (node->Element && node->Element.GetAttribute("key") == "BAL") bal = node;
    ASSERT_NE(bal, nullptr);
    window.VXMLTreeList1->expandAll();
    tree.SetFocusedNode(bal);
    EXPECT_TRUE(window.text->isEnabled());
    // Focusing the page fills the editor with a template whose form id is the page key.
    EXPECT_NE(window.text->toPlainText().toStdString().find("<form id=\"BAL\">"), std::string::npos);
    window.text->setPlainText("<model id=\"BAL\"><form id=\"balance\"><table id=\"1\"/></form></model>");
    SaveScreen(window, "xml-import-settings");
    std::vector<std::string> opened;
    // Replacing OpenDocument lets the link click be recorded instead of opening the guide.
    window.Model().OpenDocument = [&opened](const std::string& file) { opened.push_back(file); };
    QTest::mouseClick(window.LinkLabel1, Qt::LeftButton);
    EXPECT_EQ(opened, std::vector<std::string>{TAdjustXMLImportFrm::GuideFileName()});
  });
  // Returns only after the window closes, and the closing writes the open template through the
  // place.
  window.Execute(menu.DocumentElement());
  EXPECT_TRUE(ran);
  // Closing keeps the words of the template left open.
  EXPECT_NE(place.Storage.find("<form id=\"balance\">"), std::string::npos) << place.Storage;
  std::filesystem::remove_all(config);
}

// Execute fails on the placement write, yet the edited template must already be in storage by
// then.
TEST(XMLImportSettingsWindow, TheTemplatesAreStoredWhenThePlacementCannotBe) {
  // A settings folder that is a file takes no window placement.
  const std::filesystem::path blocked = std::filesystem::temp_directory_path() / "tarq-xmlimport-blocked";
  // A file, not a folder, so nothing can be created under it.
  std::ofstream(blocked.string()) << "";
  setenv("XDG_CONFIG_HOME", blocked.c_str(), 1);
  TXmlDocument menu;
  menu.LoadXML("<set><menu><form key=\"BAL\" xmlm=\"forms/bal.xmlm\" caption=\"Баланс\"/></menu></set>");
  TMemoryPlace place;
  TAdjustXMLImportFrmView window(place, "demo");
  WhenShown(window, [&] {
    TVXMLTreeList& tree = window.VXMLTreeList1->Model();
    // Here the menu holds the form directly, so the first node is the one to edit.
    tree.SetFocusedNode(tree.GetFirstNode());
    window.text->setPlainText("<model id=\"BAL\"><form id=\"balance\"><table id=\"1\"/></form></model>");
  });
  // The failure reaches the caller as Exception, after the template text was written.
  EXPECT_THROW(window.Execute(menu.DocumentElement()), Exception);
  EXPECT_NE(place.Storage.find("<form id=\"balance\">"), std::string::npos) << place.Storage;
  std::filesystem::remove(blocked);
}

}  // namespace
}  // namespace tarq
