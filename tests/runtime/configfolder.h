// Test helpers for loading a product configuration: the demo folder of the
// source tree, and options that find a configuration in a given folder
// without looking at the process's own program file, payload or current
// directory.
#pragma once

#include <climits>
#include <cstdlib>
#include <string>

#include "runtime/structure.h"
#include "tests/core/scratchfolder.h"

namespace tarq::testing {

inline std::string DemoFolder() {
  char resolved[PATH_MAX];
  const std::string path = std::string(TARQ_TEST_DATA) + "/../../demo";
  return realpath(path.c_str(), resolved) != nullptr ? resolved : path;
}

// The configuration of folder, named as an absolute argument; the program
// file and the current folder are in scratch.
inline TStructureOptions ConfigurationOptions(const std::string& folder,
                                              const ScratchFolder& scratch) {
  TStructureOptions options;
  options.Arguments = {folder};
  options.PayloadFolder = "";
  options.CurrentFolder = scratch.Path();
  options.ProgramFile = scratch / "tarqReports";
  return options;
}

}  // namespace tarq::testing
