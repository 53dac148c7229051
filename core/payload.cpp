/*
 * Unpacks the payload appended to the program file into a per-user folder and keeps one extraction
 * per process. Unpack finds the marker, reads the folder id after it, takes the turn lock
 * exclusively and the use lock shared, then compares the folder's stamp with a checksum of
 * everything from the marker to the end of the file. A matching stamp reuses the folder; otherwise
 * the records are decompressed into a fresh sibling work folder, stamped and renamed into place,
 * and the work folder is deleted on any failure. The shared use lock stays open in lockFd_ until
 * Finish, which removes a quickly extracted folder only when it can take that lock exclusively.
 */
#include "core/payload.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <ucl/ucl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "core/appfolders.h"
#include "core/dostime.h"
#include "core/folders.h"
#include "core/payloadformat.h"
#include "core/programfile.h"
#include "core/uclstream.h"
#include "platform/endian.h"
#include "platform/exceptions.h"
#include "platform/sysutils.h"

namespace tarq {
namespace {

// The marker search and the checksum read 1 MiB at a time; record contents are copied through a 64
// KiB buffer.
constexpr size_t kSearchChunk = 1 << 20;
constexpr size_t kPayloadChunk = 1 << 16;
// First line of every stamp; a stamp with any other header never matches, so changing it makes
// every existing folder extract again.
constexpr const char* kStampHeader = "tarq-payload 1";

// Owns a descriptor and closes it when destroyed; release hands it over unclosed, which is how
// Unpack keeps the use lock open beyond its own scope.
class TFd {
 public:
  explicit TFd(int fd = -1) : fd_(fd) {}
  ~TFd() {
    if (fd_ >= 0) close(fd_);
  }
  TFd(TFd&& other) noexcept : fd_(other.release()) {}
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Reads up to count bytes at offset, fewer only at the end of the file.
size_t ReadAt(int fd, char* buffer, size_t count, int64_t offset) {
  // pread may return fewer bytes than asked, so it loops; EINTR is retried and zero means end of
  // file, so a short count happens only there.
  size_t done = 0;
  while (done < count) {
    const ssize_t n = pread(fd, buffer + done, count - done, offset + static_cast<int64_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EInOutError("Cannot read the program file", errno);
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

// The payload's size and CRC-32, from its marker to the end of the file.
std::string PayloadChecksum(int fd, int64_t start) {
  // Reads from start in 1 MiB chunks until a short one, folding each into a running CRC. A 2.5 MiB
  // payload reads 1 MiB, 1 MiB, 0.5 MiB and gives "checksum 2621440 <crc>"; the size is part of
  // the text, so a payload of another length never matches.
  std::vector<char> buffer(kSearchChunk);
  uint32_t crc = 0;
  int64_t size = 0;
  for (;;) {
    const size_t got = ReadAt(fd, buffer.data(), buffer.size(), start + size);
    crc = ucl_crc32(crc, reinterpret_cast<const ucl_bytep>(buffer.data()),
                    static_cast<ucl_uint>(got));
    size += static_cast<int64_t>(got);
    if (got < buffer.size()) break;
  }
  return "checksum " + std::to_string(size) + " " + std::to_string(crc);
}

// A file's size and modification time as fstat reported them right after writing, later compared
// with lstat.
struct TWrittenFile {
  int64_t size;
  timespec mtime;
};

// The name goes last so that one containing spaces still parses: StampMatches splits off only the
// first four fields.
std::string StampLine(const std::string& name, const TWrittenFile& file) {
  return "file " + std::to_string(file.size) + " " + std::to_string(file.mtime.tv_sec) + " " +
         std::to_string(file.mtime.tv_nsec) + " " + name;
}

bool IsOwnFolder(const std::string& path) {
  struct stat st {};
  // lstat, so a symbolic link to a folder is refused; the folder must belong to the effective
  // user.
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

// Is the folder complete: the stamp of this payload, and every file it lists
// still there with the size and time it was written with?
bool StampMatches(const std::string& folder, const std::string& checksum) {
  if (!IsOwnFolder(folder)) return false;
  // O_NOFOLLOW refuses a stamp that is a symbolic link.
  const TFd fd(open((folder + "/" + kPayloadStampName).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return false;
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t n = read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  // The text must end in a newline and hold at least the header, the checksum and "end"; a stamp
  // cut short before "end" never matches.
  if (start != text.size() || lines.size() < 3) return false;
  if (lines[0] != kStampHeader || lines[1] != checksum || lines.back() != "end") return false;
  for (size_t i = 2; i + 1 < lines.size(); ++i) {
    // "file <size> <seconds> <nanoseconds> <name>"
    size_t pos = 0;
    std::string fields[4];
    for (std::string& field : fields) {
      const size_t space = lines[i].find(' ', pos);
      if (space == std::string::npos) return false;
      field = lines[i].substr(pos, space - pos);
      pos = space + 1;
    }
    const std::string name = lines[i].substr(pos);
    if (fields[0] != "file" || !IsValidPayloadName(name)) return false;
    struct stat st {};
    if (lstat((folder + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // Rebuilding the line from the current lstat and comparing whole texts checks size, seconds
    // and nanoseconds at once, so a file changed or truncated since extraction fails; files the
    // stamp does not list are not looked at.
    if (StampLine(name, {st.st_size, st.st_mtim}) != lines[i]) return false;
  }
  return true;
}

void WriteAll(int fd, const char* data, size_t size, const std::string& path) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EInOutError("Cannot write \"" + path + "\"", errno);
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// Unpacks the records into folder and returns what it wrote, by name.
std::map<std::string, TWrittenFile> ExtractRecords(int programFd, int64_t offset,
                                                   const std::string& folder) {
  // Each record is a little-endian uint32 name size (zero ends the stream), the record bytes, a
  // uint32 content size, the content and a uint32 DOS date-time.
  std::map<std::string, TWrittenFile> written;
  THandleStream program(programFd);
  program.SetPosition(offset);
  TUclDecompressionStream records(program, kPayloadBlockSize);
  std::vector<char> buffer(kPayloadChunk);
  try {
    for (;;) {
      const uint32_t nameSize = ReadLE<uint32_t>(records);
      if (nameSize == 0) break;
      if (nameSize > kPayloadMaxNameSize) throw EFormatError("The payload holds a damaged record");
      std::string record(nameSize, '\0');
      records.ReadBuffer(record.data(), nameSize);
      const std::string name = PayloadNameFromRecord(record);
      if (!IsValidPayloadName(name)) {
        throw EFormatError("The payload holds a file name that leaves its folder: " + name);
      }
      const std::string path = folder + "/" + name;
      const size_t slash = name.rfind('/');
      if (slash != std::string::npos) ForceDirs(folder + "/" + name.substr(0, slash), 0700);
      // O_TRUNC: a name that appears twice is overwritten, and the map keeps the last entry.
      const TFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (fd.get() < 0) throw EInOutError("Cannot create \"" + path + "\"", errno);
      // Contents are copied in chunks of at most 64 KiB: 100000 bytes go as 65536, then 34464.
      for (uint32_t left = ReadLE<uint32_t>(records); left > 0;) {
        const size_t take = std::min<size_t>(left, buffer.size());
        records.ReadBuffer(buffer.data(), static_cast<int64_t>(take));
        WriteAll(fd.get(), buffer.data(), take, path);
        left -= static_cast<uint32_t>(take);
      }
      // UTIME_OMIT leaves the access time; the modification time is set only when the DOS value
      // converts.
      if (const auto time = DosDateTimeToUnixTime(ReadLE<uint32_t>(records))) {
        const timespec times[2] = {{0, UTIME_OMIT}, {*time, 0}};
        futimens(fd.get(), times);
      }
      struct stat st {};
      // The stat comes after the time is set, so the stamp holds the file's final size and time.
      if (fstat(fd.get(), &st) != 0) throw EInOutError("Cannot read \"" + path + "\"", errno);
      written[name] = {st.st_size, st.st_mtim};
    }
  } catch (const EStreamError&) {
    throw EFormatError("The payload is cut short");
  }
  return written;
}

void WriteStamp(const std::string& folder, const std::string& checksum,
                const std::map<std::string, TWrittenFile>& written) {
  std::string text = std::string(kStampHeader) + "\n" + checksum + "\n";
  for (const auto& [name, file] : written) text += StampLine(name, file) + "\n";
  text += "end\n";
  const std::string path = folder + "/" + kPayloadStampName;
  // O_EXCL because the work folder is new; the fsync puts the stamp on disk before the folder is
  // renamed into place.
  const TFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (fd.get() < 0) throw EInOutError("Cannot create \"" + path + "\"", errno);
  WriteAll(fd.get(), text.data(), text.size(), path);
  if (fsync(fd.get()) != 0) throw EInOutError("Cannot write \"" + path + "\"", errno);
}

std::string MakeSibling(const std::string& folder, const char* kind) {
  // mkdtemp fills the six X characters and makes the folder with mode 0700, such as
  // "<folder>.tmpXXXXXX" with the Xs replaced.
  std::string pattern = folder + kind + "XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    throw EInOutError("Cannot create a folder beside \"" + folder + "\"", errno);
  }
  return pattern;
}

// Work folders left by a process that was killed while extracting.
void RemoveStaleSiblings(const std::string& base, const std::string& id) {
  // Unpack calls this only while holding the turn lock, under which every work folder is made and
  // removed, so siblings named id.tmp* or id.old* belong to no running extraction.
  DIR* dir = opendir(base.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> stale;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.rfind(id + ".tmp", 0) == 0 || name.rfind(id + ".old", 0) == 0) stale.push_back(name);
  }
  closedir(dir);
  for (const std::string& name : stale) DeleteFolderTree(base + "/" + name);
}

// Puts the complete work folder where the damaged or missing one was.
void MoveIntoPlace(const std::string& work, const std::string& folder) {
  struct stat st {};
  std::string old;
  // rename cannot replace a folder that holds files, so an existing one is first moved over an
  // empty .old sibling; anything that is not a folder is unlinked.
  if (lstat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      old = MakeSibling(folder, ".old");
      // An empty folder is a valid target of rename(2).
      if (rename(folder.c_str(), old.c_str()) != 0) {
        const int error = errno;
        // The empty placeholder is removed so it does not linger.
        rmdir(old.c_str());
        throw EInOutError("Cannot move \"" + folder + "\" aside", error);
      }
    } else if (unlink(folder.c_str()) != 0) {
      throw EInOutError("Cannot remove \"" + folder + "\"", errno);
    }
  }
  if (rename(work.c_str(), folder.c_str()) != 0) {
    throw EInOutError("Cannot create folder \"" + folder + "\"", errno);
  }
  // The old tree is deleted only after the new folder is in place.
  if (!old.empty()) DeleteFolderTree(old);
}

// Opens (making it when missing) and locks a lock file, waiting for the lock.
TFd LockFile(const std::string& name, int operation) {
  // flock waits unless operation holds LOCK_NB and is retried on EINTR; the lock lasts until the
  // descriptor is closed.
  TFd fd(open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) throw EInOutError("Cannot open \"" + name + "\"", errno);
  while (flock(fd.get(), operation) != 0) {
    if (errno != EINTR) throw EInOutError("Cannot lock \"" + name + "\"", errno);
  }
  return fd;
}

uint64_t SteadyMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

TPayloadExtraction* processExtraction = nullptr;

}  // namespace

int64_t FindPayloadMarker(int fd) {
  const std::string marker = PayloadMarker();
  // Consecutive searches overlap by this many bytes, enough to hold all but one byte of a marker
  // split across chunks.
  const size_t carry = marker.size() - 1;
  std::vector<char> buffer(carry + kSearchChunk);
  const std::boyer_moore_horspool_searcher searcher(marker.begin(), marker.end());
  size_t carried = 0;
  int64_t offset = 0;  // of the chunk, which starts at buffer[carried]
  for (;;) {
    const size_t got = ReadAt(fd, buffer.data() + carried, kSearchChunk, offset);
    char* const end = buffer.data() + carried + got;
    char* const found = std::search(buffer.data(), end, searcher);
    if (found != end) {
      // With an 8-byte marker, a chunk read at 1048576 with 7 bytes carried, and a find at buffer
      // index 3, the marker starts at 1048576 - 7 + 3 = 1048572 and 1048580 is returned.
      return offset - static_cast<int64_t>(carried) + (found - buffer.data()) +
             static_cast<int64_t>(marker.size());
    }
    // A short read means the end of the file.
    if (got < kSearchChunk) return -1;
    // The last carry bytes move to the front so the next search sees them before the new chunk.
    std::copy(end - carry, end, buffer.data());
    carried = carry;
    offset += static_cast<int64_t>(got);
  }
}

TPayloadExtraction::~TPayloadExtraction() {
  if (lockFd_ >= 0) close(lockFd_);
}

std::string TPayloadExtraction::Unpack(const TPayloadOptions& options) {
  const std::string programFile =
      options.ProgramFile.empty() ? ProgramFileName() : options.ProgramFile;
  if (programFile.empty()) return "";
  const TFd program(open(programFile.c_str(), O_RDONLY | O_CLOEXEC));
  if (program.get() < 0) throw EInOutError("Cannot open \"" + programFile + "\"", errno);
  const int64_t afterMarker = FindPayloadMarker(program.get());
  // No marker: the program carries no payload.
  if (afterMarker < 0) return "";

  std::string id(kPayloadFolderIdSize, '\0');
  if (ReadAt(program.get(), id.data(), id.size(), afterMarker) < id.size() ||
      !IsValidPayloadFolderId(id)) {
    throw EFormatError("The payload's folder id is not 32 letters and digits");
  }
  const std::string base =
      options.BaseFolder.empty() ? GetLocalAppDataFolder("Morvanel") : options.BaseFolder;
  ForceDirs(base, 0700);
  const std::string folder = IncludeTrailingPathDelimiter(base) + id;

  // Starts take turns at checking and extracting; a start holds the use lock
  // shared for as long as it runs, and a process removing the folder at its end
  // needs it exclusively.
  TFd turn = LockFile(folder + ".lock", LOCK_EX);
  // Taken after the turn lock, so a start never waits for the turn while holding a use lock.
  TFd use = LockFile(folder + ".use", LOCK_SH);

  // The checksum starts at the marker itself, so it covers the marker, the id and all records.
  const std::string checksum =
      PayloadChecksum(program.get(), afterMarker - static_cast<int64_t>(kPayloadMarkerSize));
  if (StampMatches(folder, checksum)) {
    reused_ = true;
    // kReusedMs (10000) is above kKeepFromMs (2000), so Finish never removes a reused folder.
    extractionMs_ = kReusedMs;
  } else {
    const auto tick = options.TickMs ? options.TickMs : std::function<uint64_t()>(SteadyMs);
    const uint64_t started = tick();
    RemoveStaleSiblings(base, id);
    const std::string work = MakeSibling(folder, ".tmp");
    try {
      const auto written = ExtractRecords(
          program.get(), afterMarker + static_cast<int64_t>(kPayloadFolderIdSize), work);
      WriteStamp(work, checksum, written);
      MoveIntoPlace(work, folder);
    } catch (...) {
      DeleteFolderTree(work);
      throw;
    }
    reused_ = false;
    extractionMs_ = tick() - started;
  }
  // A second Unpack on the same object lets go of the previous use lock.
  if (lockFd_ >= 0) close(lockFd_);
  // The use lock stays held until Finish; the turn lock is released when this returns, letting
  // other starts check the folder.
  lockFd_ = use.release();
  folder_ = folder;
  return folder_;
}

void TPayloadExtraction::Finish() {
  if (lockFd_ < 0) return;
  if (!folder_.empty() && extractionMs_ < kKeepFromMs &&
      flock(lockFd_, LOCK_EX | LOCK_NB) == 0) {
    DeleteFolderTree(folder_);
  }
  close(lockFd_);
  lockFd_ = -1;
}

std::string UnpackPayload(const TPayloadOptions& options) {
  // Created once on first use and kept until FinalizePayload deletes it.
  if (processExtraction == nullptr) processExtraction = new TPayloadExtraction;
  return processExtraction->Unpack(options);
}

void FinalizePayload() {
  if (processExtraction == nullptr) return;
  processExtraction->Finish();
  delete processExtraction;
  processExtraction = nullptr;
}

std::string PayloadFolder() {
  return processExtraction == nullptr ? std::string() : processExtraction->Folder();
}

}  // namespace tarq
