#include "app/batch/batchlogguard.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace tarq {

namespace fs = std::filesystem;

namespace {

bool ExistsOnDisk(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The path a descriptor was opened by, its links followed; "" for what has
// none (a pipe, a socket) or where /proc cannot tell.
std::string DescriptorPath(int fd) {
  char path[4096];
  const ssize_t size = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
  if (size <= 0 || static_cast<size_t>(size) >= sizeof path || path[0] != '/') return {};
  return std::string(path, static_cast<size_t>(size));
}

// How the first bytes of a file show it is no text (a database, an archive,
// a workbook, other binary data); "" for text.
std::string NonTextKind(std::string_view head) {
  struct TMagic {
    std::string_view Bytes;
    const char* Kind;
  };
  using namespace std::string_view_literals;
  static constexpr TMagic kMagics[] = {
      {"SQLite format 3\0"sv, "база данных SQLite"},
      {"PK\x03\x04"sv, "архив zip"},
      {"PK\x05\x06"sv, "архив zip"},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv, "составной документ OLE: книга Excel или документ Word"},
      {"\x1F\x8B"sv, "сжатый файл gzip"},
      {"%PDF-"sv, "документ PDF"},
  };
  for (const TMagic& magic : kMagics)
    if (head.starts_with(magic.Bytes)) return magic.Kind;
  if (head.find('\0') != std::string_view::npos) return "двоичные данные";
  return {};
}

// What the content of the file st (readable through fd, or -1) is that no
// log may empty; "" for text, an empty file and a stream (a terminal, a
// pipe, /dev/null).
std::string ContentKind(const struct stat& st, int fd) {
  if (S_ISBLK(st.st_mode)) return "блочное устройство";
  if (!S_ISREG(st.st_mode) || fd < 0) return {};
  char buffer[4096];
  ssize_t got = 0;
  do {
    got = ::pread(fd, buffer, sizeof buffer, 0);
  } while (got < 0 && errno == EINTR);
  return got > 0 ? NonTextKind(std::string_view(buffer, static_cast<size_t>(got))) : std::string();
}

// Whether fd, the file other now, is a descriptor handed to the process
// at its start and still on the file it was handed with.
bool IsHanded(int fd, const struct stat& other, const std::vector<THandedFile>& handed) {
  return std::any_of(handed.begin(), handed.end(), [&](const THandedFile& file) {
    return file.Fd == fd && file.Device == other.st_dev && file.Inode == other.st_ino;
  });
}

// The descriptors of this process with the file each is on, but for skip.
template <typename TVisit>
void ForEachDescriptor(int skip, TVisit visit) {
  DIR* folder = ::opendir("/proc/self/fd");
  if (folder == nullptr) return;
  while (const dirent* entry = ::readdir(folder)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd == skip || fd == ::dirfd(folder)) continue;
    struct stat other {};
    if (::fstat(static_cast<int>(fd), &other) == 0 && !visit(static_cast<int>(fd), other)) break;
  }
  ::closedir(folder);
}

// Whether this process holds the file st open on a descriptor other than
// logFd: the runtime's store or its journal, a file the configuration or
// the settings are read from, a pipe of its own, and a file its standard
// input, output or error was redirected from or to (read, or written with
// the console's lines). A device such as /dev/null may be held for any
// reason and is written to as it is; a terminal or a pipe on the standard
// streams is the console itself; a file handed at the start is whoever
// started the run's.
bool HeldOpen(const struct stat& st, int logFd, const std::vector<THandedFile>& handed) {
  if (S_ISCHR(st.st_mode)) return false;
  bool held = false;
  ForEachDescriptor(logFd, [&](int fd, const struct stat& other) {
    if (fd <= STDERR_FILENO && !S_ISREG(other.st_mode)) return true;
    if (IsHanded(fd, other, handed)) return true;
    held = SameFile(st, other);
    return !held;
  });
  return held;
}

}  // namespace

fs::path WhereMade(const std::string& path) {
  std::error_code error;
  fs::path made = fs::absolute(path, error);
  for (int hops = 0; hops < 40 && fs::is_symlink(made, error); ++hops) {
    const fs::path target = fs::read_symlink(made, error);
    if (error) break;
    made = target.is_absolute() ? target : made.parent_path() / target;
  }
  const fs::path resolved = fs::weakly_canonical(made, error);
  return error ? made.lexically_normal() : resolved;
}

bool SameFileOnDisk(const std::string& first, const std::string& second) {
  const bool firstExists = ExistsOnDisk(first);
  if (firstExists != ExistsOnDisk(second)) return false;
  if (firstExists) {
    std::error_code error;
    return fs::equivalent(first, second, error);
  }
  return WhereMade(first) == WhereMade(second);
}

void AddLogKeptFolder(std::vector<TLogKeptFile>& kept, const std::string& folder, const std::string& fileWhat,
                      const std::string& folderWhat) {
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code kind;
    if (!it->is_regular_file(kind)) continue;
    const std::string path = it->path().string();
    kept.push_back({path, fileWhat + " \"" + path + "\""});
  }
  kept.push_back({folder, folderWhat + " \"" + folder + "\"", true});
}

