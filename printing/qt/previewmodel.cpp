/*
 * Keeps a sorted list of the page files (.emf) in a folder that a producer fills, shows one of
 * them, and prints or exports the chosen ones. items_ and selected_ always have the same length
 * and order. Each call to Tick brings them in line with the folder and can reload the shown page.
 * SetStatus passes text and progress to OnStatusChanged only when they change. Show reads a page's
 * bytes into pageData_ and builds page_ from them, which PageSize and Paint then use. Print and
 * SaveToPdf read every chosen page through LoadSelected before any output begins, and Show and
 * SetZoom raise the mark that TakeBringToFront reads once.
 */
#include "printing/qt/previewmodel.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include "platform/exceptions.h"
#include "platform/qt/qtcanvas.h"
#include "platform/sysutils.h"
#include "printing/fastpages.h"

namespace tarq {

// Labels for the zoom items, indexed by TPreviewZoom value, so their order must follow the enum's.
const char* const kPreviewZoomTexts[8] = {"Целиком", "По ширине", "50%", "100%", "200%", "300%", "400%", "500%"};

namespace {

namespace fs = std::filesystem;

// Only regular files with the .emf extension count as pages; an error while checking the file type
// counts as "not a file" instead of throwing.
bool IsPageFile(const fs::directory_entry& entry) {
  std::error_code ec;
  return entry.path().extension() == ".emf" && entry.is_regular_file(ec);
}

}  // namespace

TPreviewModel::TPreviewModel(TFastPages* pages, std::string folder, int screenPpi)
    : pages_(pages), folder_(std::move(folder)), screenPpi_(screenPpi) {}

// An item is a file name without folder or extension, so FileOf("12") gives folder_ + "/12.emf".
std::string TPreviewModel::FileOf(const std::string& item) const { return folder_ + "/" + item + ".emf"; }

void TPreviewModel::Load() {
  items_.clear();
  std::error_code ec;
  // A folder that cannot be read leaves ec set and the list empty, with no exception.
  for (const auto& entry : fs::directory_iterator(folder_, ec))
    if (IsPageFile(entry)) items_.push_back(entry.path().stem().string());
  // Names are sorted as text, not as numbers, so "10" comes before "9"; Tick relies on this order
  // for its binary search.
  std::sort(items_.begin(), items_.end());
  // Load drops every choice and the current index, but page_ stays as it was.
  selected_.assign(items_.size(), false);
  itemIndex_ = -1;
}

bool TPreviewModel::Tick() {
  bool changed = false;
  // Walks backwards so that erasing entry i leaves the indexes still to visit unchanged.
  for (size_t i = items_.size(); i-- > 0;) {
    std::error_code ec;
    if (fs::exists(FileOf(items_[i]), ec)) continue;
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
    selected_.erase(selected_.begin() + static_cast<std::ptrdiff_t>(i));
    // Any removal forgets the current item, since its index may have moved.
    itemIndex_ = -1;
    changed = true;
  }
  bool fresh = false;
  // A current page written within the last second sets fresh, and the first page is then shown
  // again.
  const auto recent = fs::file_time_type::clock::now() - std::chrono::seconds(1);
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder_, ec)) {
    if (!IsPageFile(entry)) continue;
    const std::string name = entry.path().stem().string();
    // lower_bound keeps items_ sorted: a new name is inserted where it belongs, and an existing
    // one is found at that same spot.
    const auto at = std::lower_bound(items_.begin(), items_.end(), name);
    const auto index = at - items_.begin();
    if (at == items_.end() || *at != name) {
      items_.insert(at, name);
      selected_.insert(selected_.begin() + index, false);
      // The current item moves one place down when a name is inserted at or before it, so it still
      // names the same page. The progress set below follows the page number: page "137" gives 37,
      // a non-number gives 0, and an empty status becomes the preparing text.
      if (itemIndex_ >= index) ++itemIndex_;
      // The page number tells how far production has come, in a bar that
      // wraps every hundred pages.
      SetStatus(status_.empty() ? "Идет подготовка" : status_, StrToIntDef(name, 0) % 100);
      changed = true;
    } else if (index == itemIndex_) {
      std::error_code timeError;
      const auto written = entry.last_write_time(timeError);
      fresh = fresh || (!timeError && written > recent);
    }
  }
  // The first page is chosen and shown when the current page was rewritten or when nothing is
  // shown; the second case also covers a Show that failed earlier and PageSetup dropping the page.
  if (!items_.empty() && (fresh || !page_)) {
    selected_[0] = true;
    Show(0);
    changed = true;
  }
  // A missing "busy" file in the folder means production has ended, so the status is cleared,
  // except while Print holds its printing text.
  if (!fs::exists(folder_ + "/busy", ec) && status_ != "Печать..") SetStatus("", 0);
  return changed;
}

