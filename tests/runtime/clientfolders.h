// Keeps the command client's files (tarqLocks.ini, files fetched into the
// local data folder) in a scratch folder for one test.
#pragma once

#include <string>

#include "core/appfolders.h"
#include "tests/core/scratchfolder.h"

namespace tarq::testing {

class TClientFolders {
 public:
  TClientFolders() {
    const std::string local = scratch_ / "local";
    TFolderRoots roots;
    roots.LocalAppData = [local] { return local; };
    roots.CommonAppData = [] { return std::string(); };
    roots.IsServiceAccount = [] { return false; };
    old_ = SetFolderRoots(roots);
  }
  ~TClientFolders() { SetFolderRoots(old_); }
  TClientFolders(const TClientFolders&) = delete;
  TClientFolders& operator=(const TClientFolders&) = delete;

  const ScratchFolder& Scratch() const { return scratch_; }
  std::string operator/(const std::string& name) const { return scratch_ / name; }

 private:
  ScratchFolder scratch_;
  TFolderRoots old_;
};

}  // namespace tarq::testing
