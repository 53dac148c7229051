#include "xbrlruntime/frontend/serverlog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/datetime.h"
#include "platform/exceptions.h"
#include "xbrlruntime/core/eventlog.h"

namespace tarq {

namespace {

void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a log that cannot be written must not stop the service
    done += static_cast<size_t>(n);
  }
}

}  // namespace

TServerLog::~TServerLog() {
  if (file_ >= 0) ::close(file_);
}

void TServerLog::OpenFile(const std::string& path) {
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (file < 0) throw EInOutError("Cannot open log file \"" + path + "\"", errno);
  std::lock_guard lock(mutex_);
  if (file_ >= 0) ::close(file_);
  file_ = file;
}

void TServerLog::Write(std::string_view level, std::string_view text) {
  std::string line = FormatLogTime(Now());
  line += ' ';
  line += level;
  line += ' ';
  // Texts carry what clients sent (command names, paths); a line break in
  // them must not forge further log lines.
  for (char c : text) line += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
  line += '\n';
  std::lock_guard lock(mutex_);
  WriteAll(STDERR_FILENO, line);
  if (file_ >= 0) WriteAll(file_, line);
}

}  // namespace tarq
