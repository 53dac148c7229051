// The XBRL runtime library loaded into the process, and the table of its
// entry points. The library sits beside the program as tarqXBRLRuntime.so, or
// comes packed in the container "tarqXBRLRuntime_32" beside the program or in
// the configuration folder; a container is unpacked into an anonymous memory
// file and loaded from there, never through a file on disk.
//
// Runtime code is only ever loaded from the program's folder or the payload
// folder: a configuration folder elsewhere (the current directory, a folder
// named on the command line) is not searched.
#pragma once

#include <optional>
#include <string>

#include "xbrlruntime/entry/runtimeentry.h"

namespace tarq {

constexpr char kRuntimeLibraryName[] = "tarqXBRLRuntime.so";
constexpr char kRuntimeContainer32[] = "tarqXBRLRuntime_32";
constexpr char kRuntimeContainer64[] = "tarqXBRLRuntime_64";

// A loaded runtime: the module and its entries, each null until found.
struct TRuntimeLib {
  void* Module = nullptr;
  // Loaded from its file (true) or from a container through memory (false).
  bool LoadedByPlatform = false;
  std::string Version;  // the container's version text; empty for the file
  TarqProcessEntry process = nullptr;
  TarqProcess2Entry process2 = nullptr;
  TarqCreateTaxisParserEntry CreateTaxisParser = nullptr;
  TarqFreeTaxisParserEntry FreeTaxisParser = nullptr;
  TarqClearTaxisParserEntry ClearTaxisParser = nullptr;
  TarqAddTaxisParserConceptEntry AddTaxisParserConcept = nullptr;
  TarqRunTaxisParserEntry RunTaxisParser = nullptr;
  // Ends the runtime's own work (jobs, open files) before the module goes.
  TarqShutdownEntry shutdown = nullptr;
};

// The process's in-process runtime. Filled at the runtime layer's start and
// emptied at its end, while no command runs; tests may fill it themselves.
TRuntimeLib& RuntimeLib();
// The same table for the 64-bit proxy; its entries are the proxy transport's
// stubs, and process2 stays null while the proxy is not installed.
TRuntimeLib& RuntimeProxyLib();

struct TRuntimeLoadOptions {
  // The configuration folder; searched for the container only when it lies
  // inside the program's folder or the payload folder.
  std::string ConfigFolder;
  // Empty: ProgramFileName().
  std::string ProgramFile;
  // Unset: PayloadFolder().
  std::optional<std::string> PayloadFolder;
};

// Fills RuntimeLib() unless a module is loaded already. Returns "" when the
// runtime is loaded; otherwise why not (nothing found, a damaged container, a
// library the system cannot load or without process2), and the table stays
// empty.
std::string LoadRuntime(const TRuntimeLoadOptions& options = {});

// Lets the runtime end its work, unloads it and empties RuntimeLib().
void UnloadRuntime();

}  // namespace tarq