bool TPreviewModel::Show(int index) {
  // The old page is dropped and itemIndex_ set before the range check, so an out-of-range index
  // leaves nothing shown and that index current.
  page_.reset();
  pageData_.clear();
  itemIndex_ = index;
  if (index < 0 || static_cast<size_t>(index) >= items_.size()) return false;
  try {
    pageData_ = ReadWholeFile(FileOf(items_[index]));
    // page_ is parsed from pageData_, which the model keeps alongside it.
    page_.emplace(pageData_);
  } catch (const Exception&) {
    // A page that vanished or is no sound metafile is not shown.
    page_.reset();
    pageData_.clear();
    return false;
  }
  bringToFront_ = true;
  return true;
}

void TPreviewModel::SetZoom(TPreviewZoom zoom) {
  zoom_ = zoom;
  bringToFront_ = true;
}

TPixelPoint TPreviewModel::PageSize(int clientWidth, int clientHeight) const {
  // With no page shown, or a page whose scaled size is zero or negative, the size is 0 x 0.
  if (!page_) return {0, 0};
  // Half the page units: the page is shown at half its printed size at 100%.
  const int W = MulDiv(page_->Width, screenPpi_, 600);
  const int H = MulDiv(page_->Height, screenPpi_, 600);
  if (W <= 0 || H <= 0) return {0, 0};
  switch (zoom_) {
    case pzWholePage:
      // Whole page fits the tighter dimension with 10 pixels spare. For a client of 800 x 600 and
      // W x H of 960 x 1360, 800/960 is at least 600/1360, so the height 590 is used and the width
      // becomes about 590·960/1360 ≈ 416.
      if (static_cast<double>(clientWidth) / W >= static_cast<double>(clientHeight) / H)
        return {MulDiv(clientHeight - 10, W, H), clientHeight - 10};
      return {clientWidth - 10, MulDiv(clientWidth - 10, H, W)};
    case pzPageWidth:
      return {clientWidth - 10, MulDiv(clientWidth - 10, H, W)};
    case pz50:
      return {W / 2, H / 2};
    default: {
      // pz100 gives 1, and pz200..pz500 follow it in the enum, so pz300 gives pz300 - pz100 + 1 =
      // 3.
      const int times = zoom_ == pz100 ? 1 : zoom_ - pz100 + 1;
      return {W * times, H * times};
    }
  }
}

void TPreviewModel::Paint(QPainter& painter, const TPixelRect& box) const {
  if (!page_) return;
  painter.save();
  painter.setPen(Qt::black);
  painter.setBrush(Qt::white);
  // The outline's right and bottom edges lie one pixel inside box.
  painter.drawRect(QRect(box.Left, box.Top, box.Right - box.Left - 1, box.Bottom - box.Top - 1));
  painter.restore();
  TQtCanvas canvas(painter);
  // The transform carries the ratios of box width to page width and box height to page height,
  // with the box's top-left corner as offset, so the page is stretched over box.
  PlayEnhMetaFile(canvas, *page_,
                  TXForm{static_cast<double>(box.Right - box.Left) / page_->Width, 0, 0,
                         static_cast<double>(box.Bottom - box.Top) / page_->Height, static_cast<double>(box.Left),
                         static_cast<double>(box.Top)});
}

void TPreviewModel::SelectAll(bool on) { std::fill(selected_.begin(), selected_.end(), on); }

void TPreviewModel::SelectOdd(bool on) {
  // Indexes 0, 2, 4, ... are the first, third, fifth items.
  for (size_t i = 0; i < selected_.size(); i += 2) selected_[i] = on;
}

void TPreviewModel::SelectEven(bool on) {
  for (size_t i = 1; i < selected_.size(); i += 2) selected_[i] = on;
}

std::vector<std::string> TPreviewModel::SelectedFiles() const {
  std::vector<std::string> files;
  for (size_t i = 0; i < items_.size(); ++i)
    if (selected_[i]) files.push_back(FileOf(items_[i]));
  return files;
}

// The TEmfFile made from each page's bytes is discarded and serves only as the check. Any
// exception from reading or parsing a page leaves this method, so nothing is returned.
std::vector<std::vector<uint8_t>> TPreviewModel::LoadSelected() const {
  std::vector<std::vector<uint8_t>> pages;
  for (const std::string& file : SelectedFiles()) {
    pages.push_back(ReadWholeFile(file));
    TEmfFile check(pages.back());
  }
  return pages;
}

void TPreviewModel::SetStatus(std::string text, int progress) {
  // Unchanged text and progress notify no one, which matters because Tick calls this for every new
  // page.
  if (text == status_ && progress == progress_) return;
  status_ = std::move(text);
  progress_ = progress;
  if (OnStatusChanged) OnStatusChanged();
}

