/*
 * Builds the paths of a transfer folder below a chosen absolute folder and moves data between it
 * and the current data place. TTransferPage sends the work-file archive out and back through the
 * proxy, copies the .ini, .dicts and .fdicts settings files each way, and loads XBRL data into the
 * models through a hook. Load fills TransferItems from the report forms' sources, so it must run
 * before Transfer. Work-file moves, and loading from the internal file, are refused while any user
 * holds a form.
 */
#include "app/transferpage.h"

#include <sys/stat.h>

#include "app/backupspage.h"
#include "app/services/riskmodule.h"
#include "core/folders.h"
#include "platform/exceptions.h"
#include "platform/stringlist.h"
#include "platform/sysutils.h"
#include "runtime/facade.h"
#include "runtime/messagehook.h"
#include "runtime/reportforms.h"
#include "runtime/structure.h"

namespace tarq {

namespace {

constexpr char kTransferFolder[] = "xbrl-transfer-files";
// NoHolders appends the list of holders after this text, which is why it ends with a colon and a
// line break.
constexpr char kCopyRefused[] =
    "Копирование невозможно, пока следующие \r\nпользователи работают с отчетностью:";

// The chosen folder; a relative one would land wherever the program was
// started.
std::string Disk(const std::string& disk) {
  if (disk.empty() || disk[0] != '/') throw Exception("Не выбран каталог для переноса данных");
  // For the disks "/mnt/usb" and "/mnt/usb/" alike this gives "/mnt/usb/xbrl-transfer-files",
  // because the delimiter is added only when it is missing.
  return IncludeTrailingPathDelimiter(disk) + kTransferFolder;
}

void Inform(void* owner, const std::string& text, unsigned flags) {
  MessageHook(owner, text, "Сообщение", flags);
}

}  // namespace

std::string TransferFilesFolder(const TStructure& configuration, const std::string& disk) {
  const std::string ogrn = configuration.Ogrn();
  const std::string period = configuration.GetPeriodValue();
  const std::string kind = configuration.GetKind();
  // If any part were empty, the path would stop at a shorter, shared folder, and FilesToDisk would
  // empty that whole folder.
  if (ogrn.empty() || period.empty() || kind.empty())
    throw Exception("Не выбраны организация и отчетный период");
  // For ogrn "123", period "P1" and kind "K" the folder is D/xbrl-transfer-files/123/P1/K.
  return Disk(disk) + "/" + ogrn + "/" + period + "/" + kind;
}

std::string TransferPreferencesFolder(const std::string& disk) {
  return Disk(disk) + "/preferences";
}

TTransferPage::TTransferPage(TStructure& configuration, TProxy& proxy,
                             TTransferPageServices services)
    : configuration_(configuration), proxy_(proxy), services_(std::move(services)) {}

void TTransferPage::Load() {
  // Both lists are cleared so that a second Load does not add the items twice.
  TransferItems.clear();
  sourceFiles_.clear();
  TStringList sources;
  if (TReportForms* forms = ReportForms()) forms->GetTransferSources(sources);
  for (int i = 0; i < sources.Count(); ++i) {
    // Each source is a name=value pair: the caption becomes the item and the data file is kept at
    // the same index.
    TransferItems.push_back(sources.Names(i));
    sourceFiles_.push_back(sources.ValueFromIndex(i));
  }
  // The fixed items come after all sources, so their indices are at least sourceFiles_.size().
  // Without report forms they are the only items.
  TransferItems.push_back(kFromExternalFile);
  TransferItems.push_back(kFromInternalFile);
}

bool TTransferPage::NoHolders(const std::string& text, unsigned flags) {
  const std::string holders = GetFormLockHolders(proxy_);
  if (holders.empty()) return true;
  MessageHook(Owner, text + holders, "Предупреждение", flags);
  return false;
}

void TTransferPage::FilesToDisk(const std::string& disk) {
  if (!NoHolders(kCopyRefused, kMbOk | kMbIconWarning)) return;
  const std::string folder = TransferFilesFolder(configuration_, disk);
  // An older archive must never pass for this one, even when the fetch fails.
  DeleteFolderTree(folder);
  // An archive still present after the delete means the delete failed, so the copy stops here.
  if (IsRegularFile(folder + "/files.zip"))
    throw EInOutError("Не удалось очистить каталог \"" + folder + "\"");
  ForceDirs(folder);
  std::string file;
  // A failed fetch returns quietly, and the success message is not shown.
  if (!proxy_.GetBackup("", folder + "/files.zip", file)) return;
  Inform(Owner, "Файлы перенесены", kMbOk | kMbIconInformation);
}

void TTransferPage::FilesFromDisk(const std::string& disk) {
  if (!NoHolders(kCopyRefused, kMbOk)) return;
  const std::string archive = TransferFilesFolder(configuration_, disk) + "/files.zip";
  // The backup is forced before the archive is looked for, and a refused backup stops the
  // replacement.
  if (!proxy_.ForceBackup()) return;
  if (!IsRegularFile(archive)) {
    Inform(Owner, "Файлы для переноса не найдены.", kMbOk | kMbIconInformation);
    return;
  }
  try {
    if (!proxy_.PutBackupFile("", archive)) return;
  } catch (const EAbort&) {
    // An abort passes through unchanged, so a cancel is not reported as a failed transfer.
    throw;
  } catch (const std::exception& e) {
    // The storage knows the archive only as what it received.
    throw Exception("Файлы не перенесены из архива \"" + archive + "\": " + Trim(e.what()));
  }
  Inform(Owner, "Файлы перенесены. Предыдущие файлы сохранены в архивной копии.",
         kMbOk | kMbIconInformation);
}

std::string TTransferPage::DataFile(const std::string& extension) const {
  return IncludeTrailingPathDelimiter(configuration_.GetPreferencesFolder()) +
         configuration_.GetPrefix() + extension;
}

std::string TTransferPage::DiskFile(const std::string& disk, const std::string& extension) const {
  const std::string file =
      TransferPreferencesFolder(disk) + "/" + configuration_.GetPrefix() + extension;
  // Callers treat the empty string as "not on the disk".
  return IsRegularFile(file) ? file : std::string();
}

void TTransferPage::CopyToDisk(const std::string& disk, const std::string& extension) {
  const std::string source = DataFile(extension);
  // The storage hands out a missing file as an empty one, which would then
  // replace the settings of the place it is carried to.
  if (!proxy_.FileExists(source)) throw EInOutError("Файл \"" + source + "\" не найден");
  const std::string target =
      TransferPreferencesFolder(disk) + "/" + configuration_.GetPrefix() + extension;
  std::string copied;
  if (!proxy_.GetFileToTemp(source, target, copied))
    throw EAbort();
}

void TTransferPage::SettingsToDisk(const std::string& disk) {
  // The preferences folder may not exist yet, so it is made before the copy.
  ForceDirs(TransferPreferencesFolder(disk));
  CopyToDisk(disk, ".ini");
  Inform(Owner, "Файлы настроек перенесены", kMbOk);
}

void TTransferPage::SettingsFromDisk(const std::string& disk) {
  const std::string file = DiskFile(disk, ".ini");
  if (file.empty()) {
    Inform(Owner, "Файлы настроек не найдены", kMbOk | kMbIconError);
    return;
  }
  if (!proxy_.PutFile(DataFile(".ini"), file)) return;
  Inform(Owner, "Файлы настроек перенесены", kMbOk | kMbIconInformation);
}

void TTransferPage::DictsToDisk(const std::string& disk) {
  ForceDirs(TransferPreferencesFolder(disk));
  CopyToDisk(disk, ".dicts");
  // If .dicts is missing, CopyToDisk throws first, and .fdicts is not copied.
  CopyToDisk(disk, ".fdicts");
  Inform(Owner, "Файлы настройки справочников перенесены", kMbOk);
}

void TTransferPage::DictsFromDisk(const std::string& disk) {
  const std::string dicts = DiskFile(disk, ".dicts");
  const std::string fdicts = DiskFile(disk, ".fdicts");
  // Either file alone is enough. Each file that is present is put separately, and a failed put
  // stops before the next one.
  if (dicts.empty() && fdicts.empty()) {
    Inform(Owner, "Файлы настройки справочников не найдены", kMbOk | kMbIconError);
    return;
  }
  if (!dicts.empty() && !proxy_.PutFile(DataFile(".dicts"), dicts)) return;
  if (!fdicts.empty() && !proxy_.PutFile(DataFile(".fdicts"), fdicts)) return;
  Inform(Owner, "Файлы настройки справочников перенесены", kMbOk | kMbIconInformation);
}

void TTransferPage::Transfer(int item) {
  // Out-of-range items, including -1, are ignored.
  if (item < 0 || item >= static_cast<int>(TransferItems.size())) return;
  const TTransferDataToModels transfer = TransferDataToModelsHook();
  if (!transfer) {
    if (services_.SayTransferNotBuilt) services_.SayTransferNotBuilt();
    return;
  }
  const size_t index = static_cast<size_t>(item);
  // With two sources, items 0 and 1 load those sources, item 2 asks for an external file and item
  // 3 takes the internal one.
  if (index < sourceFiles_.size()) {
    transfer(nullptr, sourceFiles_[index],
             configuration_.GetTransferPeriod(TransferItems[index]), 0);
  } else if (TransferItems[index] == kFromExternalFile) {
    const std::string file = services_.ChooseXbrlFile ? services_.ChooseXbrlFile() : std::string();
    // If the user chooses no file, nothing is loaded.
    if (!file.empty()) transfer(nullptr, file, "", 0);
  } else if (NoHolders("Операция невозможна, пока следующие \r\nпользователи работают с "
                       "отчетностью:",
                       kMbOk)) {
    // The internal item reloads the current data file itself, so this runs only when no one holds
    // a form.
    transfer(nullptr, configuration_.GetDataFileName(), "", 0);
  }
}

}  // namespace tarq
