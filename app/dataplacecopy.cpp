/*
 * Copies the chosen periods' data files from the old data root to the new one through the runtime
 * façade, and reports each step to a log callback. BuildLists asks the façade for each period's
 * file date at both roots. CopyData checks the new place's form locks and asks before replacing
 * anything. It then runs CopyPeriod for each checked period and rebuilds the lists.
 * ChangeDataPlace builds the lists, shows the window only when there is something to offer, and
 * returns whether the last copy failed.
 */
#include "app/dataplacecopy.h"

#include "core/appfolders.h"
#include "core/folders.h"
#include "editor/dialogs/logform.h"
#include "platform/exceptions.h"
#include "platform/stringlist.h"
#include "runtime/facade.h"
#include "runtime/messagehook.h"
#include "runtime/structure.h"

namespace tarq {

namespace {

// The working folder of one period's copy, removed whatever happens.
class TTransferFolder {
 public:
  // The path comes from GetLocalAppDataFolder with a fixed name, so every period's copy works in
  // the same folder. The destructor removes the whole tree, also when CopyPeriod leaves by an
  // exception.
  TTransferFolder() : path_(GetLocalAppDataFolder("tarqTransferXBRL")) {}
  ~TTransferFolder() { DeleteFolderTree(path_); }
  TTransferFolder(const TTransferFolder&) = delete;
  TTransferFolder& operator=(const TTransferFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// A command the client refused sends nothing: the copy must not go on as
// if it had run.
void Require(bool ran, TProxy& proxy) {
  // ran is the façade call's result. When it is false, the runtime's own error text is thrown if
  // there is one, else the fixed message, and the exception ends CopyData's loop.
  if (ran) return;
  const std::string error = proxy.GetServerError();
  throw Exception(error.empty() ? "Команда не выполнена: хранилище недоступно" : error);
}

}  // namespace

// Only names starting with '$' count. Example: "$a=ivan", "$b=ivan" and "c=petr" give "\r\nivan".
// With byContainment, "$a=ivanov" then "$b=ivan" give only "\r\nivanov", since "ivan" occurs in
// it. An empty owner is always left out there, because finding an empty text always succeeds.
std::string FormLockHolders(const TStringList& locks, bool byContainment) {
  std::string holders;
  std::vector<std::string> listed;
  for (int i = 0; i < locks.Count(); ++i) {
    const std::string name = locks.Names(i);
    if (name.empty() || name[0] != '$') continue;
    const std::string owner = locks.ValueFromIndex(i);
    bool known = false;
    if (byContainment) {
      known = holders.find(owner) != std::string::npos;
    } else {
      for (const std::string& other : listed) known = known || other == owner;
    }
    if (known) continue;
    listed.push_back(owner);
    holders += "\r\n" + owner;
  }
  return holders;
}

TChangeDataPlace::TChangeDataPlace(TStructure& configuration, TProxy& proxy, std::string oldRoot,
                                   std::string newRoot)
    : configuration_(configuration),
      proxy_(proxy),
      oldRoot_(std::move(oldRoot)),
      newRoot_(std::move(newRoot)) {}

std::string TChangeDataPlace::DataFile(const std::string& root, const std::string& caption) const {
  return configuration_.GetDataFileName(root, caption);
}

void TChangeDataPlace::Log(const std::string& caption, const std::string& line, int number) const {
  if (ShowLog) ShowLog(caption, line, number);
}

void TChangeDataPlace::BuildLists() {
  OldList.clear();
  NewList.clear();
  TStringList captions;
  configuration_.GetPeriodCaptions(captions);
  std::vector<TPlacePeriod> old;
  for (int i = 0; i < captions.Count(); ++i) {
    const std::string& caption = captions[i];
    // Each period is asked at both roots. A zero date means no data file there, so the period
    // joins no list for that root.
    for (const bool atNew : {true, false}) {
      TDateTime date = 0;
      int32_t size = 0;
      proxy_.FileAttributes(DataFile(atNew ? newRoot_ : oldRoot_, caption), date, size);
      if (date == 0) continue;
      TPlacePeriod period{caption, caption + ", данные от " + DateTimeToStr(date), false};
      (atNew ? NewList : old).push_back(period);
    }
  }
  // Old periods are checked only once NewList is complete, so a period the new place already holds
  // starts unchecked and is replaced only on the user's choice.
  for (TPlacePeriod& period : old) {
    bool atNew = false;
    for (const TPlacePeriod& other : NewList) atNew = atNew || other.Caption == period.Caption;
    period.Checked = !atNew;
    OldList.push_back(period);
  }
}

void TChangeDataPlace::CopyData() {
  std::string lastHolders, lastCaption;
  bool replaces = false;
  int count = 0;
  // A first pass counts the checked periods, gathers the lock holders at the new place, and notes
  // whether any copy would replace data there. Only the last period found with holders is kept for
  // the message.
  for (const TPlacePeriod& period : OldList) {
    if (!period.Checked) continue;
    ++count;
    TStringList locks;
    proxy_.GetLocks(locks, DataFile(newRoot_, period.Caption));
    const std::string holders = FormLockHolders(locks, false);
    if (!holders.empty()) {
      lastHolders = holders;
      lastCaption = period.Caption;
    }
    for (const TPlacePeriod& other : NewList) replaces = replaces || other.Caption == period.Caption;
  }
  // With nothing checked, the button does nothing, not even a log.
  if (count == 0) return;
  if (!lastHolders.empty()) {
    MessageHook(Owner,
                "Операция невозможна пока с базой данных\r\n\"" + newRoot_ + "\"\r\n" +
                    "работают следующие пользователи:\r\n" + lastCaption + lastHolders,
                "Ошибка", kMbOk | kMbIconWarning);
    return;
  }
  // Replacing data the new place already holds needs an OK; any other answer leaves both places as
  // they were.
  if (replaces &&
      MessageHook(Owner,
                  "Существующие данные в базе данных \r\n\"" + newRoot_ + "\"\r\n" +
                      "будут заменены переносимыми данными из базы данных\r\n\"" + oldRoot_ +
                      "\". Продолжить?",
                  "Подтверждение", kMbOkCancel | kMbIconQuestion) != kIdOk) {
    return;
  }

  // A caption opens a new log whose progress maximum is the number of checked periods.
  Log("Копирование данных", oldRoot_ + " -> " + newRoot_, count);
  copyFailed_ = false;
  try {
    for (size_t p = 0; p < OldList.size(); ++p) {
      if (!OldList[p].Checked) continue;
      // position is the period's index in OldList, so the progress shown after it is that index
      // plus one.
      CopyPeriod(OldList[p], static_cast<int>(p));
      OldList[p].Checked = false;
    }
  } catch (const EAbort&) {
    copyFailed_ = true;
  } catch (const std::exception& error) {
    copyFailed_ = true;
    MessageHook(Owner, error.what(), "Ошибка", kMbOk | kMbIconError);
  }
  // The lists are rebuilt whatever happened, so the checks then follow what each place holds now.
  BuildLists();
}

// The three façade steps run in this order, and a failed step throws before the next one runs. The
// old file is fetched into an archive, a backup of the target is forced, and then the archive is
// put over the target.
void TChangeDataPlace::CopyPeriod(const TPlacePeriod& period, int position) {
  Log("", "Перенос данных для периода:" + period.Caption + "...", 0);
  TTransferFolder folder;
  const std::string archive = folder.Path() + "/files.zip";
  Log("", "Получение данных..", 0);
  std::string fetched;
  Require(proxy_.GetBackup("", archive, fetched, DataFile(oldRoot_, period.Caption)), proxy_);
  const std::string target = DataFile(newRoot_, period.Caption);
  Log("", "Создание резервной копии..", 0);
  Require(proxy_.ForceBackup(target), proxy_);
  Log("", "Отправка данных..", 0);
  Require(proxy_.PutBackupFile("", archive, target), proxy_);
  Log("", "Перенос данных для периода:" + period.Caption + " выполнен", position + 1);
}

bool ChangeDataPlace(TStructure& configuration, TProxy& proxy, const std::string& oldRoot,
                     const std::string& newRoot,
                     const std::function<void(TChangeDataPlace&)>& showModal,
                     const TShowLog& showLog) {
  TChangeDataPlace copy(configuration, proxy, oldRoot, newRoot);
  // Without a showLog, the copy writes into the shared log window.
  copy.ShowLog = showLog ? showLog : TShowLog(tarq::ShowLog);
  copy.BuildLists();
  // With no data at the old root, or no way to show the window, the change counts as done.
  if (copy.OldList.empty() || !showModal) return true;
  showModal(copy);
  // A window closed without any copy leaves copyFailed_ false, so the result is true.
  return !copy.CopyFailed();
}

}  // namespace tarq
