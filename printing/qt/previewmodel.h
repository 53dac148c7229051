// The preview of produced pages: the list of page files as the producer
// writes them, the page shown and its zoom, the pages chosen, and their
// printing and saving as PDF. No widgets: the preview window is a view of
// it, and tests drive it headless.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/pixelrect.h"
#include "printing/emf.h"
#include "printing/pagesetup.h"

class QPainter;
class QPrinter;

namespace tarq {

class TFastPages;

// The zoom items in the order the window lists them.
enum TPreviewZoom { pzWholePage, pzPageWidth, pz50, pz100, pz200, pz300, pz400, pz500 };
extern const char* const kPreviewZoomTexts[8];

// Why printing did not start: there is no printer to print on, or the
// printer refused the job.
inline constexpr char kNoPrinterText[] =
    "Нет принтера для печати. Выберите принтер или печать в файл (PDF) в настройках принтера";
inline constexpr char kPrinterFailedText[] = "Не удалось начать печать на выбранном принтере";

class TPreviewModel {
 public:
  // pages is the producer whose folder is shown (null: folder alone);
  // screenPpi the pixels per inch of the screen pages are shown on.
  TPreviewModel(TFastPages* pages, std::string folder, int screenPpi);
  TPreviewModel(const TPreviewModel&) = delete;
  TPreviewModel& operator=(const TPreviewModel&) = delete;

  // Lists the page files there are now.
  void Load();
  // Follows the folder: drops vanished pages, adds new ones, shows the
  // first page when none is shown or the shown one was just rewritten, and
  // clears the status once production has ended. True when the list or
  // the page shown changed.
  bool Tick();

  // Page names: the page numbers of the files, in list order.
  const std::vector<std::string>& Items() const { return items_; }
  bool Selected(size_t index) const { return selected_.at(index); }
  void SetSelected(size_t index, bool on) { selected_.at(index) = on; }
  int ItemIndex() const { return itemIndex_; }
  // Makes index the current item and shows its page; false (and nothing
  // shown) when its file is gone or is no sound metafile.
  bool Show(int index);
  const TEmfFile* Page() const { return page_ ? &*page_ : nullptr; }

  void SetZoom(TPreviewZoom zoom);
  TPreviewZoom Zoom() const { return zoom_; }
  // The size the page is shown at in a client area of width x height.
  TPixelPoint PageSize(int clientWidth, int clientHeight) const;
  // White page with a black outline and the page stretched over box.
  void Paint(QPainter& painter, const TPixelRect& box) const;

  // Choosing pages: all, the odd positions (first, third, ...) that are
  // the odd pages, or the even positions.
  void SelectAll(bool on);
  void SelectOdd(bool on);
  void SelectEven(bool on);
  std::vector<std::string> SelectedFiles() const;

  // Prints the chosen pages, each filling the printer's page, pages wider
  // than high turned onto portrait paper. Two pages or more are printed only
  // when confirm(text, caption) agrees. False when nothing was printed.
  // Throws kNoPrinterText, leaving the printer unstarted, when it has no
  // printer and no file to print to, and kPrinterFailedText when the
  // printer refuses the job.
  using TConfirm = std::function<bool(const std::string& text, const std::string& caption)>;
  bool Print(QPrinter& printer, const TConfirm& confirm);
  // Writes the chosen pages to a PDF file, a landscape page for each page
  // wider than high; nothing is written when no page is chosen.
  bool SaveToPdf(const std::string& path);
  // Page setup of the producer; on confirmation production starts again
  // and the page shown is dropped.
  bool PageSetup(const std::function<bool(TPageSetup&)>& dialog);

  const std::string& StatusText() const { return status_; }
  // 0-100.
  int Progress() const { return progress_; }
  // Called whenever the status text or progress changes.
  std::function<void()> OnStatusChanged;
  // Whether the window should come to the front; reading clears it.
  bool TakeBringToFront();
  void MarkBringToFront() { bringToFront_ = true; }

 private:
  std::string FileOf(const std::string& item) const;
  void SetStatus(std::string text, int progress);
  // The chosen pages read and checked, before any output is started.
  std::vector<std::vector<uint8_t>> LoadSelected() const;

  TFastPages* pages_;
  std::string folder_;
  int screenPpi_;
  std::vector<std::string> items_;
  std::vector<bool> selected_;
  int itemIndex_ = -1;
  std::vector<uint8_t> pageData_;
  std::optional<TEmfFile> page_;
  TPreviewZoom zoom_ = pzWholePage;
  std::string status_;
  int progress_ = 0;
  bool bringToFront_ = false;
};

}  // namespace tarq
