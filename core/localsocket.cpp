/*
 * Creates, listens on and connects to Unix-domain stream sockets kept in a per-user folder.
 * UserSocketFolder picks $XDG_RUNTIME_DIR or makes a private folder under the temporary folder,
 * and LocalSocketPath joins a name to it. ListenLocalSocket binds at that path, and
 * ConnectLocalSocket serves clients and also probes for sockets left without a listener. The
 * listening side raises EInOutError; the connecting side returns -1 with errno set.
 */
#include "core/localsocket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/appfolders.h"
#include "platform/exceptions.h"

namespace tarq {

namespace {

bool IsDirectory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Makes the folder ours alone, or refuses it: another user's folder (or a
// link planted in its place) would let that user see or hijack our sockets.
void CheckPrivateFolder(const std::string& folder) {
  // EEXIST is accepted so the folder of an earlier run is reused; its owner and mode are then
  // checked below instead of relying on mkdir's 0700.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    throw EInOutError("Cannot create folder \"" + folder + "\"", errno);
  struct stat info;
  // lstat, not stat, so a symbolic link reads as a non-directory and is refused rather than
  // followed.
  if (::lstat(folder.c_str(), &info) != 0)
    throw EInOutError("Cannot read folder \"" + folder + "\"", errno);
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
    throw EInOutError("Folder \"" + folder + "\" is not a folder of this user");
  // Only group or other bits (077) trigger chmod; a folder already at 0700 is left untouched.
  if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
    throw EInOutError("Cannot make folder \"" + folder + "\" private", errno);
}

bool MakeAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // sun_path must also hold the terminating zero that memset supplies, so a path of exactly sizeof
  // sun_path bytes is refused too.
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

}  // namespace

std::string UserSocketFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/' && IsDirectory(runtime)) {
    std::string folder = runtime;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
  }
  const std::string folder = GetSystemTempFolder() + "/tarq-" + std::to_string(::geteuid());
  CheckPrivateFolder(folder);
  return folder;
}

std::string LocalSocketPath(std::string_view name) {
  return UserSocketFolder() + "/" + std::string(name);
}

int ListenLocalSocket(const std::string& path) {
  sockaddr_un address;
  if (!MakeAddress(path, address)) throw EInOutError("Cannot listen on \"" + path + "\"", errno);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) throw EInOutError("Cannot create a socket", errno);
  // Only the first failed bind may clear a stale file; EADDRINUSE again after the unlink throws.
  for (int attempt = 0;; ++attempt) {
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) break;
    const int error = errno;
    struct stat info;
    // A socket file nobody answers on is what a process that died leaves.
    if (error == EADDRINUSE && attempt == 0 && ::lstat(path.c_str(), &info) == 0 &&
        S_ISSOCK(info.st_mode)) {
      // ECONNREFUSED means the file exists but nothing listens; any other outcome, a live
      // connection included, keeps the file and throws with EADDRINUSE.
      const int probe = ConnectLocalSocket(path);
      if (probe < 0 && errno == ECONNREFUSED) {
        ::unlink(path.c_str());
        continue;
      }
      if (probe >= 0) ::close(probe);
    }
    ::close(listener);
    throw EInOutError("Cannot listen on \"" + path + "\"", error);
  }
  // The folder is private already; the mode keeps the socket so should the
  // folder be shared after all.
  if (::chmod(path.c_str(), 0600) != 0 || ::listen(listener, SOMAXCONN) != 0) {
    // Captured before close and unlink, which may overwrite errno.
    const int error = errno;
    ::close(listener);
    ::unlink(path.c_str());
    throw EInOutError("Cannot listen on \"" + path + "\"", error);
  }
  return listener;
}

int ConnectLocalSocket(const std::string& path) {
  sockaddr_un address;
  if (!MakeAddress(path, address)) return -1;
  const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) return -1;
  // Retries only on EINTR; errno is restored after close so the caller sees the connect error.
  while (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno == EINTR) continue;
    const int error = errno;
    ::close(socket);
    errno = error;
    return -1;
  }
  return socket;
}

bool GetPeerCredentials(int socket, TPeerCredentials& peer) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  // A reply shorter than ucred counts as failure, so no partly filled credentials are reported.
  if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
      size != sizeof credentials)
    return false;
  peer.Pid = credentials.pid;
  peer.Uid = credentials.uid;
  return true;
}

}  // namespace tarq
