// The log of the runtime's programs (the proxy, the lock server): one line
// per event with its time and level, on standard error and, once opened, in
// a file. Shared by all threads of the program.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace tarq {

class TServerLog {
 public:
  TServerLog() = default;
  TServerLog(const TServerLog&) = delete;
  TServerLog& operator=(const TServerLog&) = delete;
  ~TServerLog();

  // Appends to the file as well from now on; raises EInOutError when it
  // cannot be opened.
  void OpenFile(const std::string& path);

  void Info(std::string_view text) { Write("INFO", text); }
  void Warning(std::string_view text) { Write("WARNING", text); }
  void Error(std::string_view text) { Write("ERROR", text); }

 private:
  void Write(std::string_view level, std::string_view text);

  std::mutex mutex_;
  int file_ = -1;
};

}  // namespace tarq
