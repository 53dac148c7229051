/*
 * Runs data import tasks and keeps the list of import sources stored beside the data file. Each
 * task is a tab-separated line naming a source file. Text and CSV files go through ImportText,
 * which splits their lines into runs by model instructions and loads each run into a report grid
 * that is checked and saved. Workbook and XML files go to importers installed for the whole
 * process. Log lines reach Memo and the view, or message boxes in batch mode; StopRequested and
 * ModelSkipped, shared with the grid loader, halt a run.
 */
#include "app/import/dataimport.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>

#include "app/import/importmapping.h"
#include "app/programentry.h"
#include "dicts/plaindict.h"
#include "editor/reportforms.h"
#include "editor/uipump.h"
#include "platform/codepage.h"
#include "platform/datetime.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "platform/sysutils.h"
#include "repgrid/repgrid.h"
#include "runtime/datapath.h"
#include "runtime/facade.h"
#include "runtime/messagehook.h"
#include "runtime/structure.h"

namespace tarq {

namespace {

constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";
// It is found anywhere in a line, not only at its start, and what follows it is the model key.
constexpr char kModelInstruction[] = "model=";
// A model key of an instruction line is at most this many characters long.
constexpr size_t kMaxInstructionModel = 200;

// The installed importers, the view maker and the runner live in function-local statics, made on
// first use and kept for the process. The Set functions swap them.
TdataImportFrm::TSourceImport& WorkbookImport() {
  static TdataImportFrm::TSourceImport importer;
  return importer;
}
TdataImportFrm::TSourceImport& XmlImport() {
  static TdataImportFrm::TSourceImport importer;
  return importer;
}
TDataImportViewMaker& ViewMaker() {
  static TDataImportViewMaker maker;
  return maker;
}
std::unique_ptr<TdataImportFrm>& ProcessRunner() {
  static std::unique_ptr<TdataImportFrm> runner;
  return runner;
}

// Lines as a string list's text splits them: at CR, LF and CR LF, a last
// line break opening no further line.
std::vector<std::string> SplitTextLines(const std::string& text) {
  TStringList list;
  list.SetText(text);
  std::vector<std::string> lines;
  lines.reserve(static_cast<size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
  return lines;
}

// At most count characters of text.
std::string Utf8Left(const std::string& text, size_t count) {
  size_t pos = 0;
  for (size_t n = 0; n < count && pos < text.size(); ++n) Utf8Next(text, pos);
  return text.substr(0, pos);
}

std::string CantOpenMessage(const std::string& path) {
  return "Загрузка файла " + path +
         " невозможна. Если он открыт в какой-либо программе (например, MS Excel), закройте его и повторите запуск "
         "импорта";
}

// The error_code overloads keep a missing or unreadable path from throwing; such a path counts as
// no file. A folder never counts as a file.
bool IsFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error) && !std::filesystem::is_directory(path, error);
}

}  // namespace

// Reads the whole file at once. It returns false and leaves lines untouched when the file cannot
// be opened, is larger than maxBytes, or cannot be read. An empty file gives true and no lines.
bool ReadImportFileLines(const std::string& path, const std::string& encoding, int64_t maxBytes,
                         std::vector<std::string>& lines) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  if (size < 0 || size > maxBytes) return false;
  file.seekg(0, std::ios::beg);
  std::string bytes(static_cast<size_t>(size), '\0');
  if (size > 0 && !file.read(bytes.data(), size)) return false;
  TStringList list;
  list.SetText(bytes);
  lines.clear();
  lines.reserve(static_cast<size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i) {
    // Any encoding other than "utf8" is read as code page 1251.
    if (encoding != "utf8") {
      lines.push_back(Cp1251ToUtf8(list[i]));
      continue;
    }
    std::string_view line = list[i];
    // Only the first line can start with the byte order mark, so it is dropped only there. The
    // line then goes through Utf8ToCp1251 and back through Cp1251ToUtf8, the step the other
    // encodings take.
    if (i == 0 && line.starts_with(kUtf8Bom)) line.remove_prefix(3);
    lines.push_back(Cp1251ToUtf8(Utf8ToCp1251(line)));
  }
  return true;
}

// ---- Task lines ----------------------------------------------------------------------------

std::string TImportTask::Line() const {
  // Eight fields in a fixed order, joined by tabs. FromLine reads them back in the same order, and
  // the list file's attributes follow it too.
  return Path + '\t' + Means + '\t' + Model + '\t' + Encoding + '\t' + Format + '\t' + Cells + '\t' +
         ListProcessing + '\t' + LineNumbers;
}

