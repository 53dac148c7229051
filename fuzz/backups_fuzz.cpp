// Backup archives from outside, as a client stores them or restores a place
// from them: the archive is checked, and one that passes replaces the work
// files of a place in the scratch folder.
#include <string>

#include "fuzz/fuzzinput.h"
#include "platform/exceptions.h"
#include "xbrlruntime/core/backups.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarq;
  fuzz::ClearScratch();
  const std::string zipFile = fuzz::WriteScratchFile("backup.zip", fuzz::Text(data, size));
  try {
    CheckPlaceArchive(zipFile);
  } catch (const Exception&) {
    return 0;
  }
  try {
    RestoreWorkFiles(zipFile, fuzz::ScratchFolder() + "/org/2024/kind/data.xbrldb");
  } catch (const Exception&) {
    // Damage the check cannot see before unpacking (a member that does not
    // unpack to its size) is still refused.
  }
  return 0;
}
