// tarqRtpack: packs the XBRL runtime library into a runtime container
// ("tarqXBRLRuntime_32", "tarqXBRLRuntime_64"), which the program unpacks
// into memory when the library itself is not beside it.
#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/exceptions.h"
#include "platform/streams.h"
#include "runtime/runtimecontainer.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr,
                 "Usage: tarqRtpack <library> <version> <container>\n"
                 "Writes <library> into the runtime container <container> under the\n"
                 "version text <version> (dotted numbers, such as 2.17).\n");
    return 2;
  }
  const std::string target = argv[3];
  const std::string partial = target + ".partial";
  try {
    {
      tarq::TFileStream library(argv[1], tarq::fmOpenRead | tarq::fmShareDenyWrite);
      tarq::TFileStream container(partial, tarq::fmCreate);
      tarq::WriteRuntimeContainer(library, argv[2], container);
    }
    // A program starting meanwhile finds the old container or the new one,
    // never half of one.
    if (std::rename(partial.c_str(), target.c_str()) != 0)
      throw tarq::EInOutError("Cannot replace " + target, errno);
  } catch (const std::exception& e) {
    std::remove(partial.c_str());
    std::fprintf(stderr, "tarqRtpack: %s\n", e.what());
    return 1;
  }
  return 0;
}
