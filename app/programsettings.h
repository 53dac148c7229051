// The program's settings as the settings dialog edits them: the
// organisation, the reporting period, where the data live (a local folder,
// a network folder or a lock server) and the two switches. Filled from the
// configuration, checked when the dialog closes with OK, and then handed to
// the configuration, whose setters reconnect the runtime façade. When only
// the data root changed, the data of the old root are offered for copying
// first. Messages and questions go through the message hook.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/datetime.h"
#include "platform/drivetype.h"

namespace tarq {

class TStructure;

enum class TDataPlaceChoice { Local, NetworkFolder, LockServer };

// The control that gets the focus after a closing check failed.
enum class TSettingsFocus { None, Ogrn, Periods, DataPath, LockServer, Proxy };

// What the dialog reaches outside the configuration; empty members take the
// system's own.
struct TSettingsEnvironment {
  // "" when the lock server of the data root answers with at least the
  // version; else the error text. Empty: CheckLockServer.
  std::function<std::string(const std::string& dataPath, const std::string& minVersion)>
      CheckLockServer;
  // Whether the 64-bit storage process is installed. Empty: beside the
  // program (RuntimeProxyAvailable).
  std::function<bool()> RuntimeProxyAvailable;
  // The storage kind of a folder. Empty: GetFolderDriveType.
  std::function<TDriveType(const std::string& folder)> DriveType;
  // Offers the copy of the data from the old root to the new one; false
  // when a copy was tried and failed, so that the old root stays in use.
  // Empty: nothing is offered.
  std::function<bool(const std::string& oldRoot, const std::string& newRoot)> ChangeDataPlace;
  // Closes the report windows before the storage is started anew for
  // another organisation, period or data place, each as its user closes it
  // (asked to save); false when one stays open. Empty: there are none.
  std::function<bool()> CloseReportWindows;
  // Opens a document with the desktop. Empty: ShowFile.
  std::function<void(const std::string& file)> OpenDocument;
  // The window the messages belong to.
  void* Owner = nullptr;
};

// The enabling of the dialog's controls for a data-place choice.
struct TDataPlaceEnabling {
  bool FolderEdit = false;
  bool AddressEdit = false;
  bool CheckButtons = false;  // "Проверить" and the help button
  bool ListAndProxy = false;  // the list button "V", the storage-process option and its note
};

class TProgramSettings {
 public:
  static constexpr char kCaption[] = "Настройка программы";
  static constexpr char kMinLocksVersion[] = "3.2";

  TProgramSettings(TStructure& configuration, TSettingsEnvironment environment = {});

  // Fills the fields from the configuration (the dialog's opening).
  void Load();

  // ---- The fields the dialog shows ------------------------------------------
  std::string Ogrn;
  std::vector<std::string> Periods;  // the configuration's period captions
  int PeriodIndex = -1;              // in Periods; -1 for none
  TDateTime PickerDate = 0;          // when the configuration has no periods
  std::string Folder;                // the folder edit
  std::string Address;               // the lock server's address edit
  bool NoPages = false;
  bool UseRuntimeProxy = false;

  // Without period captions the date picker stands in for the list.
  bool UsesDatePicker() const { return Periods.empty(); }
  bool ProxyOptionVisible() const { return proxyAvailable_; }

  TDataPlaceChoice Choice() const { return choice_; }
  // A radio clicked: the local choice forces the default folder into the
  // folder edit.
  void SetChoice(TDataPlaceChoice choice);
  static TDataPlaceEnabling EnablingOf(TDataPlaceChoice choice);
  TDataPlaceEnabling Enabling() const { return EnablingOf(choice_); }

  // Only digits and backspace reach the ОГРН edit.
  static bool OgrnKeyAccepted(char32_t key);
  // The edit's text after any change: its digits alone.
  static std::string OgrnDigits(const std::string& text);

  // The chosen period: the selected caption, or the picker's date.
  std::string ChosenPeriod() const;
  // The data root the choice names.
  std::string NewDataRoot() const;
  // "\\\" + the address, ":6603" added when it names no port, "localhost"
  // for an empty one.
  static std::string LockServerRoot(const std::string& address);

  // The checks of OK; the first that fails shows its message and names the
  // control to focus, None when all passed.
  TSettingsFocus CloseQuery();
  // Hands the result to the configuration (after CloseQuery passed). When
  // the organisation, the period or the data root changes, the report
  // windows close first; false, with nothing changed, when one stays open.
  bool Apply();
  // "Проверить": the lock server's check, its error or "УСПЕШНО".
  void CheckLockServerButton();
  // The help button: tarqLocks.doc of the program's folder.
  void OpenHelp();
  // The ОГРН and period chosen among the stored data ("V"): a non-empty
  // ОГРН goes into its edit, a non-empty period is selected.
  void TakeOgrnPeriod(const std::string& ogrn, const std::string& periodCaption);

 private:
  std::string CheckLockServer(const std::string& root, const std::string& minVersion) const;
  int Message(const std::string& text, const std::string& caption, unsigned flags) const;

  TStructure& configuration_;
  TSettingsEnvironment environment_;
  TDataPlaceChoice choice_ = TDataPlaceChoice::Local;
  bool proxyAvailable_ = false;
};

// The organisations and periods with data under the data root, for the
// choice among them: per period of the configuration with a period value,
// one line per data file found, "<period value> <ОГРН>          Изменен:<date>".
std::vector<std::string> StoredOgrnPeriods(const TStructure& configuration,
                                           const std::string& dataRoot);
// A line's parts, shown in columns of their own: its first two
// blank-separated words and the date after "Изменен:" (empty when none).
struct TOgrnPeriodLine {
  std::string PeriodValue;
  std::string Ogrn;
  std::string Changed;
};
TOgrnPeriodLine SplitOgrnPeriodLine(const std::string& line);
// The ОГРН and period caption of a chosen line: the first configured
// caption of its period value, else the value itself.
void ReadOgrnPeriodLine(const TStructure& configuration, const std::string& line,
                        std::string& ogrn, std::string& periodCaption);

// The warning that data on a network folder serve one user at a time, for
// a root beginning with two backslashes or on a remote file system; never
// for a lock server. Always false.
bool WarnNetworkDataPlace(const std::string& dataRoot, void* owner = nullptr,
                          const std::function<TDriveType(const std::string&)>& driveType = {});

}  // namespace tarq
