#include "core/appfolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "core/folders.h"
#include "platform/exceptions.h"
#include "platform/sysutils.h"

namespace tarq {
namespace {

constexpr const char* kCommonDataRoot = "/var/lib/morvanel";
constexpr uid_t kFirstUserUid = 1000;
constexpr uid_t kNobodyUid = 65534;

std::mutex rootsMutex;
TFolderRoots currentRoots;

std::string AbsoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return "";
  return value;
}

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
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

// An XDG base folder: the variable when it holds an absolute path, else its
// default below the home folder; empty without either.
std::string XdgFolder(const char* variable, const char* belowHome) {
  const std::string xdg = AbsoluteEnv(variable);
  if (!xdg.empty()) return WithoutTrailingSlash(xdg);
  const std::string home = HomeFolder();
  if (home.empty()) return "";
  return WithoutTrailingSlash(home) + belowHome;
}

std::string DefaultLocalAppData() { return XdgFolder("XDG_DATA_HOME", "/.local/share"); }

std::string DefaultCommonAppData() {
  try {
    ForceDirs(kCommonDataRoot);
  } catch (const EInOutError&) {
    return "";
  }
  return access(kCommonDataRoot, W_OK | X_OK) == 0 ? kCommonDataRoot : "";
}

bool DefaultIsServiceAccount() {
  const uid_t uid = geteuid();
  return uid < kFirstUserUid || uid == kNobodyUid;
}

TFolderRoots Roots() {
  std::lock_guard<std::mutex> lock(rootsMutex);
  TFolderRoots roots = DefaultFolderRoots();
  if (currentRoots.LocalAppData) roots.LocalAppData = currentRoots.LocalAppData;
  if (currentRoots.CommonAppData) roots.CommonAppData = currentRoots.CommonAppData;
  if (currentRoots.IsServiceAccount) roots.IsServiceAccount = currentRoots.IsServiceAccount;
  return roots;
}

std::string NativeSubFolder(std::string subFolder) {
  std::replace(subFolder.begin(), subFolder.end(), '\\', '/');
  return subFolder;
}

std::string Made(const std::string& folder, mode_t mode) {
  ForceDirs(folder, mode);
  return folder;
}

}  // namespace

TFolderRoots DefaultFolderRoots() {
  return TFolderRoots{DefaultLocalAppData, DefaultCommonAppData, DefaultIsServiceAccount};
}

TFolderRoots SetFolderRoots(const TFolderRoots& roots) {
  std::lock_guard<std::mutex> lock(rootsMutex);
  TFolderRoots old = currentRoots;
  currentRoots = roots;
  return old;
}

std::string GetSystemTempFolder() {
  const std::string tmp = WithoutTrailingSlash(AbsoluteEnv("TMPDIR"));
  return tmp.empty() ? "/tmp" : tmp;
}

std::string GetUserConfigFolder() { return XdgFolder("XDG_CONFIG_HOME", "/.config"); }

// Per-user folders are the user's own: new ones get mode 0700, as XDG asks.
std::string GetLocalAppDataFolder(const std::string& subFolder) {
  std::string base = Roots().LocalAppData();
  if (base.empty()) base = GetSystemTempFolder();
  if (subFolder.empty()) return Made(WithoutTrailingSlash(base), 0700);
  return Made(IncludeTrailingPathDelimiter(base) + NativeSubFolder(subFolder), 0700);
}

std::string GetTempFolder(const std::string& subFolder) {
  std::string base = Roots().LocalAppData();
  if (base.empty()) base = GetSystemTempFolder();
  return Made(IncludeTrailingPathDelimiter(base) + NativeSubFolder(subFolder), 0700);
}

std::string GetAppDataFolder(const std::string& subFolder, bool perUser) {
  const TFolderRoots roots = Roots();
  std::string base;
  mode_t mode = 0700;
  if (perUser && !roots.IsServiceAccount()) base = roots.LocalAppData();
  if (base.empty()) {
    base = roots.CommonAppData();
    if (!base.empty()) mode = 0777;
  }
  if (base.empty()) base = roots.LocalAppData();
  if (base.empty()) base = GetSystemTempFolder();
  return Made(IncludeTrailingPathDelimiter(base) + NativeSubFolder(subFolder), mode);
}

}  // namespace tarq
