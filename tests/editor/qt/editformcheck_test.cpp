// "Проверить" of the report editing window over the real XBRL runtime, with
// its protocol in the real protocol window: the window holds the user's
// input while the check runs, and its hold sees every object of the program,
// those of the protocol's browser view among them.
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>

#include "browser/web/webbrowserex.h"
#include "editor/editcommands.h"
#include "editor/editform.h"
#include "editor/qt/editformview.h"
#include "editor/validation/qt/protocolwindow.h"
#include "editor/validation/qt/validationwindow.h"
#include "platform/streams.h"
#include "runtime/facade.h"
#include "tests/editor/qtedit/openedwindow.h"
#include "tests/editor/validationenv.h"

namespace tarq {
namespace {

using namespace std::chrono_literals;

class EditFormCheck : public test::EditFormWindowEnvironment {
 protected:
  void SetUp() override {
    EditFormWindowEnvironment::SetUp();
    if (!Ready()) return;
    // The demo's data with its two broken assertions.
    TMemoryStream xml;
    const std::string instance = test::BrokenDemoInstance(configuration_->GetEntityIdentifier());
    xml.WriteBuffer(instance.data(), static_cast<int64_t>(instance.size()));
    xml.SetPosition(0);
    ASSERT_TRUE(facade_->Server().PutXbrl("", xml, nullptr, configuration_->GetDataFileName()));
    // The window's own run, polling its jobs often.
    oldRunner_ = SetPartValidationRunner(
        [](TProxy& proxy, const TValidationRequest& request) { ShowValidationProtocol(proxy, request, 20ms); });
  }
  void TearDown() override {
    SetPartValidationRunner(oldRunner_);
    delete xbrlHTMLProtocolForm;
    EditFormWindowEnvironment::TearDown();
  }

  TPartValidationRunner oldRunner_;
};

// The protocol window shows while the check still runs and the window still
// holds input; once the check is over it shows what the runtime found, in
// the model's document and in the page (the balance's broken equity); closed,
// it goes.
TEST_F(EditFormCheck, TheProtocolOfTheWindowsCheckShowsWhatTheRuntimeFoundAndCloses) {
  std::optional<test::TShownPart> shown = test::ShowPart(*registry_, "FIN");
  ASSERT_TRUE(shown);
  TXBRLEditFormView* view = shown->view;
  TXBRLEditForm* part = shown->part;
  bool shownWhileHeld = false;
  QTimer probe;
  probe.setInterval(0);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (xbrlHTMLProtocolForm != nullptr && xbrlHTMLProtocolForm->isVisible() &&
        part->BusyOperation() == kBusyTesting && QApplication::overrideCursor() != nullptr)
      shownWhileHeld = true;
  });
  probe.start();
  view->Action(cmd::kTestBtn)->trigger();
  probe.stop();
  EXPECT_TRUE(shownWhileHeld);
  EXPECT_TRUE(part->BusyOperation().empty());
  EXPECT_EQ(messages_, std::vector<std::string>{});

  QPointer<TxbrlHTMLProtocolWindow> protocol = xbrlHTMLProtocolForm;
  ASSERT_FALSE(protocol.isNull());
  ASSERT_TRUE(protocol->isVisible());
  const std::string text = protocol->Model().Document().Body()->InnerText();
  EXPECT_NE(text.find("Логический контроль завершен с ошибками"), std::string::npos) << text;
  EXPECT_NE(text.find("DEM_BAL_EQUITY_ROLL"), std::string::npos) << text;
  for (int i = 0; i < 3000 && !protocol->PageCurrent(); ++i) QTest::qWait(20);
  ASSERT_TRUE(protocol->PageCurrent());
  const QString shownText = protocol->Protocol()->EvaluateScript("document.body.innerText").toString();
  EXPECT_TRUE(shownText.contains("DEM_BAL_EQUITY_ROLL")) << shownText.toStdString();

  EXPECT_TRUE(protocol->close());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(protocol.isNull());
  EXPECT_EQ(xbrlHTMLProtocolForm, nullptr);
}

}  // namespace
}  // namespace tarq
