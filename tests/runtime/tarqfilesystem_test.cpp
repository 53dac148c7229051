// The file-system object against a real HTTP server on loopback: every
// operation through local, file, http and tarqfs URLs, zipped and not; the
// exact tarqfs requests; servers that fail in the ways real ones do, which
// must give an error and leave the target as it was; and the credentials,
// which no message may carry.
#include "runtime/tarqfilesystem.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/exceptions.h"
#include "runtime/commitstream.h"
#include "runtime/httpstream.h"
#include "storageserver.h"
#include "testcert.h"
#include "tests/platform/answershapes.h"
#include "tests/platform/tempdir.h"

namespace fs = std::filesystem;

namespace tarq {
namespace {

std::string PathText(const fs::path& name) { return test::ReadFileBytes(name.string()); }
void WriteText(const fs::path& name, const std::string& text) {
  test::WriteFileBytes(name.string(), text);
}

class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Loopback requests must not go to a proxy of the machine.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "ALL_PROXY",
                             "all_proxy"})
      ::unsetenv(name);
  }

  // A URL of each kind for the name: a folder kept by the server or a local one.
  std::string Url(const std::string& kind, const std::string& name, bool zipped) const {
    const std::string zip = zipped ? "_zip" : "";
    if (kind == "path") return local_.File(name);
    if (kind == "file") return "file" + zip + "://" + local_.File(name);
    return kind + zip + "://" + server_.HostPort() + "/" + name;
  }
  // Stores a file under url, then has the server answer for it as the fault says.
  void ServeWithFault(const std::string& url, test::TServerFault fault) {
    server_.SetFault(test::TServerFault::None);
    ASSERT_TRUE(files_.putString("x", url));
    server_.SetFault(fault);
  }
  fs::path Stored(const std::string& kind, const std::string& name) const {
    return kind == "path" || kind == "file" ? fs::path(local_.File(name))
                                            : fs::path(served_.File(name));
  }

  test::TempDir served_;
  test::TempDir local_;
  test::TempDir work_;
  test::TStorageServer server_{served_.File("")};
  TtarqFileSystem files_;
};

TEST_F(FileSystemTest, EveryKindOfUrlRoundTrips) {
  std::string text = "first line\r\nвторая строка\r\n";
  for (int i = 0; i < 2000; ++i) text += "row " + std::to_string(i) + ";";
  const std::string xml = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n\r<rows>"
                          "<col a=\"1\">abc</col><col a=\"2\">x&amp;y</col></rows>";
  for (const char* kindName : {"path", "file", "http", "tarqfs"}) {
    const std::string kind = kindName;
    for (bool zipped : {false, true}) {
      if (kind == "path" && zipped) continue;  // only URLs carry the marker
      SCOPED_TRACE(kind + (zipped ? " zipped" : ""));
      const std::string url = Url(kind, "dir/a.txt", zipped);

      ASSERT_TRUE(files_.putString(text, url));
      const std::string stored = PathText(Stored(kind, "dir/a.txt"));
      if (zipped) {
        EXPECT_EQ(static_cast<unsigned char>(stored[0]), 0x1f);
      } else {
        EXPECT_EQ(stored, text);
      }
      EXPECT_EQ(files_.getString(url), text);

      // Whole files, to a named target and to a new temporary one.
      WriteText(work_.File("up.bin"), text + "!");
      ASSERT_TRUE(files_.putFile(work_.File("up.bin"), url));
      EXPECT_EQ(files_.getFile(url, work_.File("down.bin")), work_.File("down.bin"));
      EXPECT_EQ(PathText(work_.File("down.bin")), text + "!");
      const std::string temporary = files_.getFile(url);
      if ((kind == "path" || kind == "file") && !zipped) {
        EXPECT_EQ(temporary, url);  // a local file is used where it is
      } else {
        EXPECT_EQ(PathText(temporary), text + "!");
        fs::remove(temporary);
      }

      // Streams by id, written in pieces.
      const int out = files_.getWriteStream(url);
      ASSERT_NE(out, 0);
      EXPECT_EQ(files_.write(out, "abc"), 3);
      EXPECT_EQ(files_.write(out, "def"), 3);
      files_.closeStream(out);
      const int in = files_.getReadStream(url);
      ASSERT_NE(in, 0);
      EXPECT_EQ(files_.read(in, 4), "abcd");
      EXPECT_EQ(files_.read(in, 100), "ef");
      EXPECT_EQ(files_.read(in, 100), "");
      files_.closeStream(in);
      EXPECT_THROW(files_.read(in, 1), Exception);

      // XML, with the column texts turned round on the way.
      TXmlDocument document;
      document.LoadXML(xml);
      ASSERT_TRUE(files_.putXML(&document, url, true));
      if (!zipped) {
        EXPECT_NE(PathText(Stored(kind, "dir/a.txt")).find("<col a=\"1\">cba</col>"),
                  std::string::npos);
      }
      const std::optional<TXmlDocument> back = files_.getXML(url, true);
      ASSERT_TRUE(back.has_value());
      EXPECT_EQ(back->SelectSingleNode("/rows/col[2]").Text(), "x&y");
      EXPECT_EQ(back->SelectSingleNode("/rows/col[1]").Text(), "abc");

      // Copies between kinds: here to a local file and back.
      ASSERT_TRUE(files_.copyURLS(url, work_.File("copy.txt")));
      EXPECT_EQ(PathText(work_.File("copy.txt")).substr(0, 5), "<?xml");
      ASSERT_TRUE(files_.copyURLS(work_.File("up.bin"), url));
      EXPECT_EQ(files_.getString(url), text + "!");
    }
  }
}

