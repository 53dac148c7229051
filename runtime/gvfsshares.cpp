#include "runtime/gvfsshares.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "platform/codepage.h"
#include "runtime/storageurl.h"

namespace tarq {
namespace {

// ParseGvfsShareName starts reading items right after this prefix.
constexpr const char* kShareType = "smb-share:";

bool IsPathSlash(char c) { return c == '\\' || c == '/'; }

// -1 marks a non-hex character, so PercentDecode keeps such a '%' as plain text.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // An escape needs two hex digits after the '%': "a%20b" becomes "a b", while "%zz" or a "%2"
    // at the end stays as written.
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The next part of a share path from pos, up to a separator; pos moves past it.
std::string NextPart(const std::string& path, size_t& pos) {
  const size_t start = pos;
  while (pos < path.size() && !IsPathSlash(path[pos])) ++pos;
  std::string part = path.substr(start, pos - start);
  // Only one separator is skipped, so a doubled separator gives an empty next part; SplitSharePath
  // rejects an empty server or share.
  if (pos < path.size()) ++pos;
  return part;
}

}  // namespace

bool IsSharePath(const std::string& path) {
  return path.size() >= 2 && path[0] == '\\' && path[1] == '\\';
}

bool SplitSharePath(const std::string& path, TSharePath& parts) {
  // Example: "\\srv\docs\a\b" gives Server "srv", Share "docs" and Rest "a\b".
  if (!IsSharePath(path) || (path.size() > 2 && path[2] == '\\')) return false;
  size_t pos = 2;
  parts.Server = NextPart(path, pos);
  parts.Share = NextPart(path, pos);
  while (pos < path.size() && IsPathSlash(path[pos])) ++pos;
  parts.Rest = path.substr(pos);
  return !parts.Server.empty() && !parts.Share.empty();
}

TShareUser SplitShareUser(const std::string& user) {
  const size_t slash = user.find('\\');
  if (slash == std::string::npos) return TShareUser{"", user};
  return TShareUser{user.substr(0, slash), user.substr(slash + 1)};
}

std::string SmbShareUri(const std::string& server, const std::string& share,
                        const TShareUser& user) {
  std::string uri = "smb://";
  if (!user.User.empty()) {
    // A domain is written only together with a user; a domain without a user is dropped.
    if (!user.Domain.empty()) uri += PercentEncode(user.Domain) + ";";
    uri += PercentEncode(user.User) + "@";
  }
  return uri + PercentEncode(server) + "/" + PercentEncode(share);
}

bool ParseGvfsShareName(const std::string& name, TGvfsShare& share) {
  const std::string type = kShareType;
  if (name.compare(0, type.size(), type) != 0) return false;
  // The share is cleared only once the prefix has matched, so a name that is not an smb share
  // leaves the caller's value untouched.
  share = TGvfsShare{};
  size_t pos = type.size();
  // The "<=" lets the last item, which has no comma after it, be read; end + 1 then passes the
  // size and ends the loop. Items without '=' and unknown keys are ignored, and a repeated key
  // keeps its last value.
  while (pos <= name.size()) {
    size_t end = name.find(',', pos);
    if (end == std::string::npos) end = name.size();
    const std::string item = name.substr(pos, end - pos);
    const size_t equals = item.find('=');
    if (equals != std::string::npos) {
      const std::string key = item.substr(0, equals);
      const std::string value = PercentDecode(item.substr(equals + 1));
      if (key == "server") share.Server = value;
      else if (key == "share") share.Share = value;
      else if (key == "domain") share.Domain = value;
      else if (key == "user") share.User = value;
    }
    pos = end + 1;
  }
  return !share.Server.empty() && !share.Share.empty();
}

std::vector<TGvfsShare> ListGvfsShares(const std::string& gvfsRoot) {
  std::vector<TGvfsShare> shares;
  // closedir runs on every return; a missing or unreadable root gives an empty list.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(gvfsRoot.c_str()), closedir);
  if (!dir) return shares;
  while (const dirent* entry = readdir(dir.get())) {
    TGvfsShare share;
    if (!ParseGvfsShareName(entry->d_name, share)) continue;
    share.Folder = gvfsRoot + "/" + entry->d_name;
    struct stat st;
    // stat follows links; a matching name that is not a directory, or that cannot be stat'ed, is
    // skipped.
    if (stat(share.Folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    shares.push_back(std::move(share));
  }
  // readdir gives no fixed order, so the list is sorted by folder path to make it stable.
  std::sort(shares.begin(), shares.end(),
            [](const TGvfsShare& a, const TGvfsShare& b) { return a.Folder < b.Folder; });
  return shares;
}

bool SameShare(const TGvfsShare& mounted, const std::string& server, const std::string& share) {
  return AnsiSameText(mounted.Server, server) && AnsiSameText(mounted.Share, share);
}

}  // namespace tarq
