// The validation parameters window "Логический контроль XBRL. Параметры.":
// what the validation of the current organisation and period checks (the
// taxonomy's roles or the configuration's role sets, the users' own
// formulas), under which limits, without which assertions (the exclusion
// list of the model settings), and whether the current data or an outside
// XBRL file is checked. From these it builds the test selection text and
// starts the run. TxbrlTstForm is the window's model; TexcludeAssertionsFrm
// the model of its exclusion list dialog "Список исключений". Their windows
// (editor/validation/qt) only show and drive them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/validation/statistics.h"
#include "editor/validation/validationrun.h"

namespace tarq {

class IUiPump;
class TEditorReportForms;
class TProxy;
class TSettingsStore;

inline constexpr char kValidationParamsCaption[] = "Логический контроль XBRL. Параметры.";
inline constexpr char kExclusionsCaption[] = "Список исключений";
// The configuration's file of role sets, beside structure.xml.
inline constexpr char kRoleSetsFile[] = "assertionsByRoles.ini";
// The model settings section of the excluded assertions ("<id>=1" lines).
inline constexpr char kExclusionsSection[] = "assertionExclusions";
inline constexpr char kExternalFileCaption[] = "Проверить внешний XBRL файл";
inline constexpr char kSingleAssertionCaption[] = "Идентификатор соотношения для проверки";
// Where the window's choices are kept between program runs: this key and a
// sub-key named after the product prefix, in the user's settings store.
inline constexpr char kValidationParamsKey[] = "software\\morvanel\\xbrlReports\\xbrlTstForm";

// The items of the limits' lists and the numbers they pass to the run.
const std::vector<std::string>& AmountItems();
const std::vector<int>& AmountLimits();
const std::vector<std::string>& TimeoutItems();
const std::vector<int>& TimeoutSeconds();
// "1 поток" ... "16 потоков".
const std::vector<std::string>& ThreadItems();

// One set line of the role-set file and the assertion ids under it. A set
// line that occurs again continues its set.
struct TRoleSet {
  std::string Name;
  std::vector<std::string> Ids;
};
// The sets of the file's text (its lines, windows-1251 already decoded), in
// the order their names first occur.
std::vector<TRoleSet> ReadRoleSets(const std::string& text);
// The name of every set line in file order, a repeated one again.
std::vector<std::string> RoleSetLines(const std::string& text);
// The role-set file of the configuration, decoded; empty when missing.
// Raises EInOutError when it exists but cannot be read.
std::string ReadRoleSetFile(const std::string& configurationFolder);

// What the window asks of its view.
class IValidationParamsView {
 public:
  virtual ~IValidationParamsView() = default;
  // The model's state changed: show it.
  virtual void ModelChanged() = 0;
  // Brings the window to the front (showing it when hidden).
  virtual void BringToFront() = 0;
};

struct TRoleItem {
  std::string Text;
  bool Checked = false;
};

class TxbrlTstForm {
 public:
  // The façade must outlive the window.
  TxbrlTstForm(TProxy& proxy, IUiPump& pump);
  TxbrlTstForm(const TxbrlTstForm&) = delete;
  TxbrlTstForm& operator=(const TxbrlTstForm&) = delete;
  ~TxbrlTstForm();

  IValidationParamsView* Window = nullptr;
  // Starts the run (ShowValidationProtocol); the window has no run of its own.
  std::function<void(const TValidationRequest& request)> StartRun;
  // Asks for one assertion id: the text starts as id; false when cancelled.
  std::function<bool(std::string& id)> AskAssertionId;
  // Whether a file of this computer exists (the external file box).
  std::function<bool(const std::string& file)> LocalFileExists;
  // The editing windows asked to save before the current data are checked;
  // null: those of the process-wide registry.
  TEditorReportForms* EditingWindows = nullptr;

  // ---- Controls ------------------------------------------------------------------
  bool panLoadingVisible = true;
  bool panInfoVisible = false, panRolesVisible = false, panLimitsVisible = false, panRunVisible = false;
  std::string labInfo;
  std::vector<TRoleItem> roles;
  bool checkAll = false;
  bool cbRoleSetsVisible = false;
  int cbRoleSetsIndex = 0;
  bool checkWWWVisible = false;
  bool checkWWWChecked = true;
  int cbAmountIndex = 2;
  int cbTimeoutIndex = 1;
  bool cbUseExclusions = false;
  bool btnExcludeVisible = true;
  // testExternal is the other choice.
  bool testCurrent = true;
  bool testCurrentEnabled = true;
  std::string FilenameEditFileName;
  bool FilenameEditVisible = false;
  bool cbThreadsVisible = false;
  int cbThreadsIndex = 0;
  bool btnShowProtocolVisible = false;
  bool btnRunEnabled = false;
  std::string lSingleAssertionId;

  std::string ProtocolPath;
  std::string StatisticsUrl;
  std::shared_ptr<TStatisticsDocument> StatisticsDocument;

  // Fills the window from the configuration and the runtime; true.
  bool Prepare();
  // The lists of the role list's drop-down: taxonomy roles, role sets.
  void cbRoleSetsChange();
  void checkAllClick();
  void FilenameEditChange();
  void testCurrentClick();
  void cbUseExclusionsClick() { ModelChanged(); }
  // The request a click on "Запустить проверку" makes; for the single
  // assertion of lSingleAssertionId when single.
  TValidationRequest BuildRequest(bool single) const;
  // Runs the request; a check of the current data first asks the editing
  // windows that hold unsaved changes to save them, as an output does, and
  // starts nothing when one refuses.
  void btnRunClick(bool single = false);
  void btnShowProtocolClick();
  // '1' asks for one assertion and checks it; 't' offers the threads.
  void FormKeyPress(char32_t key);
  // The run's done callback: posts the statistics when so chosen.
  void TestsFinished(TxbrlHTMLProtocolForm& sender);

  // The kept choices; a missing value keeps the control as it is. Restoring
  // checks checkWWW again.
  void RestoreSettings(const TSettingsStore& store);
  void SaveSettings(TSettingsStore& store) const;
  std::string SettingsKey() const;

 private:
  void ModelChanged();
  void BringToFront();
  void FillRoles();

  TProxy& proxy_;
  IUiPump& pump_;
  std::unique_ptr<TStatisticsThread> statistics_;
};

// The exclusion list dialog: the ids of the excluded assertions, one per
// line, or (read-only) their texts.
class TexcludeAssertionsFrm {
 public:
  explicit TexcludeAssertionsFrm(TProxy& proxy) : proxy_(proxy) {}

  std::vector<std::string> memExclusions;
  // "Идентификаторы"; false: "Тексты".
  bool rbIds = true;
  std::vector<std::string> SavedIds;
  bool MemoReadOnly() const { return !rbIds; }
  bool bottomLabelVisible() const { return rbIds; }
  bool BitBtn1Enabled() const { return rbIds; }

  // Fills the memo with the ids of the section.
  void Load();
  void rbTextsClick(bool texts);
  // OK: with ids shown, the memo becomes the section.
  void Accept();

 private:
  TProxy& proxy_;
};

}  // namespace tarq
