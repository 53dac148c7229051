// The validation parameters window on the offscreen platform, over the real
// XBRL runtime and the demo data: what the user chooses in its controls and
// its exclusion dialog reaches the runtime's validation job exactly, the run
// fills the protocol window, and the stored protocol opens in it again.
#include "editor/validation/qt/validationparamswindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "browser/web/webbrowserex.h"
#include "editor/validation/qt/protocolwindow.h"
#include "editor/validation/qt/validationwindow.h"
#include "platform/settingsstore.h"
#include "runtime/messagehook.h"
#include "tests/editor/qt/whenmodal.h"
#include "tests/editor/validationenv.h"

namespace tarq {
namespace {

using namespace std::chrono_literals;

bool HasInk(const QImage& image) {
  for (int y = 0; y < image.height(); y += 4)
    for (int x = 0; x < image.width(); x += 4)
      if (qGray(image.pixel(x, y)) < 128) return true;
  return false;
}

// Waits until inked (the page of a browser control paints later than its
// window), then saves the whole window.
void Shoot(QWidget& widget, const char* name, QWidget* inked = nullptr) {
  if (inked == nullptr) inked = &widget;
  bool ink = false;
  for (int i = 0; i < 600 && !ink; ++i) {
    ink = HasInk(inked->grab().toImage());
    if (!ink) QTest::qWait(50);
  }
  EXPECT_TRUE(ink);
  const QImage shot = widget.grab().toImage();
  QDir().mkpath(QString(TARQ_BINARY_DIR) + "/screens");
  EXPECT_TRUE(shot.save(QString(TARQ_BINARY_DIR) + "/screens/" + name + ".png"));
}

// Waits, 30 s at most, until the page has put out a frame of what its
// document holds now, and its window has taken it: a grab shows the last
// frame the page put out, which may be of the document as it was.
void AwaitPaintedFrame(TWebBrowserEx& page) {
  page.EvaluateScript(
      "window.__shotFrame=0;requestAnimationFrame(function(){requestAnimationFrame(function(){"
      "window.__shotFrame=1;});});");
  EXPECT_TRUE(QTest::qWaitFor([&] { return page.EvaluateScript("window.__shotFrame===1").toBool(); }, 30000));
  // The frame reaches the window after the page has drawn it: taken once
  // two grabs a moment apart show the same.
  QImage last = page.grab().toImage();
  for (const QDeadlineTimer deadline(5000); !deadline.hasExpired();) {
    QTest::qWait(100);
    QImage now = page.grab().toImage();
    if (now == last) return;
    last = std::move(now);
  }
}

using test::WhenModal;

class ValidationParamsWindow : public test::ValidationEnvironment {
 protected:
  void SetUp() override {
    ValidationEnvironment::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    window_ = std::make_unique<TxbrlTstWindow>(*facade_);
    window_->Model().ProtocolPath = configuration_->GetProtocolFileName();
    window_->Model().StartRun = [this](const TValidationRequest& request) {
      ShowValidationProtocol(*facade_, request, 20ms);
    };
    ASSERT_TRUE(window_->Model().Prepare());
  }
  void TearDown() override {
    window_.reset();
    delete xbrlHTMLProtocolForm;
    ValidationEnvironment::TearDown();
  }
  std::string ProtocolText() {
    return xbrlHTMLProtocolForm == nullptr ? std::string()
                                           : xbrlHTMLProtocolForm->Model().Document().Body()->InnerText();
  }

