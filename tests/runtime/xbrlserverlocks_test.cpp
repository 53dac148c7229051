// The locks a TtarqXBRLServer holds, as a lock server sees them: LOCK when
// taken, again at every keep-alive interval while the server still holds
// them for their owner (each renewal asks GET_LOCKS first), UNLOCK when
// released and for everything left at destruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "core/tarqrecords.h"
#include "platform/streams.h"
#include "runtime/heldlocks.h"
#include "runtime/socketcmdclient.h"
#include "runtime/xbrlserver.h"
#include "tests/runtime/fakelockserver.h"

namespace tarq {
namespace {

using namespace std::chrono_literals;
using testing::DescribeRequest;
using testing::TFakeCommand;
using testing::TFakeLockServer;
using testing::TFakeReply;

TServerOptions Options(std::chrono::milliseconds keepAlive,
                       std::chrono::milliseconds answerTimeout = 5000ms) {
  TSocketCmdClientOptions transport;
  transport.TargetLibName = [] { return std::string("demo.plib"); };
  transport.AnswerTimeout = answerTimeout;
  TServerOptions options;
  options.MakeRemoteClient = [transport](TtarqXBRLServer& owner) {
    return std::make_unique<TSocketCmdClient>(&owner, transport);
  };
  options.KeepAliveInterval = keepAlive;
  return options;
}

std::string LockPlace(const TFakeLockServer& fake, const std::string& path = "base\\data.xbrldb") {
  return "\\\\\\" + fake.Address() + "\\" + path;
}

// "NAME items" of every command but the renewals' GET_LOCKS, in arrival
// order.
std::vector<std::string> Sent(const TFakeLockServer& fake) {
  std::vector<std::string> sent;
  for (const TFakeCommand& c : fake.Commands())
    if (c.Name != "GET_LOCKS") sent.push_back(c.Name + " " + DescribeRequest(c));
  return sent;
}

// Keeps the keys LOCK granted and UNLOCK of their owner has not released,
// and lists them for GET_LOCKS, as a lock server does (without expiry or
// refusals).
class TLockTable {
 public:
  TFakeReply Answer(const TFakeCommand& c) {
    TMemoryStream body;
    body.WriteBuffer(c.Body.data(), static_cast<int64_t>(c.Body.size()));
    body.SetPosition(0);
    TtarqReader request(body);
    std::lock_guard lock(mutex_);
    if (c.Name == "GET_LOCKS") {
      TStringList lines;
      for (const auto& [key, owner] : held_) lines.Add(key + "=" + owner);
      return TFakeReply::Answer(testing::AnswerBody([&](TtarqWriter& w) { w.WriteStrings(&lines); }));
    }
    if (c.Name == "LOCK" || c.Name == "UNLOCK") {
      request.ReadString();  // the place
      const std::string keys = request.ReadString();
      const std::string owner = request.ReadString();
      ForEachLockKey(keys, [&](std::string_view key) {
        const auto found = held_.find(std::string(key));
        if (c.Name == "LOCK")
          held_[std::string(key)] = owner;
        else if (found != held_.end() && found->second == owner)
          held_.erase(found);
      });
    }
    return {};
  }
  bool Holds(const std::string& key) {
    std::lock_guard lock(mutex_);
    return held_.contains(key);
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> held_;
};

size_t SentCount(const std::vector<std::string>& sent, const std::string& command) {
  return static_cast<size_t>(std::count(sent.begin(), sent.end(), command));
}

TEST(XbrlServerLocks, HeldKeysAreRenewedUntilUnlocked) {
  TFakeLockServer fake;
  TLockTable table;
  fake.SetHandler([&](const TFakeCommand& c) { return table.Answer(c); });
  TtarqXBRLServer server(Options(20ms));
  const std::string owner = DefaultLockOwner();
  const std::string lock = "LOCK S'base\\data.xbrldb' S'$a\t$b' S'" + owner + "'";
  ASSERT_TRUE(server.Lock("$a\t$b", "", LockPlace(fake)));
  // Both keys of the one call go out together at every interval, in the
  // order of the held keys. The keys are held before the call's own LOCK goes
  // out, so on a slow machine a renewal can arrive first.
  const auto renewed = [&](size_t times) {
    return fake.WaitFor(
        [&](const std::vector<TFakeCommand>& commands) {
          size_t n = 0;
          for (const TFakeCommand& c : commands)
            if (c.Name == "LOCK" && DescribeRequest(c).find("$a") != std::string::npos) ++n;
          return n >= times;
        },
        5000ms);
  };
  ASSERT_TRUE(renewed(4));
  std::vector<std::string> sent = Sent(fake);
  EXPECT_GE(SentCount(sent, lock), 1u);
  for (const std::string& command : sent) {
    EXPECT_TRUE(command == lock || command == "LOCK S'base\\data.xbrldb' S'$b\t$a' S'" + owner + "'")
        << command;
  }

  ASSERT_TRUE(server.Unlock("$a\t$b", LockPlace(fake)));
  const size_t atUnlock = Sent(fake).size();
  std::this_thread::sleep_for(150ms);
  sent = Sent(fake);
  // Nothing is renewed after the UNLOCK.
  EXPECT_EQ(sent.size(), atUnlock) << ::testing::PrintToString(sent);
  EXPECT_EQ(SentCount(sent, "UNLOCK S'base\\data.xbrldb' S'$a\t$b' S'" + owner + "'"), 1u);

  // Locked again after its unlock, a key is renewed again.
  ASSERT_TRUE(server.Lock("$a", "pc/ann", LockPlace(fake)));
  EXPECT_TRUE(fake.WaitFor(
      [](const std::vector<TFakeCommand>& commands) {
        return std::count_if(commands.begin(), commands.end(), [](const TFakeCommand& c) {
                 return c.Name == "LOCK" && DescribeRequest(c) == "S'base\\data.xbrldb' S'$a' S'pc/ann'";
               }) >= 3;
      },
      5000ms));
}

// An UNLOCK while a renewal is under way is not undone by it. The fake
// holds the renewal's answer to GET_LOCKS, the table as it was when asked,
// until the UNLOCK has come (or, once the unlock has started, for half a
// second, where the UNLOCK waits for the renewal to end); a renewal that
// went on with that answer would take the key again.
TEST(XbrlServerLocks, AnUnlockDuringARenewalIsNotUndoneByIt) {
  TFakeLockServer fake;
  TLockTable table;
  std::mutex mutex;
  std::condition_variable changed;
  bool holdNextRenewal = false;
  bool renewalHeld = false;
  bool unlockStarted = false;
  bool unlockCame = false;
  fake.SetHandler([&](const TFakeCommand& c) {
    TFakeReply reply = table.Answer(c);
    std::unique_lock lock(mutex);
    if (c.Name == "UNLOCK") unlockCame = true;
    if (c.Name == "GET_LOCKS" && holdNextRenewal) {
      holdNextRenewal = false;
      renewalHeld = true;
      changed.notify_all();
      changed.wait_for(lock, 30s, [&] { return unlockStarted; });
      changed.wait_for(lock, 500ms, [&] { return unlockCame; });
    }
    changed.notify_all();
    return reply;
  });
  const std::string place = LockPlace(fake);
  {
    TtarqXBRLServer server(Options(20ms));
    ASSERT_TRUE(server.Lock("$a", "pc/ann", place));
    {
      std::unique_lock lock(mutex);
      holdNextRenewal = true;
      ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return renewalHeld; }));
    }
    std::future<bool> unlocked = std::async(std::launch::async, [&] {
      {
        std::lock_guard lock(mutex);
        unlockStarted = true;
      }
      changed.notify_all();
      return server.Unlock("$a", place);
    });
    EXPECT_TRUE(unlocked.get());
  }
  // The renewal is over once the server is gone.
  const std::vector<std::string> sent = Sent(fake);
  const auto unlock = std::find(sent.begin(), sent.end(), "UNLOCK S'base\\data.xbrldb' S'$a' S'pc/ann'");
  ASSERT_NE(unlock, sent.end()) << ::testing::PrintToString(sent);
  EXPECT_TRUE(std::none_of(unlock, sent.end(), [](const std::string& command) { return command.starts_with("LOCK"); }))
      << ::testing::PrintToString(sent);
  EXPECT_FALSE(table.Holds("$a"));
}

