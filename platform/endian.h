// Little-endian integers and floats in byte buffers and streams, the layout of
// every binary format the system reads and writes.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "platform/streams.h"

namespace tarq {

// Stores v low byte first, so 0x1234 becomes the bytes 34 12 at p; each byte is written on its
// own, so p needs no alignment.
inline void PutLE16(void* p, uint16_t v) {
  auto* b = static_cast<uint8_t*>(p);
  b[0] = static_cast<uint8_t>(v);
  b[1] = static_cast<uint8_t>(v >> 8);
}

inline void PutLE32(void* p, uint32_t v) {
  auto* b = static_cast<uint8_t*>(p);
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void PutLE64(void* p, uint64_t v) {
  auto* b = static_cast<uint8_t*>(p);
  for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline uint16_t GetLE16(const void* p) {
  auto* b = static_cast<const uint8_t*>(p);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

// Builds the value from the highest byte down, so the bytes 78 56 34 12 give 0x12345678 whatever
// the host's byte order.
inline uint32_t GetLE32(const void* p) {
  auto* b = static_cast<const uint8_t*>(p);
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | b[i];
  return v;
}

inline uint64_t GetLE64(const void* p) {
  auto* b = static_cast<const uint8_t*>(p);
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | b[i];
  return v;
}

namespace endian_detail {

// The unsigned integer as wide as T. WriteLE and ReadLE shift this type instead of T, because a
// float cannot be shifted and shifting a signed value would carry its sign in.
template <typename T>
using UnsignedOf = std::conditional_t<
    sizeof(T) == 1, uint8_t,
    std::conditional_t<sizeof(T) == 2, uint16_t,
                       std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;

}  // namespace endian_detail

// T is any integer, enum, float or double.
template <typename T>
void WriteLE(TStream& stream, T value) {
  static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
  static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
  using U = endian_detail::UnsignedOf<T>;
  U bits;
  // Copying the bytes keeps a float's bit pattern instead of converting its value: 1.0f gives
  // 0x3F800000 and is written 00 00 80 3F.
  std::memcpy(&bits, &value, sizeof(T));
  uint8_t bytes[sizeof(T)];
  for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
  stream.WriteBuffer(bytes, sizeof(T));
}

// Raises EStreamError when the stream ends first.
template <typename T>
T ReadLE(TStream& stream) {
  static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
  static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
  using U = endian_detail::UnsignedOf<T>;
  uint8_t bytes[sizeof(T)];
  stream.ReadBuffer(bytes, sizeof(T));
  U bits = 0;
  // Counts i from the last byte down to 0. The cast drops the int promotion that shifting a
  // uint8_t or uint16_t brings, which also discards the bits a 1-byte value shifts out.
  for (size_t i = sizeof(T); i-- > 0;) bits = static_cast<U>((bits << 8) | bytes[i]);
  T value;
  std::memcpy(&value, &bits, sizeof(T));
  return value;
}

}  // namespace tarq
