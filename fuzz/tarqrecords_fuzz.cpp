// Tagged records as the runtime, the proxy and the lock server answer, plain
// or packed in UCL blocks: each item is read by the typed read its tag calls
// for, or (by the selector) in a fixed order of typed reads, as a client that
// expects a layout would.
#include <string>

#include "core/tarqrecords.h"
#include "core/uclstream.h"
#include "fuzz/fuzzinput.h"
#include "platform/exceptions.h"
#include "platform/stringlist.h"

namespace tarq {
namespace {

void ReadItem(TtarqReader& reader, uint8_t tag) {
  switch (tag) {
    case tagEnd: reader.ReadEnd(); break;
    case tagString: reader.ReadString(); break;
    case tagInteger: reader.ReadInteger(); break;
    case tagDate: reader.ReadDate(); break;
    case tagBoolean: reader.ReadBoolean(); break;
    case tagStrings: {
      TStringList strings;
      reader.ReadStrings(strings);
      break;
    }
    case tagStream: {
      TMemoryStream target;
      reader.ReadStream(target);
      break;
    }
    default: reader.ReadError(); break;
  }
}

}  // namespace
}  // namespace tarq

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarq;
  const uint8_t selector = fuzz::TakeSelector(data, size);
  TMemoryStream input;
  fuzz::Fill(input, data, size);
  // The block size packed command bodies use.
  TUclDecompressionStream unpacked(input, 2 * 0x8000);
  const bool packed = (selector & 0x40) != 0;
  TtarqReader reader(packed ? static_cast<TStream&>(unpacked) : input);
  try {
    // Every item takes at least its tag byte, so the input bounds the count.
    for (size_t i = 0; i <= size; ++i) {
      if (!packed && input.Position() >= input.Size()) break;
      // A client reading the layout it expects, whatever the peer sent.
      ReadItem(reader, (selector & 0x80) != 0 ? static_cast<uint8_t>((selector + i) % 9)
                                              : reader.PeekTag());
    }
  } catch (const Exception&) {
  }
  return 0;
}
