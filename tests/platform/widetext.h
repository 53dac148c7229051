// Documents in UTF-16 and UTF-32 for the tests of readers of documents from
// outside: written here from their UTF-8 form code point by code point, so
// that they do not lean on the converter the readers use; and a stream that
// hands its bytes over a few at a time, as a pipe or a slow file may.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/streams.h"

namespace tarq::test {

// The code points of UTF-8 text (which must be valid).
inline std::vector<uint32_t> CodePoints(std::string_view utf8) {
  std::vector<uint32_t> points;
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    uint32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) point = point << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    points.push_back(point);
    i += static_cast<size_t>(length);
  }
  return points;
}

struct TWideForm {
  const char* Name;  // as iconv names it: UTF-16LE, UTF-16BE, UTF-32LE, UTF-32BE
  bool Bom;
};

// A code unit of the form's width, in its byte order.
inline void AppendUnit(std::string& out, uint32_t unit, int width, bool bigEndian) {
  for (int k = 0; k < width; ++k) {
    const int shift = 8 * (bigEndian ? width - 1 - k : k);
    out += static_cast<char>((unit >> shift) & 0xFF);
  }
}

// utf8 in the form, with its byte-order mark when the form has one.
inline std::string Widen(std::string_view utf8, const TWideForm& form) {
  const std::string_view name = form.Name;
  const int width = name.starts_with("UTF-16") ? 2 : 4;
  const bool big = name.ends_with("BE");
  std::string out;
  if (form.Bom) AppendUnit(out, 0xFEFF, width, big);
  for (uint32_t point : CodePoints(utf8)) {
    if (width == 2 && point > 0xFFFF) {
      point -= 0x10000;
      AppendUnit(out, 0xD800 | point >> 10, 2, big);
      AppendUnit(out, 0xDC00 | (point & 0x3FF), 2, big);
    } else {
      AppendUnit(out, point, width, big);
    }
  }
  return out;
}

// Reads its bytes at most piece at a time.
class TPieceStream : public TStream {
 public:
  TPieceStream(std::string bytes, size_t piece) : bytes_(std::move(bytes)), piece_(piece) {}
  int64_t Read(void* buffer, int64_t count) override {
    const size_t n = std::min({static_cast<size_t>(count), piece_, bytes_.size() - at_});
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return static_cast<int64_t>(n);
  }
  int64_t Write(const void*, int64_t) override { throw std::logic_error("read only"); }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    const int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? static_cast<int64_t>(at_)
                                                                          : static_cast<int64_t>(bytes_.size());
    at_ = static_cast<size_t>(std::clamp<int64_t>(base + offset, 0, static_cast<int64_t>(bytes_.size())));
    return static_cast<int64_t>(at_);
  }

 private:
  std::string bytes_;
  size_t piece_;
  size_t at_ = 0;
};

}  // namespace tarq::test
