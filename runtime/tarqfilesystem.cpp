/*
 * Reads, writes, lists, deletes and copies stored files addressed by URL: local paths, http and
 * https, the tarqfs file server (one command per request), and "its" storage for reading. Each
 * method checks StoragePathAllowed and parses the URL; streams come from OpenReadStream or
 * OpenWriteStream. Those pick the stream by scheme and add gzip packing or unpacking for zipped
 * URLs. Writes commit only after every byte has gone through; on a failure the target is
 * discarded. Pages can also hold streams by number: the streams_ map keeps them until closeStream
 * commits them. One process-wide instance exists between CreateFileSystem and FreeFileSystem.
 */
#include "runtime/tarqfilesystem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <set>
#include <thread>

#include "core/chmstorage.h"
#include "core/dostime.h"
#include "core/folders.h"
#include "core/showfile.h"
#include "core/uniquenames.h"
#include "platform/exceptions.h"
#include "platform/httpclient.h"
#include "platform/stringlist.h"
#include "platform/sysutils.h"
#include "runtime/commitstream.h"
#include "runtime/filedigest.h"
#include "runtime/httpstream.h"
#include "runtime/storageurl.h"
#include "runtime/streamfilters.h"

namespace tarq {

namespace {

// Every document this file writes or assembles starts with this declaration; putXML serialises its
// root in the same encoding.
constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>";
// Block size of the copies and whole-stream reads; the block lives on the stack.
constexpr int64_t kCopyBlock = 8192;
// A file another process keeps locked is waited for this long, not forever.
constexpr auto kBusyLimit = std::chrono::seconds(60);

// TFileStream reports a lock held elsewhere without an error number.
bool IsBusy(const EInOutError& error) { return error.ErrorCode() == 0; }

// Any other error is raised at once, as is a busy one after the limit. Between tries the thread
// sleeps a random 0 to 49 ms, so that processes waiting on one file do not retry in step.
template <typename Open>
auto RetryWhileBusy(Open open) {
  // One engine per thread, seeded once, so threads never share its state.
  thread_local std::mt19937 random{std::random_device{}()};
  const auto deadline = std::chrono::steady_clock::now() + kBusyLimit;
  for (;;) {
    try {
      return open();
    } catch (const EInOutError& error) {
      if (!IsBusy(error) || std::chrono::steady_clock::now() > deadline) throw;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 50));
  }
}

// Others may go on reading the file while it is open, but not write it.
std::unique_ptr<TStream> OpenLocalRead(const std::string& path) {
  return RetryWhileBusy(
      [&] { return std::make_unique<TFileStream>(path, fmOpenRead | fmShareDenyWrite); });
}

// The folder is made first, so a path in a new folder can be written.
std::unique_ptr<TLockedFileStream> OpenLocalWrite(const std::string& path) {
  EnsureFolder(ExtractFilePath(path));
  return RetryWhileBusy([&] { return std::make_unique<TLockedFileStream>(path, fmCreate); });
}

// Copies in blocks until a read gives nothing, then commits the target; a
// failure on either side leaves the target's stored data as it was.
void CopyAndCommit(TStream& source, TStream& target) {
  // The commit stays outside the try: only a failed copy discards the target.
  try {
    uint8_t block[kCopyBlock];
    for (;;) {
      const int64_t got = source.Read(block, kCopyBlock);
      // A negative count from Read ends the copy like zero.
      if (got <= 0) break;
      target.WriteBuffer(block, got);
    }
  } catch (...) {
    DiscardStream(target);
    throw;
  }
  CommitStream(target);
}

// Collects bytes until a read gives zero or less; the stream itself decides where the data ends.
std::string ReadAll(TStream& stream) {
  std::string bytes;
  char block[kCopyBlock];
  for (;;) {
    const int64_t got = stream.Read(block, kCopyBlock);
    if (got <= 0) break;
    bytes.append(block, static_cast<size_t>(got));
  }
  return bytes;
}

// The whole stream, refused once it gives more than maxBytes.
std::string ReadDocumentBytes(TStream& stream, int64_t maxBytes) {
  std::string bytes;
  // A false result means the stream gave more than maxBytes; the exception names the bound.
  if (!ReadAnswerWithin([&](char* block, int64_t size) { return stream.Read(block, size); }, maxBytes, bytes))
    throw Exception("Документ длиннее " + std::to_string(maxBytes) + " байт, он не загружен");
  return bytes;
}

// The same discard-or-commit rule as CopyAndCommit, for bytes already in memory.
void WriteAndCommit(TStream& target, const std::string& bytes) {
  try {
    target.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  } catch (...) {
    DiscardStream(target);
    throw;
  }
  CommitStream(target);
}

// Sends command with path to the file server and returns its whole answer as text. Callers look
// for "OK" in it or read a number from it.
std::string Tarqfs(const TStorageUrl& url, const std::string& command, const std::string& path,
                   const THttpLimits& limits) {
  auto request =
      MakeTarqfsRequest(url.Host, url.User, url.Password, command, url.Zipped, path, limits);
  return ReadAll(*request);
}

// Documents whose declaration names their encoding are loaded from bytes.
TXmlDocument LoadBytes(const std::string& bytes, int64_t maxNodes = TXmlDocument::kAnyNodes) {
  TXmlDocument document;
  // A parse failure is recorded in ParseError, not raised.
  document.TryLoadBytes(bytes, maxNodes);
  return document;
}

// bytes as a document within the node budget of limits (raising past it); a
// document that fails to parse is given with its error.
TXmlDocument DocumentWithin(const std::string& bytes, const TXmlReadLimits& limits) {
  TXmlDocument document = LoadBytes(bytes, limits.MaxNodes);
  // Only a refusal past the budget raises here. A plain syntax error stays in ParseError for the
  // caller; getXML turns it into no document.
  if (document.ParseError().Refused) throw Exception(document.ParseError().Message);
  return document;
}

// A file server's answer to command for url as a document, within limits.
TXmlDocument TarqfsDocument(const TStorageUrl& url, const std::string& command, const THttpLimits& http,
                            const TXmlReadLimits& limits) {
  // The answer is bounded by limits.MaxBytes before any parsing starts.
  auto request = MakeTarqfsRequest(url.Host, url.User, url.Password, command, url.Zipped, url.Path, http);
  return DocumentWithin(ReadDocumentBytes(*request, limits.MaxBytes), limits);
}

// The text only ever becomes element content, so quotes are left as they are: "a&b<c" gives
// "a&amp;b&lt;c".
std::string EscapeText(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '&')
      escaped += "&amp;";
    else if (c == '<')
      escaped += "&lt;";
    else if (c == '>')
      escaped += "&gt;";
    else
      escaped += c;
  }
  return escaped;
}

