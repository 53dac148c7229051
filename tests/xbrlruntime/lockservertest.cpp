/*
 * Helpers for lock-server tests, each bound to one server process per test. Start launches the
 * server on port 0, then reads the port it chose from the server's error output into port_.
 * Connect opens a client on that port and announces a library name. SetInfo, Infos, Put and Get
 * each send one command through a connected client and expect an answer without error records.
 * Start must come before Connect, since port_ stays 0 until a start succeeds.
 */
#include "tests/xbrlruntime/lockservertest.h"

#include <charconv>
#include <filesystem>

namespace tarq::test {

std::string StreamText(TMemoryStream& stream) {
  return std::string(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

void LockServerTest::Start(const std::vector<std::string>& extra) {
  // Drops any earlier server before another is launched on the same root and log.
  server_.reset();
  std::filesystem::create_directories(Root());
  TProgramOptions options;
  options.Args = {"--root", Root(), "--port", "0", "--log", dir_.File("server.log")};
  options.Args.insert(options.Args.end(), extra.begin(), extra.end());
  // Each start writes its own error file (server1.err, server2.err, …), so the search for " port "
  // only sees this run's output.
  options.ErrorFile = dir_.File("server" + std::to_string(++starts_) + ".err");
  options.DescriptorLimit = descriptorLimit_;
  server_ = std::make_unique<TProgramProcess>(LockServerProgram(), options);
  ASSERT_TRUE(server_->WaitForError(" port ", std::chrono::seconds(10))) << server_->ErrorText();
  const std::string text = server_->ErrorText();
  // The number starts right after the six characters of " port ": "listening port 41234" gives
  // 41234, and from_chars stops at the first non-digit.
  const size_t at = text.find(" port ") + 6;
  std::from_chars(text.data() + at, text.data() + text.size(), port_);
  // A zero port means no number was parsed, so the test stops before any client dials port 0.
  ASSERT_NE(port_, 0) << text;
}

std::unique_ptr<TLockClient> LockServerTest::Connect() {
  auto client = std::make_unique<TLockClient>(port_);
  EXPECT_EQ(client->Ask("TARGET_LIB_NAME\tdemo.plib"), "OK");
  return client;
}

void LockServerTest::SetInfo(TLockClient& client, const std::string& place,
                             const std::string& name, const std::string& value) {
  // The value goes under the name within the field "n", the same field Infos reads back.
  auto answer = client.Run("SET_INSTANCE_INFO", place, [&](TtarqWriter& w) {
    w.WriteString(name);
    w.WriteString("n");
    w.WriteString(value);
  });
  EXPECT_EQ(ErrorRecords(*answer), "");
}

std::string LockServerTest::Infos(TLockClient& client, const std::string& place) {
  auto answer = client.Run("GET_INSTANCE_INFOS", place, [](TtarqWriter& w) { w.WriteString("n"); });
  EXPECT_EQ(ErrorRecords(*answer), "");
  TtarqReader reader(*answer);
  TStringList lines;
  reader.ReadStrings(lines);
  return lines.Text();
}

void LockServerTest::Put(TLockClient& client, const std::string& file, const std::string& content) {
  // The content is copied into a memory stream because the command takes its data as a stream
  // argument.
  auto answer = client.Run("^PUT_STREAM", file, [&](TtarqWriter& w) {
    TMemoryStream stream;
    stream.WriteBuffer(content.data(), static_cast<int64_t>(content.size()));
    w.WriteStream(stream);
  });
  EXPECT_EQ(ErrorRecords(*answer), "");
}

std::string LockServerTest::Get(TLockClient& client, const std::string& file) {
  auto answer = client.Run("^GET_STREAM", file);
  EXPECT_EQ(ErrorRecords(*answer), "");
  TtarqReader reader(*answer);
  TMemoryStream stream;
  reader.ReadStream(stream);
  return StreamText(stream);
}

}  // namespace tarq::test
