// Starts one of the runtime's programs (the proxy, the lock server) as a
// child process of a test: its own arguments and environment changes, its
// standard error in a file, optionally under another user; ended with
// SIGTERM when the test is done with it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarq::test {

// The programs, as the build made them.
std::string RuntimeProxyProgram();
std::string LockServerProgram();

struct TProgramOptions {
  std::vector<std::string> Args;
  // Variables set for the child; an empty value removes the variable.
  std::vector<std::pair<std::string, std::string>> Environment;
  // Where standard error goes; required.
  std::string ErrorFile;
  // Run as this user (and its group) when set; needs root.
  std::optional<uid_t> User;
  // The most descriptors the program may have open (RLIMIT_NOFILE), when set.
  std::optional<uint64_t> DescriptorLimit;
};

class TProgramProcess {
 public:
  TProgramProcess(const std::string& program, TProgramOptions options);
  TProgramProcess(const TProgramProcess&) = delete;
  TProgramProcess& operator=(const TProgramProcess&) = delete;
  // Ends a program still running: SIGTERM, then SIGKILL after 10 s.
  ~TProgramProcess();

  pid_t Pid() const { return pid_; }

  // The exit code once the program has ended within the time, else nothing;
  // a program killed by a signal gives 128 + the signal.
  std::optional<int> WaitExit(std::chrono::milliseconds timeout);
  void Terminate();

  // The most memory the running program has had resident (VmHWM), in bytes.
  int64_t PeakMemory() const;

  // What the program wrote to standard error so far.
  std::string ErrorText() const;
  // Waits until standard error holds text; false after the time-out.
  bool WaitForError(const std::string& text, std::chrono::milliseconds timeout) const;

 private:
  std::string errorFile_;
  pid_t pid_ = -1;
  std::optional<int> exitCode_;
};

}  // namespace tarq::test
