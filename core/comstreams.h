// A TStream over a runtime stream (the function table that crosses the XBRL
// runtime's entry points in place of a COM stream).
#pragma once

#include "platform/streams.h"
#include "platform/tarqstream.h"

namespace tarq {

// Forwards reading, writing and seeking to the runtime stream, which it does
// not own and which must outlive it. Without a runtime stream every operation
// does nothing and returns 0. A failure the runtime stream reports raises
// EStreamError with an empty message.
class TIStream : public TStream {
 public:
  explicit TIStream(TarqStream* stream) : stream_(stream) {}

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  // The runtime stream has no size operation: raises EStreamError (nothing
  // happens without a runtime stream).
  void SetSize(int64_t newSize) override;

  TarqStream* Stream() const { return stream_; }

 private:
  TarqStream* stream_;
};

}  // namespace tarq