TStringList FindLocal(const std::string& mask, bool folders) {
  TStringList list;
  FindPaths(mask, list, folders);
  return list;
}

std::string Md5OfFile(const std::string& path) {
  return StreamDigest(*OpenLocalRead(path), TDigestKind::Md5);
}

// Types a viewer opens as documents; anything that could run is left alone.
bool IsDocumentType(const std::string& ext) {
  // The extension is lowered first, so ".PDF" matches ".pdf".
  static const std::set<std::string> kTypes = {
      ".htm", ".html", ".xml", ".txt", ".pdf", ".rtf", ".csv", ".doc", ".docx", ".xls",
      ".xlsx", ".odt", ".ods", ".png", ".jpg", ".jpeg", ".gif", ".bmp", ".tif", ".tiff",
      ".zip", ".xbrl", ".xsd", ".chm", ".emf"};
  return kTypes.count(LowerCase(ext)) > 0;
}

// The schemes served through a request stream; "its" is read another way.
bool IsRemote(const TStorageUrl& url) {
  return url.IsScheme("http") || url.IsScheme("https") || url.IsScheme("tarqfs");
}

// The request that reads or replaces the stored bytes of an HTTP or tarqfs URL.
std::unique_ptr<TStream> OpenRemote(const TStorageUrl& url, bool write,
                                    const THttpLimits& limits) {
  // tarqfs uses the get and put commands on url.Path. Other URLs go by HTTP GET or PUT, on port
  // 443 for https and 80 otherwise.
  if (url.IsScheme("tarqfs"))
    return MakeTarqfsRequest(url.Host, url.User, url.Password, write ? "put" : "get", url.Zipped,
                             url.Path, limits);
  const bool secure = url.IsScheme("https");
  return std::make_unique<THTTPStream>(url.Host, secure ? 443 : 80, write ? "PUT" : "GET",
                                       std::vector<std::string>{}, url.Password, url.User,
                                       url.Path, secure, limits);
}

