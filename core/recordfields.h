// Fixed-size fields and item counts of the runtime's record streams (facts,
// contexts, calculation items), read without trusting the peer: a record
// that breaks off or a count the stream cannot hold raises EFormatError.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "platform/endian.h"

namespace tarq {

class TStream;

// Reads exactly count bytes or raises EFormatError.
void ReadFieldBytes(TStream& stream, void* buffer, int64_t count);

// A little-endian integer or double field.
template <typename T>
T ReadFieldLE(TStream& stream) {
  static_assert(std::is_arithmetic_v<T> && (sizeof(T) == 1 || sizeof(T) == 4 || sizeof(T) == 8));
  uint8_t bytes[sizeof(T)];
  ReadFieldBytes(stream, bytes, sizeof(T));
  if constexpr (sizeof(T) == 1) {
    return static_cast<T>(bytes[0]);
  } else {
    using U = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
    const U bits = sizeof(T) == 4 ? static_cast<U>(GetLE32(bytes)) : static_cast<U>(GetLE64(bytes));
    T value;
    std::memcpy(&value, &bits, sizeof(T));
    return value;
  }
}

// Reads an int32 count of items that take at least minItemSize bytes each.
// Raises EFormatError when it is negative or more than the rest of the
// stream could hold, so a corrupt count can neither loop long nor make the
// reader reserve memory for items that are not there.
int32_t ReadItemCount(TStream& stream, int64_t minItemSize, const char* what);

}  // namespace tarq
