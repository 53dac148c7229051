// The block socket against a peer on loopback that sends exactly the bytes a
// case needs, in the pieces it needs: lines cut anywhere, limits, the peer's
// close, stray bytes, time-outs and an abort from another thread.
#include "platform/blocksocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

namespace tarq {
namespace {

using namespace std::chrono_literals;

// Accepts one connection and hands it to the test's peer code.
class TLoopbackPeer {
 public:
  TLoopbackPeer() {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listen_, 4), 0);
    socklen_t size = sizeof address;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = std::to_string(ntohs(address.sin_port));
  }
  ~TLoopbackPeer() {
    if (peer_.joinable()) peer_.join();
    if (connection_ >= 0) ::close(connection_);
    ::close(listen_);
  }
  const std::string& Port() const { return port_; }

  // Runs f on the accepted connection on a thread of its own.
  template <class F>
  void Serve(F f) {
    peer_ = std::thread([this, f] {
      connection_ = ::accept(listen_, nullptr, nullptr);
      f(connection_);
    });
  }
  // Sends pieces with a pause between them, so that each arrives alone.
  static void SendPieces(int fd, const std::vector<std::string>& pieces) {
    for (const std::string& piece : pieces) {
      ::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL);
      std::this_thread::sleep_for(15ms);
    }
  }

 private:
  int listen_ = -1;
  int connection_ = -1;
  std::string port_;
  std::thread peer_;
};

TEST(BlockSocket, LinesCutAnywhereAndTheirLimit) {
  TLoopbackPeer peer;
  peer.Serve([](int fd) {
    TLoopbackPeer::SendPieces(fd, {"VER", "SION 3.5\r", "\nsecond\nthi", "rd\r\n", "0123456789\r\n"});
  });
  TBlockSocket socket;
  ASSERT_TRUE(socket.Connect("127.0.0.1", peer.Port(), 2000)) << socket.LastErrorDesc();
  std::string line;
  ASSERT_TRUE(socket.RecvLine(line, 2000, 100));
  EXPECT_EQ(line, "VERSION 3.5");
  ASSERT_TRUE(socket.RecvLine(line, 2000, 100));
  EXPECT_EQ(line, "second");
  ASSERT_TRUE(socket.RecvLine(line, 2000, 100));
  EXPECT_EQ(line, "third");
  // Ten characters are one too many for a limit of nine, the CR LF aside.
  EXPECT_FALSE(socket.RecvLine(line, 2000, 9));
  EXPECT_EQ(socket.LastError(), EMSGSIZE);

  // A line the peer never ends.
  TLoopbackPeer closing;
  closing.Serve([](int fd) {
    TLoopbackPeer::SendPieces(fd, {"tail"});
    ::shutdown(fd, SHUT_WR);
  });
  TBlockSocket cut;
  ASSERT_TRUE(cut.Connect("127.0.0.1", closing.Port(), 2000));
  EXPECT_FALSE(cut.RecvLine(line, 2000, 100));
  EXPECT_EQ(cut.LastError(), ECONNRESET);
  EXPECT_FALSE(cut.LastErrorDesc().empty());
}

TEST(BlockSocket, BuffersAcrossPiecesAndTheStateOfAnIdleConnection) {
  TLoopbackPeer peer;
  std::string big(200000, 'x');
  for (size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('a' + i % 26);
  peer.Serve([&](int fd) {
    char ask[4];
    ::recv(fd, ask, 4, MSG_WAITALL);
    TLoopbackPeer::SendPieces(fd, {"ok\n" + big.substr(0, 70000), big.substr(70000)});
    // Then silence, a stray byte and the close.
    std::this_thread::sleep_for(100ms);
    TLoopbackPeer::SendPieces(fd, {"!"});
    ::shutdown(fd, SHUT_WR);
  });
  TBlockSocket socket;
  ASSERT_TRUE(socket.Connect("127.0.0.1", peer.Port(), 2000));
  EXPECT_FALSE(socket.Stale());
  ASSERT_TRUE(socket.SendString("ask?"));
  std::string line;
  ASSERT_TRUE(socket.RecvLine(line, 2000, 10));
  EXPECT_EQ(line, "ok");
  std::string received(big.size(), '\0');
  ASSERT_TRUE(socket.RecvBuffer(received.data(), received.size(), 2000));
  EXPECT_TRUE(received == big);
  EXPECT_EQ(socket.LastError(), 0);

  EXPECT_FALSE(socket.Stale());
  char nothing;
  EXPECT_FALSE(socket.RecvBuffer(&nothing, 1, 30));
  EXPECT_EQ(socket.LastError(), ETIMEDOUT);
  for (int i = 0; i < 3000 && !socket.Stale(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(socket.Stale());
}

TEST(BlockSocket, AbortEndsAWaitOnAnotherThread) {
  TLoopbackPeer peer;
  peer.Serve([](int) {});
  TBlockSocket socket;
  ASSERT_TRUE(socket.Connect("127.0.0.1", peer.Port(), 2000));
  std::thread aborter([&] {
    std::this_thread::sleep_for(50ms);
    socket.Abort();
  });
  std::string line;
  EXPECT_FALSE(socket.RecvLine(line, 60000, 100));
  aborter.join();
  EXPECT_EQ(socket.LastError(), ECANCELED);
  EXPECT_FALSE(socket.SendString("late\r\n"));
  EXPECT_EQ(socket.LastError(), ECANCELED);
  EXPECT_TRUE(socket.Stale());
}

TEST(BlockSocket, ConnectFailures) {
  std::string closedPort;
  {
    TLoopbackPeer gone;
    closedPort = gone.Port();
  }
  struct TCase {
    const char* Host;
    std::string Port;
    int Error;  // 0: a resolver code, whatever it is
  };
  const TCase cases[] = {
      {"127.0.0.1", closedPort, ECONNREFUSED},
      {"127.0.0.1", "0", EINVAL},
      {"127.0.0.1", "65536", EINVAL},
      {"127.0.0.1", "66o3", EINVAL},
      {"127.0.0.1", "", EINVAL},
      {"no such host.invalid", "6603", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Host) + ":" + c.Port);
    TBlockSocket socket;
    EXPECT_FALSE(socket.Connect(c.Host, c.Port, 2000));
    EXPECT_FALSE(socket.Connected());
    if (c.Error != 0) {
      EXPECT_EQ(socket.LastError(), c.Error);
    }
    EXPECT_NE(socket.LastError(), 0);
    EXPECT_FALSE(socket.LastErrorDesc().empty());
    EXPECT_FALSE(socket.SendString("x"));
    EXPECT_EQ(socket.LastError(), ENOTCONN);
  }
}

}  // namespace
}  // namespace tarq
