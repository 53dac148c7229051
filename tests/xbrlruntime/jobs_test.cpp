#include "xbrlruntime/core/jobs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace tarq {
namespace {

using namespace std::chrono_literals;

// A job that runs until the test lets it end.
class TGateJob : public TJob {
 public:
  void Run() override {
    started.set_value();
    while (!Stop && gate.wait_for(1ms) != std::future_status::ready) {
    }
  }
  std::promise<void> started;
  std::promise<void> open;
  std::shared_future<void> gate = open.get_future().share();
};

TEST(JobsTest, BusyWhileAJobRunsOrWaitsItsTurn) {
  TJobs jobs;
  EXPECT_FALSE(jobs.Busy());
  auto job = std::make_shared<TGateJob>();
  auto started = job->started.get_future();
  const int32_t id = jobs.Start(job);
  EXPECT_TRUE(jobs.Busy());
  ASSERT_EQ(started.wait_for(30s), std::future_status::ready);
  EXPECT_TRUE(jobs.Busy());
  job->open.set_value();
  const auto limit = std::chrono::steady_clock::now() + 5s;
  while (jobs.Busy() && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(1ms);
  // A finished job no longer keeps the process, though it is still known.
  EXPECT_FALSE(jobs.Busy());
  EXPECT_NE(jobs.Find(id), nullptr);
}

}  // namespace
}  // namespace tarq