  std::unique_ptr<TxbrlTstWindow> window_;
};

TEST_F(ValidationParamsWindow, ItsChoicesReachTheRuntimesJobExactly) {
  TxbrlTstWindow& w = *window_;
  w.resize(820, 560);
  ASSERT_TRUE(w.isVisible());
  ASSERT_EQ(w.roles->count(), 4);
  EXPECT_EQ(w.roles->item(0)->text().toStdString(), kUserFormulasMarker);
  EXPECT_TRUE(w.cbRoleSets->isVisible());
  EXPECT_FALSE(w.checkWWW->isVisible());
  EXPECT_FALSE(w.cbThreads->isVisible());

  // The exclusion list, typed into its dialog.
  WhenModal([&w](QWidget*) {
    QTest::keyClicks(w.Exclusions().Memo(), "DEM_NAME");
    QTest::keyClick(w.Exclusions().Memo(), Qt::Key_Return);
    QTest::keyClicks(w.Exclusions().Memo(), "DEM_PNL_GROSS");
    QTest::mouseClick(w.Exclusions().OkButton(), Qt::LeftButton);
  });
  QTest::mouseClick(w.btnExclude, Qt::LeftButton);
  TStringList section;
  ReadModelSettings(*facade_, kExclusionsSection, section);
  EXPECT_EQ(section.Text(), "DEM_NAME=1\r\nDEM_PNL_GROSS=1\r\n");
  QTest::mouseClick(w.cbUseExclusions, Qt::LeftButton);
  EXPECT_TRUE(w.Model().cbUseExclusions);
  EXPECT_TRUE(w.cbUseExclusions->font().bold());

  w.roles->item(1)->setCheckState(Qt::Checked);
  w.roles->item(3)->setCheckState(Qt::Checked);
  w.cbAmount->setCurrentIndex(4);
  w.cbTimeout->setCurrentIndex(6);
  // "t" anywhere in the window offers the threads.
  QTest::keyClick(w.roles, Qt::Key_T);
  ASSERT_TRUE(w.cbThreads->isVisible());
  w.cbThreads->setCurrentIndex(3);
  Shoot(w, "validation_params");

  QTest::mouseClick(w.btnRun, Qt::LeftButton);
  const std::vector<test::TRunTestsRequest> requests = Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Selection,
            "Бухгалтерский баланс\r\nРасшифровка дебиторской задолженности\r\n^4_threads\r\n"
            "^DEM_NAME\r\n^DEM_PNL_GROSS");
  EXPECT_EQ(requests[0].Violations, 1);
  EXPECT_EQ(requests[0].Seconds, 60);
  EXPECT_EQ(requests[0].Library, "demo.lib");
  EXPECT_EQ(requests[0].Place, configuration_->GetDataFileName());

  ASSERT_NE(xbrlHTMLProtocolForm, nullptr);
  TxbrlHTMLProtocolForm& protocol = xbrlHTMLProtocolForm->Model();
  EXPECT_TRUE(protocol.Idle);
  EXPECT_EQ(protocol.ViolationsTotal, 2);
  const std::string text = ProtocolText();
  EXPECT_NE(text.find("Внимание! На форме \"Логический контроль XBRL. Параметры\" исключены из проверки "
                      "соотношения:[DEM_NAME, DEM_PNL_GROSS]"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("DEM_BAL_EQUITY_ROLL; Срабатывание 1"), std::string::npos);
  EXPECT_NE(text.find("DEM_RCV_TOTAL; Срабатывание 1"), std::string::npos);
  EXPECT_TRUE(xbrlHTMLProtocolForm->PageCurrent());
  xbrlHTMLProtocolForm->resize(900, 700);
  EXPECT_TRUE(xbrlHTMLProtocolForm->Protocol()
                  ->EvaluateScript("document.body.textContent.indexOf('DEM_RCV_TOTAL')>=0")
                  .toBool());
  AwaitPaintedFrame(*xbrlHTMLProtocolForm->Protocol());
  Shoot(*xbrlHTMLProtocolForm, "validation_protocol", xbrlHTMLProtocolForm->Protocol());

  // Kept for the next program run.
  w.hide();
  const TSettingsStore store = TSettingsStore::User();
  EXPECT_EQ(store.ReadString(w.Model().SettingsKey(), "cbAmount.ItemIndex"), "4");
  EXPECT_EQ(store.ReadString(w.Model().SettingsKey(), "cbTimeout.ItemIndex"), "6");

  // The stored protocol, shown again in the window.
  w.Model().Prepare();
  EXPECT_TRUE(w.btnShowProtocol->isVisible());
  QTest::mouseClick(w.btnShowProtocol, Qt::LeftButton);
  EXPECT_EQ(Requests().size(), 1u);
  TWebBrowserEx* page = xbrlHTMLProtocolForm->Protocol();
  EXPECT_TRUE(page->url().isLocalFile()) << page->url().toString().toStdString();
  EXPECT_TRUE(page->EvaluateScript("document.body.textContent.indexOf('DEM_RCV_TOTAL; Срабатывание 1')>=0").toBool());
  EXPECT_EQ(page->EvaluateScript("document.characterSet").toString().toLower().toStdString(), "windows-1251");
  EXPECT_TRUE(protocol.btnBrowser.Enabled);
}

TEST_F(ValidationParamsWindow, TypingOneInTheFileBoxChecksOneAssertionOfThatFile) {
  TxbrlTstWindow& w = *window_;
  const std::string file = folders_ / "outside/report.xbrl";
  ForceDirs(folders_ / "outside");
  testing::WriteFile(file, test::BrokenDemoInstance(configuration_->GetEntityIdentifier()));
  QTest::mouseClick(w.testExternal, Qt::LeftButton);
  ASSERT_TRUE(w.FilenameEdit->isVisible());
  // Set, not typed: the key 1 asks for a single assertion, and a temporary
  // folder's name may hold one.
  w.FilenameEdit->setText(QString::fromStdString(folders_ / "outside/none.xbrl"));
  EXPECT_FALSE(w.btnRun->isEnabled());
  w.FilenameEdit->setText(QString::fromStdString(file));
  EXPECT_TRUE(w.btnRun->isEnabled());

  WhenModal([](QWidget* modal) {
    auto* dialog = qobject_cast<QInputDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle().toStdString(), kSingleAssertionCaption);
    dialog->setTextValue("DEM_RCV_TOTAL");
    dialog->accept();
  });
  QTest::keyClick(w.FilenameEdit, Qt::Key_1);
  const std::vector<test::TRunTestsRequest> requests = Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Selection, "#DEM_RCV_TOTAL");
  EXPECT_NE(requests[0].Place, configuration_->GetDataFileName());
  EXPECT_EQ(w.Model().lSingleAssertionId, "DEM_RCV_TOTAL");
  const std::string text = ProtocolText();
  EXPECT_NE(text.find("Загрузка XBRL-экземпляра, файл: report.xbrl ..."), std::string::npos) << text;
  EXPECT_NE(text.find("DEM_RCV_TOTAL; Срабатывание 1"), std::string::npos);
  EXPECT_EQ(text.find("DEM_BAL_EQUITY_ROLL"), std::string::npos);
}

