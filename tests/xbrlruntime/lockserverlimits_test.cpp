// What one lock-server client cannot take from the others: the server's
// memory (packed requests that unpack to much more, requests of many
// connections at once), its connections (many from one address, idle ones
// kept open) and its threads (requests trickled in, answers taken slowly).
// Each is refused or cut while other clients go on being served.
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "platform/endian.h"
#include "xbrlruntime/lockserver/serverconnection.h"
#include "tests/xbrlruntime/lockservertest.h"
#include "tests/xbrlruntime/runtimeharness.h"

namespace tarq::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr char kPlace[] = "1027700000001\\31.12.2024\\demo\\data.xbrldb";
constexpr int64_t kBlock = 0x8000;

// A packed request body: the items that head writes, then blocks × 32 KiB
// of zeros, packed block by block. Every zero block packs into a few bytes,
// so the body stays small whatever it unpacks to.
std::string ZeroBlocksAfter(const TItems& head, int blocks) {
  TMemoryStream items;
  {
    TtarqWriter w(items);
    head(w);
  }
  TMemoryStream zeros;
  zeros.SetSize(kBlock);
  TMemoryStream packedHead, packedZeros;
  PackBody(items, packedHead);
  PackBody(zeros, packedZeros);
  std::string body = StreamText(packedHead);
  const std::string block = StreamText(packedZeros);
  for (int i = 0; i < blocks; ++i) body += block;
  return body;
}

// The heading of an item of the tag whose payload is size bytes.
void WriteHeading(TtarqWriter& w, uint8_t tag, int64_t size) {
  uint8_t heading[5] = {tag};
  PutLE32(heading + 1, static_cast<uint32_t>(size));
  w.Stream().WriteBuffer(heading, 5);
}

// A "^PUT_STREAM" body for the file whose content is blocks × 32 KiB of
// zeros.
std::string ZeroFileRequest(const std::string& file, int blocks) {
  return ZeroBlocksAfter(
      [&](TtarqWriter& w) {
        w.WriteString(file);
        WriteHeading(w, tagStream, blocks * kBlock);
      },
      blocks);
}

// The error texts of an answer to a "^" command.
std::string PackedErrors(TMemoryStream& answer) {
  TMemoryStream plain;
  UnpackBody(answer, plain);
  return ErrorRecords(plain);
}

std::string Frame(const std::string& command, uint32_t length) {
  uint8_t prefix[4];
  PutLE32(prefix, length);
  return "#" + command + "\r\n" + std::string(reinterpret_cast<char*>(prefix), 4);
}

// A connection inside a request (its body's length not yet complete): not
// idle, so it never gives way to another client.
std::unique_ptr<TLockClient> Busy(uint16_t port) {
  auto client = std::make_unique<TLockClient>(port);
  client->Stream().WriteBuffer("#GET_LOCKS\r\n\x05", 13);
  return client;
}

bool Served(TLockClient& client) {
  try {
    return client.Ask("VERSION\tANY\tDEFAULT") == kLockServerVersion;
  } catch (const ESocketError&) {
    return false;
  }
}

