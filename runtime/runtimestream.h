// The stream handed to the XBRL runtime's entry points in place of a COM
// stream: a TarqStream whose functions work on one of our streams. The other
// direction, one of our streams over the runtime's, is TIStream
// (core/comstreams.h).
#pragma once

#include <cstdint>

#include "platform/streams.h"
#include "platform/tarqstream.h"

namespace tarq {

// Failures of the stream (exceptions included) come back as this COM-style
// negative result; nothing is thrown across the runtime's frames.
constexpr int32_t kRuntimeStreamFailure = static_cast<int32_t>(0x80004005u);

// Wraps a stream it does not own, which must outlive it.
class TRuntimeStream : public TarqStream {
 public:
  explicit TRuntimeStream(TStream& stream);
  TRuntimeStream(const TRuntimeStream&) = delete;
  TRuntimeStream& operator=(const TRuntimeStream&) = delete;

  TarqStream* Get() { return this; }
  TStream& Stream() const { return stream_; }

 private:
  TStream& stream_;
};

}  // namespace tarq
