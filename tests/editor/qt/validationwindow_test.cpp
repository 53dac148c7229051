// The protocol window of a validation run over the real XBRL runtime and the
// demo data: the user's close request, made through the window system while
// the run still waits for its page, is refused with the window's notice; the
// window lives on with the run's protocol and closes once the run has ended.
#include "editor/validation/qt/validationwindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include "editor/validation/qt/protocolwindow.h"
#include "runtime/messagehook.h"
#include "tests/editor/validationenv.h"

namespace tarq {
namespace {

using namespace std::chrono_literals;

constexpr char kCloseRefused[] = "Окно закрыть невозможно до окончания\r\nактивной операции";

// Deferred deletions run here, as an outer event loop would run them.
void RunDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class ProtocolWindowRun : public test::ValidationEnvironment {
 protected:
  void SetUp() override {
    ValidationEnvironment::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    savedHook_ = SetMessageHook([this](void*, const std::string& text, const std::string& caption, unsigned) {
      boxes_.push_back(caption + "|" + text);
      return kIdOk;
    });
  }
  void TearDown() override {
    SetMessageHook(savedHook_);
    delete xbrlHTMLProtocolForm;
    ValidationEnvironment::TearDown();
  }

  // Runs the request, asking the window to close as soon as it shows; notes
  // what the close did to the window meanwhile.
  void RunClosingAtOnce(const TValidationRequest& request) {
    window_ = nullptr;
    closeAccepted_ = true;
    destroyedDuringRun_ = false;
    running_ = true;
    QTimer closer;
    closer.setInterval(0);
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (xbrlHTMLProtocolForm == nullptr || !xbrlHTMLProtocolForm->isVisible()) return;
      closer.stop();
      window_ = xbrlHTMLProtocolForm;
      QObject::connect(window_, &QObject::destroyed, [this] { destroyedDuringRun_ = running_; });
      closeAccepted_ = window_->close();
      // The run goes on processing messages: a window it lost would go now.
      RunDeferredDeletes();
      EXPECT_FALSE(destroyedDuringRun_) << "the window was freed during the run";
    });
    closer.start();
    ShowValidationProtocol(*facade_, request, 20ms);
    running_ = false;
    RunDeferredDeletes();
  }

  TMessageHook savedHook_;
  std::vector<std::string> boxes_;
  QPointer<TxbrlHTMLProtocolWindow> window_;
  bool closeAccepted_ = true;
  bool destroyedDuringRun_ = false;
  bool running_ = false;
};

TEST_F(ProtocolWindowRun, ClosingDuringTheRunIsRefusedAndTheWindowClosesAfterIt) {
  const std::string stored = configuration_->GetProtocolFileName();
  TValidationRequest check = PartValidationRequest(test::kDemoRoleList);
  check.ProtocolPath = stored;
  // The run of the data, then the display of the protocol it stored.
  TValidationRequest show;
  show.ProtocolPath = stored;
  for (const TValidationRequest& request : {check, show}) {
    SCOPED_TRACE(request.DataFile.empty() ? "the stored protocol" : "a run of the data");
    boxes_.clear();
    RunClosingAtOnce(request);
    ASSERT_FALSE(window_.isNull()) << "the window was closed during the run";
    EXPECT_FALSE(destroyedDuringRun_);
    EXPECT_FALSE(closeAccepted_);
    EXPECT_TRUE(window_->isVisible());
    EXPECT_EQ(boxes_, std::vector<std::string>{std::string("Уведомление|") + kCloseRefused});
    EXPECT_EQ(xbrlHTMLProtocolForm, window_.data());
    const std::string text = window_->Model().Document().Body()->InnerText();
    EXPECT_NE(text.find("Логический контроль завершен с ошибками"), std::string::npos) << text;
    EXPECT_TRUE(window_->Model().Idle);
  }

  // Once the run has ended the window closes and frees itself.
  boxes_.clear();
  EXPECT_TRUE(window_->close());
  RunDeferredDeletes();
  EXPECT_TRUE(window_.isNull());
  EXPECT_EQ(xbrlHTMLProtocolForm, nullptr);
  EXPECT_TRUE(boxes_.empty());
}

}  // namespace
}  // namespace tarq
