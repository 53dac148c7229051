// Network share names in their two forms: the "\\server\share\rest" paths that
// settings and callers use, and the folders under which gvfs shows each
// mounted smb share ("smb-share:domain=...,server=...,share=...,user=..."),
// together with the smb:// address that mounts or unmounts a share.
#pragma once

#include <string>
#include <vector>

namespace tarq {

// The parts of "\\server\share\rest"; after the leading two backslashes both
// "\" and "/" separate the parts. Rest keeps its own separators.
struct TSharePath {
  std::string Server;
  std::string Share;
  std::string Rest;
};

// True when path begins with two backslashes (the form that names a share).
bool IsSharePath(const std::string& path);

// Splits a share path; false when it is none or lacks the server or the share
// name. Three leading backslashes name a lock server, not a share: false.
bool SplitSharePath(const std::string& path, TSharePath& parts);

// A user name as a share connection takes it: "DOMAIN\user" has a domain.
struct TShareUser {
  std::string Domain;
  std::string User;
};
TShareUser SplitShareUser(const std::string& user);

// The smb:// address of a share, every part percent-encoded, the domain and
// user (when given) in its user part as "domain;user@".
std::string SmbShareUri(const std::string& server, const std::string& share,
                        const TShareUser& user);

// One mounted share as gvfs shows it.
struct TGvfsShare {
  std::string Folder;  // the full path of the mount folder
  std::string Server;
  std::string Share;
  std::string Domain;
  std::string User;
};

// Reads a gvfs mount folder name; false when it is not an smb share.
bool ParseGvfsShareName(const std::string& name, TGvfsShare& share);

// The smb shares mounted under gvfsRoot, in name order.
std::vector<TGvfsShare> ListGvfsShares(const std::string& gvfsRoot);

// Do the server and share names agree (without regard to case, as smb names
// are compared)?
bool SameShare(const TGvfsShare& mounted, const std::string& server, const std::string& share);

}  // namespace tarq
