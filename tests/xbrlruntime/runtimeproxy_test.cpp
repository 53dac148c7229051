// The runtime proxy as the system meets it: a process of this user on a
// private local socket, one message per connection, runtime errors inside
// the answer, nobody else served, and gone once idle.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <thread>

#include "core/localsocket.h"
#include "platform/stringlist.h"
#include "tests/platform/tempdir.h"
#include "tests/xbrlruntime/programprocess.h"
#include "tests/xbrlruntime/runtimeharness.h"
#include "tests/xbrlruntime/wireclient.h"
#include "xbrlruntime/core/runtimecore.h"

namespace tarq::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr uid_t kNobody = 65534;

class RuntimeProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run_ = dir_.File("run");
    ASSERT_EQ(::mkdir(run_.c_str(), 0700), 0);
  }

  std::string SocketPath() const { return run_ + "/tarqXbrlRuntime64"; }
  std::string Place() const { return dir_.File("data/1027700000001/31.12.2024/demo/data.xbrldb"); }

  // Starts a proxy whose socket folder is run_ (or as the environment
  // given says) and waits until it listens.
  std::unique_ptr<TProgramProcess> StartProxy(
      const std::vector<std::string>& args = {"--idle-timeout", "60"},
      std::vector<std::pair<std::string, std::string>> environment = {},
      std::optional<uid_t> user = std::nullopt, bool waitListening = true) {
    TProgramOptions options;
    options.Args = args;
    options.Environment = {{"XDG_RUNTIME_DIR", run_}};
    options.Environment.insert(options.Environment.end(), environment.begin(), environment.end());
    options.ErrorFile = dir_.File("proxy" + std::to_string(++starts_) + ".err");
    options.User = user;
    auto proxy = std::make_unique<TProgramProcess>(RuntimeProxyProgram(), options);
    if (waitListening) {
      EXPECT_TRUE(proxy->WaitForError("listening on", 10s)) << proxy->ErrorText();
    }
    return proxy;
  }

  // One "Process2" message; the answer body, unpacked for "^" names.
  std::unique_ptr<TMemoryStream> Process2(const std::string& command, const std::string& place,
                                          const TItems& items = {},
                                          const std::string& dataRoot = "c:\\xbrl-reps") {
    auto reply = ProxyExchange(SocketPath(), [&](TtarqWriter& w) {
      w.WriteString("Process2");
      w.WriteString(command);
      w.WriteString(dataRoot);
      w.WriteString(dir_.File("backups"));
      w.WriteInteger(15);
      TMemoryStream body;
      MakeRequest(command, place, items, body);
      w.WriteStream(body);
    });
    return Process2Answer(command, *reply);
  }

  std::string Locks() {
    auto answer = Process2("GET_LOCKS", Place());
    TStringList lines;
    TtarqReader(*answer).ReadStrings(lines);
    return lines.Text();
  }

  // sent runs once the request is on its way.
  std::string Version(const std::function<void()>& sent = {}) {
    auto reply = ProxyExchange(
        SocketPath(), [](TtarqWriter& w) { w.WriteString("getRuntimeVersion"); }, false, sent);
    return TtarqReader(*reply).ReadString();
  }

  TempDir dir_;
  std::string run_;
  int starts_ = 0;
};

bool AtEnd(TMemoryStream& stream) { return stream.Position() == stream.Size(); }

TEST_F(RuntimeProxyTest, CommandsRoundTripThroughProcess2) {
  auto proxy = StartProxy();
  // The reply is the answer body as one stream item and nothing more.
  auto reply = ProxyExchange(SocketPath(), [&](TtarqWriter& w) {
    w.WriteString("Process2");
    w.WriteString("SET_INSTANCE_INFO");
    w.WriteString("c:\\xbrl-reps");
    w.WriteString("");
    w.WriteInteger(15);
    TMemoryStream body;
    MakeRequest("SET_INSTANCE_INFO", Place(),
                [](TtarqWriter& a) {
                  a.WriteString("general");
                  a.WriteString("version");
                  a.WriteString("1.0");
                },
                body);
    w.WriteStream(body);
  });
  EXPECT_EQ(reply->Size(), 5);  // tag 6 and the size 0
  EXPECT_EQ(static_cast<const uint8_t*>(reply->Memory())[0], tagStream);

  auto answer = Process2("GET_INSTANCE_INFOS", Place(), [](TtarqWriter& w) { w.WriteString("version"); });
  TStringList lines;
  TtarqReader(*answer).ReadStrings(lines);
  EXPECT_EQ(lines.Text(), "general=1.0\r\n");

  std::mt19937 random(11);
  std::string content(150000, '\0');
  for (char& c : content) c = static_cast<char>(random() % 3 == 0 ? random() : 'q');
  const std::string file = dir_.File("data/files/attachment.bin");
  answer = Process2("^PUT_STREAM", file, [&](TtarqWriter& w) {
    TMemoryStream stream;
    stream.WriteBuffer(content.data(), static_cast<int64_t>(content.size()));
    w.WriteStream(stream);
  });
  EXPECT_EQ(ErrorRecords(*answer), "");
  answer = Process2("^GET_STREAM", file);
  TMemoryStream stream;
  TtarqReader(*answer).ReadStream(stream);
  EXPECT_EQ(std::string(static_cast<const char*>(stream.Memory()), stream.Size()), content);
}

