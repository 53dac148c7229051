/*
 * Adapts a runtime stream's function table to TStream. Each call goes through the table with its
 * count capped at INT32_MAX bytes, and a negative status from the table becomes EStreamError. A
 * read or write can therefore move less than asked.
 */
#include "core/comstreams.h"

#include <algorithm>
#include <cstdint>

#include "platform/exceptions.h"

namespace tarq {

namespace {

// One call moves at most what a signed 32-bit count can say.
uint32_t CallCount(int64_t count) {
  // A request of 3 GiB becomes 2147483647 bytes, and the caller sees a short transfer.
  return static_cast<uint32_t>(std::min<int64_t>(count, INT32_MAX));
}

void Check(int32_t result) {
  if (result < 0) throw EStreamError("");
}

}  // namespace

int64_t TIStream::Read(void* buffer, int64_t count) {
  if (stream_ == nullptr || count <= 0) return 0;
  uint32_t wanted = CallCount(count);
  uint32_t done = 0;
  Check(stream_->vtbl->Read(stream_, buffer, wanted, &done));
  // Clamped so that the result never exceeds the request, even when the runtime stream reports
  // more.
  return std::min(done, wanted);
}

int64_t TIStream::Write(const void* buffer, int64_t count) {
  if (stream_ == nullptr || count <= 0) return 0;
  uint32_t wanted = CallCount(count);
  uint32_t done = 0;
  Check(stream_->vtbl->Write(stream_, buffer, wanted, &done));
  return std::min(done, wanted);
}

int64_t TIStream::Seek(int64_t offset, TSeekOrigin origin) {
  if (stream_ == nullptr) return 0;
  uint64_t position = 0;
  // The origin's value is passed through unchanged, so TSeekOrigin's order has to match the
  // runtime stream's origin codes.
  Check(stream_->vtbl->Seek(stream_, offset, static_cast<uint32_t>(origin), &position));
  return static_cast<int64_t>(position);
}

void TIStream::SetSize(int64_t) {
  if (stream_ == nullptr) return;
  throw EStreamError("A runtime stream cannot change its size");
}

}  // namespace tarq
