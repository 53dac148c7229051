/*
 * Keeps the risk module's settings.js in step with the page, lists past runs, and runs the
 * external calculation command. TRiskPage needs folders from RiskFoldersOf. LoadRiskSettings
 * creates settings.js from the root's template when it is missing, reads the version history and
 * reads the flags line by line through regular expressions; SaveSettings checks the inputs and
 * writes the flags back through the same expressions. TRiskRun::Execute validates the data, writes
 * data/data.xbrl and starts the command as a TNewProcess. OutputLine gathers the command's output,
 * and StoreResults, called when the process ends, saves that output as a time-named log in
 * results.
 */
#include "app/services/riskmodule.h"

// Must come before pcre2.h so that the unsuffixed pcre2_* names map to the 8-bit API used on
// std::string bytes.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/sysutils.h"
#include "platform/datetime.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "platform/stringlist.h"
#include "platform/xmldom.h"
#include "runtime/messagehook.h"
#include "runtime/newprocess.h"
#include "runtime/repversions.h"
#include "runtime/structure.h"

namespace tarq {

namespace fs = std::filesystem;

// Risks[i] on the page belongs to kRiskKeys[i], so this order is the order of the Risks flags; the
// first entry is the one SaveSettings turns on when it adds a missing risk block.
const std::array<TRiskKey, 8> kRiskKeys = {{
    {"calcConcentrationRisk", "Концентрационный риск"},
    {"calcCreditSpreadRisk", "Риск изменения кредитного спрэда"},
    {"calcInterestsRisk", "Риск изменения процентных ставок"},
    {"calcSharesRisk", "Риск изменения стоимости акций"},
    {"calcPropertyRisk", "Риск изменения цен на недвижимость"},
    {"calcPricesRisk", "Риск изменения стоимости прочих активов"},
    {"calcCurrencyRisk", "Риск изменения валютного курса"},
    {"calcCreditRisk", "Риск 2. (Кредитный риск)"},
}};

// PrecisionYTM is an index into this list, and -1 when the file's value is none of these texts.
const std::array<const char*, 7> kPrecisionItems = {
    "0.01", "0.001", "0.0001", "0.00001", "0.000001", "0.0000001", "0.00000001"};

namespace {

// The message box's second button as its default.
constexpr unsigned kDefaultSecondButton = 0x100;

// The greedy group runs to the line's last ";", so "minLevelForCategory1 = 0.05 ;" yields "0.05 "
// with its space; NumberOrZero trims it before use.
const char* const kCat1Pattern = "minLevelForCategory1\\s*=\\s*(.+)\\s*\\;";
const char* const kPrecisionPattern = "precisionYTM\\s*=\\s*(.+)\\s*\\;";

// One compiled pattern, freed with the object.
class TPattern {
 public:
  // Compiles with no options, so a key pasted into a pattern is read as regex syntax; a bad
  // pattern throws with PCRE2's own message.
  explicit TPattern(const std::string& pattern) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), 0, &error,
                          &offset, nullptr);
    if (code_ == nullptr) {
      PCRE2_UCHAR message[256];
      pcre2_get_error_message(error, message, sizeof message);
      throw Exception("Ошибка в регулярном выражении " + pattern + ": " +
                      reinterpret_cast<const char*>(message));
    }
  }
  TPattern(const TPattern&) = delete;
  TPattern& operator=(const TPattern&) = delete;
  ~TPattern() { pcre2_code_free(code_); }
  pcre2_code* Code() const { return code_; }

 private:
  pcre2_code* code_ = nullptr;
};

// Binary mode keeps CR bytes, so ReadLines sees the file's line breaks as they are.
std::string ReadWholeFile(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw EInOutError("Не удалось открыть файл " + fileName);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Lines as the file has them, cut at LF, CR LF or a lone CR.
std::vector<std::string> ReadLines(const std::string& fileName) {
  const std::string text = ReadWholeFile(fileName);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    // Skips the LF of a CR LF pair so that the pair ends one line, not two.
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
      ++end;
    start = end + 1;
  }
  return lines;
}

