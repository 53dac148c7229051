#include "app/attachfile.h"

#include <sys/stat.h>

#include <ctime>

#include "platform/datetime.h"
#include "runtime/facade.h"

namespace tarq {

std::string ModificationTime(const std::string& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return {};
  std::tm local{};
  const time_t time = st.st_mtime;
  localtime_r(&time, &local);
  return DateTimeToStr(EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
                       EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, 0));
}

void AttachDataFile(TProxy& facade, const std::string& dataFolder, const std::string& name,
                    const std::string& localFile, const std::string& key,
                    const std::string& setKey) {
  facade.PutFile(dataFolder + name, localFile);
  const std::string changed = ModificationTime(localFile);
  if (!setKey.empty()) {
    // The list as a whole is searched, as the sets have always been.
    const std::string list = facade.GetInstanceInfo(setKey, "files");
    if (list.find(name) == std::string::npos)
      facade.SetInstanceInfo(setKey, "files", list.empty() ? name : list + "," + name);
    facade.SetInstanceInfo(setKey + "\\" + name, "changed", changed);
  } else if (!key.empty()) {
    facade.SetInstanceInfo(key, "changed", changed);
  }
}

}  // namespace tarq
