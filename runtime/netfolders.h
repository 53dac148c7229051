// Shared folders of other computers ("\\server\share\rest"): connecting a
// share with a user name and password for the life of the process, proving
// that files may be written and deleted there, disconnecting it, and telling
// the user of a connection.
//
// A share is connected by the desktop's gvfs: "gio mount" on the share's
// smb:// address, answering its prompts on standard input (the password never
// goes on a command line and is never logged). gvfs then shows the share as a
// folder under its mount folder, and NetworkFolderLocalPath turns share paths
// into paths under that folder.
#pragma once

#include <string>

namespace tarq {

struct TNetworkFolderSetup {
  // The mount tool; looked up on PATH when it holds no "/".
  std::string MountCommand = "gio";
  // The folder under which gvfs shows mounted shares; empty for gvfs's own:
  // $XDG_RUNTIME_DIR/gvfs, else ~/.gvfs.
  std::string GvfsFolder;
  // How long a mount or unmount may take before it is given up.
  int TimeoutMs = 60000;
};

// Replaces the setup (tests put a fake mount tool and folder in place);
// returns the one before.
TNetworkFolderSetup SetNetworkFolderSetup(const TNetworkFolderSetup& setup);

// Connects the share of path as user ("DOMAIN\user" names a domain) with
// password, unless gvfs already has it mounted for that user. With testAccess
// a file is written into path and deleted again. Returns an error text, empty
// on success or when path names no share; never raises:
//   Error <code> creating Network Connection  to "<path>" as "<user>"
//   No permission for writing in network directory "<path>"
//   No permission for deleting in network directory "<path>"
// The code is the mount tool's exit status, or an errno: ENOENT when the tool
// is not installed or the mounted share does not show as a folder, EINVAL for
// a path with no server or share name, ETIMEDOUT when mounting took too long.
std::string ConnectNetworkFolder(const std::string& path, const std::string& user,
                                 const std::string& password, bool testAccess);

// Unmounts the share of path, even while files are open there; the outcome is
// not reported.
void DisconnectNetworkFolder(const std::string& path);

// The user ("DOMAIN\user" when the connection names a domain) under which the
// share of path is connected; empty for local paths and when it cannot be told.
std::string GetNetworkUser(const std::string& path);

// For a share path, the path under the share's gvfs folder, empty when the
// share is not connected; any other path is returned as it is.
std::string NetworkFolderLocalPath(const std::string& path);

}  // namespace tarq