// Through a new file beside it, so that a failed write leaves the old one.
void WriteLines(const std::string& fileName, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  const std::string temporary = fileName + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing before the check makes a failed flush count as a failed write.
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      throw EInOutError("Не удалось записать файл " + fileName);
    }
  }
  std::error_code error;
  // Only now is the old file replaced; if the rename fails, the ".new" file is removed and the old
  // file stays.
  fs::rename(temporary, fileName, error);
  if (error) {
    fs::remove(temporary, error);
    throw EInOutError("Не удалось записать файл " + fileName);
  }
}

// A number with "." as the decimal separator; 0 for anything else.
double NumberOrZero(const std::string& text) {
  // The whole trimmed text must parse: "0,05" and "5%" give 0, and "1e-2" gives 0.01. Infinity and
  // NaN also give 0, and SaveSettings treats 0 as "not a number".
  const std::string trimmed = Trim(text);
  double value = 0;
  const char* end = trimmed.data() + trimmed.size();
  const auto [stop, error] = std::from_chars(trimmed.data(), end, value);
  if (error != std::errc() || stop != end || !std::isfinite(value)) return 0;
  return value;
}

// Local calendar fields of the time_t, joined as date plus time of day in TDateTime form.
TDateTime LocalDateTime(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, 0);
}

// Modification time of the file, or empty text when stat fails.
std::string FileDateText(const std::string& fileName) {
  struct stat info {};
  if (::stat(fileName.c_str(), &info) != 0) return {};
  return DateTimeToStr(LocalDateTime(info.st_mtime));
}

std::string WithSlashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

}  // namespace

// Compiles the pattern on every call. Returns capture group 1 of the first match, or nothing when
// there is no match or group 1 did not take part (found > 1 means at least one group was
// recorded).
std::optional<std::string> MatchFirstGroup(const std::string& pattern, const std::string& text) {
  const TPattern compiled(pattern);
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(compiled.Code(), nullptr);
  const int found = pcre2_match(compiled.Code(), reinterpret_cast<PCRE2_SPTR>(text.data()),
                                text.size(), 0, 0, data, nullptr);
  std::optional<std::string> group;
  if (found > 1) {
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    if (ovector[2] != PCRE2_UNSET) group = text.substr(ovector[2], ovector[3] - ovector[2]);
  }
  pcre2_match_data_free(data);
  return group;
}

