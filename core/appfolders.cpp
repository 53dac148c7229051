/*
 * Works out the folders the program keeps its files in and creates each one before returning it. A
 * set of root overrides, guarded by a mutex, is laid over the defaults. The defaults read the XDG
 * variables, the effective uid, and whether /var/lib/morvanel can be made and written. The local,
 * temp and app-data getters each take a freshly merged copy from Roots(). They then fall back from
 * the local folder to the common folder to the system temp folder as roots come back empty.
 * SetFolderRoots returns the previous overrides so that a caller can put them back.
 */
#include "core/appfolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "core/folders.h"
#include "platform/exceptions.h"
#include "platform/settingsstore.h"
#include "platform/sysutils.h"
#include "platform/xdgfolders.h"

namespace tarq {

const char* const kCertificatesKey = "Software\\Morvanel\\xbrlReports\\Certificates";

namespace {

constexpr const char* kCommonDataRoot = "/var/lib/morvanel";
constexpr uid_t kFirstUserUid = 1000;
constexpr uid_t kNobodyUid = 65534;

std::mutex rootsMutex;
TFolderRoots currentRoots;

std::string DefaultLocalAppData() { return XdgFolder("XDG_DATA_HOME", "/.local/share"); }

std::string DefaultCommonAppData() {
  try {
    ForceDirs(kCommonDataRoot);
  } catch (const EInOutError&) {
    // A common folder that cannot be created counts as absent, so GetAppDataFolder falls back
    // instead of throwing.
    return "";
  }
  // The folder may exist yet refuse this uid; both write and search rights are needed to create
  // entries in it.
  return access(kCommonDataRoot, W_OK | X_OK) == 0 ? kCommonDataRoot : "";
}

bool DefaultIsServiceAccount() {
  const uid_t uid = geteuid();
  // For example, uid 0 or 999 is a service account, as is 65534; uid 1000 is the first ordinary
  // user.
  return uid < kFirstUserUid || uid == kNobodyUid;
}

// The lock covers only the merge; the returned functions run later without it.
TFolderRoots Roots() {
  std::lock_guard<std::mutex> lock(rootsMutex);
  TFolderRoots roots = DefaultFolderRoots();
  // An empty std::function member keeps the default root.
  if (currentRoots.LocalAppData) roots.LocalAppData = currentRoots.LocalAppData;
  if (currentRoots.CommonAppData) roots.CommonAppData = currentRoots.CommonAppData;
  if (currentRoots.IsServiceAccount) roots.IsServiceAccount = currentRoots.IsServiceAccount;
  return roots;
}

// For example, "Morvanel\\certificates" becomes "Morvanel/certificates".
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

std::string GetUserConfigFolder() { return UserConfigFolder(); }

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
    // The common folder is shared between accounts, so folders made under it are not restricted to
    // their owner.
    if (!base.empty()) mode = 0777;
  }
  if (base.empty()) base = roots.LocalAppData();
  if (base.empty()) base = GetSystemTempFolder();
  return Made(IncludeTrailingPathDelimiter(base) + NativeSubFolder(subFolder), mode);
}

std::string CertificatesFolder() {
  std::string folder;
  // A failed read and an empty stored value both fall back to the default folder.
  if (!ReadUserSetting(kCertificatesKey, "Folder", folder) || folder.empty())
    folder = GetLocalAppDataFolder("Morvanel") + "/certificates";
  return folder;
}

}  // namespace tarq
