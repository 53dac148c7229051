// Starting child programs without a shell: an argument vector, the child's
// standard streams on descriptors we choose, a process group of its own so
// that ending it also ends whatever it started.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace tarq {

// A descriptor closed when it goes out of scope.
class TFd {
 public:
  TFd() = default;
  explicit TFd(int fd) : fd_(fd) {}
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  ~TFd() { Close(); }
  int Get() const { return fd_; }
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  void Close();
  // Gives the descriptor up without closing it.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

// Starts argv (argv[0] is looked up on PATH when it holds no "/") in folder
// (empty: this process's current folder) with its standard input, output and
// error on childIn, childOut and childErr (-1: /dev/null), in a process group
// of its own, with default signal handling whatever this process ignores or
// blocks. Returns 0, or the errno of a start that failed.
int SpawnChild(const std::vector<std::string>& argv, const std::string& folder, int childIn,
               int childOut, int childErr, pid_t& pid);

// SpawnChild with the child's standard input on a socket, so that writing to
// a program that has gone costs EPIPE rather than a SIGPIPE to this process,
// and its standard output on a pipe; standard error goes to /dev/null. input
// and output receive this process's ends.
int SpawnPiped(const std::vector<std::string>& argv, const std::string& folder, TFd& input,
               TFd& output, pid_t& pid);

// An ended child's status as one number: its exit status, or 128 plus the
// signal that ended it.
int ChildStatusCode(int status);

// Splits a command line into its arguments: blanks (space and tab) separate
// them, double quotes group blanks into one argument and are removed; there
// are no other escapes. Nothing in the text is interpreted by a shell.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// Milliseconds left until deadline, 0 when it has passed.
int RemainingMs(std::chrono::steady_clock::time_point deadline);

// Waits for the child until the deadline and returns its status code (above),
// or ECHILD when it cannot be waited for; after the deadline kills its
// process group, reaps it and returns ETIMEDOUT.
int ReapChild(pid_t pid, std::chrono::steady_clock::time_point deadline);

// Writes all of text to a socket; a reader that has gone away costs EPIPE,
// never a SIGPIPE to this process. Returns false when not all was written.
bool SendAll(int fd, const std::string& text);

}  // namespace tarq
