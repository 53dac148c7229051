// The settings dialog and the copy window driven through their widgets on
// the demo configuration; screenshots go to <build>/screens.
#include "app/qt/settingsform.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/programfile.h"
#include "core/virtfilesystem.h"
#include "platform/qt/qttranslations.h"
#include "platform/qt/qtuitimers.h"
#include "platform/uitimers.h"
#include "runtime/facade.h"
#include "runtime/messagehook.h"
#include "runtime/structure.h"
#include "tests/app/qt/modalwindow.h"
#include "tests/core/slowopener.h"
#include "tests/runtime/clientfolders.h"
#include "tests/runtime/configfolder.h"
#include "tests/runtime/samplereport.h"

namespace tarq {
namespace {

using testing::kOgrn;
using testing::kQuarter;
using testing::SaveScreen;
using testing::WhenShown;

// Each test gets a structure built on the demo configuration, with its data folder under the
// scratch folders, its ОГРН and its quarter set. Every message box is replaced by a hook that
// records "caption|text" in messages_ and answers OK.
class SettingsFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateVirtFileSystem();
    // The previous hook is kept so that TearDown can put it back.
    oldHook_ = SetMessageHook([this](void*, const std::string& text, const std::string& caption,
                                     unsigned) {
      messages_.push_back(caption + "|" + text);
      return kIdOk;
    });
    configuration_ = std::make_unique<TStructure>(
        testing::ConfigurationOptions(testing::DemoFolder(), folders_.Scratch()));
    TStructureHooks hooks;
    // The pause hook is replaced by one that does nothing.
    hooks.Pause = [](int) {};
    configuration_->SetHooks(hooks);
    root_ = folders_ / "data";
    configuration_->SetDataPath(root_);
    configuration_->SetOgrn(kOgrn);
    configuration_->SetPeriodCaption(kQuarter);
  }
  void TearDown() override { SetMessageHook(oldHook_); }

  testing::TClientFolders folders_;
  std::unique_ptr<TStructure> configuration_;
  std::string root_;
  TMessageHook oldHook_;
  std::vector<std::string> messages_;
};

