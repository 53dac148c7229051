// Opening files that other processes may be writing at the same time. Readers
// take a shared flock(2) lock and writers an exclusive one, both without
// waiting; a lock held elsewhere counts as "busy" and the open is tried again
// after a random pause. The locks are advisory: they keep our own processes
// apart, and the reader's wait for a file that has stopped changing guards
// against the others.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/streams.h"

namespace tarq {

// A stream over a descriptor it owns: closing the stream closes the file and
// releases its lock.
class THandleFileStream : public THandleStream {
 public:
  explicit THandleFileStream(int handle) : THandleStream(handle, true) {}
};

// The pauses of the retry loops. Sleep is called with milliseconds; left
// empty it sleeps the calling thread.
struct TOpenRetryTimings {
  int SettleMs = 500;
  // A busy open waits a random time below this.
  int BusyMaxMs = 500;
  std::function<void(int)> Sleep;
};

// A stream at the start of the file, returned only once the file's
// modification time and size have stayed the same over two pauses of
// SettleMs; nullptr when the file or its folder does not exist. Other failures
// raise EInOutError "Ошибка открытия для чтения файла: <name> Код ошибки: <errno>".
std::unique_ptr<THandleFileStream> OpenFileForRead(const std::string& fileName,
                                                   const TOpenRetryTimings& timings = {});

// A read/write stream, held exclusively, on the existing file (not truncated)
// or on a new one; nullptr when a new file cannot be created. Raises
// EInOutError "Ошибка открытия файла: <name> Код ошибки: <errno>" for other
// failures, a missing folder included.
std::unique_ptr<THandleFileStream> OpenFileForWrite(const std::string& fileName,
                                                    const TOpenRetryTimings& timings = {});

}  // namespace tarq
