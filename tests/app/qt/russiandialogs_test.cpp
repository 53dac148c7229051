// Qt's own dialogs as the program shows them once Qt's Russian translations
// are loaded: the standard buttons of a message box and the file dialog
// speak Russian, and a file dialog given no folder starts in the user's
// documents folder. Screenshots go to <build>/screens.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QDate>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/import/qt/importtaskview.h"
#include "app/qt/settingsform.h"
#include "grid/qt/intervaleditorform.h"
#include "platform/qt/qttranslations.h"
#include "printing/qt/pagedialog.h"
#include "runtime/messagehook.h"
#include "tests/app/qt/modalwindow.h"
#include "tests/core/scratchfolder.h"
#include "xmls/qtmessagebox.h"

namespace tarq {
namespace {

using testing::SaveScreen;
using testing::WhenModalShown;

// The texts of the buttons of a dialog, without their shortcut marks.
std::vector<std::string> ButtonTexts(QWidget& dialog) {
  // Collects the labels of every visible button found anywhere under the dialog, with the '&'
  // shortcut marks removed so "&Да" compares as "Да". Hidden buttons and buttons without text are
  // skipped, so a window must be shown first.
  std::vector<std::string> texts;
  for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
    if (!button->isVisible() || button->text().isEmpty()) continue;
    texts.push_back(button->text().remove('&').toStdString());
  }
  return texts;
}

// Matches whole texts only; a label that merely contains the text does not count.
bool Has(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Each test runs with Qt's Russian translations installed, and afterwards the translator is
// removed and the earlier default locale is restored.
class RussianDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    // Taken before the translations are installed, because the last test shows the default locale
    // is Russian once they are.
    oldLocale_ = QLocale();
    translator_ = InstallQtTranslations();
    // If this fails, TearDown still runs and skips the removal because translator_ stays null.
    ASSERT_NE(translator_, nullptr) << "Qt's Russian translations (qt6-translations-l10n) are missing";
  }
  void TearDown() override {
    if (translator_ != nullptr) {
      QCoreApplication::removeTranslator(translator_);
      delete translator_;
    }
    QLocale::setDefault(oldLocale_);
  }
  QTranslator* translator_ = nullptr;
  QLocale oldLocale_;
};

// The callback only records the texts and saves a screenshot; it presses no button, and the box is
// expected to end with kIdCancel.
TEST_F(RussianDialogs, AQuestionOfTheProgramHasRussianButtons) {
  std::vector<std::string> texts;
  WhenModalShown([&texts](QWidget& box) {
    texts = ButtonTexts(box);
    SaveScreen(box, "russian-message-box");
  });
  EXPECT_EQ(ShowQtMessageBox(nullptr, "Сохранить изменения?", "Вопрос",
                             kMbYesNoCancel | kMbIconQuestion),
            kIdCancel);
  EXPECT_TRUE(Has(texts, "Да")) << ::testing::PrintToString(texts);
  EXPECT_TRUE(Has(texts, "Нет")) << ::testing::PrintToString(texts);
  EXPECT_TRUE(Has(texts, "Отмена")) << ::testing::PrintToString(texts);
  // None of the untranslated English names may remain.
  EXPECT_FALSE(Has(texts, "Yes") || Has(texts, "No") || Has(texts, "Cancel"));
}

TEST_F(RussianDialogs, AFileDialogSpeaksRussianAndStartsInTheDocumentsFolder) {
  // HOME is pointed at a scratch folder that already has a Documents folder, so the documents
  // folder has a known path to compare against.
  testing::ScratchFolder home;
  std::filesystem::create_directories(home / "Documents");
  // Kept so that the last line can set the working directory back for the tests that follow.
  const QString oldCurrent = QDir::currentPath();
  const testing::EnvGuard homeGuard("HOME", home.Path().c_str());
  const QString documents = UseDocumentsFolder();
  EXPECT_EQ(documents.toStdString(), home / "Documents");

  std::vector<std::string> texts;
  std::vector<std::string> labels;
  std::string folder;
  WhenModalShown([&](QWidget& modal) {
    auto* dialog = qobject_cast<QFileDialog*>(&modal);
    // A failed ASSERT here only leaves the callback, and the file dialog then stays unchecked.
    ASSERT_NE(dialog, nullptr);
    folder = dialog->directory().absolutePath().toStdString();
    texts = ButtonTexts(modal);
    for (QLabel* label : modal.findChildren<QLabel*>())
      if (label->isVisible()) labels.push_back(label->text().remove('&').toStdString());
    SaveScreen(modal, "russian-file-dialog");
  });
  // As the program asks for a file without naming a folder.
  QFileDialog dialog(nullptr, QStringLiteral("Добавить файл"));
  // Forces Qt's own widget dialog, whose labels and buttons come from the loaded translations and
  // can be found as child widgets.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.exec();
  EXPECT_EQ(folder, home / "Documents");
  EXPECT_TRUE(Has(texts, "Открыть")) << ::testing::PrintToString(texts);
  EXPECT_TRUE(Has(texts, "Отмена")) << ::testing::PrintToString(texts);
  EXPECT_TRUE(Has(labels, "Имя файла:")) << ::testing::PrintToString(labels);
  // The untranslated English labels must not appear.
  EXPECT_FALSE(Has(labels, "Look in:") || Has(labels, "File name:")) << ::testing::PrintToString(labels);

  // Restored only on this path; HOME is put back by homeGuard when the test ends.
  QDir::setCurrent(oldCurrent);
}

TEST_F(RussianDialogs, TheProgramsOwnOkAndCancelButtonsAreNamedByTheTranslation) {
  struct Case {
    const char* Name;
    std::function<std::unique_ptr<QWidget>()> Make;
  };
  // Each window is built fresh inside its own case and destroyed when the loop moves on.
  const Case cases[] = {
      {"interval", [] { return std::make_unique<TIntervalEditorForm>(); }},
      {"page", [] { return std::make_unique<TPageDialog>(); }},
      {"import task", [] { return std::make_unique<TimportTaskFrm>(); }},
      {"organisation and period", [] { return std::make_unique<TSelectOgrnPeriodFrm>(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::unique_ptr<QWidget> window = c.Make();
    // Shown first because ButtonTexts ignores invisible buttons.
    window->show();
    const std::vector<std::string> texts = ButtonTexts(*window);
    // "OK" is expected unchanged under the translation, while Cancel must become "Отмена".
    EXPECT_TRUE(Has(texts, "OK")) << ::testing::PrintToString(texts);
    EXPECT_TRUE(Has(texts, "Отмена")) << ::testing::PrintToString(texts);
    EXPECT_FALSE(Has(texts, "Cancel")) << ::testing::PrintToString(texts);
    window->close();
  }
}

// Depends on SetUp having made Russian the default locale.
TEST_F(RussianDialogs, DatesAndTheFileDialogsTypesFollowTheRussianLocale) {
  EXPECT_EQ(QLocale().language(), QLocale::Russian);
  EXPECT_EQ(QLocale().monthName(1, QLocale::LongFormat), QStringLiteral("января"));
  // Only a part is checked, because the full long format adds more than the month.
  EXPECT_EQ(
      QLocale().toString(QDate(2025, 3, 31), QLocale::LongFormat).contains(QStringLiteral("марта")),
      true);
  // The type column of the file dialog.
  EXPECT_EQ(QAbstractFileIconProvider().type(QFileInfo(QDir::tempPath())), QStringLiteral("Папка"));
}

}  // namespace
}  // namespace tarq
