// The copy of stored period data from the old data root to a new one, the
// model behind the window that opens when only the data root changed in the
// settings: the periods with data at either place, the choice of periods to
// copy, and the copy itself, which moves each period as a backup archive of
// its work files through the runtime (fetched from the old place, a backup
// forced at the new one, then the archive put there). The old place is only
// read, so a copy that fails leaves it whole.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/datetime.h"

namespace tarq {

class TProxy;
class TStringList;
class TStructure;

// The owners of the form locks in a locks table ("name=owner" lines whose
// names begin with "$"), each after CR LF. With byContainment an owner is
// left out when its text occurs anywhere in what is listed already;
// otherwise when it is listed already.
std::string FormLockHolders(const TStringList& locks, bool byContainment);

// The shared log window: with a caption a new log (a non-zero number is the
// progress maximum), without one a line appended (a non-zero number is the
// progress position).
using TShowLog = std::function<void(const std::string& caption, const std::string& line, int number)>;

// One period in a list of the copy window.
struct TPlacePeriod {
  std::string Caption;
  std::string Text;  // caption + ", данные от " + the data file's date and time
  bool Checked = false;
};

class TChangeDataPlace {
 public:
  static constexpr char kCaption[] = "Смена настройки местоположения базы данных";
  static constexpr char kExplanation[] =
      "Вы поменяли настройку местоположения базы данных. Прямо сейчас Вы можете скопировать сами "
      "данные из старого местоположения в новое.\r\n\r\nДля этого необходимо в списке данных по "
      "старому маршруту (в левом списке) отметить отчетные периоды для копирования и нажать "
      "кнопку \"Скопировать данные\"";

  // The façade and the configuration must outlive the model.
  TChangeDataPlace(TStructure& configuration, TProxy& proxy, std::string oldRoot,
                   std::string newRoot);

  const std::string& OldRoot() const { return oldRoot_; }
  const std::string& NewRoot() const { return newRoot_; }

  // The periods with data at the old place (checked unless the new place
  // has data of the same period) and at the new place.
  void BuildLists();
  std::vector<TPlacePeriod> OldList;
  std::vector<TPlacePeriod> NewList;

  // "Скопировать данные": copies the checked periods, unchecking each once
  // copied, and rebuilds the lists. Refused as a whole while other users
  // hold forms at the new place; stops at the first failure with its
  // message.
  void CopyData();
  // Whether the last copy ended on a failure.
  bool CopyFailed() const { return copyFailed_; }

  TShowLog ShowLog;
  void* Owner = nullptr;  // the window the messages belong to

 private:
  std::string DataFile(const std::string& root, const std::string& caption) const;
  void CopyPeriod(const TPlacePeriod& period, int position);
  void Log(const std::string& caption, const std::string& line, int number) const;

  TStructure& configuration_;
  TProxy& proxy_;
  std::string oldRoot_;
  std::string newRoot_;
  bool copyFailed_ = false;
};

// Offers the copy: the window (shown by showModal) opens only when the old
// root has data; the copy writes into showLog, by default the shared log
// window. False when the last copy tried there failed, so that the program
// stays on the old root.
bool ChangeDataPlace(TStructure& configuration, TProxy& proxy, const std::string& oldRoot,
                     const std::string& newRoot,
                     const std::function<void(TChangeDataPlace&)>& showModal,
                     const TShowLog& showLog = {});

}  // namespace tarq
