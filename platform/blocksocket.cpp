/*
 * Connect resolves the host and tries each address with a non-blocking connect under one shared
 * deadline; the descriptor stays non-blocking, so sends and receives loop on EAGAIN through
 * WaitFor, which polls and checks the abort flag around each wait. Received bytes land in one 64
 * KiB buffer whose unread part runs from begin_ to end_. RecvLine and RecvBuffer consume it and
 * call Fill only when it is empty, so a line and the body after it can come from one read. Each
 * public operation ends through Succeed or Fail.
 */
#include "platform/blocksocket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>

#include "platform/exceptions.h"

namespace tarq {

namespace {

constexpr size_t kBufferSize = 65536;

using TClock = std::chrono::steady_clock;

int MillisecondsLeft(TClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
  // Clamped at zero so that a passed deadline makes poll return at once; a negative time-out would
  // make it wait for ever.
  return static_cast<int>(std::max<int64_t>(left.count(), 0));
}

// Connects one resolved address within the time left; the error on failure.
int ConnectAddress(const addrinfo& address, TClock::time_point deadline, int& fd) {
  fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                address.ai_protocol);
  if (fd < 0) return errno;
  if (::connect(fd, address.ai_addr, address.ai_addrlen) == 0) return 0;
  int error = errno;
  if (error == EINPROGRESS) {
    pollfd entry{fd, POLLOUT, 0};
    for (;;) {
      const int ready = ::poll(&entry, 1, MillisecondsLeft(deadline));
      if (ready > 0) {
        // Writability only says the attempt ended; SO_ERROR tells whether it succeeded or was,
        // say, refused.
        socklen_t size = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
        break;
      }
      if (ready == 0) {
        error = ETIMEDOUT;
        break;
      }
      // After EINTR the loop polls again with the time recomputed from the deadline.
      if (errno != EINTR) {
        error = errno;
        break;
      }
    }
  }
  // On any failure the descriptor is closed here, so the caller never holds a half-open socket.
  if (error != 0) {
    ::close(fd);
    fd = -1;
  }
  return error;
}

}  // namespace

TBlockSocket::TBlockSocket() : buffer_(kBufferSize) {}

TBlockSocket::~TBlockSocket() { Close(); }

bool TBlockSocket::Succeed() {
  lastError_ = 0;
  lastErrorDesc_.clear();
  return true;
}

bool TBlockSocket::Fail(int error) {
  lastError_ = error;
  lastErrorDesc_ = SysErrorMessage(error);
  return false;
}

bool TBlockSocket::FailResolve(int code) {
  if (code == EAI_SYSTEM) return Fail(errno);
  lastError_ = code;
  lastErrorDesc_ = ::gai_strerror(code);
  return false;
}

void TBlockSocket::Close() {
  // The exchange closes the descriptor once even if Close runs twice; buffered bytes are dropped
  // with it.
  const int fd = fd_.exchange(-1);
  if (fd >= 0) ::close(fd);
  begin_ = end_ = 0;
}

bool TBlockSocket::Connect(const std::string& host, const std::string& port, int timeoutMs) {
  Close();
  // A new connection clears an earlier Abort.
  aborted_.store(false);
  // One deadline for all addresses: with 5000 ms, a first address that fails after 4000 ms leaves
  // 1000 ms for the next.
  const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
  unsigned number = 0;
  const char* end = port.data() + port.size();
  const auto parsed = std::from_chars(port.data(), end, number);
  // "80x" stops the parse before the end, and "0" or "70000" is out of range; each fails with
  // EINVAL.
  if (parsed.ec != std::errc() || parsed.ptr != end || number == 0 || number > 65535)
    return Fail(EINVAL);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // A port is a number here: a service name would read the services list.
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int resolved = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
  if (resolved != 0) return FailResolve(resolved);
  int error = EHOSTUNREACH;
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    int fd = -1;
    error = ConnectAddress(*a, deadline, fd);
    if (error == 0) {
      // Command lines and bodies go out as separate sends; without this the
      // second would wait for the acknowledgement of the first.
      const int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      fd_.store(fd);
      break;
    }
    // A time-out means the deadline has passed, so later addresses would get no time; other errors
    // move on to the next address.
    if (error == ETIMEDOUT) break;
  }
  ::freeaddrinfo(found);
  return error == 0 ? Succeed() : Fail(error);
}

