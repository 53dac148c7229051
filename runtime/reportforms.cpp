#include "runtime/reportforms.h"

#include <atomic>

namespace tarq {

namespace {

TReportFormsFactory factory;
std::unique_ptr<TReportForms> current;
// Read by the façade's thread as well.
std::atomic<TReportForms*> currentPointer{nullptr};

}  // namespace

void TReportForms::ClearTransferSources() {
  std::lock_guard lock(sourcesMutex_);
  transferSources_.Clear();
}

void TReportForms::AddTransferSource(const std::string& caption, const std::string& dataFile) {
  std::lock_guard lock(sourcesMutex_);
  transferSources_.Add(caption + "=" + dataFile);
}

void TReportForms::GetTransferSources(TStringList& list) const {
  std::lock_guard lock(sourcesMutex_);
  list.Assign(transferSources_);
}

void SetReportFormsFactory(TReportFormsFactory next) {
  factory = std::move(next);
}

void CreateReportForms() {
  if (current) return;
  current = factory ? factory() : std::make_unique<TReportForms>();
  currentPointer.store(current.get());
}

void FreeReportForms() {
  currentPointer.store(nullptr);
  current.reset();
}

TReportForms* ReportForms() {
  return currentPointer.load();
}

}  // namespace tarq
