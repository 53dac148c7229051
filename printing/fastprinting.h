// The printing component: its owner fills it with print tasks and starts
// it; its producer renders them into the page folder, and the preview, when
// asked for, shows the pages as they come. Settings live in the producer.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "printing/fastpages.h"

namespace tarq {

// Opens the preview window over a producer, or closes it (null). The user
// interface installs it; without one no preview is shown.
using TOpenPreviewForm = std::function<void(TFastPages* pages)>;
// Returns the one installed before.
TOpenPreviewForm SetOpenPreviewForm(TOpenPreviewForm open);
void OpenPreviewForm(TFastPages* pages);

using TMakeTaskEvent = std::function<void(const std::string& taskName, std::shared_ptr<IPrintingObject>& task)>;
// Width and height in page units.
using TPageSizeEvent = std::function<void(TPoint pageSize)>;
using TProgressEvent = std::function<void(int pageNo)>;

class TFastPrinting {
 public:
  // measure is the reference device page numbers are measured on; folder
  // is where the pages go.
  explicit TFastPrinting(TCanvas& measure, std::string folder = DefaultPageFolder());
  // Closes the preview when this component opened it.
  ~TFastPrinting();
  TFastPrinting(const TFastPrinting&) = delete;
  TFastPrinting& operator=(const TFastPrinting&) = delete;

  void AddComponentTask(std::shared_ptr<IPrintingObject> component, int startPage, bool newPage);
  void AddTask(const std::string& name, IPreparePrintTasks* provider, int kind, bool newPage, int startPage);
  void ClearTasks();
  // Starts production; opens the preview when ShowPreview is set.
  void Start(int firstPage, std::unique_ptr<TPrintOptions> context = nullptr);
  // A provider that goes away stops being the task provider.
  void Notification(IPreparePrintTasks* removed);

  int WidthMM() const { return pages_.WidthMM; }
  void SetWidthMM(int mm);
  int HeightMM() const { return pages_.HeightMM; }
  void SetHeightMM(int mm);
  int MarginLeftMM() const { return pages_.MarginLeftMM; }
  void SetMarginLeftMM(int mm) { pages_.MarginLeftMM = mm; }
  int MarginTopMM() const { return pages_.MarginTopMM; }
  void SetMarginTopMM(int mm) { pages_.MarginTopMM = mm; }
  int MarginRightMM() const { return pages_.MarginRightMM; }
  void SetMarginRightMM(int mm) { pages_.MarginRightMM = mm; }
  int MarginBottomMM() const { return pages_.MarginBottomMM; }
  void SetMarginBottomMM(int mm) { pages_.MarginBottomMM = mm; }
  TPageNumbers PageNumbers() const { return pages_.PageNumbers; }
  void SetPageNumbers(TPageNumbers position) { pages_.PageNumbers = position; }
  bool NumberOnFirstPage() const { return pages_.NumberOnFirstPage; }
  void SetNumberOnFirstPage(bool on) { pages_.NumberOnFirstPage = on; }
  bool MirrowMargins() const { return pages_.MirrowMargins; }
  void SetMirrowMargins(bool on) { pages_.MirrowMargins = on; }
  bool ShowPreview() const { return showPreview_; }
  void SetShowPreview(bool on) { showPreview_ = on; }
  const TMakeTaskEvent& OnMakeTask() const { return pages_.OnMakeTask; }
  void SetOnMakeTask(TMakeTaskEvent event) { pages_.OnMakeTask = std::move(event); }
  const TPageSizeEvent& OnPageSize() const { return onPageSize_; }
  void SetOnPageSize(TPageSizeEvent event) { onPageSize_ = std::move(event); }
  // Kept for the owner; production never calls it.
  const TProgressEvent& OnProgress() const { return onProgress_; }
  void SetOnProgress(TProgressEvent event) { onProgress_ = std::move(event); }
  IPreparePrintTasks* TaskProvider() const { return pages_.TaskProvider; }
  void SetTaskProvider(IPreparePrintTasks* provider) { pages_.TaskProvider = provider; }

  TFastPages& Pages() { return pages_; }

 private:
  void PageSizeChanged();

  TFastPages pages_;
  bool showPreview_ = false;
  TPageSizeEvent onPageSize_;
  TProgressEvent onProgress_;
};

}  // namespace tarq
