// File commands: the place names the file itself.
#include <sys/stat.h>

#include <filesystem>
#include <random>

#include "tests/xbrlruntime/runtimefixture.h"

namespace tarq::test {
namespace {

// Fixture whose helpers each build a TCall that names the file itself as the place, run it, and
// return either the raw answer or its decoded payload.
class FilesTest : public RuntimeTest {
 protected:
  // The whole content goes as one stream argument of ^PUT_STREAM, and the answer comes back
  // unchecked so each test asserts on Error itself.
  std::unique_ptr<TAnswer> Put(const std::string& file, const std::string& content) {
    TCall call("^PUT_STREAM", file);
    TMemoryStream stream;
    stream.WriteBuffer(content.data(), static_cast<int64_t>(content.size()));
    call.Args().WriteStream(stream);
    return Run(call);
  }

  // The answer stream is copied into a string by its exact size, so zero bytes inside the content
  // survive the round trip.
  std::string Get(const std::string& file) {
    TCall call("^GET_STREAM", file);
    auto answer = Run(call);
    EXPECT_EQ(answer->Error, "");
    TMemoryStream stream;
    answer->Reader().ReadStream(stream);
    return std::string(static_cast<const char*>(stream.Memory()),
                       static_cast<size_t>(stream.Size()));
  }

  bool FileExists(const std::string& file) {
    TCall call("FILE_EXISTS", file);
    auto answer = Run(call);
    EXPECT_EQ(answer->Error, "");
    return answer->Reader().ReadBoolean();
  }

  // Unlike Get and FileExists, the answer is returned unchecked because some tests expect the
  // delete to be refused.
  std::unique_ptr<TAnswer> Delete(const std::string& file) {
    TCall call("DELETE_FILE", file);
    return Run(call);
  }
};

// The sizes test an empty stream, one byte below, at and above 32768, and 200000 bytes, which
// spans several multiples of it.
TEST_F(FilesTest, StreamsRoundTripAcrossPackedBlockBoundaries) {
  // The fixed seed gives the same content on every run, so a failure can be reproduced.
  std::mt19937 random(7);
  for (size_t size : {size_t(0), size_t(1), size_t(32767), size_t(32768), size_t(32769),
                      size_t(200000)}) {
    SCOPED_TRACE(size);
    std::string content(size, '\0');
    // About one byte in seven takes a second random draw cut to a char, which can be zero or have
    // the high bit set; the rest are 'a'.
    for (char& c : content) c = static_cast<char>(random() % 7 == 0 ? random() : 'a');
    // The same path is reused for every size, so each Put after the first overwrites the file, and
    // the first must cope with folders the test never made.
    const std::string file = File("new/folder/file.bin");
    ASSERT_EQ(Put(file, content)->Error, "");
    EXPECT_EQ(Get(file), content);
  }
}

TEST_F(FilesTest, AMissingFileReadsAsEmptyAndAbsent) {
  EXPECT_EQ(Get(File("none.txt")), "");
  EXPECT_FALSE(FileExists(File("none.txt")));
  // A directory at the path must not count as an existing file.
  std::filesystem::create_directories(File("folder"));
  EXPECT_FALSE(FileExists(File("folder")));
  TCall call("FILE_ATTRIBUTES", File("none.txt"));
  auto answer = Run(call);
  // A missing file's attributes are date 0 and size -1, and deleting it is no error.
  EXPECT_EQ(answer->Reader().ReadDate(), 0);
  EXPECT_EQ(answer->Reader().ReadInteger(), -1);
  EXPECT_EQ(Delete(File("none.txt"))->Error, "");
}

TEST_F(FilesTest, AttributesGiveTheLocalDateAndTheSize) {
  ASSERT_EQ(Put(File("a.txt"), "12345")->Error, "");
  EXPECT_TRUE(FileExists(File("a.txt")));
  // The time is taken after the Put, so the file's date may only lag it; 5.0 / 86400 is five
  // seconds as a fraction of a TDateTime day.
  const TDateTime before = Now();
  TCall call("FILE_ATTRIBUTES", File("a.txt"));
  auto answer = Run(call);
  const TDateTime date = answer->Reader().ReadDate();
  EXPECT_NEAR(date, before, 5.0 / 86400);
  EXPECT_EQ(answer->Reader().ReadInteger(), 5);
}

TEST_F(FilesTest, PutReplacesTheWholeFileAndKeepsItsMode) {
  ASSERT_EQ(Put(File("a.txt"), "a long first content")->Error, "");
  ::chmod(File("a.txt").c_str(), 0640);
  ASSERT_EQ(Put(File("a.txt"), "short")->Error, "");
  EXPECT_EQ(Get(File("a.txt")), "short");
  struct stat info;
  ASSERT_EQ(::stat(File("a.txt").c_str(), &info), 0);
  // Only the permission bits are compared; the file-type bits are masked off.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  // No temporary file stays behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Root()),
                          std::filesystem::directory_iterator()),
            1);
  EXPECT_EQ(Delete(File("a.txt"))->Error, "");
  EXPECT_FALSE(Exists(File("a.txt")));
}

// SetInfo turns the place into a data file, so writes to it and to its "-wal" companion through
// file commands must fail while its information stays intact.
TEST_F(FilesTest, DataFilesAreNoPlainFiles) {
  SetInfo(Place(), "general", "version", "1.0");
  EXPECT_NE(Put(Place(), "junk")->Error, "");
  EXPECT_NE(Put(Place() + "-wal", "junk")->Error, "");
  // Deleting a real place's data through a file command is refused.
  EXPECT_NE(Delete(Place())->Error, "");
  EXPECT_NE(Delete(Place() + "-wal")->Error, "");
  EXPECT_EQ(Infos(Place(), "version"), "general=1.0\r\n");
}

// A scratch place (organisation folder "*...") goes with its folders.
TEST_F(FilesTest, AScratchPlaceIsDeletedWithItsFolders) {
  // The leading "*" marks the organisation folder as scratch, so deleting the place removes that
  // folder too but leaves the root.
  const std::string scratch = Place("*638712345678");
  SetInfo(scratch, "general", "version", "1.0");
  ASSERT_TRUE(Exists(scratch));
  ASSERT_EQ(Delete(scratch)->Error, "");
  EXPECT_FALSE(Exists(File("*638712345678")));
  EXPECT_TRUE(Exists(Root()));
}

}  // namespace
}  // namespace tarq::test
