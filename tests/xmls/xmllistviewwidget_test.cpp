// The XML list in a dialog on the offscreen platform, driven as a user
// drives it: rows added, edited and deleted through the edit dialog and the
// confirmation box with Qt's key and mouse events, the result checked on
// the list and on the element it saves into. Screenshots of the list and of
// the edit dialog go to <build>/screens.
#include "xmls/xmllistviewwidget.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/cmdclient.h"
#include "runtime/messagehook.h"
#include "runtime/storecutshort.h"
#include "tests/xmls/widgetdriver.h"
#include "tests/xmls/xmlroot.h"
#include "xmls/qtmessagebox.h"
#include "xmls/xmlcontrols.h"
#include "xmls/xmllisteditform.h"

namespace tarq {
namespace {

using test::DialogButton;
using test::SaveScreen;
using test::WhenModal;

// An edit dialog of an import source as the dialogs of the program build
// them: bound controls in a form layout, OK and Cancel.
class TSourceForm : public TXMLListEditForm {
 public:
  TSourceForm() {
    setWindowTitle("Источник данных");
    auto* form = new QFormLayout;
    file = new TXMLEdit;
    file->SetXMLAttribute("file");
    form->addRow("Файл:", file);
    kind = new TXMLComboBox;
    kind->SetXMLAttribute("kind");
    kind->SetItems({"xls=Книга Excel", "xml=Документ XML"});
    form->addRow("Формат:", kind);
    enabled = new TXMLCheckBox;
    enabled->setText("Загружать при открытии");
    enabled->SetXMLAttribute("on");
    enabled->SetCheckValue("1");
    form->addRow(enabled);
    test::LayOutEditDialog(this, form, 420);
  }
  TXMLEdit* file;
  TXMLComboBox* kind;
  TXMLCheckBox* enabled;
};

// A dialog holding the list and its three buttons.
struct TListHost {
  QDialog dialog;
  TXMLListViewWidget* view = new TXMLListViewWidget;
  QPushButton* add = new QPushButton("Добавить");
  QPushButton* edit = new QPushButton("Изменить");
  QPushButton* remove = new QPushButton("Удалить");

