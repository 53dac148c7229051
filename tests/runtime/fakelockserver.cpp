/*
 * Runs a loopback TCP lock server for client tests. One accept thread polls the listening socket
 * and starts a serving thread per connection; each reads handshake lines and "#" frames, where a
 * four-byte length read with GetLE32 precedes the body. Every line and command is recorded under
 * one mutex, which also guards the open and dropped descriptor lists. A condition variable wakes
 * WaitFor on each command and each ended connection. Stop ends the accept thread, shuts down the
 * open sockets and joins every serving thread, and does its work only once.
 */
#include "tests/runtime/e2esamples.h"
#include "tests/runtime/fakelockserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "core/tarqrecords.h"
#include "platform/endian.h"
#include "platform/socketstream.h"
#include "platform/streams.h"
#include "runtime/memuclstreams.h"
#include "tests/runtime/fakeruntime.h"

namespace tarq::testing {

TFakeLockServer::TFakeLockServer(int port) {
  listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_ < 0) throw std::runtime_error("socket");
  const int on = 1;
  ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Binds only to loopback, so Address always names 127.0.0.1.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_, 64) != 0) {
    ::close(listen_);
    throw std::runtime_error("bind/listen");
  }
  // With port 0 the kernel picks the port at bind; getsockname reads it back so Port and Address
  // give the one in use.
  socklen_t size = sizeof address;
  ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
  // The accept thread starts last, once listen_ and port_ are set, since it reads listen_.
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

TFakeLockServer::~TFakeLockServer() { Stop(); }

std::string TFakeLockServer::Address() const { return "127.0.0.1:" + std::to_string(port_); }

void TFakeLockServer::SetHandler(THandler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

void TFakeLockServer::AcceptLoop() {
  while (!stopping_.load()) {
    pollfd entry{listen_, POLLIN, 0};
    // The 20 ms poll timeout bounds how long Stop waits for this loop to see stopping_; a timeout
    // or poll error just loops again.
    if (::poll(&entry, 1, 20) <= 0) continue;
    const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Length and body leave as two writes; the second must not wait.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Connections are numbered from 1 in acceptance order, and the count rises before the serving
    // thread starts, so Accepted already includes it.
    const int number = ++accepted_;
    std::lock_guard lock(mutex_);
    open_.push_back(fd);
    // Stop swaps threads_ out only after this loop has been joined, so no thread is added after
    // Stop collects them.
    threads_.emplace_back([this, fd, number] { Serve(fd, number); });
  }
}

void TFakeLockServer::Serve(int fd, int number) {
  // The stream owns the descriptor; DropConnections only shuts it down.
  TSocketStream stream(fd);
  // Stays true only when the client ends the stream and ReadLine returns false; every server-side
  // ending clears it, so ClosedByClient counts just the client's closes.
  bool clientLeft = true;
  try {
    std::string line;
    while (stream.ReadLine(line, 4096)) {
      {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
      }
      // Lines are matched by prefix, so text after the keyword does not change the answer.
      if (line.starts_with("VERSION")) {
        if (!SilentVersion) stream.WriteLine(VersionLine);
      } else if (line.starts_with("FILESERVER")) {
        stream.WriteLine(RouteLine);
      } else if (line.starts_with("TARGET_LIB_NAME")) {
        if (RefuseTarget.load()) {
          clientLeft = false;
          // Breaking out closes the socket when stream leaves scope, so TARGET_LIB_NAME gets no
          // answer.
          break;
        }
        stream.WriteLine("OK");
      } else if (line.starts_with('#')) {
        TFakeCommand command;
        command.Connection = number;
        command.Name = line.substr(1);
        uint8_t prefix[4];
        stream.ReadBuffer(prefix, 4);
        // The body length comes from the four prefix bytes; a zero length skips the second read.
        command.Body.resize(GetLE32(prefix));
        if (!command.Body.empty()) stream.ReadBuffer(command.Body.data(), command.Body.size());
        command.At = std::chrono::steady_clock::now();
        THandler handler;
        {
          std::lock_guard lock(mutex_);
          commands_.push_back(command);
          // The handler is copied under the lock and called outside it, so it may call Commands or
          // Lines without blocking on the same mutex.
          handler = handler_;
        }
        // Wakes WaitFor as soon as the command is recorded, before the handler answers it.
        changed_.notify_all();
        // Without a handler the reply is kAnswer with an empty body, so the client gets a zero
        // length and nothing else.
        const TFakeReply reply = handler ? handler(command) : TFakeReply{};
        if (reply.Action == TFakeReply::kClose) {
          clientLeft = false;
          break;
        }
        if (reply.Action == TFakeReply::kStall) {
          while (!stopping_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
          clientLeft = false;
          break;
        }
        if (reply.Action == TFakeReply::kAnswer) {
          // Only kAnswer gets a length prefix; kRaw sends its bytes as they are, so a test can
          // send a wrong length or a cut answer.
          PutLE32(prefix, static_cast<uint32_t>(reply.Body.size()));
          stream.WriteBuffer(prefix, 4);
        }
        stream.WriteBuffer(reply.Body.data(), static_cast<int64_t>(reply.Body.size()));
        if (reply.CloseAfter) {
          clientLeft = false;
          break;
        }
      } else {
        // Any other line ends the connection from the server's side.
        clientLeft = false;
        break;
      }
    }
  } catch (const std::exception&) {
    // A connection shut down by DropConnections or Stop ends here.
    clientLeft = false;
  }
  {
    std::lock_guard lock(mutex_);
    // A descriptor in dropped_ was shut down by DropConnections, so its ending counts as the
    // server's even when ReadLine saw a clean end.
    const bool dropped = std::find(dropped_.begin(), dropped_.end(), fd) != dropped_.end();
    if (clientLeft && !dropped) ++closedByClient_;
    // Removing it from both lists keeps a reused descriptor number from being taken as open or
    // dropped for a later connection.
    open_.erase(std::remove(open_.begin(), open_.end(), fd), open_.end());
    dropped_.erase(std::remove(dropped_.begin(), dropped_.end(), fd), dropped_.end());
  }
  changed_.notify_all();
}

void TFakeLockServer::DropConnections() {
  std::lock_guard lock(mutex_);
  // Only shuts the sockets down; each serving thread then sees its read end or fail and closes its
  // own descriptor.
  for (int fd : open_) {
    dropped_.push_back(fd);
    ::shutdown(fd, SHUT_RDWR);
  }
}

void TFakeLockServer::Stop() {
  // exchange makes a second Stop, such as the destructor's after an explicit one, return at once.
  if (stopping_.exchange(true)) return;
  // Joining the acceptor first means no thread can be added to threads_ after the swap below.
  acceptor_.join();
  ::close(listen_);
  DropConnections();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    // The threads are joined outside the lock, because each serving thread takes it as it ends.
    threads.swap(threads_);
  }
  for (std::thread& t : threads) t.join();
}

std::vector<TFakeCommand> TFakeLockServer::Commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

int TFakeLockServer::Open() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(open_.size());
}

