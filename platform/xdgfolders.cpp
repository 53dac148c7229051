/*
 * Finds the user's configuration folder: an absolute XDG variable wins, else a default below the
 * home folder, taken from $HOME or, when that is not absolute, from the user database entry of the
 * process's user id. Relative values count as unset, and trailing slashes are trimmed.
 */
#include "platform/xdgfolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace tarq {
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string AbsoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return "";
  return value;
}

std::string HomeFolder() {
  std::string home = AbsoluteEnv("HOME");
  if (!home.empty()) return home;
  struct passwd entry {};
  struct passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return "";
}

std::string XdgFolder(const char* variable, const char* belowHome) {
  const std::string xdg = AbsoluteEnv(variable);
  if (!xdg.empty()) return WithoutTrailingSlash(xdg);
  const std::string home = HomeFolder();
  if (home.empty()) return "";
  // Example: HOME "/home/u/" with XDG_CONFIG_HOME unset gives "/home/u/.config".
  return WithoutTrailingSlash(home) + belowHome;
}

std::string UserConfigFolder() { return XdgFolder("XDG_CONFIG_HOME", "/.config"); }

}  // namespace tarq