  TListHost() {
    dialog.setWindowTitle("Источники импорта");
    TXMLListView& list = view->Model();
    list.collectionTag = "sources";
    list.itemTag = "source";
    list.EditFormClass = "TSourceForm";
    list.Columns = {{"", 40, "", "", "", "", {}, stNumber, fpNone},
                    {"Файл", 220, "@file", "", "", "", {}, stString, fpNameExt},
                    {"Формат", 130, "@kind", "", "", "", {"xls=Книга Excel", "xml=Документ XML"},
                     stString, fpNone},
                    {"Загрузка", 80, "@on", "", "да", "нет", {}, stString, fpNone}};
    view->SetCheckboxes(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(edit);
    buttons->addWidget(remove);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(view);
    layout->addLayout(buttons);
    QObject::connect(add, &QPushButton::clicked, view, [this] { view->Model().AddItem(); });
    QObject::connect(edit, &QPushButton::clicked, view, [this] { view->Model().EditSelected(); });
    QObject::connect(remove, &QPushButton::clicked, view,
                     [this] { view->Model().DeleteSelected(); });
    dialog.resize(560, 260);
  }
};

void ClickRow(TXMLListViewWidget* view, int row) {
  const QRect rect = view->visualItemRect(view->topLevelItem(row));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
}

class XMLListViewWidget : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterXMLEditForm("TSourceForm", [] { return std::make_unique<TSourceForm>(); });
  }
  void TearDown() override { RegisterXMLEditForm("TSourceForm", nullptr); }
  test::TQtMessageBoxes boxes_;
};

TEST_F(XMLListViewWidget, AddsEditsAndDeletesRowsThroughItsDialogs) {
  TListHost host;
  int modified = 0;
  host.view->Model().OnModified = [&](TXMLListView&) { ++modified; };
  const TXmlNode root = test::XmlRoot(
      R"(<task><sources><note/><source file="/data/old.xml" kind="xml"/></sources></task>)");
  LoadControlsXML(root, &host.dialog);
  host.dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.dialog));
  TXMLListView& list = host.view->Model();
  ASSERT_EQ(list.Count(), 1);

  // Add: type into the dialog, choose the format, tick, OK.
  WhenModal([](QWidget* modal) {
    auto* form = dynamic_cast<TSourceForm*>(modal);
    ASSERT_NE(form, nullptr);
    QTest::keyClicks(form->file, "c:/reports/balance.xls");
    form->kind->setFocus();
    QTest::keyClick(form->kind, Qt::Key_Down);
    QTest::mouseClick(form->enabled, Qt::LeftButton, {}, QPoint(8, form->enabled->height() / 2));
    SaveScreen(form, "xmllisteditform");
    QTest::mouseClick(DialogButton(form, QDialogButtonBox::Ok), Qt::LeftButton);
  });
  QTest::mouseClick(host.add, Qt::LeftButton);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Item(1).Element().Xml(), R"(<source file="c:/reports/balance.xls" kind="xls" on="1"/>)");
  EXPECT_EQ(host.view->topLevelItem(1)->text(1), "balance.xls");
  EXPECT_EQ(host.view->topLevelItem(1)->text(2), "Книга Excel");
  EXPECT_EQ(host.view->topLevelItem(1)->text(3), "да");
  EXPECT_EQ(modified, 1);

  // Add, then Cancel: no row is left.
  WhenModal([](QWidget* modal) {
    QTest::keyClicks(dynamic_cast<TSourceForm*>(modal)->file, "discarded");
    QTest::keyClick(modal, Qt::Key_Escape);
  });
  QTest::mouseClick(host.add, Qt::LeftButton);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(modified, 1);

  // Edit the first row with the Enter key: the dialog shows what the row holds.
  ClickRow(host.view, 0);
  EXPECT_EQ(list.SelectedIndex(), 0);
  WhenModal([](QWidget* modal) {
    auto* form = dynamic_cast<TSourceForm*>(modal);
    EXPECT_EQ(form->file->text(), "/data/old.xml");
    EXPECT_EQ(form->kind->currentText(), "Документ XML");
    form->file->selectAll();
    QTest::keyClicks(form->file, "/data/new.xml");
    QTest::keyClick(form->file, Qt::Key_Return);  // the default button: OK
  });
  QTest::keyClick(host.view, Qt::Key_Return);
  EXPECT_TRUE(host.dialog.isVisible());  // the Enter key edited; it did not close the host
  EXPECT_EQ(list.Item(0).Element().GetAttribute("file"), "/data/new.xml");
  EXPECT_EQ(host.view->topLevelItem(0)->text(1), "new.xml");
  EXPECT_EQ(modified, 2);

  // A double click edits too; Cancel changes nothing.
  WhenModal([](QWidget* modal) {
    QTest::keyClicks(dynamic_cast<TSourceForm*>(modal)->file, "-changed");
    QTest::mouseClick(DialogButton(modal, QDialogButtonBox::Cancel), Qt::LeftButton);
  });
  const QRect second = host.view->visualItemRect(host.view->topLevelItem(1));
  QTest::mouseDClick(host.view->viewport(), Qt::LeftButton, {}, second.center());
  EXPECT_EQ(list.SelectedIndex(), 1);
  EXPECT_EQ(list.Item(1).Element().GetAttribute("file"), "c:/reports/balance.xls");
  EXPECT_EQ(modified, 2);

  SaveScreen(&host.dialog, "xmllistview");

  // Delete asks first: Cancel keeps the row, OK removes it.
  std::vector<std::string> questions;
  test::AnswerQuestion(questions, QMessageBox::Cancel);
  QTest::mouseClick(host.remove, Qt::LeftButton);
  EXPECT_EQ(list.Count(), 2);
  test::AnswerQuestion(questions, QMessageBox::Ok);
  QTest::mouseClick(host.remove, Qt::LeftButton);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(questions, std::vector<std::string>(
                           2, "Подтверждение|Выбранный элемент будет удален. Продолжить?"));
  EXPECT_EQ(modified, 3);
  EXPECT_EQ(host.view->topLevelItemCount(), 1);

  // The row's check box belongs to the row; the element is written on save.
  host.view->topLevelItem(0)->setCheckState(0, Qt::Checked);
  EXPECT_TRUE(list.Item(0).Checked());
  SaveControlsXML(root, &host.dialog);
  EXPECT_EQ(root.Xml(),
            R"(<task><sources><note/><source file="/data/new.xml" kind="xml"/></sources></task>)");
}

TEST_F(XMLListViewWidget, HeaderClicksSortAndTheListIsNotEditedInPlace) {
  TListHost host;
  host.view->LoadXML(test::XmlRoot(
      R"(<r><sources><source file="b.xml"/><source file="A.xml"/><source file="c.xml"/></sources></r>)"));
  host.dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.dialog));
  ClickRow(host.view, 0);
  const QHeaderView* header = host.view->header();
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
  EXPECT_EQ(host.view->topLevelItem(0)->text(1), "A.xml");
  EXPECT_EQ(host.view->topLevelItem(2)->text(1), "c.xml");
  // The selection went with its row.
  EXPECT_EQ(host.view->Model().Selected()->Element().GetAttribute("file"), "b.xml");
  EXPECT_EQ(host.view->currentItem()->text(1), "b.xml");
  EXPECT_EQ(host.view->editTriggers(), QAbstractItemView::NoEditTriggers);
}

