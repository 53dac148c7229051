// The failures the XBRL runtime tells apart in its answers: a data file held
// by another process (the client aborts silently and retries on that text)
// and ordinary command errors.
#pragma once

#include <string>

#include "platform/exceptions.h"

namespace tarq {

// The client recognises the busy case by this text alone; it must stay
// exactly as it is.
inline constexpr char kBusyText[] = "Database file is busy by other process";

class EDatabaseBusy : public Exception {
 public:
  EDatabaseBusy() : Exception(kBusyText) {}
};

// A request that does not follow the command's layout, or asks for something
// the runtime refuses (a path outside its root, a forbidden file).
class ERequestError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace tarq
