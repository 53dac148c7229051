// The find dialog on the offscreen platform: a search typed and found, the
// report cells highlighted, the any-of mode with its split buttons, and the
// options kept in the user's store when the dialog closes. Screenshots go
// to <build>/screens.
#include "grid/qt/findform.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/settingsstore.h"
#include "tests/grid/reportgrid.h"

namespace tarq {
namespace {

class FindFormWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config = std::filesystem::temp_directory_path() / ("findform_window_" + std::to_string(getpid()));
    std::filesystem::create_directories(config);
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) oldConfig = old;
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);

    grid.SetSize(TPoint{4, 6});
    const char* texts[] = {"Выручка", "Итого по разделу", "Расходы", "итого", "Прочее", "ИТОГО"};
    for (int row = 1; row <= 6; ++row) grid.Put(TRect{1, row, 2, row}, texts[row - 1]);
    form = &TFindForm::Instance();
  }
  // The opener's routing of the search's notices.
  TFindFormModel::TMessage Record() {
    return [this](const std::string& text, const std::string& caption, unsigned) {
      messages.push_back(caption + "|" + text);
    };
  }
  void TearDown() override {
    form->hide();
    form->Model().Grid = nullptr;
    form->Model().Message = nullptr;
    if (oldConfig.empty())
      ::unsetenv("XDG_CONFIG_HOME");
    else
      ::setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
    std::filesystem::remove_all(config);
  }

  void Shot(const char* name) {
    QApplication::processEvents();
    QDir().mkpath(QString(TARQ_BINARY_DIR) + "/screens");
    EXPECT_TRUE(form->grab().save(QString(TARQ_BINARY_DIR) + "/screens/" + name));
  }

  // The list mode's 660 pixels, or the screen's work area where that is
  // shorter: the dialog stays on its screen.
  int ListModeHeight() const {
    const int border = form->frameGeometry().height() - form->height();
    return std::min(660, form->screen()->availableGeometry().height() - border);
  }

  std::filesystem::path config;
  std::string oldConfig;
  TTestRepGrid grid;
  TFindForm* form = nullptr;
  std::vector<std::string> messages;
};

