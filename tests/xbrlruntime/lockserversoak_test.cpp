// Fifty clients saving and reading on one lock server at once, for as many
// seconds as TARQ_SOAK_SECONDS says (CTest's test labelled "soak" sets 30):
// nothing a client was told it saved goes missing, and every read gives
// back what was saved last. Skipped when the variable is not set.
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "xbrlruntime/core/rterrors.h"
#include "tests/xbrlruntime/lockservertest.h"

namespace tarq::test {
namespace {

// Each of the kClients threads runs RunClient with its own TClientRecord, issuing random commands
// against one of kPlaces places until a shared deadline. Send retries busy answers and notes every
// other error in that record, so each thread touches only its own record. Clients i and i+kPlaces
// share a place, so several clients' lines mix there. After all threads join, the test reports the
// noted failures, then checks every saved line and file again on a fresh connection.
constexpr int kClients = 50;
constexpr int kPlaces = 5;

std::string SoakPlace(int index) {
  // Adding 10 to the index keeps the appended number two digits for every index below 90.
  return "10277000000" + std::to_string(10 + index) + "\\31.12.2024\\demo\\data.xbrldb";
}

std::string Content(std::mt19937& random) {
  // The length runs from 0 to 19999 bytes, so an empty file can be saved. Each byte keeps the low
  // 8 bits of a draw, so '\0' and any other byte value can appear.
  std::string text(random() % 20000, '\0');
  for (char& c : text) c = static_cast<char>(random());
  return text;
}

// What one client did and what it found wrong.
struct TClientRecord {
  // Kept in the order the saves succeeded, so back() is the latest one, which the read check
  // relies on.
  std::vector<std::string> SavedLines;            // "name=value" on its place
  // A later save of the same file overwrites the entry, so only the newest content is compared.
  std::map<std::string, std::string> SavedFiles;  // file -> content last saved
  int Commands = 0;
  int Busy = 0;
  std::vector<std::string> Failures;
};

class LockServerSoak : public LockServerTest {
 protected:
  // Runs one command, again while the data file is busy; false (with a
  // failure noted) on any other error.
  static std::unique_ptr<TMemoryStream> Send(TLockClient& client, TClientRecord& record,
                                             const std::string& command, const std::string& place,
                                             const TItems& items = {}) {
    // Every attempt counts in Commands, and busy ones count in Busy too, so Busy never exceeds
    // Commands.
    for (int attempt = 0; attempt < 50; ++attempt) {
      auto answer = client.Run(command, place, items);
      ++record.Commands;
      const std::string errors = ErrorRecords(*answer);
      if (errors.empty()) return answer;
      // Only an answer whose errors contain kBusyText is retried; any other error ends the command
      // at once.
      if (errors.find(kBusyText) == std::string::npos) {
        record.Failures.push_back(command + " " + place + ":" + errors);
        return nullptr;
      }
      ++record.Busy;
    }
    record.Failures.push_back(command + " " + place + ": busy 50 times");
    return nullptr;
  }

