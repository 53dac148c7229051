// What one lock-server client cannot take from the others: the server's
// memory (packed requests that unpack to much more, requests of many
// connections at once), its connections (many from one address, idle ones
// kept open) and its threads (requests trickled in, answers taken slowly).
// Each is refused or cut while other clients go on being served.
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "platform/endian.h"
#include "tests/xbrlruntime/lockservertest.h"
#include "tests/xbrlruntime/runtimeharness.h"
#include "xbrlruntime/core/rterrors.h"
#include "xbrlruntime/core/sqlitedb.h"
#include "xbrlruntime/lockserver/serverconnection.h"

namespace tarq::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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

// A file of noise, which does not pack: its answer fills the connection's
// buffers many times over.
void WriteNoise(const std::string& path, size_t size) {
  std::mt19937 random(7);
  std::string noise(size, '\0');
  for (size_t i = 0; i + 4 <= size; i += 4) {
    const uint32_t word = random();
    std::memcpy(&noise[i], &word, 4);
  }
  std::ofstream(path, std::ios::binary) << noise;
}

constexpr char kNoiseFile[] = "noise.bin";
constexpr size_t kNoiseSize = 8 << 20;

// Asks for the file without waiting for the answer.
void SendGet(TLockClient& client, const std::string& file) {
  TMemoryStream body;
  MakeRequest("^GET_STREAM", file, {}, body);
  const std::string frame =
      Frame("^GET_STREAM", static_cast<uint32_t>(body.Size())) + StreamText(body);
  client.Stream().WriteBuffer(frame.data(), static_cast<int64_t>(frame.size()));
}

// A connection whose client asked for the noise file and does not take the
// answer: the server's thread packs it and then waits to send it, so the
// connection is neither idle nor stalled and never gives way to another
// client.
std::unique_ptr<TLockClient> Busy(uint16_t port) {
  auto client = std::make_unique<TLockClient>(port);
  SendGet(*client, kNoiseFile);
  return client;
}

// Whether the answer has begun to arrive (waits up to timeoutMs).
bool AnswerArriving(TLockClient& client, int timeoutMs) {
  pollfd wait{client.Stream().Handle(), POLLIN, 0};
  return ::poll(&wait, 1, timeoutMs) > 0;
}

// The answer to a "^" command sent before, unpacked.
std::unique_ptr<TMemoryStream> ReadPackedAnswer(TLockClient& client) {
  uint8_t prefix[4];
  client.Stream().ReadBuffer(prefix, 4);
  TMemoryStream packed;
  packed.SetSize(GetLE32(prefix));
  client.Stream().ReadBuffer(packed.Memory(), packed.Size());
  packed.SetPosition(0);
  auto plain = std::make_unique<TMemoryStream>();
  UnpackBody(packed, *plain);
  return plain;
}

// A client from another loopback address, or none where the system has no
// such address to connect from.
std::unique_ptr<TLockClient> ConnectFrom(uint16_t port, const std::string& from) {
  try {
    return std::make_unique<TLockClient>(port, 30000, from);
  } catch (const ESocketError&) {
    return nullptr;
  }
}

bool Served(TLockClient& client) {
  try {
    return client.Ask("VERSION\tANY\tDEFAULT") == kLockServerVersion;
  } catch (const ESocketError&) {
    return false;
  }
}