// A LOCK the server answers as busy (its data file kept by another
// process) took nothing: the key is not renewed and never told as a lock
// lost, so that the caller can ask for it again. A key held before such a
// LOCK stays held and renewed.
TEST(XbrlServerLocks, ALockAnsweredBusyHoldsNothingAndIsNoLockLost) {
  TFakeLockServer fake;
  TLockTable table;
  std::atomic<bool> busy{true};
  fake.SetHandler([&](const TFakeCommand& c) {
    if (c.Name == "LOCK" && busy.load() && DescribeRequest(c).find("$b") != std::string::npos)
      return TFakeReply::Answer(testing::ErrorBody({"Database file is busy by other process"}));
    return table.Answer(c);
  });
  TtarqXBRLServer server(Options(20ms));
  const std::string place = LockPlace(fake);
  ASSERT_TRUE(server.Lock("$a", "pc/ann", place));
  EXPECT_THROW(server.Lock("$b", "pc/ann", place), EAbort);
  EXPECT_THROW(server.Lock("$a\t$b", "pc/ann", place), EAbort);
  const auto locksOf = [](const std::vector<TFakeCommand>& commands, const std::string& key) {
    size_t n = 0;
    for (const TFakeCommand& c : commands)
      if (c.Name == "LOCK" && DescribeRequest(c).find(key) != std::string::npos) ++n;
    return n;
  };
  // Several rounds of renewals of $a, whatever the machine's pace.
  const size_t before = locksOf(fake.Commands(), "$a");
  ASSERT_TRUE(fake.WaitFor([&](const auto& commands) { return locksOf(commands, "$a") >= before + 3; }, 5000ms));
  EXPECT_EQ(locksOf(fake.Commands(), "$b"), 2u) << ::testing::PrintToString(Sent(fake));
  std::string holder;
  EXPECT_FALSE(server.TakeLostLock("$b", place, holder)) << holder;
  EXPECT_FALSE(server.TakeLostLock("$a", place, holder)) << holder;
  EXPECT_TRUE(table.Holds("$a"));

  // Asked again once the file is free, it is taken and renewed.
  busy = false;
  ASSERT_TRUE(server.Lock("$b", "pc/ann", place));
  EXPECT_TRUE(fake.WaitFor([&](const auto& commands) { return locksOf(commands, "$b") >= 5; }, 5000ms));
}