void AddLogKeptDataRoot(std::vector<TLogKeptFile>& kept, const std::string& dataRoot) {
  // The folders below a folder, links to folders too.
  const auto folders = [](const fs::path& parent) {
    std::vector<fs::path> found;
    std::error_code error;
    for (fs::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
      std::error_code kind;
      if (it->is_directory(kind)) found.push_back(it->path());
    }
    return found;
  };
  for (const fs::path& organisation : folders(dataRoot))
    for (const fs::path& period : folders(organisation))
      for (const fs::path& place : folders(period)) {
        std::error_code error;
        if (fs::is_regular_file(place / "data.xbrldb", error))
          AddLogKeptFolder(kept, place.string(), "файл места данных", "файл в папке места данных");
      }
  AddLogKeptFolder(kept, (fs::path(dataRoot) / "preferences").string(), "файл настроек", "файл в папке настроек");
}

namespace {
std::vector<THandedFile> handedFiles;
}  // namespace

void NoteHandedFiles() {
  handedFiles.clear();
  ForEachDescriptor(-1, [](int fd, const struct stat& st) {
    if (fd > STDERR_FILENO && S_ISREG(st.st_mode)) handedFiles.push_back({fd, st.st_dev, st.st_ino});
    return true;
  });
}

const std::vector<THandedFile>& HandedFiles() { return handedFiles; }

TLogGuard::TLogGuard(std::string logName, std::vector<TLogKeptFile> kept, std::vector<THandedFile> handed)
    : logName_(std::move(logName)), kept_(std::move(kept)), handed_(std::move(handed)) {}

std::string TLogGuard::Refusal(const std::string& what) const {
  return "ERROR В атрибуте \"logFilePath\" корневого элемента файла задания указан " + what +
         ": протокол не может быть записан в него";
}

std::string TLogGuard::FolderWhat(const fs::path& folder) const {
  for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
    for (const TLogKeptFile& file : kept_)
      if (file.Folder && SameFileOnDisk(at.string(), file.Path)) return file.What;
    if (at == at.parent_path()) break;
  }
  // A data place of a root the task does not name (a lock server's root on
  // this computer among them) is known by its store.
  struct stat st {};
  if (::stat((folder / "data.xbrldb").c_str(), &st) == 0 && S_ISREG(st.st_mode))
    return "файл в папке места данных \"" + folder.string() + "\"";
  return {};
}

std::string TLogGuard::FileWhat(int fd, const std::string& path) const {
  struct stat log {};
  if (fd >= 0 ? ::fstat(fd, &log) != 0 : ::stat(path.c_str(), &log) != 0) return {};
  if (HeldOpen(log, fd, handed_)) return "файл \"" + logName_ + "\", открытый самой программой";
  int reader = fd;
  // Only a regular file is opened to be read here: opening a device may
  // already do something.
  if (fd < 0 && S_ISREG(log.st_mode)) reader = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  const std::string kind = ContentKind(log, reader);
  if (reader >= 0 && reader != fd) ::close(reader);
  // Emptied as a log, such a file would be lost whatever it is.
  if (!kind.empty()) return "файл \"" + logName_ + "\", который не является текстовым (" + kind + ")";
  return {};
}

std::string TLogGuard::PathRefusal(const std::string& logFile) const {
  for (const TLogKeptFile& file : kept_)
    if (!file.Folder && SameFileOnDisk(logFile, file.Path)) return Refusal(file.What);
  std::string what = FolderWhat(WhereMade(logFile).parent_path());
  if (what.empty()) what = FileWhat(-1, logFile);
  return what.empty() ? std::string() : Refusal(what);
}

std::string TLogGuard::OpenedRefusal(int fd) const {
  struct stat log {};
  if (::fstat(fd, &log) != 0) return {};
  for (const TLogKeptFile& file : kept_) {
    struct stat st {};
    if (!file.Folder && ::stat(file.Path.c_str(), &st) == 0 && SameFile(log, st)) return Refusal(file.What);
  }
  std::string what;
  if (const std::string path = DescriptorPath(fd); !path.empty()) what = FolderWhat(fs::path(path).parent_path());
  if (what.empty()) what = FileWhat(fd, {});
  return what.empty() ? std::string() : Refusal(what);
}

std::string TLogGuard::FolderRefusal(int folderFd) const {
  const std::string path = DescriptorPath(folderFd);
  const std::string what = path.empty() ? std::string() : FolderWhat(path);
  return what.empty() ? std::string() : Refusal(what);
}

bool TLogGuard::Handed(int fd) const {
  struct stat log {};
  if (::fstat(fd, &log) != 0) return false;
  bool handed = false;
  ForEachDescriptor(fd, [&](int other, const struct stat& st) {
    handed = SameFile(log, st) && IsHanded(other, st, handed_);
    return !handed;
  });
  return handed;
}

}  // namespace tarq
