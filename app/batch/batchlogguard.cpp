#include "app/batch/batchlogguard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string_view>

namespace tarq {

namespace fs = std::filesystem;

namespace {

// Where a path that does not exist yet would be made: a symbolic link that
// leads nowhere yet is followed to the file opening it would create.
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

bool ExistsOnDisk(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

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

std::string NonTextContent(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return {};
  char buffer[4096];
  ssize_t got = 0;
  do {
    got = ::read(fd, buffer, sizeof buffer);
  } while (got < 0 && errno == EINTR);
  ::close(fd);
  if (got <= 0) return {};
  const std::string_view head(buffer, static_cast<size_t>(got));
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

std::string LogFileRefusal(const std::string& logFile, const std::string& logName,
                           const std::vector<TLogKeptFile>& kept) {
  const std::string head = "ERROR В атрибуте \"logFilePath\" корневого элемента файла задания указан ";
  const std::string tail = ": протокол не может быть записан в него";
  const fs::path logFolder = WhereMade(logFile).parent_path();
  for (const TLogKeptFile& file : kept)
    if (file.Folder ? logFolder == WhereMade(file.Path) : SameFileOnDisk(logFile, file.Path))
      return head + file.What + tail;
  // Emptied as a log, such a file would be lost whatever it is.
  if (const std::string kind = NonTextContent(logFile); !kind.empty())
    return head + "файл \"" + logName + "\", который не является текстовым (" + kind + ")" + tail;
  return {};
}

}  // namespace tarq