// What a server's gzip answer unpacks to is held to the bound of the answer
// itself: a few kilobytes of gzip data can stand for gigabytes.
class TUnpackedAnswerStream : public TStream {
 public:
  TUnpackedAnswerStream(std::unique_ptr<TStream> source, int64_t maxBytes)
      : source_(std::move(source)), maxBytes_(maxBytes) {}
  int64_t Read(void* buffer, int64_t count) override {
    // One byte beyond the bound is asked for, to tell an answer of exactly
    // that length from a longer one.
    const int64_t got = source_->Read(buffer, std::min(count, maxBytes_ - done_ + 1));
    done_ += got;
    // An answer past the bound raises rather than being cut short.
    if (done_ > maxBytes_) throw Exception(AnswerTooLongMessage(maxBytes_));
    return got;
  }
  int64_t Write(const void* buffer, int64_t count) override {
    return source_->Write(buffer, count);
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    return source_->Seek(offset, origin);
  }

 private:
  std::unique_ptr<TStream> source_;
  int64_t maxBytes_;
  // Unpacked bytes delivered so far.
  int64_t done_ = 0;
};

// The process-wide instances; FileSystem() and TarqFileSystemObject() raise while they are null.
std::unique_ptr<TtarqFileSystem> fileSystem;
std::unique_ptr<TTarqFileSystemObject> fileSystemObject;

}  // namespace

std::unique_ptr<TStream> TtarqFileSystem::OpenReadStream(const std::string& url) {
  try {
    // Every failure, including a raised one, comes back as nullptr, so callers test only for null.
    if (!StoragePathAllowed(url)) return nullptr;
    const TStorageUrl parts = ParseStorageUrl(url);
    std::unique_ptr<TStream> stream;
    if (parts.IsLocal()) {
      const std::string path = LocalStoragePath(parts);
      // A missing path, a folder or anything else that is not a regular file opens nothing.
      if (!IsRegularFile(path)) return nullptr;
      stream = OpenLocalRead(path);
    } else if (IsRemote(parts)) {
      stream = OpenRemote(parts, false, httpLimits_);
    } else if (parts.Scheme == "its") {
      if (!OpenStorageStream(parts.Host, parts.Path, stream)) return nullptr;
    } else {
      return nullptr;
    }
    // The unpacker wraps the raw stream and the bound wraps the unpacker, so the bound counts
    // unpacked bytes. Only remote answers get this bound; local and "its" data are unpacked
    // unbounded.
    if (stream && parts.Zipped) {
      stream = std::make_unique<TUngzippedStream>(std::move(stream));
      if (IsRemote(parts))
        stream = std::make_unique<TUnpackedAnswerStream>(std::move(stream),
                                                         httpLimits_.MaxAnswerBytes);
    }
    return stream;
  } catch (...) {
    return nullptr;
  }
}

// Only local and remote URLs can be written, "its" not. Failures come back as nullptr, as in
// OpenReadStream.
std::unique_ptr<TStream> TtarqFileSystem::OpenWriteStream(const std::string& url) {
  try {
    if (!StoragePathAllowed(url)) return nullptr;
    const TStorageUrl parts = ParseStorageUrl(url);
    std::unique_ptr<TStream> stream;
    if (parts.IsLocal()) {
      stream = OpenLocalWrite(LocalStoragePath(parts));
    } else if (IsRemote(parts)) {
      stream = OpenRemote(parts, true, httpLimits_);
    } else {
      return nullptr;
    }
    // Callers write plain bytes; the gzip stream packs them on the way to the target.
    if (parts.Zipped) stream = std::make_unique<TGzippedStream>(std::move(stream));
    return stream;
  } catch (...) {
    return nullptr;
  }
}

std::string TtarqFileSystem::getFile(const std::string& remote, const std::string& local) {
  if (!StoragePathAllowed(remote) || !StoragePathAllowed(local)) return "";
  const TStorageUrl parts = ParseStorageUrl(remote);
  // A plain local file with no target asked for is not copied: the URL itself comes back.
  if (parts.IsLocal() && !parts.Zipped && local.empty()) return remote;
  std::unique_ptr<TStream> source = OpenReadStream(remote);
  if (!source) return "";
  const bool madeName = local.empty();
  const std::string target = madeName ? MakeTempFileName("tarqFileSystem") : local;
  try {
    std::unique_ptr<TLockedFileStream> file = OpenLocalWrite(target);
    // Unlike OpenReadStream, failures here propagate to the caller.
    CopyAndCommit(*source, *file);
  } catch (...) {
    // Only a temporary file made here is removed; a target the caller named is left in place.
    if (madeName) ::unlink(target.c_str());
    throw;
  }
  return target;
}

