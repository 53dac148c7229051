// The exported entry table of the runtime library. Nothing but these names
// leaves the library (exports.map), and no exception crosses them.
#include <unistd.h>

#include <cstring>
#include <string>

#include "core/comstreams.h"
#include "core/intern.h"
#include "xbrlruntime/core/runtimecore.h"
#include "xbrlruntime/entry/runtimeentry.h"

#define TARQ_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The first static object of the library, so the last to go when it is
// unloaded: the interned texts of the library's own copy of the core go with
// it, after every object that may still read them.
__attribute__((init_priority(101))) tarq::TInternTableOwner internTableOwner;

tarq::TRuntimeCore& Core() {
  static tarq::TRuntimeCore core;
  return core;
}

// Locks remember the process that took them: host and process id.
std::string Peer() {
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  return std::string(host) + "/" + std::to_string(::getpid());
}

// Copies text into a zero-terminated buffer of 1024 bytes, cut at a UTF-8
// character boundary.
void CopyToBuffer(const std::string& text, char* buffer) {
  if (buffer == nullptr) return;
  size_t size = std::min<size_t>(text.size(), 1023);
  if (size < text.size())
    while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) --size;
  std::memcpy(buffer, text.data(), size);
  buffer[size] = '\0';
}

}  // namespace

TARQ_EXPORT void process2(const char* command, TarqStream* request, TarqStream* answer,
                          int32_t /*reserved*/, const char* dataRoot, const char* backupFolder,
                          int32_t backupIntervalMinutes, TarqErrorCallback onError, void* user) {
  std::string error;
  try {
    tarq::TCallSettings settings;
    if (dataRoot != nullptr && dataRoot[0] == '/') settings.DataRoot = dataRoot;
    if (backupFolder != nullptr) settings.BackupFolder = backupFolder;
    settings.BackupInterval = backupIntervalMinutes;
    settings.Peer = Peer();
    tarq::TIStream in(request);
    tarq::TIStream out(answer);
    error = Core().Process(command != nullptr ? command : "", in, out, settings);
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "Ошибка XBRL-библиотеки";
  }
  // Called last, with nothing held: the callback may show a modal window
  // that lets other calls into the library run meanwhile.
  if (!error.empty() && onError != nullptr) onError(error.c_str(), user);
}

// Part of the entry table the system loads; it has never been called.
TARQ_EXPORT void process(void) {}

// To be called before the library is unloaded.
TARQ_EXPORT void shutdown(void) {
  try {
    Core().Shutdown();
  } catch (...) {
  }
}

// The taxis parser: formulas of the runtime's language over the texts of an
// open-axis item's cells. Called on the caller's thread, one parser per
// evaluation; no exception leaves an entry.
TARQ_EXPORT int32_t CreateTaxisParser(const char* formula, char* errorBuffer1024) {
  try {
    std::string error;
    const int32_t handle = Core().TaxisParsers().Create(formula != nullptr ? formula : "", error);
    CopyToBuffer(error, errorBuffer1024);
    return handle;
  } catch (const std::exception& e) {
    CopyToBuffer(e.what(), errorBuffer1024);
    return 0;
  }
}

TARQ_EXPORT void FreeTaxisParser(int32_t handle) {
  try {
    Core().TaxisParsers().Free(handle);
  } catch (...) {
  }
}

TARQ_EXPORT void ClearTaxisParser(int32_t handle) {
  try {
    Core().TaxisParsers().Clear(handle);
  } catch (...) {
  }
}

TARQ_EXPORT void AddTaxisParserConcept(int32_t handle, const char* conceptName,
                                       const char* value) {
  try {
    Core().TaxisParsers().AddConcept(handle, conceptName != nullptr ? conceptName : "",
                                     value != nullptr ? value : "");
  } catch (...) {
  }
}

TARQ_EXPORT void RunTaxisParser(int32_t handle, char* resultBuffer1024) {
  std::string result;
  try {
    result = Core().TaxisParsers().Run(handle);
  } catch (...) {
  }
  CopyToBuffer(result, resultBuffer1024);
}
