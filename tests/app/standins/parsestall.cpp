// A hold the tests put into the real program (LD_PRELOAD): the first XML
// text handed to libxml2's push parser that contains TARQ_STALL_MARK (or the
// TARQ_STALL_NTH-th such text, when that is set: a file read again) makes
// the program write "held" into the file TARQ_STALL_AT and wait, before it
// parses that text, until the file TARQ_STALL_GO exists. The program is so
// held at a known point of its work (a task's XBRL file is read once the
// models it goes into are locked) for as long as the test wants, whatever
// the speed of the machine.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

extern "C" {

struct _xmlParserCtxt;

int xmlParseChunk(_xmlParserCtxt* context, const char* chunk, int size, int terminate) {
  using TParseChunk = int (*)(_xmlParserCtxt*, const char*, int, int);
  static const auto real = reinterpret_cast<TParseChunk>(dlsym(RTLD_NEXT, "xmlParseChunk"));
  static std::atomic<int> seen{0};
  const char* mark = std::getenv("TARQ_STALL_MARK");
  const char* at = std::getenv("TARQ_STALL_AT");
  const char* go = std::getenv("TARQ_STALL_GO");
  const char* nth = std::getenv("TARQ_STALL_NTH");
  const int holdAt = nth != nullptr && std::atoi(nth) > 0 ? std::atoi(nth) : 1;
  if (mark != nullptr && *mark != '\0' && at != nullptr && go != nullptr && chunk != nullptr && size > 0 &&
      memmem(chunk, static_cast<size_t>(size), mark, std::strlen(mark)) != nullptr && ++seen == holdAt) {
    const int fd = ::open(at, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
      (void)!::write(fd, "held", 4);
      ::close(fd);
    }
    // A signal may cut a pause short; the file alone ends the hold.
    const timespec pause{0, 20 * 1000 * 1000};
    while (::access(go, F_OK) != 0) ::nanosleep(&pause, nullptr);
  }
  return real(context, chunk, size, terminate);
}

}  // extern "C"