// The replacement is literal, so "$" in a value is copied as is, and every match is replaced. The
// first buffer is a guess; on PCRE2_ERROR_NOMEMORY the overflow option reports the needed size,
// and the second attempt uses it. Any other error throws.
std::string ReplaceAllMatches(const std::string& pattern, const std::string& text,
                              const std::string& replacement) {
  const TPattern compiled(pattern);
  const uint32_t options =
      PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_LITERAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH;
  std::string output(text.size() + replacement.size() + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    PCRE2_SIZE length = output.size();
    const int result = pcre2_substitute(
        compiled.Code(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, options,
        nullptr, nullptr, reinterpret_cast<PCRE2_SPTR>(replacement.data()), replacement.size(),
        reinterpret_cast<PCRE2_UCHAR*>(output.data()), &length);
    if (result >= 0) {
      output.resize(length);
      return output;
    }
    if (result != PCRE2_ERROR_NOMEMORY) break;
    output.assign(length, '\0');
  }
  throw Exception("Ошибка замены по регулярному выражению " + pattern);
}

// Tries "key: value" first, then "key = value". The value runs up to , ; / or a tab, so
// "exports.isLife = true;" is true. "isLife = true ;" captures "true " with a space, which is
// neither "true" nor "1", so it reads as false.
bool ReadSettingsFlag(const std::string& line, const std::string& key) {
  std::optional<std::string> value = MatchFirstGroup(key + "\\s*\\:\\s*([^\\,\\;\\/\\t]+)", line);
  if (!value) value = MatchFirstGroup(key + "\\s*\\=\\s*([^\\,\\;\\/\\t]+)", line);
  return value && (*value == "true" || *value == "1");
}

// Rewrites both forms. Trace of "exports.isMed = false;" with value true: the "=" pattern matches
// "isMed = false", and the line becomes "exports.isMed= true;".
std::string WriteSettingsFlag(const std::string& line, bool value, const std::string& key) {
  const char* word = value ? "true" : "false";
  const std::string colon =
      ReplaceAllMatches(key + "\\s*\\:\\s*([^\\,\\/\\t]+)", line, key + ": " + word);
  return ReplaceAllMatches(key + "\\s*\\=\\s*([^\\,\\;\\/\\t]+)", colon, key + "= " + word);
}

// Gives empty folders when the configuration has no risks folder, or when the user registry has no
// non-empty root. ReportDate is the last name of the period path, so a period folder "...\Q4\"
// gives "Q4". A missing updateServer value leaves UpdateServer empty.
TRiskFolders RiskFoldersOf(const TStructure& configuration) {
  TRiskFolders folders;
  folders.Period = configuration.GetRisksFolder();
  if (folders.Period.empty()) return folders;
  std::string root;
  const auto& read = configuration.Hooks().ReadUserRegistry;
  if (!read || !read("Software\\Morvanel\\tarqRisks", "rootDir", root) || root.empty())
    return {};
  folders.Root = IncludeTrailingPathDelimiter(root);
  folders.Command = configuration.GetRisksCommand();
  folders.ReportDate = ExtractFileName(ExcludeTrailingPathDelimiter(folders.Period));
  read("Software\\Morvanel\\tarqRisks", "updateServer", folders.UpdateServer);
  return folders;
}

// Trailing "/" are cut so that each URL has exactly one "/" before "files". An empty server leaves
// both URLs empty.
void SetUpRiskVersions(TRepVersions& versions, const TRiskFolders& folders,
                       const std::string& installedVersion, const std::string& installedDate) {
  std::string server = folders.UpdateServer;
  while (!server.empty() && server.back() == '/') server.pop_back();
  versions.URL = server.empty() ? std::string() : server + "/files/tarqRisks/tarqRisks.qel";
  versions.DownloadURL = server.empty() ? std::string() : server + "/files/tarqRisks/tarqRisksSetup.exe";
  versions.LocalFileName = "tarqRisksSetup.exe";
  versions.ChoosedExtension = "exe";
  versions.LocalVersion = installedVersion;
  versions.LocalDate = installedDate;
}

namespace {
// One process-wide slot, made on first use.
TTransferDataToModels& TransferSlot() {
  static TTransferDataToModels transfer;
  return transfer;
}
}  // namespace

// Returns the hook it replaces, so a caller can put it back later.
TTransferDataToModels SetTransferDataToModels(TTransferDataToModels transfer) {
  std::swap(TransferSlot(), transfer);
  return transfer;
}

TTransferDataToModels TransferDataToModelsHook() { return TransferSlot(); }

// Zero-padded "YYYY-MM-DD-hh-mm-ss", so text order is time order, which ListRiskCalculations
// relies on. Two runs within the same second get the same name.
std::string RiskCalculationName(double when) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
  DecodeDate(when, year, month, day);
  DecodeTime(when, hour, minute, second, ms);
  char name[64];
  std::snprintf(name, sizeof name, "%.4d-%.2d-%.2d-%.2d-%.2d-%.2d", year, month, day, hour,
                minute, second);
  return name;
}

// ---- The page --------------------------------------------------------------------

TRiskPage::TRiskPage(TRiskFolders folders, TRiskPageServices services)
    : folders_(std::move(folders)), services_(std::move(services)) {}

std::string TRiskPage::SettingsFile() const { return (fs::path(folders_.Period) / "settings.js").string(); }
std::string TRiskPage::ResultsFolder() const { return (fs::path(folders_.Period) / "results").string(); }

// Swaps the log's extension: "X.log" with ".xbrl" is results/X.xbrl.
std::string TRiskPage::ResultFile(const std::string& logName, const char* extension) const {
  return (fs::path(ResultsFolder()) / ChangeFileExt(logName, extension)).string();
}