TEST_F(FindFormWindowTest, FindsHighlightsAndKeepsItsOptions) {
  ShowFindForm(grid, Record());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  EXPECT_EQ(form->windowTitle().toStdString(), "Поиск");
  EXPECT_EQ(form->height(), 260);
  EXPECT_TRUE(form->rbSearchSingle->isChecked());
  EXPECT_TRUE(form->cbValues->isChecked());
  EXPECT_FALSE(form->mLines->isVisible());

  // QTest types ASCII only.
  form->eText->lineEdit()->insert(QString::fromUtf8("итого"));
  QTest::mouseClick(form->btnFind, Qt::LeftButton);
  EXPECT_EQ(grid.GetSelectionRect(), (TRect{1, 2, 2, 2}));
  EXPECT_EQ(form->btnFind->text().toStdString(), "Найти еще");
  QTest::mouseClick(form->btnFind, Qt::LeftButton);
  EXPECT_EQ(grid.GetSelectionRect(), (TRect{1, 4, 2, 4}));
  Shot("find_form.png");

  // The whole-cell option with case: only the cell written so.
  QTest::mouseClick(form->cbWhole, Qt::LeftButton);
  QTest::mouseClick(form->cbCase, Qt::LeftButton);
  grid.SetSelection(TRect{1, 1, 2, 1}, true);
  QTest::mouseClick(form->btnFind, Qt::LeftButton);
  EXPECT_EQ(grid.GetSelectionRect(), (TRect{1, 4, 2, 4}));
  QTest::mouseClick(form->btnFind, Qt::LeftButton);
  EXPECT_EQ(messages, std::vector<std::string>{"Сообщение|Больше совпадений не найдено"});

  // Highlighting from the top, without case.
  QTest::mouseClick(form->cbWhole, Qt::LeftButton);
  QTest::mouseClick(form->cbCase, Qt::LeftButton);
  grid.SetSelection(TRect{1, 1, 2, 1}, true);
  QTest::mouseClick(form->selBtn, Qt::LeftButton);
  EXPECT_EQ(messages.back(), "Сообщение|Подсвечено клеток: 3");
  EXPECT_TRUE(grid.Cell(1, 2).Highlighted);
  EXPECT_TRUE(grid.Cell(1, 6).Highlighted);
  QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
  EXPECT_FALSE(grid.Cell(1, 2).Highlighted);
  EXPECT_FALSE(grid.Cell(1, 6).Highlighted);

  // Any-of mode: the memo split at commas; the matching line is selected.
  QTest::mouseClick(form->rbSearchAny, Qt::LeftButton);
  EXPECT_EQ(form->height(), ListModeHeight());
  EXPECT_TRUE(form->mLines->isVisible());
  EXPECT_FALSE(form->eText->isVisible());
  form->mLines->setPlainText(QString::fromUtf8(" прочее, расходы "));
  QTest::mouseClick(form->splitComma, Qt::LeftButton);
  EXPECT_EQ(form->mLines->toPlainText().toStdString(), "прочее\nрасходы");
  grid.SetSelection(TRect{1, 1, 2, 1}, true);
  QTest::mouseClick(form->btnFind, Qt::LeftButton);
  EXPECT_EQ(grid.GetSelectionRect(), (TRect{1, 3, 2, 3}));
  EXPECT_EQ(form->mLines->textCursor().selectedText().toStdString(), "расходы");
  Shot("find_form_any.png");

  QTest::mouseClick(form->gDirUp, Qt::LeftButton);
  QTest::mouseClick(form->btnClose, Qt::LeftButton);
  EXPECT_FALSE(form->isVisible());
  TSettingsStore store = TSettingsStore::User();
  EXPECT_EQ(store.ReadString(TFindFormModel::kRegistryKey, "history0"), "итого");
  EXPECT_EQ(store.ReadString(TFindFormModel::kRegistryKey, "gDir.ItemIndex"), "0");
  EXPECT_EQ(store.ReadString(TFindFormModel::kRegistryKey, "cbValues.Checked"), "1");

  // Shown again: single mode, the options and history back from the store.
  form->Model().Direction = TFindFormModel::dirDown;
  form->Model().History.clear();
  ShowFindForm(grid, Record());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  EXPECT_TRUE(form->rbSearchSingle->isChecked());
  EXPECT_EQ(form->height(), 260);
  EXPECT_TRUE(form->gDirUp->isChecked());
  ASSERT_EQ(form->eText->count(), 1);
  EXPECT_EQ(form->eText->itemText(0).toStdString(), "итого");
}

TEST_F(FindFormWindowTest, TheListModeStaysOnTheScreenBelowWhichItWouldGrow) {
  ShowFindForm(grid, Record());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  const QRect area = form->screen()->availableGeometry();
  // Left by the user with its top a third of the way down.
  form->move(area.left() + 200, area.top() + 214);
  QApplication::processEvents();
  ASSERT_EQ(form->frameGeometry().top(), area.top() + 214);

  QTest::mouseClick(form->rbSearchAny, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(form->height(), ListModeHeight());
  EXPECT_TRUE(area.contains(form->frameGeometry())) << form->frameGeometry().top() << "+"
                                                    << form->frameGeometry().height() << " on " << area.height();
  for (QPushButton* button : {form->btnFind, form->selBtn, form->BitBtn1, form->btnClose}) {
    const QRect shown(button->mapToGlobal(QPoint(0, 0)), button->size());
    EXPECT_TRUE(area.contains(shown)) << button->text().toStdString();
  }
  // Not moved sideways.
  EXPECT_EQ(form->frameGeometry().left(), area.left() + 200);
  QDir().mkpath(QString(TARQ_BINARY_DIR) + "/screens");
  EXPECT_TRUE(form->screen()->grabWindow(0).save(QString(TARQ_BINARY_DIR) + "/screens/find_form_list_on_screen.png"));

  // Back to a single string: the short dialog stays where it now is.
  const int top = form->frameGeometry().top();
  QTest::mouseClick(form->rbSearchSingle, Qt::LeftButton);
  EXPECT_EQ(form->height(), 260);
  EXPECT_EQ(form->frameGeometry().top(), top);
}

}  // namespace
}  // namespace tarq