TEST_F(FileSystemTest, ListingsSizesAndDeletesLocalAndOnTheFileServer) {
  for (const char* kindName : {"path", "tarqfs"}) {
    const std::string kind = kindName;
    SCOPED_TRACE(kind);
    ASSERT_TRUE(files_.putString("12345", Url(kind, "d/a & b.xml", false)));
    ASSERT_TRUE(files_.putString("<?xml version=\"1.0\"?>\r\n<b/>", Url(kind, "d/b.xml", false)));
    ASSERT_TRUE(files_.putString("x", Url(kind, "d/sub/c.xml", false)));

    const std::optional<TXmlDocument> listed = files_.getFilesXML(Url(kind, "d/*.xml", false));
    ASSERT_TRUE(listed.has_value());
    const TXmlNodeList found = listed->SelectNodes("/files/file");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_NE(found[0].Text().find("a & b.xml"), std::string::npos);
    const std::optional<TXmlDocument> folders = files_.getFoldersXML(Url(kind, "d/*", false));
    ASSERT_TRUE(folders.has_value());
    ASSERT_EQ(folders->SelectNodes("/folders/folder").size(), 1u);
    const std::optional<TXmlDocument> none = files_.getFilesXML(Url(kind, "d/*.none", false));
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(none->DocumentElement().Name(), "files");
    EXPECT_TRUE(none->DocumentElement().ChildElements().empty());
    const std::optional<TXmlDocument> merged = files_.getMergedXML(Url(kind, "d/b.xml", false));
    ASSERT_TRUE(merged.has_value());
    EXPECT_FALSE(merged->SelectSingleNode("/merged/b").IsNull());

    EXPECT_EQ(files_.getSize(Url(kind, "d/a & b.xml", false)), 5);
    EXPECT_EQ(files_.getMd5(Url(kind, "d/a & b.xml", false)), "827ccb0eea8a706c4c34a16891f84e7b");
    EXPECT_NE(files_.getAge(Url(kind, "d/a & b.xml", false)), 0);
    EXPECT_EQ(files_.getAge(Url(kind, "d/missing.xml", false)), 0);
    EXPECT_EQ(files_.getMd5(Url(kind, "d/missing.xml", false)), "0");

    ASSERT_TRUE(files_.copyDir(Url(kind, "d", false), Url(kind, "e", false)));
    EXPECT_EQ(PathText(Stored(kind, "e/a & b.xml")), "12345");
    EXPECT_FALSE(fs::exists(Stored(kind, "e/sub")));

    EXPECT_TRUE(files_.deleteFiles(Url(kind, "d/*.xml", false)));
    EXPECT_FALSE(fs::exists(Stored(kind, "d/b.xml")));
    EXPECT_TRUE(fs::exists(Stored(kind, "d/sub/c.xml")));
    EXPECT_TRUE(files_.deleteFolders(Url(kind, "d/*", false)));
    EXPECT_FALSE(fs::exists(Stored(kind, "d/sub")));
  }
  // Schemes without listings give their defaults.
  EXPECT_FALSE(files_.getFilesXML(Url("http", "d/*", false)).has_value());
  EXPECT_EQ(files_.getSize(Url("http", "e/b.xml", false)), 0);
  EXPECT_EQ(files_.getMd5(Url("http", "e/b.xml", false)), "");
}

