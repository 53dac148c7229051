// The data operations window's backups page driven through its widgets,
// with the real runtime behind the façade.
#include "app/qt/dataform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/dataoptions.h"
#include "app/services/qt/supportpageview.h"
#include "app/qt/transferpageview.h"
#include "platform/settingsstore.h"
#include "runtime/cmdclient.h"
#include "runtime/messagehook.h"
#include "runtime/storecutshort.h"
#include "tests/app/qt/modalwindow.h"
#include "tests/app/shellfixture.h"
#include "tests/core/scratchfolder.h"
#include "tests/xmls/widgetdriver.h"

namespace tarq {
namespace {

using namespace testing;

using DataFormTest = ShellEndToEnd;

// A command of the window's pages that the store refused (its data file
// busy, a silent abort of the command) is said in Russian, with the
// store's own text; the user's stop says nothing; other errors show their
// own text.
TEST(RunDataCommand, AStoreThatRefusedTheCommandIsSaidAndAStopIsNot) {
  // The abort's text is the store's busy text after a line break, and the busy case expects that
  // same text again at the end of its message, after "Ответ хранилища: ".
  const std::string busy = std::string("\r\n") + kBusyDatabaseText;
  // The road names the case in the trace, raise throws the error under test, and shown lists each
  // expected message as caption|text; an empty list means nothing may be shown.
  struct TCase {
    const char* road;
    std::function<void()> raise;
    std::vector<std::string> shown;
  };
  const TCase cases[] = {
      {"busy",
       [&] { throw ERuntimeAbort(busy); },
       {std::string("Ошибка|Операция прервана: хранилище данных занято другим процессом.\r\nНе выполнено: ") +
        kCommandNotDone + "\r\n" + kCutShortRetry + "\r\nОтвет хранилища: " + kBusyDatabaseText}},
      {"stopped", [] { throw EAbort(); }, {}},
      {"another error", [] { throw Exception("Нет файла"); }, {"Ошибка|Нет файла"}},
  };
  for (const TCase& run : cases) {
    SCOPED_TRACE(run.road);
    std::vector<std::string> shown;
    // The hook stands in for message boxes: it records each as caption|text and answers OK so no
    // box waits for a user. The old hook is put back before the check, so the hook never outlives
    // the shown vector it captures.
    const TMessageHook old = SetMessageHook([&](void*, const std::string& text, const std::string& caption, unsigned) {
      shown.push_back(caption + "|" + text);
      return kIdOk;
    });
    // No owner window is given; whatever raise throws must end inside RunDataCommand, since the
    // loop goes on to the check and the next case.
    RunDataCommand(nullptr, run.raise);
    SetMessageHook(old);
    EXPECT_EQ(shown, run.shown);
  }
}

TEST_F(DataFormTest, BackupMadeAndRestoredThroughTheWindow) {
  // The quarter's contents before any backup; the last check compares the contents after the
  // restore with them, after the quarter is overwritten below.
  const std::string backedUp = Contents(local_, kQuarter);
  TfrmData window(Structure());
  bool ran = false;
  // The steps run once the window is shown, inside Execute below; ran proves they ran at all.
  WhenShown(window, [&] {
    ran = true;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Операции с данными"));
    // The first opening shows the first page, the support page.
    EXPECT_EQ(window.Pages->tabText(window.Pages->currentIndex()), QStringLiteral("Техподдержка"));
    // isVisible is true only for widgets of the current tab, so the backups tab is made current
    // before the visibility checks.
    window.Pages->setCurrentWidget(window.BackupsTab);
    EXPECT_FALSE(window.lLocksServer->isVisible());
    EXPECT_TRUE(window.eExternalDir->isEnabled());
    // The default external folder is the backups folder under the fixture's folders_.
    EXPECT_EQ(window.eExternalDir->text().toStdString(), folders_ / "backups");
    EXPECT_EQ(window.backupPeriod->currentText(),
              QStringLiteral("Не чаще чем раз в пятнадцать минут"));
    EXPECT_FALSE(window.eLogin->isVisible());

    const int before = window.lbBackups->count();
    // Button1 makes a backup; the list grows by exactly one, and with no row selected yet
    // restoring stays disabled.
    QTest::mouseClick(window.Button1, Qt::LeftButton);
    ASSERT_EQ(window.lbBackups->count(), before + 1);
    EXPECT_FALSE(window.btnRestore->isEnabled());
    // The new backup is taken as the list's last row.
    const int newest = window.lbBackups->count() - 1;
    const std::string name = window.lbBackups->item(newest)->text().toStdString();
    window.lbBackups->setCurrentRow(newest);
    EXPECT_TRUE(window.btnRestore->isEnabled());
    EXPECT_TRUE(window.btnExplore->isEnabled());

    // Other data put under the quarter, so the restore has something to undo.
    Put(local_, kQuarter, InstanceXml("ООО Лютик", "2025-03-31", 999), "eve");
    QTest::mouseClick(window.btnRestore, Qt::LeftButton);
    // messages_ holds the message boxes the fixture caught; the restore names the backup it used.
    EXPECT_EQ(messages_, std::vector<std::string>{
                             "Сообщение|Данные успешно восстановлены из архива\r\n" + name});
    // After a restore the button is disabled until a row is chosen again.
    EXPECT_FALSE(window.btnRestore->isEnabled());

    // A share path asks for its login.
    window.eExternalDir->setText(QStringLiteral("\\\\srv\\backups"));
    EXPECT_TRUE(window.eLogin->isVisible());
    EXPECT_TRUE(window.ePassword->isVisible());
    EXPECT_EQ(window.ePassword->echoMode(), QLineEdit::Password);
    SaveScreen(window, "data-operations-backups");
    // The close button ends the window, so Execute below returns.
    QTest::mouseClick(window.CloseButton, Qt::LeftButton);
  });
  window.Execute();
  EXPECT_TRUE(ran);
  EXPECT_EQ(Contents(local_, kQuarter), backedUp);
}

TEST_F(DataFormTest, TheSupportPageKeepsItsChoicesAndThePageLastShown) {
  TfrmData window(Structure());
  WhenShown(window, [&] {
    ASSERT_NE(window.SupportPage, nullptr);
    EXPECT_EQ(window.Pages->indexOf(window.SupportPage), 0);
    // The topic box starts with nothing chosen.
    EXPECT_EQ(window.SupportPage->emailTopic->currentIndex(), -1);
    window.SupportPage->cbEmail->setChecked(true);
    window.SupportPage->rbOther->setChecked(true);
    window.SupportPage->eReplyTo->setText(QStringLiteral("ann@example.org"));
    SaveScreen(window, "data-operations-support");
    // The backups tab left current is what the second opening must show again.
    window.Pages->setCurrentWidget(window.BackupsTab);
  });
  window.Execute();

  // The next opening: a page of its own for the data place of the moment,
  // with the choices made before, and the page last shown.
  WhenShown(window, [&] {
    // The window comes back on the page it was left on, not on the first page.
    EXPECT_EQ(window.Pages->currentWidget(), window.BackupsTab);
    ASSERT_NE(window.SupportPage, nullptr);
    EXPECT_EQ(window.Pages->tabText(0), QStringLiteral("Техподдержка"));
    EXPECT_TRUE(window.SupportPage->cbEmail->isChecked());
    EXPECT_TRUE(window.SupportPage->rbOther->isChecked());
    EXPECT_EQ(window.SupportPage->eReplyTo->text(), QStringLiteral("ann@example.org"));
    // A topic never chosen stays unchosen after the reopening.
    EXPECT_EQ(window.SupportPage->emailTopic->currentIndex(), -1);
  });
  window.Execute();
}

// Runs steps on the next file dialog to open, over the window.
void WhenFileDialogShown(std::function<void(QFileDialog&)> steps) {
  // The second lambda picks which modal window the steps apply to: a QFileDialog and nothing else.
  // The cast relies on that.
  WhenModalShown([steps](QWidget& modal) { steps(static_cast<QFileDialog&>(modal)); },
                 [](QWidget& modal) { return qobject_cast<QFileDialog*>(&modal) != nullptr; });
}

TEST_F(DataFormTest, BothFileDialogsOpenWithTheFilterAndInTheFolderLastChosen) {
  // The user's settings store of this test.
  const EnvGuard config("XDG_CONFIG_HOME", (folders_ / "config").c_str());
  const std::string scans = folders_ / "сканы";
  const std::string xbrl = folders_ / "xbrl";
  std::filesystem::create_directories(scans);
  std::filesystem::create_directories(xbrl);
  // One file in each folder, for each dialog to pick by name.
  std::ofstream(scans + "/скан.pdf") << "%PDF";
  std::ofstream(xbrl + "/report.xml") << "<x/>";

  TfrmData window(Structure());
  std::vector<std::string> chosen;
  WhenShown(window, [&] {
    WhenFileDialogShown([&](QFileDialog& dialog) {
      dialog.setDirectory(QString::fromStdString(scans));
      dialog.selectNameFilter(QStringLiteral("PDF-файлы (*.pdf)"));
      test::ChooseFileByName(dialog, QStringLiteral("скан.pdf"));
    });
    // Opens the support page's file dialog; the steps armed above choose the PDF, and it becomes
    // the model's one file.
    window.SupportPage->SpeedButton4Click();
    ASSERT_EQ(window.SupportPage->Model().Files.size(), 1u);
    chosen.push_back(window.SupportPage->Model().Files[0].Path);
    WhenFileDialogShown([&](QFileDialog& dialog) {
      dialog.setDirectory(QString::fromStdString(xbrl));
      dialog.selectNameFilter(QStringLiteral("XML-файлы (*.xml)"));
      test::ChooseFileByName(dialog, QStringLiteral("report.xml"));
    });
    // Opens the transfer page's XBRL dialog and returns the chosen path.
    chosen.push_back(window.TransferTab->ChooseXbrlFile());
    QTest::mouseClick(window.CloseButton, Qt::LeftButton);
  });
  window.Execute();
  EXPECT_EQ(chosen, (std::vector<std::string>{scans + "/скан.pdf", xbrl + "/report.xml"}));
  TDataOptions options;
  ReadDataOptions(TSettingsStore::User(), Structure().GetPrefix(), options);
  // Each dialog's place is saved with its folder under the structure's prefix.
  EXPECT_EQ(options.SupportFiles, (TFileDialogPlace{2, scans}));
  EXPECT_EQ(options.XbrlFiles, (TFileDialogPlace{3, xbrl}));

  // The next opening starts both dialogs there.
  std::vector<std::string> started;
  WhenShown(window, [&] {
    // Each file dialog is armed just before the call that opens it, so each step set meets its own
    // dialog.
    for (const auto& open : std::vector<std::function<void()>>{
             [&] { window.SupportPage->SpeedButton4Click(); },
             [&] { window.TransferTab->ChooseXbrlFile(); }}) {
      WhenFileDialogShown([&](QFileDialog& dialog) {
        started.push_back(dialog.directory().absolutePath().toStdString() + " | " +
                          dialog.selectedNameFilter().toStdString());
        // Rejecting closes the dialog with nothing chosen, after its start folder and filter are
        // recorded.
        dialog.reject();
      });
      open();
    }
  });
  window.Execute();
  EXPECT_EQ(started, (std::vector<std::string>{scans + " | PDF-файлы (*.pdf)", xbrl + " | XML-файлы (*.xml)"}));
}

}  // namespace
}  // namespace tarq