// Fields the line lacks come back empty, so a line holding only a path gives a task with only Path
// set.
TImportTask TImportTask::FromLine(const std::string& line) {
  const std::vector<std::string> items = SplitImportItems(line);
  const auto field = [&](size_t index) { return index < items.size() ? items[index] : std::string(); };
  return TImportTask{field(0), field(1), field(2), field(3), field(4), field(5), field(6), field(7)};
}

// ---- The import sources list ---------------------------------------------------------------

namespace {

// The same order as the fields of Line and TaskField: index i here names index i there, and valid
// indexes run from 0 to 7.
constexpr const char* kTaskAttributes[] = {"path",   "means", "model",          "encoding",
                                           "format", "cells", "listProcessing", "linenumbers"};

// Returns a pointer into task, so callers that only read still need a non-const task.
std::string* TaskField(TImportTask& task, int index) {
  std::string* fields[] = {&task.Path,   &task.Means, &task.Model,          &task.Encoding,
                           &task.Format, &task.Cells, &task.ListProcessing, &task.LineNumbers};
  return fields[index];
}

}  // namespace

// The list lives in the folder of the configuration's data file, under the name kDataImportFile.
std::string DataImportListFile(const TStructure& configuration) {
  return ExtractFilePath(configuration.GetDataFileName()) + kDataImportFile;
}

// Makes sure the root has a tasks element, appending an empty one when it is absent, and returns
// that element.
TXmlNode ImportTasksNode(const TXmlDocument& list) {
  TXmlNode root = list.DocumentElement();
  TXmlNode tasks = root.SelectSingleNode("tasks");
  if (!tasks) tasks = root.AppendChild(list.CreateElement("tasks"));
  return tasks;
}

// An empty stored file starts a new list with an import root. A file that does not parse, or has
// another root, throws, so nothing is saved over it. The result always has a tasks element.
TXmlDocument ReadDataImportList(TProxy& facade) {
  const std::string file = DataImportListFile(facade.Configuration());
  TMemoryStream stream;
  // A read the runtime refused is no empty list: one saved over it would
  // lose every source the place holds.
  if (!facade.GetStream(file, stream)) throw EInOutError("Не удается прочитать файл \"" + file + "\"");
  TXmlDocument list;
  if (stream.Size() == 0) {
    list = TXmlDocument("import");
  } else {
    stream.SetPosition(0);
    if (!list.TryLoadFromStream(stream, PlaceDocumentNodes(facade.Configuration().DataPath())))
      throw EFormatError("Файл \"" + file + "\" поврежден и не будет изменен: " + list.ParseError().Message);
    if (list.DocumentElement().Name() != "import")
      throw EFormatError("Файл \"" + file + "\" не является списком источников импорта и не будет изменен");
  }
  ImportTasksNode(list);
  return list;
}

void WriteDataImportList(TProxy& facade, const TXmlDocument& list) {
  const std::string file = DataImportListFile(facade.Configuration());
  TMemoryStream stream;
  // Saved in windows-1251. A write the runtime refuses throws, so the caller never takes the list
  // as stored.
  list.SaveToStream(stream, "windows-1251");
  stream.SetPosition(0);
  if (!facade.PutStream(file, stream)) throw EInOutError("Не удается записать файл \"" + file + "\"");
}

TImportTask ImportTaskOf(const TXmlNode& task) {
  TImportTask values;
  for (int i = 0; i < 8; ++i) *TaskField(values, i) = task.GetAttribute(kTaskAttributes[i]);
  return values;
}

// values is copied only because TaskField needs a non-const task.
void SetImportTaskAttributes(TXmlNode task, const TImportTask& values) {
  TImportTask copy = values;
  for (int i = 0; i < 8; ++i) task.SetAttribute(kTaskAttributes[i], *TaskField(copy, i));
}

// Tasks come in document order, and a list with no tasks gives an empty vector.
std::vector<TImportTask> ImportTasksOf(const TXmlDocument& list) {
  std::vector<TImportTask> tasks;
  for (const TXmlNode& task : list.SelectNodes("/import/tasks/task")) tasks.push_back(ImportTaskOf(task));
  return tasks;
}

