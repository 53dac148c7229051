/*
 * Backs the program's settings dialog. Free helpers warn about a data place on a network drive,
 * list the organisation and period pairs that have data files under a data root, and read such a
 * list line back. TProgramSettings copies the configuration into its public fields in Load, lets
 * the dialog edit them, checks them in CloseQuery, and writes them back in Apply. CloseQuery names
 * the control to focus on the first failure. Each hook in TSettingsEnvironment replaces the
 * built-in call only when it is set.
 */
#include "app/programsettings.h"

#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <sstream>

#include "core/folders.h"
#include "core/programfile.h"
#include "core/words.h"
#include "platform/stringlist.h"
#include "platform/sysutils.h"
#include "runtime/datapath.h"
#include "runtime/lockservercheck.h"
#include "runtime/messagehook.h"
#include "runtime/runtimeproxyexchange.h"
#include "runtime/showdocument.h"
#include "runtime/structure.h"

namespace tarq {

namespace {

// Before the date of a stored organisation and period's last change.
constexpr char kChangedMark[] = "Изменен:";

constexpr char kErrorCaption[] = "Ошибка";
constexpr char kNetworkWarning[] =
    "Работа с базой данных на сетевом диске возможна только в монопольном\r\n"
    "режиме. Только один пользователь может работать с данными.\r\n"
    "Для одновременной работы с данными нескольких пользователей\r\n"
    "следует использовать сервер блокировок.";

bool IsDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

TDriveType DriveTypeWith(const std::function<TDriveType(const std::string&)>& driveType,
                         const std::string& folder) {
  return driveType ? driveType(folder) : GetFolderDriveType(folder);
}

// The local date and time of the file's last change; 0 when unknown.
TDateTime FileModified(const std::string& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return 0;
  tm local {};
  localtime_r(&st.st_mtime, &local);
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, 0);
}

}  // namespace

bool WarnNetworkDataPlace(const std::string& dataRoot, void* owner,
                          const std::function<TDriveType(const std::string&)>& driveType) {
  // Lock-server roots never warn, and the function returns false whether or not the warning was
  // shown.
  if (IsLockServerPath(dataRoot)) return false;
  // A root starting with two backslashes counts as network without asking for the drive type.
  if (dataRoot.compare(0, 2, "\\\\") == 0 ||
      DriveTypeWith(driveType, dataRoot) == TDriveType::Remote)
    MessageHook(owner, kNetworkWarning, "Предупреждение", kMbOk | kMbIconWarning);
  return false;
}

std::vector<std::string> StoredOgrnPeriods(const TStructure& configuration,
                                           const std::string& dataRoot) {
  std::vector<std::string> lines;
  TStringList captions;
  configuration.GetPeriodCaptions(captions);
  for (int i = 0; i < captions.Count(); ++i) {
    const std::string value = configuration.GetPeriodValue(captions[i]);
    if (value.empty()) continue;
    TStringList files;
    FindPaths(dataRoot + "/*/" + value + "/" + configuration.GetKind(captions[i]) + "/data.xbrldb",
              files, false);
    for (int f = 0; f < files.Count(); ++f) {
      const std::filesystem::path file = files[f];
      // Three parent_path steps climb from the file past the kind and period folders to the
      // organisation folder, so "root/A/P/K/data.xbrldb" gives ogrn "A".
      const std::string ogrn = file.parent_path().parent_path().parent_path().filename().string();
      // Each line is "<period value> <ogrn>", then ten spaces, the mark and the file's date, the
      // shape SplitOgrnPeriodLine reads back.
      lines.push_back(value + " " + ogrn + std::string(10, ' ') + kChangedMark +
                      DateToDotText(FileModified(files[f])));
    }
  }
  return lines;
}

TOgrnPeriodLine SplitOgrnPeriodLine(const std::string& line) {
  TOgrnPeriodLine parts;
  std::istringstream words(line);
  // The first two whitespace-separated words become period value and organisation; Changed stays
  // empty when the mark is missing.
  words >> parts.PeriodValue >> parts.Ogrn;
  if (const size_t mark = line.find(kChangedMark); mark != std::string::npos)
    parts.Changed = line.substr(mark + std::strlen(kChangedMark));
  return parts;
}

void ReadOgrnPeriodLine(const TStructure& configuration, const std::string& line,
                        std::string& ogrn, std::string& periodCaption) {
  const TOgrnPeriodLine parts = SplitOgrnPeriodLine(line);
  const std::string& value = parts.PeriodValue;
  ogrn = parts.Ogrn;
  // Without a caption whose value matches, the raw value stands as the caption; when several
  // match, the first in list order wins.
  periodCaption = value;
  TStringList captions;
  configuration.GetPeriodCaptions(captions);
  for (int i = 0; i < captions.Count(); ++i) {
    if (configuration.GetPeriodValue(captions[i]) == value) {
      periodCaption = captions[i];
      break;
    }
  }
}

