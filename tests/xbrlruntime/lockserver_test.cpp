// The lock server as the system meets it: a process on loopback speaking the
// handshake lines and length-prefixed commands, with every place kept in its
// root and every broken client ending only its own connection.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "core/words.h"
#include "platform/endian.h"
#include "xbrlruntime/core/runtimecore.h"
#include "xbrlruntime/lockserver/serverconnection.h"
#include "tests/xbrlruntime/lockservertest.h"
#include "tests/xbrlruntime/runtimeharness.h"

namespace tarq::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Bytes of a literal, NULs included.
template <size_t N>
std::string LiteralBytes(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

std::string RandomText(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string text(size, '\0');
  for (char& c : text) c = static_cast<char>(random() % 5 == 0 ? random() : 'x');
  return text;
}

// Every path below folder, for checking that nothing appeared.
std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    paths.push_back(entry.path().string());
  std::sort(paths.begin(), paths.end());
  return paths;
}

TEST_F(LockServerTest, HandshakeLinesThenCommandsOnTheSameConnection) {
  Start();
  TLockClient client(Port());
  const std::string version = client.Ask("VERSION\tANY\tDEFAULT");
  EXPECT_GE(CompareVersions(version, "3.2"), 0) << version;
  EXPECT_NE(client.Ask("FILESERVER\tANY\tDEFAULT"), "");
  EXPECT_EQ(client.Ask("TARGET_LIB_NAME\tdemo.plib"), "OK");

  auto answer = client.Run("GET_RUNTIME_INFORMATION", "tarqXBRLRuntime_64");
  TtarqReader reader(*answer);
  EXPECT_EQ(reader.ReadString(), RuntimeVersion());
  EXPECT_EQ(reader.ReadString(), "LINUX64");
  // A second exchange on the same connection, as pooled connections do.
  EXPECT_EQ(client.Ask("VERSION\tANY\tDEFAULT"), version);
}

TEST_F(LockServerTest, DataCommandsRoundTripWithEitherSeparator) {
  Start();
  auto client = Connect();
  SetInfo(*client, kPlace, "general", "1.0");
  EXPECT_EQ(Infos(*client, "1027700000001/31.12.2024/demo/data.xbrldb"), "general=1.0\r\n");
  EXPECT_TRUE(fs::exists(Root() + "/1027700000001/31.12.2024/demo/data.xbrldb"));

  // Several packed blocks each way.
  const std::string content = RandomText(100000, 3);
  Put(*client, "preferences\\demo.ini", content);
  EXPECT_EQ(Get(*client, "preferences/demo.ini"), content);
  EXPECT_EQ(fs::file_size(Root() + "/preferences/demo.ini"), content.size());

  auto other = Connect();
  EXPECT_EQ(Infos(*other, kPlace), "general=1.0\r\n");
  EXPECT_EQ(Get(*other, "preferences\\demo.ini"), content);
}

// The system's pool sends a keep-alive LOCK on whichever connection is free
// and closes idle ones: a lock belongs to the client, not to a connection.
TEST_F(LockServerTest, LocksOutliveTheConnectionThatTookThem) {
  Start();
  auto first = Connect();
  auto answer = first->Run("LOCK", kPlace, [](TtarqWriter& w) {
    w.WriteString("$form1\t$form2");
    w.WriteString("pc/user");
  });
  EXPECT_EQ(ErrorRecords(*answer), "");
  first.reset();

  auto second = Connect();
  auto locks = [&] {
    auto held = second->Run("GET_LOCKS", kPlace);
    TtarqReader reader(*held);
    TStringList lines;
    reader.ReadStrings(lines);
    return lines.Text();
  };
  EXPECT_EQ(locks(), "$form1=pc/user\r\n$form2=pc/user\r\n");
  // Another user from the same address lets go of nothing of it.
  answer = second->Run("UNLOCK", kPlace, [](TtarqWriter& w) {
    w.WriteString("$form1\t$form2");
    w.WriteString("pc2/other");
  });
  EXPECT_EQ(ErrorRecords(*answer), "");
  EXPECT_EQ(locks(), "$form1=pc/user\r\n$form2=pc/user\r\n");
  // A client that names no owner is known by its address alone.
  answer = second->Run("UNLOCK", kPlace, [](TtarqWriter& w) { w.WriteString("$form1\t$form2"); });
  EXPECT_EQ(ErrorRecords(*answer), "");
  EXPECT_EQ(locks(), "");
}

