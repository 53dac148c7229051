// The registry of open report windows as the runtime layer knows it: the
// process-wide object that the runtime layer's start-up creates and its end
// frees, the windows registered with it, and the data sources of other
// periods that the façade's start-up finds. The report editor derives its
// registry from TReportForms, with its own operations on the windows, and
// hands it over through SetReportFormsFactory before the runtime layer
// starts; without a factory the plain registry serves.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/stringlist.h"

namespace tarq {

// An editing window as the registry holds it; the report editor defines what
// more it is.
class IReportWindow {
 public:
  virtual ~IReportWindow() = default;
};

class TReportForms {
 public:
  TReportForms() = default;
  TReportForms(const TReportForms&) = delete;
  TReportForms& operator=(const TReportForms&) = delete;
  // Forgets the windows without freeing them: the application owns them.
  virtual ~TReportForms() = default;

  // The registered windows in registration order, for the user-interface
  // thread.
  std::vector<IReportWindow*>& Forms() { return forms_; }

  // Lines of a caption, "=" and a data file. The façade's thread fills the
  // list while windows take copies, so every access is guarded.
  void ClearTransferSources();
  void AddTransferSource(const std::string& caption, const std::string& dataFile);
  // Replaces list's lines with a copy of the sources.
  void GetTransferSources(TStringList& list) const;

 private:
  std::vector<IReportWindow*> forms_;
  mutable std::mutex sourcesMutex_;
  TStringList transferSources_;
};

using TReportFormsFactory = std::function<std::unique_ptr<TReportForms>()>;

// Set by the report editor before the runtime layer starts; an empty
// factory (the default) makes the plain registry.
void SetReportFormsFactory(TReportFormsFactory factory);

// The process-wide registry: made by the runtime layer's start-up and freed
// at its end. Null before and after.
void CreateReportForms();
void FreeReportForms();
TReportForms* ReportForms();

}  // namespace tarq
