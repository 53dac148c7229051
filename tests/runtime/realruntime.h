// The XBRL runtime library of this build, for the tests that load it the way
// the program does, and its container packed once per test process.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "core/folders.h"
#include "platform/streams.h"
#include "runtime/runtimecontainer.h"
#include "runtime/runtimelib.h"

namespace tarq::testing {

inline constexpr char kRealRuntimeVersion[] = "9.9";

inline bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The library's path; empty when this build has no runtime target at all.
// A build that has the target but not the file is a fault of the build.
inline std::string RealRuntimeLibrary() {
  const std::string folder = std::string(TARQ_BINARY_DIR) + "/xbrlruntime";
  const std::string library = folder + "/tarqXBRLRuntime.so";
  if (Exists(library)) return library;
  if (Exists(folder + "/CMakeFiles/tarqXBRLRuntime.dir"))
    throw std::runtime_error("Build the target tarqXBRLRuntime before these tests: " + library);
  return {};
}

// Puts the library into the folder program (made when missing) and loads it
// the way a program in that folder would; LoadRuntime's error text.
inline std::string LoadRealRuntimeFrom(const std::string& program) {
  ForceDirs(program);
  std::filesystem::copy_file(RealRuntimeLibrary(), program + "/tarqXBRLRuntime.so",
                             std::filesystem::copy_options::overwrite_existing);
  TRuntimeLoadOptions load;
  load.ProgramFile = program + "/tarqReports";
  load.PayloadFolder = "";
  return LoadRuntime(load);
}

// The container of the library, version kRealRuntimeVersion.
inline const std::string& RealRuntimeContainer() {
  static const std::string bytes = [] {
    TFileStream library(RealRuntimeLibrary(), fmOpenRead);
    TMemoryStream container;
    WriteRuntimeContainer(library, kRealRuntimeVersion, container);
    return std::string(static_cast<const char*>(container.Memory()), container.Size());
  }();
  return bytes;
}

}  // namespace tarq::testing
