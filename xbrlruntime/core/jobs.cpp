/*
 * Runs jobs on threads of their own behind a counting semaphore and keeps them in an id-keyed map
 * guarded by mutex_. Start and Find first retire entries nobody asked about lately. Forget,
 * Shutdown and that sweep each move entries out under the lock, then stop and join them after
 * releasing it.
 */
#include "xbrlruntime/core/jobs.h"

namespace tarq {

TJobs::TJobs() : random_(std::random_device{}()) {}

// Required: destroying a std::thread that is still joinable terminates the program.
TJobs::~TJobs() { Shutdown(); }

int32_t TJobs::Start(std::shared_ptr<TJob> job) {
  std::vector<TEntry> forgotten = TakeForgotten();
  Finish(forgotten);
  std::lock_guard lock(mutex_);
  std::uniform_int_distribution<int32_t> ids(1, INT32_MAX);
  // Ids are drawn from 1 to INT32_MAX and redrawn until one is free.
  int32_t id = ids(random_);
  while (jobs_.count(id) != 0) id = ids(random_);
  TEntry& entry = jobs_[id];
  entry.Job = job;
  entry.Asked = std::chrono::steady_clock::now();
  // Counted before the thread exists, so Busy is already true while the job waits for a slot.
  ++unfinished_;
  // The lambda holds its own shared_ptr, so the job outlives its entry for as long as the thread
  // runs.
  entry.Thread = std::thread([this, job] {
    slots_.acquire();
    try {
      job->Run();
    } catch (...) {
      // A job reports its own failures; nothing may leave its thread.
    }
    slots_.release();
    --unfinished_;
  });
  return id;
}

std::shared_ptr<TJob> TJobs::Find(int32_t id) {
  std::vector<TEntry> forgotten = TakeForgotten();
  Finish(forgotten);
  std::lock_guard lock(mutex_);
  auto found = jobs_.find(id);
  if (found == jobs_.end()) return nullptr;
  found->second.Asked = std::chrono::steady_clock::now();
  return found->second.Job;
}

void TJobs::Forget(int32_t id) {
  std::vector<TEntry> taken;
  {
    std::lock_guard lock(mutex_);
    auto found = jobs_.find(id);
    if (found == jobs_.end()) return;
    taken.push_back(std::move(found->second));
    jobs_.erase(found);
  }
  Finish(taken);
}

void TJobs::Shutdown() {
  std::vector<TEntry> taken;
  {
    std::lock_guard lock(mutex_);
    for (auto& [id, entry] : jobs_) taken.push_back(std::move(entry));
    jobs_.clear();
  }
  Finish(taken);
}

std::vector<TJobs::TEntry> TJobs::TakeForgotten() {
  std::vector<TEntry> taken;
  const auto limit = std::chrono::steady_clock::now() - kForgetAfter;
  std::lock_guard lock(mutex_);
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    if (it->second.Asked < limit) {
      taken.push_back(std::move(it->second));
      it = jobs_.erase(it);
    } else {
      ++it;
    }
  }
  return taken;
}

// Outside the lock: a thread may take a moment to see its stop flag.
void TJobs::Finish(std::vector<TEntry>& entries) {
  // Every flag is set before any join, so the jobs wind down together rather than one after
  // another.
  for (TEntry& entry : entries) entry.Job->Stop = true;
  for (TEntry& entry : entries)
    if (entry.Thread.joinable()) entry.Thread.join();
}

}  // namespace tarq
