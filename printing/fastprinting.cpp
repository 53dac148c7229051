/*
 * Forwards the task list, start, provider removal and page width and height to the TFastPages
 * producer, which holds every setting. One process-wide preview opener is kept; Start calls it
 * with the producer when ShowPreview is set, and the destructor calls it with null after stopping
 * the run.
 */
#include "printing/fastprinting.h"

namespace tarq {

namespace {
// A function-local static, so every component shares the one opener, made on first use.
TOpenPreviewForm& Opener() {
  static TOpenPreviewForm open;
  return open;
}
}  // namespace

// The old opener is moved out before the new one moves in, so the caller gets it back whole.
TOpenPreviewForm SetOpenPreviewForm(TOpenPreviewForm open) {
  TOpenPreviewForm before = std::move(Opener());
  Opener() = std::move(open);
  return before;
}

void OpenPreviewForm(TFastPages* pages) {
  if (Opener()) Opener()(pages);
}

TFastPrinting::TFastPrinting(TCanvas& measure, std::string folder) : pages_(std::move(folder), measure) {}

TFastPrinting::~TFastPrinting() {
  pages_.Stop();
  if (showPreview_) OpenPreviewForm(nullptr);
}

void TFastPrinting::AddComponentTask(std::shared_ptr<IPrintingObject> component, int startPage, bool newPage) {
  pages_.AddComponentTask(std::move(component), startPage, newPage);
}

void TFastPrinting::AddTask(const std::string& name, IPreparePrintTasks* provider, int kind, bool newPage,
                            int startPage) {
  pages_.AddTask(name, provider, kind, newPage, startPage);
}

void TFastPrinting::ClearTasks() { pages_.ClearTasks(); }

void TFastPrinting::Start(int firstPage, std::unique_ptr<TPrintOptions> context) {
  pages_.Start(firstPage, std::move(context));
  if (showPreview_) OpenPreviewForm(&pages_);
}

// Null is ignored, and a provider other than the current one changes nothing.
void TFastPrinting::Notification(IPreparePrintTasks* removed) {
  if (removed && removed == pages_.TaskProvider) pages_.TaskProvider = nullptr;
}

void TFastPrinting::SetWidthMM(int mm) {
  pages_.WidthMM = mm;
  PageSizeChanged();
}

void TFastPrinting::SetHeightMM(int mm) {
  pages_.HeightMM = mm;
  PageSizeChanged();
}

// Only the width and height setters report a size; margin changes do not.
void TFastPrinting::PageSizeChanged() {
  if (onPageSize_) onPageSize_({MMToPageUnits(pages_.WidthMM), MMToPageUnits(pages_.HeightMM)});
}

}  // namespace tarq
