/*
 * Tests percent-decoding of names and their conversion to UTF-8. It also tests opening objects
 * inside a compiled-help file by path, and reading and seeking across its compressed blocks.
 * GetStorageStream is tested too, which finds a stream in a plain file, a storage folder or a
 * compiled-help file. The fixture builds one compiled-help file per suite in a scratch folder with
 * BuildChm and copies it below a folder with a non-ASCII name. SetUp fails each test when that
 * build failed.
 */
#include "core/chmstorage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "chmfixture.h"
#include "platform/codepage.h"
#include "platform/exceptions.h"
#include "scratchfolder.h"

namespace tarq {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

// Reads chunk after chunk until Read gives zero or less, and returns all bytes read.
std::string ReadAll(TStream& stream, int64_t chunk = 4096) {
  std::string data;
  std::string buffer(static_cast<size_t>(chunk), '\0');
  for (;;) {
    int64_t n = stream.Read(buffer.data(), chunk);
    if (n <= 0) break;
    data.append(buffer.data(), static_cast<size_t>(n));
  }
  return data;
}

// Each pair is an input and its decoded text. A valid %XX escape becomes its byte, and an escape
// with a non-hex digit stays as written. A "%" followed by a line break in either order loses
// both, but only one of "\n\n". An escape cut off at the end of the text is dropped, as is a bare
// trailing "%".
TEST(PercentDecodeTest, DecodesEscapesJoinsLinesAndCutsTheTail) {
  const std::pair<const char*, const char*> cases[] = {
      {"%41%42", "AB"},
      {"a%20b", "a b"},
      {"%e0%E0", "\xE0\xE0"},
      {"%4G", "%4G"},
      {"%%41", "%A"},
      {"a%\r\nb", "ab"},
      {"a%\n\rb", "ab"},
      {"a%\nb", "ab"},
      {"a%\n\nb", "a\nb"},
      {"ab%4", "ab"},
      {"ab%", "ab"},
      {"100%", "100"},
      {"", ""},
  };
  for (const auto& [text, decoded] : cases) {
    EXPECT_EQ(PercentDecode(text), decoded) << text;
  }
}

// The same name escaped as Windows-1251 bytes and as UTF-8 bytes comes out as the same UTF-8 text,
// and plain ASCII passes through unchanged.
TEST(PercentDecodeTest, EscapedWindows1251NamesBecomeUtf8) {
  const std::string cyrillic = "\xD1\x81\xD0\xBF\xD1\x80\xD0\xB0\xD0\xB2\xD0\xBA\xD0\xB0";  // справка
  EXPECT_EQ(DecodedNameToUtf8(PercentDecode("%F1%EF%F0%E0%E2%EA%E0")), cyrillic);
  EXPECT_EQ(DecodedNameToUtf8(PercentDecode("%D1%81%D0%BF%D1%80%D0%B0%D0%B2%D0%BA%D0%B0")),
            cyrillic);
  EXPECT_EQ(DecodedNameToUtf8("a?b"), "a?b");
}

class ChmStorageTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite. The list's expected bytes are Windows-1251 text, matching its
  // XML declaration, so reads must return the stored bytes untouched.
  static void SetUpTestSuite() {
    scratch_ = new ScratchFolder;
    list_ = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<dict><item key=\"1\">" +
            Utf8ToCp1251("\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80") +
            "</item></dict>\r\n";
    // Large enough to span several compressed blocks of the file.
    big_ = "<big>";
    // The term i * 7919 % 10007 gives entries numbers of four or five digits, so the text comes to
    // roughly 270 000 bytes.
    for (int i = 0; i < 20000; ++i) big_ += "<v n=\"" + std::to_string(i * 7919 % 10007) + "\"/>";
    big_ += "</big>";
    fs::create_directories(Folder() + "/src");
    fs::create_directories(Folder() + "/\xD1\x81\xD0\xBF\xD1\x80\xD0\xB0\xD0\xB2\xD0\xBA\xD0\xB0");
    error_ = testing::BuildChm(Folder() + "/my help.chm", Folder() + "/src",
                               {{"index.htm", "<html><body>x</body></html>"},
                                {"sub/list.xml", list_},
                                {"big.xml", big_}});
    // The copy is made only after a successful build. On failure error_ keeps the reason, and
    // SetUp stops every test with it.
    if (error_.empty()) {
      fs::copy_file(Folder() + "/my help.chm",
                    Folder() + "/\xD1\x81\xD0\xBF\xD1\x80\xD0\xB0\xD0\xB2\xD0\xBA\xD0\xB0/h.chm");
    }
  }
  static void TearDownTestSuite() { delete scratch_; }
  void SetUp() override { ASSERT_EQ(error_, ""); }

  static std::string Folder() { return scratch_->Path(); }
  static std::string Chm() { return Folder() + "/my help.chm"; }

  static ScratchFolder* scratch_;
  static std::string error_;
  static std::string list_;
  static std::string big_;
};

ScratchFolder* ChmStorageTest::scratch_ = nullptr;
std::string ChmStorageTest::error_;
std::string ChmStorageTest::list_;
std::string ChmStorageTest::big_;

