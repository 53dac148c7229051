// The log file of a batch run. Each run starts its log afresh, yet two runs
// that name the same log at once (two tasks started by a scheduler at the
// same minute) must not lose each other's lines: every run holds the file
// open for appending under a shared lock for as long as it runs, and only a
// run that finds no other holding it empties the file first. Each line goes
// in with one append, whole, so lines of runs at once alternate but are
// never cut or lost.
#pragma once

#include <string>

namespace tarq {

class TBatchLogFile {
 public:
  TBatchLogFile() = default;
  TBatchLogFile(const TBatchLogFile&) = delete;
  TBatchLogFile& operator=(const TBatchLogFile&) = delete;
  ~TBatchLogFile() { Close(); }

  // Opens (creates) path; false with the reason when it cannot be.
  bool Open(const std::string& path, std::string& reason);
  bool IsOpen() const { return fd_ >= 0; }
  // Appends bytes at the file's end as it is then; false with the reason.
  bool Append(const std::string& bytes, std::string& reason);
  void Close();

 private:
  int fd_ = -1;
};

}  // namespace tarq
