// The page "710-П" and the run window driven through their widgets: the
// options saved, the stand-in module run on the real runtime's data, the
// calculation listed once the window closes.
#include "app/services/qt/riskpageview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <filesystem>

#include "app/dataoptions.h"
#include "app/qt/dataform.h"
#include "app/qt/linklabel.h"
#include "app/qt/vercheckform.h"
#include "platform/settingsstore.h"
#include "platform/qt/qtuitimers.h"
#include "tests/app/qt/modalwindow.h"
#include "tests/app/shellfixture.h"
#include "tests/plugins/packagefiles.h"

namespace tarq {
namespace {

using namespace testing;
namespace fs = std::filesystem;

class RiskPageViewTest : public ShellEndToEnd {
 protected:
  void SetUp() override {
    ShellEndToEnd::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Root ends with a slash, so the paths below are built by plain concatenation.
    risks_.Root = folders_ / "tarqRisks/";
    risks_.Period = risks_.Root + "2025-03-31";
    risks_.ReportDate = "2025-03-31";
    risks_.Command = TARQ_RISKS_STANDIN;
    test::WriteAll(risks_.Root + "tarqRisks", "");
    // The version history whose entry 2.3 from 01.03.2025 appears in verLabel.
    test::WriteAll(risks_.Root + "tarqRisks.qel",
                   "<history><version id=\"2.3\"><date>01.03.2025</date></version></history>");
    // The module's settings template. isLife = false makes rbOtherThenLife the checked option, and
    // precisionYTM fills comboYTM.
    test::WriteAll(risks_.Root + "templates/settings.js",
                   "exports.isLife = false;\nexports.isOvs = false;\nexports.isMed = false;\n"
                   "exports.minLevelForCategory1 = 0.5;\nexports.precisionYTM = 0.000001;\n"
                   "exports.reportDate = '2000-01-01';\nexports.rootDir = 'x';\n");
  }
  void TearDown() override {
    // The run window is freed before the base fixture tears down the runtime it worked on.
    FreeRiskRunWindow();
    ShellEndToEnd::TearDown();
  }

  TQtUiTimers timers_;
  TRiskFolders risks_;
};

TEST_F(RiskPageViewTest, OptionsSavedModuleRunAndCalculationListed) {
  // Qt timers drive the run window. They are unset at the end, before timers_ is destroyed with
  // the fixture.
  SetUiTimers(&timers_);
  TfrmData window(Structure());
  window.Pages->addTab(window.RiskTab, QStringLiteral("710-П"));
  window.Pages->setCurrentWidget(window.RiskTab);
  window.resize(760, 560);
  window.show();
  TRiskPageView& view = *window.RiskTab;
  view.Open(risks_);
  EXPECT_EQ(view.verLabel->text(), QStringLiteral("Версия модуля: 2.3 от 01.03.2025"));
  EXPECT_TRUE(view.rbOtherThenLife->isChecked());
  EXPECT_FALSE(view.btnTarqRisksRun->isEnabled());
  EXPECT_FALSE(view.btnSaveTarqRisks->isVisible());
  EXPECT_EQ(view.comboYTM->currentText(), QStringLiteral("0.000001"));

  // Changing an option shows the save button, and the run stays disabled until the options are
  // saved.
  QTest::mouseClick(view.rbLife, Qt::LeftButton);
  EXPECT_TRUE(view.btnSaveTarqRisks->isVisible());
  // This box becomes calcInterestsRisk in the saved settings.
  view.riskBoxes[2]->setChecked(true);
  view.cat1level->setText(QStringLiteral("1.5"));
  SaveScreen(window, "risk_page");
  QTest::mouseClick(view.btnSaveTarqRisks, Qt::LeftButton);
  EXPECT_TRUE(messages_.empty());
  EXPECT_FALSE(view.btnSaveTarqRisks->isVisible());
  ASSERT_TRUE(view.btnTarqRisksRun->isEnabled());
  // The saved file goes into the period folder with CRLF endings. Changed flags are written as
  // "name= value" and the category level as "name = value", and the checks match these forms
  // exactly.
  const std::string settings = test::ReadAll(risks_.Period + "/settings.js");
  EXPECT_NE(settings.find("exports.isLife= true;\r\n"), std::string::npos) << settings;
  EXPECT_NE(settings.find("exports.calcInterestsRisk= true;\r\n"), std::string::npos);
  EXPECT_NE(settings.find("exports.minLevelForCategory1 = 1.5;\r\n"), std::string::npos);

  QTest::mouseClick(view.btnTarqRisksRun, Qt::LeftButton);
  TtarqRisksFrm* run = RiskRunWindow();
  ASSERT_NE(run, nullptr);
  EXPECT_TRUE(run->isVisible());
  // The run gets at most 60 seconds; qWait processes events so the run can progress meanwhile.
  QElapsedTimer bound;
  bound.start();
  while (run->Model().Running() && bound.elapsed() < 60000) QTest::qWait(20);
  ASSERT_FALSE(run->Model().Running()) << run->logMemo->toPlainText().toStdString();
  const QString log = run->logMemo->toPlainText();
  EXPECT_TRUE(log.contains(QStringLiteral("Валидация завершена без ошибок"))) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("Операция завершена: ")));
  // The module was given the current data written by the runtime.
  const std::string data = test::ReadAll(risks_.Period + "/data/data.xbrl");
  EXPECT_NE(data.find("ООО Ромашка"), std::string::npos);
  SaveScreen(*run, "risk_run_window");

