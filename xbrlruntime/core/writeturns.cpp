#include "xbrlruntime/core/writeturns.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "xbrlruntime/core/rterrors.h"

namespace tarq {

using TClock = std::chrono::steady_clock;

class TWriteQueue {
 public:
  // False where this thread holds the turn already.
  bool Take(int busyTimeoutMs) {
    std::unique_lock lock(mutex_);
    const std::thread::id self = std::this_thread::get_id();
    if (held_ && holder_ == self) return false;
    const uint64_t ticket = nextTicket_++;
    waiting_.push_back(ticket);
    const TClock::time_point start = TClock::now();
    const auto bound = std::chrono::milliseconds(busyTimeoutMs);
    while (held_ || waiting_.front() != ticket) {
      // Every turn that passes starts the clock again: only a turn that
      // stands still for the whole timeout makes the file busy.
      const TClock::time_point deadline = std::max(start, lastChange_) + bound;
      if (changed_.wait_until(lock, deadline) == std::cv_status::timeout &&
          TClock::now() >= std::max(start, lastChange_) + bound &&
          (held_ || waiting_.front() != ticket)) {
        waiting_.erase(std::find(waiting_.begin(), waiting_.end(), ticket));
        changed_.notify_all();
        throw EDatabaseBusy();
      }
    }
    waiting_.pop_front();
    held_ = true;
    holder_ = self;
    lastChange_ = TClock::now();
    return true;
  }

  void Give() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
      holder_ = {};
      lastChange_ = TClock::now();
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<uint64_t> waiting_;
  uint64_t nextTicket_ = 0;
  bool held_ = false;
  std::thread::id holder_;
  TClock::time_point lastChange_;
};

namespace {

// A file is known by its identity, so every name of it shares one queue.
using TFileId = std::pair<dev_t, ino_t>;

struct TQueues {
  std::mutex Mutex;
  std::map<TFileId, std::weak_ptr<TWriteQueue>> Files;
};

// Made before, and gone after, every other static object of the library
// but its interned texts: the runtime's core, whose going ends the jobs that
// may still write, goes first. (A table never freed would be memory lost
// each time the library is unloaded.)
__attribute__((init_priority(102))) TQueues writeQueues;

TQueues& Queues() { return writeQueues; }

std::shared_ptr<TWriteQueue> QueueOf(const char* fileName) {
  struct stat info;
  if (::stat(fileName, &info) != 0) return nullptr;
  const TFileId id{info.st_dev, info.st_ino};
  TQueues& queues = Queues();
  std::lock_guard lock(queues.Mutex);
  if (auto queue = queues.Files[id].lock()) return queue;
  // The last turn of a file takes its entry along, unless a new queue of
  // the same file has replaced it meanwhile.
  std::shared_ptr<TWriteQueue> queue(new TWriteQueue, [id](TWriteQueue* gone) {
    {
      TQueues& all = Queues();
      std::lock_guard lock(all.Mutex);
      auto entry = all.Files.find(id);
      if (entry != all.Files.end() && entry->second.expired()) all.Files.erase(entry);
    }
    delete gone;
  });
  queues.Files[id] = queue;
  return queue;
}

}  // namespace

TWriteTurn::TWriteTurn(const char* fileName, int busyTimeoutMs) : queue_(QueueOf(fileName)) {
  if (queue_ != nullptr && !queue_->Take(busyTimeoutMs)) queue_.reset();
}

TWriteTurn::~TWriteTurn() {
  if (queue_ != nullptr) queue_->Give();
}

}  // namespace tarq