void TBlockSocket::Abort() {
  aborted_.store(true);
  const int fd = fd_.load();
  // The shutdown wakes a poll waiting in another thread, while the descriptor stays open until
  // Close.
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

bool TBlockSocket::WaitFor(short events, int timeoutMs) {
  pollfd entry{fd_.load(), events, 0};
  for (;;) {
    if (aborted_.load()) return Fail(ECANCELED);
    // A time-out of 0 or less waits for ever.
    const int ready = ::poll(&entry, 1, timeoutMs > 0 ? timeoutMs : -1);
    // Checked again because the shutdown from Abort makes poll report readiness, which must read
    // as a cancellation.
    if (aborted_.load()) return Fail(ECANCELED);
    if (ready > 0) return true;  // errors and hang-ups show in the call that follows
    if (ready == 0) return Fail(ETIMEDOUT);
    if (errno != EINTR) return Fail(errno);
  }
}

bool TBlockSocket::SendBuffer(const void* data, size_t size) {
  if (fd_.load() < 0) return Fail(ENOTCONN);
  const auto* p = static_cast<const uint8_t*>(data);
  size_t done = 0;
  while (done < size) {
    if (aborted_.load()) return Fail(ECANCELED);
    // MSG_NOSIGNAL makes a closed peer an EPIPE error rather than a SIGPIPE signal.
    const ssize_t n = ::send(fd_.load(), p + done, size - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(POLLOUT, sendTimeoutMs_)) return false;
      continue;
    }
    return Fail(n < 0 ? errno : EPIPE);
  }
  return Succeed();
}

bool TBlockSocket::Fill(int timeoutMs) {
  if (fd_.load() < 0) return Fail(ENOTCONN);
  begin_ = end_ = 0;
  for (;;) {
    if (!WaitFor(POLLIN, timeoutMs)) return false;
    const ssize_t n = ::recv(fd_.load(), buffer_.data(), buffer_.size(), 0);
    if (n > 0) {
      end_ = static_cast<size_t>(n);
      return true;
    }
    // The peer's orderly close, where more was due.
    if (n == 0) return Fail(aborted_.load() ? ECANCELED : ECONNRESET);
    // A wake-up with nothing to read goes back to waiting.
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
    return Fail(errno);
  }
}

bool TBlockSocket::RecvLine(std::string& line, int timeoutMs, size_t maxLength) {
  line.clear();
  for (;;) {
    if (begin_ == end_ && !Fill(timeoutMs)) return false;
    const uint8_t* from = buffer_.data() + begin_;
    const size_t available = end_ - begin_;
    const void* lf = std::memchr(from, '\n', available);
    // The LF is not taken; without one the whole chunk joins the line and the loop refills.
    const size_t take = lf != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(lf) - from)
                                      : available;
    line.append(reinterpret_cast<const char*>(from), take);
    begin_ += take;
    // One byte of room for the CR before the LF.
    if (line.size() > maxLength + 1) return Fail(EMSGSIZE);
    if (lf != nullptr) {
      ++begin_;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // A line of 101 characters ending in a bare LF, with maxLength 100, passes the check above
      // and fails here.
      if (line.size() > maxLength) return Fail(EMSGSIZE);
      return Succeed();
    }
  }
}

bool TBlockSocket::RecvBuffer(void* data, size_t size, int timeoutMs) {
  auto* p = static_cast<uint8_t*>(data);
  size_t done = 0;
  while (done < size) {
    if (begin_ == end_ && !Fill(timeoutMs)) return false;
    // Bytes left over from a RecvLine are used before any refill.
    const size_t n = std::min(size - done, end_ - begin_);
    std::memcpy(p + done, buffer_.data() + begin_, n);
    begin_ += n;
    done += n;
  }
  return Succeed();
}

bool TBlockSocket::Stale() const {
  const int fd = fd_.load();
  // Unread buffered bytes mean an earlier exchange left data behind.
  if (fd < 0 || aborted_.load() || begin_ != end_) return true;
  pollfd entry{fd, POLLIN, 0};
  // A zero time-out makes poll only look; no event means an idle connection. A failed poll also
  // counts as stale.
  if (::poll(&entry, 1, 0) == 0) return false;
  // Readable with nothing asked: the peer's close, a reset or stray bytes.
  return true;
}

}  // namespace tarq
