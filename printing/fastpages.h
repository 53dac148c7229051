// Page production: print tasks rendered one page at a time into a folder of
// page files, each an enhanced metafile followed by the kind of the task
// that drew last on the page and the height used so far. The producer is a
// state machine driven on the thread that owns the printed objects (a
// zero-interval user-interface timer when timers are installed, a loop of
// Step calls otherwise), so a grid is never printed while another thread
// edits it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "grid/rect.h"
#include "platform/canvas.h"
#include "printing/pagesetup.h"

namespace tarq {

enum TPageNumbers { pnNone, pnTopLeft, pnTopCenter, pnTopRight, pnBottomLeft, pnBottomCenter, pnBottomRight };

// The job handed between the producer and a printed object.
struct TPrintOptions {
  virtual ~TPrintOptions() = default;
  uint8_t PrintGridLines = 0;
  uint8_t SinglePage = 0;
  TRect Area{0, 0, 0, 0};
  int ColPage = 0;
  int ExtraRow = 0;
};

// An object that prints itself page by page (see PrintPage for the contract).
class IPrintingObject {
 public:
  virtual ~IPrintingObject() = default;
  // The object's page in its own units.
  virtual TPoint GetPageSize() = 0;
  // Starts a job; topRowHeight is the height already taken on the first
  // page. The returned job is options or one the object made itself.
  virtual TPrintOptions* BeginPrint(TPrintOptions* options, int topRowHeight) = 0;
  virtual void EndPrint(TPrintOptions* job) = 0;
  // Draws the next page and adds the height it used to height; false when
  // nothing was left to print.
  virtual bool PrintPage(int pageNo, TCanvas& canvas, TPrintOptions* job, int& height) = 0;
};

class IPreparePrintTasks {
 public:
  virtual ~IPreparePrintTasks() = default;
  // The object of the task named name, or nullptr to skip the task; the
  // run's context may be set or replaced.
  virtual std::shared_ptr<IPrintingObject> MakeTask(const std::string& name,
                                                    std::unique_ptr<TPrintOptions>& context) = 0;
};

// Page units are 1/1200 inch.
int MMToPageUnits(int mm);

// The file of page number pageNo in folder: 0007.emf, 12345.emf.
std::string PageFileName(const std::string& folder, int pageNo);

// The trailer of a page file; a missing or short file reads as 0.
struct TPageTrailer {
  int Kind = 0;
  int UsedHeight = 0;
};
TPageTrailer ReadPageTrailer(const std::string& path);

// The bytes of a file; raises EInOutError when it cannot be opened.
std::vector<uint8_t> ReadWholeFile(const std::string& path);

// The folder of this process's page files under the user's cache folder.
std::string DefaultPageFolder();

class TFastPages {
 public:
  // measure is the reference device that page-number text is measured on.
  TFastPages(std::string folder, TCanvas& measure);
  ~TFastPages();

  int WidthMM = 210;
  int HeightMM = 297;
  int MarginLeftMM = 20;
  int MarginTopMM = 5;
  int MarginRightMM = 5;
  int MarginBottomMM = 5;
  TPageNumbers PageNumbers = pnNone;
  bool NumberOnFirstPage = false;
  bool MirrowMargins = false;
  // Makes the object of a named task that has no provider of its own.
  IPreparePrintTasks* TaskProvider = nullptr;
  // Asked first for the object of a named task; leaving it null hands the
  // task to its provider.
  std::function<void(const std::string& name, std::shared_ptr<IPrintingObject>& task)> OnMakeTask;

  // The task list; changing it stops a running production first.
  void AddComponentTask(std::shared_ptr<IPrintingObject> object, int startPage, bool newPage);
  void AddTask(const std::string& name, IPreparePrintTasks* provider, int kind, bool newPage, int startPage);
  void ClearTasks();

  // Stops any run, empties the page folder and starts a new run.
  void Start(int firstPage, std::unique_ptr<TPrintOptions> context = nullptr);
  // Renders one page; false once the run has ended.
  bool Step();
  // Steps until the run ends.
  void Run();
  // Ends a running production as deleting the busy file does.
  void Stop();
  bool Running() const { return running_; }
  // The message of the failure that ended the last run, empty when none did.
  const std::string& FatalError() const { return fatalError_; }
  // The first page number of the run (the one page setup shows).
  int FirstPage() const { return firstPage_; }
  bool HasTasks() const { return !tasks_.empty(); }
  // Hands the current setup to dialog; when it confirms, stops the run,
  // keeps the new values and, with tasks to print, starts again from the
  // first page number the dialog gave.
  bool PageSetup(const std::function<bool(TPageSetup&)>& dialog);

  const std::string& Folder() const { return folder_; }
  std::string BusyFile() const { return folder_ + "/busy"; }

 private:
  struct TTask {
    std::string Name;
    std::shared_ptr<IPrintingObject> Object;
    int StartPage = 0;
    bool NewPage = true;
    int Kind = 0;
    IPreparePrintTasks* Provider = nullptr;
  };
  struct TGeometry {
    int W, H, L, T, R, B;
  };

  std::shared_ptr<IPrintingObject> GetTask(size_t index);
  void BeginTask();
  void EndTask();
  // One pass of the page loop; false ends the task.
  bool RenderPass();
  TGeometry Geometry() const;
  void DrawPageNumber(TCanvas& canvas, const TGeometry& g) const;
  void Finish();
  // Steps the run on a user-interface timer when timers are installed.
  void Resume();
  void Suspend();

  std::string folder_;
  TCanvas& measure_;
  std::vector<TTask> tasks_;
  std::unique_ptr<TPrintOptions> context_;
  int firstPage_ = 1;
  int current_ = 1;
  bool running_ = false;
  size_t taskIndex_ = 0;
  // The task being rendered.
  std::shared_ptr<IPrintingObject> object_;
  TPrintOptions* job_ = nullptr;
  bool begun_ = false;
  bool newPage_ = true;
  bool portrait_ = true;
  int kind_ = 0;
  int emptyPasses_ = 0;
  int timer_ = 0;
  std::string fatalError_;
};

}  // namespace tarq