std::optional<TXmlDocument> TtarqFileSystem::getXML(const std::string& remote, bool reverse) {
  if (!StoragePathAllowed(remote)) return {};
  std::unique_ptr<TStream> stream = OpenReadStream(remote);
  if (!stream) return std::nullopt;
  if (reverse) stream = std::make_unique<TReverseStream>(std::move(stream));
  // Read whole first: a broken transfer raises rather than reading as bad XML.
  TXmlDocument document = DocumentWithin(ReadDocumentBytes(*stream, xmlLimits_.MaxBytes), xmlLimits_);
  // A document that fails to parse gives no result; a refusal past the limits has already raised.
  if (document.ParseError().Failed()) return std::nullopt;
  return document;
}


std::string TtarqFileSystem::getString(const std::string& remote) {
  if (!StoragePathAllowed(remote)) return {};
  std::unique_ptr<TStream> stream = OpenReadStream(remote);
  return stream ? ReadAll(*stream) : std::string();
}

std::unique_ptr<TStream> TtarqFileSystem::getStream(const std::string& remote) {
  if (!StoragePathAllowed(remote)) return {};
  return OpenReadStream(remote);
}

std::unique_ptr<TStream> TtarqFileSystem::putStream(const std::string& remote) {
  if (!StoragePathAllowed(remote)) return {};
  return OpenWriteStream(remote);
}

bool TtarqFileSystem::putFile(const std::string& local, const std::string& remote) {
  if (!StoragePathAllowed(remote) || !StoragePathAllowed(local)) return false;
  const std::string localPath = LocalStoragePath(ParseStorageUrl(local));
  if (!IsRegularFile(localPath)) return false;
  std::unique_ptr<TStream> target = OpenWriteStream(remote);
  if (!target) return false;
  std::unique_ptr<TStream> source;
  try {
    // The target is opened first, so a failure to open the source must discard it before
    // rethrowing.
    source = OpenLocalRead(localPath);
  } catch (...) {
    DiscardStream(*target);
    throw;
  }
  CopyAndCommit(*source, *target);
  return true;
}

bool TtarqFileSystem::putXML(const TXmlDocument* dom, const std::string& remote, bool reverse) {
  // A refused path gives false, as {} does for bool.
  if (!StoragePathAllowed(remote)) return {};
  std::unique_ptr<TStream> stream = OpenWriteStream(remote);
  if (!stream) return false;
  if (reverse) stream = std::make_unique<TReverseStream>(std::move(stream));
  // A null dom, or one without a root element, is written as an empty "morvanel" element.
  const TXmlNode root = dom != nullptr ? dom->DocumentElement() : TXmlNode();
  WriteAndCommit(*stream, std::string(kDeclaration) + "\n\r" +
                              (root ? root.Xml("windows-1251") : "<morvanel></morvanel>"));
  return true;
}

bool TtarqFileSystem::putString(const std::string& bytes, const std::string& remote) {
  if (!StoragePathAllowed(remote)) return {};
  std::unique_ptr<TStream> stream = OpenWriteStream(remote);
  if (!stream) return false;
  WriteAndCommit(*stream, bytes);
  return true;
}

std::optional<TXmlDocument> TtarqFileSystem::ListXML(const std::string& remoteMask, bool folders) {
  if (!StoragePathAllowed(remoteMask)) return {};
  const TStorageUrl parts = ParseStorageUrl(remoteMask);
  // The server builds the listing itself; schemes other than tarqfs and local give nothing.
  if (parts.IsScheme("tarqfs")) return TarqfsDocument(parts, folders ? "folders" : "files", httpLimits_, xmlLimits_);
  if (!parts.IsLocal()) return std::nullopt;
  const TStringList paths = FindLocal(LocalStoragePath(parts), folders);
  const std::string list = folders ? "folders" : "files";
  const std::string item = folders ? "folder" : "file";
  // The declaration is kept as the documents always had it; the text is
  // parsed as the UTF-8 it is. Paths are escaped so that any name loads.
  std::string text = std::string(kDeclaration) + "\r\n<" + list + ">";
  for (int i = 0; i < paths.Count(); ++i)
    text += "\r\n<" + item + ">" + EscapeText(paths[i]) + "</" + item + ">";
  text += "\r\n</" + list + ">";
  TXmlDocument document;
  // The load result is not checked; the document is returned as loaded.
  document.TryLoadXML(text);
  return document;
}

