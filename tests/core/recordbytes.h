// Building and reading the bytes of runtime records in tests: fields spelled
// out the way the records lay them down, little-endian.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/endian.h"
#include "platform/streams.h"

namespace tarq::testing_records {

inline std::string Bytes(TMemoryStream& stream) {
  return std::string(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

inline std::string Int32(int32_t value) {
  std::string field(4, '\0');
  PutLE32(field.data(), static_cast<uint32_t>(value));
  return field;
}

inline std::string Double(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  std::string field(8, '\0');
  PutLE64(field.data(), bits);
  return field;
}

// A text field: int32 byte length and the UTF-8 bytes.
inline std::string Text(const std::string& utf8) {
  return Int32(static_cast<int32_t>(utf8.size())) + utf8;
}

// A memory stream holding bytes, positioned at its start.
inline std::unique_ptr<TMemoryStream> StreamOf(const std::string& bytes) {
  auto stream = std::make_unique<TMemoryStream>();
  stream->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream->SetPosition(0);
  return stream;
}

}  // namespace tarq::testing_records
