/*
 * Loads the XBRL runtime library into the process once and unloads it. LoadRuntime first looks for
 * the plain library file in the program's folder. Failing that, it looks for a runtime container
 * in the program folder and then in the configuration folder, which counts only when it lies
 * within the program or payload folder. The container's image is unpacked into an anonymous memory
 * file and opened from there. Either way OpenModule fills the shared RuntimeLib entries, and
 * UnloadRuntime calls shutdown before closing the module.
 */
#include "runtime/runtimelib.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "core/payload.h"
#include "core/programfile.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "platform/sysutils.h"
#include "runtime/runtimecontainer.h"

namespace tarq {

namespace {

std::string Canonical(const std::string& path) {
  if (path.empty()) return {};
  std::error_code error;
  std::filesystem::path result = std::filesystem::weakly_canonical(path, error);
  if (error) return {};
  std::string text = result.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Whether folder is base or lies below it, once links are followed.
bool IsWithin(const std::string& folder, const std::string& base) {
  const std::string f = Canonical(folder);
  const std::string b = Canonical(base);
  if (f.empty() || b.empty()) return false;
  // The added "/" keeps "/opt/app2" from counting as within "/opt/app".
  return f == b || f.starts_with(b == "/" ? b : b + "/");
}

template <typename T>
T Entry(void* module, const char* name) {
  return reinterpret_cast<T>(::dlsym(module, name));
}

std::string DlError() {
  const char* text = ::dlerror();
  return text != nullptr ? text : "";
}

// Opens the module and takes its entries; without process2 it is no runtime.
std::string OpenModule(const std::string& path, TRuntimeLib& lib) {
  // RTLD_NOW resolves every symbol at load time, so an unresolved dependency fails here rather
  // than in a later call.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) return DlError();
  lib.Module = module;
  lib.process = Entry<TarqProcessEntry>(module, "process");
  lib.process2 = Entry<TarqProcess2Entry>(module, "process2");
  lib.CreateTaxisParser = Entry<TarqCreateTaxisParserEntry>(module, "CreateTaxisParser");
  lib.FreeTaxisParser = Entry<TarqFreeTaxisParserEntry>(module, "FreeTaxisParser");
  lib.ClearTaxisParser = Entry<TarqClearTaxisParserEntry>(module, "ClearTaxisParser");
  lib.AddTaxisParserConcept =
      Entry<TarqAddTaxisParserConceptEntry>(module, "AddTaxisParserConcept");
  lib.RunTaxisParser = Entry<TarqRunTaxisParserEntry>(module, "RunTaxisParser");
  lib.shutdown = Entry<TarqShutdownEntry>(module, "shutdown");
  // Entries other than process2 may be missing and stay null.
  if (lib.process2 == nullptr) {
    ::dlclose(module);
    // The entries taken so far are cleared so no pointer into the closed module survives.
    lib = TRuntimeLib();
    return "no process2 entry";
  }
  return {};
}

// The image goes straight into an anonymous memory file, which the loader
// maps through its /proc path; the mapping outlives the descriptor.
std::string OpenContainer(const std::string& containerFile, TRuntimeLib& lib) {
  std::string version;
  const int fd = ::memfd_create("tarqXBRLRuntime", MFD_CLOEXEC);
  if (fd < 0) return SysErrorMessage(errno);
  THandleStream image(fd, true);
  try {
    TFileStream container(containerFile, fmOpenRead | fmShareDenyWrite);
    version = UnpackRuntimeContainer(container, image);
  } catch (const Exception& e) {
    // Returns before any module is opened, leaving lib untouched.
    return e.Message();
  }
  std::string error = OpenModule("/proc/self/fd/" + std::to_string(fd), lib);
  if (error.empty()) {
    lib.LoadedByPlatform = false;
    lib.Version = version;
  }
  return error;
}

}  // namespace

TRuntimeLib& RuntimeLib() {
  static TRuntimeLib lib;
  return lib;
}

// A separate instance that neither LoadRuntime nor UnloadRuntime touches.
TRuntimeLib& RuntimeProxyLib() {
  static TRuntimeLib lib;
  return lib;
}

std::string LoadRuntime(const TRuntimeLoadOptions& options) {
  TRuntimeLib& lib = RuntimeLib();
  // When a module is already loaded, the call succeeds without doing anything.
  if (lib.Module != nullptr) return {};

  const std::string programFile =
      options.ProgramFile.empty() ? ProgramFileName() : options.ProgramFile;
  const std::string programFolder = programFile.empty() ? "" : ExtractFilePath(programFile);
  const std::string payloadFolder =
      options.PayloadFolder ? *options.PayloadFolder : PayloadFolder();

  if (!programFolder.empty()) {
    const std::string library = programFolder + kRuntimeLibraryName;
    if (IsRegularFile(library)) {
      const std::string error = OpenModule(library, lib);
      // A library file that exists but fails to open ends the search; no container is tried.
      if (!error.empty()) return "Не удалось загрузить XBRL-библиотеку " + library + ": " + error;
      lib.LoadedByPlatform = true;
      return {};
    }
  }

  std::vector<std::string> folders;
  if (!programFolder.empty()) folders.push_back(programFolder);
  // The configuration folder is searched only after the program folder, and only when, once links
  // are followed, it lies inside the program or payload folder.
  if (!options.ConfigFolder.empty() &&
      ((!programFolder.empty() && IsWithin(options.ConfigFolder, programFolder)) ||
       (!payloadFolder.empty() && IsWithin(options.ConfigFolder, payloadFolder)))) {
    folders.push_back(IncludeTrailingPathDelimiter(options.ConfigFolder));
  }
  for (const std::string& folder : folders) {
    const std::string container = folder + kRuntimeContainer32;
    if (!IsRegularFile(container)) continue;
    const std::string error = OpenContainer(container, lib);
    if (!error.empty()) return "Не удалось загрузить XBRL-библиотеку " + container + ": " + error;
    // The first container found decides the result: its failure is returned and later folders are
    // not tried.
    return {};
  }
  return "XBRL-библиотека не найдена в папке программы";
}

void UnloadRuntime() {
  TRuntimeLib& lib = RuntimeLib();
  if (lib.Module == nullptr) return;
  // shutdown runs while the module is still mapped.
  if (lib.shutdown != nullptr) lib.shutdown();
  ::dlclose(lib.Module);
  lib = TRuntimeLib();
}

}  // namespace tarq
