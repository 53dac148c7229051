// The package window and the model-choice dialog on the offscreen platform,
// driven through their widgets as a user does: certificates chosen through
// the real plug-ins' choosers, the package made, signed and encrypted, and
// the options found again in a new window. Screenshots go to
// <build>/screens.
#include "app/package/qt/preparewindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "platform/settingsstore.h"

#include "app/package/qt/selectmodelsdialog.h"
#include "editor/qt/editordialogs.h"
#include "editor/dialogs/qt/logformview.h"
#include "core/hashtree.h"
#include "tests/app/fakepackagedata.h"
#include "tests/app/packageenv.h"
#include "tests/platform/tempdir.h"
#include "tests/xmls/treeclicks.h"
#include "tests/xmls/widgetdriver.h"
#include "xmls/xmltreelistwidget.h"

namespace tarq {
namespace {

namespace fs = std::filesystem;
using test::ClickCheckBox;
using test::Member;
using test::MemberNames;
using test::Names;
using test::NodeOf;
using test::ReadAll;
using test::SaveScreen;
using test::TFakeData;
using test::TIssued;
using test::WhenModal;
using test::WhenShown;
using test::WriteAll;

// The XBRL file handed to PrepareReportPackage. Its digits match the header the window is expected
// to show: OGRN 1027700000001 and period 31.12.2024.
constexpr char kXbrl[] = "XBRL_1027700000001_20241231.xml";
// The package name. The window is expected to show it in lPacket, with ".enc" added once
// encryption is ticked. The archive inside the package is expected to be named "arch_" plus this
// name.
constexpr char kPackage[] = "1027700000001_20241231.zip";

// The model structure given to TFakeData. It has form FIN with pages BAL and PNL, and form RCV
// with no pages. These four keys are what the choice dialog can tick: CheckedKeys has size 4 with
// everything ticked.
constexpr char kStructure[] = R"(<root><set id="1"><menu>
  <item caption="Годовая бухгалтерская отчетность">
    <form key="FIN" caption="Бухгалтерская отчетность" description="Баланс и отчет о финансовых результатах">
      <page key="BAL" caption="Бухгалтерский баланс"/>
      <page key="PNL" caption="Отчет о финансовых результатах"/>
    </form>
  </item>
  <item caption="Расшифровки">
    <form key="RCV" caption="Расшифровка дебиторской задолженности" description="Дебиторы с суммами и сроками погашения"/>
  </item>
</menu></set></root>)";

// The Russian literals in this source are UTF-8, so each comparison with a widget's QString goes
// through fromUtf8.
QString Q(const char* text) { return QString::fromUtf8(text); }

// A click on a disabled widget would do nothing, so the assertion names the widget by objectName
// instead. Being an ASSERT in a void helper, it returns only from Click, not from the calling
// test.
void Click(QWidget* widget) {
  ASSERT_TRUE(widget->isEnabled()) << widget->objectName().toStdString();
  // The click lands 8 pixels from the left edge, at mid height, where a check box or radio button
  // has its indicator.
  QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(8, widget->height() / 2));
}

// Clicks the link of a link label (its text starts at the left).
void ClickLink(QLabel* label) {
  // The link text begins at the left edge, so x = 20 falls inside it. A click past the end of the
  // text would miss the link.
  QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(20, label->height() / 2));
}

// The certificate chooser the next click opens: picks the entry that holds
// name and confirms.
void ChooseCertificate(const char* name, const char* prompt) {
  // This must be armed before the click that opens the chooser, because the chooser's modal loop
  // blocks the clicking code. The finder accepts only a QInputDialog that is the active modal
  // widget.
  WhenShown([] { return qobject_cast<QInputDialog*>(QApplication::activeModalWidget()); },
            [name, prompt](QWidget* widget) {
              auto* dialog = static_cast<QInputDialog*>(widget);
              EXPECT_EQ(dialog->windowTitle(), Q("Выбор сертификата"));
              EXPECT_EQ(dialog->labelText(), Q(prompt));
              auto* combo = dialog->findChild<QComboBox*>();
              ASSERT_NE(combo, nullptr);
              // MatchContains is used because an entry holds more than the owner's name. With no
              // match findText gives -1, and the ASSERT stops the handler before anything is
              // confirmed.
              const int index = combo->findText(Q(name), Qt::MatchContains);
              ASSERT_GE(index, 0) << name;
              combo->setCurrentIndex(index);
              QTest::mouseClick(test::DialogButton(dialog, QDialogButtonBox::Ok), Qt::LeftButton);
            });
}

