// The log file of batch runs: a run that holds it alone starts it afresh,
// one that comes while another still writes there adds to it, and every
// line goes in whole at the file's end.
#include "app/batch/batchlogfile.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/core/scratchfolder.h"
#include "tests/runtime/clientfolders.h"

namespace tarq {
namespace {

std::string Read(const std::string& file) { return testing::ReadFile(file).value_or(""); }

// Opened with nothing to check it against.
bool Opens(TBatchLogFile& log, const std::string& path, std::string& reason) {
  return log.Open(path, reason, {}) == TBatchLogFile::TOpen::Opened;
}

TEST(BatchLogFile, ARunAloneStartsAfreshAndRunsAtOnceKeepEachOthersLines) {
  testing::TClientFolders folders;
  const std::string path = folders / "run.log";
  std::ofstream(path) << "the last run's lines\r\n";
  std::string reason;
  TBatchLogFile first;
  ASSERT_TRUE(Opens(first, path, reason)) << reason;
  ASSERT_TRUE(first.Append("first 1\r\n", reason)) << reason;
  {
    TBatchLogFile second;
    ASSERT_TRUE(Opens(second, path, reason)) << reason;
    ASSERT_TRUE(second.Append("second 1\r\n", reason)) << reason;
    ASSERT_TRUE(first.Append("first 2\r\n", reason)) << reason;
    // Cut short from outside: the next line still goes at the end.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "cut\r\n";
    ASSERT_TRUE(second.Append("second 2\r\n", reason)) << reason;
  }
  EXPECT_EQ(Read(path), "cut\r\nsecond 2\r\n");
  ASSERT_TRUE(first.Append("first 3\r\n", reason)) << reason;
  // The first run still writes there: a new run adds to it.
  TBatchLogFile third;
  ASSERT_TRUE(Opens(third, path, reason)) << reason;
  ASSERT_TRUE(third.Append("third 1\r\n", reason)) << reason;
  EXPECT_EQ(Read(path), "cut\r\nsecond 2\r\nfirst 3\r\nthird 1\r\n");
  first.Close();
  third.Close();
  // No run writes there any more: the next starts afresh.
  TBatchLogFile fourth;
  ASSERT_TRUE(Opens(fourth, path, reason)) << reason;
  EXPECT_EQ(Read(path), "");
}

TEST(BatchLogFile, AFileThatCannotBeMadeSaysWhy) {
  testing::TClientFolders folders;
  std::string reason;
  TBatchLogFile log;
  EXPECT_FALSE(Opens(log, folders / "no-such-folder/run.log", reason));
  EXPECT_EQ(reason, "нет такого файла или папки");
  EXPECT_FALSE(log.IsOpen());
  EXPECT_FALSE(log.Append("line\r\n", reason));
}

}  // namespace
}  // namespace tarq
