// The log file of a batch run. Each run starts its log afresh, yet two runs
// that name the same log at once (two tasks started by a scheduler at the
// same minute) must not lose each other's lines: every run holds the file
// open for appending under a shared lock for as long as it runs, and only a
// run that finds no other holding it empties the file first. Each line goes
// in with one append, whole, so lines of runs at once alternate but are
// never cut or lost.
//
// A run never waits long for the lock: a file someone else holds under an
// exclusive lock (a wrapper that keeps runs apart by locking the log, a
// wrapper that hands the descriptor it locked on to the run) is written to
// as a log others hold, its lines added and nothing emptied.
//
// A log that is a stream rather than a file (a terminal, a pipe, /dev/null)
// is written to as it is: nothing is emptied or locked there.
#pragma once

#include <functional>
#include <string>

namespace tarq {

// What the log is checked against before anything is written or made. Each
// gives the line that refuses it, or "" to go on.
struct TLogFileChecks {
  // The file opened, by its descriptor.
  std::function<std::string(int fd)> Opened;
  // The folder a new log file is to be made in, by its descriptor.
  std::function<std::string(int folderFd)> Folder;
  // Whether the file opened is held by whoever started the run: it is
  // never emptied, and its lock not waited for.
  std::function<bool(int fd)> Handed;
  // Whether the run is to stop: the wait for the lock ends at once.
  std::function<bool()> Stopped;
};

class TBatchLogFile {
 public:
  TBatchLogFile() = default;
  TBatchLogFile(const TBatchLogFile&) = delete;
  TBatchLogFile& operator=(const TBatchLogFile&) = delete;
  ~TBatchLogFile() { Close(); }

  enum class TOpen { Opened, Failed, Refused };
  // Opens (makes) path. The file is checked as opened, before it is emptied
  // or written, and a file to be made by the folder it is to be made in,
  // before it is made; a refusal leaves it as it was and gives its line as
  // reason. A failure gives its reason.
  TOpen Open(const std::string& path, std::string& reason, const TLogFileChecks& checks);
  bool IsOpen() const { return fd_ >= 0; }
  // Whether the log opened, or the one that could not be opened, is a
  // device or a pipe rather than a file that keeps the lines.
  bool IsStream() const { return stream_; }
  // Appends bytes at the file's end as it is then; false with the reason.
  bool Append(const std::string& bytes, std::string& reason);
  void Close();

 private:
  int fd_ = -1;
  bool stream_ = false;
};

}  // namespace tarq
