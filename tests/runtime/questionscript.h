// Answers the runtime layer's questions from a script for one test and keeps
// what was asked.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/questionservice.h"

namespace tarq::testing {

struct TQuestion {
  std::string Caption;
  std::string Text;
  unsigned Flags = 0;
};

class TQuestionScript {
 public:
  // Answers in turn; when they run out, the last one again (No at first).
  explicit TQuestionScript(std::deque<int> answers = {})
      : answers_(std::move(answers)),
        old_(SetQuestionService([this](const std::string& caption, const std::string& text,
                                       unsigned flags) { return Ask(caption, text, flags); })) {}
  ~TQuestionScript() { SetQuestionService(std::move(old_)); }
  TQuestionScript(const TQuestionScript&) = delete;
  TQuestionScript& operator=(const TQuestionScript&) = delete;

  std::vector<TQuestion> Asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
  }

 private:
  int Ask(const std::string& caption, const std::string& text, unsigned flags) {
    std::lock_guard lock(mutex_);
    asked_.push_back({caption, text, flags});
    if (answers_.size() > 1) {
      const int answer = answers_.front();
      answers_.pop_front();
      return answer;
    }
    return answers_.empty() ? kIdNo : answers_.front();
  }

  mutable std::mutex mutex_;
  std::deque<int> answers_;
  std::vector<TQuestion> asked_;
  TQuestionService old_;
};

}  // namespace tarq::testing