// The window opens with no check ticked, as designed; a run from there
// (or with only threads and exclusions) checks nothing, so it is not
// started and the user learns where the checks are chosen, never of a
// clean protocol for data that do not balance.
TEST_F(ValidationParamsWindow, ARunWithNoCheckChosenSaysWhereToChooseThemAndRunsNothing) {
  TxbrlTstWindow& w = *window_;
  std::vector<std::string> messages;
  const TMessageHook before =
      SetMessageHook([&messages](void*, const std::string& text, const std::string& caption, unsigned) {
        messages.push_back(caption + "|" + text);
        return kIdOk;
      });
  for (int i = 0; i < w.roles->count(); ++i) EXPECT_EQ(w.roles->item(i)->checkState(), Qt::Unchecked) << i;
  const std::string said = std::string("Информация|") + kNoChecksChosen;

  QTest::mouseClick(w.btnRun, Qt::LeftButton);
  EXPECT_EQ(messages, std::vector<std::string>{said});
  QTest::keyClick(w.roles, Qt::Key_T);
  ASSERT_TRUE(w.cbThreads->isVisible());
  w.cbThreads->setCurrentIndex(3);
  QTest::mouseClick(w.cbUseExclusions, Qt::LeftButton);
  QTest::mouseClick(w.btnRun, Qt::LeftButton);
  EXPECT_EQ(messages, (std::vector<std::string>{said, said}));
  EXPECT_TRUE(Requests().empty());
  EXPECT_EQ(xbrlHTMLProtocolForm, nullptr);

  // One role ticked: it runs, and finds what does not balance.
  w.roles->item(1)->setCheckState(Qt::Checked);
  QTest::mouseClick(w.btnRun, Qt::LeftButton);
  SetMessageHook(before);
  ASSERT_EQ(Requests().size(), 1u);
  EXPECT_EQ(messages.size(), 2u);
  EXPECT_NE(ProtocolText().find("Логический контроль завершен с ошибками"), std::string::npos) << ProtocolText();
}

}  // namespace
}  // namespace tarq
