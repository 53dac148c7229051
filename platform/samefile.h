// Whether two file statuses name one file: the same device and inode,
// whatever path or descriptor each was taken by.
#pragma once

#include <sys/stat.h>

namespace tarq {

inline bool SameFile(const struct stat& first, const struct stat& second) {
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace tarq