TEST_F(LockServerTest, PlacesStayInsideTheRoot) {
  Start();
  const std::string outside = dir_.File("outside");
  fs::create_directories(outside);
  std::ofstream(outside + "/secret.txt") << "secret";
  fs::create_directory_symlink(outside, Root() + "/link");
  fs::create_directories(Root() + "/inside");
  std::ofstream(Root() + "/inside/file.txt") << "inside";
  auto client = Connect();

  const std::vector<std::string> places = {
      "..\\outside\\secret.txt",
      "a/../../outside/secret.txt",
      outside + "/secret.txt",
      Root() + "/inside/file.txt",  // absolute even where it stays inside
      "\\inside\\file.txt",
      "\\\\host\\share\\secret.txt",
      "C:\\outside\\secret.txt",
      "link\\secret.txt",
  };
  for (const std::string& place : places) {
    SCOPED_TRACE(place);
    for (const char* command : {"FILE_EXISTS", "^GET_STREAM", "DELETE_FILE"}) {
      SCOPED_TRACE(command);
      auto answer = client->Run(command, place);
      EXPECT_NE(ErrorRecords(*answer), "");
    }
    auto answer = client->Run("^PUT_STREAM", place + ".new", [](TtarqWriter& w) {
      TMemoryStream stream;
      stream.WriteBuffer("x", 1);
      w.WriteStream(stream);
    });
    EXPECT_NE(ErrorRecords(*answer), "");
  }
  EXPECT_EQ(Listing(outside), std::vector<std::string>{outside + "/secret.txt"});
  EXPECT_TRUE(fs::exists(Root() + "/inside/file.txt"));

  // Scratch places of the validation are named with a "*".
  SetInfo(*client, "*1027700000001\\31.12.2024\\demo\\data.xbrldb", "general", "1.0");
  EXPECT_TRUE(fs::exists(Root() + "/*1027700000001/31.12.2024/demo/data.xbrldb"));
}

// Error texts name places from the root, as the client does: the server's
// own folders are none of its clients' business. Its log names them whole.
TEST_F(LockServerTest, ErrorTextsNamePlacesFromTheRoot) {
  Start();
  fs::create_directories(Root() + "/org1/31.12.2024/demo");
  std::ofstream(Root() + "/org1/31.12.2024/demo/data.xbrldb") << std::string(4096, 'x');
  std::ofstream(Root() + "/org2") << "a file where a folder belongs";
  auto client = Connect();
  struct TCase {
    const char* Place;
    const char* Named;
  };
  const std::vector<TCase> cases = {
      {"org1\\31.12.2024\\demo\\data.xbrldb", "org1/31.12.2024/demo/data.xbrldb"},
      {"org2\\31.12.2024\\demo\\data.xbrldb", "org2"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Place);
    auto answer = client->Run("SET_INSTANCE_INFO", c.Place, [](TtarqWriter& w) {
      w.WriteString("general");
      w.WriteString("n");
      w.WriteString("1.0");
    });
    const std::string errors = ErrorRecords(*answer);
    EXPECT_NE(errors.find(c.Named), std::string::npos) << errors;
    EXPECT_EQ(errors.find(Root()), std::string::npos) << errors;
    EXPECT_TRUE(Server().WaitForError(Root() + "/" + c.Named, 30s)) << Server().ErrorText();
  }
}

TEST_F(LockServerTest, BackupSettingsBelongToTheServer) {
  const std::string backups = dir_.File("backups");
  Start({"--backups", backups, "--backup-interval", "30"});
  auto client = Connect();
  auto path = [&] {
    auto answer = client->Run("GET_BACKUP_PATH", kPlace);
    return TtarqReader(*answer).ReadString();
  };
  EXPECT_EQ(path(), backups);
  auto answer = client->Run("SET_BACKUP_PATH", kPlace, [](TtarqWriter& w) { w.WriteString("/tmp"); });
  EXPECT_EQ(ErrorRecords(*answer), "\r\nРезервное копирование настраивается на сервере блокировок");
  answer = client->Run("SET_BACKUP_INTERVAL", kPlace, [](TtarqWriter& w) { w.WriteInteger(5); });
  EXPECT_EQ(ErrorRecords(*answer), "\r\nРезервное копирование настраивается на сервере блокировок");
  EXPECT_EQ(path(), backups);
  answer = client->Run("GET_BACKUP_INTERVAL", kPlace);
  EXPECT_EQ(TtarqReader(*answer).ReadInteger(), 30);
}

TEST_F(LockServerTest, AnUploadedRuntimeIsDiscardedAndLogged) {
  Start();
  auto client = Connect();
  SetInfo(*client, kPlace, "general", "1.0");
  const std::vector<std::string> before = Listing(Root());
  auto answer = client->Run("UPGRADE_RUNTIME", "tarqXBRLRuntime_64", [](TtarqWriter& w) {
    w.WriteString("99.0");
    TMemoryStream container;
    const std::string code = RandomText(300000, 5);
    container.WriteBuffer(code.data(), static_cast<int64_t>(code.size()));
    w.WriteStream(container);
  });
  EXPECT_EQ(ErrorRecords(*answer), "");
  EXPECT_EQ(Listing(Root()), before);
  answer = client->Run("GET_RUNTIME_INFORMATION", "x");
  EXPECT_EQ(TtarqReader(*answer).ReadString(), RuntimeVersion());
  EXPECT_TRUE(Server().WaitForError("runtime upgrade refused", 30s)) << Server().ErrorText();
}

