/*
 * Reads and writes runtime containers. WriteRuntimeContainer emits the length-prefixed version
 * text and then the image through a UCL packer. UnpackRuntimeContainer reads that header back with
 * ReadRuntimeContainerVersion and then drains the decompression stream into the target.
 */
#include "runtime/runtimecontainer.h"

#include <vector>

#include "core/uclstream.h"
#include "platform/endian.h"
#include "platform/exceptions.h"

namespace tarq {

namespace {

// Level 5 packs the runtime nearly as small as level 8, in a tenth of the time.
constexpr int kContainerPackLevel = 5;

}  // namespace

std::string ReadRuntimeContainerVersion(TStream& container) {
  try {
    uint8_t head[4];
    // A short read raises EStreamError, which is turned into EFormatError below.
    container.ReadBuffer(head, 4);
    // Example: version "2.17" is stored as bytes 04 00 00 00 followed by "2.17"; a length above 64
    // means a damaged header.
    const uint32_t length = GetLE32(head);
    if (length > kContainerMaxVersion)
      throw EFormatError("The runtime container has a damaged header");
    std::string version(length, '\0');
    container.ReadBuffer(version.data(), length);
    return version;
  } catch (const EStreamError&) {
    throw EFormatError("The runtime container ends inside its header");
  }
}

std::string UnpackRuntimeContainer(TStream& container, TStream& target) {
  std::string version = ReadRuntimeContainerVersion(container);
  TUclDecompressionStream unpacker(container, kContainerBlockSize);
  std::vector<uint8_t> buffer(kContainerReadSize);
  for (;;) {
    const int64_t n = unpacker.Read(buffer.data(), kContainerReadSize);
    if (n > 0) target.WriteBuffer(buffer.data(), n);
    // A read shorter than requested marks the end, including an empty image whose first read
    // returns nothing.
    if (n < kContainerReadSize) break;
  }
  return version;
}

void WriteRuntimeContainer(TStream& image, const std::string& version, TStream& container) {
  if (version.size() > kContainerMaxVersion)
    throw EFormatError("The version text of a runtime container is too long");
  uint8_t head[4];
  PutLE32(head, static_cast<uint32_t>(version.size()));
  container.WriteBuffer(head, 4);
  container.WriteBuffer(version.data(), static_cast<int64_t>(version.size()));
  TUclCompressionStream packer(container, kContainerPackLevel, kContainerBlockSize,
                               kContainerBlockSize);
  // Rewound so the whole image is packed, wherever its position was.
  image.SetPosition(0);
  std::vector<uint8_t> buffer(kContainerBlockSize);
  for (int64_t n; (n = image.Read(buffer.data(), kContainerBlockSize)) > 0;)
    packer.WriteBuffer(buffer.data(), n);
  // Flush writes out the last, partly filled block.
  packer.Flush();
}

}  // namespace tarq