// Whether a new client (from the loopback address from, when given) is
// served within 120 s, trying again as long as the server refuses it. The
// room it waits for is made once the server has packed a large answer, which
// takes long on a machine busy with other work.
bool NewClientServed(uint16_t port, const std::string& from = {}) {
  for (const Clock::time_point end = Clock::now() + 120s; Clock::now() < end;) {
    TLockClient client(port, 30000, from);
    if (Served(client)) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

// A client from the loopback address from that the server serves, trying
// again for 120 s as long as it is refused; null when none was.
std::unique_ptr<TLockClient> ServedNewcomer(uint16_t port, const std::string& from) {
  for (const Clock::time_point end = Clock::now() + 120s; Clock::now() < end;) {
    std::unique_ptr<TLockClient> client = ConnectFrom(port, from);
    if (client != nullptr && Served(*client)) return client;
    std::this_thread::sleep_for(50ms);
  }
  return nullptr;
}

// Keeps the requests of the connections arriving, 8 KiB a second each: far
// above the least rate a body must keep, so no drip is ever stalled or cut
// for its pace. A connection the server closed is passed over.
std::jthread Drip(std::vector<std::unique_ptr<TLockClient>>& drips) {
  return std::jthread([&drips](const std::stop_token& stop) {
    const std::string piece(2048, 'x');
    while (!stop.stop_requested()) {
      for (auto& drip : drips) {
        try {
          drip->Stream().WriteBuffer(piece.data(), static_cast<int64_t>(piece.size()));
        } catch (const ESocketError&) {
        }
      }
      std::this_thread::sleep_for(250ms);
    }
  });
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

// A packed request that would unpack to twice the default limit is
// refused before any of it is unpacked: the server's memory grows by the
// body it read, not by the 256 MiB it would have unpacked before it could
// tell (which took seconds).
TEST_F(LockServerTest, APackedRequestBeyondTheLimitIsRefusedBeforeItIsUnpacked) {
  Start({});
  auto client = Connect();
  SetInfo(*client, kPlace, "general", "1.0");
  const int64_t base = Server().PeakMemory();
  const std::string bomb = ZeroFileRequest("bomb.bin", 16384);  // 512 MiB unpacked
  ASSERT_LT(bomb.size(), size_t{1} << 20);
  auto answer = client->RunRaw("^PUT_STREAM", bomb.data(), static_cast<uint32_t>(bomb.size()));
  const std::string errors = PackedErrors(*answer);
  EXPECT_NE(errors.find("слишком велик: допустимо не более 268435456 байт"), std::string::npos)
      << errors;
  EXPECT_LT(Server().PeakMemory(), base + (int64_t{32} << 20)) << "base " << base;
  EXPECT_FALSE(fs::exists(Root() + "/bomb.bin"));
  EXPECT_TRUE(Served(*client));
}

// Packed requests that would unpack to far more than a request may hold,
// sixteen at once: each is refused as it unpacks, what they take stays
// within the request memory, and another client is served all along.
TEST_F(LockServerTest, UnpackingBombsAtOnceStayWithinTheRequestMemory) {
  constexpr int64_t kRequestMemory = int64_t{128} << 20;
  Start({"--max-body", "32M", "--request-memory", "128M"});
  auto steady = Connect();
  SetInfo(*steady, kPlace, "general", "1.0");
  // The server's base with the bombers' connections, each of which has
  // unpacked a small request.
  constexpr int kBombs = 16;
  std::vector<std::unique_ptr<TLockClient>> clients;
  for (int i = 0; i < kBombs; ++i) {
    clients.push_back(Connect());
    Put(*clients.back(), "small" + std::to_string(i), std::string(100000, 'x'));
  }
  const int64_t base = Server().PeakMemory();
  const std::string bomb = ZeroFileRequest("bomb.bin", 4096);  // 128 MiB unpacked
  ASSERT_LT(bomb.size(), size_t{1} << 20);

  std::vector<std::string> errors(kBombs);
  std::atomic<int> done{0};
  std::vector<std::thread> bombers;
  for (int i = 0; i < kBombs; ++i) {
    bombers.emplace_back([&, i] {
      try {
        auto answer =
            clients[i]->RunRaw("^PUT_STREAM", bomb.data(), static_cast<uint32_t>(bomb.size()));
        errors[i] = PackedErrors(*answer);
      } catch (const std::exception& e) {
        errors[i] = std::string("no answer: ") + e.what();
      }
      ++done;
    });
  }
  int served = 0;
  do {
    SetInfo(*steady, kPlace, "meanwhile", std::to_string(++served));
  } while (done < kBombs);
  for (std::thread& bomber : bombers) bomber.join();

  for (const std::string& error : errors) {
    const bool refused = error.find("слишком велик") != std::string::npos ||
                         error.find("память для запросов занята") != std::string::npos;
    EXPECT_TRUE(refused) << error;
  }
  EXPECT_EQ(Infos(*steady, kPlace), "general=1.0\r\nmeanwhile=" + std::to_string(served) + "\r\n");
  // Beyond the request memory, only the first 64 KiB of each bomber's
  // request, unpacked request and answer, which belong to its connection.
  constexpr int64_t kConnectionsOwn = kBombs * 3 * (64 << 10);
  EXPECT_LT(Server().PeakMemory(), base + kRequestMemory + kConnectionsOwn)
      << "base " << base << ", peak " << Server().PeakMemory();
  EXPECT_FALSE(fs::exists(Root() + "/bomb.bin"));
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

// A stored file is written from the request as it lies, unpacked once: the
// server holds its content no second time.
TEST_F(LockServerTest, AStoredFileIsWrittenWithoutASecondCopy) {
  constexpr int kBlocks = 3072;  // 96 MiB of zeros
  constexpr int64_t kContent = kBlocks * kBlock;
  Start({"--max-body", "128M", "--request-memory", "256M"});
  auto client = Connect();
  Put(*client, "small.bin", "x");
  const int64_t base = Server().PeakMemory();
  const std::string body = ZeroFileRequest("big.bin", kBlocks);
  ASSERT_LT(body.size(), size_t{1} << 20);
  auto answer = client->RunRaw("^PUT_STREAM", body.data(), static_cast<uint32_t>(body.size()));
  EXPECT_EQ(PackedErrors(*answer), "");
  EXPECT_EQ(fs::file_size(Root() + "/big.bin"), uintmax_t{kContent});
  EXPECT_LT(Server().PeakMemory(), base + kContent + kContent / 2)
      << "base " << base << ", peak " << Server().PeakMemory();
}

// Clients that read a file larger than the request memory over their
// number, all at once: each answer counts against the request memory as it
// is packed, and one that cannot fit is refused at once with an error its
// client reads, so that the server holds no more than that memory whatever
// they ask. The others get the file whole, and so does a reader afterwards.
TEST_F(LockServerTest, ReadsOfALargeFileAtOnceStayWithinTheRequestMemory) {
  constexpr int64_t kRequestMemory = int64_t{32} << 20;
  constexpr size_t kSize = 12 << 20;
  constexpr int kReaders = 8;
  Start({"--max-body", "8M", "--request-memory", "32M"});
  WriteNoise(Root() + "/big.bin", kSize);
  std::string content;
  {
    std::ifstream file(Root() + "/big.bin", std::ios::binary);
    content.assign(std::istreambuf_iterator<char>(file), {});
  }
  std::vector<std::unique_ptr<TLockClient>> readers;
  for (int i = 0; i < kReaders; ++i) {
    readers.push_back(Connect());
    ASSERT_TRUE(Served(*readers.back()));
  }
  const int64_t base = Server().PeakMemory();

  for (auto& reader : readers) SendGet(*reader, "big.bin");
  // No answer is taken before every one has begun to arrive: the server
  // then holds at once all it keeps of them.
  for (auto& reader : readers) ASSERT_TRUE(AnswerArriving(*reader, 300000));
  const auto fileOf = [](TMemoryStream& answer) {
    TtarqReader items(answer);
    TMemoryStream file;
    items.ReadStream(file);
    return StreamText(file);
  };
  int whole = 0;
  for (auto& reader : readers) {
    auto answer = ReadPackedAnswer(*reader);
    const std::string errors = ErrorRecords(*answer);
    if (errors.empty()) {
      answer->SetPosition(0);
      EXPECT_TRUE(fileOf(*answer) == content);
      ++whole;
    } else {
      EXPECT_NE(errors.find("память для запросов занята"), std::string::npos) << errors;
    }
  }
  EXPECT_GE(whole, 1);
  EXPECT_LT(Server().PeakMemory(), base + kRequestMemory)
      << "base " << base << ", peak " << Server().PeakMemory();

  auto after = Connect();
  SendGet(*after, "big.bin");
  // Packing the file may take longer than a socket's wait on a busy machine.
  ASSERT_TRUE(AnswerArriving(*after, 300000));
  auto answer = ReadPackedAnswer(*after);
  ASSERT_EQ(ErrorRecords(*answer), "");
  answer->SetPosition(0);
  EXPECT_TRUE(fileOf(*answer) == content);

  // A file the whole request memory cannot hold is refused as such.
  Start({"--max-body", "8M", "--request-memory", "8M"});
  auto small = Connect();
  SendGet(*small, "big.bin");
  ASSERT_TRUE(AnswerArriving(*small, 300000));
  answer = ReadPackedAnswer(*small);
  EXPECT_NE(ErrorRecords(*answer).find("слишком велик"), std::string::npos)
      << ErrorRecords(*answer);
  EXPECT_TRUE(Served(*small));
}

// Two addresses whose connections all stay inside requests that keep
// arriving, a little at a time, hold every connection of the server: a
// newcomer from a third address is served all the same, with room taken
// from an address that holds more than its share, which cannot take it
// back.
TEST_F(LockServerTest, ADripFromTwoAddressesLeavesRoomForANewcomer) {
  Start(
      {"--max-connections", "4", "--max-connections-per-address", "2", "--request-timeout", "600"});
  const std::vector<std::string> dripping = {"127.0.0.2", "127.0.0.3"};
  std::vector<std::unique_ptr<TLockClient>> drips;
  const std::string head = Frame("SET_INSTANCE_INFO", 16 << 20);
  for (const std::string& from : dripping) {
    for (int i = 0; i < 2; ++i) {
      drips.push_back(ConnectFrom(Port(), from));
      if (drips.back() == nullptr) GTEST_SKIP() << "no loopback address " << from;
      drips.back()->Stream().WriteBuffer(head.data(), static_cast<int64_t>(head.size()));
    }
  }
  std::jthread dripper = Drip(drips);
  std::unique_ptr<TLockClient> newcomer = ServedNewcomer(Port(), "127.0.0.4");
  EXPECT_NE(newcomer, nullptr);
  EXPECT_TRUE(Server().WaitForError(
      "inside a request, beyond its address's share, to make room for 127.0.0.4", 30s))
      << Server().ErrorText();
  // Both dripping addresses hold their share now; what they open is refused.
  for (const std::string& from : dripping) {
    SCOPED_TRACE(from);
    auto again = ConnectFrom(Port(), from);
    EXPECT_TRUE(again == nullptr || again->ClosedByServer(30000));
  }
  if (newcomer != nullptr) {
    EXPECT_TRUE(Served(*newcomer));
  }
}

// The answer to a command sent before, as it came.
std::unique_ptr<TMemoryStream> ReadAnswer(TLockClient& client) {
  uint8_t prefix[4];
  client.Stream().ReadBuffer(prefix, 4);
  auto answer = std::make_unique<TMemoryStream>();
  answer->SetSize(GetLE32(prefix));
  client.Stream().ReadBuffer(answer->Memory(), answer->Size());
  answer->SetPosition(0);
  return answer;
}

// Four addresses hold three connections each inside requests that keep
// arriving, a little at a time; a fifth holds the most, four connections
// whose commands all run (each waits for the data file, which another
// process is writing), and the server is full. The address holding most
// cannot give a connection up (but for the moment between two of its
// commands), so one of an address beyond its share does, and a newcomer is
// served.
TEST_F(LockServerTest, WhenTheAddressHoldingMostRunsCommandsTheNextBeyondItsShareGivesWay) {
  Start({"--max-connections", "16", "--request-timeout", "600"});
  std::vector<std::unique_ptr<TLockClient>> heavy;
  for (int i = 0; i < 4; ++i) {
    heavy.push_back(ConnectFrom(Port(), "127.0.0.6"));
    if (heavy.back() == nullptr) GTEST_SKIP() << "no loopback address 127.0.0.6";
    ASSERT_TRUE(Served(*heavy.back()));
  }
  SetInfo(*heavy[0], kPlace, "general", "1.0");
  std::vector<std::unique_ptr<TLockClient>> drips;
  const std::string head = Frame("SET_INSTANCE_INFO", 16 << 20);
  for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}) {
    for (int i = 0; i < 3; ++i) {
      drips.push_back(ConnectFrom(Port(), from));
      if (drips.back() == nullptr) GTEST_SKIP() << "no loopback address " << from;
      ASSERT_TRUE(Served(*drips.back()));
      drips.back()->Stream().WriteBuffer(head.data(), static_cast<int64_t>(head.size()));
    }
  }
  std::jthread dripper = Drip(drips);

  // While this write transaction is open, every command that writes the
  // place waits for it and then is answered that the file is busy; each
  // heavy connection has many such commands queued behind one another.
  TSqlDatabase data(Root() + "/1027700000001/31.12.2024/demo/data.xbrldb", false, 30000);
  const TSqlTransaction writing(data);
  TMemoryStream body;
  MakeRequest(
      "SET_INSTANCE_INFO", kPlace,
      [](TtarqWriter& w) {
        w.WriteString("general");
        w.WriteString("n");
        w.WriteString("2.0");
      },
      body);
  const std::string one =
      Frame("SET_INSTANCE_INFO", static_cast<uint32_t>(body.Size())) + StreamText(body);
  std::string queued;
  for (int i = 0; i < 40; ++i) queued += one;
  for (auto& client : heavy)
    client->Stream().WriteBuffer(queued.data(), static_cast<int64_t>(queued.size()));
  // Once each has its first answer, its next command is running.
  for (auto& client : heavy) {
    auto answer = ReadAnswer(*client);
    ASSERT_NE(ErrorRecords(*answer).find(kBusyText), std::string::npos) << ErrorRecords(*answer);
  }

  std::unique_ptr<TLockClient> newcomer = ServedNewcomer(Port(), "127.0.0.7");
  ASSERT_NE(newcomer, nullptr) << Server().ErrorText();
  EXPECT_TRUE(Server().WaitForError(
      "inside a request, beyond its address's share, to make room for 127.0.0.7", 30s))
      << Server().ErrorText();
  EXPECT_TRUE(Served(*newcomer));
}

// Two addresses hold idle connections beyond their even share of a full
// server: a third that opens one connection after another takes their
// room rather than its own, until none holds more than its share, and
// only then gives up its own oldest.
TEST_F(LockServerTest, IdleConnectionsBeyondAnAddresssShareGiveWayBeforeAnothersOwn) {
  Start({"--max-connections", "8"});
  struct TAddress {
    const char* From;
    int Opens;
    int Keeps;
    std::vector<std::unique_ptr<TLockClient>> Clients;
  };
  TAddress addresses[] = {
      {"127.0.0.2", 4, 2, {}}, {"127.0.0.3", 3, 2, {}}, {"127.0.0.4", 8, 4, {}}};
  // One after another, each served before the next opens: the server's idle
  // times follow that order.
  for (TAddress& address : addresses) {
    for (int i = 0; i < address.Opens; ++i) {
      address.Clients.push_back(ConnectFrom(Port(), address.From));
      if (address.Clients.back() == nullptr) GTEST_SKIP() << "no loopback address " << address.From;
      ASSERT_TRUE(Served(*address.Clients.back())) << address.From << " " << i;
    }
  }
  for (TAddress& address : addresses) {
    SCOPED_TRACE(address.From);
    int kept = 0;
    for (auto& client : address.Clients) kept += Served(*client) ? 1 : 0;
    EXPECT_EQ(kept, address.Keeps);
  }
  EXPECT_TRUE(Server().WaitForError(
      "Closed an idle connection of 127.0.0.3 to make room for 127.0.0.4", 30s))
      << Server().ErrorText();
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
  WriteNoise(Root() + "/" + kNoiseFile, kNoiseSize);
  auto first = Busy(Port());
  auto second = Busy(Port());
  TLockClient third(Port());
  EXPECT_TRUE(third.ClosedByServer(30000));
  EXPECT_TRUE(Server().WaitForError("none of them idle", 30s));
  first.reset();
  // The server notices the leaving client once it has its answer ready.
  EXPECT_TRUE(NewClientServed(Port())) << Server().ErrorText();
}

// Users behind one router or VPN share an address: once it holds its share
// of the connections, its connection idle longest makes room for the
// newcomer.
TEST_F(LockServerTest, AnAddressAtItsShareGivesUpItsLongestIdleConnection) {
  Start({"--max-connections", "4", "--max-connections-per-address", "2"});
  std::vector<std::unique_ptr<TLockClient>> idle;
  for (int i = 0; i < 2; ++i) {
    idle.push_back(Connect());
    ASSERT_TRUE(Served(*idle.back()));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  TLockClient third(Port());
  EXPECT_TRUE(Served(third));
  EXPECT_TRUE(idle[0]->ClosedByServer(30000));
  EXPECT_TRUE(Served(*idle[1]));
  EXPECT_TRUE(Server().WaitForError(
      "Closed an idle connection of 127.0.0.1 to make room for 127.0.0.1", 30s));
}

// Only when none of the address's connections is quiet is a newcomer of
// that address refused; other addresses go on being served.
TEST_F(LockServerTest, OneAddressGetsOnlyItsShareOfTheConnections) {
  Start({"--max-connections", "4", "--max-connections-per-address", "2"});
  WriteNoise(Root() + "/" + kNoiseFile, kNoiseSize);
  auto first = Busy(Port());
  auto second = Busy(Port());
  TLockClient third(Port());
  EXPECT_TRUE(third.ClosedByServer(30000));
  EXPECT_TRUE(Server().WaitForError("2 connections of this address are served already", 30s));

  std::unique_ptr<TLockClient> other = ConnectFrom(Port(), "127.0.0.2");
  if (other == nullptr) GTEST_SKIP() << "no second loopback address to connect from";
  EXPECT_TRUE(Served(*other));
}

// Two addresses whose connections all stop part way through a request,
// in its line or in its body, hold the whole server: a request from which
// nothing comes any more counts as idle when a newcomer of such an address
// needs the room, however long the request time.
TEST_F(LockServerTest, RequestsThatStopPartWayMakeRoomForNewClients) {
  Start({"--max-connections", "4", "--max-connections-per-address", "2", "--request-timeout",
         "600"});
  std::vector<std::unique_ptr<TLockClient>> stopped;
  for (const char* from : {"127.0.0.2", "127.0.0.3"}) {
    for (const std::string& head : {std::string("#GET_LO"), Frame("SET_INSTANCE_INFO", 1000)}) {
      stopped.push_back(ConnectFrom(Port(), from));
      if (stopped.back() == nullptr) GTEST_SKIP() << "no loopback address " << from;
      stopped.back()->Stream().WriteBuffer(head.data(), static_cast<int64_t>(head.size()));
    }
  }
  // The server admits clients in the order they connect: the newcomer finds
  // it full, and its address at its share.
  EXPECT_TRUE(NewClientServed(Port(), "127.0.0.2"));
  EXPECT_TRUE(Server().WaitForError("Closed a stalled connection of 127.0.0.2", 30s))
      << Server().ErrorText();
}

// A started request must keep arriving, whatever the request time: its
// first line within a short time of its first byte, its body at a minimal
// rate after that.
TEST_F(LockServerTest, ARequestThatDoesNotKeepArrivingIsCut) {
  Start({"--request-timeout", "600"});
  auto steady = Connect();
  struct TCase {
    const char* Name;
    std::string Head;
    const char* Logged;
  };
  const std::vector<TCase> cases = {
      {"command line", "#GET_LO", "first line did not arrive within 10 s, connection closed"},
      {"body", Frame("SET_INSTANCE_INFO", 100000),
       "arrived slower than 1024 bytes/s, connection closed"},
  };
  std::vector<std::unique_ptr<TLockClient>> trickles;
  for (const TCase& c : cases) {
    trickles.push_back(std::make_unique<TLockClient>(Port()));
    trickles.back()->Stream().WriteBuffer(c.Head.data(), static_cast<int64_t>(c.Head.size()));
  }
  // Ten bytes a second each, for a minute at most: both are cut long before.
  std::vector<bool> closed(cases.size(), false);
  for (int i = 0; i < 600 && std::count(closed.begin(), closed.end(), false) > 0; ++i) {
    for (size_t k = 0; k < cases.size(); ++k) {
      if (closed[k]) continue;
      try {
        trickles[k]->Stream().WriteBuffer("x", 1);
        closed[k] = trickles[k]->ClosedByServer(100 / static_cast<int>(cases.size()));
      } catch (const ESocketError&) {
        closed[k] = true;
      }
    }
  }
  for (size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(cases[k].Name);
    EXPECT_TRUE(closed[k]);
    EXPECT_TRUE(Server().WaitForError(cases[k].Logged, 30s)) << Server().ErrorText();
  }
  SetInfo(*steady, kPlace, "general", "1.0");
}

// Every data place a client touches keeps descriptors open while its
// connections are pooled: however many places come one after another, the
// pool stays within the process's descriptor limit, and the places and a
// new client are served after them.
TEST_F(LockServerTest, ManyPlacesStayWithinTheDescriptorLimit) {
  descriptorLimit_ = 256;
  Start();
  auto client = Connect();
  const auto place = [](int i) {
    return "org" + std::to_string(i) + "\\31.12.2024\\demo\\data.xbrldb";
  };
  const auto file = [this](int i) {
    return Root() + "/org" + std::to_string(i) + "/31.12.2024/demo/data.xbrldb";
  };
  // Creating a place syncs its file several times over: the places are
  // copies of one the server made and let go of.
  SetInfo(*client, place(0), "general", "1.0");
  auto released = client->Run("RELEASE_INSTANCE", place(0));
  ASSERT_EQ(ErrorRecords(*released), "");
  ASSERT_FALSE(fs::exists(file(0) + "-wal"));
  constexpr int kPlaces = 600;
  for (int i = 1; i < kPlaces; ++i) {
    fs::create_directories(fs::path(file(i)).parent_path());
    fs::copy_file(file(0), file(i));
  }

  for (int i = 0; i < kPlaces; ++i) ASSERT_EQ(Infos(*client, place(i)), "general=1.0\r\n") << i;
  for (int i = 0; i < kPlaces; i += 100) SetInfo(*client, place(i), "general", "2.0");
  auto fresh = Connect();
  EXPECT_TRUE(Served(*fresh));
  SetInfo(*fresh, place(kPlaces), "general", "new");
  EXPECT_EQ(Infos(*fresh, place(kPlaces)), "general=new\r\n");
  EXPECT_EQ(Infos(*fresh, place(100)), "general=2.0\r\n");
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
  WriteNoise(Root() + "/big.bin", kSize);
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
