/*
 * Keeps the process-wide registry in an owning pointer and publishes its address through an atomic
 * that ReportForms reads from any thread; each registry guards its own transfer sources with its
 * mutex.
 */
#include "runtime/reportforms.h"

#include <atomic>

namespace tarq {

namespace {

TReportFormsFactory factory;
std::unique_ptr<TReportForms> currentForms;
// Read by the façade's thread as well.
std::atomic<TReportForms*> currentFormsPointer{nullptr};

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
  // A second call keeps the registry already made.
  if (currentForms) return;
  currentForms = factory ? factory() : std::make_unique<TReportForms>();
  currentFormsPointer.store(currentForms.get());
}

void FreeReportForms() {
  // The address is withdrawn before the object is destroyed, so a reader loading it afterwards
  // gets null.
  currentFormsPointer.store(nullptr);
  currentForms.reset();
}

TReportForms* ReportForms() {
  return currentFormsPointer.load();
}

}  // namespace tarq
