#include "runtime/questionservice.h"

#include <mutex>

namespace tarq {

namespace {

std::mutex& ServiceMutex() {
  static std::mutex mutex;
  return mutex;
}

TQuestionService& CurrentService() {
  static TQuestionService service;
  return service;
}

}  // namespace

TQuestionService SetQuestionService(TQuestionService service) {
  std::lock_guard lock(ServiceMutex());
  std::swap(CurrentService(), service);
  return service;
}

int AskQuestion(const std::string& caption, const std::string& text, unsigned flags) {
  TQuestionService service;
  {
    // A copy, so that a question may stay open while another thread asks
    // or the answerer is replaced.
    std::lock_guard lock(ServiceMutex());
    service = CurrentService();
  }
  if (!service) return kIdNo;
  try {
    return service(caption, text, flags);
  } catch (...) {
    return kIdNo;
  }
}

}  // namespace tarq
