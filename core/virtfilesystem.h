// The one process-wide object through which the configuration asks about its
// files, so that a later layer can answer from somewhere other than the disk.
// The base answers from the disk.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/streams.h"

namespace tarq {

class TVirtFileSystem {
 public:
  TVirtFileSystem() = default;
  TVirtFileSystem(const TVirtFileSystem&) = delete;
  TVirtFileSystem& operator=(const TVirtFileSystem&) = delete;
  virtual ~TVirtFileSystem() = default;

  // The packed DOS date and time of the last write, -1 when the file is
  // missing (or its time has no DOS form).
  virtual int32_t FileAge(const std::string& fileName);
  // True for a file that is not a folder.
  virtual bool FileExists(const std::string& fileName);
  virtual bool DirectoryExists(const std::string& path);
  // A file stream opened for reading, shared with other readers; raises
  // EInOutError when the file cannot be opened.
  virtual std::unique_ptr<TStream> OpenRead(const std::string& fileName);
};

// Made by the core's start-up and freed at its end.
void CreateVirtFileSystem();
void FreeVirtFileSystem();
// The current object; CreateVirtFileSystem must have run.
TVirtFileSystem& VirtFileSystem();
// Puts another object in place (tests, later layers); returns the old one.
std::unique_ptr<TVirtFileSystem> ReplaceVirtFileSystem(std::unique_ptr<TVirtFileSystem> fs);

}  // namespace tarq