TEST_F(SettingsFormTest, ChoosingTheLockServerThroughTheDialog) {
  std::vector<std::string> checks, copies;
  TSettingsEnvironment environment;
  // Records each root it is asked about and returns an empty string, which the dialog reports as
  // "УСПЕШНО" in the message checked below.
  environment.CheckLockServer = [&](const std::string& root, const std::string&) {
    checks.push_back(root);
    return std::string();
  };
  // Records each move as "old -> new" and reports success, so the dialog goes on to accept the new
  // place.
  environment.ChangeDataPlace = [&](const std::string& oldRoot, const std::string& newRoot) {
    copies.push_back(oldRoot + " -> " + newRoot);
    return true;
  };
  TsettingsFrm dialog(*configuration_, environment);
  bool ran = false;
  // The callback runs once the dialog is on screen inside Execute, and the OK click at its end
  // closes the dialog.
  WhenShown(dialog, [&] {
    ran = true;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Настройка программы"));
    EXPECT_EQ(dialog.OgrnEdit->text(), QString(kOgrn));
    EXPECT_EQ(dialog.PeriodList->currentText(), QString::fromUtf8(kQuarter));
    EXPECT_TRUE(dialog.PeriodList->isVisible());
    EXPECT_FALSE(dialog.PeriodPicker->isVisible());
    EXPECT_TRUE(dialog.NetworkRadio->isChecked());
    EXPECT_TRUE(dialog.FolderEdit->isEnabled());
    EXPECT_FALSE(dialog.AddressEdit->isEnabled());
    EXPECT_FALSE(dialog.ProxyBox->isVisible());

    // Letters typed into the ОГРН do nothing; a pasted text loses them.
    dialog.OgrnEdit->selectAll();
    // Typed letters are dropped as they are typed, so "12a3" becomes "123".
    QTest::keyClicks(dialog.OgrnEdit, "12a3");
    EXPECT_EQ(dialog.OgrnEdit->text(), QStringLiteral("123"));
    // Pasted text loses its letters: "10x27700000001" without the x is "1027700000001", which is
    // kOgrn.
    dialog.OgrnEdit->setText(QStringLiteral("10x27700000001"));
    EXPECT_EQ(dialog.OgrnEdit->text(), QString(kOgrn));

    // The local choice locks the folder field and shows the model's folder in it.
    QTest::mouseClick(dialog.LocalRadio, Qt::LeftButton);
    EXPECT_FALSE(dialog.FolderEdit->isEnabled());
    EXPECT_EQ(dialog.FolderEdit->text().toStdString(), dialog.Model().Folder);
    // The lock server choice enables the address and the check button but not the list button.
    QTest::mouseClick(dialog.LockServerRadio, Qt::LeftButton);
    EXPECT_TRUE(dialog.AddressEdit->isEnabled());
    EXPECT_TRUE(dialog.CheckButton->isEnabled());
    EXPECT_FALSE(dialog.ListButton->isEnabled());
    QTest::keyClicks(dialog.AddressEdit, "srv");
    QTest::mouseClick(dialog.CheckButton, Qt::LeftButton);
    EXPECT_EQ(messages_, std::vector<std::string>{"Информация|УСПЕШНО"});
    SaveScreen(dialog, "settings-dialog");
    QTest::mouseClick(dialog.OkButton, Qt::LeftButton);
  });
  EXPECT_TRUE(dialog.Execute());
  EXPECT_TRUE(ran);
  // Two identical checks are recorded: one from the check button and one more made while the
  // dialog is accepted with OK.
  EXPECT_EQ(checks, (std::vector<std::string>{"\\\\\\srv:6603", "\\\\\\srv:6603"}));
  // The data is moved once, from the old root to the server path built from the typed address.
  EXPECT_EQ(copies, std::vector<std::string>{root_ + " -> \\\\\\srv:6603"});
  EXPECT_EQ(configuration_->DataPath(), "\\\\\\srv:6603");
}

// Lets events through until done holds; the bound only keeps a broken build
// from hanging.
bool PumpUntil(const std::function<bool()>& done) {
  // Polls every 20 ms for at most 120 s and returns the final value of done, so a timeout returns
  // false.
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 120000) QTest::qWait(20);
  return done();
}

TEST_F(SettingsFormTest, AHelpDocumentNothingOpensIsSaidWhenTheOpenerGivesUpHoweverLate) {
  // The program watches its openers on its event loop's timers.
  TQtUiTimers timers;
  // Undone at the end of the test together with the program file name.
  SetUiTimers(&timers);
  // The help document is placed in the folder of the program file name set below, which is where
  // the dialog is expected to look for it.
  const std::string help = folders_ / "program/tarqLocks.doc";
  std::filesystem::create_directories(folders_ / "program");
  std::ofstream(help) << "<html></html>";
  const std::string oldProgram = SetProgramFileName(folders_ / "program/tarqReports");
  // It finds no program only after the test lets it and five seconds more.
  testing::SlowOpener opener(3, 5);
  TsettingsFrm dialog(*configuration_, {});
  WhenShown(dialog, [&] {
    QTest::mouseClick(dialog.LockServerRadio, Qt::LeftButton);
    QTest::mouseClick(dialog.HelpButton, Qt::LeftButton);
    // The click has returned while the opener works: the dialog goes on.
    ASSERT_TRUE(PumpUntil([&] { return !opener.Argument().empty(); }));
    EXPECT_EQ(opener.Argument(), help);
    QTest::mouseClick(dialog.LocalRadio, Qt::LeftButton);
    EXPECT_FALSE(dialog.AddressEdit->isEnabled());
    // Nothing is reported while the opener is still waiting.
    EXPECT_TRUE(messages_.empty());
    opener.OpenGate();
    // The failure message arrives later through the UI timers, after the click that started it has
    // long since returned.
    ASSERT_TRUE(PumpUntil([&] { return !messages_.empty(); }));
    EXPECT_EQ(messages_, std::vector<std::string>{
                             "Ошибка|Не удалось открыть файл: на компьютере нет программы, которая "
                             "открывает такие файлы.\r\nФайл сохранен:\r\n" +
                             help});
  });
  // No OK was pressed, so Execute returns false.
  EXPECT_FALSE(dialog.Execute());
  // The failed opening leaves the help file in place, as the message says.
  EXPECT_TRUE(std::filesystem::exists(help));
  SetProgramFileName(oldProgram);
  SetUiTimers(nullptr);
}

