// A stream over a connected socket (TCP or Unix-domain), for the length-
// prefixed bodies, CR LF lines and tagged records that travel between the
// system, the runtime proxy and the lock server. Waits are bounded by a
// time-out, and writes never raise SIGPIPE.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exceptions.h"
#include "platform/streams.h"

namespace tarq {

// The connection failed, timed out or was closed by the peer where more was
// due.
class ESocketError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// Owns the socket and closes it. Only the position can be asked for; the size
// of a connection is unknown, so record readers take bytes as they come.
class TSocketStream : public TStream {
 public:
  explicit TSocketStream(int socket);
  ~TSocketStream() override;

  int Handle() const { return socket_; }

  // Bounds every wait for incoming bytes and for room to send; 0 waits for
  // ever.
  void SetTimeout(int milliseconds) { timeoutMs_ = milliseconds; }
  int Timeout() const { return timeoutMs_; }

  // Waits for all count bytes, as a file read does; fewer only when the peer
  // has closed its side first. Raises ESocketError on a failure or when
  // nothing arrives within the time-out.
  int64_t Read(void* buffer, int64_t count) override;
  // Waits for the first byte only and takes what has arrived, up to count;
  // 0 when the peer has closed. For a reader that follows the bytes'
  // progress. Raises as Read.
  int64_t ReadSome(void* buffer, int64_t count);
  // Sends everything or raises ESocketError.
  int64_t Write(const void* buffer, int64_t count) override;
  // Only Seek(0, soCurrent) is allowed: the bytes read so far.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

  // Reads up to the next LF; a CR before it is dropped. False when the peer
  // closed before the first byte of a line. A line longer than maxLength,
  // or one the peer cuts off, raises ESocketError.
  bool ReadLine(std::string& line, size_t maxLength);
  // Sends text followed by CR LF.
  void WriteLine(std::string_view text);

  // Whether bytes have arrived that no read has taken yet.
  bool HasBuffered() const { return begin_ < end_; }

 private:
  // Waits until the socket has the readiness asked for (POLLIN/POLLOUT).
  void Wait(short events, const char* what);
  // Refills the buffer; false at the peer's end.
  bool Fill();

  int socket_;
  int timeoutMs_ = 0;
  std::vector<uint8_t> buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
  int64_t consumed_ = 0;
};

}  // namespace tarq