  // The calculation is listed only once the run window closes.
  EXPECT_EQ(view.listTarqRisksProtocols->count(), 0);
  QTest::mouseClick(run->BitBtn1, Qt::LeftButton);
  EXPECT_FALSE(run->isVisible());
  ASSERT_EQ(view.listTarqRisksProtocols->count(), 1);
  view.listTarqRisksProtocols->setCurrentRow(0);
  EXPECT_TRUE(view.btnTarqRisksLoad->isEnabled());
  EXPECT_TRUE(view.btnTarqRisksDelete->isEnabled());
  SaveScreen(window, "risk_page_calculation");

  // Without a transfer into the models the program says so.
  QTest::mouseClick(view.btnTarqRisksLoad, Qt::LeftButton);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("еще не встроен"), std::string::npos);
  std::string loaded;
  // The transfer is replaced to capture the file it gets, and the earlier one is restored right
  // after.
  const TTransferDataToModels before =
      SetTransferDataToModels([&](const TStringList* models, const std::string& file,
                                  const std::string& period, int mode) {
        EXPECT_EQ(models, nullptr);
        EXPECT_EQ(period, "");
        EXPECT_EQ(mode, 0);
        loaded = file;
      });
  QTest::mouseClick(view.btnTarqRisksLoad, Qt::LeftButton);
  SetTransferDataToModels(before);
  // The loaded file is an .xbrl result from the period's results folder.
  EXPECT_EQ(fs::path(loaded).parent_path(), fs::path(risks_.Period) / "results");
  EXPECT_EQ(fs::path(loaded).extension(), ".xbrl");
  EXPECT_TRUE(fs::exists(loaded));
  window.hide();
  SetUiTimers(nullptr);
}

// Returns the first visible version-check dialog among the window's child dialogs, or nullptr when
// none is shown.
TVerCheckForm* ShownVersionCheck(QWidget& window) {
  for (QDialog* dialog : window.findChildren<QDialog*>())
    if (auto* found = dynamic_cast<TVerCheckForm*>(dialog); found && found->isVisible()) return found;
  return nullptr;
}

TEST_F(RiskPageViewTest, UpdatesAreCheckedOnDemandAndAtEveryVisitWhenChosen) {
  TfrmData window(Structure());
  window.Pages->addTab(window.RiskTab, QStringLiteral("710-П"));
  window.resize(760, 560);
  window.show();
  TRiskPageView& view = *window.RiskTab;

  // No update server in the module's settings: the link says so.
  view.Open(risks_);
  // The handler is called directly here; further down the same check is reached by a click on the
  // link.
  view.LinkLabel1Click();
  EXPECT_EQ(messages_, std::vector<std::string>{
                           "Ошибка|Не задан адрес сервера обновлений модуля расчета рисков"});
  EXPECT_EQ(ShownVersionCheck(window), nullptr);

  // The maker's server publishes a newer version than the installed 2.3.
  risks_.UpdateServer = folders_ / "maker/";
  test::WriteAll(risks_.UpdateServer + "files/tarqRisks/tarqRisks.qel",
                 "<history><version id=\"2.3\"><date>01.03.2025</date></version>"
                 "<version id=\"2.4\"><date>01.04.2025</date><features>Риск 2</features>"
                 "</version></history>");
  view.Open(risks_);
  EXPECT_EQ(view.tarqRisksVersions.URL, folders_ / "maker/files/tarqRisks/tarqRisks.qel");
  EXPECT_EQ(view.tarqRisksVersions.DownloadURL,
            folders_ / "maker/files/tarqRisks/tarqRisksSetup.exe");
  QTest::mouseClick(view.LinkLabel1, Qt::LeftButton);
  TVerCheckForm* check = ShownVersionCheck(window);
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(check->LocalLabel->text(), QStringLiteral("2.3 от 01.03.2025"));
  EXPECT_EQ(check->RemoteLabel->text(), QStringLiteral("2.4 от 01.04.2025"));
  SaveScreen(*check, "risk_page_versions");
  check->close();

  // A visit of the page checks only when chosen.
  window.Pages->setCurrentWidget(window.BackupsTab);
  window.Pages->setCurrentWidget(window.RiskTab);
  EXPECT_EQ(ShownVersionCheck(window), nullptr);
  view.tarqRisksVersions.TestEachTime = true;
  window.Pages->setCurrentWidget(window.BackupsTab);
  window.Pages->setCurrentWidget(window.RiskTab);
  check = ShownVersionCheck(window);
  ASSERT_NE(check, nullptr);
  check->close();
  window.hide();
}

TEST_F(RiskPageViewTest, TheChoiceToCheckAtEveryVisitIsKept) {
  TfrmData window(Structure());
  // The handler runs once the window is shown inside Execute, and sets the flag while the window
  // is up.
  WhenShown(window, [&] {
    EXPECT_FALSE(window.RiskTab->tarqRisksVersions.TestEachTime);
    window.RiskTab->tarqRisksVersions.TestEachTime = true;
  });
  window.Execute();
  TDataOptions options;
  // The choice is read back from the user store under "demo" after the window closes.
  ReadDataOptions(TSettingsStore::User(), "demo", options);
  EXPECT_TRUE(options.RisksTestEachTime);

  TfrmData again(Structure());
  bool kept = false;
  // A second window reads the stored choice back into the page.
  WhenShown(again, [&] { kept = again.RiskTab->tarqRisksVersions.TestEachTime; });
  again.Execute();
  EXPECT_TRUE(kept);
}

}  // namespace
}  // namespace tarq
