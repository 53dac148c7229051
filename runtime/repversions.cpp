/*
 * Decides whether a newer version is published and fetches it. ReadVersions gets the versions file
 * from an HTTP address or a local path within Limits and hands the text to ParseVersions.
 * ParseVersions keeps the versions newer than the local one and the download facts of the last of
 * them. Download then fetches DownloadAddress into a ".part" file beside DownloadFileName and
 * checks it against the announced length and those facts. It renames the file into place only when
 * all of them agree.
 */
#include "runtime/repversions.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/appfolders.h"
#include "core/programfile.h"
#include "core/words.h"
#include "platform/exceptions.h"
#include "platform/httpclient.h"
#include "platform/streams.h"
#include "platform/sysutils.h"
#include "platform/xmldom.h"
#include "runtime/filedigest.h"

#ifndef TARQ_PROGRAM_VERSION
#error "the build gives the program's version"
#endif

namespace tarq {
namespace {

constexpr const char* DownloadFolder = "Morvanel_Downloads";

bool IsWebAddress(const std::string& url) {
  const auto starts = [&](const char* prefix) {
    return url.size() >= strlen(prefix) &&
           std::equal(prefix, prefix + strlen(prefix), url.begin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
  };
  return starts("http://") || starts("https://");
}

// The file's SHA-256; empty when it cannot be read.
std::string FileSha256(const std::string& fileName) {
  try {
    TFileStream file(fileName, fmOpenRead);
    return StreamDigest(file, TDigestKind::Sha256);
  } catch (const Exception&) {
    return {};
  }
}

int64_t FileSize(const std::string& fileName) {
  std::error_code error;
  const auto size = std::filesystem::file_size(fileName, error);
  // -1 stands for a missing or unreadable file, so it never equals a listed size.
  return error ? -1 : static_cast<int64_t>(size);
}

}  // namespace

TVersionsCheck ParseVersions(const std::string& xml, const std::string& localVersion,
                             const std::string& extension, int64_t maxNodes) {
  TVersionsCheck check;
  TXmlDocument document;
  if (!document.TryLoadXML(xml, maxNodes)) {
    check.Error = document.ParseError().Message;
    return check;
  }
  check.Loaded = true;
  for (const TXmlNode& version : document.SelectNodes("//history/version")) {
    const std::string id = version.GetAttribute("id");
    // Keeps only the ids that the local version is older than.
    if (CompareVersions(localVersion, id) >= 0) continue;
    TRemoteVersion remote;
    remote.Id = id;
    remote.Date = version.SelectSingleNode("date") ? version.SelectSingleNode("date").Text() : "";
    for (const TXmlNode& feature : version.SelectNodes("features")) {
      remote.Features.push_back(feature.Text());
    }
    // Each newer version overwrites this, so the label and the download facts below end up those
    // of the last newer version in file order.
    check.RemoteLabel = remote.Id + " от " + remote.Date;
    check.Download = {};
    for (const TXmlNode& download : version.SelectNodes("download")) {
      // When several downloads share the extension, the facts of the last one win.
      if (LowerCase(download.GetAttribute("ext")) != LowerCase(extension)) continue;
      const std::string size = download.GetAttribute("size");
      char* end = nullptr;
      // Example: size "123" gives 123; "12x" and "-5" give -2, which no length equals; a missing
      // attribute gives -1, meaning no size check.
      const long long value = std::strtoll(size.c_str(), &end, 10);
      // A size that is not a number cannot be met: no download passes.
      check.Download.Size = size.empty() ? -1 : (end && *end == 0 && value >= 0 ? value : -2);
      check.Download.Sha256 = LowerCase(download.GetAttribute("sha256"));
    }
    check.Newer.push_back(std::move(remote));
  }
  return check;
}

bool DownloadMatchesDigest(const std::string& fileName, const TDownloadFacts& facts) {
  // A download without a listed digest never counts as present.
  if (facts.Sha256.empty()) return false;
  // A size of -2 fails here too, since FileSize gives only -1 or a real length.
  if (facts.Size != -1 && FileSize(fileName) != facts.Size) return false;
  return FileSha256(fileName) == facts.Sha256;
}

std::string TRepVersions::GetLocalVersion() const {
  return LocalVersion.empty() ? std::string(TARQ_PROGRAM_VERSION) : LocalVersion;
}

std::string TRepVersions::GetLocalDate() const {
  if (!LocalDate.empty()) return LocalDate;
  struct stat info {};
  // Without a LocalDate, the program file's modification time, in local time, gives the date.
  if (::stat(ProgramFileName().c_str(), &info) != 0) return {};
  std::tm local{};
  localtime_r(&info.st_mtime, &local);
  // Room for any int, though a date's parts are short: nothing is cut.
  char text[3 * 12];
  std::snprintf(text, sizeof text, "%02d.%02d.%04d", local.tm_mday, local.tm_mon + 1,
                local.tm_year + 1900);
  return text;
}

TVersionsCheck TRepVersions::ReadVersions() const {
  std::string text;
  if (IsWebAddress(URL)) {
    THttpRequest request;
    request.Url = URL;
    request.Limits = Limits;
    request.OnData = [&](const char* data, size_t size) {
      // The text grows block by block up to MaxAnswerBytes; the callback always returns true, so
      // AppendAnswerBlock alone bounds the length.
      AppendAnswerBlock(text, data, size, Limits.MaxAnswerBytes);
      return true;
    };
    const THttpResponse response = PerformHttpRequest(request);
    // A transport failure is reported first; only then a non-200 status, as its code.
    if (response.Failure != THttpFailure::None || response.Status != 200) {
      TVersionsCheck failed;
      failed.Error = response.Failure != THttpFailure::None
                         ? HttpFailureText(response, URL, Limits)
                         : "Сервер ответил кодом " + std::to_string(response.Status);
      return failed;
    }
  } else {
    std::ifstream in(URL, std::ios::binary);
    if (!in) {
      TVersionsCheck failed;
      failed.Error = "Не удалось открыть файл " + URL;
      return failed;
    }
    const auto read = [&](char* block, int64_t size) {
      in.read(block, size);
      return static_cast<int64_t>(in.gcount());
    };
    // A false result is reported as the file exceeding MaxAnswerBytes.
    if (!ReadAnswerWithin(read, Limits.MaxAnswerBytes, text)) {
      TVersionsCheck failed;
      failed.Error = "Файл " + URL + " длиннее " + std::to_string(Limits.MaxAnswerBytes) +
                     " байт, список версий не прочитан";
      return failed;
    }
  }
  // Parsed with the default node bound kVersionsMaxNodes.
  return ParseVersions(text, GetLocalVersion(), ChoosedExtension);
}

std::string TRepVersions::DownloadFileName(const std::string& remoteLabel) const {
  std::string folder = LocalFolder;
  if (folder.empty()) {
    folder = GetLocalAppDataFolder(DownloadFolder);
  } else {
    // An existing folder is fine; if it cannot be created, the part file cannot be written and
    // Download reports that.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
  }
  std::string label = remoteLabel;
  for (char& c : label) {
    if (c == '.' || c == ' ') c = '_';
  }
  const std::string stem = std::filesystem::path(LocalFileName).stem().string();
  // Example: LocalFileName "/opt/app/tarq.exe", label "3.5" and extension "zip" give
  // folder/tarq_3_5.zip.
  return (std::filesystem::path(folder) / (stem + "_" + label + "." + ChoosedExtension)).string();
}

std::string TRepVersions::DownloadAddress() const {
  const size_t exe = LowerCase(DownloadURL).find(".exe");
  if (exe == std::string::npos) return DownloadURL;
  return DownloadURL.substr(0, exe) + "." + ChoosedExtension;
}

bool TRepVersions::Download(const TVersionsCheck& check, const TProgress& progress,
                            std::string& error) const {
  const std::string target = DownloadFileName(check.RemoteLabel);
  const std::string part = target + ".part";
  std::error_code ignored;
  // An earlier download of the same version is removed first, so a failed run leaves no stale
  // target behind.
  std::filesystem::remove(target, ignored);
  // Every failure path deletes the part file before reporting, so only a download that passed
  // every check is renamed to target.
  auto fail = [&](const std::string& reason) {
    std::filesystem::remove(part, ignored);
    error = reason;
    return false;
  };

  const std::string cannotWrite = "Не удалось записать файл " + part;
  std::ofstream out(part, std::ios::binary | std::ios::trunc);
  if (!out) return fail(cannotWrite);
  int64_t done = 0, total = -1;
  THttpRequest request;
  request.Url = DownloadAddress();
  request.Limits = DownloadLimits;
  request.OnHeaders = [&](const std::string&, int64_t contentLength) { total = contentLength; };
  request.OnData = [&](const char* data, size_t size) {
    out.write(data, static_cast<std::streamsize>(size));
    done += static_cast<int64_t>(size);
    // Returning false, when writing fails or progress declines, asks the client to stop the
    // transfer.
    return static_cast<bool>(out) && (!progress || progress(done, total));
  };
  const THttpResponse response = PerformHttpRequest(request);
  // Closed before the checks so everything written is flushed before the stream state is tested
  // and the file is hashed.
  out.close();
  if (response.Failure != THttpFailure::None)
    return fail(HttpFailureText(response, request.Url, DownloadLimits));
  if (response.Aborted) return fail("Загрузка остановлена");
  if (response.Status != 200) return fail("Сервер ответил кодом " + std::to_string(response.Status));
  if (!out) return fail(cannotWrite);
  // A server that announced a length must have delivered exactly that many bytes.
  if (total >= 0 && done != total) return fail("Загрузка не завершена");
  // A listed size of -2 can never equal done, so such a download always fails.
  if (check.Download.Size != -1 && done != check.Download.Size) {
    return fail("Размер загруженного файла не совпадает со списком версий");
  }
  if (!check.Download.Sha256.empty() && FileSha256(part) != check.Download.Sha256) {
    return fail("Контрольная сумма загруженного файла не совпадает со списком версий");
  }
  // rename sets the error code afresh, so only its own failure is tested next.
  std::filesystem::rename(part, target, ignored);
  if (ignored) return fail(ignored.message());
  return true;
}

}  // namespace tarq