TEST_F(RuntimeProxyTest, RuntimeErrorsTravelAsErrorRecordsInTheAnswer) {
  auto proxy = StartProxy();
  struct TCase {
    const char* Command;
    std::string Place;
    std::string DataRoot;
    const char* Text;
  };
  const std::vector<TCase> cases = {
      {"NO_SUCH_COMMAND", Place(), "c:\\xbrl-reps", "Неизвестная команда"},
      {"GET_LOCKS", "relative\\data.xbrldb", "c:\\xbrl-reps", "путь не абсолютный"},
      // A real data root keeps the request inside it, packed answers too.
      {"^GET_STREAM", dir_.File("elsewhere.txt"), dir_.File("data"), "вне корневой папки"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Command);
    auto answer = Process2(c.Command, c.Place, {}, c.DataRoot);
    const std::string errors = ErrorRecords(*answer);
    EXPECT_NE(errors.find(c.Text), std::string::npos) << errors;
  }
}

TEST_F(RuntimeProxyTest, MessagesItCannotReadGetOneErrorRecord) {
  auto proxy = StartProxy();
  struct TCase {
    const char* Name;
    TItems Items;
    bool ShutWrite;
  };
  const std::vector<TCase> cases = {
      {"unknown message", [](TtarqWriter& w) { w.WriteString("Bogus"); }, false},
      {"a number for a name", [](TtarqWriter& w) { w.WriteInteger(5); }, false},
      {"wrong item type",
       [](TtarqWriter& w) {
         w.WriteString("RunTaxisParser");
         w.WriteString("1");
       },
       false},
      {"cut short",
       [](TtarqWriter& w) {
         w.WriteString("Process2");
         w.WriteString("GET_LOCKS");
       },
       true},
      {"nothing at all", {}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto reply = ProxyExchange(SocketPath(), c.Items, c.ShutWrite);
    TtarqReader reader(*reply);
    ASSERT_EQ(reader.PeekTag(), tagError);
    EXPECT_NE(reader.ReadError(), "");
    EXPECT_TRUE(AtEnd(*reply));
    EXPECT_EQ(Version(), RuntimeVersion());
  }
}

TEST_F(RuntimeProxyTest, OtherMessagesKeepTheirReplyLayout) {
  auto proxy = StartProxy();
  struct TCase {
    const char* Name;
    TItems Items;
    std::vector<uint8_t> ReplyTags;  // none: the proxy closes without a reply
  };
  const std::vector<TCase> cases = {
      {"getRuntimeVersion", {}, {tagString}},
      {"CreateTaxisParser", [](TtarqWriter& w) { w.WriteString("[dem:A] +"); }, {tagInteger, tagString}},
      {"RunTaxisParser", [](TtarqWriter& w) { w.WriteInteger(1); }, {tagString}},
      {"FreeTaxisParser", [](TtarqWriter& w) { w.WriteInteger(1); }, {}},
      {"ClearTaxisParser", [](TtarqWriter& w) { w.WriteInteger(1); }, {}},
      {"AddTaxisParserConcept",
       [](TtarqWriter& w) {
         w.WriteInteger(1);
         w.WriteString("dem:A");
         w.WriteString("5");
       },
       {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto reply = ProxyExchange(SocketPath(), [&](TtarqWriter& w) {
      w.WriteString(c.Name);
      if (c.Items) c.Items(w);
    });
    TtarqReader reader(*reply);
    for (uint8_t tag : c.ReplyTags) {
      ASSERT_EQ(reader.PeekTag(), tag);
      if (tag == tagString) {
        reader.ReadString();
      } else {
        EXPECT_EQ(reader.ReadInteger(), 0);  // a formula that does not parse makes no parser
      }
    }
    EXPECT_TRUE(AtEnd(*reply));
  }
  EXPECT_EQ(Version(), RuntimeVersion());
}

// The proxy reads its messages straight from the socket, where nothing
// tells how much will follow: a body's declared size is not taken on trust.
TEST_F(RuntimeProxyTest, ADeclaredBodySizeCostsOnlyTheBytesThatCome) {
  auto proxy = StartProxy();
  auto reply = ProxyExchange(
      SocketPath(),
      [](TtarqWriter& w) {
        w.WriteString("Process2");
        w.WriteString("^PUT_STREAM");
        w.WriteString("c:\\xbrl-reps");
        w.WriteString("");
        w.WriteInteger(15);
        const uint8_t head[] = {tagStream, 0x00, 0x00, 0x00, 0x20};  // 512 MiB
        w.Stream().WriteBuffer(head, sizeof head);
        w.Stream().WriteBuffer("abc", 3);
      },
      true);
  TtarqReader reader(*reply);
  ASSERT_EQ(reader.PeekTag(), tagError);
  EXPECT_NE(reader.ReadError(), "");
  EXPECT_LT(proxy->PeakMemory(), int64_t{200} << 20);
  EXPECT_EQ(Version(), RuntimeVersion());
}

TEST_F(RuntimeProxyTest, AnUploadedRuntimeIsDiscarded) {
  auto proxy = StartProxy();
  auto reply = ProxyExchange(SocketPath(), [](TtarqWriter& w) {
    w.WriteString("upgradeRuntime");
    TMemoryStream container;
    container.SetSize(1 << 20);
    w.WriteStream(container);
  });
  EXPECT_EQ(reply->Size(), 0);
  EXPECT_EQ(Version(), RuntimeVersion());
  EXPECT_TRUE(proxy->WaitForError("Runtime upgrade refused: 1048576 bytes discarded", 30s));
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir_.File("")))
    if (entry.is_regular_file() && entry.path().extension() != ".err")
      files.push_back(entry.path().filename());
  EXPECT_EQ(files, std::vector<std::string>{"tarqXbrlRuntime64.lock"});
}

// Locks remember the client process, as in process: another process cannot
// release them, the one that took them can, over any number of connections.
TEST_F(RuntimeProxyTest, LocksKnowTheClientProcess) {
  auto proxy = StartProxy();
  auto answer = Process2("LOCK", Place(), [](TtarqWriter& w) {
    w.WriteString("$form");
    w.WriteString("pc/user");
  });
  EXPECT_EQ(ErrorRecords(*answer), "");

  const pid_t child = ::fork();
  if (child == 0) {
    auto released = Process2("UNLOCK", Place(), [](TtarqWriter& w) { w.WriteString("$form"); });
    ::_exit(ErrorRecords(*released).empty() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Locks(), "$form=pc/user\r\n");

  answer = Process2("UNLOCK", Place(), [](TtarqWriter& w) { w.WriteString("$form"); });
  EXPECT_EQ(ErrorRecords(*answer), "");
  EXPECT_EQ(Locks(), "");
}

TEST_F(RuntimeProxyTest, TheSocketIsPrivate) {
  auto proxy = StartProxy();
  struct stat info;
  ASSERT_EQ(::stat(SocketPath().c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600);
  ASSERT_EQ(::stat((SocketPath() + ".lock").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600);
}

// Without $XDG_RUNTIME_DIR the socket goes into a folder of the user's own
// under the temporary folder; one that is not private is made so or refused.
TEST_F(RuntimeProxyTest, FallbackFolderUnderTheTemporaryFolder) {
  const std::string tmp = dir_.File("tmp");
  const std::string folder = tmp + "/tarq-" + std::to_string(::geteuid());
  struct TCase {
    const char* Name;
    std::function<void()> Prepare;
    bool Serves;
  };
  const std::vector<TCase> cases = {
      {"made", [] {}, true},
      {"too open",
       [&] {
         fs::create_directories(folder);
         fs::permissions(folder, fs::perms::all);
       },
       true},
      {"a planted link", [&] { fs::create_directory_symlink(run_, folder); }, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove_all(tmp);
    fs::create_directories(tmp);
    c.Prepare();
    auto proxy = StartProxy({"--idle-timeout", "60"}, {{"XDG_RUNTIME_DIR", ""}, {"TMPDIR", tmp}},
                            std::nullopt, c.Serves);
    if (c.Serves) {
      struct stat info;
      ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
      EXPECT_TRUE(S_ISDIR(info.st_mode));
      EXPECT_EQ(info.st_mode & 0777, 0700);
      const int fd = ConnectLocalSocket(folder + "/tarqXbrlRuntime64");
      EXPECT_GE(fd, 0);
      if (fd >= 0) ::close(fd);
    } else {
      EXPECT_EQ(proxy->WaitExit(10s), 1);
      EXPECT_NE(proxy->ErrorText().find("not a folder of this user"), std::string::npos)
          << proxy->ErrorText();
    }
  }
}

TEST_F(RuntimeProxyTest, ClientsOfOtherUsersAreRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  // The folders open enough to be passed through, as a shared folder would
  // be by mistake: the socket's own mode and the peer check must hold.
  ASSERT_EQ(::chmod(dir_.File("").c_str(), 0711), 0);
  ASSERT_EQ(::chmod(run_.c_str(), 0711), 0);

  // A proxy of another user does not serve root, whom no file mode stops.
  const std::string nobodyRun = dir_.File("nobody");
  ASSERT_EQ(::mkdir(nobodyRun.c_str(), 0700), 0);
  ASSERT_EQ(::chown(nobodyRun.c_str(), kNobody, kNobody), 0);
  {
    auto proxy = StartProxy({"--idle-timeout", "60"}, {{"XDG_RUNTIME_DIR", nobodyRun}}, kNobody);
    // Closed unanswered; the message never read may turn the close into a reset.
    int64_t replied = 0;
    try {
      replied = ProxyExchange(nobodyRun + "/tarqXbrlRuntime64", [](TtarqWriter& w) {
                  w.WriteString("getRuntimeVersion");
                })->Size();
    } catch (const ESocketError&) {
    }
    EXPECT_EQ(replied, 0);
    EXPECT_TRUE(proxy->WaitForError("Refused a client of user 0", 30s)) << proxy->ErrorText();
  }

  // Another user cannot even open this user's socket.
  auto proxy = StartProxy();
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
    const int fd = ConnectLocalSocket(SocketPath());
    ::_exit(fd < 0 && errno == EACCES ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Version(), RuntimeVersion());
}

TEST_F(RuntimeProxyTest, EndsWhenIdleButNotWhileServing) {
  {
    auto proxy = StartProxy({"--idle-timeout", "1"});
    EXPECT_EQ(proxy->WaitExit(30s), 0);
    EXPECT_FALSE(fs::exists(SocketPath()));
  }
  auto proxy = StartProxy({"--idle-timeout", "1"});
  const int held = ConnectLocalSocket(SocketPath());
  ASSERT_GE(held, 0);
  std::this_thread::sleep_for(2500ms);
  EXPECT_EQ(proxy->WaitExit(0ms), std::nullopt);
  ::close(held);
  EXPECT_EQ(proxy->WaitExit(30s), 0);
  EXPECT_FALSE(fs::exists(SocketPath()));
}

// A client that reached the socket just before the proxy ends is answered
// all the same: the proxy is held stopped while the client connects and
// sends its request, then asked to end.
TEST_F(RuntimeProxyTest, AClientWaitingAsItEndsIsStillServed) {
  auto proxy = StartProxy();
  ASSERT_EQ(::kill(proxy->Pid(), SIGSTOP), 0);
  const std::string version = Version([&] {
    ::kill(proxy->Pid(), SIGTERM);
    ::kill(proxy->Pid(), SIGCONT);
  });
  EXPECT_EQ(version, RuntimeVersion());
  EXPECT_EQ(proxy->WaitExit(10s), 0);
  EXPECT_FALSE(fs::exists(SocketPath()));
}

TEST_F(RuntimeProxyTest, OneProxyServesTheUser) {
  // A socket left by a proxy that died is taken over.
  {
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, SocketPath().c_str());
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(stale);
  }
  auto first = StartProxy();
  EXPECT_EQ(Version(), RuntimeVersion());
  // A second one started at the same time leaves the socket to the first.
  auto second = StartProxy({"--idle-timeout", "60"}, {}, std::nullopt, false);
  EXPECT_EQ(second->WaitExit(10s), 0);
  EXPECT_NE(second->ErrorText().find("Another runtime proxy serves"), std::string::npos);
  EXPECT_EQ(Version(), RuntimeVersion());

  first->Terminate();
  EXPECT_EQ(first->WaitExit(10s), 0);
  EXPECT_FALSE(fs::exists(SocketPath()));
}

}  // namespace
}  // namespace tarq::test