TEST_F(FileSystemTest, LocalEdgeCases) {
  const std::string target = local_.File("x.xml");
  ASSERT_TRUE(files_.putXML(nullptr, target));
  EXPECT_EQ(PathText(target),
            "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n\r<morvanel></morvanel>");
  EXPECT_EQ(files_.getString(local_.File("missing.txt")), "");
  EXPECT_EQ(files_.getFile(local_.File("missing.txt"), work_.File("t")), "");
  EXPECT_FALSE(files_.putFile(work_.File("missing"), target));
  EXPECT_EQ(files_.OpenReadStream(local_.File("missing.txt")), nullptr);
  EXPECT_EQ(files_.OpenWriteStream("mk:@MSITStore:/x.chm::/a.htm"), nullptr);
  EXPECT_EQ(files_.getReadStream(local_.File("missing.txt")), 0);
  EXPECT_THROW(files_.closeStream(12345), Exception);

  // The first file that cannot go stops the deletion.
  WriteText(local_.File("del/a.txt"), "a");
  WriteText(local_.File("del/b.txt"), "b");
  fs::permissions(local_.File("del"), fs::perms::owner_read | fs::perms::owner_exec);
  const bool asRoot = ::geteuid() == 0;
  if (!asRoot) {
    EXPECT_FALSE(files_.deleteFiles(local_.File("del/*.txt")));
  }
  fs::permissions(local_.File("del"), fs::perms::owner_all);
  EXPECT_TRUE(files_.deleteFiles(local_.File("del/*.txt")));
  EXPECT_TRUE(files_.deleteFiles(local_.File("del/*.txt")));  // nothing left: true

  EXPECT_THROW(files_.viewFile(Url("http", "setup.sh", false)), Exception);
  EXPECT_EQ(files_.changePath("tarqfs://h:9/a.xml", "/b.xml"), "tarqfs://h:9/b.xml");
}

// In a process that may not grow by more than 512 MB: 0 when the stream's
// text comes whole from a read of 6 bytes and one of the largest count a page
// can ask for, with nothing after it.
int ReadAllWithin512MB(TtarqFileSystem& files, int in, const std::string& text) {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  statm >> pages;
  const rlim_t limit = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (rlim_t{512} << 20);
  const rlimit bound{limit, limit};
  if (::setrlimit(RLIMIT_AS, &bound) != 0) return 3;
  try {
    const std::string first = files.read(in, 6);
    const std::string rest = files.read(in, INT_MAX);
    return first + rest == text && files.read(in, INT_MAX).empty() ? 0 : 1;
  } catch (...) {
    return 2;
  }
}

// A page asks read for "everything" with the largest count it can give:
// every kind of stream hands over just what it holds, with little memory.
TEST_F(FileSystemTest, ReadTakesWhatTheStreamHoldsNotWhatIsAskedFor) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
#endif
  const std::string text = "first\r\nsecond " + std::string(200000, 'x');
  for (const auto& [kind, zipped] : {std::pair<std::string, bool>{"path", false}, {"file", true},
                                     {"http", false}, {"tarqfs", true}}) {
    SCOPED_TRACE(kind + (zipped ? " zipped" : ""));
    const std::string url = Url(kind, "big/read.txt", zipped);
    ASSERT_TRUE(files_.putString(text, url));
    const int in = files_.getReadStream(url);
    ASSERT_NE(in, 0);
    EXPECT_EXIT(std::_Exit(ReadAllWithin512MB(files_, in, text)), ::testing::ExitedWithCode(0), "");
    files_.closeStream(in);
  }
}