TEST_F(ChmStorageTest, OpensObjectsByPathWhateverTheCaseAndSeparator) {
  // The same object is found with or without a leading separator, in any letter case, and with
  // backslashes as separators.
  for (const char* path : {"sub/list.xml", "/sub/list.xml", "/SUB/List.XML", "\\sub\\list.xml"}) {
    SCOPED_TRACE(path);
    std::unique_ptr<TStream> stream;
    ASSERT_TRUE(OpenStorageStream(Chm(), path, stream));
    EXPECT_EQ(stream->Size(), static_cast<int64_t>(list_.size()));
    EXPECT_EQ(ReadAll(*stream), list_);
  }
}

TEST_F(ChmStorageTest, ReadsAndSeeksAcrossCompressedBlocks) {
  std::unique_ptr<TChmStream> stream = TChmStream::Open(Chm(), "big.xml");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(ReadAll(*stream, 7777), big_);
  // Reading at the end gives 0 rather than raising.
  EXPECT_EQ(stream->Read(big_.data(), 10), 0) << "nothing after the end";

  int64_t middle = static_cast<int64_t>(big_.size()) / 2 + 13;
  EXPECT_EQ(stream->Seek(middle, soBeginning), middle);
  std::string part(100, '\0');
  stream->ReadBuffer(part.data(), 100);
  EXPECT_EQ(part, big_.substr(static_cast<size_t>(middle), 100));
  // Seeking relative to the end: 5 bytes back leaves exactly the last five characters, "/big>".
  EXPECT_EQ(stream->Seek(-5, soEnd), static_cast<int64_t>(big_.size()) - 5);
  EXPECT_EQ(ReadAll(*stream), "/big>");
  // Seeking past the end is accepted and reports the new position, and a read there returns
  // nothing.
  EXPECT_EQ(stream->Seek(10, soEnd), static_cast<int64_t>(big_.size()) + 10);
  EXPECT_EQ(stream->Read(part.data(), 100), 0);

  // A negative position, a write and a resize all raise EStreamError, because the stream only
  // reads.
  EXPECT_THROW(stream->Seek(-1, soBeginning), EStreamError);
  EXPECT_THROW(stream->Write("x", 1), EStreamError);
  EXPECT_THROW(stream->SetSize(0), EStreamError);
}

// A missing object, a missing file, a file that is not compiled help and a folder all give false
// without raising, and the out-parameter stays null.
TEST_F(ChmStorageTest, OpenStorageStreamFailsQuietly) {
  testing::WriteFile(Folder() + "/plain.txt", "not a compiled-help file");
  std::unique_ptr<TStream> stream;
  EXPECT_FALSE(OpenStorageStream(Chm(), "/sub/none.xml", stream));
  EXPECT_FALSE(OpenStorageStream(Folder() + "/none.chm", "/sub/list.xml", stream));
  EXPECT_FALSE(OpenStorageStream(Folder() + "/plain.txt", "/sub/list.xml", stream));
  EXPECT_FALSE(OpenStorageStream(Folder(), "/sub/list.xml", stream));
  EXPECT_EQ(stream, nullptr);
}

TEST_F(ChmStorageTest, GetStorageStreamFindsPlainFilesFoldersAndCompiledHelp) {
  fs::create_directories(Folder() + "/dicts/sub");
  testing::WriteFile(Folder() + "/dicts/a.txt", "A");
  testing::WriteFile(Folder() + "/dicts/sub/b.txt", "B");
  testing::WriteFile(Folder() + "/outside.txt", "OUT");
  std::string relative = Folder().substr(1);  // taken from the root folder
  struct Case {
    std::string storage;
    std::string path;
    std::optional<std::string> content;  // nullopt: not found
  };
  // With an empty storage, the path names a file by itself, and a folder there gives nothing. A
  // folder storage takes paths relative to it, with a backslash or an escaped %2F as separator,
  // but never ".." or an absolute path leading outside it. A compiled-help storage is
  // percent-decoded before it is opened, even an escaped non-ASCII folder name.
  const Case cases[] = {
      {"", Folder() + "/dicts/a.txt", "A"},
      {"", Folder() + "/dicts/none.txt", std::nullopt},
      {"", Folder() + "/dicts", std::nullopt},
      {Folder() + "/dicts", "a.txt", "A"},
      {Folder() + "/dicts/", "sub\\b.txt", "B"},
      {Folder() + "/dicts", "sub%2Fb.txt", "B"},
      {relative + "/dicts", "a.txt", "A"},
      {Folder() + "/dicts", "none.txt", std::nullopt},
      {Folder() + "/dicts", "../outside.txt", std::nullopt},
      {Folder() + "/dicts", Folder() + "/outside.txt", std::nullopt},
      {Folder() + "/my%20help.chm", "/sub/list.xml", list_},
      {Folder() + "/%F1%EF%F0%E0%E2%EA%E0/h.chm", "sub/list.xml", list_},
      {Chm(), "/sub/none.xml", std::nullopt},
      {Folder() + "/none", "a.txt", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.storage + " | " + c.path);
    std::unique_ptr<TStream> stream = GetStorageStream(c.storage, c.path);
    if (!c.content) {
      EXPECT_EQ(stream, nullptr);
    } else {
      ASSERT_NE(stream, nullptr);
      EXPECT_EQ(ReadAll(*stream), *c.content);
    }
    std::unique_ptr<TStream> other;
    // GetStorageIStream must agree with GetStorageStream on whether each case is found.
    EXPECT_EQ(GetStorageIStream(c.storage, c.path, other), stream != nullptr);
  }
}

}  // namespace
}  // namespace tarq
