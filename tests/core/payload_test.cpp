/*
 * Tests the unpacking of a payload that sits after a marker at the end of a program file into a
 * folder named by the payload's id under a base folder. MakePayload builds a payload in memory
 * with TPayloadWriter, and the fixture's Program puts random capital letters in front of it, so
 * the marker appears only where the payload starts. Each test writes that program and runs
 * TPayloadExtraction::Unpack with options whose TickMs clock returns scripted values. It then
 * checks the folder, its stamp file, its modes and times, and whatever else is left in the base
 * folder. Tests that check removal of the folder call Finish after Unpack.
 */
#include "core/payload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <thread>

#include "core/dostime.h"
#include "core/payloadformat.h"
#include "core/payloadwriter.h"
#include "platform/exceptions.h"
#include "tests/core/scratchfolder.h"

namespace tarq {
namespace {

using testing::IsFolderPath;
using testing::PathExists;
using testing::ReadFile;
using testing::ScratchFolder;
using testing::WriteFile;

// Thirty-two letters and digits. The ids refused in RefusesAFolderIdOtherThanLettersAndDigits are
// also built to 32 characters, so they differ from this one only in the characters they hold.
constexpr const char* kId = "0123456789abcdefABCDEFghijklmnop";
constexpr uint32_t kMay2024 = 0x58A16C20;  // 01.05.2024 13:33:00
// 1 << 20 = 1048576 bytes; MarkerIsFoundWhereverItStarts places markers around multiples of this,
// which its comments call chunks.
constexpr size_t kMiB = 1 << 20;

struct Record {
  std::string name;
  std::string data;
  uint32_t time = kMay2024;
};

// Records are added in vector order and Finish runs before the bytes are copied out; the result is
// all Size() bytes of the stream.
std::string MakePayload(const std::vector<Record>& records, const std::string& id = kId) {
  TMemoryStream stream;
  TPayloadWriter writer(stream, id);
  for (const Record& r : records) writer.AddFile(r.name, r.data, r.time);
  writer.Finish();
  return std::string(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

// Stands in for the linked program: bytes that cannot hold the marker.
std::string Image(size_t size) {
  // The fixed seed gives the same bytes on every run, so a failure repeats. Each byte is 'A' plus
  // 0..25.
  std::mt19937 generator(7);
  std::string image(size, '\0');
  for (char& c : image) c = static_cast<char>('A' + generator() % 26);
  return image;
}

const std::vector<Record>& SampleRecords() {
  // Built once on first call. It covers nested folders, a Cyrillic name, an empty file, a
  // 300003-byte file with its own time, and a record with time 0.
  static const std::vector<Record> records = {
      {"structure.xml", "<structure/>"},
      {"forms/balance.xml", std::string(300000, 'b') + "end", 0x4F5A8B21},
      {"forms/Отчёт.txt", "отчёт"},
      {"empty.dat", ""},
      {"deep/a/b/c.txt", "deep"},
      {"no-time.txt", "t", 0},
  };
  return records;
}

class PayloadTest : public ::testing::Test {
 protected:
  // The image comes first and the payload last. Each call overwrites the same program file, which
  // lets a test swap payloads under one path.
  std::string Program(const std::string& payload, size_t imageSize = 5000) {
    WriteFile(program, Image(imageSize) + payload);
    return program;
  }

  TPayloadOptions Options(std::vector<uint64_t> ticks = {100, 150}) {
    TPayloadOptions options;
    options.ProgramFile = program;
    options.BaseFolder = base;
    // Returns the ticks in order and then keeps repeating the last one. With {100, 150}, the calls
    // give 100, then 150, and then min(2, 1) picks index 1, so 150 again.
    options.TickMs = [ticks, i = size_t{0}]() mutable { return ticks[std::min(i++, ticks.size() - 1)]; };
    return options;
  }

  std::string Folder() const { return base + "/" + kId; }

  // What the base folder holds besides the folder and its lock files.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    // Tests that expect the base folder never to be created call this too; directory_iterator
    // would throw on a missing path.
    if (!IsFolderPath(base)) return names;
    for (const auto& entry : std::filesystem::directory_iterator(base)) {
      const std::string name = entry.path().filename();
      // Any other entry, whatever its kind, counts as left over.
      if (name != kId && name != std::string(kId) + ".lock" && name != std::string(kId) + ".use") {
        names.push_back(name);
      }
    }
    return names;
  }

  void ExpectSampleFiles() {
    for (const Record& r : SampleRecords()) {
      EXPECT_EQ(ReadFile(Folder() + "/" + r.name), r.data) << r.name;
    }
  }

  ScratchFolder scratch;
  const std::string program = scratch / "tarqReports";
  // Two levels below the scratch folder, so PathExists(base) shows whether an extraction created
  // the base folder itself.
  const std::string base = scratch / "data/Morvanel";
};

TEST_F(PayloadTest, ProgramWithoutMarkerHasNoFolder) {
  Program("");
  TPayloadExtraction extraction;
  // Without a marker, the expected result is an empty folder path and no base folder on disk.
  EXPECT_EQ(extraction.Unpack(Options()), "");
  EXPECT_EQ(extraction.Folder(), "");
  EXPECT_FALSE(PathExists(base));
}

TEST_F(PayloadTest, ExtractsEveryRecordWithItsFolderAndTime) {
  Program(MakePayload(SampleRecords()));
  TPayloadExtraction extraction;
  EXPECT_EQ(extraction.Unpack(Options({100, 150})), Folder());
  EXPECT_FALSE(extraction.Reused());
  // The scripted ticks 100 and 150 give 150 - 100 = 50 ms.
  EXPECT_EQ(extraction.ExtractionMs(), 50u);
  ExpectSampleFiles();

  struct stat st {};
  ASSERT_EQ(stat(Folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((Folder() + "/forms/balance.xml").c_str(), &st), 0);
  // Each file's modification time comes from the DOS time stored in its record.
  EXPECT_EQ(st.st_mtime, *DosDateTimeToUnixTime(0x4F5A8B21));
  ASSERT_EQ(stat((Folder() + "/structure.xml").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, *DosDateTimeToUnixTime(kMay2024));
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(PayloadTest, ReusesACompleteFolder) {
  Program(MakePayload(SampleRecords()));
  TPayloadExtraction first;
  first.Unpack(Options());
  struct stat before {};
  ASSERT_EQ(stat(Folder().c_str(), &before), 0);
  WriteFile(Folder() + "/user-note.txt", "not part of the payload");

  TPayloadExtraction second;
  EXPECT_EQ(second.Unpack(Options()), Folder());
  EXPECT_TRUE(second.Reused());
  EXPECT_EQ(second.ExtractionMs(), TPayloadExtraction::kReusedMs);
  struct stat after {};
  ASSERT_EQ(stat(Folder().c_str(), &after), 0);
  // The same inode shows that the folder was kept and not rebuilt. The extra user file surviving
  // shows that reuse does not clean the folder.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_TRUE(PathExists(Folder() + "/user-note.txt"));
}

TEST_F(PayloadTest, ExtractsADamagedFolderAgain) {
  // Path of the stamp file inside the folder, used by the two stamp cases below.
  const std::string stamp = std::string("/") + kPayloadStampName;
  const struct {
    const char* what;
    std::function<void(const std::string&)> damage;
  } cases[] = {
      {"file removed", [](const std::string& f) { unlink((f + "/forms/Отчёт.txt").c_str()); }},
      {"file shortened", [](const std::string& f) { truncate((f + "/structure.xml").c_str(), 3); }},
      {"file rewritten", [](const std::string& f) { WriteFile(f + "/empty.dat", ""); }},
      {"folder in place of a file",
       [](const std::string& f) {
         unlink((f + "/deep/a/b/c.txt").c_str());
         mkdir((f + "/deep/a/b/c.txt").c_str(), 0700);
       }},
      {"no stamp, as a killed extraction leaves it",
       [stamp](const std::string& f) { unlink((f + stamp).c_str()); }},
      {"stamp cut short",
       [stamp](const std::string& f) {
         // Drops the stamp's last 4 bytes.
         const std::string text = *ReadFile(f + stamp);
         WriteFile(f + stamp, text.substr(0, text.size() - 4));
       }},
      {"a file where the folder belongs",
       [](const std::string& f) {
         // The whole folder goes away, and a plain file takes its path.
         std::filesystem::remove_all(f);
         WriteFile(f, "x");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from an empty base folder; otherwise the previous case's repaired folder
    // would be there already.
    std::filesystem::remove_all(base);
    Program(MakePayload(SampleRecords()));
    TPayloadExtraction().Unpack(Options());
    // The "file rewritten" case writes an empty string to empty.dat, which was already empty. Its
    // content stays the same, yet the test still expects a fresh extraction rather than reuse.
    c.damage(Folder());
    TPayloadExtraction again;
    EXPECT_EQ(again.Unpack(Options()), Folder());
    EXPECT_FALSE(again.Reused());
    ExpectSampleFiles();
    EXPECT_TRUE(Leftovers().empty());
  }
}

TEST_F(PayloadTest, ANewPayloadUnderTheSameIdReplacesTheFolder) {
  Program(MakePayload(SampleRecords()));
  TPayloadExtraction().Unpack(Options());
  // The second payload holds only structure.xml with new content, under the same id.
  Program(MakePayload({{"structure.xml", "<structure version=\"2\"/>"}}));
  TPayloadExtraction again;
  again.Unpack(Options());
  EXPECT_FALSE(again.Reused());
  EXPECT_EQ(ReadFile(Folder() + "/structure.xml"), "<structure version=\"2\"/>");
  // The forms subfolder of the first payload is gone, so the folder is rebuilt rather than merged.
  EXPECT_FALSE(PathExists(Folder() + "/forms"));
}

TEST_F(PayloadTest, RefusesNamesThatLeaveTheFolder) {
  const std::vector<std::string> names = {
      "../evil.txt", "forms/../../evil.txt", "/tmp/evil.txt", "forms//evil.txt",
      "./evil.txt",  kPayloadStampName,      "ev\nil.txt"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // A valid record comes first, so the refused name arrives after extraction has begun; the
    // checks below expect nothing from it to remain.
    Program(MakePayload({{"structure.xml", "<s/>"}, {name, "evil"}}));
    TPayloadExtraction extraction;
    EXPECT_THROW(extraction.Unpack(Options()), EFormatError);
    EXPECT_EQ(extraction.Folder(), "");
    EXPECT_FALSE(PathExists(Folder()));
    EXPECT_TRUE(Leftovers().empty());
  }
  // These are paths above the base folder, where Leftovers does not look.
  EXPECT_FALSE(PathExists(scratch / "data/evil.txt"));
  EXPECT_FALSE(PathExists(scratch / "evil.txt"));
}

TEST_F(PayloadTest, RefusesAFolderIdOtherThanLettersAndDigits) {
  for (const std::string& id : {std::string(29, '.') + "/x0", std::string(31, 'a') + "-",
                               std::string(31, 'a') + "\xd0"}) {
    Program(MakePayload({{"structure.xml", "<s/>"}}, id));
    EXPECT_THROW(TPayloadExtraction().Unpack(Options()), EFormatError) << id;
  }
  // Cut inside the id.
  Program(MakePayload({}).substr(0, kPayloadMarkerSize + 10));
  EXPECT_THROW(TPayloadExtraction().Unpack(Options()), EFormatError);
  EXPECT_FALSE(PathExists(base));
}

TEST_F(PayloadTest, DamagedBlocksLeaveNothingBehind) {
  const std::string payload = MakePayload(SampleRecords());
  // Offset of the first block: marker, then folder id.
  const size_t blocks = kPayloadMarkerSize + kPayloadFolderIdSize;
  std::string flipped = payload;
  // Inverts every 101st byte, starting 40 bytes into the blocks.
  for (size_t i = blocks + 40; i < flipped.size(); i += 101) flipped[i] = static_cast<char>(~flipped[i]);
  std::string tooLong = payload;
  tooLong[blocks + 2] = 0x02;  // the first block's packed length becomes >= 131072 + 1
  for (const std::string& damaged :
       {flipped, tooLong, payload.substr(0, payload.size() / 2), payload.substr(0, blocks + 2)}) {
    Program(damaged);
    EXPECT_THROW(TPayloadExtraction().Unpack(Options()), EFormatError) << damaged.size();
    EXPECT_FALSE(PathExists(Folder()));
    EXPECT_TRUE(Leftovers().empty());
  }
}

TEST_F(PayloadTest, MarkerIsFoundWhereverItStarts) {
  const std::string marker = PayloadMarker();
  const struct {
    size_t at;
    size_t fileSize;
  } cases[] = {
      {0, 100},
      {kMiB - 8, kMiB + 100},   // across the first two chunks
      {kMiB - 17, kMiB + 100},  // ends where the first chunk ends
      {kMiB, 3 * kMiB},
      {2 * kMiB + 5, 2 * kMiB + 100},
  };
  // In each case a second marker also ends the file. The expected result is the offset just past
  // the first marker, so the search stops at the earliest one.
  for (const auto& c : cases) {
    std::string data = Image(c.fileSize);
    data.replace(c.at, marker.size(), marker);
    data.replace(c.fileSize - marker.size(), marker.size(), marker);  // a second one, later
    WriteFile(program, data);
    const int fd = open(program.c_str(), O_RDONLY);
    EXPECT_EQ(FindPayloadMarker(fd), static_cast<int64_t>(c.at + marker.size())) << c.at;
    close(fd);
  }
  // No marker in an empty file, in exactly one chunk, or in one byte past it gives -1.
  for (size_t size : {size_t{0}, kMiB, kMiB + 1}) {
    WriteFile(program, Image(size));
    const int fd = open(program.c_str(), O_RDONLY);
    EXPECT_EQ(FindPayloadMarker(fd), -1) << size;
    close(fd);
  }
}

TEST_F(PayloadTest, OnlyAQuickExtractionIsRemovedAtTheEnd) {
  const struct {
    std::vector<uint64_t> ticks;
    bool extractedBefore;
    bool removed;
  } cases[] = {
      {{1000, 2999}, false, true},   // 1999 ms
      {{1000, 3000}, false, false},  // 2000 ms
      {{1000, 1001}, true, false},   // reused
  };
  // Finish removes the folder only after a fresh extraction shorter than 2000 ms. 2999 - 1000 =
  // 1999 ms is removed and 3000 - 1000 = 2000 ms is kept. A reused folder is kept even at 1 ms.
  for (const auto& c : cases) {
    std::filesystem::remove_all(base);
    Program(MakePayload(SampleRecords()));
    if (c.extractedBefore) TPayloadExtraction().Unpack(Options());
    TPayloadExtraction extraction;
    extraction.Unpack(Options(c.ticks));
    extraction.Finish();
    EXPECT_EQ(PathExists(Folder()), !c.removed) << c.ticks[1] - c.ticks[0];
  }
}

TEST_F(PayloadTest, AFolderInUseElsewhereIsNotRemoved) {
  Program(MakePayload(SampleRecords()));
  TPayloadExtraction quick;
  quick.Unpack(Options({0, 10}));
  TPayloadExtraction user;
  user.Unpack(Options());
  ASSERT_TRUE(user.Reused());
  // The quick extraction lasted 10 ms, but `user` has unpacked the same folder and has not
  // finished, so Finish is expected to leave the folder in place.
  quick.Finish();
  EXPECT_TRUE(PathExists(Folder()));
  ExpectSampleFiles();
}

TEST_F(PayloadTest, SimultaneousStartsExtractOnce) {
  Program(MakePayload(SampleRecords()));
  constexpr int kStarts = 6;
  std::vector<std::unique_ptr<TPayloadExtraction>> extractions;
  for (int i = 0; i < kStarts; ++i) extractions.push_back(std::make_unique<TPayloadExtraction>());
  std::vector<std::thread> threads;
  std::vector<std::string> folders(kStarts);
  for (int i = 0; i < kStarts; ++i) {
    // Each thread has its own extraction, its own Options clock and its own slot in folders, so
    // the threads write to nothing they share in this test.
    threads.emplace_back([&, i] { folders[i] = extractions[i]->Unpack(Options()); });
  }
  for (auto& thread : threads) thread.join();
  int extracted = 0;
  for (int i = 0; i < kStarts; ++i) {
    EXPECT_EQ(folders[i], Folder());
    if (!extractions[i]->Reused()) ++extracted;
  }
  // Exactly one start extracts; the other five reuse its folder.
  EXPECT_EQ(extracted, 1);
  ExpectSampleFiles();
}

TEST_F(PayloadTest, ProcessWideFolder) {
  Program(MakePayload(SampleRecords()));
  EXPECT_EQ(PayloadFolder(), "");
  // The ticks {0, 5} make a 5 ms extraction, so FinalizePayload removes the folder and clears the
  // process-wide path.
  EXPECT_EQ(UnpackPayload(Options({0, 5})), Folder());
  EXPECT_EQ(PayloadFolder(), Folder());
  FinalizePayload();
  EXPECT_EQ(PayloadFolder(), "");
  EXPECT_FALSE(PathExists(Folder()));
}

// The packer on a copy of a real program, with the files the build packs.
TEST_F(PayloadTest, PackerAppendsOnceAndChangesNothingOnFailure) {
  const std::string source = std::string(TARQ_TEST_DATA) + "/payload";
  std::filesystem::copy_file("/bin/true", program);
  AppendPayload(program, kId, source);
  const auto packed = ReadFile(program);

  TPayloadExtraction extraction;
  ASSERT_EQ(extraction.Unpack(Options()), Folder());
  const auto files = CollectPayloadFiles(source);
  ASSERT_GE(files.size(), 3u);
  for (const TPayloadSourceFile& file : files) {
    EXPECT_EQ(ReadFile(Folder() + "/" + file.Name), ReadFile(file.Path)) << file.Name;
  }

  // Packing a program that already has a payload, packing with a short id, and packing a source
  // that holds a symlink all throw.
  EXPECT_THROW(AppendPayload(program, kId, source), Exception);
  EXPECT_THROW(AppendPayload(program, "short", source), Exception);
  const std::string withLink = scratch / "withlink";
  std::filesystem::create_directory(withLink);
  std::filesystem::create_symlink("/etc/passwd", withLink + "/passwd");
  std::filesystem::copy_file("/bin/true", scratch / "fresh");
  EXPECT_THROW(AppendPayload(scratch / "fresh", kId, withLink), Exception);
  // A failed pack leaves both the fresh copy and the packed program byte for byte as they were.
  EXPECT_EQ(ReadFile(scratch / "fresh"), ReadFile("/bin/true"));
  EXPECT_EQ(ReadFile(program), packed);
}

// Built programs hold the marker only where a payload starts.
TEST(BuiltProgramTest, CarriesThePayloadAndNoMarkerElsewhere) {
  // Neither the test program nor the packer may hold the marker bytes, or a search in those files
  // would find a false payload.
  const int self = open("/proc/self/exe", O_RDONLY);
  EXPECT_EQ(FindPayloadMarker(self), -1) << "the test program holds the marker";
  close(self);

  const std::string packer = std::string(TARQ_BINARY_DIR) + "/tools/paypack/tarqPaypack";
  if (PathExists(packer)) {
    const int fd = open(packer.c_str(), O_RDONLY);
    EXPECT_EQ(FindPayloadMarker(fd), -1) << "the packer holds the marker";
    close(fd);
  }

  const std::string program = std::string(TARQ_BINARY_DIR) + "/app/tarqReports";
  // The rest needs the built application and is skipped without it.
  if (!PathExists(program)) GTEST_SKIP() << "tarqReports is not built";
  ScratchFolder scratch;
  TPayloadOptions options;
  options.ProgramFile = program;
  options.BaseFolder = scratch / "Morvanel";
  TPayloadExtraction extraction;
  const std::string folder = extraction.Unpack(options);
  ASSERT_FALSE(folder.empty()) << "tarqReports carries no payload";
  for (const TPayloadSourceFile& file : CollectPayloadFiles(std::string(TARQ_TEST_DATA) + "/payload")) {
    EXPECT_EQ(ReadFile(folder + "/" + file.Name), ReadFile(file.Path)) << file.Name;
  }
}

}  // namespace
}  // namespace tarq