// A means that is not known is shown as it stands.
std::string ImportMeansCaption(const std::string& means) {
  if (means == "model") return "Для одной модели";
  if (means == "page") return "Модель задана для страницы";
  if (means == "instruction") return "Модель задана инструкцией";
  return means;
}

// ---- The runner ----------------------------------------------------------------------------

TdataImportFrm::TdataImportFrm(TEditorReportForms* registry, std::function<TProxy*()> facade)
    : registry_(registry), facade_(std::move(facade)) {}

TdataImportFrm::~TdataImportFrm() = default;

// The registry given at construction comes first, then the process-wide one. With neither, the
// call throws and the current run ends.
TEditorReportForms& TdataImportFrm::Registry() {
  TEditorReportForms* registry = registry_ != nullptr ? registry_ : EditorReportForms();
  if (registry == nullptr) throw Exception("Реестр окон отчета не установлен");
  return *registry;
}

// The façade is asked again on each call, through the given function or else the global Proxy;
// when neither gives one, the call throws.
TProxy& TdataImportFrm::Facade() {
  TProxy* facade = facade_ ? facade_() : Proxy();
  if (facade == nullptr) throw Exception("Нет связи с XBRL сервером");
  return *facade;
}

std::string TdataImportFrm::DateTimeText() { return DateTimeToStr(Now()); }

void TdataImportFrm::ProcessMessages() {
  if (Pump != nullptr) Pump->ProcessMessages();
}

// Sleeps in steps of at most 20 ms and pumps messages between them. For 50 ms, steps of 20 ms
// repeat until the deadline, which may be passed by up to one step. Zero or less returns at once.
void TdataImportFrm::Pause(int milliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < end) {
    ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(milliseconds, 20)));
  }
}

void TdataImportFrm::SetProgress(int maximum, int position) {
  ProgressMaximum = maximum;
  ProgressPosition = position;
  if (View != nullptr) View->ProgressChanged(maximum, position);
}

void TdataImportFrm::ClearLog() {
  Memo.clear();
  if (View != nullptr) View->LogCleared();
}

void TdataImportFrm::Log(const std::string& text) { WriteLog(text, ""); }

void TdataImportFrm::LogError(const std::string& text) { WriteLog(text, kDataImportCaption); }

// Messages are pumped first, so a stop click can land between log lines. In batch mode each line,
// plain or error, becomes a message box with the error icon and is not kept in Memo.
void TdataImportFrm::WriteLog(const std::string& text, const std::string& caption) {
  ProcessMessages();
  if (BatchModeOn) {
    MessageHook(nullptr, text, caption, kMbIconError);
    return;
  }
  Memo.push_back(text);
  if (View != nullptr) View->LineLogged(text);
}

// Takes position before maximum, the order of the save's progress callback, and swaps them for
// SetProgress.
void TdataImportFrm::saveShowProgress(int position, int maximum) {
  SetProgress(maximum, position);
  ProcessMessages();
}

// Only a Yes sets the flag. The run notices it before the next task, after each loaded model, and
// inside the grid loader through StopFlag.
void TdataImportFrm::btnStopClick() {
  if (MessageHook(nullptr, kStopImportQuestion, "Подтверждение", kMbYesNo | kMbIconQuestion) == kIdYes)
    StopRequested = true;
}

void TdataImportFrm::btnCloseClick() { ClearLog(); }

// A model with the alternative suffix takes the import file of its base model; any other model
// takes its own file. Callers treat an empty result as an unknown model.
std::string TdataImportFrm::GetModelFile(const std::string& model) {
  TStructure& configuration = Facade().Configuration();
  TModelInfo info;
  if (HasAltModelSuffix(model)) {
    configuration.GetModelInfo(StripAltModelSuffix(model), info);
    return info.ImportXmlmFile;
  }
  configuration.GetModelInfo(model, info);
  return info.XmlmFile;
}

void TdataImportFrm::LoadDictionary(TXBRLRepGrid&, const std::string& dictId, const std::string&,
                                    const std::string& filePlace, const std::string& fileName,
                                    std::shared_ptr<IFastDictionary>& dictionary) {
  // Only dictionary ids ending in .dic, in any letter case, are built here. For any other id,
  // dictionary is left as the grid gave it.
  if (AnsiLowerCase(ExtractFileExt(dictId)) != ".dic") return;
  auto plain = std::make_shared<TPlainDict>();
  plain->BeginInit();
  plain->SetCoderId(dictId);
  plain->SetFilePlace(filePlace);
  // The form names a file of the configuration; it may not lead out of it.
  plain->SetFileName(Facade().Configuration().ConfigFileName(fileName));
  plain->EndInit();
  dictionary = plain;
}

