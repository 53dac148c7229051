// The front end of the risk module tarqRisks, an outside program that
// computes an insurer's risks from an XBRL instance. The page "710-П" of the
// data operations window edits the few keys of the module's settings.js that
// the system knows, lists the module's past calculations and loads their
// results; TRiskRun validates the current data, writes it for the module,
// runs the module through the console process runner and files its log.
//
// Both are models: the desktop, the loading of results and the façade come
// in as services, messages go through the message hook.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarq {

class TNewProcess;
class TRepVersions;
class TStream;
class TStringList;
class TStructure;

// ---- Lines of settings.js -------------------------------------------------------
// Patterns are PCRE2, matched byte-wise and case-sensitively anywhere in the
// text; a pattern that does not compile raises Exception.

// The first group of the first match, or nothing.
std::optional<std::string> MatchFirstGroup(const std::string& pattern, const std::string& text);
// Every match replaced by replacement taken literally.
std::string ReplaceAllMatches(const std::string& pattern, const std::string& text,
                              const std::string& replacement);
// "key: value" or "key = value" with the value "true" or "1".
bool ReadSettingsFlag(const std::string& line, const std::string& key);
// The line with the flag's value replaced in both forms.
std::string WriteSettingsFlag(const std::string& line, bool value, const std::string& key);

struct TRiskKey {
  const char* Key;
  const char* Caption;
};
// The eight risks, in the order of the page and of the settings file.
extern const std::array<TRiskKey, 8> kRiskKeys;
// The choices of the YTM precision; the sixth is the default.
extern const std::array<const char*, 7> kPrecisionItems;

// Where the module lives for the current period: the root folder (with its
// final separator), the period folder R and the command.
struct TRiskFolders {
  std::string Root;
  std::string Period;
  std::string Command;
  std::string ReportDate;  // the current period as yyyy-mm-dd
  // The maker's web server that publishes the module's updates; empty when
  // the installation names none.
  std::string UpdateServer;
  bool Valid() const { return !Period.empty(); }
};
// Empty (not Valid) when the configuration has no risk module for this
// user or period.
TRiskFolders RiskFoldersOf(const TStructure& configuration);

// Sets up the module's update check: the versions file and the installer on
// the folders' update server against the installed version and date.
void SetUpRiskVersions(TRepVersions& versions, const TRiskFolders& folders,
                       const std::string& installedVersion, const std::string& installedDate);

// The loading of a file into the current period's models (no model list:
// the user chooses; no period; mode 0) that the report editor installs;
// empty while none is.
using TTransferDataToModels = std::function<void(
    const TStringList* models, const std::string& file, const std::string& period, int mode)>;
// Returns the one it replaces.
TTransferDataToModels SetTransferDataToModels(TTransferDataToModels transfer);
TTransferDataToModels TransferDataToModelsHook();

// One past calculation: its log's name and the log's date as shown.
struct TRiskCalculation {
  std::string LogName;
  std::string Date;
  std::string Item() const { return LogName + "=" + Date; }
};

struct TRiskPageServices {
  // Opens a file in the desktop's program for it.
  std::function<void(const std::string& file)> OpenFile;
  // Loads an XBRL file into the current period's models.
  std::function<void(const std::string& file)> LoadResults;
};

class TRiskPage {
 public:
  enum TInsurance { Other, Life, Ovs };
  // What saving wants focused after refusing.
  enum TFocus { NoFocus, Cat1LevelFocus, FirstRiskFocus };

  TRiskPage(TRiskFolders folders, TRiskPageServices services);

  const TRiskFolders& Folders() const { return folders_; }
  std::string SettingsFile() const;
  std::string ResultsFolder() const;

  // ---- What the page shows ---------------------------------------------------
  TInsurance Insurance = Other;
  bool Oms = false;
  bool FlowsPerSingleBond = false;
  std::array<bool, 8> Risks{};
  std::string Cat1Level = "0.5";
  int PrecisionYTM = 5;  // index into kPrecisionItems, -1 for none
  bool VersionVisible = true;
  std::string VersionText = "Версия модуля: 0.0 от 01.01.0001";
  std::string InstalledVersion;
  std::string InstalledDate;
  bool SettingsButtonVisible = false;
  bool SaveVisible = false;
  bool RunEnabled = false;
  std::vector<TRiskCalculation> Calculations;
  int Selected = -1;
  bool ViewEnabled = false;
  bool DeleteEnabled = false;
  bool LoadEnabled = false;
  TFocus Focus = NoFocus;

  // ---- Commands ----------------------------------------------------------------
  // Fills the page from the folders and settings.js; nothing when the
  // module's folders are missing.
  void LoadRiskSettings();
  // An option changed: the settings can be saved.
  void OptionChanged() { SaveVisible = true; }
  // Checks the options and writes them into settings.js; false when refused
  // (with the message shown and Focus set).
  bool SaveSettings();
  void ListRiskCalculations();
  // -1 for none.
  void Select(int index);
  // The selected calculation's log opened, deleted after the question, or
  // its results loaded; each does nothing without a selection.
  void ViewSelected();
  void DeleteSelected();
  void LoadSelected();

  void* Owner = nullptr;  // the window the messages belong to

 private:
  std::string ResultFile(const std::string& logName, const char* extension) const;

  TRiskFolders folders_;
  TRiskPageServices services_;
};

// The name of a calculation that ended at that local time, without extension.
std::string RiskCalculationName(double when);

struct TRiskRunServices {
  // The validation errors of the current data; raises on runtime errors.
  std::function<void(TStringList& errors)> Validate;
  // The current data of all models as an XBRL instance.
  std::function<void(TStream& stream)> GetOutXbrl;
  // Shows the window; lets pending messages through.
  std::function<void()> Show;
  std::function<void()> ProcessMessages;
};

// The run of the module behind the window "Модуль расчета рисков tarqRisks":
// its memo lines and the runner of the module while it runs.
class TRiskRun {
 public:
  explicit TRiskRun(TRiskRunServices services);
  TRiskRun(const TRiskRun&) = delete;
  TRiskRun& operator=(const TRiskRun&) = delete;
  ~TRiskRun();

  const std::vector<std::string>& Lines() const { return lines_; }
  // Called after every change of the lines.
  std::function<void()> OnLinesChanged;
  bool Running() const { return process_ != nullptr; }

  // Runs the module on the current data; callback runs when the window
  // closes. A run asked for while one runs is refused with a message.
  void Execute(const TRiskFolders& folders, std::function<void()> callback);
  // Output of the module, on the user-interface thread.
  void OutputLine(const std::string& text, bool completeLine);
  // The end of the module: the log filed in the results folder.
  void StoreResults();
  // The window closes: the callback runs; a running module keeps running.
  void Close();

  void* Owner = nullptr;

 private:
  void AddRiskLog(const std::string& line);

  TRiskRunServices services_;
  std::vector<std::string> lines_;
  std::function<void()> callback_;
  TRiskFolders folders_;
  std::string command_;
  std::unique_ptr<TNewProcess> process_;
};

}  // namespace tarq
