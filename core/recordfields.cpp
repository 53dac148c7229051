#include "core/recordfields.h"

#include <algorithm>
#include <string>

#include "platform/exceptions.h"
#include "platform/streams.h"

namespace tarq {

namespace {

// -1 when the stream cannot tell (a pipe): items are then read as they come
// and fail where the bytes end.
int64_t StreamBytesLeft(TStream& stream) {
  try {
    return std::max<int64_t>(stream.Size() - stream.Position(), 0);
  } catch (const Exception&) {
    return -1;
  }
}

}  // namespace

void ReadFieldBytes(TStream& stream, void* buffer, int64_t count) {
  auto* p = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const int64_t n = stream.Read(p + done, count - done);
    if (n <= 0) throw EFormatError("Record ends early");
    done += n;
  }
}

int32_t ReadItemCount(TStream& stream, int64_t minItemSize, const char* what) {
  const int32_t count = ReadFieldLE<int32_t>(stream);
  const int64_t left = StreamBytesLeft(stream);
  if (count < 0 || (left >= 0 && static_cast<int64_t>(count) * minItemSize > left))
    throw EFormatError(std::string("Bad count of ") + what + ": " + std::to_string(count));
  return count;
}

}  // namespace tarq
