// The exception family every layer raises. Messages are UTF-8.
#pragma once

#include <stdexcept>
#include <string>

namespace tarq {

// A failure with a message meant for the log or the user.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

// The silent abort: callers unwind without showing anything.
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
};

// A text that does not convert to the number or date asked for.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// A stream that cannot give or take the bytes asked for.
class EStreamError : public Exception {
 public:
  using Exception::Exception;
};

// A failed system call on a file or device. With an errno the message ends
// with the system's text for it, e.g. "Cannot open file "/x". No such file or
// directory".
class EInOutError : public Exception {
 public:
  explicit EInOutError(const std::string& message) : Exception(message) {}
  EInOutError(const std::string& message, int errorCode);
  int ErrorCode() const { return errorCode_; }

 private:
  int errorCode_ = 0;
};

// Binary or structured input that is truncated or does not follow its format.
class EFormatError : public Exception {
 public:
  using Exception::Exception;
};

// The system's text for an errno value (C locale, thread-safe).
std::string SysErrorMessage(int errorCode);
// The reason an errno value gives, as the user reads it: in Russian for the
// failures files and folders meet (no access, no space, no such file...),
// otherwise "Системная ошибка N" with the system's own text.
std::string SysErrorReason(int errorCode);

}  // namespace tarq
