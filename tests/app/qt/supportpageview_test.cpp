// The support page driven through its widgets: a topic chosen, the problem
// described, a file added and the request sent into a server folder; a
// screenshot goes to <build>/screens.
#include "app/services/qt/supportpageview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/exceptions.h"
#include "runtime/messagehook.h"
#include "tests/app/qt/modalwindow.h"
#include "tests/core/scratchfolder.h"
#include "tests/app/supportfixture.h"
#include "tests/plugins/packagefiles.h"
#include "tests/xmls/widgetdriver.h"

namespace tarq {
namespace {

using testing::SaveScreen;
using test::TypeText;

// Each test gets a fresh scratch folder and a support context rooted in it; every message box the
// page raises is recorded and answered, so sending never waits on a modal dialog.
class SupportPageViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string root = scratch_.Path();
    // Rooting the context in the scratch folder lets the test find the data file, the user's file
    // and the stored packages by path afterwards.
    context_ = testing::ScratchSupportContext(root, "/data/");
    // Only the first topic has a server folder and an address. The second topic's empty strings
    // and false flags make it one that cannot be sent, and the last step of the test relies on
    // that.
    context_.Topics = {
        {"Ошибка в данных отчета", "data", root + "/server/", "help@support.example", true, true},
        {"Общий вопрос", "ask", "", "", false, false},
    };
    // These two files are what the page lists by itself once the first topic is chosen, which is
    // where the expected count of 2 comes from.
    test::WriteAll(context_.DataFile, "<xbrl/>");
    test::WriteAll(context_.DataFolder + "protocol.html", "<html/>");
    test::WriteAll(root + "/user/screen.png", "png");
    // Each box is stored as "caption|text" and answered OK, so the test can compare the exact
    // sequence of messages.
    SetMessageHook([this](void*, const std::string& text, const std::string& caption, unsigned) {
      messages_.push_back(caption + "|" + text);
      return kIdOk;
    });
  }
  // Clearing the hook stops later tests from writing into this fixture's vector after it is
  // destroyed.
  void TearDown() override { SetMessageHook({}); }

  // Builds the page model over local services, but e-mail sending always throws, so the mail path
  // can only end in that exception's text.
  std::unique_ptr<TSupportPage> Model() {
    TSupportServices services = testing::LocalSupportServices();
    services.SendEmail = [](bool, const std::string&, const std::string&, const std::string&,
                            const std::string&) {
      throw Exception("Outlook is not available on this system");
    };
    // The model keeps its own working files in a "support" subfolder of the scratch folder.
    return std::make_unique<TSupportPage>(context_, services, scratch_ / "support");
  }

  testing::ScratchFolder scratch_;
  TSupportContext context_;
  std::vector<std::string> messages_;
};

