// Where model code waits "while processing messages", and how a worker thread
// hands work to the user-interface thread. Windows install a pump over the
// event loop; headless code and tests use TQueuePump, whose posted work runs
// when it is pumped.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace tarq {

class IUiPump {
 public:
  virtual ~IUiPump() = default;
  // Lets the user interface handle what is pending; runs posted work.
  virtual void ProcessMessages() = 0;
  // Queues work for the user-interface thread; safe from any thread.
  virtual void Post(std::function<void()> work) = 0;
};

class TQueuePump : public IUiPump {
 public:
  void ProcessMessages() override {
    for (;;) {
      std::function<void()> work;
      {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return;
        work = std::move(queue_.front());
        queue_.pop_front();
      }
      work();
    }
  }
  void Post(std::function<void()> work) override {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace tarq
