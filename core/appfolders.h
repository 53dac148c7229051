// The folders the system keeps its files in, mapped onto the XDG folders: the
// per-user local data folder ($XDG_DATA_HOME, else ~/.local/share), the common
// data folder (/var/lib/morvanel when it can be written) and the temporary
// folder ($TMPDIR, else /tmp). Every helper creates the folder it returns.
#pragma once

#include <functional>
#include <string>

namespace tarq {

// The per-user local data folder, or the temporary folder when the user has
// none. With a subfolder, a separator and the subfolder are appended; without
// one the result has no trailing separator.
std::string GetLocalAppDataFolder(const std::string& subFolder = "");

// The local data folder (the temporary folder when there is none), always
// followed by a separator and the subfolder.
std::string GetTempFolder(const std::string& subFolder);
inline std::string GetLocalWorkFolder(const std::string& subFolder) {
  return GetTempFolder(subFolder);
}

// With perUser for an ordinary user, the per-user local data folder; for a
// service account, or without perUser, or when the user has no local data
// folder, the common data folder; the temporary folder as the last resort.
// Then a separator and the subfolder.
std::string GetAppDataFolder(const std::string& subFolder, bool perUser);

// The settings key whose "Folder" value names the folder of the user's
// certificates and private keys.
extern const char* const kCertificatesKey;

// The folder of the user's certificates and private keys: the "Folder" value
// of kCertificatesKey, else "Morvanel/certificates" in the per-user local data
// folder. Only that folder's "Morvanel" is made here, as
// GetLocalAppDataFolder makes it; the certificates folder may not exist.
std::string CertificatesFolder();

// $TMPDIR when it names an absolute path, else "/tmp"; no trailing separator.
std::string GetSystemTempFolder();

// The per-user settings folder: $XDG_CONFIG_HOME, else ~/.config; empty when
// the user has neither. Not created here.
std::string GetUserConfigFolder();

// The roots the helpers above start from. The defaults read the environment,
// the process's user and the file system; tests put their own in place.
struct TFolderRoots {
  // Empty when the user has no local data folder.
  std::function<std::string()> LocalAppData;
  // Empty when there is no common data folder the process may write.
  std::function<std::string()> CommonAppData;
  // True for root and the system accounts (uid below 1000 and "nobody").
  std::function<bool()> IsServiceAccount;
};

TFolderRoots DefaultFolderRoots();
// Replaces the roots; a missing member keeps the default. Returns the old ones.
TFolderRoots SetFolderRoots(const TFolderRoots& roots);

}  // namespace tarq