TEST_F(SettingsFormTest, TheButtonsSpeakAsTheLoadedTranslationNamesThem) {
  QTranslator* translator = InstallQtTranslations();
  ASSERT_NE(translator, nullptr) << "Qt's Russian translations (qt6-translations-l10n) are missing";
  const QLocale oldLocale;
  {
    // The dialog lives in this block, so it is destroyed before the translator is removed and
    // deleted.
    TsettingsFrm dialog(*configuration_, {});
    WhenShown(dialog, [&] {
      EXPECT_EQ(dialog.OkButton->text(), QStringLiteral("OK"));
      // Only Cancel changes under the translation; OK keeps its English text.
      EXPECT_EQ(dialog.CancelButton->text(), QStringLiteral("Отмена"));
      SaveScreen(dialog, "settings-dialog-russian");
      QTest::mouseClick(dialog.CancelButton, Qt::LeftButton);
    });
    EXPECT_FALSE(dialog.Execute());
  }
  QCoreApplication::removeTranslator(translator);
  delete translator;
  QLocale::setDefault(oldLocale);
}

// "10277000000011" has 14 digits, which the length rule of 13 or 15 rejects.
TEST_F(SettingsFormTest, WrongOgrnKeepsTheDialogOpen) {
  TsettingsFrm dialog(*configuration_, {});
  WhenShown(dialog, [&] {
    dialog.OgrnEdit->setText(QStringLiteral("10277000000011"));
    QTest::mouseClick(dialog.OkButton, Qt::LeftButton);
    // OK with an invalid ОГРН shows the error and leaves the dialog open.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(messages_, std::vector<std::string>{
                             "Ошибка|Поле ОГРН/ОГРНИП должно быть числовым и иметь длину 13 "
                             "или 15 знаков."});
  });
  EXPECT_FALSE(dialog.Execute());
  // The rejected value never reaches the structure.
  EXPECT_EQ(configuration_->Ogrn(), kOgrn);
}