// The second argument has no effect here.
std::optional<TXmlDocument> TtarqFileSystem::getFilesXML(const std::string& remoteMask, bool) {
  return ListXML(remoteMask, false);
}

std::optional<TXmlDocument> TtarqFileSystem::getFoldersXML(const std::string& remoteMask, bool) {
  return ListXML(remoteMask, true);
}

bool TtarqFileSystem::DeletePaths(const std::string& remoteMask, bool folders) {
  if (!StoragePathAllowed(remoteMask)) return {};
  const TStorageUrl parts = ParseStorageUrl(remoteMask);
  if (parts.IsScheme("tarqfs"))
    return Tarqfs(parts, "delete", parts.Path, httpLimits_).find("OK") != std::string::npos;
  if (!parts.IsLocal()) return false;
  const TStringList paths = FindLocal(LocalStoragePath(parts), folders);
  // Deletion stops at the first failure and gives false; paths deleted before it stay deleted. A
  // mask matching nothing gives true.
  for (int i = 0; i < paths.Count(); ++i) {
    const bool deleted = folders ? DeleteFolderTree(paths[i]) : ::unlink(paths[i].c_str()) == 0;
    if (!deleted) return false;
  }
  return true;
}

bool TtarqFileSystem::deleteFiles(const std::string& remoteMask) {
  return DeletePaths(remoteMask, false);
}

bool TtarqFileSystem::deleteFolders(const std::string& remoteMask) {
  return DeletePaths(remoteMask, true);
}

