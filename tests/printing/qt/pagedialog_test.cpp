/*
 * Drives TPageDialog through its widgets. Loading a setup and saving it gives the same setup back.
 * The mirror check box renames the margin labels. Edits in the spin boxes, the combo box and the
 * first-page edit reach Save. ExecutePageDialog changes the setup only when the dialog is
 * accepted.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "printing/qt/pagedialog.h"

namespace tarq {
namespace {

TEST(PageDialogTest, EditsTheSetupAndShowsTheSketch) {
  TPageDialog dialog;
  const TPageSetup start{20, 5, 5, 5, false, 6, 1, true};
  dialog.Load(start);
  EXPECT_EQ(dialog.Save(), start);
  EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Параметры страницы"));
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

  // Turning mirrored margins on renames the left and right labels to outside and inside.
  QTest::mouseClick(dialog.CheckBox1, Qt::LeftButton);
  EXPECT_EQ(dialog.Label1->text(), QString::fromUtf8("Снаружи:"));
  EXPECT_EQ(dialog.Label2->text(), QString::fromUtf8("Изнутри:"));
  dialog.SpinEdit3->setValue(12);
  dialog.ComboBox1->setCurrentIndex(1);
  dialog.Edit1->selectAll();
  // With the old text selected, the typed "x7" replaces it. That is not a number, so FirstPage
  // falls back to 1.
  QTest::keyClicks(dialog.Edit1, "x7");
  const TPageSetup edited = dialog.Save();
  EXPECT_TRUE(edited.Mirror);
  EXPECT_EQ(edited.Top, 12);
  EXPECT_EQ(edited.PageNumbers, 1);
  EXPECT_EQ(edited.FirstPage, 1);  // not a number
  // Margins keep to the dialog's range.
  dialog.SpinEdit1->setValue(70);
  EXPECT_EQ(dialog.Save().Left, kMarginMaxMM);

  const std::string screens = std::string(TARQ_BINARY_DIR) + "/screens";
  std::filesystem::create_directories(screens);
  EXPECT_TRUE(dialog.grab().save(QString::fromStdString(screens + "/pagedialog.png")));
  QTest::mouseClick(dialog.CheckBox1, Qt::LeftButton);
  EXPECT_EQ(dialog.Label1->text(), QString::fromUtf8("Слева:"));
  EXPECT_TRUE(dialog.grab().save(QString::fromStdString(screens + "/pagedialog_single.png")));
}

TEST(PageDialogTest, OkGivesTheNewValuesAndCancelChangesNothing) {
  TPageSetup setup;
  const TPageSetup before = setup;
  // ExecutePageDialog runs the dialog modally. A zero-delay timer reaches it through
  // activeModalWidget once its loop runs. Rejecting makes ExecutePageDialog return false and
  // leaves setup unchanged.
  QTimer::singleShot(0, [] {
    auto* dialog = dynamic_cast<TPageDialog*>(QApplication::activeModalWidget());
    if (dialog) dialog->reject();
  });
  EXPECT_FALSE(ExecutePageDialog(setup));
  EXPECT_EQ(setup, before);

  // Accepting copies the new bottom margin and first page into setup.
  QTimer::singleShot(0, [] {
    auto* dialog = dynamic_cast<TPageDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    dialog->SpinEdit4->setValue(9);
    dialog->Edit1->setText("4");
    dialog->accept();
  });
  EXPECT_TRUE(ExecutePageDialog(setup));
  EXPECT_EQ(setup.Bottom, 9);
  EXPECT_EQ(setup.FirstPage, 4);
}

}  // namespace
}  // namespace tarq