// Each test gets its own temporary directory. In it are scratch local data, a package environment
// for adding signers and recipients, a data folder carrying kStructure, and an empty destination
// folder.
class PrepareWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    local_ = std::make_unique<test::TScratchLocalData>(dir_.File("local"));
    // The shared log window, as the program has it.
    InstallEditorDialogViews();
    env_ = std::make_unique<test::TPackageEnvironment>(dir_.File("env"));
    data_.Folder = dir_.File("data");
    data_.Structure.LoadXML(kStructure);
    fs::create_directories(data_.Folder);
    // The destination must exist before the folder dialog is pointed at it and before
    // Names(Dest()) lists it.
    fs::create_directories(Dest());
  }
  // The cached package windows are freed first, while the environment and local data they were
  // made with still exist. The rest is torn down in the reverse of SetUp's order.
  void TearDown() override {
    FreePrepareWindows();
    env_.reset();
    local_.reset();
  }
  // With no argument this is the destination folder itself; with a name it is a file inside that
  // folder.
  std::string Dest(const std::string& name = "") const {
    return dir_.File(name.empty() ? "dest" : "dest/" + name);
  }
  // The model list that SelectPrepareModels reads and writes back, one key per line with CRLF
  // endings.
  std::string ListFile() const { return data_.Folder + "/prepareModels.lst"; }

  test::TempDir dir_;
  std::unique_ptr<test::TScratchLocalData> local_;
  std::unique_ptr<test::TPackageEnvironment> env_;
  TFakeData data_;
  TMHashTree attached_;
};

TEST_F(PrepareWindows, TheModelChoiceTicksFromTheListAndOkWritesItBack) {
  // Only PNL of FIN's two pages is listed, so FIN shows as Mixed while RCV is fully Checked.
  WriteAll(ListFile(), "PNL\r\nRCV\r\n");
  // This is armed before SelectPrepareModels, which blocks in the dialog's modal loop; the handler
  // runs inside that loop.
  WhenModal([](QWidget* modal) {
    auto* dialog = qobject_cast<TselectPrepareModelsDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), Q("Выбор моделей для включения в выходной XBRL-файл"));
    TVXMLTreeList& tree = dialog->Model().Tree();
    EXPECT_EQ(NodeOf(tree, "FIN")->CheckState(), TVCheckState::Mixed);
    EXPECT_EQ(NodeOf(tree, "RCV")->CheckState(), TVCheckState::Checked);
    SaveScreen(dialog, "selectpreparemodels");
    // Ticking BAL completes FIN's pages, which turns the form itself Checked.
    ClickCheckBox(dialog->VXMLTreeList1, NodeOf(tree, "BAL"));
    EXPECT_EQ(NodeOf(tree, "FIN")->CheckState(), TVCheckState::Checked);
    QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
  });
  EXPECT_TRUE(SelectPrepareModels(data_));
  // The written order puts a form's pages before the form itself: BAL, PNL, then FIN, then RCV.
  EXPECT_EQ(ReadAll(ListFile()), "BAL\r\nPNL\r\nFIN\r\nRCV\r\n");

  // Everything ticked and cleared again, then Cancel: the file stays, the
  // cleared ticks stay for the next showing.
  WhenModal([](QWidget* modal) {
    auto* dialog = static_cast<TselectPrepareModelsDialog*>(modal);
    Click(dialog->cbAll);
    // The 4 keys are FIN, BAL, PNL and RCV. The two menu items are not counted.
    EXPECT_EQ(dialog->Model().CheckedKeys().size(), 4u);
    Click(dialog->cbAll);
    EXPECT_TRUE(dialog->Model().CheckedKeys().empty());
    QTest::mouseClick(dialog->BitBtn2, Qt::LeftButton);
  });
  // Cancel returns false and leaves the list file as it was.
  EXPECT_FALSE(SelectPrepareModels(data_));
  EXPECT_EQ(ReadAll(ListFile()), "BAL\r\nPNL\r\nFIN\r\nRCV\r\n");
  WhenModal([](QWidget* modal) {
    auto* dialog = static_cast<TselectPrepareModelsDialog*>(modal);
    // The same dialog is shown again, so the ticks cleared before Cancel are still cleared.
    EXPECT_TRUE(dialog->Model().CheckedKeys().empty());
    QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
  });
  EXPECT_TRUE(SelectPrepareModels(data_));
  // OK with nothing ticked writes an empty file rather than keeping the old list.
  EXPECT_EQ(ReadAll(ListFile()), "");
}

