/*
 * Runs the two job bodies and keeps what pollers read under one mutex. A calculation keeps its
 * counter, its current concept and its final result or error. A validation keeps a queue of
 * records that ends with an empty line and is handed out in batches.
 */
#include "xbrlruntime/core/runtimejobs.h"

#include <algorithm>

#include "platform/exceptions.h"
#include "xbrlruntime/core/progressrecords.h"

namespace tarq {

namespace {

int32_t Clamped(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, 0, INT32_MAX)); }

}  // namespace

void TCalculationJob::Run() {
  std::string result;
  std::string error;
  try {
    result = body_(*this);
  } catch (const EAbort&) {
    // EAbort gets its own stop message instead of its text; any other exception keeps its message,
    // with a fallback when that is empty.
    error = "Пересчет остановлен";
  } catch (const std::exception& e) {
    error = e.what();
    if (error.empty()) error = "Пересчет не выполнен";
  }
  // Finished, Error and Result change together under the lock, so a poller never sees Finished
  // without the outcome.
  std::lock_guard lock(mutex_);
  state_.Finished = true;
  state_.Error = std::move(error);
  state_.Result = std::move(result);
}

TCalculationJob::TState TCalculationJob::State() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void TCalculationJob::Started(int64_t total) {
  std::lock_guard lock(mutex_);
  state_.Total = Clamped(total);
}

void TCalculationJob::Step(const std::string& conceptName) {
  std::lock_guard lock(mutex_);
  // Done never passes Total: with Total 3, a fourth Step leaves Done at 3, and before Started,
  // Total is 0 so Done stays 0.
  state_.Done = std::min(state_.Done + 1, state_.Total);
  if (state_.Text != conceptName) state_.Text = conceptName;
}

void TTestsJob::Run() {
  const TRecordSink sink = [this](std::string record) { Add(std::move(record)); };
  try {
    body_(sink, Stop);
  } catch (const std::exception& e) {
    Add(ProgressRecord(kRecordValidationError, 0, 0, e.what(), ""));
  }
  // The empty line closes the queue; Add drops anything that comes after it.
  Add(std::string());
}

void TTestsJob::Add(std::string record) {
  std::lock_guard lock(mutex_);
  if (ended_) return;
  if (record.empty()) ended_ = true;
  records_.push_back(std::move(record));
}

std::vector<std::string> TTestsJob::Take() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> taken;
  if (delivered_) {
    taken.emplace_back();
    return taken;
  }
  // A queue of 1200 records takes three polls: 500, 500, then 200.
  while (!records_.empty() && taken.size() < kRecordsPerPoll) {
    taken.push_back(std::move(records_.front()));
    records_.pop_front();
    // Once the empty line has left, every later poll gets just an empty line.
    if (taken.back().empty()) delivered_ = true;
  }
  return taken;
}

bool TTestsJob::Delivered() const {
  std::lock_guard lock(mutex_);
  return delivered_;
}

}  // namespace tarq
