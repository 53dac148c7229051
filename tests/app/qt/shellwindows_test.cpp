// The event log window and the model picker on the offscreen platform.
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "app/qt/logeventswindow.h"
#include "app/import/qt/selectmodelwindow.h"
#include "platform/stringlist.h"
#include "tests/app/qt/modalwindow.h"
#include "xmls/xmltreelistwidget.h"

namespace tarq {
namespace {

using testing::SaveScreen;

TEST(LogEventsWindow, ShowsTheEventsOfTheChosenKindsAndSpan) {
  TlogEventsFrm model;
  int mask = -1;
  // Records the mask it was asked for and returns two lines whose kind, time and text are
  // separated by tabs, one column per field.
  model.GetLogs = [&](int asked, TStringList& lines, TDateTime) {
    mask = asked;
    lines.Add("Ошибка\t10.03.2025 9:15:00\tФайл базы данных занят другим процессом");
    lines.Add("Предупреждение\t10.03.2025 9:20:00\tРезервная копия не создана");
    return true;
  };
  TlogEventsWindow window(model);
  EXPECT_TRUE(window.ErrorsBox->isChecked());
  EXPECT_EQ(window.Period->currentText().toStdString(), "Сегодня");
  // The list is filled only when ShowButton asks the model.
  EXPECT_EQ(window.List->topLevelItemCount(), 0);  // nothing until asked
  window.show();
  // Errors are already ticked, and adding warnings makes the mask 3, as checked below.
  QTest::mouseClick(window.WarningsBox, Qt::LeftButton);
  // The chosen period index is passed to the model as Span.
  window.Period->setCurrentIndex(4);
  QTest::mouseClick(window.ShowButton, Qt::LeftButton);
  EXPECT_EQ(mask, 3);
  EXPECT_EQ(model.Span, 4);
  ASSERT_EQ(window.List->topLevelItemCount(), 2);
  // The third column holds the text after the second tab.
  EXPECT_EQ(window.List->topLevelItem(1)->text(2).toStdString(), "Резервная копия не создана");
  SaveScreen(window, "event-log");
  QTest::mouseClick(window.CloseButton, Qt::LeftButton);
  EXPECT_FALSE(window.isVisible());
}

TEST(SelectModelWindow, OkOnlyForAModelAndTheKeyComesBack) {
  TXmlDocument doc;
  doc.LoadXML(
      "<set><menu><item caption=\"Отчетность\">"
      "<form key=\"A\" caption=\"Баланс\" description=\"Форма 1\" xmlm=\"a.xmlm\" "
      "xmlm_import=\"a_imp.xmlm\"/>"
      "<form key=\"P\" caption=\"Прибыль\" xmlm=\"p.xmlm\"/>"
      "</item></menu></set>");
  TselectModelWindow window;
  std::string key;
  bool checked = false;
  // Fires inside Execute's loop, once the window is running.
  QTimer::singleShot(0, [&] {
    // OK stays disabled until a model is focused.
    EXPECT_FALSE(window.OkButton->isEnabled());
    window.Tree->expandAll();
    // The first form under the first menu item: key A with an xmlm_import attribute.
    TVXMLTreeNode* twin = window.Model().Tree().TopLevel(0)->GetChild(0);
    window.Model().Tree().SetFocusedNode(twin);
    EXPECT_TRUE(window.OkButton->isEnabled());
    SaveScreen(window, "select-model");
    checked = true;
    QTest::mouseClick(window.OkButton, Qt::LeftButton);
  });
  EXPECT_TRUE(window.Execute(doc.DocumentElement(), key));
  EXPECT_TRUE(checked);
  // Form A, which has an import model, comes back as "A_imp".
  EXPECT_EQ(key, "A_imp");
  // Cancelled, the key stays as it was.
  std::string other = "kept";
  // Cancel makes Execute return false and leaves the key untouched.
  QTimer::singleShot(0, [&] { QTest::mouseClick(window.CancelButton, Qt::LeftButton); });
  EXPECT_FALSE(window.Execute(doc.DocumentElement(), other));
  EXPECT_EQ(other, "kept");
}

}  // namespace
}  // namespace tarq