// Looks the text up in the import or form dictionary tree by dictionary id, and other modes skip
// the trees. Next it tries the grid's own dictionary, first column 1 and then column 2, taking the
// first field found. Text found nowhere becomes its own key, so "Москва" stays "Москва".
void TdataImportFrm::GetDictKey(TXBRLRepGrid& grid, const std::string& dictId, const std::string& text,
                                TPasteMode mode, std::string& key) {
  key.clear();
  const auto lookUp = [&](THashTree& dicts) {
    THashNode* node = dicts.FindNode(dictId);
    if (node == nullptr || !node->HasChildren()) return;
    if (THashNode* item = node->GetChildren()->FindNode(text)) key = item->GetValue();
  };
  if (mode == pmImport) lookUp(ImportDicts);
  if (mode == pmText) lookUp(FormDicts);
  if (!key.empty()) return;
  std::shared_ptr<IFastDictionary> dictionary;
  if (grid.FindDictionary(dictId, dictionary) && dictionary) {
    for (int column = 1; column <= 2 && key.empty(); ++column) {
      TStringList fields;
      if (dictionary->CheckValue(dictId, column, true, fields, text) && fields.Count() > 0) key = fields[0];
    }
  }
  if (key.empty()) key = text;
}

void TdataImportFrm::Execute(const TStringList& lines) {
  StopRequested = false;
  ModelSkipped = false;
  Running = true;
  if (View != nullptr) View->RunningChanged(true);
  // The guard clears Running and tells the view however Execute leaves, also when a task throws
  // EAbort.
  struct TEnd {
    TdataImportFrm& runner;
    ~TEnd() {
      runner.Running = false;
      if (!BatchModeOn && runner.View != nullptr) runner.View->RunningChanged(false);
    }
  } end{*this};

  // Both dictionary trees are reloaded on each run, so every run uses the dictionary files as they
  // are then.
  TStructure& configuration = Facade().Configuration();
  configuration.LoadDictionaryFiles(nullptr, &ImportDicts, configuration.GetUserDictsFileName(),
                                    configuration.GetDictsFileName());
  configuration.LoadDictionaryFiles(nullptr, &FormDicts, configuration.GetUserFDictsFileName(),
                                    configuration.GetFDictsFileName());
  if (!BatchModeOn && View != nullptr) View->ShowWindow();
  // One progress step per task. The stop is checked before each task, so a stop leaves the
  // remaining tasks unrun.
  SetProgress(lines.Count(), 0);
  ProcessMessages();
  for (int i = 0; i < lines.Count() && !StopRequested; ++i) {
    ImportSource(TImportTask::FromLine(lines[i]));
    SetProgress(lines.Count(), i + 1);
    ProcessMessages();
  }
}

void TdataImportFrm::ImportSource(const TImportTask& task) {
  // The log is cleared for each source, so Memo holds only the last source's lines.
  ClearLog();
  const std::string& path = task.Path;
  Log("Загрузка файла: " + path + " (" + DateTimeText() + ")");
  if (!IsFile(path)) {
    LogError("Файл не найден: " + path);
    return;
  }
  const std::string extension = AnsiLowerCase(ExtractFileExt(path));
  std::string model;
  // A model given by the task applies only to files that are not XML. An unknown model is logged,
  // but the import goes on without one, so a text file then loads only lines after a model
  // instruction.
  if (task.Means == "model" && extension != ".xml") {
    if (task.Model.empty()) {
      LogError("Не задана модель для файла: " + path);
      return;
    }
    if (GetModelFile(task.Model).empty()) {
      LogError("Неизвестная модель: " + task.Model);
    } else {
      model = task.Model;
      Log("Выбрана модель: " + model);
    }
  }
  // Other extensions, and workbooks or XML files with no importer installed, are passed over
  // without a log line.
  if (extension == ".xls" || extension == ".xlsx") {
    if (WorkbookImport()) WorkbookImport()(*this, task, model);
  } else if (extension == ".txt" || extension == ".csv") {
    ImportText(task, model);
  } else if (extension == ".xml") {
    if (XmlImport()) XmlImport()(*this, task, model);
  }
}