TEST_F(LockServerTest, APackedRequestIsBoundedOnceUnpackedAsWell) {
  Start({"--max-body", "1M"});
  auto steady = Connect();
  struct TCase {
    const char* Name;
    std::string Body;  // about 300 KiB on the wire, 320 MiB unpacked
  };
  const std::vector<TCase> cases = {
      {"a file of zeros", ZeroFileRequest("bomb.bin", 10240)},
      {"a place of zeros",
       ZeroBlocksAfter([](TtarqWriter& w) { WriteHeading(w, tagString, 10240 * kBlock); }, 10240)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_LT(c.Body.size(), size_t{1} << 20);
    auto client = Connect();
    auto answer =
        client->RunRaw("^PUT_STREAM", c.Body.data(), static_cast<uint32_t>(c.Body.size()));
    const std::string errors = PackedErrors(*answer);
    EXPECT_NE(errors.find("слишком велик"), std::string::npos) << errors;
    // Refused as it unpacked, not after: the server never held the whole.
    EXPECT_LT(Server().PeakMemory(), int64_t{200} << 20);
    EXPECT_TRUE(Served(*client));
  }
  EXPECT_FALSE(fs::exists(Root() + "/bomb.bin"));
  SetInfo(*steady, kPlace, "general", "1.0");
}

// A list's texts cost more memory than their bytes on the wire (an empty
// one travels in 5 bytes): they count against the request memory too.
TEST_F(LockServerTest, TheTextsOfAListCountAgainstTheRequestLimit) {
  Start({"--max-body", "32M"});
  auto client = Connect();
  TMemoryStream body;
  MakeRequest("GET_PERIODS", kPlace,
              [](TtarqWriter& w) {
                w.WriteString("model");
                const uint8_t tag = tagStrings;
                w.Stream().WriteBuffer(&tag, 1);
                const std::string empty = {tagString, 0, 0, 0, 0};
                for (int i = 0; i < 6000000; ++i) w.Stream().WriteBuffer(empty.data(), 5);
                w.WriteEnd();
              },
              body);
  ASSERT_LT(body.Size(), 32 << 20);
  auto answer = client->RunRaw("GET_PERIODS", body.Memory(), static_cast<uint32_t>(body.Size()));
  const std::string errors = ErrorRecords(*answer);
  EXPECT_NE(errors.find("слишком велик"), std::string::npos) << errors;
  EXPECT_LT(Server().PeakMemory(), int64_t{200} << 20);
  EXPECT_TRUE(Served(*client));
}

// Requests of several connections share the request memory: a request
// that needs more than the others leave is refused with an error its
// client reads, and the memory comes back when a request is done.
TEST_F(LockServerTest, RequestsOfAllConnectionsShareTheRequestMemory) {
  Start({"--max-body", "1M", "--request-memory", "1M"});
  auto steady = Connect();
  // All but its last byte: the server holds 960 KiB of it meanwhile.
  const uint32_t holding = 1000000;
  const std::string part(holding - 1, 'x');
  TLockClient holder(Port());
  holder.Stream().WriteBuffer(Frame("SET_FACTS", holding).data(), 16);
  holder.Stream().WriteBuffer(part.data(), static_cast<int64_t>(part.size()));
  // Mostly the server has the bytes once its side has acknowledged them.
  int unacknowledged = 1;
  for (int i = 0; i < 500 && unacknowledged > 0; ++i) {
    if (::ioctl(holder.Stream().Handle(), SIOCOUTQ, &unacknowledged) != 0) break;
    if (unacknowledged > 0) std::this_thread::sleep_for(10ms);
  }

  // 640 KiB unpacked. Whichever of the two takes the memory first, the
  // other is refused: the holder only when this request came before the
  // server had read its bytes.
  const std::string body = ZeroFileRequest("shared.bin", 20);
  auto client = Connect();
  constexpr char kRefused[] = "память для запросов занята";
  bool refused = false;
  for (int attempt = 0; attempt < 100 && !refused; ++attempt) {
    auto answer = client->RunRaw("^PUT_STREAM", body.data(), static_cast<uint32_t>(body.size()));
    const std::string errors = PackedErrors(*answer);
    refused = errors.find(kRefused) != std::string::npos;
    if (!refused) {
      EXPECT_EQ(errors, "");
      std::this_thread::sleep_for(50ms);
    }
  }
  SetInfo(*steady, kPlace, "general", "1.0");

  // The holder's request completes; its body means nothing to the command,
  // so it is answered with an error either way.
  holder.Stream().WriteBuffer("x", 1);
  uint8_t prefix[4];
  holder.Stream().ReadBuffer(prefix, 4);
  std::string holderAnswer(GetLE32(prefix), '\0');
  holder.Stream().ReadBuffer(holderAnswer.data(), static_cast<int64_t>(holderAnswer.size()));
  const bool holderRefused = holderAnswer.find(kRefused) != std::string::npos;
  EXPECT_TRUE(refused || holderRefused);

  fs::remove(Root() + "/shared.bin");
  auto answer = client->RunRaw("^PUT_STREAM", body.data(), static_cast<uint32_t>(body.size()));
  EXPECT_EQ(PackedErrors(*answer), "");
  EXPECT_EQ(fs::file_size(Root() + "/shared.bin"), uintmax_t{20} * kBlock);
}

// The connections of a server full of idle clients: the one idle longest
// is closed for a newcomer, the others go on.
TEST_F(LockServerTest, AnIdleConnectionMakesRoomWhenTheServerIsFull) {
  Start({"--max-connections", "3"});
  std::vector<std::unique_ptr<TLockClient>> idle;
  // Each client is served once, in turn, so the server's idle times follow
  // the order of the clients however late its serving threads start.
  for (int i = 0; i < 3; ++i) {
    idle.push_back(Connect());
    ASSERT_TRUE(Served(*idle.back()));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  auto fresh = Connect();
  EXPECT_TRUE(Served(*fresh));
  EXPECT_TRUE(idle[0]->ClosedByServer(30000));
  EXPECT_TRUE(Served(*idle[1]));
  EXPECT_TRUE(Served(*idle[2]));
  EXPECT_TRUE(Server().WaitForError("Closed an idle connection of 127.0.0.1", 30s));
}

// When every connection is inside a request, none can give way.
TEST_F(LockServerTest, ConnectionsBeyondTheLimitAreRefusedWhenNoneIsIdle) {
  Start({"--max-connections", "2"});
  auto first = Busy(Port());
  auto second = Busy(Port());
  TLockClient third(Port());
  EXPECT_TRUE(third.ClosedByServer(30000));
  EXPECT_TRUE(Server().WaitForError("none of them idle", 30s));
  first.reset();
  // The server notices the leaving client a moment later.
  bool served = false;
  for (int attempt = 0; attempt < 100 && !served; ++attempt) {
    TLockClient next(Port());
    served = Served(next);
    if (!served) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(served);
}

TEST_F(LockServerTest, OneAddressGetsOnlyItsShareOfTheConnections) {
  Start({"--max-connections", "4", "--max-connections-per-address", "2"});
  auto first = Connect();
  auto second = Connect();
  TLockClient third(Port());
  EXPECT_TRUE(third.ClosedByServer(30000));
  EXPECT_TRUE(Server().WaitForError("2 connections of this address are served already", 30s));
  EXPECT_TRUE(Served(*first));

  std::unique_ptr<TLockClient> other;
  try {
    other = std::make_unique<TLockClient>(Port(), 30000, "127.0.0.2");
  } catch (const ESocketError& e) {
    GTEST_SKIP() << "no second loopback address to connect from: " << e.what();
  }
  EXPECT_TRUE(Served(*other));
}

// A request's time runs from its first byte: a client that sends a byte
// now and then, on the command line or in the body, is cut off at the
// request time, not kept while each byte comes within it.
TEST_F(LockServerTest, ARequestTrickledInIsCutAtTheRequestTime) {
  Start({"--request-timeout", "1"});
  auto steady = Connect();
  struct TCase {
    const char* Name;
    std::string Head;
  };
  const std::vector<TCase> cases = {
      {"command line", "#GET_LO"},
      {"body", Frame("SET_INSTANCE_INFO", 1000)},
  };
  // Whether the cut is seen while reading the line, the body, or as a read
  // error depends on when the server's watchdog strikes, so each cut counts
  // by the end its log line shares.
  const auto cutsLogged = [this] {
    const std::string text = Server().ErrorText();
    int count = 0;
    for (size_t at = text.find(" 1 s, connection closed"); at != std::string::npos;
         at = text.find(" 1 s, connection closed", at + 1))
      ++count;
    return count;
  };
  int cuts = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TLockClient trickle(Port());
    trickle.Stream().WriteBuffer(c.Head.data(), static_cast<int64_t>(c.Head.size()));
    const Clock::time_point start = Clock::now();
    bool closed = false;
    // Five seconds at most, a byte every 100 ms.
    for (int i = 0; i < 50 && !closed; ++i) {
      try {
        trickle.Stream().WriteBuffer("x", 1);
        closed = trickle.ClosedByServer(100);
      } catch (const ESocketError&) {
        closed = true;
      }
    }
    EXPECT_TRUE(closed);
    EXPECT_GE(Clock::now() - start, 900ms);
    ++cuts;
    const Clock::time_point logged = Clock::now() + 5s;
    while (cutsLogged() < cuts && Clock::now() < logged) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(cutsLogged(), cuts) << Server().ErrorText();
    SetInfo(*steady, kPlace, c.Name, "1");
  }
}

// The answer gets the request time again: a client that takes it slowly is
// cut off, however steadily it reads.
TEST_F(LockServerTest, AnAnswerTakenSlowlyIsCutAtTheRequestTime) {
  Start({"--request-timeout", "1"});
  constexpr size_t kSize = 32 << 20;
  {
    std::mt19937 random(7);
    std::string noise(kSize, '\0');
    for (size_t i = 0; i < kSize; i += 4) {
      const uint32_t word = random();
      std::memcpy(&noise[i], &word, 4);
    }
    std::ofstream(Root() + "/big.bin", std::ios::binary) << noise;
  }
  auto steady = Connect();
  // Packing the file comes first, outside the request time, and takes long
  // on a busy machine: the reader waits for the answer as long as the test may.
  TLockClient reader(Port(), 300000);
  TMemoryStream body;
  MakeRequest("^GET_STREAM", "big.bin", {}, body);
  const std::string frame =
      Frame("^GET_STREAM", static_cast<uint32_t>(body.Size())) + StreamText(body);
  reader.Stream().WriteBuffer(frame.data(), static_cast<int64_t>(frame.size()));
  uint8_t prefix[4];
  reader.Stream().ReadBuffer(prefix, 4);
  const uint32_t length = GetLE32(prefix);
  ASSERT_GT(length, kSize);

  // Takes up to a chunk of the answer; false once it is complete or the
  // connection has ended.
  std::vector<uint8_t> chunk(1 << 20);
  uint64_t received = 0;
  auto take = [&] {
    try {
      const int64_t count =
          std::min<int64_t>(static_cast<int64_t>(chunk.size()), length - received);
      const int64_t n = reader.Stream().Read(chunk.data(), count);
      received += static_cast<uint64_t>(n);
      return n == count && received < length;
    } catch (const ESocketError&) {
      return false;
    }
  };
  // 256 KiB every 100 ms until the server says it cut the connection: the
  // whole answer would take thirteen seconds, and what the server writes
  // makes headway all along.
  constexpr char kCut[] = "took longer than 1 s, connection closed";
  const auto cut = [&] { return Server().ErrorText().find(kCut) != std::string::npos; };
  chunk.resize(256 << 10);
  bool open = true;
  while (open && !cut()) {
    open = take();
    std::this_thread::sleep_for(100ms);
  }
  // What the connection still holds comes at once.
  chunk.resize(1 << 20);
  while (open) open = take();
  EXPECT_LT(received, length);
  // The client may see the end before the server has logged why.
  EXPECT_TRUE(Server().WaitForError(kCut, 60s)) << Server().ErrorText();
  SetInfo(*steady, kPlace, "general", "1.0");
}

}  // namespace
}  // namespace tarq::test