TProgramSettings::TProgramSettings(TStructure& configuration, TSettingsEnvironment environment)
    : configuration_(configuration), environment_(std::move(environment)) {}

int TProgramSettings::Message(const std::string& text, const std::string& caption,
                              unsigned flags) const {
  return MessageHook(environment_.Owner, text, caption, flags);
}

std::string TProgramSettings::CheckLockServer(const std::string& root,
                                              const std::string& minVersion) const {
  return environment_.CheckLockServer ? environment_.CheckLockServer(root, minVersion)
                                      : tarq::CheckLockServer(root, minVersion);
}

void TProgramSettings::Load() {
  TStringList captions;
  configuration_.GetPeriodCaptions(captions);
  Periods.clear();
  for (int i = 0; i < captions.Count(); ++i) Periods.push_back(captions[i]);
  NoPages = configuration_.NoPages();

  const std::string current = configuration_.PeriodCaption();
  PeriodIndex = -1;
  // There is no break, so the last matching caption sets the index; no match leaves -1.
  for (size_t i = 0; i < Periods.size(); ++i)
    if (Periods[i] == current) PeriodIndex = static_cast<int>(i);
  if (UsesDatePicker()) {
    TDateTime date = 0;
    try {
      date = TextToDate(current);
    } catch (const std::exception&) {
      // A caption shaped like a date that names none: the picker starts today.
    }
    // A caption that does not parse, or parses to 0, starts the picker on today's date.
    PickerDate = date != 0 ? date : Date();
  }

  Ogrn = configuration_.Ogrn();
  Folder = configuration_.DataPath();
  proxyAvailable_ = environment_.RuntimeProxyAvailable
                        ? environment_.RuntimeProxyAvailable()
                        : RuntimeProxyAvailable(TRuntimeProxyOptions{});
  // When the proxy is unavailable, the box is off whatever the configuration holds.
  UseRuntimeProxy = proxyAvailable_ ? configuration_.UseRuntimeProxy() : false;

  Address.clear();
  // Only a path equal to the default one counts as local; any other path that is not a lock-server
  // path is a network folder.
  if (Folder == DefaultDataPath()) {
    choice_ = TDataPlaceChoice::Local;
  } else if (IsLockServerPath(Folder)) {
    choice_ = TDataPlaceChoice::LockServer;
    // The address is the path after its first three characters, which inverts LockServerRoot: a
    // root built from "srv" gives back "srv:6603".
    Address = Folder.substr(3);
    Folder.clear();
  } else {
    choice_ = TDataPlaceChoice::NetworkFolder;
  }
}

void TProgramSettings::SetChoice(TDataPlaceChoice choice) {
  choice_ = choice;
  // Only the local choice resets the folder; switching to the others keeps whatever folder was
  // typed.
  if (choice == TDataPlaceChoice::Local) Folder = DefaultDataPath();
}

TDataPlaceEnabling TProgramSettings::EnablingOf(TDataPlaceChoice choice) {
  TDataPlaceEnabling enabling;
  enabling.FolderEdit = choice == TDataPlaceChoice::NetworkFolder;
  enabling.AddressEdit = choice == TDataPlaceChoice::LockServer;
  enabling.CheckButtons = choice == TDataPlaceChoice::LockServer;
  // The list and the proxy box are off only for a lock server.
  enabling.ListAndProxy = choice != TDataPlaceChoice::LockServer;
  return enabling;
}

bool TProgramSettings::OgrnKeyAccepted(char32_t key) {
  return (key >= U'0' && key <= U'9') || key == U'\b';
}

std::string TProgramSettings::OgrnDigits(const std::string& text) {
  std::string digits;
  for (char c : text)
    if (c >= '0' && c <= '9') digits += c;
  return digits;
}

std::string TProgramSettings::ChosenPeriod() const {
  if (UsesDatePicker()) return DateToStr(PickerDate);
  // An index outside the list, such as -1 after Load found no match, gives an empty period.
  if (PeriodIndex < 0 || PeriodIndex >= static_cast<int>(Periods.size())) return {};
  return Periods[PeriodIndex];
}

std::string TProgramSettings::LockServerRoot(const std::string& address) {
  // An empty address becomes localhost, and one without a colon gets ":6603" appended, so "srv"
  // becomes three backslashes followed by "srv:6603".
  std::string text = address.empty() ? "localhost" : address;
  if (text.find(':') == std::string::npos) text += ":6603";
  return "\\\\\\" + text;
}

std::string TProgramSettings::NewDataRoot() const {
  return choice_ == TDataPlaceChoice::LockServer ? LockServerRoot(Address) : Folder;
}

