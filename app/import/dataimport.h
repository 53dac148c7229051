// The import runner: organisation data from outside files loaded into the
// report models and stored through the runtime. Its input is a list of
// import task lines (TImportTask::Line), one per source file, which the data
// operations window builds from the checked rows of the import sources list
// "dataImport.xml" and batch mode from its "importTxt" and "importXls"
// instructions; both call RunDataImport.
//
// Text files (".txt", ".csv") are read here, in their code page; workbooks
// (".xls", ".xlsx") and XML files go to the importers that the workbook and
// XML imports install (SetWorkbookImport, SetXmlImport). Tab-separated text
// for one model is loaded into a hidden report grid (TImportGridData,
// app/import/importmapping.h), checked and saved through the registry of report
// windows, a model at a time: a model whose load fails or whose check fails
// is not saved at all.
//
// TdataImportFrm is the model of the window "Загрузка данных" (the log, the
// progress bar and the stop button); the window itself (app/import/qt/) only shows
// it. In batch mode (BatchModeOn) no window is shown and every log line goes
// through the message hook, with the error icon, to the batch log.
//
// For the workbook and XML imports: an importer receives the runner, the
// task and the model chosen for the task (empty when none), logs through
// Log, and hands each model's tab-separated text to LoadModelData; it ends
// early when StopRequested is set afterwards.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/hashtree.h"
#include "platform/stringlist.h"
#include "platform/xmldom.h"
#include "repgrid/reptypes.h"

namespace tarq {

class IFastDictionary;
class IUiPump;
class TEditorReportForms;
class TModelWriteLock;
class TProxy;
class TStructure;
class TXBRLRepGrid;

// One import source. Fields hold the values of the import sources list:
// means "model", "page" or "instruction"; encoding "win1251" or "utf8";
// format "tab" or "csv"; cells "color", "locked" or "space"; listProcessing
// "text", "import" or "native"; lineNumbers "true" when the first column
// holds the model's line numbers. Values are compared exactly.
struct TImportTask {
  std::string Path;
  std::string Means;
  std::string Model;
  std::string Encoding;
  std::string Format;
  std::string Cells;
  std::string ListProcessing;
  std::string LineNumbers;

  // The eight fields joined by one tab each (an ImportTaskLine).
  std::string Line() const;
  // A missing trailing field reads as empty.
  static TImportTask FromLine(const std::string& line);
  bool operator==(const TImportTask&) const = default;
};

// ---- The import sources list "dataImport.xml" ----------------------------------------------

inline constexpr char kDataImportFile[] = "dataImport.xml";
// The list's place: the folder of the current data file.
std::string DataImportListFile(const TStructure& configuration);
// The list of the data place read through the runtime; the skeleton
// <import><tasks/></import> when it is missing or empty. A damaged list
// raises EFormatError, a refused read EInOutError; neither is ever written
// over by the caller.
TXmlDocument ReadDataImportList(TProxy& facade);
// Stores the list through the runtime, windows-1251 as its declaration says.
void WriteDataImportList(TProxy& facade, const TXmlDocument& list);
// The "tasks" element of a list (made when missing).
TXmlNode ImportTasksNode(const TXmlDocument& list);
// A "task" element's attributes as a task, and back.
TImportTask ImportTaskOf(const TXmlNode& task);
void SetImportTaskAttributes(TXmlNode task, const TImportTask& values);
// Every "task" of the list in list order.
std::vector<TImportTask> ImportTasksOf(const TXmlDocument& list);
// The list's column "Способ обработки" for a means value.
std::string ImportMeansCaption(const std::string& means);

// The lines of a text file in UTF-8: with encoding "utf8" a byte-order
// mark is dropped from the first line and what windows-1251 lacks becomes
// "?" (the forms hold windows-1251 texts); any other encoding reads the file
// as windows-1251. False when the file cannot be read or is larger than
// maxBytes.
bool ReadImportFileLines(const std::string& path, const std::string& encoding, int64_t maxBytes,
                         std::vector<std::string>& lines);

// ---- The runner ----------------------------------------------------------------------------

// What the window of the runner shows; the model calls it as its state
// changes. Null: no window (batch mode and tests).
class IDataImportView {
 public:
  virtual ~IDataImportView() = default;
  // Shown, not modal.
  virtual void ShowWindow() = 0;
  // The stop button while running, the "OK" button afterwards.
  virtual void RunningChanged(bool running) = 0;
  virtual void LogCleared() = 0;
  virtual void LineLogged(const std::string& line) = 0;
  virtual void ProgressChanged(int maximum, int position) = 0;
};

inline constexpr char kDataImportCaption[] = "Загрузка данных";
inline constexpr char kStopImportQuestion[] = "Прервать импорт? Часть моделей останутся незаполненными.";
inline constexpr char kImportStopped[] = "Загрузка остановлена";
// Text files larger than this are refused as unreadable: an import file is
// outside input and is read whole.
inline constexpr int64_t kMaxImportFileBytes = int64_t{512} << 20;

class TdataImportFrm {
 public:
  // Reads one source of a kind other than text: (runner, task, the model
  // chosen for the task or empty).
  using TSourceImport = std::function<void(TdataImportFrm& runner, const TImportTask& task, const std::string& model)>;

