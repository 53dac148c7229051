// The file-system object as pages call it: made by its class factory,
// called by name in any case and by number, texts crossing as Windows-1251
// bytes, documents and stream ids handed back, and every refusal a failed
// call with its message.
#include "browser/filesystemobject.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/codepage.h"
#include "tests/platform/tempdir.h"

namespace tarq {
namespace {

std::string FileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class FileSystemObject : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterFileSystemClass();
    object_ = CreateAutoObject("tarqFileSystem");
    ASSERT_NE(object_, nullptr);
  }
  void TearDown() override { UnregisterFileSystemClass(); }

  TAutoCallResult Call(std::string_view name, const QVariantList& args) {
    return object_->Invoke(name, TInvokeKind::Call, args);
  }

  test::TempDir dir_;
  std::unique_ptr<TAutoObject> object_;
};

TEST_F(FileSystemObject, PagesCallItByNameAndNumber) {
  const QString file = QString::fromStdString(dir_.File("sub/a.txt"));
  TAutoCallResult put = Call("PUTSTRING", {QString("Привет"), file});
  ASSERT_TRUE(put.Ok) << put.Error;
  EXPECT_TRUE(put.Value.toBool());
  EXPECT_EQ(FileBytes(dir_.File("sub/a.txt")), "\xCF\xF0\xE8\xE2\xE5\xF2");
  const TAutoCallResult got = object_->Invoke(203, TInvokeKind::Call, {file});
  ASSERT_TRUE(got.Ok) << got.Error;
  EXPECT_EQ(got.Value.toString(), QString("Привет"));

  // getFile's local name left out: the library's default, so the path itself.
  EXPECT_EQ(Call("getFile", {file}).Value.toString(), file);

  const QString xml = QString::fromStdString(dir_.File("x.xml"));
  const TAutoCallResult dom = Call("createDOM", {QString("rows")});
  ASSERT_TRUE(dom.Ok) << dom.Error;
  ASSERT_TRUE(Call("putXML", {dom.Value, xml}).Value.toBool());
  const TAutoCallResult loaded = Call("getXML", {xml});
  ASSERT_TRUE(loaded.Ok) << loaded.Error;
  ASSERT_TRUE(loaded.Value.canConvert<TXmlDocument>());
  EXPECT_EQ(loaded.Value.value<TXmlDocument>().DocumentElement().Name(), "rows");
  EXPECT_FALSE(Call("getXML", {QString::fromStdString(dir_.File("none.xml"))}).Value.isValid());

  const TAutoCallResult listed = Call("getFilesXML", {QString::fromStdString(dir_.File("*.xml"))});
  ASSERT_TRUE(listed.Ok) << listed.Error;
  EXPECT_EQ(listed.Value.value<TXmlDocument>().SelectNodes("/files/file").size(), 1u);

  const int id = Call("getWriteStream", {file}).Value.toInt();
  ASSERT_NE(id, 0);
  EXPECT_EQ(Call("write", {id, QString("ёж")}).Value.toInt(), 2);
  ASSERT_TRUE(Call("closeStream", {id}).Ok);
  const int in = Call("getReadStream", {file}).Value.toInt();
  EXPECT_EQ(Call("read", {in, 10}).Value.toString(), QString("ёж"));
  EXPECT_EQ(Call("getMd5", {file}).Value.toString().size(), 32);
  EXPECT_EQ(Call("getSize", {file}).Value.toLongLong(), 2);
}