TSettingsFocus TProgramSettings::CloseQuery() {
  // The checks run in a fixed order, and the first failure ends the query with its control; the
  // OGRN must be all digits and exactly 13 or 15 characters long.
  if (!IsDigits(Ogrn) || (Ogrn.size() != 13 && Ogrn.size() != 15)) {
    Message("Поле ОГРН/ОГРНИП должно быть числовым и иметь длину 13 или 15 знаков.", kErrorCaption,
            kMbOk);
    return TSettingsFocus::Ogrn;
  }
  if (!UsesDatePicker() && PeriodIndex < 0) {
    Message("Выберите отчетный период", kErrorCaption, kMbOk);
    return TSettingsFocus::Periods;
  }
  if (choice_ != TDataPlaceChoice::LockServer) {
    // A missing drive blocks closing, while a network folder only warns and lets the close go on.
    if (DriveTypeWith(environment_.DriveType, Folder) == TDriveType::NoRootDir) {
      Message("Указан несуществующий диск", kErrorCaption, kMbOk);
      return TSettingsFocus::DataPath;
    }
    WarnNetworkDataPlace(Folder, environment_.Owner, environment_.DriveType);
  } else {
    // The check of OK holds to the version the program was made for.
    const std::string error = CheckLockServer(LockServerRoot(Address), kMinLocksVersion);
    if (!error.empty()) {
      Message(error, kErrorCaption, kMbOk | kMbIconError);
      return TSettingsFocus::LockServer;
    }
  }
  // A change of proxy mode needs Yes, since the message says a restart follows; any other answer
  // keeps the dialog open on the proxy box.
  if (UseRuntimeProxy != configuration_.UseRuntimeProxy()) {
    const int answer = Message(
        "Изменен режим отдельного процесса для хранилища.\r\nПрограмма должна быть перезапущена!",
        "Вопрос", kMbYesNo | kMbIconQuestion);
    if (answer != kIdYes) return TSettingsFocus::Proxy;
  }
  return TSettingsFocus::None;
}

bool TProgramSettings::Apply() {
  const std::string period = ChosenPeriod();
  // unchanged covers only organisation and period; the data root is compared separately.
  const bool unchanged = Ogrn == configuration_.Ogrn() && period == configuration_.PeriodCaption();
  const std::string oldRoot = configuration_.DataPath();
  std::string newRoot = NewDataRoot();
  // A report window saves into the storage it was opened on: it closes
  // (its changes saved or given up) before that storage goes, and one that
  // stays open keeps the settings as they are. The copy to a new data place
  // then takes what was just saved.
  if ((!unchanged || newRoot != oldRoot) && environment_.CloseReportWindows &&
      !environment_.CloseReportWindows())
    return false;
  // The tree is built again when the storage restarts: the view of pages
  // it shows is taken first.
  configuration_.SetNoPages(NoPages);
  // A refused closing returns before any setter runs, so a false Apply leaves the configuration
  // untouched.
  configuration_.SetOgrn(Ogrn);
  // Data are copied only when the root changes while organisation and period stay the same;
  // otherwise the program just switches roots. For example, moving from "/a" to "/b" with the same
  // OGRN and period calls ChangeDataPlace("/a", "/b").
  if (newRoot != oldRoot && unchanged && environment_.ChangeDataPlace &&
      !environment_.ChangeDataPlace(oldRoot, newRoot)) {
    // A copy that failed leaves data the new root does not have yet: the
    // program stays on the old one, whose data are whole.
    newRoot = oldRoot;
  }
  configuration_.SetDataPath(newRoot);
  configuration_.SetPeriodCaption(period);
  configuration_.SetUseRuntimeProxy(UseRuntimeProxy);
  return true;
}

void TProgramSettings::CheckLockServerButton() {
  const std::string error =
      CheckLockServer(LockServerRoot(Address), configuration_.GetMinLocksVersion());
  if (error.empty()) {
    Message("УСПЕШНО", "Информация", kMbOk | kMbIconInformation);
  } else {
    Message(error, kErrorCaption, kMbOk | kMbIconError);
  }
}

void TProgramSettings::OpenHelp() {
  const std::string file = ExtractFilePath(ProgramFileName()) + "tarqLocks.doc";
  if (environment_.OpenDocument) {
    environment_.OpenDocument(file);
  } else {
    ShowDocument(file, false, environment_.Owner);
  }
}

void TProgramSettings::TakeOgrnPeriod(const std::string& ogrn, const std::string& periodCaption) {
  // An empty OGRN keeps the current one, and a caption missing from Periods leaves PeriodIndex as
  // it was.
  if (!ogrn.empty()) Ogrn = ogrn;
  if (periodCaption.empty()) return;
  for (size_t i = 0; i < Periods.size(); ++i)
    if (Periods[i] == periodCaption) PeriodIndex = static_cast<int>(i);
}

}  // namespace tarq
