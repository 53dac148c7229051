/*
 * Tests TRepVersions, the version check and installer download, against a loopback HTTP server and
 * against local files. Each test gets its own temporary folder as the local folder, where
 * downloads land. Versions files are built as strings by the helpers below, registered with Serve,
 * and only then is server_.Start() called. ReadVersions is checked for which listed versions count
 * as newer than the local one, and for how it refuses broken, missing, oversized, costly, endless
 * or slow answers. Download is checked to keep its file only when the size and digest of the
 * versions file allow it, and to leave no file behind otherwise.
 */
#include "runtime/repversions.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/browser/loopbackserver.h"
#include "tests/platform/answershapes.h"

namespace tarq {
namespace {

namespace fs = std::filesystem;

// Wraps version elements in the product/history envelope that ParseVersions and ReadVersions read.
std::string VersionsFile(const std::string& versions) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><product><history>" + versions +
         "</history></product>";
}

// Each version gets two features named after its id, so "2.17" yields "first of 2.17" and "second
// of 2.17", which the Features checks compare against; extra goes in just before the closing tag,
// which is how a case adds its download element.
std::string Version(const std::string& id, const std::string& date, const std::string& extra = "") {
  return "<version id=\"" + id + "\"><date>" + date + "</date><features>first of " + id +
         "</features><features>second of " + id + "</features>" + extra + "</version>";
}

// Hashes with OpenSSL's EVP_Digest and writes the digest as lowercase hex, two characters per
// byte. SHA-256 gives 32 bytes, so the text is 64 characters, the same length as the all-zero
// digest of the "digest differs" case.
std::string Sha256Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    static const char hex[] = "0123456789abcdef";
    // High nibble first: a byte 0xa7 becomes "a" then "7".
    text += hex[digest[i] >> 4];
    text += hex[digest[i] & 15];
  }
  return text;
}

class RepVersionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep parallel test processes and the tests of one run out
    // of each other's folders; TearDown removes the folder.
    folder_ = fs::temp_directory_path() /
              ("repversions_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
    // 2.15 is the baseline: only listed versions above it are expected among Newer. "setup" from
    // setup.exe is the stem of the download names checked below.
    versions_.LocalVersion = "2.15";
    versions_.LocalFileName = "setup.exe";
    versions_.LocalFolder = folder_.string();
  }
  void TearDown() override { fs::remove_all(folder_); }
  void Serve(const std::string& path, const std::string& body, int status = 200) {
    // The body and status are captured by value, so the route still answers after Serve returns.
    server_.Server().Get(path, [body, status](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_content(body, "application/octet-stream");
    });
  }

  fs::path folder_;
  TRepVersions versions_;
  test::TLoopbackServer server_;
};

TEST_F(RepVersionsTest, NewerEqualOlderAndBrokenVersionsFiles) {
  // 2.15 equals the local version, so only 2.16 and 2.17 are expected, in file order, with the
  // label built from the last of them as "id от date".
  Serve("/newer.xml", VersionsFile(Version("2.15", "01.01.2020") + Version("2.16", "15.01.2020") +
                                   Version("2.17", "01.02.2020")));
  // A single version 2.15.9 is expected to count as not newer than 2.15.
  Serve("/equal.xml", VersionsFile(Version("2.15.9", "01.03.2020")));
  Serve("/older.xml", VersionsFile(Version("2.14", "01.12.2019")));
  // Truncated XML and a 404 answer must both fail with a non-empty error text.
  Serve("/broken.xml", "<product><history><version id=\"2.17\">");
  Serve("/missing.xml", "not here", 404);
  server_.Start();

  versions_.URL = server_.Url("/newer.xml");
  TVersionsCheck check = versions_.ReadVersions();
  ASSERT_TRUE(check.Loaded) << check.Error;
  ASSERT_EQ(check.Newer.size(), 2u);
  EXPECT_EQ(check.Newer[0].Id, "2.16");
  EXPECT_EQ(check.Newer[1].Date, "01.02.2020");
  EXPECT_EQ(check.Newer[1].Features,
            (std::vector<std::string>{"first of 2.17", "second of 2.17"}));
  EXPECT_EQ(check.RemoteLabel, "2.17 от 01.02.2020");

  for (const char* path : {"/equal.xml", "/older.xml"}) {
    versions_.URL = server_.Url(path);
    check = versions_.ReadVersions();
    EXPECT_TRUE(check.Loaded) << path;
    EXPECT_TRUE(check.Newer.empty()) << path;
    EXPECT_EQ(check.RemoteLabel, "") << path;
  }
  for (const char* path : {"/broken.xml", "/missing.xml"}) {
    versions_.URL = server_.Url(path);
    check = versions_.ReadVersions();
    EXPECT_FALSE(check.Loaded) << path;
    EXPECT_FALSE(check.Error.empty()) << path;
  }
  // A plain path to a file that does not exist fails like a bad URL.
  versions_.URL = (folder_ / "none.xml").string();
  EXPECT_FALSE(versions_.ReadVersions().Loaded);
}

