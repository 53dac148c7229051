#include "runtime/filecopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/folders.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "platform/sysutils.h"
#include "runtime/netfolders.h"

namespace tarq {
namespace {

constexpr int kBlockSize = 8192;
constexpr int kTempAttempts = 100;

std::string NativeName(const std::string& name) {
  std::string native = NetworkFolderLocalPath(name);
  if (native.empty()) throw EInOutError("Network folder not connected: \"" + name + "\"", ENOENT);
  std::replace(native.begin(), native.end(), '\\', '/');
  return native;
}

// The target as the copy will replace it: a folder or a file this process may
// not write is refused as creating it would be. Returns its mode when it
// exists, so that the copy keeps it.
bool ExistingTargetMode(const std::string& target, mode_t& mode) {
  struct stat st;
  if (::stat(target.c_str(), &st) != 0) return false;
  const std::string what = "Cannot create file \"" + target + "\"";
  if (S_ISDIR(st.st_mode)) throw EInOutError(what, EISDIR);
  if (::access(target.c_str(), W_OK) != 0) throw EInOutError(what, errno);
  mode = st.st_mode & 07777;
  return true;
}

// A new file beside target, opened for writing; its name goes to tempName.
int CreateTemp(const std::string& target, std::string& tempName) {
  const std::string folder = ExtractFilePath(target);
  const std::string base = std::string(".").append(ExtractFileName(target)) + ".";
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    tempName = folder + base + IntToStr(getpid()) + "-" + IntToStr(attempt) + ".tmp";
    const int fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  throw EInOutError("Cannot create file \"" + target + "\"", errno);
}

}  // namespace

bool CopyFileWithFolders(const std::string& source, const std::string& target) {
  const std::string from = NativeName(source);
  const std::string to = NativeName(target);
  ForceFolders(ExtractFilePath(to));

  TFileStream input(from, fmOpenRead);
  mode_t mode = 0;
  const bool replacing = ExistingTargetMode(to, mode);
  std::string tempName;
  THandleStream output(CreateTemp(to, tempName), true);
  try {
    char buffer[kBlockSize];
    for (;;) {
      const int64_t n = input.Read(buffer, sizeof buffer);
      if (n <= 0) break;
      output.WriteBuffer(buffer, n);
    }
    if (replacing && ::fchmod(output.Handle(), mode) != 0)
      throw EInOutError("Cannot create file \"" + to + "\"", errno);
    if (::fsync(output.Handle()) != 0) throw EInOutError("Cannot write file \"" + to + "\"", errno);
    if (::rename(tempName.c_str(), to.c_str()) != 0)
      throw EInOutError("Cannot create file \"" + to + "\"", errno);
  } catch (...) {
    ::unlink(tempName.c_str());
    throw;
  }
  return true;
}

}  // namespace tarq
