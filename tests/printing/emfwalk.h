// The records of an enhanced metafile walked as any reader of the format
// walks them, without the system's own reader.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "printing/emf.h"

namespace tarq {

inline uint32_t Read32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// Checks header, record sizes, text records and the closing record of data
// (a metafile and nothing after it) and gives the record types in order.
inline void WalkEmfRecords(const std::vector<uint8_t>& data, std::vector<uint32_t>& types) {
  ASSERT_GE(data.size(), 108u);
  ASSERT_EQ(Read32(data, 48), data.size());
  EXPECT_EQ(Read32(data, 40), 0x464D4520u);
  EXPECT_EQ(Read32(data, 4), 108u);
  size_t at = 0;
  while (at < data.size()) {
    ASSERT_LE(at + 8, data.size());
    const uint32_t size = Read32(data, at + 4);
    ASSERT_GE(size, 8u);
    ASSERT_EQ(size % 4, 0u);
    ASSERT_LE(at + size, data.size());
    types.push_back(Read32(data, at));
    if (types.back() == EMR_EXTTEXTOUTW) {
      // UTF-16 text and one advance for each unit, inside the record.
      const uint32_t chars = Read32(data, at + 44);
      EXPECT_LE(Read32(data, at + 48) + chars * 2, size);
      EXPECT_EQ(Read32(data, at + 72) + chars * 4, size);
    }
    if (types.back() == EMR_EXTCREATEFONTINDIRECTW) {
      EXPECT_GE(size, 104u);
    }
    at += size;
  }
  EXPECT_EQ(types.size(), Read32(data, 52));
  EXPECT_EQ(types.front(), EMR_HEADER);
  EXPECT_EQ(types.back(), EMR_EOF);
}

}  // namespace tarq