TEST_F(SupportPageViewTest, RequestIsComposedAndSentThroughTheWidgets) {
  TSupportPageView view(Model());
  view.resize(760, 520);
  view.show();
  // Waits until the window is really exposed, so the visibility check and the screenshots below
  // see it laid out.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  // Nothing chosen: the prompt, read-only, and nothing can be sent.
  EXPECT_EQ(view.emailTopic->currentIndex(), -1);
  EXPECT_TRUE(view.emaiMessage->isReadOnly());
  EXPECT_EQ(view.emaiMessage->toPlainText().toStdString(), kSupportPrompt);
  EXPECT_FALSE(view.btnSend->isEnabled());
  EXPECT_FALSE(view.eReplyTo->isEnabled());
  EXPECT_TRUE(view.supportLink->isVisibleTo(&view));
  SaveScreen(view, "support_page_empty");

  // The topic is chosen with the keyboard, as a user does.
  view.emailTopic->setFocus();
  QTest::keyClick(view.emailTopic, Qt::Key_Down);
  ASSERT_EQ(view.emailTopic->currentIndex(), 0);
  // The handler is called by hand after the key press, so the page has reacted to the new index
  // before the checks below run.
  view.emailTopicChange(view.emailTopic->currentIndex());
  EXPECT_FALSE(view.emaiMessage->isReadOnly());
  EXPECT_EQ(view.emaiMessage->toPlainText(), "");
  EXPECT_TRUE(view.btnSend->isEnabled());
  EXPECT_TRUE(view.eReplyTo->isEnabled());
  EXPECT_TRUE(view.cbSupport->isChecked());
  EXPECT_TRUE(view.cbEmail->isEnabled());
  EXPECT_EQ(view.emailFiles->topLevelItemCount(), 2);  // data file and protocol

  TypeText(view.emaiMessage, "Не сходится итог по строке 100");
  QTest::keyClicks(view.eReplyTo, "buh@client.example");
  // The user's file is added as a third row, after the two files the page listed itself.
  view.AddFile(scratch_ / "user/screen.png");
  ASSERT_EQ(view.emailFiles->topLevelItemCount(), 3);
  // Column 1 labels each row by its kind, and the data file comes first.
  EXPECT_EQ(view.emailFiles->topLevelItem(0)->text(1), "База данных");
  view.tabs->setCurrentIndex(1);
  SaveScreen(view, "support_page_files");
  view.tabs->setCurrentIndex(0);
  SaveScreen(view, "support_page");

  // With the support box ticked, sending writes one package into the first topic's server folder.
  QTest::mouseClick(view.btnSend, Qt::LeftButton);
  EXPECT_EQ(messages_, std::vector<std::string>{"Информация|Запрос в техподдержку отправлен"});
  const std::vector<std::string> stored = test::Names(scratch_ / "server");
  ASSERT_EQ(stored.size(), 1u);
  // The package is a zip with three members in order: topic, body, and the attached files as a
  // nested zip.
  const std::string package = scratch_ / ("server/" + stored[0]);
  const auto members = test::ZipMembers(package);
  ASSERT_EQ(test::MemberNames(package), (std::vector<std::string>{"topic", "body", "files.zip"}));
  // The body is stored in code page 1251, so it is converted before it is compared with the typed
  // text.
  EXPECT_EQ(Cp1251ToUtf8(members[1].second), "Не сходится итог по строке 100");
  // The reply address sits inside the topic member, with a comma on each side.
  EXPECT_NE(members[0].second.find(",buh@client.example,"), std::string::npos);
  // The nested archive is written out so its member names can be listed. It holds a list file and
  // a structure file ahead of the data file, the protocol and the user's file.
  test::WriteAll(scratch_ / "files.zip", members[2].second);
  EXPECT_EQ(test::MemberNames(scratch_ / "files.zip"),
            (std::vector<std::string>{"files.txt", "structure.xml", "data.xbrl", "protocol.html",
                                      "screen.png"}));

  // Mail through Outlook: the e-mail object's error is shown, nothing is
  // reported as sent.
  messages_.clear();
  // Switching from the server to e-mail sends through the throwing SendEmail from Model().
  view.cbSupport->setChecked(false);
  view.cbEmail->setChecked(true);
  ASSERT_TRUE(view.rbOutlook->isChecked());
  QTest::mouseClick(view.btnSend, Qt::LeftButton);
  EXPECT_EQ(messages_, std::vector<std::string>{"Ошибка|Outlook is not available on this system"});
  // There is still only one package, so the failed mail added nothing to the server folder.
  EXPECT_EQ(test::Names(scratch_ / "server").size(), 1u);

  // A topic without a server or an e-mail cannot be sent; the user's file stays.
  view.emailTopicChange(1);
  EXPECT_FALSE(view.btnSend->isEnabled());
  ASSERT_EQ(view.emailFiles->topLevelItemCount(), 1);
  EXPECT_EQ(view.emailFiles->topLevelItem(0)->text(0).toStdString(), scratch_ / "user/screen.png");
}

}  // namespace
}  // namespace tarq
