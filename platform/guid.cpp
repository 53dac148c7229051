// Globally unique identifiers.
#include "platform/guid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "platform/exceptions.h"

namespace tarq {

std::string NewGuidText() {
  uint8_t bytes[16];
  size_t got = 0;
  // getrandom may fill fewer bytes than asked, so it is called until all 16 are in, and an
  // interrupted call is simply repeated.
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EInOutError("Cannot read the system's random source", errno);
    }
    got += static_cast<size_t>(n);
  }
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  // The braced form takes 38 characters (2 braces, 32 hex digits, 4 dashes) plus the terminating
  // zero, which fits in 40.
  char text[40];
  std::snprintf(text, sizeof text,
                "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

}  // namespace tarq
