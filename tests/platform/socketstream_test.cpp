// Socket streams: lines and bodies read from one connection however the
// bytes arrive, bounded waits and lines, and no SIGPIPE on a closed peer.
#include "platform/socketstream.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace tarq {
namespace {

// A connected pair: the stream under test and the raw other end.
struct TSocketPair {
  TSocketPair() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    stream = std::make_unique<TSocketStream>(fds[0]);
    stream->SetTimeout(5000);
    peer = fds[1];
  }
  ~TSocketPair() { ClosePeer(); }
  void Send(const std::string& bytes) const {
    ASSERT_EQ(::send(peer, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  }
  void ClosePeer() {
    if (peer >= 0) ::close(peer);
    peer = -1;
  }

  std::unique_ptr<TSocketStream> stream;
  int peer = -1;
};

TEST(SocketStream, ReadsLines) {
  struct TCase {
    std::string Sent;
    bool Complete;  // false: the peer closes after the bytes
    std::string Line;
    bool Raises;
  };
  const std::string longest(24, 'x');
  const TCase cases[] = {
      {"VERSION\tANY\tDEFAULT\r\n", true, "VERSION\tANY\tDEFAULT", false},
      {"bare lf\n", true, "bare lf", false},
      {"a\rb\r\n", true, "a\rb", false},
      {"\r\n", true, "", false},
      {longest + "\r\n", true, longest, false},
      {longest + "y\r\n", true, "", true},   // one byte over the limit
      {longest + "yyyy", false, "", true},   // too long before any end of line
      {"cut off", false, "", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sent);
    TSocketPair pair;
    pair.Send(c.Sent);
    if (!c.Complete) pair.ClosePeer();
    std::string line;
    if (c.Raises) {
      EXPECT_THROW(pair.stream->ReadLine(line, longest.size()), ESocketError);
    } else {
      EXPECT_TRUE(pair.stream->ReadLine(line, longest.size()));
      EXPECT_EQ(line, c.Line);
    }
  }
  TSocketPair closed;
  closed.ClosePeer();
  std::string line = "old";
  EXPECT_FALSE(closed.stream->ReadLine(line, 10));
  EXPECT_EQ(line, "");
}

// A line and a body in one send, then a body that arrives in pieces: reads
// take buffered bytes first and wait for the rest.
TEST(SocketStream, ReadWaitsForEveryByteAskedFor) {
  TSocketPair pair;
  const std::string body(200000, 'b');
  std::thread writer([&] {
    pair.Send("#CMD\r\nhead");
    for (size_t at = 0; at < body.size(); at += 30000) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      pair.Send(body.substr(at, 30000));
    }
  });
  std::string line;
  ASSERT_TRUE(pair.stream->ReadLine(line, 100));
  EXPECT_EQ(line, "#CMD");
  std::string head(4, '\0');
  pair.stream->ReadBuffer(head.data(), 4);
  EXPECT_EQ(head, "head");
  std::string received(body.size(), '\0');
  pair.stream->ReadBuffer(received.data(), static_cast<int64_t>(received.size()));
  writer.join();
  EXPECT_EQ(received, body);
  EXPECT_EQ(pair.stream->Position(), static_cast<int64_t>(6 + 4 + body.size()));
  // The size of a connection is unknown, which record readers rely on.
  EXPECT_THROW(pair.stream->Size(), EStreamError);

  pair.ClosePeer();
  char more[10];
  EXPECT_EQ(pair.stream->Read(more, sizeof more), 0);
}

TEST(SocketStream, WaitsAreBounded) {
  TSocketPair pair;
  pair.stream->SetTimeout(50);
  char byte;
  EXPECT_THROW(pair.stream->Read(&byte, 1), ESocketError);
  std::string line;
  pair.Send("no end");
  EXPECT_THROW(pair.stream->ReadLine(line, 100), ESocketError);
}

TEST(SocketStream, WritingToAClosedPeerRaises) {
  TSocketPair pair;
  pair.ClosePeer();
  const std::string data(100000, 'd');
  // Without MSG_NOSIGNAL this would end the test process with SIGPIPE.
  EXPECT_THROW(
      {
        for (int i = 0; i < 10; ++i) pair.stream->WriteBuffer(data.data(), data.size());
      },
      ESocketError);
}

}  // namespace
}  // namespace tarq
