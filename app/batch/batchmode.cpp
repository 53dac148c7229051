#include "app/batch/batchmode.h"

#include <stdio_ext.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/attachfile.h"
#include "app/batch/batchlogfile.h"
#include "app/batch/batchlogguard.h"
#include "app/batch/batchstop.h"
#include "app/batch/batchtasknames.h"
#include "app/import/dataimport.h"
#include "app/programentry.h"
#include "core/appfolders.h"
#include "editor/reportforms.h"
#include "editor/groups/transferdata.h"
#include "platform/codepage.h"
#include "platform/exceptions.h"
#include "platform/settingsstore.h"
#include "platform/stringlist.h"
#include "platform/sysutils.h"
#include "platform/xmldom.h"
#include "runtime/backupsettings.h"
#include "runtime/datapath.h"
#include "runtime/facade.h"
#include "runtime/lockservercheck.h"
#include "runtime/messagehook.h"
#include "runtime/runtimeproxyexchange.h"
#include "runtime/structure.h"

namespace tarq {

namespace {

// ---- The log ------------------------------------------------------------------------

struct TBatchLogState {
  std::vector<std::string> Lines;
  std::string File;
  TBatchLogFile Log;
  // How many of Lines the log file holds: each new line is appended, the
  // ones logged before the file was named go in with the first.
  size_t Written = 0;
  // What the log file is checked against as it is opened.
  TLogGuard Guard{{}, {}};
  // Errors reported while the instructions ran, a log file given up, and
  // one refused as it was opened.
  int Errors = 0;
  bool LogLost = false;
  bool LogRefused = false;
  // Standard output has lost its reader; the lines still go to the log.
  bool ConsoleGone = false;
  bool Running = false;
  // The models whose facts the transfer under way has stored.
  std::vector<std::string> Stored;

  // A new run: the log file of the one before is let go.
  void Reset() {
    Lines.clear();
    File.clear();
    Log.Close();
    Guard = TLogGuard({}, {});
    Written = 0;
    Errors = 0;
    LogLost = false;
    LogRefused = false;
    ConsoleGone = false;
    Running = false;
    Stored.clear();
  }
};

TBatchLogState& LogState() {
  static TBatchLogState state;
  return state;
}

void Console(TBatchLogState& state, const std::string& text) {
  if (state.ConsoleGone) return;
  // The console of this system takes UTF-8.
  const std::string line = text + '\n';
  errno = 0;
  if (std::fwrite(line.data(), 1, line.size(), stdout) == line.size() && std::fflush(stdout) == 0) return;
  if (errno != EPIPE) {
    std::clearerr(stdout);
    return;
  }
  // Whoever read the console has gone (the end of a pipe, a tee stopped by
  // the same Ctrl-C as this run): the run goes on with its log file, and
  // what stayed in the buffer is dropped rather than written at the exit.
  state.ConsoleGone = true;
  __fpurge(stdout);
}

void WriteLogFile(TBatchLogState& state) {
  std::string bytes;
  for (size_t i = state.Written; i < state.Lines.size(); ++i) bytes += state.Lines[i] + "\r\n";
  std::string reason;
  TBatchLogFile::TOpen opened = TBatchLogFile::TOpen::Opened;
  if (!state.Log.IsOpen()) {
    TLogFileChecks checks;
    checks.Opened = [&state](int fd) { return state.Guard.OpenedRefusal(fd); };
    checks.Folder = [&state](int folderFd) { return state.Guard.FolderRefusal(folderFd); };
    checks.Handed = [&state](int fd) { return state.Guard.Handed(fd); };
    checks.Stopped = [] { return BatchStopRequested(); };
    opened = state.Log.Open(state.File, reason, checks);
  }
  if (opened == TBatchLogFile::TOpen::Refused) {
    // Nothing went into the file. The run ends once the instruction under
    // way has, as it would have been refused had the file been there to
    // see before the run.
    state.File.clear();
    state.LogRefused = true;
    Console(state, reason);
    state.Lines.push_back(reason);
    return;
  }
  if (opened == TBatchLogFile::TOpen::Opened && state.Log.Append(bytes, reason)) {
    state.Written = state.Lines.size();
    return;
  }
  Console(state, "ERROR Ошибка записи файла протокола \"" + state.File + "\": " + reason);
  Console(state, "Дальнейшая запись в файл протокола отключена");
  state.File.clear();
  // A task whose log is incomplete has not run as asked; a terminal, a
  // pipe or /dev/null keeps no log to be complete.
  state.LogLost = state.LogLost || !state.Log.IsStream();
  state.Log.Close();
}

// ---- Paths ---------------------------------------------------------------------------

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A path of the task as this computer names it: either separator, "~" for
// the home folder, relative to the task's folder. A lock server's root stays
// as it is.
std::string TaskPath(const std::string& taskFolder, std::string path) {
  if (path.empty() || IsLockServerPath(path)) return path;
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path == "~" || path.rfind("~/", 0) == 0) {
    const char* home = std::getenv("HOME");
    path = std::string(home != nullptr ? home : "") + path.substr(1);
  }
  if (path.empty() || path[0] != '/') path = taskFolder + "/" + path;
  return path;
}

// The first folder of an absolute path must exist, as a drive must.
bool HasExistingRoot(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  const size_t end = path.find('/', 1);
  return IsFolder(end == std::string::npos ? path : path.substr(0, end));
}

// A name of a file right in the data folder, that leads nowhere else.
bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string::npos;
}

bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(),
                                      [](char c) { return c >= '0' && c <= '9'; });
}

bool IsIsoDateForm(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (i != 4 && i != 7 && (text[i] < '0' || text[i] > '9')) return false;
  return true;
}

bool OneOf(const std::string& value, std::initializer_list<const char*> allowed) {
  for (const char* item : allowed)
    if (value == item) return true;
  return false;
}

// A task file in another encoding than UTF-8 that does not declare it is
// the likely slip behind a parser's complaint about its bytes: said in the
// words of the task's writer.
std::string TaskLoadError(const std::string& taskFile, const TXmlError& error) {
  std::ifstream file(taskFile, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  bool utf8 = true;
  for (size_t pos = 0; pos < bytes.size() && utf8;) {
    const size_t at = pos;
    utf8 = Utf8Next(bytes, pos) != U'?' || bytes[at] == '?';
  }
  const size_t declarationEnd = bytes.rfind("<?xml", 0) == 0 ? bytes.find("?>") : std::string::npos;
  const bool declared = declarationEnd != std::string::npos &&
                        bytes.substr(0, declarationEnd).find("encoding") != std::string::npos;
  if (utf8 || declared) return error.Text();
  return "текст файла не в кодировке UTF-8, а кодировка в его XML-объявлении не указана (для текста в "
         "кодировке Windows-1251 файл должен начинаться с <?xml version=\"1.0\" encoding=\"windows-1251\"?>)";
}

// ---- The run --------------------------------------------------------------------------

// Logs the stop during instruction (or before it, which then does not run
// either; before the first when none is named); detail follows the
// instruction's name. Returns false, the run's result.
bool LogStop(const std::string& instruction, bool more, bool before = false, const std::string& detail = {}) {
  std::string line = "ERROR Задание прервано сигналом завершения";
  if (instruction.empty())
    line += " до начала выполнения инструкций";
  else
    line += (before ? " перед инструкцией \"" : " во время инструкции \"") + instruction + "\"" + detail;
  if (more && !instruction.empty())
    line += before ? "; она и остальные инструкции не выполнены" : "; остальные инструкции не выполнены";
  BatchLog(line);
  return false;
}

// The first error of the check ends it; the text is already logged.
struct ETaskRefused {};

class TTaskRun {
 public:
  TTaskRun(const std::string& taskFile, const TBatchOperations& operations)
      : operations_(operations),
        taskFolder_(std::filesystem::absolute(taskFile).parent_path().string()) {}

  void Check(const TXmlNode& root) {
    const std::string slip = CheckTaskRootNames(root, BatchLog);
    if (!slip.empty()) Refuse(slip);
    for (const TXmlNode& instruction : root.ChildElements()) CheckInstruction(instruction);
  }

  // Runs the instructions; false when a stop signal ended the run. A failed
  // instruction is logged and counted, and the run goes on with the next,
  // but after failed settings no place is there to work on.
  bool Execute(const TXmlNode& root) {
    const TXmlNodeList instructions = root.ChildElements();
    for (size_t i = 0; i < instructions.size(); ++i) {
      const std::string name = instructions[i].Name();
      // A stop that came after the last instruction's end was seen.
      if (BatchStopRequested()) return LogStop(i > 0 ? name : std::string(), true, true);
      try {
        ExecuteInstruction(instructions[i]);
      } catch (const EAbort&) {
        // Said already, or asked for by the stop signal.
        if (!BatchStopRequested()) ++LogState().Errors;
      } catch (const std::exception& e) {
        BatchLog(std::string("ERROR ") + e.what());
        ++LogState().Errors;
        if (name == "settings") {
          BatchLog("ERROR Остальные инструкции задания не выполнены: место данных не подключено");
          return true;
        }
      }
      if (BatchStopRequested()) return LogStop(name, i + 1 < instructions.size(), false, StopDetail(name));
      if (LogState().LogRefused) return false;
    }
    return true;
  }

  // Makes the folder of the log file when it lies in a data root the task's
  // settings name: the run would make that root anyway, and a task refused
  // when it is checked then still leaves its log there.
  void MakeLogFolder(const TXmlNode& root, const std::string& logFile) const {
    if (logFile.empty() || IsLockServerPath(logFile)) return;
    const std::filesystem::path folder = std::filesystem::path(logFile).lexically_normal().parent_path();
    for (const TXmlNode& instruction : root.ChildElements()) {
      if (instruction.Name() != "settings") continue;
      const std::string dataRoot = Path(Attr(instruction, "dataPath"));
      if (IsLockServerPath(dataRoot) || !HasExistingRoot(dataRoot)) continue;
      const std::filesystem::path rootFolder =
          std::filesystem::path(ExcludeTrailingPathDelimiter(dataRoot)).lexically_normal();
      const auto [end, rest] = std::mismatch(rootFolder.begin(), rootFolder.end(), folder.begin(), folder.end());
      if (end != rootFolder.end()) continue;
      std::error_code error;
      std::filesystem::create_directories(folder, error);
      return;
    }
  }

  std::string Path(const std::string& value) const { return TaskPath(taskFolder_, value); }

  // The data root the main window's settings keep, which a run never
  // connects to but whose places and preferences are the program's all the
  // same.
  static std::string SettingsDataRoot() {
    try {
      return ReadMainSettings(TSettingsStore::User(), Structure().GetPrefix()).DataPath;
    } catch (const std::exception&) {
      // A user without a settings folder keeps no other root.
      return {};
    }
  }

  // The files the log must not be written over: the task, every file it
  // reads, and for each data place its settings name on this computer the
  // store with the journal files SQLite keeps beside it and the place's
  // backups. The place keeps every file of its folder (its backups archive
  // them, a restore writes them back), and its backup folder is the
  // runtime's: no log is made in either. Nor among what the program keeps
  // besides: the places of every organisation and period under each local
  // data root the task or the program names, those roots' preferences, all
  // the backups and the program's settings. Periods are chosen here only to
  // name the places.
  std::vector<TLogKeptFile> LogKeptFiles(const TXmlNode& root, const std::string& taskFile) const {
    std::vector<TLogKeptFile> kept = {{taskFile, "сам файл задания"}};
    TStructure& configuration = Structure();
    const std::string backups = ReadBackupSettings().Path;
    std::vector<std::string> dataRoots;
    for (const TXmlNode& node : root.ChildElements()) {
      // Names are taken in any case: the line that refuses a slip in one
      // would be the first the log gets.
      const std::string name = node.Name();
      const char* attribute = SameText(name, "importTxt") || SameText(name, "importXls")   ? "path"
                              : SameText(name, "importXBRL") || SameText(name, "addFile") ? "source"
                                                                                           : nullptr;
      if (const std::string value = attribute != nullptr ? AnyCaseAttr(node, attribute) : ""; !value.empty())
        kept.push_back({Path(value), "файл \"" + value + "\" из атрибута \"" + attribute + "\" инструкции \"" +
                                         name + "\""});
      const std::string dataPath = Path(AnyCaseAttr(node, "dataPath"));
      if (!SameText(name, "settings") || !HasExistingRoot(dataPath)) continue;
      dataRoots.push_back(dataPath);
      const std::string ogrn = AnyCaseAttr(node, "ogrn");
      const std::string period = AnyCaseAttr(node, "period");
      if (!AllDigits(ogrn) || period.empty()) continue;
      configuration.SetRefPeriodEnd(period);
      if (configuration.GetRefPeriodEnd() != period) continue;
      const std::string caption = configuration.PeriodCaption();
      const std::string store =
          PlaceDataFile(dataPath, ogrn, configuration.GetPeriodValue(caption), configuration.GetKind(caption));
      for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        kept.push_back({store + suffix, "файл хранилища данных \"" + store + suffix + "\""});
      const std::filesystem::path folder = std::filesystem::path(store).parent_path();
      AddLogKeptFolder(kept, folder.string(), "файл места данных", "файл в папке места данных");
      // The place's backups lie in a folder named as its last three folders.
      if (backups.empty() || backups[0] != '/') continue;
      AddLogKeptFolder(kept,
                       (std::filesystem::path(backups) / folder.parent_path().parent_path().filename() /
                        folder.parent_path().filename() / folder.filename())
                           .string(),
                       "файл резервной копии места данных", "файл в папке резервных копий места данных");
    }
    for (const std::string& dataRoot : {configuration.DataPath(), DefaultDataPath(), SettingsDataRoot()})
      if (!IsLockServerPath(dataRoot) && HasExistingRoot(dataRoot)) dataRoots.push_back(dataRoot);
    std::sort(dataRoots.begin(), dataRoots.end());
    dataRoots.erase(std::unique(dataRoots.begin(), dataRoots.end()), dataRoots.end());
    for (const std::string& dataRoot : dataRoots) AddLogKeptDataRoot(kept, dataRoot);
    if (!backups.empty() && backups[0] == '/')
      AddLogKeptFolder(kept, backups, "файл резервной копии", "файл в папке резервных копий");
    std::vector<std::string> settings = {ExtractFilePath(BackupSettingsFileName())};
    try {
      settings.push_back(ExtractFilePath(TSettingsStore::User().FileName()));
    } catch (const std::exception&) {
      // A user without a settings folder keeps no settings to guard.
    }
    for (const std::string& folder : settings)
      AddLogKeptFolder(kept, ExcludeTrailingPathDelimiter(folder), "файл настроек программы",
                       "файл в папке настроек программы");
    try {
      AddLogKeptFolder(kept, ExcludeTrailingPathDelimiter(CertificatesFolder()), "файл сертификатов и ключей",
                       "файл в папке сертификатов и ключей");
    } catch (const std::exception&) {
      // A user without a local data folder keeps no certificates there.
    }
    return kept;
  }

 private:
  // What a transfer into several models had stored when it stopped: each
  // model is written whole or not at all.
  std::string StopDetail(const std::string& instruction) const {
    if (instruction != "importXBRL" || !severalModels_) return {};
    const std::vector<std::string>& stored = LogState().Stored;
    if (stored.empty()) return " (до остановки не записана ни одна модель)";
    std::string models;
    for (const std::string& model : stored) {
      if (!models.empty()) models += ", ";
      models += model;
    }
    return " (до остановки записаны модели: " + models + ")";
  }

  static std::string Attr(const TXmlNode& node, const char* name) { return node.GetAttribute(name); }

  static std::string AnyCaseAttr(const TXmlNode& node, const char* name) {
    for (const TXmlNode& attribute : node.Attributes())
      if (SameText(attribute.Name(), name)) return attribute.Text();
    return {};
  }

  [[noreturn]] static void Refuse(const std::string& line) {
    BatchLog(line);
    throw ETaskRefused();
  }

  static bool Known(const std::string& key) {
    return !key.empty() && static_cast<bool>(Structure().FindModelNode(key));
  }

  static std::string UnknownModel(const std::string& key, const char* instruction) {
    return "ERROR Неизвестная  модель \"" + key + "\" а атрибуте \"model\" инструкции \"" +
           instruction + "\"";
  }

  static void Unavailable(const char* instruction, const char* what) {
    Refuse("ERROR Инструкция \"" + std::string(instruction) + "\" не может быть выполнена: " +
           what + " в этой программе отсутствует");
  }

  void CheckInstruction(const TXmlNode& node) {
    // Before the names: a "model" of importXBRL is no unknown name to be
    // warned of and skipped, which would load every model.
    if (node.Name() == "importXBRL") CheckImportXbrlModels(node);
    const std::string slip = CheckInstructionNames(node, BatchLog);
    if (!slip.empty()) Refuse(slip);
    const std::string name = node.Name();
    CheckOperands(node, name);
    if (name == "settings") {
      settingsChecked_ = true;
    } else if (!settingsChecked_ && IsTaskInstruction(name) && name != "message") {
      // Without settings there is no organisation, period or data place to
      // work on.
      Refuse("ERROR Инструкция \"" + name + "\" не может быть выполнена: перед ней в задании нет "
             "инструкции \"settings\", которая выбирает организацию, период и папку данных");
    }
  }

  void CheckOperands(const TXmlNode& node, const std::string& name) {
    if (name == "removeFile") {
      if (!IsPlainFileName(Attr(node, "id")))
        Refuse("ERROR Атрибут \"id\" инструкции \"removeFile\" должен быть именем файла в папке данных");
    } else if (name == "addFile") {
      const std::string source = Attr(node, "source");
      if (!IsRegularFile(Path(source)))
        Refuse("ERROR Файл \"" + source +
               "\" указанный в атрибуте \"source\" инструкции \"addFile\" не найден");
      if (Attr(node, "id").empty() && Attr(node, "setId").empty())
        Refuse("ERROR Должен быть указан один из атрибутов \"id\" или \"setId\" в инструкции \"addFile\"");
      if (const std::string refusal = FileSetNameRefusal(ExtractFileName(source));
          !Attr(node, "setId").empty() && !refusal.empty())
        Refuse("ERROR " + refusal);
    } else if (name == "settings") {
      CheckSettings(node);
    } else if (name == "importXBRL") {
      if (!OneOf(Attr(node, "mode"), {"overwrite", "clear", "copy"}))
        Refuse("ERROR Значением атрибута \"mode\" инструкции \"importXBRL\" должно быть одно из "
               "значений: \"copy\", \"overwrite\" или \"clear\"");
      const std::string source = Attr(node, "source");
      if (!IsRegularFile(Path(source)))
        Refuse("ERROR Файл, указанный в атрибуте \"source\":\"" + source +
               "\" в инструкции \"importXBRL\" не найден");
      bool models = false;
      for (const TXmlNode& model : node.ChildElements()) {
        if (model.Name() != "model") continue;
        models = true;
        if (!Known(Attr(model, "id"))) Refuse(UnknownModel(Attr(model, "id"), "importXBRL"));
      }
      // Elements meant to name models, none of them "model": taken as no
      // list at all, they would load every model.
      if (!models && !node.ChildElements().empty())
        Refuse("ERROR В инструкции \"importXBRL\" нет ни одного элемента \"model\", хотя в ней есть "
               "другие элементы: модели для импорта не определены");
      if (!operations_.TransferDataToModels) Unavailable("importXBRL", "перенос данных в модели");
    } else if (name == "importTxt") {
      CheckImportTxt(node);
    } else if (name == "importXls") {
      CheckImportXls(node);
    } else if (name == "recalculate" || name == "removeZeros") {
      const std::string model = Attr(node, "model");
      if (!Known(model)) Refuse(UnknownModel(model, name == "recalculate" ? "recalculate" : "removeZeros"));
      if (name == "recalculate" && !operations_.RecalculateModel)
        Unavailable("recalculate", "пересчет моделей без окон");
      if (name == "removeZeros" && !operations_.ClearZeroNumerics)
        Unavailable("removeZeros", "удаление нулевых показателей без окон");
    }
  }

  // The models of importXBRL are its "model" elements; named the way the
  // other instructions name theirs, by an attribute or by text, they are
  // refused with the form wanted.
  static void CheckImportXbrlModels(const TXmlNode& node) {
    for (const TXmlNode& attribute : node.Attributes())
      if (SameText(attribute.Name(), "model"))
        Refuse("ERROR Атрибут \"" + attribute.Name() + "\" в инструкции \"importXBRL\" не допускается: модели "
               "для импорта указываются элементами " + ModelElements(attribute.Text()) + " внутри инструкции");
    std::string text;
    for (const TXmlNode& part : node.SelectNodes("text()")) text += part.Text();
    text = Trim(text);
    if (!text.empty())
      Refuse("ERROR Текст \"" + text + "\" в инструкции \"importXBRL\" не допускается: модели для импорта "
             "указываются элементами " + ModelElements(text) + " внутри инструкции");
  }

  // The "model" elements that name the keys of text (separated by commas
  // or blanks).
  static std::string ModelElements(const std::string& text) {
    std::string elements;
    std::string key;
    const auto add = [&] {
      if (!key.empty()) elements += "<model id=\"" + key + "\"/>";
      key.clear();
    };
    for (const char c : text) {
      if (c == ',' || c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n')
        add();
      else
        key += c;
    }
    add();
    return elements.empty() ? "<model id=\"...\"/>" : elements;
  }

  // The first column holds line numbers only for "true"; anything but
  // "false" or nothing is likely meant as "true" too, and would load the
  // numbers as values.
  static void CheckLineNumbers(const TXmlNode& node, const std::string& instruction) {
    const std::string value = Attr(node, "linenumbers");
    if (OneOf(value, {"", "true", "false"})) return;
    BatchLog("WARNING Значение \"" + value + "\" атрибута \"linenumbers\" в инструкции \"" + instruction +
             "\" не равно \"true\" или \"false\": строки будут загружены по порядку, без номеров строк модели "
             "в первой колонке");
  }

  void CheckSettings(const TXmlNode& node) {
    const std::string ogrn = Attr(node, "ogrn");
    if (!AllDigits(ogrn) || (ogrn.size() != 13 && ogrn.size() != 15))
      Refuse("ERROR Атрибут \"ogrn\" инструкции \"settings\" должен быть числом с количеством цифр 13 или 15");
    const std::string period = Attr(node, "period");
    if (!IsIsoDateForm(period))
      Refuse("ERROR Атрибут \"period\" инструкции \"settings\" должен быть корректной датой в "
             "формате ISO: YYYY-MM-DD");
    const std::string dataPath = Path(Attr(node, "dataPath"));
    if (IsLockServerPath(dataPath)) {
      const std::string error =
          operations_.CheckLockServer ? operations_.CheckLockServer(dataPath, kBatchMinLocksVersion) : "";
      if (!error.empty())
        Refuse("ERROR При проверке доступа к серверу блокировок, указанному в атрибуте "
               "\"dataPath\" инструкции \"settings\": " + error);
    } else if (!HasExistingRoot(dataPath)) {
      Refuse("ERROR Маршрут, укзанный в атрибуте \"dataPath\" инструкции \"settings\", должен "
             "начинаться с буквы существующего диска");
    }
    if (Attr(node, "useStorageProcess") == "1" &&
        !(operations_.RuntimeProxyAvailable && operations_.RuntimeProxyAvailable()))
      Refuse("В инструкции \"settings\" указан параметр useStorageProcess=1, однако поддержка "
             "отдельного процесса-хранилища не обнаружена");
    TStructure& configuration = Structure();
    configuration.SetRefPeriodEnd(period);
    if (configuration.GetRefPeriodEnd() != period)
      Refuse("ERROR В атрибуте \"period\" инструкции \"settings\" указан неизвестный период \"" +
             period + "\"");
  }

  void CheckImportTxt(const TXmlNode& node) {
    const std::string path = Attr(node, "path");
    if (!IsRegularFile(Path(path)))
      Refuse("ERROR Файл \"" + path + "\" указанный а атрибуте \"path\" инструкции \"importTxt\" не найден");
    const std::string means = Attr(node, "means");
    if (!OneOf(means, {"model", "instruction"}))
      Refuse("ERROR В качестве значения атрибута \"means\" инструкции \"importTxt\"  допустимы "
             "только значения \"model\" или \"instruction\"");
    const std::string model = Attr(node, "model");
    if (means == "model") {
      if (model.empty())
        Refuse("ERROR Атрибут \"model\" должен быть заполнен в инструкции \"importTxt\" с means=\"model\"");
      if (!Known(model)) Refuse(UnknownModel(model, "importTxt"));
    } else if (!model.empty()) {
      BatchLog("WARNING Значение атрибута \"model\" будет проигнорировано в инструкции "
               "\"importTxt\" для means=\"instruction\"");
    }
    if (!OneOf(Attr(node, "encoding"), {"win1251", "utf8"}))
      Refuse("ERROR Атрибут \"encoding\" в инструкции \"importTxt\" должен иметь значение "
             "\"win1251\" или \"utf8\"");
    if (!OneOf(Attr(node, "format"), {"tab", "csv"}))
      Refuse("ERROR Атрибут \"format\" в инструкции \"importTxt\" должен иметь значение \"tab\" или \"csv\"");
    if (!Attr(node, "cells").empty())
      BatchLog("WARNING Значение атрибута \"cells\" будет проигнорировано в инструкции \"importTxt\"");
    if (!OneOf(Attr(node, "listProcessing"), {"text", "import", "native"}))
      Refuse("ERROR Атрибут  \"listProcessing\"в инструкции \"importTxt\" должен иметь значение "
             "\"text\", \"import\" или \"native\"");
    CheckLineNumbers(node, "importTxt");
    if (!operations_.RunDataImport) Unavailable("importTxt", "импорт данных из файлов");
  }

  void CheckImportXls(const TXmlNode& node) {
    const std::string path = Attr(node, "path");
    if (!IsRegularFile(Path(path)))
      Refuse("ERROR Файл \"" + path + "\" указанный в атрибуте \"path\" инструкции \"importXls\" не найден");
    const std::string means = Attr(node, "means");
    if (!OneOf(means, {"model", "page"}))
      Refuse("ERROR Атрибут \"means\" инструкции \"importXls\" может принимать значения \"model\" или \"page\"");
    const std::string model = Attr(node, "model");
    if (means == "model") {
      if (model.empty())
        Refuse("ERROR Значение атрибута \"model\" не должно быть пустым в инструкции \"importXls\" "
               "для means=\"model\"");
      if (!Known(model)) Refuse(UnknownModel(model, "importXls"));
    } else if (!model.empty()) {
      BatchLog("WARNING Значение атрибута \"model\" будет проигнорировано в инструкции "
               "\"importXls\" с means=\"page\"");
    }
    if (!Attr(node, "encoding").empty())
      BatchLog("WARNING Значение атрибута \"encoding\" будет проигнорировано в инструкции \"importXls\"");
    if (!Attr(node, "format").empty())
      BatchLog("WARNING Значение атрибута \"format\" будет проигнорировано в инструкции \"importXls\"");
    // An error, though its line says WARNING.
    if (!OneOf(Attr(node, "cells"), {"color", "space", "locked"}))
      Refuse("WARNING Атрибут \"cells\" в инструкции \"importXls\" может принимать значения "
             "\"color\", \"space\" или \"locked\"");
    if (!OneOf(Attr(node, "listProcessing"), {"text", "import", "native"}))
      Refuse("ERROR Атрибут \"listProcessing\" в инструкции \"importXls\" может принимать значения "
             "\"text\", \"import\" или \"native\"");
    CheckLineNumbers(node, "importXls");
    if (!operations_.RunDataImport || !operations_.ImportsWorkbooks)
      Unavailable("importXls", "импорт книг Excel");
  }

  static TProxy& Facade() {
    TProxy* facade = Proxy();
    if (facade == nullptr) throw Exception("Нет связи с XBRL сервером");
    return *facade;
  }

  void ExecuteInstruction(const TXmlNode& node) {
    const std::string name = node.Name();
    if (name == "message") {
      BatchLog(node.Text());
    } else if (name == "removeFile") {
      ExecuteRemoveFile(Attr(node, "id"));
    } else if (name == "addFile") {
      const std::string source = Path(Attr(node, "source"));
      AttachDataFile(Facade(), DataFolder(), ExtractFileName(source), source, Attr(node, "id"),
                     Attr(node, "setId"));
    } else if (name == "settings") {
      ExecuteSettings(node);
    } else if (name == "importXBRL") {
      ExecuteImportXbrl(node);
    } else if (name == "importTxt" || name == "importXls") {
      const bool text = name == "importTxt";
      const std::string path = Path(Attr(node, "path"));
      std::string line = path;
      for (const char* field : {"means", "model", "encoding", "format", "cells", "listProcessing",
                                "linenumbers"}) {
        line += '\t';
        line += Attr(node, field);
      }
      TStringList lines;
      lines.Add(line);
      BatchLog(text ? "Импорт из текстового файла \"" + Attr(node, "path") + "\" начат"
                    : "Импорт из файла Excel \"" + Attr(node, "path") + "\" начат");
      operations_.RunDataImport(lines);
      BatchLog(text ? "Импорт из текстового файла закончен" : "Импорт из файла Excel завершен");
    } else if (name == "recalculate") {
      BatchLog("Начало пересчета модели \"" + Attr(node, "model") + "\"");
      operations_.RecalculateModel(Attr(node, "model"));
      BatchLog("Пересчет модели завершен");
    } else if (name == "removeZeros") {
      BatchLog("Начало удаления нулевых числовых показателей в модели \"" + Attr(node, "model") + "\"");
      operations_.ClearZeroNumerics(Attr(node, "model"));
      BatchLog("Нулевые числовые показатели в модели удалены");
    }
  }

  static std::string DataFolder() { return ExtractFilePath(Structure().GetDataFileName()); }

  // The file leaves the data folder and whatever lists it there, as the
  // tree's "Убрать файл" takes it: a set's member its set's list, an
  // attached file its date and description.
  static void ExecuteRemoveFile(const std::string& name) {
    TProxy& facade = Facade();
    const std::string folder = DataFolder();
    bool found = false;
    // Every set of the place, as stored now: a task may have made a set of
    // any key.
    TStringList sets;
    if (!facade.GetInstanceInfos("files", sets))
      throw Exception("Не удалось прочитать сведения \"files\" из хранилища данных");
    for (int i = 0; i < sets.Count(); ++i) {
      const std::vector<std::string> members = FileSetItems(sets.ValueFromIndex(i));
      if (std::find(members.begin(), members.end(), name) == members.end()) continue;
      RemoveSetMember(facade, folder, sets.Names(i), name);
      found = true;
    }
    if (const TXmlNode set = Structure().GetMenuSet()) {
      for (const TXmlNode& file : set.SelectNodes(".//file")) {
        if (file.GetAttribute("fileName") != name || !facade.FileExists(folder + name)) continue;
        RemoveAttachedFile(facade, folder + name, file.GetAttribute("key"));
        found = true;
      }
    }
    if (facade.FileExists(folder + name)) {
      facade.DeleteFile(folder + name);
      found = true;
    }
    if (!found)
      BatchLog("WARNING Файл \"" + name + "\", указанный в атрибуте \"id\" инструкции \"removeFile\", не найден "
               "в папке данных");
  }

  void ExecuteSettings(const TXmlNode& node) {
    TStructure& configuration = Structure();
    const std::string dataPath = Path(Attr(node, "dataPath"));
    if (!IsLockServerPath(dataPath) && Attr(node, "useStorageProcess") == "1")
      configuration.SetUseRuntimeProxy(true);
    configuration.SetOgrn(Attr(node, "ogrn"));
    configuration.SetDataPath(dataPath);
    configuration.SetRefPeriodEnd(Attr(node, "period"));
    // The façade of the new choice runs its start-up; nothing more can run
    // until it has ended, and nothing can run after one that failed.
    TProxy* facade = Proxy();
    if (facade == nullptr) return;
    while (facade->WaitForStartup(std::chrono::milliseconds(200)) == TStartupState::Running) {
      if (BatchStopRequested()) throw EAbort();
    }
    const TStartupState state = facade->StartupState();
    if (state == TStartupState::Failed || state == TStartupState::Stopped) {
      const std::string status = configuration.StatusText();
      throw Exception(status.empty() ? "Нет связи с XBRL сервером" : status);
    }
    // A slip in the organisation or the root makes a new place: whoever
    // reads the log sees which one the task worked on.
    BatchLog("Место данных: \"" + ExcludeTrailingPathDelimiter(DataFolder()) + "\"");
  }

  void ExecuteImportXbrl(const TXmlNode& node) {
    const std::string mode = Attr(node, "mode");
    const int byte = mode == "overwrite" ? 0x04 : mode == "clear" ? 0x20 : 0x40;
    TStringList models;
    for (const TXmlNode& model : node.ChildElements())
      if (model.Name() == "model") models.Add(Attr(model, "id"));
    if (models.Count() == 0) models.Add("*");
    const std::string source = Attr(node, "source");
    BatchLog("Начало импорта из файла \"" + source + "\" моделей (" + models.CommaText() + ")");
    LogState().Stored.clear();
    severalModels_ = models.Count() > 1 || models[0] == "*";
    operations_.TransferDataToModels(&models, Path(source), "", byte);
    BatchLog("Импорт из файла \"" + source + "\" завершен");
  }

  const TBatchOperations& operations_;
  std::string taskFolder_;
  bool settingsChecked_ = false;
  bool severalModels_ = false;
};

}  // namespace

int BatchMessageBox(void*, const std::string& text, const std::string& caption, unsigned flags) {
  if ((flags & kMbIconError) == 0) return 0;
  TBatchLogState& state = LogState();
  // An operation's own error box (not a line of a log, which has no caption)
  // fails the run, though the run goes on.
  if (state.Running && !caption.empty() && (flags & 0xF0) == kMbIconError) ++state.Errors;
  Console(state, text);
  state.Lines.push_back(text);
  if (!state.File.empty()) WriteLogFile(state);
  return 0;
}

void BatchLog(const std::string& text) { MessageHook(nullptr, text, std::string(), kMbIconError); }

const std::vector<std::string>& BatchLogLines() { return LogState().Lines; }
const std::string& BatchLogFile() { return LogState().File; }

TBatchOperations ProgramBatchOperations() {
  TBatchOperations operations;
  // The transfer and the import runner wait on the batch pump, where a stop
  // signal ends them.
  operations.TransferDataToModels = [](const TStringList* models, const std::string& file,
                                       const std::string& period, int mode) {
    TTransferServices services;
    services.Pump = &BatchPump();
    services.ModelStored = [](const std::string& model) { LogState().Stored.push_back(model); };
    TtransferOptionsFrm(std::move(services)).TransferDataToModels(models, file, period, mode);
  };
  operations.RunDataImport = [](const TStringList& lines) {
    TdataImportFrm& runner = DataImportFrm();
    runner.Pump = &BatchPump();
    RunDataImport(runner, lines);
  };
  {
    // Asked by putting it back at once: the runner has no other question.
    TdataImportFrm::TSourceImport workbooks = SetWorkbookImport(nullptr);
    operations.ImportsWorkbooks = static_cast<bool>(workbooks);
    SetWorkbookImport(std::move(workbooks));
  }
  // Batch mode opens no editing window: a lock under this user's name is
  // another process's of his, and every writer passes its model over.
  if (TEditorReportForms* forms = EditorReportForms()) forms->SetWithoutWindows(true);
  // Report parts without windows exist once the report editor has put its
  // part factory in place.
  if (EditorReportForms() != nullptr && ReportPartFactoryInstalled()) {
    operations.RecalculateModel = [](const std::string& key) {
      if (TEditorReportForms* forms = EditorReportForms()) forms->RecalculateModel(key, {});
    };
    operations.ClearZeroNumerics = [](const std::string& key) {
      if (TEditorReportForms* forms = EditorReportForms()) forms->ClearZeroNumerics(key, {});
    };
  }
  operations.RuntimeProxyAvailable = [] { return RuntimeProxyAvailable(TRuntimeProxyOptions()); };
  operations.CheckLockServer = [](const std::string& dataPath, const std::string& minVersion) {
    return CheckLockServer(dataPath, minVersion);
  };
  return operations;
}

int RunBatchTask(const std::string& taskFile, const TBatchOperations& operations) {
  SetMessageHook(BatchMessageBox);
  TBatchLogState& state = LogState();
  state.Reset();
  const TBatchStopSignal stopSignal;
  if (!IsRegularFile(taskFile)) {
    BatchLog("ERROR: Файл задания \"" + taskFile + "\" не найден");
    return 2;
  }
  BatchLog("Выполнение задания: \"" + taskFile + "\"");
  TXmlDocument document;
  if (!document.TryLoadFromFile(taskFile)) {
    BatchLog("ERROR Ошибка загрузки файла \"" + taskFile + "\": " + TaskLoadError(taskFile, document.ParseError()));
    return 2;
  }
  const TXmlNode root = document.DocumentElement();
  if (!root) {
    BatchLog("ERROR Корневой XML-элемент отсутствует в файле задания \"" + taskFile + "\"");
    return 2;
  }
  if (root.Name() != kTaskRoot) {
    BatchLog("ERROR Корневой элемент в файле задания должен иметь имя \"" + std::string(kTaskRoot) + "\"");
    return 2;
  }
  TTaskRun run(taskFile, operations);
  const std::string logName = root.GetAttribute("logFilePath");
  const std::string logFile = run.Path(logName);
  TStructure& configuration = Structure();
  const std::string period = configuration.PeriodCaption();
  if (!logFile.empty() && !IsLockServerPath(logFile)) {
    state.Guard = TLogGuard(logName, run.LogKeptFiles(root, taskFile), HandedFiles());
    configuration.SetPeriodCaption(period);
    if (const std::string refusal = state.Guard.PathRefusal(logFile); !refusal.empty()) {
      BatchLog(refusal);
      return 2;
    }
  }
  state.File = logFile;
  run.MakeLogFolder(root, state.File);
  // A stop that came while the program started: nothing is checked or run.
  if (BatchStopRequested()) {
    LogStop({}, false);
    return 2;
  }

  try {
    run.Check(root);
  } catch (const ETaskRefused&) {
    return 2;
  }
  if (state.LogRefused) return 2;
  // The check chose periods only to know the models; the instructions
  // choose them again in their order.
  configuration.SetPeriodCaption(period);

  state.Running = true;
  const bool whole = run.Execute(root);
  state.Running = false;
  if (!whole || state.LogRefused) return 2;
  if (state.Errors == 0 && !state.LogLost) return 0;
  // The task's own last line may well say it is done: whoever reads the
  // log rather than the exit code learns here that it went wrong.
  std::string line = "ERROR Задание выполнено с ошибками";
  if (state.Errors > 0) line += " (сообщений об ошибках: " + std::to_string(state.Errors) + ")";
  if (state.LogLost) line += state.Errors > 0 ? "; файл протокола записан не полностью"
                                              : ": файл протокола записан не полностью";
  BatchLog(line);
  return 2;
}

int RunBatchTask(const std::string& taskFile) { return RunBatchTask(taskFile, ProgramBatchOperations()); }

}  // namespace tarq
