// The page "Перенос данных" of the data operations window, as a model: the
// work files of the current data place and the user's settings moved to and
// from a transfer folder on a disk (any folder the user picks), and the
// loading of XBRL data of another period or of a file into the current
// period. The runtime makes and takes the archive of the work files; the
// settings files are reached through the storage layer. Messages go through
// the message hook.
//
// Layout below the chosen folder D:
//   D/xbrl-transfer-files/<ОГРН>/<period value>/<report kind>/files.zip
//   D/xbrl-transfer-files/preferences/<prefix>.ini, .dicts, .fdicts
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tarq {

class TProxy;
class TStructure;

// The folder of the current data place's archive below disk. Raises
// Exception when organisation, period or report kind is unknown: the folder
// is emptied before use and must never be a shared parent.
std::string TransferFilesFolder(const TStructure& configuration, const std::string& disk);
std::string TransferPreferencesFolder(const std::string& disk);

struct TTransferPageServices {
  // Asks for an XBRL file to load; empty when the user chose none.
  std::function<std::string()> ChooseXbrlFile;
  // Says that the loading into the models is not built into the program.
  std::function<void()> SayTransferNotBuilt;
};

class TTransferPage {
 public:
  // The façade and the configuration must outlive the page.
  TTransferPage(TStructure& configuration, TProxy& proxy, TTransferPageServices services = {});

  // The opening: the items of cbTransfer.
  void Load();
  // The captions of the other periods' data sources, then the two fixed
  // items.
  std::vector<std::string> TransferItems;
  static constexpr char kFromExternalFile[] = "Из внешнего XBRL-файла";
  static constexpr char kFromInternalFile[] = "Из внутреннего файла (исправление ошибок)";

  // ---- The rows of the page; disk is the chosen folder ----------------------
  // "Перенести рабочие файлы на диск": the target emptied, then the archive.
  void FilesToDisk(const std::string& disk);
  // "Заменить рабочие файлы данными с диска": a backup first, then the
  // archive replaces the work files.
  void FilesFromDisk(const std::string& disk);
  void SettingsToDisk(const std::string& disk);
  void SettingsFromDisk(const std::string& disk);
  void DictsToDisk(const std::string& disk);
  void DictsFromDisk(const std::string& disk);
  // "Загрузить XBRL-данные ...": the item of TransferItems; -1 does nothing.
  void Transfer(int item);

  void* Owner = nullptr;  // the window the messages belong to

 private:
  // False (the holders shown after text) while anyone holds a form.
  bool NoHolders(const std::string& text, unsigned flags);
  // The data side's settings file with extension copied to the disk.
  void CopyToDisk(const std::string& disk, const std::string& extension);
  // The disk's settings file of extension; empty when it is not there.
  std::string DiskFile(const std::string& disk, const std::string& extension) const;
  std::string DataFile(const std::string& extension) const;

  TStructure& configuration_;
  TProxy& proxy_;
  TTransferPageServices services_;
  std::vector<std::string> sourceFiles_;  // the data file of each source item
};

}  // namespace tarq
