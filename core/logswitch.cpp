/*
 * Decides whether logging is on and owns the one open log stream. The marker and the log file are
 * each looked for first beside the program file, then in the per-user data folder, with the
 * program's file name and their own extension. The stream lives in a file-level unique_ptr, so
 * OpenLogFile replaces it and CloseLogFile releases it.
 */
#include "core/logswitch.h"

#include <sys/stat.h>

#include <memory>

#include "core/appfolders.h"
#include "core/programfile.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "platform/sysutils.h"

namespace tarq {
namespace {

constexpr const char* kMarkerExt = ".logging";
constexpr const char* kLogExt = ".plog";
constexpr const char* kUserSubFolder = "morvanel";

std::unique_ptr<TFileStream> logStream;

std::string BesideProgram(const std::string& ext) {
  const std::string program = ProgramFileName();
  // An empty program name gives an empty path, which IsFile treats as absent.
  return program.empty() ? "" : ChangeFileExt(program, ext);
}

std::string InUserFolder(const std::string& ext) {
  const std::string program = ProgramFileName();
  if (program.empty()) return "";
  return GetLocalAppDataFolder(kUserSubFolder) + PathDelim +
         ChangeFileExt(ExtractFileName(program), ext);
}

bool IsFile(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace

bool LoggingEnabled() {
  if (IsFile(BesideProgram(kMarkerExt))) return true;
  // Only EInOutError is caught, from finding the per-user folder.
  try {
    return IsFile(InUserFolder(kMarkerExt));
  } catch (const EInOutError&) {
    return false;  // no per-user folder, so no marker in it
  }
}

void OpenLogFile() {
  CloseLogFile();
  const std::string beside = BesideProgram(kLogExt);
  if (beside.empty()) throw EInOutError("Cannot tell the program's own file name");
  try {
    // fmCreate empties an existing log.
    logStream = std::make_unique<TFileStream>(beside, fmCreate);
    return;
  } catch (const EInOutError&) {
    // Not writable beside the program (or held by another instance): fall
    // back to the user's own folder below.
  }
  // Not caught: failing here too reaches the caller.
  logStream = std::make_unique<TFileStream>(InUserFolder(kLogExt), fmCreate);
}

TStream* LogStream() { return logStream.get(); }

void CloseLogFile() { logStream.reset(); }

}  // namespace tarq
