// What the fuzz targets share: the input as a stream, and a private scratch
// folder for readers that only take files. Every target is one
// LLVMFuzzerTestOneInput; libFuzzer drives it in fuzz builds and
// replaymain.cpp feeds it the corpus in test builds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace tarq::fuzz {

inline std::string_view Text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The input at position 0 of a memory stream.
void Fill(TMemoryStream& stream, const uint8_t* data, size_t size);

// The bytes of a memory stream.
std::string Bytes(TMemoryStream& stream);

// Splits off the first byte as a selector between the reader's entries
// (0 for an empty input).
inline uint8_t TakeSelector(const uint8_t*& data, size_t& size) {
  if (size == 0) return 0;
  --size;
  return *data++;
}

// An input of two parts joined by "\x01": the first, and the second when
// the mark is there.
struct TSplitInput {
  std::string_view First;
  std::optional<std::string_view> Second;
};

inline TSplitInput SplitAtMark(std::string_view input) {
  const size_t mark = input.find('\x01');
  if (mark == std::string_view::npos) return {input, std::nullopt};
  return {input.substr(0, mark), input.substr(mark + 1)};
}

// A folder of this process's own below $TMPDIR (else /tmp), made at the first
// call and removed when the process ends.
const std::string& ScratchFolder();

// Empties the scratch folder, so that each input starts from nothing.
void ClearScratch();

// Writes bytes as a file below the scratch folder and returns its path.
std::string WriteScratchFile(const std::string& name, std::string_view bytes);

}  // namespace tarq::fuzz
