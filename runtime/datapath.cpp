/*
 * Works out the default data root, tells a lock-server root from a local folder, and builds a
 * place's store path and node bound from a root.
 */
#include "runtime/datapath.h"

#include <limits>

#include "platform/xdgfolders.h"

namespace tarq {

const std::string& DefaultDataPath() {
  static const std::string path = [] {
    std::string home = HomeFolder();
    // No home at all (a bare service account): a folder that still works.
    home = home.empty() ? "/tmp" : WithoutTrailingSlash(home);
    // A home of "/" gives "/xbrl-reps" rather than "//xbrl-reps"; a trailing slash is dropped
    // first, so "/home/u/" gives "/home/u/xbrl-reps".
    return (home == "/" ? std::string() : home) + "/xbrl-reps";
  }();
  return path;
}

bool IsLockServerPath(std::string_view dataPath) {
  return dataPath.substr(0, 3) == "\\\\\\";
}

std::string PlaceDataFile(const std::string& dataPath, const std::string& ogrn, const std::string& period,
                          const std::string& kind) {
  std::string file = dataPath;
  for (const std::string& name : {ogrn, period, kind, std::string("data.xbrldb")}) {
    // A separator is added only when one is missing, so roots "d" and "d/" both give
    // "d/ogrn/…/data.xbrldb"; an empty root starts with "/".
    if (file.empty() || (file.back() != '/' && file.back() != '\\')) file += '/';
    file += name;
  }
  return file;
}

int64_t PlaceDocumentNodes(std::string_view dataPath) {
  return IsLockServerPath(dataPath) ? kLockServerDocumentMaxNodes : std::numeric_limits<int64_t>::max();
}

}  // namespace tarq
