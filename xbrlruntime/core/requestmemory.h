// The memory that requests hold: the bodies as they arrive and as they
// unpack, and what their items cost once read. Every front end counts them
// against one budget of the process, so that requests cannot take the
// memory the process needs.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/streams.h"

namespace tarq {

// The memory that requests of every connection of the process hold at once,
// and the most one request may hold (its body as it arrived and unpacked):
// a request that would go beyond either is refused instead of taking the
// process's memory. Thread-safe.
class TRequestMemory {
 public:
  static constexpr int64_t kUnlimited = std::numeric_limits<int64_t>::max();

  // Set before the first request; by default one request holds at most
  // 1 GiB, the int32 sizes of the records cannot describe more anyway, and
  // the total is not bounded.
  void SetLimits(int64_t perRequest, int64_t total);
  int64_t PerRequest() const { return perRequest_.load(); }
  int64_t Total() const { return total_.load(); }

  // Takes bytes of the total; false, taking nothing, when they do not fit.
  bool Take(int64_t bytes);
  void Give(int64_t bytes);
  int64_t InUse() const { return inUse_.load(); }

 private:
  std::atomic<int64_t> perRequest_{int64_t(1) << 30};
  std::atomic<int64_t> total_{kUnlimited};
  std::atomic<int64_t> inUse_{0};
};

// Memory that one request of the command holds, taken from the request
// memory as it grows and given back when the reservation goes.
class TRequestReservation {
 public:
  TRequestReservation(TRequestMemory& memory, std::string_view command)
      : memory_(memory), command_(command) {}
  TRequestReservation(const TRequestReservation&) = delete;
  TRequestReservation& operator=(const TRequestReservation&) = delete;
  ~TRequestReservation() { memory_.Give(taken_); }

  int64_t Taken() const { return taken_; }
  // Holds bytes more; growing beyond the request limit or beyond what the
  // total has left raises ERequestError naming the command.
  void Grow(int64_t bytes);

 private:
  TRequestMemory& memory_;
  const std::string command_;
  int64_t taken_ = 0;
};

// The error text of a request beyond the limit of one request.
std::string RequestTooLargeText(std::string_view command, int64_t limit);

// What a buffer holds: a request's bytes may not grow beyond the request
// limit; an answer's only within the total.
enum class TBufferUse { Request, Answer };

// A request's (or an answer's) bytes, in pieces mapped from the system as
// they grow. Each piece counts against the total before it is mapped (all
// but the buffer's first 64 KiB, which belong to its connection as the
// buffer it reads with does) and goes back to the system with the buffer,
// so that the memory the process
// holds follows the count, with neither a copy made while growing nor freed
// memory kept by the allocator. What does not fit raises ERequestError
// naming the command, before anything is mapped.
class TRequestBuffer : public TStream {
 public:
  TRequestBuffer(TRequestMemory& memory, std::string_view command,
                 TBufferUse use = TBufferUse::Request)
      : memory_(memory), command_(command), use_(use) {}
  TRequestBuffer(const TRequestBuffer&) = delete;
  TRequestBuffer& operator=(const TRequestBuffer&) = delete;
  ~TRequestBuffer() override;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return size_; }
  // Beyond the end, reads as zeros. Shrinking gives back the memory beyond
  // the new size.
  void SetSize(int64_t newSize) override;

  // Writes the rest of the source from the position on, mostly read straight
  // into the pieces. Raises as Write.
  void WriteFrom(TStream& source);

  // Takes at once the memory for bytes more beyond the size, so that what
  // will not fit is refused before the work that would fill it; raises as
  // Write. Trim gives back what they did not use.
  void Hold(int64_t bytes);
  // Gives back the memory beyond the size (kept to whole 64 KiB).
  void Trim();

  // Writes all the bytes, from the first, to the target; the position stays.
  void WriteAllTo(TStream& target) const;

 private:
  struct TPiece {
    uint8_t* Bytes;
    int64_t Start;  // position of its first byte
    int64_t Size;
  };
  // Maps pieces until they hold size bytes.
  void Reserve(int64_t size);
  // The piece holding the byte at position, which lies below the capacity.
  const TPiece& PieceAt(int64_t position) const;
  // Zeros count bytes from position.
  void Zero(int64_t position, int64_t count);

  // The most the bytes may grow to.
  int64_t Limit() const;
  // What pieces of the capacity count against the total.
  int64_t Counted(int64_t capacity) const;
  [[noreturn]] void TooLarge() const;

  TRequestMemory& memory_;
  const std::string command_;
  const TBufferUse use_;
  std::vector<TPiece> pieces_;
  int64_t capacity_ = 0;
  int64_t size_ = 0;
  int64_t position_ = 0;
};

}  // namespace tarq
