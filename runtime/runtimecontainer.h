// The runtime container: the XBRL runtime library as the system carries it
// ("tarqXBRLRuntime_32" for the library loaded into the process,
// "tarqXBRLRuntime_64" for the proxy's). Layout: a little-endian uint32
// length n, n bytes of version text ("2.17"), then the library image as a
// UCL block stream whose blocks unpack to at most 256 KiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/streams.h"

namespace tarq {

constexpr size_t kContainerBlockSize = 0x40000;
// The image is taken out of the container in reads of this size.
constexpr int64_t kContainerReadSize = 0x20000;
// Longer version texts are taken as a damaged header.
constexpr uint32_t kContainerMaxVersion = 64;

// Reads the header at the container's position and leaves the position at the
// image. Raises EFormatError for a header that is cut short or too long.
std::string ReadRuntimeContainerVersion(TStream& container);

// Unpacks the image that follows the header into target, reading 128 KiB at a
// time until a read comes back short, and returns the version. Raises
// EFormatError for a damaged header or block stream.
std::string UnpackRuntimeContainer(TStream& container, TStream& target);

// Writes the whole image (from its start) as a container with the version.
void WriteRuntimeContainer(TStream& image, const std::string& version, TStream& container);

}  // namespace tarq
