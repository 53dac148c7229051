// The lock-server transport against a small server on loopback: the frames
// on the wire, the connection pool and its sweep, and every way a server can
// fail a command.
#include "runtime/socketcmdclient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/stringlist.h"
#include "runtime/xbrlserver.h"
#include "tests/runtime/e2esamples.h"
#include "tests/runtime/fakelockserver.h"
#include "tests/runtime/questionscript.h"

namespace tarq {
namespace {

using testing::Text;

using namespace std::chrono_literals;
using testing::AnswerBody;
using testing::DescribeRequest;
using testing::ErrorBody;
using testing::TFakeCommand;
using testing::TFakeLockServer;
using testing::TFakeReply;
using testing::TQuestionScript;

// TargetLibName is sent as the first line of a connection, as the line list in the first test
// expects. The time-outs keep a failing test from hanging for long.
TSocketCmdClientOptions TestOptions() {
  TSocketCmdClientOptions options;
  options.TargetLibName = [] { return std::string("demo.plib"); };
  options.ConnectTimeout = 2000ms;
  options.TargetLineTimeout = 2000ms;
  options.AnswerTimeout = 5000ms;
  return options;
}

// Each server built with these options gets its own TSocketCmdClient. The options are captured by
// value, so every client made from them has the same settings.
TServerOptions OverTcp(TSocketCmdClientOptions options = TestOptions()) {
  TServerOptions server;
  server.MakeRemoteClient = [options](TtarqXBRLServer& owner) {
    return std::make_unique<TSocketCmdClient>(&owner, options);
  };
  return server;
}

// The string literal holds three backslashes, so address A gives \\\A\base\data.xbrldb. The client
// strips the address before it sends the place.
std::string AddressPlace(const std::string& address, const std::string& path = "base\\data.xbrldb") {
  return "\\\\\\" + address + "\\" + path;
}

// The body GET_LOCKS answers with: a string list of the one given line.
std::string LocksAnswer(const std::string& line) {
  return AnswerBody([&](TtarqWriter& w) {
    TStringList list;
    list.Add(line);
    w.WriteStrings(&list);
  });
}

TEST(SocketCmdClient, CommandTravelsAsLineAndLengthPrefixedBodies) {
  TFakeLockServer fake;
  fake.SetHandler([](const TFakeCommand& c) {
    // Every command other than GET_LOCKS gets a packed stream answer.
    if (c.Name == "GET_LOCKS") return TFakeReply::Answer(LocksAnswer("$m1=pc/ann"));
    // "^GET_XBRL": the answer is packed as the request was.
    return TFakeReply::Answer(AnswerBody(
        [](TtarqWriter& w) {
          TMemoryStream xml;
          xml.WriteBuffer("<xbrl/>", 7);
          w.WriteStream(xml);
        },
        true));
  });
  TtarqXBRLServer server(OverTcp());

  TStringList locks;
  ASSERT_TRUE(server.GetLocks(locks, AddressPlace(fake.Address())));
  ASSERT_EQ(locks.Count(), 1);
  EXPECT_EQ(locks[0], "$m1=pc/ann");

  TMemoryStream xml;
  TStringList restrictions;
  restrictions.Add("a=1");
  ASSERT_TRUE(server.GetXbrl(xml, "m1", &restrictions, AddressPlace(fake.Address())));
  EXPECT_EQ(Text(xml), "<xbrl/>");

  // The library line comes first, then each command name with a '#' in front; '^' marks the packed
  // request.
  EXPECT_EQ(fake.Lines(), (std::vector<std::string>{"TARGET_LIB_NAME\tdemo.plib", "#GET_LOCKS",
                                                    "#^GET_XBRL"}));
  const auto commands = fake.Commands();
  ASSERT_EQ(commands.size(), 2u);
  // The place travels without the server's address.
  EXPECT_EQ(DescribeRequest(commands[0]), "S'base\\data.xbrldb'");
  EXPECT_EQ(DescribeRequest(commands[1]), "S'base\\data.xbrldb' S'm1' L[a=1]");
  EXPECT_NE(commands[1].Body.find("m1"), 0u);  // packed on the wire
}

TEST(SocketCmdClient, PoolReusesIdleConnectionsPerAddressAndOpensMoreForConcurrentCommands) {
  TFakeLockServer first, second;
  std::atomic<int> waiting{0};
  // Holds each command until two are in, so that both are in flight at once.
  const auto together = [&](const TFakeCommand&) {
    ++waiting;
    // The loop is bounded at 6000 rounds of 5 ms, about 30 s. If the client sent both commands on
    // one connection, the second could not arrive while the first is held, so the loop would run
    // out and only one connection would be accepted.
    for (int i = 0; i < 6000 && waiting.load() < 2; ++i) std::this_thread::sleep_for(5ms);
    return TFakeReply{};
  };
  first.SetHandler(together);
  TtarqXBRLServer server(OverTcp());

  std::thread other([&] { EXPECT_TRUE(server.ReleaseInstance(AddressPlace(first.Address()))); });
  EXPECT_TRUE(server.ReleaseInstance(AddressPlace(first.Address())));
  other.join();
  // Both commands were in flight at once, so the pool opened a second connection.
  EXPECT_EQ(first.Accepted(), 2);

  first.SetHandler(nullptr);
  // Sequential commands reuse an idle pooled connection, so the count of accepted connections
  // stays at 2.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(server.ReleaseInstance(AddressPlace(first.Address())));
  EXPECT_EQ(first.Accepted(), 2);

  // Another address never takes the first one's connections.
  EXPECT_TRUE(server.ReleaseInstance(AddressPlace(second.Address())));
  EXPECT_TRUE(server.ReleaseInstance(AddressPlace(second.Address(), "other\\data.xbrldb")));
  // Two places on one address share a connection, even when their paths differ.
  EXPECT_EQ(second.Accepted(), 1);
  EXPECT_EQ(first.Accepted(), 2);
  // Five commands reached the first server: two concurrent and three sequential.
  EXPECT_EQ(first.Commands().size(), 5u);
}

// A pooled connection the server has closed since its last command (its
// idle time-out, a restart) is not used again.
TEST(SocketCmdClient, ConnectionClosedByTheServerIsReplacedByANewOne) {
  TFakeLockServer fake;
  TtarqXBRLServer server(OverTcp());
  const std::string place = AddressPlace(fake.Address());
  const auto closed = [&] {
    // Waits at most 15000 × 2 ms for the fake to report no open connections.
    for (int i = 0; i < 15000 && fake.Open() > 0; ++i) std::this_thread::sleep_for(2ms);
    return fake.Open() == 0;
  };

  ASSERT_TRUE(server.ReleaseInstance(place));
  // The pooled connection is now dead on the server's side; the next command must not fail because
  // of it.
  fake.DropConnections();
  ASSERT_TRUE(closed());
  ASSERT_TRUE(server.ReleaseInstance(place));

  // The same when the server closes right after its answer.
  fake.SetHandler([](const TFakeCommand&) { return TFakeReply::Answer({}, true); });
  ASSERT_TRUE(server.ReleaseInstance(place));
  fake.SetHandler(nullptr);
  ASSERT_TRUE(closed());
  ASSERT_TRUE(server.ReleaseInstance(place));

  // Three connections in all: the first, one after the drop, and one after the close that followed
  // an answer.
  EXPECT_EQ(fake.Accepted(), 3);
  // Each command went out once.
  EXPECT_EQ(fake.Commands().size(), 4u);
}

TEST(SocketCmdClient, SweepClosesIdleConnectionsButNotOnesInUse) {
  TSocketCmdClientOptions options = TestOptions();
  // The sweep runs every 10 ms and closes connections idle longer than 100 ms.
  options.SweepInterval = 10ms;
  options.IdleLimit = 100ms;
  TFakeLockServer fake;
  TtarqXBRLServer server(OverTcp(options));
  const std::string place = AddressPlace(fake.Address());

  // A command that takes longer than the idle limit keeps its connection.
  fake.SetHandler([](const TFakeCommand&) {
    // Takes four times the idle limit, so a sweep that ignored the in-use state would close this
    // connection under the command.
    std::this_thread::sleep_for(400ms);
    return TFakeReply{};
  });
  ASSERT_TRUE(server.ReleaseInstance(place));
  EXPECT_EQ(fake.ClosedByClient(), 0);

  fake.SetHandler(nullptr);
  // Once the command ends, the connection goes idle and the sweep closes it within the wait.
  for (int i = 0; i < 3000 && fake.ClosedByClient() == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(fake.ClosedByClient(), 1);
  ASSERT_TRUE(server.ReleaseInstance(place));
  // The swept connection is replaced by a new one.
  EXPECT_EQ(fake.Accepted(), 2);
}

TEST(SocketCmdClient, DestructionClosesPooledConnections) {
  TFakeLockServer fake;
  {
    TtarqXBRLServer server(OverTcp());
    ASSERT_TRUE(server.ReleaseInstance(AddressPlace(fake.Address())));
    EXPECT_EQ(fake.ClosedByClient(), 0);
  }
  // The server's destruction closes the pooled connection; the close reaches the fake
  // asynchronously, so the test polls for it.
  for (int i = 0; i < 3000 && fake.ClosedByClient() == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(fake.ClosedByClient(), 1);
}

// Every failure of the transport reaches the caller, with the address.
TEST(SocketCmdClient, TransportFailuresRaiseWithTheAddress) {
  struct TCase {
    const char* Name;
    std::function<TFakeReply(const TFakeCommand&)> Handler;
    bool RefuseTarget;
    const char* Error;
  };
  // A length prefix far above the 1 MiB MaxAnswerBytes set below.
  const std::string tooLong("\xff\xff\xff\x7f", 4);
  const TCase cases[] = {
      {"closed before answering", [](const TFakeCommand&) { return TFakeReply::Close(); },
       false, "Connection reset by peer"},
      {"answer cut off",
       [](const TFakeCommand&) {
         // A prefix that promises more bytes than the three that follow, then a close.
         return TFakeReply::Raw(std::string("\x10\0\0\0abc", 7), true);
       },
       false, "Connection reset by peer"},
      {"no answer in time",
       [](const TFakeCommand&) { return TFakeReply::Stall(); }, false,
       "Connection timed out"},
      {"answer over the limit",
       [&](const TFakeCommand&) { return TFakeReply::Raw(tooLong); }, false,
       "the answer is too long"},
      {"library line refused", nullptr, true, "Connection reset by peer"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TSocketCmdClientOptions options = TestOptions();
    // Short, so the stalled case ends in 300 ms.
    options.AnswerTimeout = 300ms;
    options.MaxAnswerBytes = 1 << 20;
    TFakeLockServer fake;
    fake.SetHandler(c.Handler);
    // Makes the fake reject the library line that opens a connection.
    fake.RefuseTarget = c.RefuseTarget;
    TtarqXBRLServer server(OverTcp(options));
    TMemoryStream facts;
    facts.WriteBuffer("f", 1);
    try {
      (void)server.SetFacts(facts, AddressPlace(fake.Address()));
      ADD_FAILURE() << "no exception";
    } catch (const EAbort&) {
      // A silent abort counts as a failure: each case must raise an error that carries a message.
      ADD_FAILURE() << "silent abort";
    } catch (const Exception& e) {
      // The message is the server address, a space, then the system's error text.
      EXPECT_EQ(e.Message(), fake.Address() + " " + c.Error);
    }
    // Sent at most once: an answer that did not come is no reason to run it
    // again.
    EXPECT_LE(fake.Commands().size(), 1u);
    // A transport failure does not put the server into the fatal state.
    EXPECT_FALSE(server.HasFatalError());

    // The next command finds the server again.
    fake.SetHandler(nullptr);
    fake.RefuseTarget = false;
    // The same server object recovers once the fake behaves.
    EXPECT_TRUE(server.SetFacts(facts, AddressPlace(fake.Address())));
  }
}

TEST(SocketCmdClient, ServerThatIsNotThereRaisesOnConnect) {
  std::string address;
  {
    // The fake is destroyed at the end of this block, so its address refuses connections.
    TFakeLockServer gone;
    address = gone.Address();
  }
  TtarqXBRLServer server(OverTcp());
  TStringList locks;
  try {
    server.GetLocks(locks, AddressPlace(address));
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), address + " Connection refused");
  }
  // FILE_EXISTS answers false on such a server, as on any failure.
  bool exists = true;
  // FileExists reports failure and also clears the flag it was given.
  EXPECT_FALSE(server.FileExists(exists, AddressPlace(address)));
  EXPECT_FALSE(exists);
}

// Error records at the head of an answer: the question, then the fatal state,
// a silent abort or the error for the caller.
TEST(SocketCmdClient, ErrorRecordsAskWhetherToStop) {
  const std::string busy = std::string("Ошибка: ") + kBusyDatabaseText;
  struct TCase {
    const char* Name;
    bool Packed;
    std::vector<std::string> Texts;
    int Answer;
    bool Asked;
    bool Fatal;
    bool Silent;
  };
  const TCase cases[] = {
      {"two records, go on", false, {"Первая", "Вторая"}, kIdNo, true, false, false},
      {"two records, stop", false, {"Первая", "Вторая"}, kIdYes, true, true, true},
      {"packed answer, go on", true, {"Первая"}, kIdNo, true, false, false},
      {"busy data file", false, {busy}, kIdYes, false, false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFakeLockServer fake;
    fake.SetHandler([&](const TFakeCommand&) {
      return TFakeReply::Answer(ErrorBody(c.Texts, c.Packed));
    });
    TQuestionScript questions({c.Answer});
    TtarqXBRLServer server(OverTcp());
    std::string joined;
    // Each text gets a CRLF in front of it: {"A", "B"} gives "\r\nA\r\nB".
    for (const std::string& text : c.Texts) joined += "\r\n" + text;

    TMemoryStream out;
    bool silent = false;
    try {
      // A packed error body needs a command that has a packed answer, so that case goes through
      // GetStream.
      if (c.Packed)
        server.GetStream(out, AddressPlace(fake.Address(), "f.txt"));
      else
        (void)server.SetInstanceInfo("m1", "user", "ann", AddressPlace(fake.Address()));
      ADD_FAILURE() << "no exception";
    } catch (const EAbort& e) {
      silent = true;
      EXPECT_EQ(std::string(e.what()), joined);
    } catch (const EPeerError& e) {
      EXPECT_EQ(e.Message(), joined);
    }
    EXPECT_EQ(silent, c.Silent);

    const auto asked = questions.Asked();
    ASSERT_EQ(asked.size(), c.Asked ? 1u : 0u);
    if (c.Asked) {
      EXPECT_EQ(asked[0].Caption, "Ошибка сервера блокировок");
      // The texts, then the stop question on a line of its own.
      EXPECT_EQ(asked[0].Text, joined + "\r\nПрервать работу программы ?");
      EXPECT_EQ(asked[0].Flags, kMbYesNo | kMbIconQuestion);
    }
    EXPECT_EQ(server.HasFatalError(), c.Fatal);
    if (c.Fatal) {
      EXPECT_EQ(server.FatalError(), joined);
      // Nothing more is sent.
      TStringList locks;
      // After a fatal error, commands return false without sending anything, so the fake's count
      // stays at one.
      EXPECT_FALSE(server.GetLocks(locks, AddressPlace(fake.Address())));
      EXPECT_EQ(fake.Commands().size(), 1u);
    }
  }
}

TEST(SocketCmdClient, CancelWaitsEndsACommandWaitingForItsAnswer) {
  TSocketCmdClientOptions options = TestOptions();
  // So long that only the cancel can end the wait while the test runs.
  options.AnswerTimeout = 60000ms;
  TFakeLockServer fake;
  fake.SetHandler([](const TFakeCommand&) { return TFakeReply::Stall(); });
  TSocketCmdClient* client = nullptr;
  TServerOptions tracked;
  tracked.MakeRemoteClient = [&](TtarqXBRLServer& owner) {
    auto made = std::make_unique<TSocketCmdClient>(&owner, options);
    // Kept as a raw pointer so another thread can call CancelWaits; the server owns the client.
    client = made.get();
    return made;
  };
  TtarqXBRLServer watched(tracked);
  std::atomic<bool> failed{false};
  std::thread waiter([&] {
    try {
      watched.ReleaseInstance(AddressPlace(fake.Address()));
    } catch (const Exception& e) {
      // Set only when the wait ended with the cancel's message.
      failed = e.Message() == fake.Address() + " Operation canceled";
    }
  });
  // Waits until the command has reached the fake, so the client is really blocked waiting for its
  // answer.
  ASSERT_TRUE(fake.WaitFor([](const auto& commands) { return !commands.empty(); }, 5000ms));
  client->CancelWaits();
  waiter.join();
  EXPECT_TRUE(failed.load());
}

}  // namespace
}  // namespace tarq