TEST_F(PrepareWindows, ThePackageWindowMakesASignedEncryptedPackageAndKeepsItsOptions) {
  // Serial 1001 is 0x3E9, which the signer label below shows as "03E9".
  env_->AddSigner("Иванов", 1001);
  env_->AddRecipient("Банк", 2001);
  const std::string dest = Dest();
  // dest is captured by value. The handler runs later, inside the modal call to
  // PrepareReportPackage further down.
  WhenModal([this, dest](QWidget* modal) {
    auto* window = qobject_cast<TprepareWindow*>(modal);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), Q("Подготовка отчета к отправке"));
    EXPECT_EQ(window->Panel1->text(), Q("ОГРН: 1027700000001, Отчетный период: 31.12.2024"));
    // The archive name is "arch_" followed by kPackage.
    EXPECT_EQ(window->lArchive->text(), Q("arch_1027700000001_20241231.zip"));
    EXPECT_TRUE(window->rbXBRL->isChecked());
    EXPECT_FALSE(window->gbPacket->isEnabled());
    EXPECT_FALSE(window->btnChooseModels->isEnabled());
    EXPECT_FALSE(window->pSigners->isTabVisible(1));

    // The model choice opens from the window once the scope asks for it.
    Click(window->rbSelectedModels);
    WhenShown([] { return SelectPrepareModelsDialog(); }, [](QWidget* dialog) {
      auto* choice = static_cast<TselectPrepareModelsDialog*>(dialog);
      Click(choice->cbAll);
      QTest::mouseClick(choice->BitBtn1, Qt::LeftButton);
    });
    Click(window->btnChooseModels);
    // Going back to all models disables the choice button again.
    Click(window->rbAllModels);
    EXPECT_FALSE(window->btnChooseModels->isEnabled());

    Click(window->rbPacket);
    EXPECT_TRUE(window->gbPacket->isEnabled());
    // Encryption cannot be ticked until a recipient certificate is chosen.
    EXPECT_FALSE(window->cbEncode->isEnabled());
    EXPECT_FALSE(window->eTimeStampServer[0]->isEnabled());
    // The prompt text tells the signer chooser apart from the recipient chooser armed further
    // down.
    ChooseCertificate("Иванов", "Выберите сертификат подписанта");
    ClickLink(window->lSelectSigner[0]);
    EXPECT_TRUE(window->lSigner[0]->text().startsWith(Q("Номер: 03E9\nВладелец: Иванов")))
        << window->lSigner[0]->text().toStdString();
    ChooseCertificate("Банк", "Выберите сертификат получателя");
    ClickLink(window->lSelectDest[0]);
    EXPECT_TRUE(window->lCryptor[0]->text().contains(Q("Владелец: Банк")));
    EXPECT_TRUE(window->cbEncode->isEnabled());
    EXPECT_EQ(window->lPacket->text(), Q(kPackage));
    // This click ticks the box, so the file the run leaves becomes the encrypted package.
    Click(window->cbEncode);
    // The window names the file the run leaves: the encrypted package.
    EXPECT_EQ(window->lPacket->text(), Q(kPackage) + ".enc");
    // The reopened window further down expects this box unticked.
    Click(window->cbValidate);
    // The destination through the folder dialog.
    WhenShown([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); },
              [dest](QWidget* widget) {
                auto* dialog = static_cast<QFileDialog*>(widget);
                EXPECT_EQ(dialog->windowTitle(), Q("Выберите маршрут к папке для записи"));
                // The chosen directory becomes the dialog's selection. Invoking the accept slot
                // confirms it without any click on the dialog's own buttons.
                dialog->setDirectory(QString::fromStdString(dest));
                QMetaObject::invokeMethod(dialog, "accept");
              });
    QTest::mouseClick(window->eDestDirButton, Qt::LeftButton);
    EXPECT_EQ(window->eDestDir->text().toStdString(), dest);
    SaveScreen(window, "prepareform");
    // The options are stored as they change, not only at the window's close.
    {
      // The store is read while the window is still open, which is what shows the options are
      // saved as they change.
      const TSettingsStore store = TSettingsStore::User();
      // The key comes from the data's prefix. A new window for the same data reads its options
      // under the same key.
      const std::string key = TprepareForm::OptionsKey(window->Model().Data().GetPrefix());
      EXPECT_EQ(store.ReadString(key, "eDestDir.Text"), dest);
      EXPECT_NE(store.ReadString(key, "lSigner1.Caption").find("Иванов"), std::string::npos);
      EXPECT_NE(store.ReadString(key, "lCryptor1.Caption").find("Банк"), std::string::npos);
      // Booleans are stored as the strings "True" and "False".
      EXPECT_EQ(store.ReadString(key, "rbPacket.Checked"), "True");
    }

    // BitBtn1 runs the preparation, which shows the shared log window with the run's steps.
    QTest::mouseClick(window->BitBtn1, Qt::LeftButton);
    TlogFormView* logWindow = LogWindow();
    ASSERT_NE(logWindow, nullptr);
    EXPECT_TRUE(logWindow->isVisible());
    const QString log = logWindow->Log->toPlainText();
    EXPECT_TRUE(log.contains(Q("\tПакет успешно зашифрован.\n"))) << log.toStdString();
    // The log's last line ends with the completion text, with no newline after it.
    EXPECT_TRUE(log.endsWith(Q("\tОперация выполнена."))) << log.toStdString();
    SaveScreen(logWindow, "prepareform-log");
    // BitBtn2 closes the window, which ends the modal PrepareReportPackage call.
    QTest::mouseClick(window->BitBtn2, Qt::LeftButton);
  });
  PrepareReportPackage(data_, kXbrl, kPackage, &attached_);

  // Only the encrypted file is left in the destination; the plain package is not there.
  ASSERT_EQ(Names(Dest()), std::vector<std::string>{std::string(kPackage) + ".enc"});
  const std::string out = dir_.File("package.zip");
  // The recipient's key decrypts the file into a zip holding the archive and its detached
  // signature.
  WriteAll(out, env_->Decrypt(Dest(std::string(kPackage) + ".enc"), "Банк"));
  const std::string arch = std::string("arch_") + kPackage;
  EXPECT_EQ(MemberNames(out), (std::vector<std::string>{arch, arch + ".sig"}));
  // The empty string means the verification reported no error.
  EXPECT_EQ(env_->VerifyDetached(Member(out, arch + ".sig"), Member(out, arch)), "");
  ASSERT_FALSE(env_->Messages.empty());
  EXPECT_EQ(env_->Messages.back().Text, "Операция выполнена. Результат записан в папку:\r\n" + dest);

  // A new window (as after a restart) shows the options and certificates
  // left in the last one.
  FreePrepareWindows();
  WhenModal([dest](QWidget* modal) {
    auto* window = static_cast<TprepareWindow*>(modal);
    EXPECT_TRUE(window->rbPacket->isChecked());
    EXPECT_TRUE(window->gbPacket->isEnabled());
    EXPECT_FALSE(window->cbValidate->isChecked());
    EXPECT_EQ(window->eDestDir->text().toStdString(), dest);
    EXPECT_TRUE(window->lSigner[0]->text().contains(Q("Иванов")));
    EXPECT_TRUE(window->cbEncode->isChecked());
    EXPECT_TRUE(window->cbEncode->isEnabled());
    QTest::mouseClick(window->BitBtn2, Qt::LeftButton);
  });
  // This call only checks the restored state; the window is closed without a run.
  PrepareReportPackage(data_, kXbrl, kPackage, &attached_);
}


