#include "runtime/datapath.h"

#include "runtime/owner.h"

namespace tarq {

const std::string& DefaultDataPath() {
  static const std::string path = [] {
    std::string home = UserHomeFolder();
    // No home at all (a bare service account): a folder that still works.
    if (home.empty()) home = "/tmp";
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    return (home == "/" ? std::string() : home) + "/xbrl-reps";
  }();
  return path;
}

bool IsLockServerPath(std::string_view dataPath) {
  return dataPath.substr(0, 3) == "\\\\\\";
}

}  // namespace tarq