void TRiskPage::LoadRiskSettings() {
  // Without valid folders and an existing root, the page's fields are left as they were.
  if (!folders_.Valid() || !fs::is_directory(folders_.Root)) return;
  // The flags are reset first because the reading loop below can only turn them on; a flag missing
  // from the file therefore reads as false.
  Insurance = Other;
  Oms = false;
  FlowsPerSingleBond = false;
  Risks.fill(false);

  const std::string settings = SettingsFile();
  if (!fs::exists(settings)) {
    std::error_code error;
    fs::create_directory(folders_.Period, error);
    fs::copy_file(fs::path(folders_.Root) / "templates" / "settings.js", settings, error);
    if (error) throw EInOutError("Не удалось создать файл " + settings + ": " + error.message());
  }

  // The last version element of the history gives the installed id and date.
  const std::string versions = (fs::path(folders_.Root) / "tarqRisks.qel").string();
  VersionVisible = fs::exists(versions);
  if (VersionVisible) {
    TXmlDocument document;
    if (document.TryLoadFromFile(versions)) {
      const TXmlNodeList ids = document.SelectNodes("/history/version/@id");
      const TXmlNodeList dates = document.SelectNodes("/history/version/date");
      InstalledVersion = ids.empty() ? std::string() : ids.back().Text();
      InstalledDate = dates.empty() ? std::string() : dates.back().Text();
    }
    VersionText = "Версия модуля: " + InstalledVersion + " от " + InstalledDate;
    SettingsButtonVisible = fs::exists(fs::path(folders_.Root) / "tarqRisks.html");
  }

  // Every line is tested for every key. isOvs is tested after isLife, so a file with both set
  // gives Ovs. For Cat1Level and PrecisionYTM the last matching line wins.
  for (const std::string& line : ReadLines(settings)) {
    if (ReadSettingsFlag(line, "isLife")) Insurance = Life;
    if (ReadSettingsFlag(line, "isOvs")) Insurance = Ovs;
    Oms = Oms || ReadSettingsFlag(line, "isMed");
    for (size_t i = 0; i < kRiskKeys.size(); ++i)
      Risks[i] = Risks[i] || ReadSettingsFlag(line, kRiskKeys[i].Key);
    FlowsPerSingleBond = FlowsPerSingleBond || ReadSettingsFlag(line, "flowsPerSingleBond");
    if (auto value = MatchFirstGroup(kCat1Pattern, line)) Cat1Level = *value;
    if (auto value = MatchFirstGroup(kPrecisionPattern, line)) {
      PrecisionYTM = -1;
      for (size_t i = 0; i < kPrecisionItems.size(); ++i)
        if (*value == kPrecisionItems[i]) PrecisionYTM = static_cast<int>(i);
    }
  }
  // This only enables running; it never disables it.
  if (std::any_of(Risks.begin(), Risks.end(), [](bool on) { return on; })) RunEnabled = true;
  ListRiskCalculations();
  // What was just read counts as saved.
  SaveVisible = false;
}

bool TRiskPage::SaveSettings() {
  // Focus tells the view which control to activate after a refused save.
  Focus = NoFocus;
  if (NumberOrZero(Cat1Level) == 0) {
    MessageHook(Owner, "Уровень значимости должен быть числом", "Внимание", kMbOk | kMbIconError);
    Focus = Cat1LevelFocus;
    return false;
  }
  if (std::none_of(Risks.begin(), Risks.end(), [](bool on) { return on; })) {
    MessageHook(Owner, "Вы не отметили ни одного риска для расчета!", "Внимание",
                kMbOk | kMbIconError);
    Focus = FirstRiskFocus;
    return false;
  }
  const std::string settings = SettingsFile();
  std::vector<std::string> lines = ReadLines(settings);
  // A file with no risk keys gets a block of all of them appended, the first set to true; the loop
  // below then overwrites each with the page's flag.
  if (std::none_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("calcConcentrationRisk") != std::string::npos;
      })) {
    lines.emplace_back();
    for (size_t i = 0; i < kRiskKeys.size(); ++i)
      lines.push_back(std::string("exports.") + kRiskKeys[i].Key + " = " +
                      (i == 0 ? "true" : "false") + ";");
  }
  // An out-of-range index writes an empty value: "precisionYTM = ;".
  const std::string precision =
      PrecisionYTM >= 0 && PrecisionYTM < static_cast<int>(kPrecisionItems.size())
          ? kPrecisionItems[static_cast<size_t>(PrecisionYTM)]
          : "";
  for (std::string& line : lines) {
    line = WriteSettingsFlag(line, Insurance == Life, "isLife");
    line = WriteSettingsFlag(line, Insurance == Ovs, "isOvs");
    line = WriteSettingsFlag(line, Oms, "isMed");
    for (size_t i = 0; i < kRiskKeys.size(); ++i)
      line = WriteSettingsFlag(line, Risks[i], kRiskKeys[i].Key);
    line = WriteSettingsFlag(line, FlowsPerSingleBond, "flowsPerSingleBond");
    line = ReplaceAllMatches(kCat1Pattern, line, "minLevelForCategory1 = " + Cat1Level + ";");
    line = ReplaceAllMatches(kPrecisionPattern, line, "precisionYTM = " + precision + ";");
    // The group includes the closing quote, and the whole match is replaced, so "reportDate =
    // 'old'" becomes "reportDate = '" + ReportDate + "'".
    line = ReplaceAllMatches("reportDate\\s*=\\s*\\'([^\\']+\\')", line,
                             "reportDate = '" + folders_.ReportDate + "'");
    // Root ends with a path delimiter, so the written rootDir ends with "/".
    line = ReplaceAllMatches("rootDir\\s*=\\s*\\'([^\\']+\\')", line,
                             "rootDir = '" + WithSlashes(folders_.Root) + "'");
  }
  WriteLines(settings, lines);
  RunEnabled = true;
  SaveVisible = false;
  return true;
}

