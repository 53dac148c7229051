// Storage URLs: the addresses under which the file-system object reads and
// writes files (a local path, "file", "http", "https" or "tarqfs" with an
// optional "_zip" marker, or a stream inside a compiled-help file), split
// into their parts exactly as the texts are written, plus the checks that
// keep a path inside the place it names.
#pragma once

#include <string>
#include <string_view>

namespace tarq {

struct TStorageUrl {
  // "" for a plain path, "its" for a compiled-help stream, else the text
  // before "://" (or "_zip://") as written.
  std::string Scheme;
  bool Zipped = false;
  std::string User;
  std::string Password;
  // For "its" the compiled-help file; otherwise the host, with ":" and a port
  // when the URL gives one.
  std::string Host;
  // Without its leading "/" for URLs with a host; the whole text of a plain
  // path; for "its" the decoded path inside the file.
  std::string Path;

  bool IsLocal() const;  // plain path or "file"
  bool IsScheme(std::string_view name) const;
};

TStorageUrl ParseStorageUrl(const std::string& url);

// "+" becomes a blank and "%" with two hexadecimal digits the byte they
// give; a "%" among the last two characters keeps the "%" and drops the
// rest; a "%" before anything else stays as it is.
std::string DecodeUrl(std::string_view text);

// Every byte but the unreserved characters of a URL (letters, digits, "-",
// ".", "_", "~") as "%" and two hexadecimal digits.
std::string PercentEncode(const std::string& text);

// The native path of a local URL, resolved (ResolvePathParts): both
// separators become "/", and a "file" URL keeps the root its path starts
// from.
std::string LocalStoragePath(const TStorageUrl& url);

// The URL of the same storage with another path.
std::string ChangeStoragePath(const std::string& url, const std::string& newPath);

// The URL for messages and logs: the user and password part is left out.
std::string RedactStorageUrl(const std::string& url);

// The path with "." parts dropped and each ".." taking away the part before
// it, as the platform resolves a path before it opens it (so "a/../b" needs
// no folder "a"). Both separators are read and "/" written; a leading
// separator, or two, stay. climbs tells whether a ".." found no part to take
// away: at the root it stays there, in a relative path it is kept.
std::string ResolvePathParts(std::string_view path, bool* climbs = nullptr);

// Whether the URL stays inside the place it names. A local path may name
// any file the user may reach; resolved, it always stays. The path of a URL
// with a host, as written and percent-decoded, must stay below the server's
// root (no absolute path, "\...", drive, nor ".." above the root); the path
// inside a compiled-help file below that file's root.
bool StoragePathAllowed(const std::string& url);

}  // namespace tarq
