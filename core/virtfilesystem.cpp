/*
 * Keeps the process's single TVirtFileSystem in a file-local unique_ptr, and gives the base
 * class's answers from the disk through stat. CreateVirtFileSystem makes the object only when none
 * exists and FreeVirtFileSystem destroys it. VirtFileSystem throws until an object is present, and
 * ReplaceVirtFileSystem swaps in another object and returns the old one, which may be null.
 */
#include "core/virtfilesystem.h"

#include <sys/stat.h>

#include "core/dostime.h"
#include "platform/exceptions.h"

namespace tarq {
namespace {

std::unique_ptr<TVirtFileSystem> currentFileSystem;

}  // namespace

int32_t TVirtFileSystem::FileAge(const std::string& fileName) {
  struct stat st {};
  // A folder is reported like a failed stat, as missing.
  if (stat(fileName.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  // Only whole seconds of the write time are used; an empty result means the time has no DOS form.
  const auto packed = UnixTimeToDosDateTime(st.st_mtim.tv_sec);
  return packed ? static_cast<int32_t>(*packed) : -1;
}

bool TVirtFileSystem::FileExists(const std::string& fileName) {
  struct stat st {};
  return stat(fileName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool TVirtFileSystem::DirectoryExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::unique_ptr<TStream> TVirtFileSystem::OpenRead(const std::string& fileName) {
  return std::make_unique<TFileStream>(fileName, fmOpenRead | fmShareDenyWrite);
}

void CreateVirtFileSystem() {
  // A second call keeps the current object, so one put in by ReplaceVirtFileSystem is not
  // overwritten.
  if (!currentFileSystem) currentFileSystem = std::make_unique<TVirtFileSystem>();
}

void FreeVirtFileSystem() { currentFileSystem.reset(); }

TVirtFileSystem& VirtFileSystem() {
  if (!currentFileSystem) throw Exception("The file system object is not created");
  return *currentFileSystem;
}

std::unique_ptr<TVirtFileSystem> ReplaceVirtFileSystem(std::unique_ptr<TVirtFileSystem> fs) {
  // After the swap fs holds the previous object, null when none was made, and the caller owns it.
  std::swap(currentFileSystem, fs);
  return fs;
}

}  // namespace tarq
