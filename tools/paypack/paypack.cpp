// tarqPaypack: appends the payload of a folder's files to a linked program.
// The build runs it on tarqReports after every link.
#include <cstdio>
#include <string>

#include "core/payloadwriter.h"
#include "platform/exceptions.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr,
                 "Usage: tarqPaypack <program> <folder id> <source folder>\n"
                 "Appends the files below <source folder> to <program> as its payload;\n"
                 "<folder id> is 32 letters and digits naming the folder they go to.\n");
    return 2;
  }
  try {
    tarq::AppendPayload(argv[1], argv[2], argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tarqPaypack: %s\n", e.what());
    return 1;
  }
  return 0;
}