// A page's text of a stored file is made as the blocks come: every byte of
// the code page, across the blocks' edges, reads as the whole would, from
// a plain and from a zipped file.
TEST_F(FileSystemObject, GetStringGivesEveryByteAcrossBlocks) {
  std::string bytes(200'003, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + 1) % 256);
  const QString expected = QString::fromStdString(Cp1251ToUtf8(bytes));
  const QString plain = QString::fromStdString(dir_.File("all.bin"));
  std::ofstream(plain.toStdString(), std::ios::binary) << bytes;
  const QString zipped = "file_zip://" + QString::fromStdString(dir_.File("all.gz"));
  ASSERT_TRUE(Call("putString", {expected, zipped}).Value.toBool());
  for (const QString& url : {plain, zipped}) {
    SCOPED_TRACE(url.toStdString());
    const TAutoCallResult got = Call("getString", {url});
    ASSERT_TRUE(got.Ok) << got.Error;
    EXPECT_EQ(got.Value.toString(), expected);
  }
}

TEST_F(FileSystemObject, StreamObjectsReadAndWriteAsStreamIdsDo) {
  const QString file = QString::fromStdString(dir_.File("s/b.txt"));
  const auto streamOf = [](const TAutoCallResult& result) {
    EXPECT_TRUE(result.Ok) << result.Error;
    return qobject_cast<TDispatchObject*>(result.Value.value<QObject*>());
  };
  TDispatchObject* out = streamOf(Call("putStream", {file}));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->MemberKinds("Write"), kCanCall);
  const TAutoCallResult wrote = out->Dispatch("Write", TInvokeKind::Call, {QString("ёжик")});
  ASSERT_TRUE(wrote.Ok) << wrote.Error;
  EXPECT_EQ(wrote.Value.toInt(), 4);
  // Freeing the stream commits it.
  delete out;
  EXPECT_EQ(FileBytes(dir_.File("s/b.txt")), "\xB8\xE6\xE8\xEA");

  TDispatchObject* in = streamOf(Call("getStream", {file}));
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->Dispatch("read", TInvokeKind::Call, {3}).Value.toString(), QString("ёжи"));
  EXPECT_EQ(in->Dispatch("READ", TInvokeKind::Call, {10}).Value.toString(), QString("к"));
  EXPECT_EQ(in->Dispatch("read", TInvokeKind::Call, {10}).Value.toString(), QString());
  EXPECT_FALSE(in->Dispatch("read", TInvokeKind::Call, {}).Ok);
  EXPECT_FALSE(in->Dispatch("seek", TInvokeKind::Call, {0}).Ok);
  EXPECT_EQ(in->MemberKinds("seek"), 0);

  EXPECT_FALSE(Call("getStream", {QString::fromStdString(dir_.File("none.txt"))}).Value.isValid());
}

TEST_F(FileSystemObject, PathsLeavingTheirPlaceGiveEmptyResultsAndLocalOnesResolve) {
  // Above a server's root: the member's empty result, as for a failing open.
  const QString above = "tarqfs://ivan:secret@127.0.0.1/../x";
  const struct {
    const char* member;
    QVariantList args;
    QVariant expected;
  } kRefused[] = {
      {"putString", {QString("x"), above}, false},
      {"getString", {above}, QString()},
      {"getFile", {above}, QString()},
      {"getSize", {above}, qint64(0)},
      {"getAge", {above}, 0},
      {"getMd5", {above}, QString()},
      {"deleteFiles", {above}, false},
      {"copyURLS", {above, QString::fromStdString(dir_.File("c.txt"))}, false},
      {"getReadStream", {above}, 0},
  };
  for (const auto& c : kRefused) {
    const TAutoCallResult result = Call(c.member, c.args);
    ASSERT_TRUE(result.Ok) << c.member << ": " << result.Error;
    EXPECT_EQ(result.Value, c.expected) << c.member;
  }
  for (const char* member : {"getXML", "getStream", "getFilesXML", "getMergedXML"}) {
    const TAutoCallResult result = Call(member, {above});
    ASSERT_TRUE(result.Ok) << member << ": " << result.Error;
    EXPECT_TRUE(!result.Value.isValid() || result.Value.isNull()) << member;
  }

  // A local path with ".." is resolved first: no folder "missing" is needed.
  const QString through = QString::fromStdString(dir_.File("missing/../r.txt"));
  ASSERT_TRUE(Call("putString", {QString("да"), through}).Value.toBool());
  EXPECT_EQ(FileBytes(dir_.File("r.txt")), "\xE4\xE0");
  EXPECT_EQ(Call("getString", {through}).Value.toString(), QString("да"));
  EXPECT_EQ(Call("getSize", {through}).Value.toLongLong(), 2);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("missing")));
}

TEST_F(FileSystemObject, RefusalsComeBackAsFailedCalls) {

  const TAutoCallResult closed = Call("read", {77, 1});
  EXPECT_FALSE(closed.Ok);
  EXPECT_EQ(closed.Error, "Поток 77 не открыт");
}

}  // namespace
}  // namespace tarq