TEST_F(RepVersionsTest, DownloadNameAndAddress) {
  versions_.ChoosedExtension = "zip";
  // The label's dots and spaces become underscores after the stem "setup_", and the chosen
  // extension is appended: "2.17 от 01.02.2020" gives setup_2_17_от_01_02_2020.zip.
  EXPECT_EQ(versions_.DownloadFileName("2.17 от 01.02.2020"),
            (folder_ / "setup_2_17_от_01_02_2020.zip").string());

  versions_.ChoosedExtension = "rar";
  // The last segment's extension is replaced by ChoosedExtension and the query is dropped:
  // setup.EXE?x=1 becomes setup.rar, while a name without an extension stays as it is.
  versions_.DownloadURL = "http://example.invalid/files/setup.EXE?x=1";
  EXPECT_EQ(versions_.DownloadAddress(), "http://example.invalid/files/setup.rar");
  versions_.DownloadURL = "http://example.invalid/files/setup";
  EXPECT_EQ(versions_.DownloadAddress(), "http://example.invalid/files/setup");
}

TEST_F(RepVersionsTest, DownloadIsKeptOnlyWhenItMatchesTheVersionsFile) {
  const std::string payload(100000, 'u');
  // The routes end in .zip while the cases ask for .exe paths, so the request is expected to go to
  // the address that DownloadAddress derives.
  Serve("/setup.zip", payload);
  Serve("/gone.zip", "missing", 404);
  server_.Start();
  versions_.ChoosedExtension = "zip";
  const std::string good = Sha256Hex(payload);
  const std::string size = std::to_string(payload.size());

  struct Case {
    const char* name;
    const char* path;
    std::string download;  // the version's download element
    bool kept;
  };
  // "ZIP" is expected to match the zip extension regardless of case. A download element for rar is
  // expected not to apply to a zip download, so that file is kept. A size of "big" cannot be
  // compared and counts as a mismatch.
  const Case cases[] = {
      {"digest and size match", "/setup.exe", "<download ext=\"ZIP\" size=\"" + size +
                                                  "\" sha256=\"" + good + "\"/>", true},
      {"no facts given", "/setup.exe", "", true},
      {"facts of another kind", "/setup.exe", "<download ext=\"rar\" size=\"1\"/>", true},
      {"digest differs", "/setup.exe", "<download ext=\"zip\" sha256=\"" +
                                           std::string(64, '0') + "\"/>", false},
      {"size differs", "/setup.exe", "<download ext=\"zip\" size=\"99\"/>", false},
      {"size not a number", "/setup.exe", "<download ext=\"zip\" size=\"big\"/>", false},
      {"server refuses", "/gone.exe", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TVersionsCheck check =
        ParseVersions(VersionsFile(Version("2.17", "01.02.2020", c.download)), "2.15", "zip");
    versions_.DownloadURL = server_.Url(c.path);
    const std::string file = versions_.DownloadFileName(check.RemoteLabel);
    int64_t lastDone = 0, lastTotal = 0;
    std::string error;
    const bool ok = versions_.Download(
        check,
        [&](int64_t done, int64_t total) {
          lastDone = done;
          lastTotal = total;
          return true;
        },
        error);
    EXPECT_EQ(ok, c.kept) << error;
    EXPECT_EQ(fs::exists(file), c.kept);
    // Whether the file is kept or not, no ".part" file may be left beside it.
    EXPECT_FALSE(fs::exists(file + ".part"));
    if (c.kept) {
      EXPECT_EQ(fs::file_size(file), payload.size());
      EXPECT_EQ(lastDone, static_cast<int64_t>(payload.size()));
      EXPECT_EQ(lastTotal, static_cast<int64_t>(payload.size()));
      // DownloadMatchesDigest is expected to be true only when a sha256 was given; a file kept
      // with no digest does not match.
      EXPECT_EQ(DownloadMatchesDigest(file, check.Download), !check.Download.Sha256.empty());
      fs::remove(file);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST_F(RepVersionsTest, StoppedDownloadLeavesNoFile) {
  Serve("/setup.zip", std::string(200000, 's'));
  server_.Start();
  versions_.ChoosedExtension = "zip";
  versions_.DownloadURL = server_.Url("/setup.exe");
  const TVersionsCheck check = ParseVersions(VersionsFile(Version("2.17", "d")), "2.15", "zip");
  std::string error;
  // A progress callback that returns false stops the download, and the folder must end up empty.
  EXPECT_FALSE(versions_.Download(check, [](int64_t, int64_t) { return false; }, error));
  EXPECT_TRUE(fs::is_empty(folder_));
}

// A versions file is a list of versions: an answer or a file past a few
// megabytes, or a document of more nodes than such a list has, is refused
// with a reason before it becomes a tree, and the check goes on to say so.
TEST_F(RepVersionsTest, VersionsFilesPastAListsSizeAreRefused) {
  // Inserts count "<a/>" elements, 4 bytes each, before <history>. With kVersionsMaxBytes / 4 of
  // them the filler alone reaches the byte bound. With kVersionsMaxNodes of them the document
  // stays under the byte bound, as asserted below, but exceeds the node bound.
  const auto elements = [](int64_t count) {
    std::string xml = VersionsFile(Version("2.17", "d"));
    std::string filler;
    filler.reserve(static_cast<size_t>(count) * 4);
    for (int64_t i = 0; i < count; ++i) filler += "<a/>";
    return xml.insert(xml.find("<history>"), filler);
  };
  const std::string tooLong = elements(kVersionsMaxBytes / 4);
  const std::string tooMany = elements(kVersionsMaxNodes);
  ASSERT_LT(tooMany.size(), static_cast<size_t>(kVersionsMaxBytes));
  Serve("/long.xml", tooLong);
  Serve("/many.xml", tooMany);
  // 1000 extra elements stay within both bounds, so this file must still read.
  Serve("/fits.xml", elements(1000));
  server_.Start();
  const std::string file = (folder_ / "long.xml").string();
  // The oversized document is also written to a file, because the path branch words its refusal
  // differently from the server branch.
  std::ofstream(file, std::ios::binary) << tooLong;
  const std::string longer = "(ответ сервера длиннее " + std::to_string(kVersionsMaxBytes) + " байт)";
  const std::string more =
      "В документе больше " + std::to_string(kVersionsMaxNodes) + " узлов, он не загружен";
  const struct {
    std::string url;
    std::string error;
  } cases[] = {
      {server_.Url("/long.xml"), longer},
      {server_.Url("/many.xml"), more},
      {file, "Файл " + file + " длиннее " + std::to_string(kVersionsMaxBytes) +
                 " байт, список версий не прочитан"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    versions_.URL = c.url;
    const TVersionsCheck read = versions_.ReadVersions();
    EXPECT_FALSE(read.Loaded);
    // Expected texts are searched for inside the error, so the prefix the reader puts before them
    // does not matter.
    EXPECT_NE(read.Error.find(c.error), std::string::npos) << read.Error;
    EXPECT_TRUE(read.Newer.empty());
  }
  versions_.URL = server_.Url("/fits.xml");
  const TVersionsCheck fits = versions_.ReadVersions();
  EXPECT_TRUE(fits.Loaded) << fits.Error;
  EXPECT_EQ(fits.RemoteLabel, "2.17 от d");
}

// A versions file shaped to cost far more than its bytes as a tree is
// refused at once within the default bounds, saying why, whether it comes
// from the server or a path, and the check goes on; the widest element a
// versions file may hold still reads.
TEST_F(RepVersionsTest, VersionsFilesThatWouldCostMoreThanTheirBytesAreRefused) {
  // Each shape carries the exact refusal text expected. Each one is served and also written to a
  // file, and both ways must give exactly that text.
  const std::vector<test::TAnswerShape> shapes = test::AnswerShapes(kVersionsMaxNodes);
  for (size_t i = 0; i < shapes.size(); ++i) Serve("/shape" + std::to_string(i) + ".xml", shapes[i].Xml);
  const std::string wide = test::ElementOfAttributes(TXmlPushParser::kMaxAttributes);
  const std::string list = VersionsFile(Version("2.17", "d"));
  // Drops the last two characters of the wide element, puts ">" in their place, appends the
  // versions list without its XML declaration and closes with </r>, so the widest allowed element
  // wraps a valid list.
  Serve("/wide.xml", wide.substr(0, wide.size() - 2) + ">" + list.substr(list.find("?>") + 2) + "</r>");
  server_.Start();
  for (size_t i = 0; i < shapes.size(); ++i) {
    SCOPED_TRACE(shapes[i].Name);
    ASSERT_LT(shapes[i].Xml.size(), static_cast<size_t>(kVersionsMaxBytes));
    const std::string file = (folder_ / ("shape" + std::to_string(i) + ".xml")).string();
    std::ofstream(file, std::ios::binary) << shapes[i].Xml;
    for (const std::string& url : {server_.Url("/shape" + std::to_string(i) + ".xml"), file}) {
      versions_.URL = url;
      const TVersionsCheck read = versions_.ReadVersions();
      EXPECT_FALSE(read.Loaded);
      EXPECT_EQ(read.Error, shapes[i].Refusal);
      EXPECT_TRUE(read.Newer.empty());
    }
  }
  versions_.URL = server_.Url("/wide.xml");
  const TVersionsCheck fits = versions_.ReadVersions();
  EXPECT_TRUE(fits.Loaded) << fits.Error;
  EXPECT_EQ(fits.RemoteLabel, "2.17 от d");
}

// A server that does not stop sending, or sends two bytes at a time: the
// versions file and the download each end at their own bounds, saying which,
// and the download leaves no file.
TEST_F(RepVersionsTest, EndlessAndSlowAnswersEndAtTheirBounds) {
  server_.Server().Get("/endless.zip", test::EndlessAnswer);
  server_.Server().Get("/drip.zip", test::DripAnswer);
  server_.Start();
  versions_.ChoosedExtension = "zip";
  // shortTime allows 1 second and 1 GiB; fewBytes allows 60 seconds and 64 KiB, which is the 65536
  // in the expected text.
  const THttpLimits shortTime{std::chrono::seconds(1), int64_t{1} << 30};
  const THttpLimits fewBytes{std::chrono::seconds(60), 64 * 1024};
  const std::string tooLong =
      "Ошибка отправки или получения данных с сервера. . Код ошибки 63 "
      "(ответ сервера длиннее 65536 байт)";
  const std::string outOfTime =
      "Ошибка отправки или получения данных с сервера. . Код ошибки 28 "
      "(запрос не завершён за 1 с)";
  const struct {
    const char* path;
    THttpLimits limits;
    std::string error;
  } cases[] = {{"/endless", fewBytes, tooLong}, {"/drip", shortTime, outOfTime}};
  // With ChoosedExtension "zip", each .exe download address below is expected to reach the same
  // .zip route that ReadVersions uses.
  const TVersionsCheck check = ParseVersions(VersionsFile(Version("2.17", "d")), "2.15", "zip");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    versions_.URL = server_.Url(std::string(c.path) + ".zip");
    versions_.Limits = c.limits;
    const TVersionsCheck read = versions_.ReadVersions();
    EXPECT_FALSE(read.Loaded);
    EXPECT_EQ(read.Error, c.error);

    // Limits are reset so that only DownloadLimits bounds the download; it gets no progress
    // callback.
    versions_.Limits = {};
    versions_.DownloadLimits = c.limits;
    versions_.DownloadURL = server_.Url(std::string(c.path) + ".exe");
    std::string error;
    EXPECT_FALSE(versions_.Download(check, {}, error));
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(fs::is_empty(folder_));
  }
}

}  // namespace
}  // namespace tarq