  void RunClient(int index, Clock::time_point end, TClientRecord& record) {
    // Seeding with index+1 gives each client its own sequence, and the same one on every run.
    std::mt19937 random(static_cast<unsigned>(index) + 1);
    const std::string place = SoakPlace(index % kPlaces);
    std::unique_ptr<TLockClient> client;
    for (int step = 0; Clock::now() < end; ++step) {
      // Now and then a fresh connection, as the client's pool sweeps and
      // reconnects.
      if (client == nullptr || random() % 40 == 0) client = Connect();
      // Kinds 0 to 4 save a line and 5 to 7 save a file. Kind 8 reads a file back and 9 reads the
      // lines; a read with nothing saved yet does nothing that step.
      const int kind = static_cast<int>(random() % 10);
      if (kind < 5) {
        // For example, client 3 at step 7 writes "c3-7=<number>". Because the name holds the index
        // and the step, no two lines collide, even on a shared place.
        const std::string line = "c" + std::to_string(index) + "-" + std::to_string(step) + "=" +
                                 std::to_string(random());
        // The name holds no '=', so the first '=' always splits the name from the value.
        const size_t equals = line.find('=');
        if (Send(*client, record, "SET_INSTANCE_INFO", place, [&](TtarqWriter& w) {
              w.WriteString(line.substr(0, equals));
              w.WriteString("n");
              w.WriteString(line.substr(equals + 1));
            }))
          record.SavedLines.push_back(line);
      } else if (kind < 8) {
        // Each client has four files in its own folder, so repeated picks overwrite and test that
        // the last save is read.
        const std::string file = "files\\c" + std::to_string(index) + "\\f" +
                                 std::to_string(random() % 4) + ".bin";
        const std::string content = Content(random);
        if (Send(*client, record, "^PUT_STREAM", file, [&](TtarqWriter& w) {
              TMemoryStream stream;
              stream.WriteBuffer(content.data(), static_cast<int64_t>(content.size()));
              w.WriteStream(stream);
            }))
          record.SavedFiles[file] = content;
      } else if (kind < 9 && !record.SavedFiles.empty()) {
        // The empty check above keeps the modulo's divisor nonzero.
        auto saved = std::next(record.SavedFiles.begin(), random() % record.SavedFiles.size());
        if (auto answer = Send(*client, record, "^GET_STREAM", saved->first)) {
          TMemoryStream stream;
          TtarqReader(*answer).ReadStream(stream);
          if (StreamText(stream) != saved->second)
            record.Failures.push_back("read back other content of " + saved->first);
        }
      } else if (!record.SavedLines.empty()) {
        if (auto answer = Send(*client, record, "GET_INSTANCE_INFOS", place,
                               [](TtarqWriter& w) { w.WriteString("n"); })) {
          TStringList lines;
          TtarqReader(*answer).ReadStrings(lines);
          if (lines.IndexOf(record.SavedLines.back()) < 0)
            record.Failures.push_back("last saved line missing: " + record.SavedLines.back());
        }
      }
    }
  }
};

TEST_F(LockServerSoak, FiftyClientsSavingAndReadingLoseNothing) {
  const char* setting = std::getenv("TARQ_SOAK_SECONDS");
  int seconds = 0;
  // A missing, non-numeric or non-positive value skips the test. from_chars stops at the first
  // non-digit, so "30s" still reads as 30.
  if (setting == nullptr ||
      std::from_chars(setting, setting + std::strlen(setting), seconds).ec != std::errc() ||
      seconds <= 0)
    GTEST_SKIP() << "runs with TARQ_SOAK_SECONDS set (ctest -L soak)";
  Start();

  // The vector is sized before any thread starts, so records[i] is never moved while threads write
  // to it.
  std::vector<TClientRecord> records(kClients);
  const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i)
    threads.emplace_back([&, i] {
      try {
        RunClient(i, end, records[i]);
      } catch (const std::exception& e) {
        // An exception stops only that client and is reported as its failure.
        records[i].Failures.push_back(std::string("client stopped: ") + e.what());
      }
    });
  for (std::thread& thread : threads) thread.join();

  int commands = 0;
  int busy = 0;
  for (const TClientRecord& record : records) {
    commands += record.Commands;
    busy += record.Busy;
    for (const std::string& failure : record.Failures) ADD_FAILURE() << failure;
  }
  if (HasFailure()) ADD_FAILURE() << "server's log:\n" << Server().ErrorText().substr(0, 4000);
  RecordProperty("commands", commands);
  RecordProperty("busy", busy);

  // Everything saved is there at the end, read on a connection of its own.
  auto client = Connect();
  std::vector<std::set<std::string>> placeLines(kPlaces);
  for (int p = 0; p < kPlaces; ++p) {
    TStringList lines;
    TtarqReader(*client->Run("GET_INSTANCE_INFOS", SoakPlace(p), [](TtarqWriter& w) {
      w.WriteString("n");
    })).ReadStrings(lines);
    for (int i = 0; i < lines.Count(); ++i) placeLines[p].insert(lines[i]);
  }
  size_t saved = 0;
  for (int i = 0; i < kClients; ++i) {
    for (const std::string& line : records[i].SavedLines) {
      ++saved;
      // A set holds each line at most once, so this checks that the line is present.
      EXPECT_EQ(placeLines[i % kPlaces].count(line), 1u) << line;
    }
    for (const auto& [file, content] : records[i].SavedFiles) {
      TMemoryStream stream;
      TtarqReader(*client->Run("^GET_STREAM", file)).ReadStream(stream);
      EXPECT_EQ(StreamText(stream), content) << file;
    }
  }
  // Guards against a run that passed only because almost nothing was saved.
  EXPECT_GT(saved, static_cast<size_t>(kClients));
  EXPECT_EQ(Server().WaitExit(std::chrono::milliseconds(0)), std::nullopt);
}

}  // namespace
}  // namespace tarq::test