TEST_F(FileSystemTest, TraversalIsRefusedBeforeAnythingIsSent) {
  // Refused as a failing open is: the member's empty result, no error.
  for (const std::string& url :
       {"tarqfs://" + server_.HostPort() + "/../outside.txt",
        "http://" + server_.HostPort() + "/%2e%2e/outside.txt",
        "http://" + server_.HostPort() + "//etc/passwd"}) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(files_.putString("x", url));
    EXPECT_EQ(files_.getString(url), "");
    EXPECT_FALSE(files_.deleteFiles(url));
    EXPECT_FALSE(files_.copyURLS(local_.File("x"), url));
    EXPECT_EQ(files_.OpenWriteStream(url), nullptr);
  }
  EXPECT_FALSE(files_.copyDir("tarqfs://" + server_.HostPort() + "/a",
                              "tarqfs://" + server_.HostPort() + "/../b"));
  EXPECT_TRUE(server_.Requests().empty());
  // A local path is resolved first, and reaches what it names.
  const std::string up = local_.File("a/../up.txt");
  EXPECT_TRUE(files_.putString("x", up));
  EXPECT_EQ(files_.getString(local_.File("up.txt")), "x");
}

TEST_F(FileSystemTest, FailingServersLeaveTheTargetAsItWas) {
  ASSERT_TRUE(files_.putString(std::string(5000, 'n'), Url("http", "new.txt", false)));
  ASSERT_TRUE(files_.putString(std::string(5000, 'z'), Url("tarqfs", "new.gz", true)));
  const std::string target = work_.File("target.txt");
  const struct {
    test::TServerFault Fault;
    std::string Url;
  } cases[] = {
      {test::TServerFault::ErrorStatus, Url("http", "new.txt", false)},
      {test::TServerFault::ErrorStatus, Url("tarqfs", "new.txt", false)},
      {test::TServerFault::CloseEarly, Url("http", "new.txt", false)},
      {test::TServerFault::CloseEarly, Url("tarqfs", "new.gz", true)},
      {test::TServerFault::TruncateBody, Url("tarqfs", "new.gz", true)},
      {test::TServerFault::TruncateBody, Url("http", "new.gz", true)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Url + " fault " + std::to_string(static_cast<int>(c.Fault)));
    server_.SetFault(c.Fault);
    WriteText(target, "as it was");
    try {
      files_.getFile(c.Url, target);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      // Server failures in the user's language, broken gzip data in the library's.
      EXPECT_TRUE(e.Message().find("Ошибка") != std::string::npos ||
                  e.Message() == "Unexpected end of gzip data")
          << e.Message();
    }
    EXPECT_THROW(files_.getString(c.Url), Exception);
    EXPECT_FALSE(files_.copyURLS(c.Url, target));
    EXPECT_EQ(PathText(target), "as it was");
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(work_.File(""))) ++count;
    EXPECT_EQ(count, 1u) << "a temporary file was left";
  }

  // Refused writes are errors, and the stored file stays.
  server_.SetFault(test::TServerFault::ErrorStatus);
  EXPECT_THROW(files_.putString("changed", Url("http", "new.txt", false)), Exception);
  EXPECT_THROW(files_.putString("changed", Url("tarqfs", "new.txt", false)), Exception);
  WriteText(work_.File("up.txt"), "changed");
  EXPECT_THROW(files_.putFile(work_.File("up.txt"), Url("tarqfs_zip", "new.gz", false)),
               Exception);
  EXPECT_EQ(PathText(served_.File("new.txt")), std::string(5000, 'n'));
  server_.SetFault(test::TServerFault::None);
  EXPECT_EQ(files_.getString(Url("tarqfs", "new.gz", true)), std::string(5000, 'z'));
}

