// A report part freed while its statistics are still loading: the loading
// thread's last word must not reach the window that is already gone.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "editor/editcommands.h"
#include "editor/validation/statistics.h"
#include "tests/browser/loopbackserver.h"
#include "tests/editor/editformenv.h"

namespace tarq {
namespace {

using namespace std::chrono_literals;

// A pump that outlives the window using it and counts what is posted to it
// once that window is gone.
class TWatchedPump : public IUiPump {
 public:
  void ProcessMessages() override {}
  void Post(std::function<void()>) override {
    if (WindowGone.load()) ++LatePosts;
  }
  std::atomic<bool> WindowGone{false};
  std::atomic<int> LatePosts{0};
};

class TWatchedWindow : public test::TTestEditWindow {
 public:
  explicit TWatchedWindow(TWatchedPump& pump) : pump_(pump) {}
  ~TWatchedWindow() override { pump_.WindowGone = true; }
  IUiPump& Pump() override { return pump_; }

 private:
  TWatchedPump& pump_;
};

class EditFormStatistics : public test::EditFormEnvironment {
 protected:
  void SetUp() override {
    EditFormEnvironment::SetUp();
    if (!Ready()) return;
    // The service keeps the request until the test lets it go.
    server_.Server().Get("/held", [this](const httplib::Request&, httplib::Response& response) {
      std::unique_lock lock(mutex_);
      released_.wait_for(lock, 10s, [this] { return release_; });
      response.set_content("<statistics/>", "text/xml");
    });
    server_.Start();
  }
  void TearDown() override {
    {
      std::lock_guard lock(mutex_);
      release_ = true;
    }
    released_.notify_all();
    EditFormEnvironment::TearDown();
  }

  test::TLoopbackServer server_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool release_ = false;
};

TEST_F(EditFormStatistics, APartFreedWhileItsStatisticsLoadPostsNothingToItsGoneWindow) {
  TXmlNode root = configuration_->Document().DocumentElement();
  TXmlNode address = root.AppendChild(root.OwnerDocument().CreateElement("testsStatistics"));
  address.SetText(server_.Url("/held"));
  ASSERT_EQ(configuration_->GetTestsStatistics(), server_.Url("/held"));

  TWatchedPump pump;
  auto part = std::make_unique<TXBRLEditForm>(registry_.get(), std::make_unique<TWatchedWindow>(pump));
  TEditCommands(*part).RequestStatistics();
  ASSERT_NE(part->StatisticsDocument, nullptr);
  EXPECT_NE(part->StatisticsDocument->ReadyState(), 4);
  EXPECT_FALSE(part->Command(cmd::kStatisticsBtn).Enabled);

  part.reset();
  EXPECT_TRUE(pump.WindowGone.load());
  EXPECT_EQ(pump.LatePosts.load(), 0);
}

}  // namespace
}  // namespace tarq