int32_t TtarqFileSystem::getAge(const std::string& remote) {
  if (!StoragePathAllowed(remote)) return {};
  const TStorageUrl parts = ParseStorageUrl(remote);
  if (parts.IsScheme("tarqfs"))
    return StrToIntDef(Trim(Tarqfs(parts, "age", parts.Path, httpLimits_)), 0);
  if (!parts.IsLocal()) return 0;
  struct stat st;
  if (::stat(LocalStoragePath(parts).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  // The modification time as a DOS date-time; a time it cannot express gives 0, as does a missing
  // path or one that is not a regular file.
  return static_cast<int32_t>(UnixTimeToDosDateTime(st.st_mtime).value_or(0));
}

int64_t TtarqFileSystem::getSize(const std::string& remote) {
  if (!StoragePathAllowed(remote)) return {};
  const TStorageUrl parts = ParseStorageUrl(remote);
  if (parts.IsScheme("tarqfs"))
    return StrToInt64Def(Trim(Tarqfs(parts, "size", parts.Path, httpLimits_)), 0);
  if (!parts.IsLocal()) return 0;
  // The size is that of the first match of the mask; no match gives 0.
  const TStringList paths = FindLocal(LocalStoragePath(parts), false);
  struct stat st;
  if (paths.Count() == 0 || ::stat(paths[0].c_str(), &st) != 0) return 0;
  return st.st_size;
}

std::string TtarqFileSystem::getMd5(const std::string& remote) {
  if (!StoragePathAllowed(remote)) return {};
  const TStorageUrl parts = ParseStorageUrl(remote);
  // The server's answer is returned as it came, untrimmed.
  if (parts.IsScheme("tarqfs")) return Tarqfs(parts, "md5", parts.Path, httpLimits_);
  if (!parts.IsLocal()) return "";
  const std::string path = LocalStoragePath(parts);
  // "0" stands for a local path that is not a regular file. Other schemes, and paths
  // StoragePathAllowed refuses, give "".
  return IsRegularFile(path) ? Md5OfFile(path) : "0";
}

std::optional<TXmlDocument> TtarqFileSystem::getMergedXML(const std::string& remoteMask) {
  if (!StoragePathAllowed(remoteMask)) return {};
  const TStorageUrl parts = ParseStorageUrl(remoteMask);
  if (parts.IsScheme("tarqfs")) return TarqfsDocument(parts, "merge", httpLimits_, xmlLimits_);
  if (!parts.IsLocal()) return std::nullopt;
  const TStringList paths = FindLocal(LocalStoragePath(parts), false);
  std::string text = std::string(kDeclaration) + "\r\n<merged>";
  for (int i = 0; i < paths.Count(); ++i) {
    std::unique_ptr<TStream> file;
    try {
      // Files that cannot be opened are skipped, not fatal.
      file = OpenLocalRead(paths[i]);
    } catch (const Exception&) {
      continue;
    }
    // The merged document as a whole is held to the bound of one.
    std::string content = ReadDocumentBytes(*file, xmlLimits_.MaxBytes);
    // The size text has reached plus this file, checked before its declaration is cut, must stay
    // within one document's bound.
    if (static_cast<int64_t>(text.size() + content.size()) > xmlLimits_.MaxBytes)
      throw Exception("Документ длиннее " + std::to_string(xmlLimits_.MaxBytes) + " байт, он не загружен");
    const size_t start = content.find("<?xml");
    const size_t end = content.find("?>");
    // Erases from "<?xml" to just past the first "?>". Should that "?>" come before the
    // declaration, std::max makes the length zero and nothing is erased.
    if (start != std::string::npos && end != std::string::npos)
      content.erase(start, std::max(end + 2, start) - start);
    // Line breaks left at the front are dropped; content made only of them becomes empty.
    content.erase(0, content.find_first_not_of("\r\n") == std::string::npos
                         ? content.size()
                         : content.find_first_not_of("\r\n"));
    text += "\r\n" + content;
  }
  text += "\r\n</merged>";
  return DocumentWithin(text, xmlLimits_);
}

TXmlDocument TtarqFileSystem::createDOM(const std::string& root) {
  // An empty root name gives an empty document; any other is built from root.
  return root.empty() ? TXmlDocument() : TXmlDocument(root);
}

bool TtarqFileSystem::copyURLS(const std::string& source, const std::string& dest) {
  // Any raised error becomes false here, unlike getFile and putFile, which let it through.
  try {
    if (!StoragePathAllowed(source) || !StoragePathAllowed(dest)) return false;
    std::unique_ptr<TStream> from = OpenReadStream(source);
    if (!from) return false;
    std::unique_ptr<TStream> to = OpenWriteStream(dest);
    if (!to) return false;
    CopyAndCommit(*from, *to);
    return true;
  } catch (...) {
    return false;
  }
}

void TtarqFileSystem::viewFile(const std::string& url, const std::string& params) {
  if (!StoragePathAllowed(url)) return;
  const std::string ext = ExtractFileExt(ParseStorageUrl(url).Path);
  // The extension check comes before any copy. The error shows the URL in its redacted form.
  if (!IsDocumentType(ext))
    throw Exception("Файл этого типа не открывается: " + RedactStorageUrl(url));
  // The temporary copy keeps the extension, so the viewer is chosen by file type.
  const std::string local = getFile(url, MakeTempFileName("tarqfs", ext));
  if (!local.empty()) ShowFile(local, params, true);
}

bool TtarqFileSystem::copyDir(const std::string& srcDir, const std::string& destDir) {
  if (!StoragePathAllowed(srcDir) || !StoragePathAllowed(destDir)) return false;
  const TStorageUrl source = ParseStorageUrl(srcDir);
  if (source.IsScheme("tarqfs")) {
    // One server command carries both paths, separated by a space; any answer holding "OK" is
    // success.
    const std::string path = source.Path + " " + ParseStorageUrl(destDir).Path;
    return Tarqfs(source, "copydir", path, httpLimits_).find("OK") != std::string::npos;
  }
  if (!source.IsLocal()) return false;
  const std::string dest = LocalStoragePath(ParseStorageUrl(destDir));
  EnsureFolder(dest);
  // Only files matching "*.*" in the source folder are copied. The first failure gives false, and
  // files copied before it stay.
  const TStringList files = FindLocal(LocalStoragePath(source) + "/*.*", false);
  for (int i = 0; i < files.Count(); ++i) {
    try {
      std::unique_ptr<TStream> from = OpenLocalRead(files[i]);
      std::unique_ptr<TLockedFileStream> to =
          OpenLocalWrite(IncludeTrailingPathDelimiter(dest) + ExtractFileName(files[i]));
      CopyAndCommit(*from, *to);
    } catch (const Exception&) {
      return false;
    }
  }
  return true;
}

int TtarqFileSystem::AddStream(std::unique_ptr<TStream> stream) {
  // 0 is the number of no stream: a refused or unopened URL ends up here.
  if (!stream) return 0;
  // Numbers start at 1 and only grow, so a closed stream's number is never reused within one
  // instance.
  streams_[++lastStreamId_] = std::move(stream);
  return lastStreamId_;
}

TStream& TtarqFileSystem::StreamOf(int streamId) {
  const auto found = streams_.find(streamId);
  if (found == streams_.end()) throw Exception("Поток " + std::to_string(streamId) + " не открыт");
  return *found->second;
}

int TtarqFileSystem::getReadStream(const std::string& remote) {
  if (!StoragePathAllowed(remote)) return {};
  return AddStream(OpenReadStream(remote));
}

int TtarqFileSystem::getWriteStream(const std::string& remote) {
  if (!StoragePathAllowed(remote)) return {};
  return AddStream(OpenWriteStream(remote));
}

std::string ReadStreamBytes(TStream& stream, int count, int64_t bound) {
  // A page may ask for far more than the stream holds (2^31-1 for "all of
  // it"): the text grows by what each read gives, and a short read ends it
  // as a single read of the whole count would have. Each read goes to a
  // block of its own, so that room is made only for bytes that came (a
  // stream that refuses a byte past its bound makes none).
  constexpr int64_t kBlock = 64 * 1024;
  // A count of zero or less gives an empty block and an empty result. Reads returning less than
  // zero count as nothing.
  std::string block(static_cast<size_t>(std::clamp<int64_t>(count, 0, kBlock)), '\0');
  std::string bytes;
  // Example with count 100000 and a stream of 70000 bytes: the first read asks for 65536 and gets
  // them. The second asks for 34464 and gets 4464, a short read that ends the loop with 70000
  // bytes.
  while (static_cast<int64_t>(bytes.size()) < count) {
    const int64_t want = std::min<int64_t>(kBlock, count - static_cast<int64_t>(bytes.size()));
    const int64_t got = std::clamp<int64_t>(stream.Read(block.data(), want), 0, want);
    // No more room than was asked for, nor past the bound.
    ReserveAnswerRoom(bytes, static_cast<int64_t>(bytes.size()) + got, std::min<int64_t>(bound, count));
    bytes.append(block.data(), static_cast<size_t>(got));
    if (got < want) break;
  }
  return bytes;
}

int WriteStreamBytes(TStream& stream, const std::string& bytes) {
  // The stream's write count is narrowed to int for the page.
  return static_cast<int>(stream.Write(bytes.data(), static_cast<int64_t>(bytes.size())));
}

std::string TtarqFileSystem::read(int streamId, int count) {
  // The answer bound of HTTP limits the bytes a page can read at once.
  return ReadStreamBytes(StreamOf(streamId), count, httpLimits_.MaxAnswerBytes);
}

int TtarqFileSystem::write(int streamId, const std::string& bytes) {
  return WriteStreamBytes(StreamOf(streamId), bytes);
}

void TtarqFileSystem::closeStream(int streamId) {
  // Looked up first so that an unknown number raises, instead of operator[] adding an empty entry.
  StreamOf(streamId);
  std::unique_ptr<TStream> stream = std::move(streams_[streamId]);
  // The entry is gone before the commit, so the number is closed even when the commit raises.
  streams_.erase(streamId);
  CommitStream(*stream);
}

std::string TtarqFileSystem::changePath(const std::string& url, const std::string& newPath) {
  return ChangeStoragePath(url, newPath);
}

bool TTarqFileSystemObject::putFile(const std::string& local, const std::string& remote) {
  // Forwards to the process-wide instance, raising when it is not created.
  return FileSystem().putFile(local, remote);
}

void CreateFileSystem() {
  // Calling this again replaces both instances.
  fileSystem = std::make_unique<TtarqFileSystem>();
  fileSystemObject = std::make_unique<TTarqFileSystemObject>();
}

void FreeFileSystem() {
  // Freed in reverse order of creation, the object first, since it works through FileSystem().
  fileSystemObject.reset();
  fileSystem.reset();
}

TtarqFileSystem& FileSystem() {
  if (!fileSystem) throw Exception("The file-system object is not created");
  return *fileSystem;
}

TTarqFileSystemObject& TarqFileSystemObject() {
  if (!fileSystemObject) throw Exception("The file-system object is not created");
  return *fileSystemObject;
}

}  // namespace tarq