bool TPreviewModel::Print(QPrinter& printer, const TConfirm& confirm) {
  // count comes from selected_, the same selection LoadSelected reads, so it equals the number of
  // pages printed and is the progress denominator.
  const auto count = static_cast<int>(std::count(selected_.begin(), selected_.end(), true));
  if (count >= 2 &&
      !confirm("Вы собираетесь распечатать " + std::to_string(count) + " стр. Продолжить?", "Подтвердите операцию"))
    return false;
  // The printing text also keeps Tick from clearing the status while printing runs.
  SetStatus("Печать..", progress_);
  printer.setPageOrientation(QPageLayout::Portrait);
  QPainter painter;
  try {
    // Every page is read and checked before the printer is started.
    const std::vector<std::vector<uint8_t>> pages = LoadSelected();
    for (size_t i = 0; i < pages.size(); ++i) {
      if (i == 0) {
        // A PDF printer without a file is what Qt gives where the system has
        // no printer. Started, it fails and stays active, refusing every
        // setting the printer dialog makes afterwards: so it is not started.
        if (printer.outputFormat() == QPrinter::PdfFormat && printer.outputFileName().isEmpty())
          throw Exception(kNoPrinterText);
        if (!painter.begin(&printer)) throw Exception(kPrinterFailedText);
      } else {
        printer.newPage();
      }
      // Progress is the share of pages begun: the third of four pages (i = 2) shows 50.
      SetStatus(status_, MulDiv(static_cast<int>(i), 100, count));
      const TEmfFile file(pages[i]);
      // pw and ph are the printer page's size in device pixels; each page is scaled separately in
      // x and y to fill them, without keeping its aspect ratio.
      const double pw = painter.device()->width(), ph = painter.device()->height();
      // A page wider than high is turned a quarter turn: its top runs up
      // the paper's left edge.
      const TXForm fill = file.Width > file.Height
                              ? TXForm{0, -ph / file.Width, pw / file.Height, 0, 0, ph}
                              : TXForm{pw / file.Width, 0, 0, ph / file.Height, 0, 0};
      TQtCanvas canvas(painter);
      PlayEnhMetaFile(canvas, file, fill);
    }
  } catch (...) {
    // On any failure an active painter is ended, the status cleared, and the exception passed on.
    if (painter.isActive()) painter.end();
    SetStatus("", 0);
    throw;
  }
  // With no chosen page the painter was never begun, so false is returned.
  const bool printed = painter.isActive();
  if (printed) painter.end();
  SetStatus("", 0);
  return printed;
}

bool TPreviewModel::SaveToPdf(const std::string& path) {
  SetStatus("Экспорт ..", progress_);
  std::vector<std::vector<uint8_t>> pages;
  try {
    // A page that cannot be read or checked clears the status and passes the exception on before
    // the PDF writer is created.
    pages = LoadSelected();
  } catch (...) {
    SetStatus("", 0);
    throw;
  }
  // With no page chosen no writer is made, so no file is written.
  if (pages.empty()) {
    SetStatus("", 0);
    return false;
  }
  QPdfWriter writer(QString::fromStdString(path));
  // Page units are the writer's pixels, so a page fills an A4 sheet.
  writer.setResolution(1200);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  QPainter painter;
  for (size_t i = 0; i < pages.size(); ++i) {
    const TEmfFile file(pages[i]);
    // Orientation is set before begin or newPage so that it applies to the page about to start,
    // giving wide pages landscape sheets.
    writer.setPageOrientation(file.Width > file.Height ? QPageLayout::Landscape : QPageLayout::Portrait);
    if (i == 0) {
      if (!painter.begin(&writer)) {
        SetStatus("", 0);
        throw EInOutError("Cannot write " + path);
      }
    } else {
      writer.newPage();
    }
    TQtCanvas canvas(painter);
    PlayEnhMetaFile(canvas, file, TXForm{1, 0, 0, 1, 1, 1});
  }
  painter.end();
  SetStatus("", 0);
  return true;
}

bool TPreviewModel::PageSetup(const std::function<bool(TPageSetup&)>& dialog) {
  if (!pages_) return false;
  // The page shown is dropped whatever the answer, so the next Tick shows the first page anew.
  const bool confirmed = pages_->PageSetup(dialog);
  page_.reset();
  pageData_.clear();
  return confirmed;
}

bool TPreviewModel::TakeBringToFront() {
  // Reading clears the mark, so each Show or SetZoom brings the window forward only once.
  const bool mark = bringToFront_;
  bringToFront_ = false;
  return mark;
}

}  // namespace tarq