TEST(XbrlServerLocks, DestructionReleasesEveryPlaceAtOnce) {
  TFakeLockServer fake;
  {
    // An interval of an hour: destruction must not wait for it.
    TtarqXBRLServer server(Options(std::chrono::hours(1)));
    ASSERT_TRUE(server.Lock("$a\t$b", "pc/ann", LockPlace(fake)));
    ASSERT_TRUE(server.Lock("$c", "pc/ann", LockPlace(fake, "other\\data.xbrldb")));
    ASSERT_TRUE(server.Unlock("$b", LockPlace(fake)));
  }
  const std::vector<std::string> sent = Sent(fake);
  ASSERT_EQ(sent.size(), 5u);
  const std::vector<std::string> released(sent.begin() + 3, sent.end());
  EXPECT_EQ(SentCount(released, "UNLOCK S'base\\data.xbrldb' S'$a' S'pc/ann'"), 1u);
  EXPECT_EQ(SentCount(released, "UNLOCK S'other\\data.xbrldb' S'$c' S'pc/ann'"), 1u);
}

// The server lets a key go only for the owner named with it: keys held for
// several owners go out in one UNLOCK per owner, and a key not held here
// under this computer's owner, which frees nobody else's lock.
TEST(XbrlServerLocks, AnUnlockNamesTheOwnerEachKeyWasLockedFor) {
  TFakeLockServer fake;
  TLockTable table;
  fake.SetHandler([&](const TFakeCommand& c) { return table.Answer(c); });
  TtarqXBRLServer server(Options(std::chrono::hours(1)));
  const std::string place = LockPlace(fake);
  ASSERT_TRUE(server.Lock("$a\t$c", "pc/ann", place));
  ASSERT_TRUE(server.Lock("$b", "pc/bob", place));
  ASSERT_TRUE(server.Unlock("$a\t$b\t$x\t$c", place));
  const std::vector<std::string> sent = Sent(fake);
  ASSERT_EQ(sent.size(), 5u) << ::testing::PrintToString(sent);
  EXPECT_EQ(std::vector<std::string>(sent.begin() + 2, sent.end()),
            (std::vector<std::string>{"UNLOCK S'base\\data.xbrldb' S'$a\t$c' S'pc/ann'",
                                      "UNLOCK S'base\\data.xbrldb' S'$b' S'pc/bob'",
                                      "UNLOCK S'base\\data.xbrldb' S'$x' S'" + DefaultLockOwner() + "'"}));
  EXPECT_FALSE(table.Holds("$a"));
  EXPECT_FALSE(table.Holds("$b"));
}