// A bound object of the form that is no widget (a saver, for one).
class TBoundRecorder : public QObject, public IXMLBoundControl {
 public:
  explicit TBoundRecorder(QObject* owner, std::vector<std::string>& log) : QObject(owner), log_(log) {}
  void LoadXML(const TXmlNode& node) override { log_.push_back("load " + node.Name()); }
  void SaveXML(const TXmlNode& node) override { log_.push_back("save " + node.Name()); }

 private:
  std::vector<std::string>& log_;
};

class TLoggingForm : public TSourceForm {
 public:
  explicit TLoggingForm(std::vector<std::string>& log) : log_(log) {
    new TBoundRecorder(this, log);
  }
  void LoadXML(const TXmlNode& node, const std::string& data) override {
    log_.push_back("data " + data);
    TSourceForm::LoadXML(node, data);
    log_.push_back("file " + StdText(file->text()));
  }

 private:
  std::vector<std::string>& log_;
};

TEST_F(XMLListViewWidget, AnEditedNodeIsWrittenOnOkOnly) {
  std::vector<std::string> log;
  const TXmlNode node = test::XmlRoot(R"(<source file="a.xml"/>)");
  for (const bool ok : {false, true}) {
    TLoggingForm form(log);
    WhenModal([ok](QWidget* modal) {
      QTest::keyClicks(dynamic_cast<TSourceForm*>(modal)->file, "-2");
      QTest::keyClick(modal, ok ? Qt::Key_Return : Qt::Key_Escape);
    });
    EXPECT_EQ(form.EditNode(node, "@file"), ok);
  }
  EXPECT_EQ(node.GetAttribute("file"), "a.xml-2");
  EXPECT_EQ(log, (std::vector<std::string>{"data @file", "load source", "file a.xml", "data @file",
                                           "load source", "file a.xml", "save source"}));
}

}  // namespace
}  // namespace tarq

namespace tarq {
namespace {

// What a window's command raised, as the common handler shows it: a store
// that refused the command is said in Russian with what was not done where
// the window names it, and stays silent where it does not (a window that
// says it its own way); other errors show their own text, and the user's
// own stop says nothing.
TEST(ShowExceptionMessage, AStoreThatRefusedTheCommandIsSaidWhereTheWindowNamesWhatWasNotDone) {
  const std::string busy = std::string("\r\n") + kBusyDatabaseText;
  const std::string notDone = "запись списка";
  const std::string said = std::string("Операция прервана: хранилище данных занято другим процессом.\r\n") +
                           "Не выполнено: запись списка\r\n" + kCutShortRetry + "\r\nОтвет хранилища: " +
                           kBusyDatabaseText;
  const std::string unreachable = std::string("Операция прервана: хранилище данных недоступно.\r\n") +
                                  "Не выполнено: запись списка\r\n" + kCutShortRetry +
                                  "\r\nОтвет хранилища: 10.0.0.1:6603 Connection refused";
  struct TCase {
    const char* road;
    std::function<void()> raise;
    std::string notDone;
    std::vector<std::string> shown;
  };
  const TCase cases[] = {
      {"busy, named", [&] { throw ERuntimeAbort(busy); }, notDone, {said}},
      {"busy, not named", [&] { throw ERuntimeAbort(busy); }, "", {}},
      {"out of reach, named", [] { throw EServerUnreachable("10.0.0.1:6603 Connection refused"); }, notDone,
       {unreachable}},
      {"out of reach, not named",
       [] { throw EServerUnreachable("10.0.0.1:6603 Connection refused"); },
       "",
       {"10.0.0.1:6603 Connection refused"}},
      {"another error", [] { throw Exception("Файл поврежден"); }, notDone, {"Файл поврежден"}},
      {"the user stopped the program", [] { throw ERuntimeAbort("Сбой"); }, notDone, {}},
  };
  for (const TCase& run : cases) {
    SCOPED_TRACE(run.road);
    std::vector<std::string> shown;
    const TMessageHook old = SetMessageHook([&](void*, const std::string& text, const std::string&, unsigned flags) {
      EXPECT_EQ(flags, kMbOk | kMbIconError);
      shown.push_back(text);
      return kIdOk;
    });
    RunShowingErrors(nullptr, run.raise, run.notDone);
    SetMessageHook(old);
    EXPECT_EQ(shown, run.shown);
  }
}

}  // namespace
}  // namespace tarq