TEST_F(FileSystemTest, TarqfsRequestsCarryTheirHeadersInOrder) {
  ASSERT_TRUE(files_.putString("abc", "tarqfs_zip://ivan:se%cret@" + server_.HostPort() + "/d/a.xml"));
  ASSERT_TRUE(files_.getFilesXML("tarqfs://" + server_.HostPort() + "/d/*.xml").has_value());
  const std::vector<test::TRecordedRequest> requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Method, "POST");
  EXPECT_EQ(requests[0].Path, "/");
  EXPECT_EQ(requests[0].Version, "HTTP/1.0");
  EXPECT_EQ(requests[0].Header("tarq-FS-command"), "put");
  EXPECT_EQ(requests[0].Header("tarq-FS-login"), "ivan");
  EXPECT_EQ(requests[0].Header("tarq-FS-password"), "se%cret");
  EXPECT_EQ(requests[0].Header("tarq-FS-zipped"), "1");
  EXPECT_EQ(requests[0].Header("tarq-FS-path"), "d/a.xml");
  EXPECT_EQ(requests[0].Header("Pragma"), "no-cache");
  EXPECT_FALSE(requests[0].HasHeader("Authorization"));
  EXPECT_FALSE(requests[0].HasHeader("User-Agent"));
  EXPECT_FALSE(requests[0].HasHeader("Accept"));
  EXPECT_EQ(static_cast<unsigned char>(requests[0].Body[0]), 0x1f);
  // Anonymous, not get or put: the command and the path only.
  EXPECT_EQ(requests[1].Header("tarq-FS-command"), "files");
  EXPECT_FALSE(requests[1].HasHeader("tarq-FS-login"));
  EXPECT_FALSE(requests[1].HasHeader("tarq-FS-password"));
  EXPECT_FALSE(requests[1].HasHeader("tarq-FS-zipped"));
  EXPECT_EQ(requests[1].Header("tarq-FS-path"), "d/*.xml");

  // The bytes on the wire, in the order the protocol fixes.
  test::TRawRecorder recorder;
  std::string raw;
  std::thread listen([&] { raw = recorder.Received(); });
  auto request = MakeTarqfsRequest("127.0.0.1:" + std::to_string(recorder.Port()), "ivan", "pw",
                                   "get", false, "dir/a.xml");
  char byte;
  EXPECT_EQ(request->Read(&byte, 1), 1);
  listen.join();
  const size_t command = raw.find("tarq-FS-command: get\r\n");
  const size_t login = raw.find("tarq-FS-login: ivan\r\n");
  const size_t password = raw.find("tarq-FS-password: pw\r\n");
  const size_t zipped = raw.find("tarq-FS-zipped: 0\r\n");
  const size_t path = raw.find("tarq-FS-path: dir/a.xml\r\n");
  EXPECT_EQ(raw.rfind("POST / HTTP/1.0\r\n", 0), 0u) << raw;
  ASSERT_NE(path, std::string::npos) << raw;
  EXPECT_LT(command, login);
  EXPECT_LT(login, password);
  EXPECT_LT(password, zipped);
  EXPECT_LT(zipped, path);
}

TEST_F(FileSystemTest, HttpStreamSendsOnlyWhatWasWritten) {
  {
    auto stream = files_.OpenWriteStream(Url("http", "untouched.txt", false));
    ASSERT_NE(stream, nullptr);
  }
  EXPECT_TRUE(server_.Requests().empty());

  // Credentials of a URL go to the server that asks for them, and to no message.
  server_.RequireLogin("ivan", "s3cret");
  EXPECT_TRUE(files_.putString("locked", "http://ivan:s3cret@" + server_.HostPort() + "/l.txt"));
  EXPECT_EQ(files_.getString("http://ivan:s3cret@" + server_.HostPort() + "/l.txt"), "locked");
  try {
    files_.getString("http://ivan:wrong@" + server_.HostPort() + "/l.txt");
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message().find("wrong"), std::string::npos);
    EXPECT_NE(e.Message().find("401"), std::string::npos) << e.Message();
  }

  // A server that is not there.
  int closedPort;
  {
    test::TRawRecorder gone;
    closedPort = gone.Port();
  }
  try {
    files_.getString("tarqfs://ivan:s3cret@127.0.0.1:" + std::to_string(closedPort) + "/a");
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Невозможно соединение с сервером 127.0.0.1");
  }
}

