// Keeps the command client's files (tarqLocks.ini, files fetched into the
// local data folder, the key of stored passwords) in a scratch folder for
// one test, with no desktop secret service.
#pragma once

#include <string>

#include "core/appfolders.h"
#include "core/password.h"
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
    oldSecrets_ = SetSecretStore(std::make_unique<TNoSecretService>());
  }
  ~TClientFolders() {
    SetSecretStore(std::move(oldSecrets_));
    SetFolderRoots(old_);
  }
  TClientFolders(const TClientFolders&) = delete;
  TClientFolders& operator=(const TClientFolders&) = delete;

  const ScratchFolder& Scratch() const { return scratch_; }
  std::string operator/(const std::string& name) const { return scratch_ / name; }

 private:
  struct TNoSecretService : ISecretStore {
    bool Store(const std::string&, const std::string&) override { return false; }
    std::optional<std::string> Lookup(const std::string&) override { return std::nullopt; }
  };

  ScratchFolder scratch_;
  EnvGuard config_{"XDG_CONFIG_HOME", (scratch_ / "config").c_str()};
  TFolderRoots old_;
  std::unique_ptr<ISecretStore> oldSecrets_;
};

}  // namespace tarq::testing