void TRiskPage::ListRiskCalculations() {
  Calculations.clear();
  std::error_code error;
  // A missing results folder sets error and yields no entries, which leaves the list empty.
  for (const fs::directory_entry& entry : fs::directory_iterator(ResultsFolder(), error)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".log") continue;
    const std::string name = entry.path().filename().string();
    Calculations.push_back({name, FileDateText(entry.path().string())});
  }
  // Names are the times of the runs: listed in name order, oldest first.
  std::sort(Calculations.begin(), Calculations.end(),
            [](const TRiskCalculation& a, const TRiskCalculation& b) { return a.LogName < b.LogName; });
  Select(-1);
}

// Any index out of range, -1 included, clears the selection and turns the buttons off.
void TRiskPage::Select(int index) {
  Selected = index >= 0 && index < static_cast<int>(Calculations.size()) ? index : -1;
  const bool any = Selected >= 0;
  ViewEnabled = any;
  DeleteEnabled = any;
  // With no selection the && stops before Calculations is indexed with -1.
  LoadEnabled = any && fs::exists(ResultFile(Calculations[static_cast<size_t>(Selected)].LogName, ".xbrl"));
}

void TRiskPage::ViewSelected() {
  if (Selected < 0 || !services_.OpenFile) return;
  services_.OpenFile((fs::path(ResultsFolder()) / Calculations[static_cast<size_t>(Selected)].LogName).string());
}

// "No" is the default button. Errors from removing either file are ignored, and the entry leaves
// the list anyway.
void TRiskPage::DeleteSelected() {
  if (Selected < 0) return;
  if (MessageHook(Owner, "Расчет будет удален. Продолжить?", "Предупреждение",
                  kMbYesNo | kMbIconError | kDefaultSecondButton) != kIdYes)
    return;
  const std::string name = Calculations[static_cast<size_t>(Selected)].LogName;
  std::error_code error;
  fs::remove(fs::path(ResultsFolder()) / name, error);
  fs::remove(ResultFile(name, ".xbrl"), error);
  Calculations.erase(Calculations.begin() + Selected);
  Select(-1);
}

void TRiskPage::LoadSelected() {
  // The results file is checked again because it may have gone since Select enabled loading.
  if (Selected < 0 || !services_.LoadResults) return;
  const std::string file = ResultFile(Calculations[static_cast<size_t>(Selected)].LogName, ".xbrl");
  if (!fs::exists(file)) return;
  services_.LoadResults(file);
}

// ---- The run ---------------------------------------------------------------------

TRiskRun::TRiskRun(TRiskRunServices services) : services_(std::move(services)) {}

TRiskRun::~TRiskRun() = default;

// Pumps messages after each line so the window repaints during the long steps.
void TRiskRun::AddRiskLog(const std::string& line) {
  lines_.push_back(line);
  if (OnLinesChanged) OnLinesChanged();
  if (services_.ProcessMessages) services_.ProcessMessages();
}