TEST_F(FileSystemTest, HttpsChecksTheServerCertificate) {
  const std::string cert = work_.File("server.pem"), key = work_.File("server.key");
  test::MakeLoopbackCertificate(cert, key);
  test::TStorageServer secure(served_.File(""), cert, key);
  const std::string url = "https://" + secure.HostPort() + "/s.txt";

  // A certificate nobody vouches for: no data goes either way.
  ::unsetenv("CURL_CA_BUNDLE");
  try {
    files_.getString(url);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message().rfind("Невозможно соединение с сервером 127.0.0.1", 0), 0u)
        << e.Message();
  }
  EXPECT_THROW(files_.putString("x", url), Exception);
  EXPECT_TRUE(secure.Requests().empty());
  EXPECT_FALSE(fs::exists(served_.File("s.txt")));

  // Trusted, it carries the same operations as plain HTTP.
  ::setenv("CURL_CA_BUNDLE", cert.c_str(), 1);
  // A text far longer than the part of an answer held at a time.
  std::string longText;
  for (int i = 0; i < 100000; ++i) longText += "строка " + std::to_string(i) + "\r\n";
  for (const std::string scheme : {"https", "https_zip"}) {
    SCOPED_TRACE(scheme);
    const std::string secured = scheme + "://" + secure.HostPort() + "/s.txt";
    ASSERT_TRUE(files_.putString("защищено", secured));
    EXPECT_EQ(files_.getString(secured), "защищено");
    ASSERT_TRUE(files_.putString(longText, secured));
    EXPECT_EQ(files_.getString(secured), longText);
  }
  ::unsetenv("CURL_CA_BUNDLE");
}

