// Whether a newer version of the system is published, and its download.
// The versions file is XML: every "version" element under a "history"
// element names a published version (attribute "id"), its "date" and its
// changes ("features", one each). A version may also describe its downloads,
// one "download" element per kind: <download ext="zip" size="123"
// sha256="hex"/>. A download is kept only when it came whole: its length as
// the server announced it, the size and digest the versions file gives; a
// download that fails any of these is deleted.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/httpclient.h"

namespace tarq {

struct TRemoteVersion {
  std::string Id;
  std::string Date;
  std::vector<std::string> Features;
};

// What the versions file says of one kind of download; -1 and empty when it
// says nothing.
struct TDownloadFacts {
  int64_t Size = -1;
  std::string Sha256;  // lowercase hex
};

struct TVersionsCheck {
  // False when the versions file could not be loaded or parsed.
  bool Loaded = false;
  std::string Error;
  // The versions newer than the installed one, in the file's order.
  std::vector<TRemoteVersion> Newer;
  // Id + " от " + date of the last newer version; empty when none.
  std::string RemoteLabel;
  // The facts of the chosen kind of download of that version.
  TDownloadFacts Download;
};

// What a versions file may be: a list of versions with their changes is a
// few hundred kilobytes; anything far past that is refused.
inline constexpr int64_t kVersionsMaxBytes = int64_t{4} << 20;
inline constexpr int64_t kVersionsMaxNodes = 200'000;

// Reads the versions file's text against the installed version and the
// chosen kind of download; a document of more than maxNodes nodes is
// refused (Error says so).
TVersionsCheck ParseVersions(const std::string& xml, const std::string& localVersion,
                             const std::string& extension,
                             int64_t maxNodes = kVersionsMaxNodes);

// True when fileName exists and matches what the facts give: the size when
// given, and the digest, which must be given.
bool DownloadMatchesDigest(const std::string& fileName, const TDownloadFacts& facts);

class TRepVersions {
 public:
  static constexpr int64_t kUpdateMaxBytes = int64_t{4} << 30;

  std::string URL;
  std::string DownloadURL;
  std::string LocalFileName;
  std::string LocalFolder;
  bool TestEachTime = false;
  bool Active = true;
  std::string ChoosedExtension = "exe";
  std::string LocalVersion;
  std::string LocalDate;
  // The bounds of the versions file's request (its length also that of a
  // versions file read from a path), and of the download's, whose answer is
  // a whole program or archive.
  THttpLimits Limits{THttpLimits().Total, kVersionsMaxBytes};
  THttpLimits DownloadLimits{THttpLimits().Total, kUpdateMaxBytes};

  // LocalVersion, or this program's own "major.minor".
  std::string GetLocalVersion() const;
  // LocalDate, or the program file's date as DD.MM.YYYY; empty when the file
  // cannot be found.
  std::string GetLocalDate() const;

  // Loads URL (an http or https address through the HTTP client, else a
  // file) and reads it; never raises.
  TVersionsCheck ReadVersions() const;

  // The file a download of the version labelled remoteLabel goes to: the
  // folder (LocalFolder, or "Morvanel_Downloads" in the local data folder,
  // created), LocalFileName without its extension, "_", the label with "."
  // and " " made "_", ".", ChoosedExtension.
  std::string DownloadFileName(const std::string& remoteLabel) const;
  // DownloadURL up to its first ".exe" (in any case) followed by "." and
  // ChoosedExtension; unchanged when it holds no ".exe".
  std::string DownloadAddress() const;

  // Downloads the update for the check into DownloadFileName. Progress gets
  // the bytes read and the total (-1 unknown); false from it stops the
  // download. Returns false with the reason in error when the download failed
  // or did not match; no file is left then.
  using TProgress = std::function<bool(int64_t done, int64_t total)>;
  bool Download(const TVersionsCheck& check, const TProgress& progress, std::string& error) const;
};

}  // namespace tarq
