/*
 * Turns a queue of print tasks into numbered EMF page files in one folder, one render pass per
 * Step, driven by a zero-delay UI timer or by Run. Start empties the folder and creates a busy
 * file, and deleting that file ends the run at the next Step. Each page file ends with an
 * eight-byte trailer holding the task kind and used height. The next task reads that trailer to
 * decide whether to continue on the page, replaying it squeezed when needed. Adding tasks,
 * clearing them and page setup each stop a running job first.
 */
#include "printing/fastpages.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/exceptions.h"
#include "platform/sysutils.h"
#include "platform/uitimers.h"
#include "platform/xdgfolders.h"
#include "printing/emf.h"

namespace tarq {

namespace {

// The band kept for page numbers, in page units.
constexpr int kNumberBand = 192;
// Passes in a row that print nothing before a task is given up: an object
// that keeps answering so would otherwise be asked forever.
constexpr int kMaxEmptyPasses = 100;
constexpr int kScreenPpi = 96;

bool Exists(const std::string& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a link counts as present even when its target is
  // gone; an error reads as absent.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

void WriteInt32(std::string& out, int value) {
  const auto v = static_cast<uint32_t>(value);
  // Little-endian, matching ReadPageTrailer: 258 gives 02 01 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// Written under a temporary name and renamed, so a reader of the folder
// never sees half a page.
void WritePageFile(const std::string& path, const std::vector<uint8_t>& emf, int kind, int used) {
  std::string bytes(emf.begin(), emf.end());
  // The kind and used height follow the EMF data as the eight-byte trailer.
  WriteInt32(bytes, kind);
  WriteInt32(bytes, used);
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw EInOutError("Cannot write " + temp);
  }
  // rename replaces an existing page of the same name and throws if it fails.
  std::filesystem::rename(temp, path);
}

}  // namespace

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EInOutError("Cannot open " + path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// There are 1200 page units per inch, so mm * 12000 / 254: 10 mm gives about 472.
int MMToPageUnits(int mm) { return MulDiv(mm, 12000, 254); }

std::string PageFileName(const std::string& folder, int pageNo) {
  char name[32];
  // Page 7 is 0007.emf; pages beyond 9999 get more digits.
  std::snprintf(name, sizeof name, "%04d.emf", pageNo);
  return folder + "/" + name;
}

TPageTrailer ReadPageTrailer(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  // A missing or short file yields a default trailer rather than an error, as for the page before
  // the first.
  if (!in) return {};
  const std::streamoff size = in.tellg();
  if (size < 8) return {};
  in.seekg(size - 8);
  unsigned char b[8] = {};
  in.read(reinterpret_cast<char*>(b), 8);
  if (!in) return {};
  auto at = [&](int i) { return static_cast<int>(b[i] | b[i + 1] << 8 | b[i + 2] << 16 | static_cast<uint32_t>(b[i + 3]) << 24); };
  return {at(0), at(4)};
}

std::string DefaultPageFolder() {
  std::string base = XdgFolder("XDG_CACHE_HOME", "/.cache");
  if (base.empty()) base = std::filesystem::temp_directory_path().string();
  // One folder per process: a second instance never empties the first one's pages.
  return base + "/TarqPrintingPages/" + std::to_string(getpid());
}

TFastPages::TFastPages(std::string folder, TCanvas& measure) : folder_(std::move(folder)), measure_(measure) {}

TFastPages::~TFastPages() {
  Stop();
  Suspend();
}

void TFastPages::AddComponentTask(std::shared_ptr<IPrintingObject> object, int startPage, bool newPage) {
  Stop();
  tasks_.push_back({"", std::move(object), startPage, newPage, 0, nullptr});
}

void TFastPages::AddTask(const std::string& name, IPreparePrintTasks* provider, int kind, bool newPage,
                         int startPage) {
  Stop();
  tasks_.push_back({name, nullptr, startPage, newPage, kind, provider});
}

void TFastPages::ClearTasks() {
  Stop();
  tasks_.clear();
}

void TFastPages::Start(int firstPage, std::unique_ptr<TPrintOptions> context) {
  std::error_code ec;
  std::filesystem::remove(BusyFile(), ec);
  Finish();
  // Finish has just reset context_, so without a new context the run has none.
  if (context) context_ = std::move(context);
  // remove_all never follows a link: a planted one is removed, not its target.
  std::filesystem::remove_all(folder_, ec);
  std::filesystem::create_directories(folder_);
  {
    std::ofstream busy(BusyFile(), std::ios::binary);
    // Step ends the run as soon as this file disappears.
    busy.write("\0\0\0\0", 4);
    if (!busy) throw EInOutError("Cannot create " + BusyFile());
  }
  // Page numbers below 1 start at 1.
  firstPage_ = firstPage >= 1 ? firstPage : 1;
  current_ = firstPage_;
  taskIndex_ = 0;
  fatalError_.clear();
  running_ = true;
  Resume();
}

void TFastPages::Resume() {
  IUiTimers* timers = UiTimers();
  // Does nothing without a timer service or while a timer is already running, so Resume can be
  // called repeatedly.
  if (!timers || timer_ != 0) return;
  timer_ = timers->StartTimer(0, [this] {
    try {
      Step();
    } catch (const std::exception& e) {
      // The run has already ended; a timer tick has nobody to raise to.
      fatalError_ = e.what();
    }
    // The timer stops itself once the run ends, whether normally or by an error.
    if (!running_) Suspend();
  });
}

void TFastPages::Suspend() {
  if (timer_ == 0) return;
  if (IUiTimers* timers = UiTimers()) timers->StopTimer(timer_);
  timer_ = 0;
}

bool TFastPages::PageSetup(const std::function<bool(TPageSetup&)>& dialog) {
  // The dialog edits a copy, so a cancelled dialog changes nothing and a running job goes on.
  TPageSetup setup{MarginLeftMM, MarginTopMM, MarginRightMM, MarginBottomMM, MirrowMargins,
                   PageNumbers, firstPage_, NumberOnFirstPage};
  if (!dialog(setup)) return false;
  Stop();
  MarginLeftMM = setup.Left;
  MarginTopMM = setup.Top;
  MarginRightMM = setup.Right;
  MarginBottomMM = setup.Bottom;
  MirrowMargins = setup.Mirror;
  // Out-of-range values are clamped into the enum's range.
  PageNumbers = static_cast<TPageNumbers>(std::clamp(setup.PageNumbers, 0, static_cast<int>(pnBottomRight)));
  NumberOnFirstPage = setup.NumberOnFirstPage;
  firstPage_ = setup.FirstPage;
  // New settings change the page geometry, so pages are rebuilt from the new first page.
  if (!tasks_.empty()) Start(setup.FirstPage);
  return true;
}

void TFastPages::Stop() {
  if (!running_) return;
  std::error_code ec;
  std::filesystem::remove(BusyFile(), ec);
  Finish();
}

void TFastPages::Finish() {
  // Ends an open task first, so its object gets EndPrint if it began.
  if (object_) EndTask();
  std::error_code ec;
  std::filesystem::remove(BusyFile(), ec);
  context_.reset();
  running_ = false;
}

void TFastPages::Run() {
  while (Step()) {
  }
}

std::shared_ptr<IPrintingObject> TFastPages::GetTask(size_t index) {
  const TTask& task = tasks_[index];
  // A component task carries its object, or none when its component prints nothing.
  if (task.Name.empty()) return task.Object;
  // A named task asks OnMakeTask first, then the task's own provider or else TaskProvider; nullptr
  // makes Step skip the task.
  if (OnMakeTask) {
    std::shared_ptr<IPrintingObject> made;
    OnMakeTask(task.Name, made);
    if (made) return made;
  }
  if (IPreparePrintTasks* provider = task.Provider ? task.Provider : TaskProvider)
    return provider->MakeTask(task.Name, context_);
  return nullptr;
}

bool TFastPages::Step() {
  if (!running_) return false;
  // Deleting the busy file from outside cancels the run.
  if (!Exists(BusyFile())) {
    Finish();
    return false;
  }
  if (!object_) {
    if (taskIndex_ >= tasks_.size()) {
      Finish();
      return false;
    }
    // A task with its own start page renumbers from there; 0 continues the numbering.
    if (tasks_[taskIndex_].StartPage != 0) current_ = tasks_[taskIndex_].StartPage;
    BeginTask();
    if (!object_) {
      ++taskIndex_;
      return true;
    }
  }
  try {
    if (!RenderPass()) {
      EndTask();
      ++taskIndex_;
    }
  } catch (...) {
    Finish();
    throw;
  }
  return true;
}

void TFastPages::BeginTask() {
  object_ = GetTask(taskIndex_);
  if (!object_) return;
  const TTask& task = tasks_[taskIndex_];
  const TPoint size = object_->GetPageSize();
  // The page size scales object units onto the page; a zero would divide by zero.
  if (size.X <= 0 || size.Y <= 0) throw Exception("A printed object has no page size");
  portrait_ = size.Y > size.X;
  kind_ = task.Kind;
  newPage_ = task.NewPage;
  const int before = ReadPageTrailer(PageFileName(folder_, current_ - 1)).Kind;
  // The task is forced to continue on the previous page when that page's trailer kind is 1 or this
  // task's kind is 2.
  if (before == 1 || kind_ == 2) newPage_ = false;
  begun_ = false;
  job_ = nullptr;
  emptyPasses_ = 0;
}

void TFastPages::EndTask() {
  if (begun_) object_->EndPrint(job_);
  begun_ = false;
  job_ = nullptr;
  object_.reset();
}

TFastPages::TGeometry TFastPages::Geometry() const {
  const int mL = MMToPageUnits(MarginLeftMM), mT = MMToPageUnits(MarginTopMM);
  const int mR = MMToPageUnits(MarginRightMM), mB = MMToPageUnits(MarginBottomMM);
  // Even pages are mirrored when MirrowMargins is set.
  const bool mirrored = MirrowMargins && current_ % 2 == 0;
  const bool top = PageNumbers >= pnTopLeft && PageNumbers <= pnTopRight;
  const bool bottom = PageNumbers >= pnBottomLeft;
  TGeometry g{};
  if (portrait_) {
    g = {MMToPageUnits(WidthMM), MMToPageUnits(HeightMM), mirrored ? mR : mL, mT, mirrored ? mL : mR, mB};
    if (top) g.T += kNumberBand;
    if (bottom) g.B += kNumberBand;
  } else if (!mirrored) {
    // Landscape swaps page width and height and turns the margins a quarter turn; top numbers get
    // their band at the right and bottom numbers at the left.
    g = {MMToPageUnits(HeightMM), MMToPageUnits(WidthMM), mB, mL, mT, mR};
    if (top) g.R += kNumberBand;
    if (bottom) g.L += kNumberBand;
  } else {
    // On mirrored landscape pages the top and bottom margins trade sides, and so do the number
    // bands.
    g = {MMToPageUnits(HeightMM), MMToPageUnits(WidthMM), mT, mL, mB, mR};
    if (bottom) g.R += kNumberBand;
    if (top) g.L += kNumberBand;
  }
  return g;
}

void TFastPages::DrawPageNumber(TCanvas& canvas, const TGeometry& g) const {
  const bool mirrored = MirrowMargins && current_ % 2 == 0;
  int position = PageNumbers;
  TCanvasFont font = canvas.GetFont();
  font.Name = "DejaVu Sans";
  // -MulDiv(96, 96, 72) gives a height of -128.
  font.Height = -MulDiv(96, kScreenPpi, 72);
  font.Color = 0;
  font.Style = 0;
  if (portrait_) {
    // Mirrored even pages exchange left and right.
    if (mirrored && (position == 1 || position == 4)) position += 2;
    else if (mirrored && (position == 3 || position == 6)) position -= 2;
  } else {
    // Landscape mirroring swaps the top and bottom groups: 1 becomes 4 and 5 becomes 2.
    if (mirrored) position = position <= 3 ? position + 3 : position - 3;
    font.Escapement = font.Orientation = mirrored ? 900 : -900;
  }
  canvas.SetFont(font);
  canvas.SetBrushStyle(bsClear);
  const std::string text = std::to_string(current_);
  const int tw = canvas.TextWidth(text);
  const int th = canvas.TextHeight(text);
  const int W = g.W, H = g.H, L = g.L, T = g.T, R = g.R, B = g.B;
  TPixelPoint at{};
  if (portrait_) {
    // Top numbers sit in the band above T, which includes the band; bottom numbers end th above
    // the band's lower edge.
    const int y = position <= 3 ? T - kNumberBand : H + kNumberBand - th - B;
    const int col = (position - 1) % 3;
    at = {col == 0 ? L : col == 1 ? (W + tw) / 2 : W - R - tw, y};
  } else {
    const int x = position <= 3 ? W + kNumberBand - th - R : L - kNumberBand;
    const int row = (position - 1) % 3;
    at = {x, row == 0 ? T : row == 1 ? (H + tw) / 2 : H - B - tw};
  }
  canvas.TextOut(at.X, at.Y, text, nullptr);
}

bool TFastPages::RenderPass() {
  int used = 0;
  // A task that continues the previous page steps back to it and starts below its used height.
  // newPage_ is then set, so only a task's first pass continues a page.
  if (!newPage_) {
    --current_;
    const TPageTrailer last = ReadPageTrailer(PageFileName(folder_, current_));
    // When both the earlier page and this task have a nonzero kind, the earlier page file is
    // removed and the task ends.
    if (last.Kind != 0 && kind_ != 0) {
      std::error_code ec;
      std::filesystem::remove(PageFileName(folder_, current_), ec);
      return false;
    }
    used = last.UsedHeight;
    newPage_ = true;
  }
  const TGeometry g = Geometry();
  const int pw = g.W - g.L - g.R;
  const int ph = g.H - g.T - g.B;
  if (pw <= 0 || ph <= 0) throw Exception("The margins leave no room on the page");
  const TPoint objectSize = object_->GetPageSize();
  // The frame is in hundredths of a millimetre: a 210 mm width is 9921 page units, and 9921 * 2540
  // / 1200 is about 20999.
  TEmfCanvas canvas(g.W, g.H, {0, 0, MulDiv(g.W, 2540, 1200), MulDiv(g.H, 2540, 1200)}, measure_);
  if (used > 0) {
    const std::vector<uint8_t> earlier = ReadWholeFile(PageFileName(folder_, current_));
    TXForm squeeze;
    // Earlier content filling more than 80% of the printable height is squeezed so that 20%
    // remains. Example: ph = 10000 and used = 9000 give M22 of about 0.889, and used becomes 8000.
    if (used > ph * 8 / 10) {
      // The earlier content keeps its top edge and gives up room below.
      squeeze.M22 = 0.8 * ph / used;
      // y = g.T stays fixed, because T * M22 + (1 - M22) * T = T.
      squeeze.Dy = (1 - squeeze.M22) * g.T;
      used = MulDiv(ph, 80, 100);
    }
    PlayEnhMetaFile(canvas, TEmfFile(earlier), squeeze);
    canvas.SetWorldTransform(TXForm{});
  }
  // New output is clipped to a full printable height starting below the used part.
  const TClipRegion clip{{g.L, g.T + used, g.L + pw, g.T + used + ph}};
  canvas.SelectClipRegion(&clip);
  // Scales the object's page size onto the printable area and shifts it to the margins.
  canvas.SetWorldTransform(TXForm{static_cast<double>(pw) / objectSize.X, 0, 0,
                                  static_cast<double>(ph) / objectSize.Y, static_cast<double>(g.L),
                                  static_cast<double>(g.T)});
  if (!begun_) {
    // The object is told the used height, converted to its own units.
    job_ = object_->BeginPrint(context_.get(), MulDiv(used, objectSize.Y, ph));
    begun_ = true;
  }
  int height = 0;
  const bool printed = object_->PrintPage(current_, canvas, job_, height);
  canvas.SetWorldTransform(TXForm{});
  canvas.SelectClipRegion(nullptr);
  if (!printed) {
    // A continued page that printed nothing is left unchanged, so numbering moves past it again.
    if (used > 0) ++current_;
    return false;
  }
  // A pass that drew nothing counts toward kMaxEmptyPasses, and a negative height also steps back
  // a page.
  if (height <= 0) {
    if (height < 0) --current_;
    if (height == 0 && used > 0) ++current_;
    return ++emptyPasses_ < kMaxEmptyPasses;
  }
  emptyPasses_ = 0;
  // Numbers go only on fresh pages, since a continued page already carries one, and on page 1 only
  // with NumberOnFirstPage.
  if (used == 0 && PageNumbers != pnNone && (current_ > 1 || NumberOnFirstPage)) DrawPageNumber(canvas, g);
  // The used height is stored in page units so that the next task can continue below it.
  WritePageFile(PageFileName(folder_, current_), canvas.Close(), kind_, MulDiv(height, ph, objectSize.Y));
  ++current_;
  return true;
}

}  // namespace tarq
