/*
 * Uploads a local file into the data folder and records its last change in the instance
 * information, either under a single key or for a member of a file set whose comma-joined list
 * "files" is kept in step. The set helpers split, extend and shrink that list by comparing whole
 * items. Removal deletes the file and clears "changed" and "description"; for a set member it also
 * rewrites the list as read from the instance information at that moment.
 */
#include "app/attachfile.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>

#include "platform/datetime.h"
#include "platform/exceptions.h"
#include "platform/sysutils.h"
#include "runtime/facade.h"

namespace tarq {

std::string ModificationTime(const std::string& file) {
  struct stat st {};
  // A file that cannot be stat'ed yields an empty string rather than an error.
  if (::stat(file.c_str(), &st) != 0) return {};
  std::tm local{};
  const time_t time = st.st_mtime;
  localtime_r(&time, &local);
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets: tm_mon 0 becomes month 1.
  return DateTimeToStr(EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
                       EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, 0));
}

std::vector<std::string> FileSetItems(const std::string& list) { return SplitText(list, ','); }

std::string FileSetWith(const std::string& list, const std::string& name) {
  const std::vector<std::string> items = FileSetItems(list);
  // An existing item leaves the list unchanged, so attaching twice lists the name once. "a,b" with
  // "c" gives "a,b,c", and an empty list with "c" gives "c", not ",c".
  if (std::find(items.begin(), items.end(), name) != items.end()) return list;
  return list.empty() ? name : list + "," + name;
}

std::string FileSetWithout(const std::string& list, const std::string& name) {
  std::string rest;
  bool first = true;
  // Every equal item is dropped, duplicates too: "a,b,a" without "a" gives "b".
  for (const std::string& item : FileSetItems(list)) {
    if (item == name) continue;
    if (!first) rest += ",";
    rest += item;
    first = false;
  }
  return rest;
}

std::string FileSetNameRefusal(const std::string& name) {
  if (name.find(',') == std::string::npos) return {};
  return "Файл \"" + name + "\" не может быть добавлен в набор файлов: в имени файла есть запятая. "
         "Переименуйте файл и добавьте его снова.";
}

void AttachDataFile(TProxy& facade, const std::string& dataFolder, const std::string& name,
                    const std::string& localFile, const std::string& key,
                    const std::string& setKey) {
  // Checked before PutFile, so a refused name uploads nothing.
  if (!setKey.empty())
    if (const std::string refusal = FileSetNameRefusal(name); !refusal.empty()) throw Exception(refusal);
  facade.PutFile(dataFolder + name, localFile);
  // Read after the upload from the local file; if it is unreadable, an empty "changed" is stored.
  const std::string changed = ModificationTime(localFile);
  if (!setKey.empty()) {
    // The set's list as stored now, read once the file is in place: another
    // computer may have changed it since the last refresh, or during the
    // upload, and its members must stay listed.
    const std::string list = facade.ReadInstanceInfo(setKey, "files");
    const std::string listed = FileSetWith(list, name);
    // Written only when the name was new.
    if (listed != list) facade.SetInstanceInfo(setKey, "files", listed);
    facade.SetInstanceInfo(setKey + "\\" + name, "changed", changed);
  } else if (!key.empty()) {
    facade.SetInstanceInfo(key, "changed", changed);
  }
}

void RemoveAttachedFile(TProxy& facade, const std::string& file, const std::string& key) {
  facade.DeleteFile(file);
  facade.SetInstanceInfo(key, "changed", "");
  facade.SetInstanceInfo(key, "description", "");
}

void RemoveSetMember(TProxy& facade, const std::string& dataFolder, const std::string& setKey,
                     const std::string& name) {
  // From the list as stored now, not the refresh's copy: members another
  // computer added meanwhile stay listed.
  const std::string list = facade.ReadInstanceInfo(setKey, "files");
  const std::string file = dataFolder + name;
  // The existence check lets a member whose file is already gone still leave the list.
  if (facade.FileExists(file)) facade.DeleteFile(file);
  facade.SetInstanceInfo(setKey + "\\" + name, "changed", "");
  facade.SetInstanceInfo(setKey + "\\" + name, "description", "");
  facade.SetInstanceInfo(setKey, "files", FileSetWithout(list, name));
}

}  // namespace tarq
