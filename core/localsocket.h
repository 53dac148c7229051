// Unix-domain sockets in place of the Windows named pipes: a folder only this
// user can enter, sockets only this user can open, and the peer's user
// checked on every connection.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace tarq {

// The folder for this user's sockets: $XDG_RUNTIME_DIR when it names a
// folder, else "tarq-<uid>" under the temporary folder, created with mode
// 0700. A folder of our own that another user owns, that is a symbolic link
// or that others may enter raises EInOutError rather than be used.
std::string UserSocketFolder();

// The socket of that name in UserSocketFolder().
std::string LocalSocketPath(std::string_view name);

// Binds and listens on path with mode 0600. A socket file nobody listens on
// any more (left by a process that died) is replaced; a live one raises
// EInOutError with the code EADDRINUSE. Returns the listening socket.
int ListenLocalSocket(const std::string& path);

// Connects to path; -1 (errno set) when nothing listens there.
int ConnectLocalSocket(const std::string& path);

// The process and user at the other end of a connected Unix-domain socket
// (SO_PEERCRED); false when the system cannot tell.
struct TPeerCredentials {
  pid_t Pid = 0;
  uid_t Uid = 0;
};
bool GetPeerCredentials(int socket, TPeerCredentials& peer);

}  // namespace tarq
