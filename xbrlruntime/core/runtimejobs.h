// The two kinds of jobs clients poll: a calculation, whose progress is a
// count and whose result is the recalculated page, and a validation, whose
// progress records wait in a queue until the client fetches them.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "xbrlruntime/core/calculation.h"
#include "xbrlruntime/core/jobs.h"
#include "xbrlruntime/core/validation.h"

namespace tarq {

class TCalculationJob : public TJob, public TCalculationObserver {
 public:
  // Computes the result (the page's instance XML); raising fails the job.
  using TBody = std::function<std::string(TCalculationObserver&)>;

  struct TState {
    int32_t Done = 0;
    int32_t Total = 0;
    std::string Text;
    bool Finished = false;
    std::string Error;  // the job failed
    std::string Result;
  };

  explicit TCalculationJob(TBody body) : body_(std::move(body)) {}

  void Run() override;
  TState State() const;

  void Started(int64_t total) override;
  void Step(const std::string& conceptName) override;
  bool Stopped() const override { return Stop.load(); }

 private:
  TBody body_;
  mutable std::mutex mutex_;
  TState state_;
};

class TTestsJob : public TJob {
 public:
  enum class TKind { Assertions, Formulas };
  using TBody = std::function<void(const TRecordSink& sink, const std::atomic<bool>& stop)>;

  // Records handed out per poll at most.
  static constexpr size_t kRecordsPerPoll = 500;

  TTestsJob(TKind kind, TBody body) : kind_(kind), body_(std::move(body)) {}

  TKind Kind() const { return kind_; }
  // A failure of the body becomes a validation error record; the empty line
  // always ends the records.
  void Run() override;
  // The records not fetched yet, at most kRecordsPerPoll; the empty line
  // last when the job has ended, and again on every later poll.
  std::vector<std::string> Take();
  // The empty line has been fetched.
  bool Delivered() const;

 private:
  void Add(std::string record);

  const TKind kind_;
  TBody body_;
  mutable std::mutex mutex_;
  std::deque<std::string> records_;
  bool ended_ = false;
  bool delivered_ = false;
};

}  // namespace tarq
