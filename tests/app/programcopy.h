// The program as the build made it, copied into a folder of a test's own
// with the runtime library beside it and without any payload a build may
// have appended: it runs on the configuration folder it is given, or on a
// payload the test appends.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/payload.h"
#include "core/payloadformat.h"
#include "tests/runtime/realruntime.h"

namespace tarq::testing {

// The copy's path: folder/tarqReports (folder made when missing).
inline std::string CopyProgram(const std::string& program, const std::string& folder) {
  std::filesystem::create_directories(folder);
  const std::string copy = folder + "/tarqReports";
  std::ifstream in(program, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::string text = bytes.str();
  const int fd = ::open(program.c_str(), O_RDONLY);
  const int64_t afterMarker = fd >= 0 ? FindPayloadMarker(fd) : 0;
  if (fd >= 0) ::close(fd);
  if (afterMarker > 0) text.resize(static_cast<size_t>(afterMarker) - kPayloadMarkerSize);
  std::ofstream(copy, std::ios::binary) << text;
  ::chmod(copy.c_str(), 0755);
  std::filesystem::copy_file(RealRuntimeLibrary(), folder + "/tarqXBRLRuntime.so",
                             std::filesystem::copy_options::overwrite_existing);
  return copy;
}

}  // namespace tarq::testing
