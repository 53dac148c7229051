/*
 * Derives a scratch data file from a real one by swapping its organisation folder for "*" and a
 * tick, and deletes such a place when its guard ends, ignoring any deletion error.
 */
#include "runtime/scratchplace.h"

#include "platform/exceptions.h"
#include "runtime/facade.h"

namespace tarq {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::string ScratchDataPlace(const std::string& dataFile, uint32_t tick) {
  // Separators from the end: before the file, the kind, the period and the
  // organisation folder.
  size_t ends[4];
  size_t pos = dataFile.size();
  for (size_t& end : ends) {
    while (pos > 0 && !IsSeparator(dataFile[pos - 1])) --pos;
    if (pos == 0) throw EConvertError("Не удается определить папку организации в \"" + dataFile + "\"");
    end = --pos;
  }
  const size_t organisation = ends[3] + 1;
  // Two adjacent separators, as in "a//p/k/f", leave an empty organisation name, which also fails.
  if (organisation == ends[2]) throw EConvertError("Не удается определить папку организации в \"" + dataFile + "\"");
  return dataFile.substr(0, organisation) + "*" + std::to_string(tick) + dataFile.substr(ends[2]);
}

void TScratchPlace::Remove() {
  if (place_.empty()) return;
  // Emptying place_ before the delete makes every later Remove, the destructor's included, do
  // nothing, even when DeleteFile throws.
  const std::string place = Release();
  try {
    facade_.DeleteFile(place);
  } catch (...) {
  }
}

}  // namespace tarq