TEST_F(LockServerTest, BrokenFramesEndOnlyTheirOwnConnection) {
  Start();
  auto steady = Connect();
  struct TCase {
    const char* Name;
    std::string Bytes;
    bool CloseSending;  // the client leaves after the bytes
  };
  // A whole request, sent only in part.
  TMemoryStream cut;
  MakeRequest("SET_INSTANCE_INFO", "cut\\p\\k\\data.xbrldb",
              [](TtarqWriter& w) {
                w.WriteString("general");
                w.WriteString("n");
                w.WriteString("1");
              },
              cut);
  uint8_t length[4];
  PutLE32(length, static_cast<uint32_t>(cut.Size()));
  const std::string cutFrame = "#SET_INSTANCE_INFO\r\n" +
                               std::string(reinterpret_cast<char*>(length), 4) +
                               std::string(static_cast<const char*>(cut.Memory()), 20);
  const std::vector<TCase> cases = {
      {"unknown line", "HELLO\r\n", false},
      {"line over 4 KiB", std::string(5000, 'A') + "\r\n", false},
      {"line over 4 KiB without end", std::string(9000, 'A'), false},
      {"gone inside the length", LiteralBytes("#GET_LOCKS\r\n\x10\x00"), true},
      {"gone inside the body", cutFrame, true},
      {"gone after the command line", "#GET_LOCKS\r\n", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TLockClient broken(Port());
    broken.Stream().WriteBuffer(c.Bytes.data(), static_cast<int64_t>(c.Bytes.size()));
    if (c.CloseSending) ::shutdown(broken.Stream().Handle(), SHUT_WR);
    EXPECT_TRUE(broken.ClosedByServer(30000));
    // The client connected before goes on, and new ones are served.
    SetInfo(*steady, kPlace, c.Name, "1");
    EXPECT_EQ(Connect()->Ask("VERSION\tANY\tDEFAULT"), kLockServerVersion);
  }
  // The request cut inside its body ran nothing.
  EXPECT_FALSE(fs::exists(Root() + "/cut"));
  EXPECT_EQ(server_->WaitExit(0ms), std::nullopt);
}

TEST_F(LockServerTest, BadBodiesAreAnsweredWithErrorsOnAUsableConnection) {
  Start({"--max-body", "64K"});
  auto client = Connect();
  struct TCase {
    const char* Command;
    std::string Body;
    const char* Text;  // part of the error
  };
  const std::vector<TCase> cases = {
      {"GET_LOCKS", "", ""},
      {"GET_LOCKS", "\x07\x07\x07", ""},
      {"^GET_STREAM", LiteralBytes("\x00\x00\x10\x00garbage"), ""},
      {"NO_SUCH_COMMAND", LiteralBytes("\x01\x01\x00\x00\x00x"), "Неизвестная команда"},
      {"^PUT_STREAM", std::string(65537, 'z'), "слишком велик"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Command);
    auto answer = client->RunRaw(c.Command, c.Body.data(), static_cast<uint32_t>(c.Body.size()));
    TMemoryStream plain;
    if (std::string_view(c.Command).starts_with('^')) {
      UnpackBody(*answer, plain);
    } else {
      answer->SaveToStream(plain);
    }
    const std::string errors = ErrorRecords(plain);
    EXPECT_NE(errors, "");
    EXPECT_NE(errors.find(c.Text), std::string::npos) << errors;
    EXPECT_EQ(client->Ask("VERSION\tANY\tDEFAULT"), kLockServerVersion);
  }
  // A body of exactly the limit is taken: items of 5 bytes' heading each.
  const size_t valueSize = 65536 - 4 * 5 - std::string(kPlace).size() - 3 - 1;
  TMemoryStream body;
  MakeRequest("SET_INSTANCE_INFO", kPlace,
              [&](TtarqWriter& w) {
                w.WriteString("big");
                w.WriteString("n");
                w.WriteString(std::string(valueSize, 'y'));
              },
              body);
  ASSERT_EQ(body.Size(), 65536);
  auto answer = client->RunRaw("SET_INSTANCE_INFO", body.Memory(), 65536);
  EXPECT_EQ(ErrorRecords(*answer), "");
}

TEST_F(LockServerTest, IdleAndStalledConnectionsAreClosed) {
  Start({"--idle-timeout", "1", "--request-timeout", "1"});
  auto idle = Connect();
  TLockClient stalled(Port());
  stalled.Stream().WriteBuffer("#GET_LOCKS\r\n\x05", 13);
  EXPECT_TRUE(idle->ClosedByServer(30000));
  EXPECT_TRUE(stalled.ClosedByServer(30000));
  auto fresh = Connect();
  SetInfo(*fresh, kPlace, "general", "1.0");
}

TEST_F(LockServerTest, OnlyAllowedNetworksAreServed) {
  struct TCase {
    const char* Allow;
    bool Served;
  };
  for (const TCase& c : {TCase{"10.0.0.0/8", false}, TCase{"10.0.0.0/8, 127.0.0.0/8", true},
                         TCase{"::1 127.0.0.1/32", true}}) {
    SCOPED_TRACE(c.Allow);
    Start({"--allow", c.Allow});
    TLockClient client(Port());
    if (c.Served) {
      EXPECT_EQ(client.Ask("VERSION\tANY\tDEFAULT"), kLockServerVersion);
    } else {
      EXPECT_TRUE(client.ClosedByServer(30000));
      EXPECT_TRUE(Server().WaitForError("not in the allowed networks", 30s));
    }
  }
}

TEST_F(LockServerTest, StopsOnRequestWithClientsConnected) {
  Start();
  auto client = Connect();
  Server().Terminate();
  EXPECT_EQ(Server().WaitExit(10s), 0);
  EXPECT_TRUE(client->ClosedByServer(1000));
}

// Every connection's thread ends at once, the last of them while the server
// already goes on with its shut-down; none may touch the server after it let
// the shut-down go on. A thread that did wrote into memory the shut-down was
// using by then (the pool of data files it closes) and the server crashed on
// its way out, after a clean-looking stop, in a small share of stops: hence
// many stops, each with many connections.
TEST_F(LockServerTest, StopsCleanlyWhileManyConnectionsEndAtOnce) {
  constexpr int kStops = 50;
  constexpr int kConnections = 24;
  for (int stop = 0; stop < kStops; ++stop) {
    Start();
    std::vector<std::unique_ptr<TLockClient>> clients;
    for (int i = 0; i < kConnections; ++i) clients.push_back(Connect());
    // A data file open in the pool, as on any server in use.
    SetInfo(*clients.front(), kPlace, "general", std::to_string(stop));
    Server().Terminate();
    ASSERT_EQ(Server().WaitExit(10s), 0) << "stop " << stop << "\n" << Server().ErrorText();
    for (auto& client : clients) EXPECT_TRUE(client->ClosedByServer(1000));
  }
}

TEST_F(LockServerTest, SettingsFileWithOptionsWinning) {
  const std::string settings = dir_.File("server.ini");
  std::ofstream(settings) << "; lock server\n[server]\nmax-body = 2K\n# more\nidle-timeout=600\n";
  auto sizeRefused = [&](size_t size) {
    auto client = Connect();
    const std::string body(size, 'q');
    auto answer = client->RunRaw("GET_LOCKS", body.data(), static_cast<uint32_t>(size));
    return ErrorRecords(*answer).find("слишком велик") != std::string::npos;
  };
  Start({"--config", settings});
  EXPECT_TRUE(sizeRefused(3000));
  EXPECT_FALSE(sizeRefused(2000));
  Start({"--config", settings, "--max-body", "4K"});
  EXPECT_FALSE(sizeRefused(3000));
}

TEST_F(LockServerTest, BadSettingsStopTheStart) {
  const std::string root = dir_.File("");
  const std::string settings = dir_.File("bad.ini");
  std::ofstream(settings) << "[server]\nport = 6603\nport = many\n";
  struct TCase {
    std::vector<std::string> Args;
    const char* Text;
  };
  const std::vector<TCase> cases = {
      {{}, "No root folder"},
      {{"--root", dir_.File("missing")}, "does not exist"},
      {{"--root", root, "--port", "70000"}, "\"port\""},
      {{"--root", root, "--colour", "red"}, "Unknown setting \"colour\""},
      {{"--root", root, "--allow", "10.0.0.0/33"}, "prefix"},
      {{"--root", root, "--backups", "relative/folder"}, "not an absolute path"},
      {{"--root", root, "--config", settings}, "line 3"},
      {{"--root", root, "--port"}, "needs a value"},
      {{"--root", root, "--max-body", "2M", "--request-memory", "1M"}, "\"request-memory\""},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].Text);
    TProgramOptions options;
    options.Args = cases[i].Args;
    options.ErrorFile = dir_.File("bad" + std::to_string(i) + ".err");
    TProgramProcess server(LockServerProgram(), options);
    EXPECT_EQ(server.WaitExit(10s), 2);
    EXPECT_NE(server.ErrorText().find(cases[i].Text), std::string::npos) << server.ErrorText();
  }
}

}  // namespace
}  // namespace tarq::test