void TdataImportFrm::ImportText(const TImportTask& task, std::string model) {
  std::vector<std::string> lines;
  if (!ReadImportFileLines(task.Path, task.Encoding, MaxFileBytes, lines)) {
    LogError(CantOpenMessage(task.Path));
    return;
  }
  Log("Файл открыт");
  std::string collected;
  // Loads what was collected for the model; false when the run stops.
  const auto load = [&] {
    const bool saved = LoadModelData(collected, model, task.LineNumbers, task.ListProcessing);
    if (StopRequested) {
      Log(kImportStopped);
      return false;
    }
    // Keeps pumping messages for ModelPauseMs between models before the result is logged.
    Pause(ModelPauseMs);
    // Said as it was: a model that was not saved is not reported as loaded.
    if (saved)
      Log("Загрузка данных модели завершена: " + model + " (" + DateTimeText() + ")");
    else
      LogError(kModelNotLoaded + model);
    return true;
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const size_t instruction = line.find(kModelInstruction);
    if (instruction != std::string::npos) {
      // A new instruction first loads what was collected for the previous model; a stop there ends
      // the file.
      if (!collected.empty() && !load()) return;
      collected.clear();
      // The key is what follows "model=", cut to 200 characters and trimmed. The number logged is
      // the line's 0-based index, and an unknown key clears the model so that lines are dropped
      // until the next instruction.
      model = Trim(Utf8Left(line.substr(instruction + sizeof(kModelInstruction) - 1), kMaxInstructionModel));
      if (!model.empty()) {
        if (!GetModelFile(model).empty()) {
          Log("Со строки " + std::to_string(i) + " выбрана модель: " + model);
        } else {
          LogError("В строке " + std::to_string(i) + " неизвестная модель: " + model);
          model.clear();
        }
      }
      continue;
    }
    if (model.empty()) continue;
    if (!collected.empty()) collected += "\r\n";
    // Lines are joined by CR LF. Unless the task's format is tab, each is turned from CSV into the
    // tab-separated text FillModelGrid reads.
    collected += task.Format == "tab" ? line : CsvLineToTab(line);
  }
  // A file with no data for any known model loads nothing.
  if (collected.empty()) return;
  Log("\tзагрузка данных для модели " + model + "...");
  load();
}

bool TdataImportFrm::LoadModelData(const std::string& text, const std::string& model,
                                   const std::string& lineNumbers, const std::string& listProcessing) {
  // A model another user holds, or an editing window here holds with
  // unsaved changes of it or of a model sharing facts with it, is left as
  // they have it: they would see nothing of the import and save their own
  // values over it.
  TModelWriteLock lock(Facade(), model, &Registry());
  // With a holder, the model is left untouched and the file goes on with the next model.
  if (!LockAllowsWrite(lock, model)) return false;
  TXBRLRepGrid grid;
  Registry().PrepareModelGrid(grid, model, false, listProcessing == "text");
  // A grid that FillModelGrid refused is never saved.
  if (!FillModelGrid(grid, SplitTextLines(text), lineNumbers, listProcessing)) return false;
  Log("\tсохраняем данные модели " + grid.modelId);
  // The save's progress moves the bar through saveShowProgress.
  Registry().SaveModelData(grid, false, [this](int done, int total) { saveShowProgress(done, total); });
  return true;
}

// An empty holder means no one else holds the model.
bool TdataImportFrm::LockAllowsWrite(const TModelWriteLock& lock, const std::string& model) {
  if (lock.Holder().empty()) return true;
  Log("\t" + model + kModelHeldBy + lock.Holder());
  return false;
}