TEST(XbrlServerLocks, CommandsThatCannotStartHoldNothing) {
  TFakeLockServer fake;
  TLockTable table;
  fake.SetHandler([&](const TFakeCommand& c) { return table.Answer(c); });
  size_t atFatal = 0;
  {
    TtarqXBRLServer server(Options(20ms));
    ASSERT_TRUE(server.Lock("$a", "pc/ann", LockPlace(fake)));
    server.SetFatalError("Ошибка");
    // Renewals before the fatal error are fine, however many a slow machine
    // lets through.
    atFatal = fake.Commands().size();
    EXPECT_FALSE(server.Lock("$b", "pc/ann", LockPlace(fake)));
    EXPECT_FALSE(server.Unlock("$a", LockPlace(fake)));
    std::this_thread::sleep_for(100ms);
  }
  // The fatal state stops renewals and the release at the end: nothing is
  // sent after it but what a pass under way had begun.
  const std::vector<std::string> sent = Sent(fake);
  ASSERT_GE(sent.size(), 1u);
  EXPECT_LE(sent.size(), atFatal + 1);
  for (const std::string& command : sent)
    EXPECT_EQ(command, "LOCK S'base\\data.xbrldb' S'$a' S'pc/ann'");

  TtarqXBRLServer disabled(Options(20ms));
  disabled.SetDisabled();
  EXPECT_FALSE(disabled.Lock("$a", "pc/ann", LockPlace(fake)));
}

TEST(XbrlServerLocks, DestructionEndsARenewalWaitingOnADeadServer) {
  TFakeLockServer fake;
  TLockTable table;
  std::atomic<bool> stall{false};
  std::promise<void> stalled;
  std::atomic<bool> stalledOnce{false};
  fake.SetHandler([&](const TFakeCommand& c) {
    // Once the lock is taken, renewals are not answered, whenever they
    // were sent. (A renewal may come before the lock call's own LOCK; it
    // is answered too.)
    if ((c.Name == "LOCK" || c.Name == "GET_LOCKS") && stall.load()) {
      if (!stalledOnce.exchange(true)) stalled.set_value();
      return TFakeReply::Stall();
    }
    return table.Answer(c);
  });
  auto server = std::make_unique<TtarqXBRLServer>(Options(20ms, 60000ms));
  ASSERT_TRUE(server->Lock("$a", "pc/ann", LockPlace(fake)));
  stall = true;
  ASSERT_EQ(stalled.get_future().wait_for(5000ms), std::future_status::ready);
  auto destroyed = std::async(std::launch::async, [&] { server.reset(); });
  // The release opens a new connection, which the fake answers.
  ASSERT_EQ(destroyed.wait_for(30s), std::future_status::ready) << "destruction waits";
  const std::vector<std::string> sent = Sent(fake);
  EXPECT_EQ(sent.back(), "UNLOCK S'base\\data.xbrldb' S'$a' S'pc/ann'");
}

}  // namespace
}  // namespace tarq
