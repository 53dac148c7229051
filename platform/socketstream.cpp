/*
 * Implements a buffered stream over a socket. Reads go through a 64 KiB buffer that Fill refills
 * from recv; begin_ and end_ mark the bytes no caller has taken yet, and consumed_ counts every
 * byte handed out, which is what Seek(0, soCurrent) reports. Every recv is preceded by Wait, which
 * polls with the stream's time-out, while send waits only when the socket would block. Read,
 * ReadSome and ReadLine all draw on the same buffer, so they can be mixed on one connection
 * without losing bytes; writes are not buffered.
 */
#include "platform/socketstream.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tarq {

namespace {

// Size of the read buffer, and also the threshold at which a Read sends its remaining bytes
// straight into the caller's memory.
constexpr size_t kStreamBufferSize = 65536;

[[noreturn]] void Fail(const char* what, int error) {
  throw ESocketError(std::string(what) + ": " + SysErrorMessage(error));
}

}  // namespace

TSocketStream::TSocketStream(int socket) : socket_(socket), buffer_(kStreamBufferSize) {}

TSocketStream::~TSocketStream() {
  if (socket_ >= 0) ::close(socket_);
}

void TSocketStream::Wait(short events, const char* what) {
  pollfd entry{socket_, events, 0};
  for (;;) {
    // A time-out of 0 or below becomes -1, which makes poll wait without limit; after EINTR, poll
    // is called again with the full time-out.
    const int ready = ::poll(&entry, 1, timeoutMs_ > 0 ? timeoutMs_ : -1);
    if (ready > 0) return;  // errors and hang-ups show in the call that follows
    if (ready == 0) throw ESocketError(std::string(what) + ": time-out");
    if (errno != EINTR) Fail(what, errno);
  }
}

bool TSocketStream::Fill() {
  // The buffer is reset before the read, so this must only run once every buffered byte has been
  // taken.
  begin_ = end_ = 0;
  for (;;) {
    Wait(POLLIN, "Socket read error");
    const ssize_t n = ::recv(socket_, buffer_.data(), buffer_.size(), 0);
    if (n > 0) {
      end_ = static_cast<size_t>(n);
      return true;
    }
    if (n == 0) return false;
    // EAGAIN can still occur after poll reported readiness; the retry goes back through Wait.
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
    Fail("Socket read error", errno);
  }
}

int64_t TSocketStream::Read(void* buffer, int64_t count) {
  auto* p = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    if (HasBuffered()) {
      const size_t n = std::min(static_cast<size_t>(count - done), end_ - begin_);
      std::memcpy(p + done, buffer_.data() + begin_, n);
      begin_ += n;
      done += static_cast<int64_t>(n);
      continue;
    }
    // Large reads skip the buffer.
    if (static_cast<size_t>(count - done) >= buffer_.size()) {
      // This is reached only with an empty buffer, so byte order holds: a 100000-byte read with
      // 1000 bytes buffered copies those 1000, then receives the remaining 99000 directly.
      Wait(POLLIN, "Socket read error");
      const ssize_t n = ::recv(socket_, p + done, static_cast<size_t>(count - done), 0);
      if (n > 0) {
        done += n;
        continue;
      }
      // recv returns 0 once the peer has closed, so the short count goes back to the caller;
      // ReadBuffer turns it into an error.
      if (n == 0) break;
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      Fail("Socket read error", errno);
    }
    // A smaller remainder refills the buffer; a refill that finds the peer closed ends the read
    // short.
    if (!Fill()) break;
  }
  consumed_ += done;
  return done;
}

int64_t TSocketStream::ReadSome(void* buffer, int64_t count) {
  // Waits at most once, inside Fill, and only when nothing is buffered.
  if (count <= 0 || (!HasBuffered() && !Fill())) return 0;
  const size_t n = std::min(static_cast<size_t>(count), end_ - begin_);
  std::memcpy(buffer, buffer_.data() + begin_, n);
  begin_ += n;
  consumed_ += static_cast<int64_t>(n);
  return static_cast<int64_t>(n);
}

int64_t TSocketStream::Write(const void* buffer, int64_t count) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    // MSG_NOSIGNAL makes a closed peer yield EPIPE instead of raising SIGPIPE.
    const ssize_t n = ::send(socket_, p + done, static_cast<size_t>(count - done), MSG_NOSIGNAL);
    if (n > 0) {
      done += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      Wait(POLLOUT, "Socket write error");
      continue;
    }
    // A zero from send sets no errno, so it is reported as EPIPE.
    Fail("Socket write error", n < 0 ? errno : EPIPE);
  }
  return count;
}

int64_t TSocketStream::Seek(int64_t offset, TSeekOrigin origin) {
  if (offset == 0 && origin == soCurrent) return consumed_;
  throw EStreamError("A socket stream cannot seek");
}

bool TSocketStream::ReadLine(std::string& line, size_t maxLength) {
  line.clear();
  bool started = false;
  for (;;) {
    if (!HasBuffered() && !Fill()) {
      if (!started) return false;
      throw ESocketError("Socket read error: the line was cut off");
    }
    started = true;
    const uint8_t* from = buffer_.data() + begin_;
    const size_t available = end_ - begin_;
    const void* lf = std::memchr(from, '\n', available);
    // take stops before the LF; with no LF the whole buffered chunk is appended and the loop
    // refills.
    const size_t take = lf != nullptr ? static_cast<const uint8_t*>(lf) - from : available;
    line.append(reinterpret_cast<const char*>(from), take);
    begin_ += take;
    consumed_ += static_cast<int64_t>(take);
    // One byte of room for the CR that may precede the LF.
    if (line.size() > maxLength + 1) throw ESocketError("Socket read error: the line is too long");
    if (lf != nullptr) {
      ++begin_;
      ++consumed_;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Checked again after the CR is dropped. With maxLength 10, an 11-character line passes the
      // first check; it is kept only if its last character was a CR.
      if (line.size() > maxLength) throw ESocketError("Socket read error: the line is too long");
      return true;
    }
  }
}

void TSocketStream::WriteLine(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 2);
  line.append(text);
  line.append("\r\n");
  // Goes through WriteBuffer, whose count check cannot fail here because Write raises on any
  // failure.
  WriteBuffer(line.data(), static_cast<int64_t>(line.size()));
}

}  // namespace tarq
