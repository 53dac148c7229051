/*
 * Lets the runtime call into one of our streams: the table's three functions recover the
 * TRuntimeStream from the TarqStream pointer, forward to the wrapped stream and return 0 or
 * kRuntimeStreamFailure.
 */
#include "runtime/runtimestream.h"

namespace tarq {

namespace {

// This cast holds because this table is private to this file and attached only by TRuntimeStream's
// constructor.
TStream& Of(TarqStream* self) { return static_cast<TRuntimeStream*>(self)->Stream(); }

int32_t StreamRead(TarqStream* self, void* buffer, uint32_t count, uint32_t* done) {
  // Zeroed first, so a failed read reports no bytes done.
  if (done != nullptr) *done = 0;
  try {
    const int64_t n = Of(self).Read(buffer, count);
    if (done != nullptr) *done = static_cast<uint32_t>(n);
    return 0;
  } catch (...) {
    return kRuntimeStreamFailure;
  }
}

int32_t StreamWrite(TarqStream* self, const void* buffer, uint32_t count, uint32_t* done) {
  if (done != nullptr) *done = 0;
  try {
    const int64_t n = Of(self).Write(buffer, count);
    if (done != nullptr) *done = static_cast<uint32_t>(n);
    return 0;
  } catch (...) {
    return kRuntimeStreamFailure;
  }
}

int32_t StreamSeek(TarqStream* self, int64_t move, uint32_t origin, uint64_t* newPosition) {
  // Origins past soEnd are refused before the cast to TSeekOrigin.
  if (origin > soEnd) return kRuntimeStreamFailure;
  try {
    const int64_t position = Of(self).Seek(move, static_cast<TSeekOrigin>(origin));
    if (position < 0) return kRuntimeStreamFailure;
    if (newPosition != nullptr) *newPosition = static_cast<uint64_t>(position);
    return 0;
  } catch (...) {
    return kRuntimeStreamFailure;
  }
}

const TarqStreamVtbl kRuntimeStreamVtbl = {StreamRead, StreamWrite, StreamSeek};

}  // namespace

TRuntimeStream::TRuntimeStream(TStream& stream) : TarqStream{&kRuntimeStreamVtbl}, stream_(stream) {}

}  // namespace tarq
