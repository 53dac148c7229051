// The stream filters: gzip both ways with its failures, the column text
// transform through reading and writing in any split, and the local file
// that replaces its target only once committed.
#include "runtime/streamfilters.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/exceptions.h"
#include "runtime/runtimelog.h"
#include "storageserver.h"
#include "tests/runtime/e2esamples.h"
#include "tests/platform/tempdir.h"

namespace tarq {
namespace {

using testing::Text;

// A memory stream the filters can own while the test still reads it.
class TSharedMemory : public TStream {
 public:
  // Holds a reference, not ownership, so the TMemoryStream must outlive the wrapper; block caps
  // each Read at that many bytes, and the 1 << 20 default (1048576) is larger than any input used
  // here, so reads are then effectively uncapped.
  explicit TSharedMemory(TMemoryStream& memory, int64_t block = 1 << 20)
      : memory_(memory), block_(block) {}
  int64_t Read(void* buffer, int64_t count) override {
    // Only reads are cut to block; writes and seeks pass through whole, so the cap tests how a
    // filter copes with short reads from its source.
    return memory_.Read(buffer, std::min(count, block_));
  }
  int64_t Write(const void* buffer, int64_t count) override { return memory_.Write(buffer, count); }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override { return memory_.Seek(offset, origin); }

 private:
  TMemoryStream& memory_;
  int64_t block_;
};

// Clearing first drops earlier content so one memory stream can be reused across cases, and
// rewinding to 0 makes the next Read start at the first byte.
void FillRewound(TMemoryStream& memory, const std::string& bytes) {
  memory.Clear();
  memory.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  memory.SetPosition(0);
}

// Loops until Read returns 0 or less, so a filter that hands back short counts still yields its
// whole text; an exception from Read propagates out, which the failure cases rely on.
std::string ReadAll(TStream& stream, int64_t block) {
  std::string result(static_cast<size_t>(block), '\0');
  std::string all;
  for (int64_t got; (got = stream.Read(result.data(), block)) > 0;) all.append(result.data(), got);
  return all;
}

// The bytes are taken only after Commit, so the result holds everything the gzip stream writes
// when it finishes; the wrapper lets zip own its sink while memory stays readable here.
std::string Gzip(const std::string& bytes) {
  TMemoryStream memory;
  TGzippedStream zip(std::make_unique<TSharedMemory>(memory));
  zip.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  zip.Commit();
  return Text(memory);
}

TEST(GzipStreams, RoundTripAndFailures) {
  std::string text;
  // 5000 numbered lines of repeating text compress well enough that the output must come under a
  // third of the input size.
  for (int i = 0; i < 5000; ++i) text += "строка " + std::to_string(i) + "\n";
  const std::string zipped = Gzip(text);
  ASSERT_GT(zipped.size(), 10u);
  // 0x1f is the first byte of the gzip magic number, so this checks the output really is gzip
  // framed.
  EXPECT_EQ(static_cast<unsigned char>(zipped[0]), 0x1f);
  EXPECT_LT(zipped.size(), text.size() / 3);

  TMemoryStream memory;
  FillRewound(memory, zipped);
  // A 777-byte source cap against 1000-byte reads means neither size divides the other, so decoded
  // reads straddle the chunks the source hands out.
  TUngzippedStream unzip(std::make_unique<TSharedMemory>(memory, 777));
  EXPECT_EQ(ReadAll(unzip, 1000), text);

  // Two members one after another read as one text, as gzip tools write them.
  FillRewound(memory, Gzip("ab") + Gzip("cd"));
  // Two complete members written back to back must decode as one continuous text, not stop after
  // the first member.
  TUngzippedStream members(std::make_unique<TSharedMemory>(memory));
  EXPECT_EQ(ReadAll(members, 100), "abcd");

  // Cutting at half, or into the eight-byte trailer, is reported as an early end; input that is
  // not gzip at all, the empty input included, fails at open with a different message.
  const std::pair<std::string, std::string> broken[] = {
      {zipped.substr(0, zipped.size() / 2), "Unexpected end of gzip data"},
      {zipped.substr(0, zipped.size() - 4), "Unexpected end of gzip data"},
      {"plain text", "Can't gzopen."},
      {"", "Can't gzopen."},
  };
  for (const auto& [bytes, message] : broken) {
    FillRewound(memory, bytes);
    TUngzippedStream bad(std::make_unique<TSharedMemory>(memory));
    try {
      ReadAll(bad, 4096);
      // Reached only when ReadAll finished without throwing, which is itself the failure.
      ADD_FAILURE() << "no error for " << message;
    } catch (const EStreamError& e) {
      EXPECT_EQ(e.Message(), message);
    }
  }
  // Flipping two bytes in the middle of the compressed data must raise EStreamError; only the type
  // is checked, not the message.
  std::string corrupt = zipped;
  corrupt[zipped.size() / 2] ^= 0x55;
  corrupt[zipped.size() / 2 + 1] ^= 0x55;
  FillRewound(memory, corrupt);
  TUngzippedStream bad(std::make_unique<TSharedMemory>(memory));
  EXPECT_THROW(ReadAll(bad, 4096), EStreamError);
}

// kReversed is kDocument with the text of each col element reversed with entities kept whole, so
// "a&lt;b &amp; c" becomes "c &amp; b&lt;a"; the self-closing col, the empty col and colgroup are
// left as they are.
const char kDocument[] =
    "<rows><row><col id=\"1\">abc</col><col id=\"2\"/><col n=\"x\">a&lt;b &amp; c</col>"
    "<colgroup>keep</colgroup><col x=\"y\"></col></row></rows>";
const char kReversed[] =
    "<rows><row><col id=\"1\">cba</col><col id=\"2\"/><col n=\"x\">c &amp; b&lt;a</col>"
    "<colgroup>keep</colgroup><col x=\"y\"></col></row></rows>";

TEST(ReverseStream, WritingInAnySplitAndReadingBack) {
  std::string text = kDocument;
  // Reversal is its own inverse, so applying it twice must give back the original.
  ReverseColumnTexts(text);
  EXPECT_EQ(text, kReversed);
  ReverseColumnTexts(text);
  EXPECT_EQ(text, kDocument);

  const std::string document = kDocument;
  // Pieces of 1, 3, 7, 40 and the whole document split the input mid tag and mid entity; output is
  // checked only after reverse is destroyed at the closing brace, so whatever it held back must be
  // written by then.
  for (size_t piece : {size_t(1), size_t(3), size_t(7), size_t(40), document.size()}) {
    SCOPED_TRACE(piece);
    TMemoryStream memory;
    {
      TReverseStream reverse(std::make_unique<TSharedMemory>(memory));
      for (size_t at = 0; at < document.size(); at += piece)
        reverse.WriteBuffer(document.data() + at,
                            static_cast<int64_t>(std::min(piece, document.size() - at)));
    }
    EXPECT_EQ(Text(memory), kReversed);
  }

  // Reads of every size, from a source that hands out few bytes at a time.
  for (int64_t block : {1, 5, 64, 4096}) {
    SCOPED_TRACE(block);
    TMemoryStream memory;
    FillRewound(memory, kReversed);
    // Reading undoes the reversal: the source hands out 3 bytes per Read while the reader asks for
    // 1, 5, 64 or 4096.
    TReverseStream reverse(std::make_unique<TSharedMemory>(memory, 3));
    EXPECT_EQ(ReadAll(reverse, block), kDocument);
  }

  // An element that never ends passes as it is.
  TMemoryStream memory;
  // No closing tag ever comes, so the held text cannot be reversed and must come out unchanged at
  // end of input.
  FillRewound(memory, "<col a=\"1\">abc");
  TReverseStream open(std::make_unique<TSharedMemory>(memory));
  EXPECT_EQ(ReadAll(open, 2), "<col a=\"1\">abc");
}

std::string FileText(const std::string& name) { return test::ReadFileBytes(name); }

// Counts every entry, files and subfolders alike; used to check that no private file is left
// beside the target.
size_t FilesIn(const std::filesystem::path& folder) {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}

TEST(LockedFileStream, ReplacesTheTargetOnlyWhenCommitted) {
  test::TempDir dir;
  const std::string target = dir.File("a.xml");
  // The target already holds "old", so each check can tell whether a stream has replaced it yet.
  std::ofstream(target) << "old";

  // Two create-mode streams on one target each get their own file in the target's folder, and the
  // target stays "old" until one of them commits.
  auto first = std::make_unique<TLockedFileStream>(target, fmCreate);
  auto second = std::make_unique<TLockedFileStream>(target, fmCreate);
  EXPECT_NE(first->OpenedName(), second->OpenedName());
  EXPECT_EQ(std::filesystem::path(first->OpenedName()).parent_path(),
            std::filesystem::path(target).parent_path());
  first->WriteBuffer("first", 5);
  second->WriteBuffer("second", 6);
  EXPECT_EQ(FileText(target), "old");
  // Destroying a stream without an explicit Commit commits it; second goes first, so the target
  // holds "second" until first commits over it.
  second.reset();  // freed: commits
  EXPECT_EQ(FileText(target), "second");
  first->Commit();  // the one closed last wins
  first.reset();
  EXPECT_EQ(FileText(target), "first");

  // After Discard the target keeps its content and a.xml is the only entry left, so the discarded
  // private file is removed as well.
  TLockedFileStream dropped(target, fmCreate);
  dropped.WriteBuffer("lost", 4);
  dropped.Discard();
  EXPECT_EQ(FileText(target), "first");
  EXPECT_EQ(FilesIn(dir.File("")), 1u);

  // An empty folder under the target's name gives way to the file.
  std::filesystem::create_directory(dir.File("b.xml"));
  {
    // The target name is taken by an empty directory; closing the stream replaces it with a
    // regular file holding "b".
    TLockedFileStream folder(dir.File("b.xml"), fmCreate);
    folder.WriteBuffer("b", 1);
  }
  EXPECT_EQ(FileText(dir.File("b.xml")), "b");

  // Opened for reading it is the file itself, and closing changes nothing.
  {
    // In read mode OpenedName is the target path itself, and its 5 bytes are the committed
    // "first".
    TLockedFileStream reading(target, fmOpenRead);
    EXPECT_EQ(reading.OpenedName(), target);
    char bytes[5];
    EXPECT_EQ(reading.Read(bytes, 5), 5);
  }
  EXPECT_EQ(FileText(target), "first");
  // A missing parent folder makes construction throw EInOutError.
  EXPECT_THROW(TLockedFileStream(dir.File("no/such/folder/x"), fmCreate), EInOutError);
}

TEST(LockedFileStream, AFailedDiskSyncWhenFreedIsReportedOnceAndLeavesTheTarget) {
  test::TempDir dir;
  const std::string target = dir.File("a.xml");
  std::ofstream(target) << "old";
  std::vector<std::string> lines;
  // Both the log sink and the sync hook are process-wide; the setters return the previous values
  // so they can be put back before the checks.
  const TRuntimeLogSink oldSink = SetRuntimeLogSink([&](const std::string& line) { lines.push_back(line); });
  // Every sync fails with EIO, so the commit the destructor attempts cannot complete.
  const TLockedFileStream::TSyncFile oldSync = TLockedFileStream::SetSyncFile([](int) {
    errno = EIO;
    return -1;
  });
  {
    // The destructor's commit fails; the failure reaches the sink as exactly one line naming the
    // target, the target keeps "old" and no private file remains.
    TLockedFileStream stream(target, fmCreate);
    stream.WriteBuffer("new", 3);
  }
  TLockedFileStream::SetSyncFile(oldSync);
  SetRuntimeLogSink(oldSink);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(target), std::string::npos) << lines[0];
  EXPECT_EQ(FileText(target), "old");
  EXPECT_EQ(FilesIn(dir.File("")), 1u);

  // A commit the caller makes raises instead, and reports nothing.
  TLockedFileStream::SetSyncFile([](int) {
    errno = EIO;
    return -1;
  });
  auto stream = std::make_unique<TLockedFileStream>(target, fmCreate);
  // An explicit Commit reports the same sync failure by throwing EInOutError and logs nothing;
  // destroying the stream afterwards still leaves "old" and a single file.
  EXPECT_THROW(stream->Commit(), EInOutError);
  TLockedFileStream::SetSyncFile(nullptr);
  stream.reset();
  EXPECT_EQ(FileText(target), "old");
  EXPECT_EQ(FilesIn(dir.File("")), 1u);
}

}  // namespace
}  // namespace tarq