// "Закрыть протокол" clicked as the display delivers it, through the log's
// window, so that a window a modal one blocks does not get it.
void CloseLogByItsButton(TlogFormView* logWindow) {
  // The press goes to the log's QWindow at the button's centre, mapped into window coordinates.
  // The event therefore takes the window-system path where modal blocking applies, instead of
  // going straight to the button widget.
  QTest::mouseClick(logWindow->windowHandle(), Qt::LeftButton, {},
                    logWindow->BtnClose->mapTo(logWindow, logWindow->BtnClose->rect().center()));
}

TEST_F(PrepareWindows, TheLogClosesAtOnceWhileThePackageWindowIsOpen) {
  // The log of some earlier work still shows when the package window opens.
  ShowLog(kLogFormCaption, "Прежняя работа", 0);
  TlogFormView* logWindow = LogWindow();
  ASSERT_NE(logWindow, nullptr);
  ASSERT_TRUE(logWindow->isVisible());
  bool ran = false;
  // ran shows the handler reached the run and was not stopped by a failed ASSERT earlier on.
  WhenModal([this, &ran, logWindow](QWidget* modal) {
    auto* window = qobject_cast<TprepareWindow*>(modal);
    ASSERT_NE(window, nullptr);
    // The log is not blocked by the modal package window, so it closes at once.
    CloseLogByItsButton(logWindow);
    EXPECT_FALSE(logWindow->isVisible());

    // The run shows the log again; the user closes it and the package
    // window stays for the next run.
    QTest::keyClicks(window->eDestDir, QString::fromStdString(Dest()));
    QTest::mouseClick(window->BitBtn1, Qt::LeftButton);
    ASSERT_TRUE(logWindow->isVisible());
    EXPECT_TRUE(logWindow->Log->toPlainText().endsWith(Q("\tОперация выполнена.")));
    ran = true;
    CloseLogByItsButton(logWindow);
    EXPECT_FALSE(logWindow->isVisible());
    // Closing the log also empties its text.
    EXPECT_TRUE(logWindow->Log->toPlainText().isEmpty());
    EXPECT_TRUE(window->isVisible());
    QTest::mouseClick(window->BitBtn2, Qt::LeftButton);
  });
  PrepareReportPackage(data_, kXbrl, kPackage, &attached_);
  EXPECT_TRUE(ran);
  // With the default XBRL scope, the run copies only the XBRL file into the destination and makes
  // no package.
  EXPECT_EQ(Names(Dest()), std::vector<std::string>{kXbrl});
}

}  // namespace
}  // namespace tarq
