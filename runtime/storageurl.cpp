/*
 * Splits storage URLs into scheme, user, password, host and path by plain text searches, decodes
 * and encodes percent escapes, rebuilds a URL around a new path, and strips credentials for
 * messages. ResolvePathParts folds "." and ".." parts and reports a ".." that climbs above where
 * the path starts. StoragePathAllowed ties these together. It parses the URL and accepts local
 * ones at once. For other URLs it resolves the path, raw and decoded, to refuse absolute paths and
 * climbs.
 */
#include "runtime/storageurl.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/exceptions.h"
#include "platform/sysutils.h"

namespace tarq {

namespace {

constexpr char kHelpMarker[] = "mk:@MSITStore:";

// Value of one hexadecimal digit in either case, or -1 for anything else.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

size_t FirstSeparator(const std::string& text, size_t from) {
  return text.find_first_of("/\\", from);
}

bool IsAbsolute(std::string_view path) {
  if (path.empty()) return false;
  if (path[0] == '/' || path[0] == '\\') return true;
  // A drive letter such as "C:" also counts as absolute.
  return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

}  // namespace

std::string PercentEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                            c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High nibble, then low: a blank (0x20) becomes "%20".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool TStorageUrl::IsScheme(std::string_view name) const { return SameText(Scheme, name); }

bool TStorageUrl::IsLocal() const { return Scheme.empty() || IsScheme("file"); }

std::string DecodeUrl(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      result += ' ';
    } else if (c != '%') {
      result += c;
    } else if (i + 2 >= text.size()) {
      result += '%';
      break;
    } else if (HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      // "%41" gives 4 * 16 + 1 = 65.
      result += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      result += '%';  // not an escape: kept rather than made into a stray byte
    }
  }
  return result;
}

TStorageUrl ParseStorageUrl(const std::string& url) {
  TStorageUrl parts;
  const std::string lower = LowerCase(url);
  parts.Zipped = lower.find("zip://") != std::string::npos;
  const size_t schemeEnd = parts.Zipped ? lower.find("_zip://") : url.find("://");
  if (schemeEnd != std::string::npos) parts.Scheme = url.substr(0, schemeEnd);
  if (parts.Scheme.empty() && url.find(kHelpMarker) != std::string::npos) parts.Scheme = "its";

  const size_t slashes = url.find("://");
  size_t at = std::string::npos;
  // An "@" counts only after "://", so a plain path containing "@" has no user part.
  if (slashes != std::string::npos) at = url.find('@', slashes + 3);
  if (at != std::string::npos) {
    const std::string userInfo = url.substr(slashes + 3, at - slashes - 3);
    const size_t colon = userInfo.find(':');
    // With no colon, substr to npos takes the whole user info as the user name.
    parts.User = userInfo.substr(0, colon);
    if (colon != std::string::npos) parts.Password = userInfo.substr(colon + 1);
  }

  if (parts.Scheme == "its") {
    const size_t store = url.find("Store:");
    // "::" is searched from "Store:" on. For "mk:@MSITStore:c:\h.chm::/a.htm" this gives Host
    // "c:\h.chm" and Path "/a.htm", whose leading "/" is kept.
    const size_t inner = url.find("::", store == std::string::npos ? 0 : store);
    if (store != std::string::npos && inner != std::string::npos) {
      parts.Host = DecodeUrl(url.substr(store + 6, inner - store - 6));
      parts.Path = DecodeUrl(url.substr(inner + 2));
    }
    return parts;
  }

  // The host follows the user part whenever there is one, a password without
  // a user name too: otherwise the password would stand in the host, which
  // messages show.
  size_t hostStart = std::string::npos;
  if (at != std::string::npos && (!parts.User.empty() || !parts.Password.empty()))
    hostStart = at + 1;
  else if (slashes != std::string::npos)
    hostStart = slashes + 3;
  if (hostStart != std::string::npos) {
    const size_t hostEnd = FirstSeparator(url, hostStart);
    // The host runs to the first separator of either kind, so ":port" stays in it.
    parts.Host = url.substr(hostStart, hostEnd == std::string::npos ? std::string::npos
                                                                     : hostEnd - hostStart);
  }

  // No scheme and no user: the text is a plain path, taken whole.
  if (parts.Scheme.empty() && parts.User.empty()) {
    parts.Path = url;
  } else if (hostStart != std::string::npos) {
    const size_t separator = FirstSeparator(url, hostStart);
    if (separator != std::string::npos) {
      parts.Path = url.substr(separator);
      if (parts.Path[0] == '/') parts.Path.erase(0, 1);
    }
  }
  return parts;
}

