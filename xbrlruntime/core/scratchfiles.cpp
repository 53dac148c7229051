/*
 * Makes temporary files and folders from mkstemp and mkdtemp templates and removes them in
 * destructors unless they were handed off. The atomic write builds on these: it fills a scratch
 * file in the target's folder, fsyncs it, then renames it over the target. The creators of folders
 * and private files set owner-only modes explicitly rather than relying on the umask.
 */
#include "xbrlruntime/core/scratchfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/exceptions.h"
#include "platform/streams.h"

namespace tarq {

namespace fs = std::filesystem;

namespace {

std::string Template(const std::string& folder) {
  std::string base = folder;
  if (base.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    // An empty folder falls back to TMPDIR, then /tmp; an empty TMPDIR counts as unset.
    base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  }
  if (base.back() != '/') base += '/';
  // mkstemp and mkdtemp replace the six trailing X characters in place.
  return base + kScratchPrefix + "XXXXXX";
}

}  // namespace

TScratchFile::TScratchFile(const std::string& folder) {
  std::string name = Template(folder);
  // mkstemp writes the chosen name into its argument, so a mutable null-terminated copy is needed.
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  const int fd = ::mkstemp(buffer.data());
  if (fd < 0) throw EInOutError("Не удается создать временный файл в \"" + folder + "\"", errno);
  ::close(fd);
  // Only the name is kept; the descriptor is already closed, and the file is reopened by name
  // later.
  path_ = buffer.data();
}

TScratchFile::~TScratchFile() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

void TScratchFile::MoveTo(const std::string& target) {
  if (::rename(path_.c_str(), target.c_str()) != 0)
    throw EInOutError("Не удается записать файл \"" + target + "\"", errno);
  // Cleared so the destructor does not unlink the file now sitting at target.
  path_.clear();
}

TScratchFolder::TScratchFolder(const std::string& parent) {
  std::string name = Template(parent);
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr)
    throw EInOutError("Не удается создать временную папку в \"" + parent + "\"", errno);
  path_ = buffer.data();
}

TScratchFolder::~TScratchFolder() {
  std::error_code error;
  // The error_code overload keeps the destructor from throwing.
  fs::remove_all(path_, error);
}

void SyncFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw EInOutError("Не удается открыть файл \"" + path + "\"", errno);
  const int result = ::fsync(fd);
  // errno is saved before close can change it.
  const int error = errno;
  ::close(fd);
  if (result != 0) throw EInOutError("Не удается записать файл \"" + path + "\"", error);
}

void WriteFileAtomically(const std::string& target, TStream& source) {
  WriteFileAtomically(target, [&source](TStream& file) {
    source.SetPosition(0);
    file.CopyFrom(source, 0);
  });
}

void WriteFileAtomically(const std::string& target, const std::function<void(TStream&)>& write) {
  // The scratch file goes in target's own folder so that rename stays on one file system.
  const std::string folder = fs::path(target).parent_path().string();
  MakePrivateFolders(folder);
  TScratchFile scratch(folder);
  // The file takes the place of target, so it keeps target's mode.
  struct stat info;
  // An existing target's permission bits, for example 0644, carry over; a new target gets 0600.
  const mode_t mode = ::stat(target.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0600;
  ::chmod(scratch.Path().c_str(), mode);
  {
    // The stream is closed at the end of this block, before fsync and rename.
    TFileStream file(scratch.Path(), fmOpenWrite);
    write(file);
  }
  SyncFile(scratch.Path());
  // If write or SyncFile raises, scratch's destructor unlinks the file and target stays untouched.
  scratch.MoveTo(target);
}

void MakePrivateFolders(const std::string& folder) {
  std::error_code error;
  // Recursion stops at an existing directory or at an empty parent path, the top of a relative
  // path.
  if (folder.empty() || fs::is_directory(folder, error)) return;
  MakePrivateFolders(fs::path(folder).parent_path().string());
  if (::mkdir(folder.c_str(), 0700) != 0) {
    const int code = errno;
    // Another process may have made it meanwhile.
    if (code != EEXIST || !fs::is_directory(folder, error))
      throw EInOutError("Не удается создать папку \"" + folder + "\"", code);
  }
}

std::unique_ptr<TStream> CreatePrivateFile(const std::string& fileName) {
  // The 0600 given to open applies only when the file is created; an existing file keeps its mode
  // until the fchmod below.
  const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw EInOutError("Не удается создать файл \"" + fileName + "\"", errno);
  auto file = std::make_unique<THandleStream>(fd, true);
  // An older file of that name may have been open to others.
  if (::fchmod(fd, 0600) != 0)
    throw EInOutError("Не удается создать файл \"" + fileName + "\"", errno);
  return file;
}

}  // namespace tarq
