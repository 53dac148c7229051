/*
 * Connects SMB share paths through the desktop's gvfs mount tool and maps them to local mount
 * folders. The setup and the table of folders this process mounted sit behind one mutex and are
 * copied out before use, so the mount tool never runs under the lock. Connecting first looks for a
 * mount with the same user and domain and mounts only when there is none. It then records the
 * folder and can test write and delete access. Disconnect, user lookup and local path resolution
 * prefer that recorded folder over other users' mounts of the share.
 */
#include "runtime/netfolders.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>

#include "platform/codepage.h"
#include "platform/sysutils.h"
#include "runtime/gvfsshares.h"
#include "runtime/mountcommand.h"

namespace tarq {
namespace {

constexpr const char kProbeText[] = "morvanel\n";
constexpr int kProbeAttempts = 100;

std::mutex setupMutex;
TNetworkFolderSetup currentSetup;
// The mount folder of each share this process connected, by folded
// "server\share": where a share is mounted for several users, ours is used.
std::map<std::string, std::string> connectedFolders;

// Returns a copy, so callers never hold the mutex across mount runs.
TNetworkFolderSetup Setup() {
  std::lock_guard<std::mutex> lock(setupMutex);
  return currentSetup;
}

// An explicit GvfsFolder wins. A relative XDG_RUNTIME_DIR is ignored in favour of ~/.gvfs, and
// with HOME unset as well the result is "/.gvfs".
std::string GvfsRoot(const TNetworkFolderSetup& setup) {
  if (!setup.GvfsFolder.empty()) return setup.GvfsFolder;
  const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
  if (runtimeDir != nullptr && runtimeDir[0] == '/') return std::string(runtimeDir) + "/gvfs";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.gvfs";
}

// Lower-cased, so paths that differ only in case share one entry.
std::string ShareKey(const TSharePath& parts) {
  return AnsiLowerCase(parts.Server) + "\\" + AnsiLowerCase(parts.Share);
}

std::string OurFolder(const TSharePath& parts) {
  std::lock_guard<std::mutex> lock(setupMutex);
  auto found = connectedFolders.find(ShareKey(parts));
  return found == connectedFolders.end() ? "" : found->second;
}

void Remember(const TSharePath& parts, const std::string& folder) {
  std::lock_guard<std::mutex> lock(setupMutex);
  if (folder.empty())
    connectedFolders.erase(ShareKey(parts));
  else
    connectedFolders[ShareKey(parts)] = folder;
}

// The mounted share for parts: the one this process connected while it is
// still mounted, else the first by name.
std::optional<TGvfsShare> FindMounted(const TSharePath& parts) {
  const std::vector<TGvfsShare> shares = ListGvfsShares(GvfsRoot(Setup()));
  const std::string ours = OurFolder(parts);
  std::optional<TGvfsShare> first;
  for (const TGvfsShare& share : shares) {
    if (!SameShare(share, parts.Server, parts.Share)) continue;
    if (share.Folder == ours) return share;
    if (!first) first = share;
  }
  return first;
}

std::optional<TGvfsShare> FindMountedFor(const TSharePath& parts, const TShareUser& user) {
  for (const TGvfsShare& share : ListGvfsShares(GvfsRoot(Setup()))) {
    if (SameShare(share, parts.Server, parts.Share) && AnsiSameText(share.User, user.User) &&
        AnsiSameText(share.Domain, user.Domain)) {
      return share;
    }
  }
  return std::nullopt;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string ConnectError(int code, const std::string& path, const std::string& user) {
  return "Error " + IntToStr(code) + " creating Network Connection  to " + Quoted(path) +
         " as " + Quoted(user);
}

// Example: folder /run/x with rest a\b gives /run/x/a/b; an empty rest gives the share's folder
// itself.
std::string LocalPath(const std::string& folder, const std::string& rest) {
  if (rest.empty()) return folder;
  std::string native = rest;
  std::replace(native.begin(), native.end(), '\\', '/');
  return folder + "/" + native;
}

// Creates a new probe file in folder; a file of that name that is already
// there is someone's own and is left alone. Returns the name, or "" when no
// file could be created.
std::string WriteProbe(const std::string& folder) {
  // The first attempt uses the plain name; later ones add the pid and the attempt number. Because
  // of O_EXCL, an existing file is skipped and never overwritten, and any other open error ends
  // the probe.
  for (int attempt = 0; attempt < kProbeAttempts; ++attempt) {
    const std::string name =
        attempt == 0 ? folder + "/morvanel.txt"
                     : folder + "/morvanel-" + IntToStr(getpid()) + "-" + IntToStr(attempt) + ".txt";
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return "";
    }
    const ssize_t size = sizeof kProbeText - 1;
    const bool written = ::write(fd, kProbeText, size) == size;
    const bool closed = ::close(fd) == 0;
    // A failed write or close removes the half-made file, so no probe is left behind.
    if (written && closed) return name;
    ::unlink(name.c_str());
    return "";
  }
  return "";
}

}  // namespace

TNetworkFolderSetup SetNetworkFolderSetup(const TNetworkFolderSetup& setup) {
  std::lock_guard<std::mutex> lock(setupMutex);
  TNetworkFolderSetup old = currentSetup;
  currentSetup = setup;
  return old;
}

std::string ConnectNetworkFolder(const std::string& path, const std::string& user,
                                 const std::string& password, bool testAccess) {
  if (!IsSharePath(path)) return "";
  TSharePath parts;
  // A share path that cannot be split is reported as EINVAL in the usual error text.
  if (!SplitSharePath(path, parts)) return ConnectError(EINVAL, path, user);
  const TShareUser shareUser = SplitShareUser(user);

  // Reusing a mount of the same user and domain avoids running the mount tool again.
  std::optional<TGvfsShare> mounted = FindMountedFor(parts, shareUser);
  if (!mounted) {
    const TNetworkFolderSetup setup = Setup();
    const std::vector<std::string> argv = {setup.MountCommand, "mount",
                                           SmbShareUri(parts.Server, parts.Share, shareUser)};
    const TMountAnswers answers{shareUser.User, shareUser.Domain, password};
    if (const int code = RunMountCommand(argv, answers, setup.TimeoutMs))
      return ConnectError(code, path, user);
    // An exit status of zero with no mount for this user still fails, as ENOENT.
    mounted = FindMountedFor(parts, shareUser);
    if (!mounted) return ConnectError(ENOENT, path, user);
  }
  // Recorded even for a mount that was already there, so later lookups prefer it over other users'
  // mounts of the share.
  Remember(parts, mounted->Folder);

  if (testAccess) {
    const std::string probe = WriteProbe(LocalPath(mounted->Folder, parts.Rest));
    if (probe.empty()) return "No permission for writing in network directory " + Quoted(path);
    // Deleting is tested on its own, after creating has succeeded.
    if (::unlink(probe.c_str()) != 0)
      return "No permission for deleting in network directory " + Quoted(path);
  }
  return "";
}

void DisconnectNetworkFolder(const std::string& path) {
  TSharePath parts;
  if (!SplitSharePath(path, parts)) return;
  const std::optional<TGvfsShare> mounted = FindMounted(parts);
  if (!mounted) return;
  const TNetworkFolderSetup setup = Setup();
  const std::vector<std::string> argv = {
      setup.MountCommand, "mount", "-u", "-f",
      SmbShareUri(mounted->Server, mounted->Share, TShareUser{mounted->Domain, mounted->User})};
  // The tool's result is not checked; the record is dropped whenever the chosen mount was ours.
  RunMountCommand(argv, TMountAnswers{}, setup.TimeoutMs);
  if (OurFolder(parts) == mounted->Folder) Remember(parts, "");
}

std::string GetNetworkUser(const std::string& path) {
  TSharePath parts;
  if (!SplitSharePath(path, parts)) return "";
  const std::optional<TGvfsShare> mounted = FindMounted(parts);
  if (!mounted || mounted->User.empty()) return "";
  return mounted->Domain.empty() ? mounted->User : mounted->Domain + "\\" + mounted->User;
}

std::string NetworkFolderLocalPath(const std::string& path) {
  // A path that is not a share path passes through unchanged; a share path that is not mounted
  // gives an empty string.
  if (!IsSharePath(path)) return path;
  TSharePath parts;
  if (!SplitSharePath(path, parts)) return "";
  const std::optional<TGvfsShare> mounted = FindMounted(parts);
  return mounted ? LocalPath(mounted->Folder, parts.Rest) : "";
}

}  // namespace tarq
