// Entry of the tarqReports program. Until the application shell exists it
// unpacks its payload, answers --version and --help, and says what is missing.
#include <cstdio>
#include <cstring>
#include <exception>

#include "core/payload.h"
#include "core/showfile.h"
#include "core/virtfilesystem.h"
#include "grid/dictionary.h"
#include "platform/xmlpush.h"

namespace {

int PrintUsage() {
  std::printf(
      "Usage: tarqReports [--version] [--help]\n"
      "  --version  print the program's version\n"
      "  --help     print this text\n"
      "The report editor itself is not built yet; see README.md.\n");
  return 0;
}

// Brings up the process-wide pieces in start-up order and takes them down in
// reverse, also when the body raises.
int RunProgram() {
  tarq::UnpackPayload();
  tarq::InitXml();
  tarq::CreateVirtFileSystem();
  // Before any form: dictionary components register as they load.
  tarq::CreateDictionaryRegistry();
  std::fprintf(stderr,
               "tarqReports: the report editor is not built yet; "
               "only --version and --help are answered.\n");
  tarq::TDeleteFileThread::StopAll();
  tarq::FreeDictionaryRegistry();
  tarq::FreeVirtFileSystem();
  tarq::FinalizePayload();
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("tarqReports %s\n", TARQ_VERSION);
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0) return PrintUsage();
  }
  try {
    return RunProgram();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tarqReports: %s\n", e.what());
    return 2;
  }
}