std::string LocalStoragePath(const TStorageUrl& url) {
  // "file:///home/a" names /home/a: the separator after the empty host is the root.
  if (url.IsScheme("file") && (url.Path.empty() || (url.Path[0] != '/' && url.Path[0] != '\\')))
    return ResolvePathParts("/" + url.Path);
  return ResolvePathParts(url.Path);
}

std::string ChangeStoragePath(const std::string& url, const std::string& newPath) {
  const TStorageUrl parts = ParseStorageUrl(url);
  // A leading "/" of the parsed path is carried over to a new path that lacks one.
  const bool addSlash = !parts.Path.empty() && parts.Path[0] == '/' &&
                        (newPath.empty() || newPath[0] != '/');
  if (parts.Scheme == "its")
    return std::string(kHelpMarker) + parts.Host + "::" + (addSlash ? "/" : "") + newPath;
  if (parts.IsScheme("tarqfs") || parts.IsScheme("http") || parts.IsScheme("https"))
    return parts.Scheme + "://" + parts.Host + (addSlash ? "/" : "") + newPath;
  // Plain paths, "file" and any other scheme get newPath alone.
  return newPath;
}

std::string RedactStorageUrl(const std::string& url) {
  const size_t slashes = url.find("://");
  if (slashes == std::string::npos) return url;
  const size_t at = url.find('@', slashes + 3);
  if (at == std::string::npos) return url;
  return url.substr(0, slashes + 3) + url.substr(at + 1);
}

std::string ResolvePathParts(std::string_view path, bool* climbs) {
  if (climbs != nullptr) *climbs = false;
  size_t root = 0;
  while (root < path.size() && root < 2 && (path[root] == '/' || path[root] == '\\')) ++root;
  std::vector<std::string_view> parts;
  // These leading ".." parts must never be popped by a later "..".
  size_t kept = 0;  // leading ".." of a relative path
  size_t start = root;
  // "<=" lets a final empty part after a trailing separator be read; the loop ends when start
  // passes size.
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      // For "../a/../b" the first ".." is kept, "a" is pushed and then popped, giving "../b" with
      // climbs set. For "/../a" the ".." is dropped at the root, giving "/a".
      if (parts.size() > kept) {
        parts.pop_back();
      } else {
        if (climbs != nullptr) *climbs = true;
        if (root == 0) {
          parts.push_back(part);
          ++kept;
        }
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  // A relative path that folds to nothing, such as "a/..", gives "."; only an empty input gives
  // "".
  if (root == 0 && parts.empty()) return path.empty() ? std::string() : std::string(".");
  std::string resolved(root, '/');
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) resolved += '/';
    resolved += parts[i];
  }
  // A path that ended in a separator still names a folder.
  if (!parts.empty() && !path.empty() && (path.back() == '/' || path.back() == '\\'))
    resolved += '/';
  return resolved;
}

bool StoragePathAllowed(const std::string& url) {
  const TStorageUrl parts = ParseStorageUrl(url);
  // Local paths are accepted whatever they resolve to.
  if (parts.IsLocal()) return true;
  bool climbs = false;
  if (parts.Scheme == "its") {
    ResolvePathParts(parts.Path, &climbs);
    return !climbs;
  }
  // Checking the decoded text too catches "%2e%2e/x", which decodes to "../x".
  for (const std::string& path : {parts.Path, DecodeUrl(parts.Path)}) {
    if (IsAbsolute(path)) return false;
    ResolvePathParts(path, &climbs);
    if (climbs) return false;
  }
  return true;
}

}  // namespace tarq
