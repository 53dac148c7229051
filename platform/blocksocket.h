// A TCP client connection in the manner of a block socket: every operation
// waits at most its time-out, none raises, and the outcome stays in
// LastError (an errno value, a resolver code for a failed name look-up, 0
// after success) with its description until the next operation. The lock
// server's line and length-prefixed exchanges are built on it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarq {

class TBlockSocket {
 public:
  TBlockSocket();
  TBlockSocket(const TBlockSocket&) = delete;
  TBlockSocket& operator=(const TBlockSocket&) = delete;
  ~TBlockSocket();

  // Resolves host (a name, an IPv4 or an IPv6 address) and port and
  // connects to the first address that answers, all within timeoutMs. A port
  // that is not a number from 1 to 65535 fails with EINVAL.
  bool Connect(const std::string& host, const std::string& port, int timeoutMs);
  bool Connected() const { return fd_.load() >= 0; }
  void Close();

  // Bounds each wait for room to send; 0 waits for ever.
  void SetSendTimeout(int milliseconds) { sendTimeoutMs_ = milliseconds; }
  // Sends everything or fails.
  bool SendBuffer(const void* data, size_t size);
  bool SendString(std::string_view text) { return SendBuffer(text.data(), text.size()); }

  // Reads up to the next LF; a CR before it is dropped. Each wait for bytes
  // lasts at most timeoutMs. A line longer than maxLength fails with
  // EMSGSIZE; a peer that closes the connection fails with ECONNRESET.
  bool RecvLine(std::string& line, int timeoutMs, size_t maxLength);
  // Reads exactly size bytes, each wait lasting at most timeoutMs.
  bool RecvBuffer(void* data, size_t size, int timeoutMs);

  // Whether the connection can no longer carry an exchange: the peer closed
  // it, reset it or sent bytes nobody asked for. Waits for nothing.
  bool Stale() const;

  // Ends the waits of an exchange in progress at once, and those of every
  // later one; they fail with ECANCELED. Another thread may call it, but not
  // while this socket connects or closes. The descriptor stays open until
  // Close.
  void Abort();

  int LastError() const { return lastError_; }
  const std::string& LastErrorDesc() const { return lastErrorDesc_; }

 private:
  bool Succeed();
  bool Fail(int error);
  bool FailResolve(int code);
  // Waits for the readiness asked for (POLLIN/POLLOUT); false after setting
  // the error on a time-out, an abort or a failed poll.
  bool WaitFor(short events, int timeoutMs);
  // Refills the buffer; false after setting the error.
  bool Fill(int timeoutMs);

  // Atomic for Abort, which another thread may call while this one waits.
  std::atomic<int> fd_{-1};
  int sendTimeoutMs_ = 0;
  std::atomic<bool> aborted_{false};
  std::vector<uint8_t> buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
  int lastError_ = 0;
  std::string lastErrorDesc_;
};

}  // namespace tarq