std::vector<std::string> TFakeLockServer::Lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

bool TFakeLockServer::WaitFor(const std::function<bool(const std::vector<TFakeCommand>&)>& pred,
                              std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The predicate is checked at once and after each notify; false means the timeout passed without
  // it holding.
  return changed_.wait_for(lock, timeout, [&] { return pred(commands_); });
}

std::string DescribeRequest(const TFakeCommand& command) {
  TMemoryStream body;
  body.WriteBuffer(command.Body.data(), static_cast<int64_t>(command.Body.size()));
  body.SetPosition(0);
  // Plain bodies are read as items directly; "^" bodies are unpacked into plain first.
  if (!command.Name.starts_with('^')) return DescribeItems(body);
  TMemUclDeCompressionStream unpacker;
  unpacker.Memory().LoadFromStream(body);
  unpacker.Memory().SetPosition(0);
  TMemoryStream plain;
  char chunk[4096];
  for (int64_t n; (n = unpacker.Read(chunk, sizeof chunk)) > 0;) plain.WriteBuffer(chunk, n);
  plain.SetPosition(0);
  return DescribeItems(plain);
}

std::string AnswerBody(const std::function<void(TtarqWriter&)>& f, bool packed) {
  TMemoryStream plain;
  {
    // The writer is scoped so it is destroyed before the stream's text is taken.
    TtarqWriter writer(plain);
    f(writer);
  }
  if (!packed) return Text(plain);
  return PackCommandBody(Text(plain));
}

std::string ErrorBody(const std::vector<std::string>& texts, bool packed) {
  return AnswerBody(
      [&](TtarqWriter& w) {
        for (const std::string& text : texts) {
          // Each text becomes an error tag byte followed by its UTF-8 text, as AnswerError in
          // fakeruntime.h writes it.
          w.Stream().WriteBuffer(&tagError, 1);
          WriteUtf8Text(text, w.Stream());
        }
      },
      packed);
}

}  // namespace tarq::testing