void TRiskRun::Execute(const TRiskFolders& folders, std::function<void()> callback) {
  if (process_ != nullptr) {
    // One runner per window: the running module's end must still be filed.
    MessageHook(Owner, "Расчет уже выполняется. Дождитесь его окончания.", "Внимание",
                kMbOk | kMbIconWarning);
    return;
  }
  // Kept for Close.
  callback_ = std::move(callback);
  folders_ = folders;
  if (services_.Show) services_.Show();
  AddRiskLog("Начало операции: " + DateTimeToStr(Now()));

  AddRiskLog("Запуск валидации текущих данных...");
  TStringList errors;
  services_.Validate(errors);
  // Validation errors stop the run before any file is written or the process is started.
  if (errors.Count() > 0) {
    for (int i = 0; i < errors.Count(); ++i) AddRiskLog(errors[i]);
    AddRiskLog("Валидация завершена с ошибками");
    MessageHook(Owner, "Операция прервана. Ошибки валидации.", "Ошибки", kMbOk | kMbIconError);
    return;
  }
  AddRiskLog("Валидация завершена без ошибок");

  AddRiskLog("Создание XBRL-файла для модуля расчета рисков...");
  const fs::path dataFolder = fs::path(folders_.Period) / "data";
  std::error_code error;
  fs::create_directories(dataFolder, error);
  if (error) throw EInOutError("Не удалось создать папку " + dataFolder.string());
  const std::string dataFile = (dataFolder / "data.xbrl").string();
  {
    TMemoryStream xbrl;
    services_.GetOutXbrl(xbrl);
    TFileStream file(dataFile, fmCreate);
    file.CopyFrom(xbrl, 0);
  }
  AddRiskLog("XBRL файл создан: " + dataFile);

  AddRiskLog("Запуск модуля расчета.");
  // The settings path is quoted and uses "/". The process runs in the module's root folder.
  command_ = folders_.Command + " \"" +
             WithSlashes((fs::path(folders_.Period) / "settings.js").string()) + "\"";
  process_ = std::make_unique<TNewProcess>(
      command_, folders_.Root, 0, std::string(),
      [this](TNewProcess&, const std::string& text, bool complete) { OutputLine(text, complete); },
      [this](TNewProcess&) {
        // Errors from storing the results are shown as a message instead of escaping the process's
        // end event.
        try {
          StoreResults();
        } catch (const std::exception& e) {
          MessageHook(Owner, e.what(), "Ошибка", kMbOk | kMbIconError);
        }
      });
}

// A complete line always starts a new entry. Partial text is joined onto the last entry, whatever
// it holds, and empty partial text changes nothing.
void TRiskRun::OutputLine(const std::string& text, bool completeLine) {
  if (completeLine) {
    lines_.push_back(text);
  } else if (text.empty()) {
    return;
  } else if (lines_.empty()) {
    lines_.push_back(text);
  } else {
    lines_.back() += text;
  }
  if (OnLinesChanged) OnLinesChanged();
  if (services_.ProcessMessages) services_.ProcessMessages();
}

void TRiskRun::StoreResults() {
  // The process reports a negative exit code when it could not be started.
  if (process_ != nullptr && process_->LastExitCode() < 0)
    AddRiskLog("Не удалось запустить модуль расчета: " + command_);
  AddRiskLog("Операция завершена: " + DateTimeToStr(Now()));
  // The runner raised this event and touches nothing of itself afterwards.
  process_.reset();
  // Names both files after the time the run ended, in the form ListRiskCalculations sorts by.
  const std::string name = RiskCalculationName(Now());
  const fs::path results = fs::path(folders_.Period) / "results";
  std::error_code error;
  fs::create_directory(results, error);
  if (error || !fs::is_directory(results))
    throw EInOutError("Не удалось создать папку " + results.string());
  std::vector<std::string> lines = lines_;
  WriteLines((results / (name + ".log")).string(), lines);
  // A data.xbrl in the results folder is renamed to match the log, so Select and LoadSelected find
  // it through ResultFile.
  if (fs::exists(results / "data.xbrl")) {
    fs::rename(results / "data.xbrl", results / (name + ".xbrl"), error);
    if (error) throw EInOutError("Не удалось переименовать " + (results / "data.xbrl").string());
  }
}

// The callback is run from a copy, so it stays alive even if it replaces callback_. callback_
// itself is not cleared, so each Close calls it again.
void TRiskRun::Close() {
  if (callback_) {
    const std::function<void()> callback = callback_;
    callback();
  }
}

}  // namespace tarq
