#include "platform/exceptions.h"

#include <cstring>

namespace tarq {

std::string SysErrorMessage(int errorCode) {
  // The GNU strerror_r returns a pointer that may or may not be the buffer.
  char buffer[256];
  return strerror_r(errorCode, buffer, sizeof buffer);
}

EInOutError::EInOutError(const std::string& message, int errorCode)
    : Exception(message + ". " + SysErrorMessage(errorCode)), errorCode_(errorCode) {}

}  // namespace tarq
