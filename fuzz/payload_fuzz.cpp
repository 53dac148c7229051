// The payload a program file carries after its image: the folder id and the
// packed file records, unpacked into a scratch folder.
#include <string>

#include "core/payload.h"
#include "core/payloadformat.h"
#include "fuzz/fuzzinput.h"
#include "platform/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarq;
  fuzz::ClearScratch();
  TPayloadOptions options;
  options.ProgramFile = fuzz::WriteScratchFile(
      "program", "\x7f" "ELF image" + PayloadMarker() + std::string(fuzz::Text(data, size)));
  options.BaseFolder = fuzz::ScratchFolder() + "/base";
  options.TickMs = [] { return uint64_t{0}; };
  TPayloadExtraction extraction;
  try {
    extraction.Unpack(options);
  } catch (const Exception&) {
  }
  extraction.Finish();
  return 0;
}
