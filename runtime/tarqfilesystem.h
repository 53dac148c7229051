// The file-system object: read and write streams for storage URLs (see
// storageurl.h) and the whole-file, text, XML, listing, copy and delete
// operations on them. Pages reach it through its automation face in
// browser/; the system's own code uses the process-wide FileSystem().
//
// Failing opens give empty results (nil streams, "", false, 0, no document).
// A server that fails, refuses or sends a broken body raises inside the
// member with a message naming the server, never the URL's credentials, and
// every write goes to a temporary file or request body that replaces the
// stored data only once complete. Local paths are resolved before use; a
// URL whose path would leave the server's or the help file's root (an
// absolute path below a host, ".." above the root) is refused as a failing
// open is, with the member's empty result.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/streams.h"
#include "platform/xmldom.h"
#include "runtime/httpstream.h"

namespace tarq {

// What getXML and getMergedXML take of a document, and what a file server's
// listing may be: a source longer than MaxBytes (counted as
// read, so a zipped one unpacked) or a document of more than MaxNodes nodes
// is refused before it fills the memory (a node of the tree costs over a
// hundred bytes, its markup as few as four). The defaults fit what pages
// load: forms, lists and settings.
struct TXmlReadLimits {
  int64_t MaxBytes = int64_t{64} << 20;
  int64_t MaxNodes = 4'000'000;
};

class TtarqFileSystem {
 public:
  TtarqFileSystem() = default;
  TtarqFileSystem(const TtarqFileSystem&) = delete;
  TtarqFileSystem& operator=(const TtarqFileSystem&) = delete;

  // A stream at the start of the stored data; nullptr for anything that
  // fails on the way. Data of an HTTP or tarqfs URL is fetched at the first
  // read, so its failures raise there.
  std::unique_ptr<TStream> OpenReadStream(const std::string& url);
  // A stream whose content replaces the stored data when committed
  // (CommitStream) or freed; nullptr when it cannot be opened.
  std::unique_ptr<TStream> OpenWriteStream(const std::string& url);

  std::string getFile(const std::string& remote, const std::string& local = "");
  // A document past the XML limits raises, saying which.
  std::optional<TXmlDocument> getXML(const std::string& remote, bool reverse = false);
  // The stored bytes as they are.
  std::string getString(const std::string& remote);
  std::unique_ptr<TStream> getStream(const std::string& remote);
  bool putFile(const std::string& local, const std::string& remote);
  // dom may be null: an empty document.
  bool putXML(const TXmlDocument* dom, const std::string& remote, bool reverse = false);
  bool putString(const std::string& bytes, const std::string& remote);
  std::optional<TXmlDocument> getFilesXML(const std::string& remoteMask, bool fullPath = false);
  std::optional<TXmlDocument> getFoldersXML(const std::string& remoteMask, bool fullPath = false);
  bool deleteFiles(const std::string& remoteMask);
  bool deleteFolders(const std::string& remoteMask);
  int32_t getAge(const std::string& remote);
  std::optional<TXmlDocument> getMergedXML(const std::string& remoteMask);
  std::unique_ptr<TStream> putStream(const std::string& remote);
  TXmlDocument createDOM(const std::string& root = "");
  bool copyURLS(const std::string& source, const std::string& dest);
  // Fetches the URL into a temporary file and opens it in the desktop's
  // program for it. Only document types are opened: a downloaded program or
  // script is refused.
  void viewFile(const std::string& url, const std::string& params = "");
  bool copyDir(const std::string& srcDir, const std::string& destDir);
  int64_t getSize(const std::string& remote);
  // Ids of open streams, 0 when the stream cannot be opened. An id that is
  // not open raises.
  int getReadStream(const std::string& remote);
  int getWriteStream(const std::string& remote);
  std::string read(int streamId, int count);
  int write(int streamId, const std::string& bytes);
  // Frees the stream, committing what was written (raising when that fails).
  void closeStream(int streamId);
  std::string getMd5(const std::string& remote);
  std::string changePath(const std::string& url, const std::string& newPath);

  // The bounds of every HTTP and tarqfs request the object makes; what a
  // zipped answer unpacks to is held to the answer's length bound as well.
  void SetHttpLimits(const THttpLimits& limits) { httpLimits_ = limits; }
  const THttpLimits& HttpLimits() const { return httpLimits_; }
  // The bounds of getXML; a host whose pages load bigger documents raises them.
  void SetXmlLimits(const TXmlReadLimits& limits) { xmlLimits_ = limits; }
  const TXmlReadLimits& XmlLimits() const { return xmlLimits_; }

 private:
  std::optional<TXmlDocument> ListXML(const std::string& remoteMask, bool folders);
  bool DeletePaths(const std::string& remoteMask, bool folders);
  TStream& StreamOf(int streamId);
  int AddStream(std::unique_ptr<TStream> stream);

  std::map<int, std::unique_ptr<TStream>> streams_;
  int lastStreamId_ = 0;
  THttpLimits httpLimits_;
  TXmlReadLimits xmlLimits_;
};

// Up to count bytes from stream (none for a count below 1), and bytes
// written to it with the count written: what read and write do with the
// stream of an id, and what a page's stream object does with its own.
// bound: the most the stream gives when it is a remote answer; the text's
// room then stays within it (plus what one read brings).
std::string ReadStreamBytes(TStream& stream, int count,
                            int64_t bound = std::numeric_limits<int64_t>::max());
int WriteStreamBytes(TStream& stream, const std::string& bytes);

// The plain object with the upload operation, for callers that do not go
// through automation.
class TTarqFileSystemObject {
 public:
  bool putFile(const std::string& local, const std::string& remote);
};

// Made at the start of the storage layer and freed at its end.
void CreateFileSystem();
void FreeFileSystem();
TtarqFileSystem& FileSystem();
TTarqFileSystemObject& TarqFileSystemObject();

}  // namespace tarq