// The message a request fails with, "" when it did not fail.
template <typename Call>
std::string FailureOf(Call call) {
  try {
    call();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

constexpr char kTooLong[] =
    "Ошибка чтения данных с сервера. Код ошибки 63 (ответ сервера длиннее 1048576 байт)";

// A server that does not stop sending: a read returns once it has its bytes,
// the client holds no more of the answer than a small window while nobody
// reads (the server gets no further than that and the sockets' buffers),
// and whatever keeps the whole answer fails at the answer's length bound,
// leaving the target as it was.
TEST_F(FileSystemTest, EndlessAnswerIsReadAsItArrivesAndEndsAtItsLengthBound) {
  const std::string target = work_.File("target.bin");
  for (const char* kind : {"http", "tarqfs"}) {
    SCOPED_TRACE(kind);
    const std::string url = Url(kind, "endless.bin", false);
    ServeWithFault(url, test::TServerFault::Endless);
    files_.SetHttpLimits({});
    const int64_t before = server_.StreamedBytes();
    const int in = files_.getReadStream(url);
    ASSERT_NE(in, 0);
    EXPECT_EQ(files_.read(in, 4096), std::string(4096, '\0'));
    // Wait until the server is held up by the client that does not read.
    int64_t streamed = server_.StreamedBytes();
    for (int i = 0; i < 50; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      const int64_t now = server_.StreamedBytes();
      if (now == streamed) break;
      streamed = now;
    }
    EXPECT_LT(streamed - before, int64_t{32} << 20);
    files_.closeStream(in);

    files_.SetHttpLimits({std::chrono::seconds(120), int64_t{1} << 20});
    EXPECT_EQ(FailureOf([&] { files_.getString(url); }), kTooLong);
    WriteText(target, "as it was");
    EXPECT_EQ(FailureOf([&] { files_.getFile(url, target); }), kTooLong);
    EXPECT_EQ(PathText(target), "as it was");
  }
}

// Gzip data unpacks to far more than it takes on the wire: what a zipped
// answer unpacks to is held to the answer's length bound as well.
TEST_F(FileSystemTest, EndlessGzipAnswerEndsAtTheLengthBoundOfWhatItUnpacksTo) {
  for (const char* kind : {"http", "tarqfs"}) {
    SCOPED_TRACE(kind);
    const std::string url = Url(kind, "endless.gz", true);
    ServeWithFault(url, test::TServerFault::EndlessGzip);
    files_.SetHttpLimits({std::chrono::seconds(120), int64_t{1} << 20});
    const int in = files_.getReadStream(url);
    ASSERT_NE(in, 0);
    EXPECT_EQ(files_.read(in, 4096), std::string(4096, '\0'));
    files_.closeStream(in);
    EXPECT_EQ(FailureOf([&] { files_.getString(url); }), kTooLong);
    // An answer of exactly the bound's length passes.
    server_.SetFault(test::TServerFault::None);
    ASSERT_TRUE(files_.putString(std::string(1 << 20, 'z'), url));
    EXPECT_EQ(files_.getString(url).size(), size_t{1} << 20);
  }
}

// A read of a whole answer as long as the length bound (the read that finds
// its end asks for bytes past it) holds no more room than the bound and one
// read's block, whatever the bound and whether the answer is zipped.
TEST_F(FileSystemTest, AWholeAnswerIsReadIntoNoMoreRoomThanItsLengthBound) {
  constexpr size_t kBlock = 64 * 1024;
  for (const char* kind : {"http", "tarqfs"}) {
    for (bool zipped : {false, true}) {
      for (int64_t bound : {int64_t{1} << 20, int64_t{3} << 19}) {
        SCOPED_TRACE(std::string(kind) + (zipped ? " zipped " : " ") + std::to_string(bound));
        const std::string url = Url(kind, "whole.bin", zipped);
        files_.SetHttpLimits({std::chrono::seconds(120), bound});
        ASSERT_TRUE(files_.putString(std::string(static_cast<size_t>(bound), 'w'), url));
        const int in = files_.getReadStream(url);
        ASSERT_NE(in, 0);
        const std::string bytes = files_.read(in, INT_MAX);
        files_.closeStream(in);
        EXPECT_EQ(bytes.size(), static_cast<size_t>(bound));
        EXPECT_LE(bytes.capacity(), static_cast<size_t>(bound) + kBlock);
      }
    }
  }
}

// An answer meant to become a document is held to a length and a number of
// nodes that fit what a page loads: past either, getXML raises saying
// which, counting what a zipped answer unpacks to, and the object goes on.
TEST_F(FileSystemTest, DocumentsPastTheirLengthOrNodesAreRefusedByGetXML) {
  std::string many = "<r>";
  for (int i = 0; i < 2000; ++i) many += "<a/>";
  many += "</r>";  // 8007 bytes, 2001 nodes
  for (const char* kind : {"file", "http", "tarqfs"}) {
    for (bool zipped : {false, true}) {
      SCOPED_TRACE(std::string(kind) + (zipped ? " zipped" : ""));
      const std::string url = Url(kind, "many.xml", zipped);
      ASSERT_TRUE(files_.putString(many, url));
      files_.SetXmlLimits({4096, 1'000'000});
      EXPECT_EQ(FailureOf([&] { files_.getXML(url); }),
                "Документ длиннее 4096 байт, он не загружен");
      files_.SetXmlLimits({1 << 20, 1000});
      EXPECT_EQ(FailureOf([&] { files_.getXML(url); }),
                "В документе больше 1000 узлов, он не загружен");
      files_.SetXmlLimits({8007, 2001});
      const std::optional<TXmlDocument> whole = files_.getXML(url);
      ASSERT_TRUE(whole.has_value());
      EXPECT_EQ(whole->DocumentElement().ChildElements().size(), 2000u);
      // A broken document still gives no document rather than an error.
      ASSERT_TRUE(files_.putString("<r><a></r>", url));
      EXPECT_FALSE(files_.getXML(url).has_value());
    }
  }
  // What a page may load by default is far below what an answer may be.
  EXPECT_LE(TXmlReadLimits().MaxBytes * 8, THttpLimits().MaxAnswerBytes);
  EXPECT_LE(TXmlReadLimits().MaxNodes, TXmlReadLimits().MaxBytes / 8);
}

// Answers shaped to cost far more than their bytes as a tree make getXML
// raise at once, saying why, whether the
// answer comes plain or zipped, from a file, a web server or a file
// server. The widest element a page's document may hold loads.
TEST_F(FileSystemTest, DocumentsThatWouldCostMoreThanTheirBytesAreRefusedByGetXML) {
  // A page's byte bound, and fewer nodes than its default so that the
  // budget runs out within a short answer.
  const TXmlReadLimits limits{TXmlReadLimits().MaxBytes, 100'000};
  files_.SetXmlLimits(limits);
  for (const test::TAnswerShape& shape : test::AnswerShapes(limits.MaxNodes)) {
    ASSERT_LT(shape.Xml.size(), static_cast<size_t>(limits.MaxBytes));
    for (const char* kind : {"file", "http", "tarqfs"}) {
      for (bool zipped : {false, true}) {
        SCOPED_TRACE(std::string(shape.Name) + " " + kind + (zipped ? " zipped" : ""));
        const std::string url = Url(kind, "shape.xml", zipped);
        ASSERT_TRUE(files_.putString(shape.Xml, url));
        EXPECT_EQ(FailureOf([&] { files_.getXML(url); }), shape.Refusal);
      }
    }
  }
  const std::string wide = test::ElementOfAttributes(TXmlPushParser::kMaxAttributes);
  for (bool zipped : {false, true}) {
    const std::string url = Url("http", "wide.xml", zipped);
    ASSERT_TRUE(files_.putString(wide, url));
    const std::optional<TXmlDocument> loaded = files_.getXML(url);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->DocumentElement().Attributes().size(),
              static_cast<size_t>(TXmlPushParser::kMaxAttributes));
  }
}

// A document libxml2 will not read for its own bounds, or for a declared
// encoding its bytes are not in, makes getXML raise saying so in the
// user's words, rather than give no document and no word.
TEST_F(FileSystemTest, GetXMLSaysWhyLibxmlWouldNotReadADocument) {
  const struct {
    const char* name;
    std::string xml;
    std::string message;
  } cases[] = {
      {"name", "<r" + std::string(60'000, 'n') + "/>", "В документе есть имя длиннее 50000 знаков, он не загружен"},
      {"UTF-16 declared", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><r/>",
       "Документ в кодировке UTF-16 не загружен"},
  };
  for (const auto& c : cases) {
    for (bool zipped : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (zipped ? " zipped" : ""));
      const std::string url = Url("http", "libxml.xml", zipped);
      ASSERT_TRUE(files_.putString(c.xml, url));
      EXPECT_EQ(FailureOf([&] { files_.getXML(url); }), c.message);
    }
  }
}

// A merged document and a file server's listing are held to a page's
// bounds as getXML is: past either, they raise saying which.
TEST_F(FileSystemTest, MergedDocumentsAndListingsPastTheirBoundsAreRefused) {
  std::string many = "<r>";
  for (int i = 0; i < 2000; ++i) many += "<a/>";
  many += "</r>";  // 8007 bytes, 2001 nodes
  for (const char* kind : {"path", "tarqfs"}) {
    SCOPED_TRACE(kind);
    ASSERT_TRUE(files_.putString(many, Url(kind, "m/one.xml", false)));
    ASSERT_TRUE(files_.putString(many, Url(kind, "m/two.xml", false)));
    const std::string both = Url(kind, "m/*.xml", false);
    files_.SetXmlLimits({12000, 1'000'000});
    EXPECT_EQ(FailureOf([&] { files_.getMergedXML(both); }), "Документ длиннее 12000 байт, он не загружен");
    files_.SetXmlLimits({1 << 20, 3000});
    EXPECT_EQ(FailureOf([&] { files_.getMergedXML(both); }), "В документе больше 3000 узлов, он не загружен");
    files_.SetXmlLimits({1 << 20, 4003});
    const std::optional<TXmlDocument> merged = files_.getMergedXML(both);
    ASSERT_TRUE(merged.has_value());
    EXPECT_EQ(merged->SelectNodes("/merged/r/a").size(), 4000u);
  }
  files_.SetXmlLimits({1 << 20, 2});
  EXPECT_EQ(FailureOf([&] { files_.getFilesXML(Url("tarqfs", "m/*.xml", false)); }),
            "В документе больше 2 узлов, он не загружен");
}

// A server that sends two bytes every 100 ms: a read of four bytes returns
// with them, and the whole answer, which would take 30 s, ends at the
// request's time limit.
TEST_F(FileSystemTest, SlowAnswerEndsAtTheRequestsTimeLimit) {
  for (const char* kind : {"http", "tarqfs"}) {
    SCOPED_TRACE(kind);
    const std::string url = Url(kind, "slow.txt", false);
    ServeWithFault(url, test::TServerFault::Drip);
    files_.SetHttpLimits({std::chrono::seconds(2), int64_t{1} << 30});
    const auto start = std::chrono::steady_clock::now();
    const int in = files_.getReadStream(url);
    ASSERT_NE(in, 0);
    EXPECT_EQ(files_.read(in, 4), "abab");
    files_.closeStream(in);
    EXPECT_EQ(FailureOf([&] { files_.getString(url); }),
              "Ошибка чтения данных с сервера. Код ошибки 28 (запрос не завершён за 2 с)");
    // Far from the 30 s the answer lasts.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  }
}

}  // namespace
}  // namespace tarq