bool TdataImportFrm::FillModelGrid(TXBRLRepGrid& grid, const std::vector<std::string>& lines,
                                   const std::string& lineNumbers, const std::string& listProcessing) {
  // The grid's dictionary lookups are sent to this runner, so keys come from the trees Execute
  // loaded.
  grid.ImportMode = true;
  grid.onGetDictKey = [this](TXBRLRepGrid& sender, const std::string& dictId, const std::string& value,
                             TPasteMode mode, std::string& key) { GetDictKey(sender, dictId, value, mode, key); };
  grid.OnLoadDictionary = [this](TXBRLRepGrid& sender, const std::string& dictId, const std::string& options,
                                 const std::string& place, const std::string& file,
                                 std::shared_ptr<IFastDictionary>& dictionary) {
    LoadDictionary(sender, dictId, options, place, file, dictionary);
  };
  // Only the "text" and "import" list processing load the grid's dictionaries.
  if (listProcessing == "text" || listProcessing == "import") grid.LoadDictionaries("");
  grid.SetUndoLogEnabled(false);

  // data refers to the grid and the lines. The stop and skip flags are shared by pointer, so the
  // loader sees a stop clicked during its work and can mark a skipped model.
  TImportGridData data(grid, lines);
  data.StartRow = 1;
  data.Log = [this](const std::string& line) { Log(line); };
  data.Format = "tab";
  data.Encoding = "win1251";
  data.Progress = [this](int maximum, int position) {
    SetProgress(maximum, position);
    ProcessMessages();
  };
  data.ListProcessing = listProcessing;
  data.StopFlag = &StopRequested;
  data.SkipFlag = &ModelSkipped;
  grid.onTaxisDuplicate = [&data](TXBRLRepGrid& sender, THashTree& xAxis, THashTree& yAxis, bool& go) {
    data.CheckDuplicates(sender, xAxis, yAxis, go);
  };
  // data is declared before detach, so detach is destroyed first at scope end, and the grid never
  // keeps a callback into destroyed data.
  struct TDetach {
    TXBRLRepGrid& grid;
    // The report of duplicates needs the data, which ends with this call.
    ~TDetach() { grid.onTaxisDuplicate = nullptr; }
  } detach{grid};

  // EndUpdate is called on both paths; on the failing one it comes before the error is logged.
  grid.BeginUpdate();
  try {
    const bool marked = MarkXCells(grid);
    if (lineNumbers == "true")
      data.LoadNumberedLines();
    else
      data.LoadTable();
    // Only a marked cell, or a copy an open axis made of one, has anything
    // to restore.
    if (marked) RestoreXCells(grid);
    grid.taxisProps.Recalculate(grid, 1, 0, 0, 1);
  } catch (const std::exception& error) {
    grid.EndUpdate();
    // Nothing of the model is saved; the run ends here.
    LogError("Загрузка данных модели " + grid.modelId + " прервана ошибкой в строке " +
        std::to_string(data.CurrentLine() + 1) + ": " + error.what());
    // EAbort carries the failure up through Execute to RunDataImport without a second log line.
    throw EAbort();
  }
  grid.EndUpdate();

  Log("\tпроверка уникальности...");
  // A load halted by the stop or by a skipped model, and a numbered load
  // that matched no row, leave the model's stored data alone: saving would
  // replace it by what little the grid holds.
  if (StopRequested || ModelSkipped) return false;
  // Otherwise the grid's own check of its axis values decides whether the model is saved.
  return grid.CheckTaxisValues();
}

// ---- The process-wide runner ---------------------------------------------------------------

TdataImportFrm::TSourceImport SetWorkbookImport(TdataImportFrm::TSourceImport importer) {
  // Each Set function returns the previous value, so a caller can put it back.
  return std::exchange(WorkbookImport(), std::move(importer));
}

TdataImportFrm::TSourceImport SetXmlImport(TdataImportFrm::TSourceImport importer) {
  return std::exchange(XmlImport(), std::move(importer));
}

TDataImportViewMaker SetDataImportViewMaker(TDataImportViewMaker maker) {
  return std::exchange(ViewMaker(), std::move(maker));
}

// The view is made only when a maker is installed and batch mode is off at creation, so a runner
// made in batch mode never gets one.
TdataImportFrm& DataImportFrm() {
  std::unique_ptr<TdataImportFrm>& runner = ProcessRunner();
  if (!runner) {
    runner = std::make_unique<TdataImportFrm>();
    if (ViewMaker() && !BatchModeOn) runner->View = ViewMaker()(*runner);
  }
  return *runner;
}

// The next DataImportFrm call makes a fresh runner, with a fresh view.
void FreeDataImport() { ProcessRunner().reset(); }

void RunDataImport(const TStringList& taskLines) { RunDataImport(DataImportFrm(), taskLines); }

void RunDataImport(TdataImportFrm& runner, const TStringList& taskLines) {
  // A run is never started from inside another one (the user interface
  // breathes while a run goes on).
  if (runner.Running) return;
  try {
    runner.Execute(taskLines);
  } catch (const EAbort&) {
    // Said in the log already.
  } catch (const std::exception& error) {
    // Other failures, such as a missing façade or registry, are logged as errors and end the run.
    runner.LogError(error.what());
  }
}

}  // namespace tarq