TEST_F(SettingsFormTest, ListButtonTakesAStoredOrganisationAndPeriod) {
  std::vector<std::string> changed;  // the data files' dates
  // Each stored report is a data.xbrldb file in a root/ОГРН/date/kind folder, and the picker
  // builds its lines from these paths.
  for (const char* file : {"/1027700000001/31.12.2024/annual/data.xbrldb",
                           "/304500116000157/31.03.2025/quarter/data.xbrldb"}) {
    const std::string path = root_ + file;
    // Creates the parent folder: everything before the last '/'.
    QDir().mkpath(QString::fromStdString(path.substr(0, path.rfind('/'))));
    // Opening for writing creates an empty file, and the temporary QFile closes it at the end of
    // the statement.
    QFile(QString::fromStdString(path)).open(QIODevice::WriteOnly);
    // The picker's third column is expected to show each file's modification date in this format.
    changed.push_back(
        QFileInfo(QString::fromStdString(path)).lastModified().date().toString("dd.MM.yyyy").toStdString());
  }
  // Starts on the annual period so that picking the quarter line visibly changes PeriodList.
  configuration_->SetPeriodCaption("2024 год");
  TsettingsFrm dialog(*configuration_, {});
  std::vector<std::string> lines;
  WhenShown(dialog, [&] {
    // Queued before the click that opens the picker, so it fires inside the picker's own modal
    // loop, where the picker is the active modal widget.
    QTimer::singleShot(0, [&] {
      auto* picker = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(picker, nullptr);
      EXPECT_EQ(picker->windowTitle(), QStringLiteral("Выберите  Период и ОГРН из доступных"));
      auto* list = picker->findChild<QTreeWidget*>();
      ASSERT_NE(list, nullptr);
      // Period, ОГРН and date in columns of their own, each wide enough for
      // what it holds.
      ASSERT_EQ(list->columnCount(), 3);
      for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        lines.push_back((item->text(0) + "|" + item->text(1) + "|" + item->text(2)).toStdString());
        // Each column must be at least as wide as the text of this line's cell.
        for (int column = 0; column < 3; ++column)
          EXPECT_GE(list->columnWidth(column), list->fontMetrics().horizontalAdvance(item->text(column)))
              << item->text(column).toStdString();
      }
      SaveScreen(*picker, "select-ogrn-period");
      ASSERT_EQ(list->topLevelItemCount(), 2);
      const QRect rect = list->visualItemRect(list->topLevelItem(1));
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
      // A click followed by a double-click on the second line (the quarter report) picks it;
      // reject only runs if the picker is still open, so the test cannot hang.
      QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
      if (picker->isVisible()) picker->reject();
    });
    QTest::mouseClick(dialog.ListButton, Qt::LeftButton);
    // The picked line's ОГРН and period are copied into the dialog's fields.
    EXPECT_EQ(dialog.OgrnEdit->text(), QStringLiteral("304500116000157"));
    EXPECT_EQ(dialog.PeriodList->currentText(), QString::fromUtf8(kQuarter));
  });
  dialog.Execute();
  // Lines are expected in the order the files were created.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "31.12.2024|1027700000001|" + changed[0]);
  EXPECT_EQ(lines[1], "31.03.2025|304500116000157|" + changed[1]);
}

TEST_F(SettingsFormTest, CopyWindowShowsBothPlacesAndTakesTheMarks) {
  TProxy proxy(*configuration_, false);
  // A move job from the current root to the server path, carrying two old entries and one new one.
  TChangeDataPlace copy(*configuration_, proxy, root_, "\\\\\\srv:6603");
  // Each entry is a period caption, the line shown for it, and its mark.
  copy.OldList = {{"2024 год", "2024 год, данные от 03.02.2025 12:00:00", true},
                  {kQuarter, std::string(kQuarter) + ", данные от 01.04.2025 9:30:00", false}};
  copy.NewList = {{kQuarter, std::string(kQuarter) + ", данные от 02.04.2025 10:00:00", false}};
  TChangeDataPlaceFrm window;
  WhenShown(window, [&] {
    EXPECT_EQ(window.windowTitle(),
              QStringLiteral("Смена настройки местоположения базы данных"));
    EXPECT_EQ(window.OldRootEdit->text().toStdString(), root_);
    EXPECT_TRUE(window.OldRootEdit->isReadOnly());
    ASSERT_EQ(window.OldList->count(), 2);
    ASSERT_EQ(window.NewList->count(), 1);
    EXPECT_EQ(window.OldList->item(0)->checkState(), Qt::Checked);
    // The marks are swapped in the window so the test can see them written back.
    window.OldList->item(1)->setCheckState(Qt::Checked);
    window.OldList->item(0)->setCheckState(Qt::Unchecked);
    SaveScreen(window, "change-data-place");
  });
  // Execute writes the window's marks back into copy.OldList.
  window.Execute(copy);
  EXPECT_FALSE(copy.OldList[0].Checked);
  EXPECT_TRUE(copy.OldList[1].Checked);
}

}  // namespace
}  // namespace tarq
