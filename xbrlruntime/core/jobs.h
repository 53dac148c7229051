// Background jobs of the runtime (calculations, validations): each runs on a
// thread of its own, a few at once and the rest waiting their turn, and is
// told to stop by a flag it checks often. Jobs are known by ids that are
// random positive numbers, so that no client guesses another's job and a
// restarted process never confirms an old one. A job nobody asked about for
// ten minutes is forgotten.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <semaphore>
#include <thread>
#include <vector>

namespace tarq {

class TJob {
 public:
  virtual ~TJob() = default;
  // On the job's thread; returns soon after Stop is set.
  virtual void Run() = 0;

  std::atomic<bool> Stop{false};
};

class TJobs {
 public:
  static constexpr int kRunningAtOnce = 4;
  static constexpr std::chrono::minutes kForgetAfter{10};

  TJobs();
  ~TJobs();
  TJobs(const TJobs&) = delete;
  TJobs& operator=(const TJobs&) = delete;

  // Starts the job and returns its id.
  int32_t Start(std::shared_ptr<TJob> job);
  // The job, now counted as asked about; null when unknown or forgotten.
  std::shared_ptr<TJob> Find(int32_t id);
  // Forgets the job; one still running is stopped and waited for.
  void Forget(int32_t id);
  // Stops every job and waits for their threads; jobs started afterwards
  // run as usual.
  void Shutdown();
  // Whether a job is waiting for its turn or running: a process serving the
  // runtime must not end under it.
  bool Busy() const { return unfinished_.load() > 0; }

 private:
  struct TEntry {
    std::shared_ptr<TJob> Job;
    std::thread Thread;
    std::chrono::steady_clock::time_point Asked;
  };

  // Takes out the entries nobody asked about for too long.
  std::vector<TEntry> TakeForgotten();
  static void Finish(std::vector<TEntry>& entries);

  std::mutex mutex_;
  std::map<int32_t, TEntry> jobs_;
  std::mt19937 random_;
  std::counting_semaphore<kRunningAtOnce> slots_{kRunningAtOnce};
  std::atomic<int> unfinished_{0};
};

}  // namespace tarq
