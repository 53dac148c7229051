/*
 * Builds new file names from the monotonic millisecond tick and an atomic running number, and
 * reserves each name by creating it with O_EXCL before returning it. MakeUniqueFileName and
 * MakeTempFileName differ only in the folder and in the counter they advance, so the two kinds are
 * numbered independently. NameIn keeps trying new numbers until creation succeeds or fails for a
 * reason other than the name being taken.
 */
#include "core/uniquenames.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

#include "core/appfolders.h"
#include "platform/sysutils.h"

namespace tarq {
namespace {

// fetch_add is atomic, so two threads of this process never draw the same number from one counter;
// the numbers wrap at 2^32.
std::atomic<uint32_t> uniqueCounter{0};
std::atomic<uint32_t> tempCounter{0};

// Both separator kinds are replaced so that ext cannot move the name into another folder: "a/b"
// becomes "a_b".
std::string SafeExt(std::string ext) {
  for (char& c : ext) {
    if (c == '/' || c == '\\') c = '_';
  }
  return ext;
}

std::string NameIn(const std::string& folder, const std::string& ext,
                   std::atomic<uint32_t>& counter) {
  const std::string safeExt = SafeExt(ext);
  for (;;) {
    const std::string tick = std::to_string(GetTickCount());
    // fetch_add returns the value before the increment, so the first name gets 1; with tick 5000
    // and ext "txt" the name is folder/50001.txt, and without ext it is folder/5000.1.
    const std::string number = std::to_string(counter.fetch_add(1) + 1);
    std::string name = IncludeTrailingPathDelimiter(folder) + tick;
    if (safeExt.empty()) {
      name += "." + number;
    } else if (safeExt[0] == '.') {
      name += number + safeExt;
    } else {
      name += number + "." + safeExt;
    }
    // O_EXCL makes open fail with EEXIST when the name exists, so testing and reserving are one
    // step; the file is closed at once and left empty.
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      return name;
    }
    // Taken by another process: the next number gives another name. Any other
    // failure shows when the caller opens the name, as it would have anyway.
    if (errno != EEXIST) return name;
  }
}

}  // namespace

uint32_t GetTickCount() {
  timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
  return static_cast<uint32_t>(ms);
}

std::string MakeUniqueFileName(const std::string& subFolder, const std::string& ext) {
  return NameIn(GetLocalAppDataFolder(subFolder), ext, uniqueCounter);
}

std::string MakeTempFileName(const std::string& subFolder, const std::string& ext) {
  return NameIn(GetTempFolder(subFolder), ext, tempCounter);
}

}  // namespace tarq