  // registry: the registry of report windows whose grids load and save
  // (the process-wide one when null); facade: the façade to command
  // (empty: the process-wide one).
  explicit TdataImportFrm(TEditorReportForms* registry = nullptr, std::function<TProxy*()> facade = {});
  ~TdataImportFrm();
  TdataImportFrm(const TdataImportFrm&) = delete;
  TdataImportFrm& operator=(const TdataImportFrm&) = delete;

  IDataImportView* View = nullptr;
  // Where the runner lets the user interface breathe; null: nowhere.
  IUiPump* Pump = nullptr;
  // The pause between the models of a text file, in milliseconds.
  int ModelPauseMs = 500;
  // A larger text file is refused as unreadable.
  int64_t MaxFileBytes = kMaxImportFileBytes;

  // Set by the stop button; polled by the runner and the loaders.
  bool StopRequested = false;
  // Cleared at the start of every run; set by a numbered load that matched
  // no row, after which the positional loaders of the run stop at once.
  bool ModelSkipped = false;
  // Dictionary id -> (caption -> key), from the ".dicts" and ".fdicts"
  // files, filled at the start of every run.
  THashTree ImportDicts;
  THashTree FormDicts;
  // The log of the current source, line by line.
  std::vector<std::string> Memo;
  int ProgressMaximum = 0;
  int ProgressPosition = 0;
  bool Running = false;

  // The run: every line in order while no stop is requested.
  void Execute(const TStringList& lines);
  // Imports one source file.
  void ImportSource(const TImportTask& task);
  // Loads tab-separated text into the model and saves it under the model's
  // lock; true when it was saved. A model another user holds is neither
  // loaded nor saved. A failure of the load logs the line it happened at and raises
  // EAbort, which ends the run with nothing of the model saved.
  bool LoadModelData(const std::string& text, const std::string& model, const std::string& lineNumbers,
                     const std::string& listProcessing);
  // True when the model may be written under lock; otherwise says who holds
  // the model.
  bool LockAllowsWrite(const TModelWriteLock& lock, const std::string& model);
  // The part of LoadModelData between preparing the grid and saving it:
  // lines put into the grid prepared for the model, the crossed-out cells
  // and computed open axes worked out, and the grid checked as before a
  // save. True when it may be saved.
  bool FillModelGrid(TXBRLRepGrid& grid, const std::vector<std::string>& lines, const std::string& lineNumbers,
                     const std::string& listProcessing);
  // A line of the log (through the message hook in batch mode).
  void Log(const std::string& text);
  // A line of the log that says a source or a model failed to load. In
  // batch mode it goes through the message hook as the runner's error box,
  // which fails the task.
  void LogError(const std::string& text);
  // The form file of a model key, empty for an unknown key.
  std::string GetModelFile(const std::string& model);
  // The grid's dictionary loader: plain ".dic" dictionaries of the
  // configuration.
  void LoadDictionary(TXBRLRepGrid& grid, const std::string& dictId, const std::string& dictOptions,
                      const std::string& filePlace, const std::string& fileName,
                      std::shared_ptr<IFastDictionary>& dictionary);
  // The grid's dictionary key of an imported text.
  void GetDictKey(TXBRLRepGrid& grid, const std::string& dictId, const std::string& text, TPasteMode mode,
                  std::string& key);
  // Progress of a save.
  void saveShowProgress(int position, int maximum);
  // The stop button: asks, and on "Yes" requests the stop.
  void btnStopClick();
  // The "OK" button: clears the log (the window closes itself).
  void btnCloseClick();
  void ProcessMessages();
  // The date and time as the log writes them.
  static std::string DateTimeText();

  // The registry and the façade the runner works through; the workbook and
  // XML importers load and save their grids through them too.
  TEditorReportForms& Registry();
  TProxy& Facade();

 private:
  void SetProgress(int maximum, int position);
  void ClearLog();
  void ImportText(const TImportTask& task, std::string model);
  void Pause(int milliseconds);
  void WriteLog(const std::string& text, const std::string& caption);

  TEditorReportForms* registry_;
  std::function<TProxy*()> facade_;
};

// Installed by the workbook import (".xls", ".xlsx") and by the XML import
// (".xml"); returns the one before. Without one, such a source does nothing.
TdataImportFrm::TSourceImport SetWorkbookImport(TdataImportFrm::TSourceImport importer);
TdataImportFrm::TSourceImport SetXmlImport(TdataImportFrm::TSourceImport importer);

// The window made for the process-wide runner when it is first used; the
// windows of the program install it. Returns the one before.
using TDataImportViewMaker = std::function<IDataImportView*(TdataImportFrm& runner)>;
TDataImportViewMaker SetDataImportViewMaker(TDataImportViewMaker maker);

// The process-wide runner, made on first use and kept for the run of the
// program (FreeDataImport ends it).
TdataImportFrm& DataImportFrm();
void FreeDataImport();

// Runs the task lines through the process-wide runner; returns when all
// lines are done or the user stopped. A failure is logged, never thrown.
void RunDataImport(const TStringList& taskLines);
// The same through runner.
void RunDataImport(TdataImportFrm& runner, const TStringList& taskLines);

}  // namespace tarq
