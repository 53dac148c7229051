// What the submission package's tests share: the real plug-in libraries
// copied into a program folder of the test, the user's settings and
// certificate store in a scratch folder with a test authority, the message
// hook and the program launcher recorded, and openssl's verdicts on what the
// package wrote.
#pragma once

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "browser/plugins.h"
#include "core/appfolders.h"
#include "core/password.h"
#include "core/programfile.h"
#include "core/showfile.h"
#include "platform/settingsstore.h"
#include "runtime/messagehook.h"
#include "tests/core/launcherspy.h"
#include "tests/plugins/packagefiles.h"
#include "tests/plugins/testpki.h"

namespace tarq::test {

namespace fs = std::filesystem;

struct TShownMessage {
  std::string Text;
  std::string Caption;
  unsigned Flags;
};

// The local application data folder (where the package's work folder goes)
// in a folder of the test, and no secret service, so that a stored
// passphrase is the settings' own.
class TScratchLocalData {
 public:
  explicit TScratchLocalData(const std::string& local) {
    TFolderRoots roots;
    roots.LocalAppData = [local] { return local; };
    roots.CommonAppData = [] { return std::string(); };
    roots.IsServiceAccount = [] { return false; };
    oldRoots_ = SetFolderRoots(roots);
    oldSecrets_ = SetSecretStore(std::make_unique<TNoSecretService>());
  }
  ~TScratchLocalData() {
    SetSecretStore(std::move(oldSecrets_));
    SetFolderRoots(oldRoots_);
  }
  TScratchLocalData(const TScratchLocalData&) = delete;
  TScratchLocalData& operator=(const TScratchLocalData&) = delete;

 private:
  struct TNoSecretService : ISecretStore {
    bool Store(const std::string&, const std::string&) override { return false; }
    std::optional<std::string> Lookup(const std::string&) override { return std::nullopt; }
  };
  TFolderRoots oldRoots_;
  std::unique_ptr<ISecretStore> oldSecrets_;
};

// Everything the package needs around it, in folder, for one test.
class TPackageEnvironment {
 public:
  explicit TPackageEnvironment(std::string folder) : folder_(std::move(folder)) {
    fs::create_directories(File("program"));
    std::stringstream files(PACKAGE_PLUGIN_FILES);
    for (std::string file; std::getline(files, file, ',');) {
      const fs::path from = file;
      fs::copy_file(from, File("program/" + from.filename().string()));
    }
    oldProgram_ = SetProgramFileName(File("program/tarqReports"));
    UnloadPlugins();
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr) oldConfig_ = config;
    setenv("XDG_CONFIG_HOME", File("config").c_str(), 1);
    oldHook_ = SetMessageHook([this](void*, const std::string& text, const std::string& caption,
                                     unsigned flags) {
      Messages.push_back({text, caption, flags});
      return (flags & kMbYesNo) == kMbYesNo ? Answer : kIdOk;
    });
    oldLauncher_ =
        SetProgramLauncher(testing::ImmediateLauncher([this](const std::vector<std::string>& argv) {
          Launched.push_back(argv);
          return true;
        }));
    TSettingsStore::User().WriteValue(kCertificatesKey, "Folder", File("store"));
    Authority = MakeCertificate({.CommonName = "Тестовый УЦ"}, {.Authority = true}, nullptr);
    WriteCertificate(Authority, File("store/ca/root.pem"));
    WriteCrl(Authority, {}, File("store/ca/root.crl"));
  }
  ~TPackageEnvironment() {
    UnloadPlugins();
    SetProgramFileName(oldProgram_);
    SetProgramLauncher(std::move(oldLauncher_));
    SetMessageHook(std::move(oldHook_));
    if (oldConfig_)
      setenv("XDG_CONFIG_HOME", oldConfig_->c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
  }
  TPackageEnvironment(const TPackageEnvironment&) = delete;
  TPackageEnvironment& operator=(const TPackageEnvironment&) = delete;

  std::string File(const std::string& name) const { return folder_ + "/" + name; }

  // A signer of the store, its key's passphrase stored in the settings.
  TIssued AddSigner(const std::string& name, long serial) {
    TIssued issued = MakeCertificate({.CommonName = name}, {.Serial = serial}, &Authority);
    WriteCertificate(issued, File("store/" + name + ".pem"));
    WriteKey(issued.Key.get(), File("store/" + name + ".key"), "пароль");
    TSettingsStore::User().WriteValue(kCertificateKeysKey, issued.Uid(), EncodePassword("пароль"));
    return issued;
  }
  // A recipient of the store; its key stays with the test, for openssl.
  TIssued AddRecipient(const std::string& name, long serial) {
    TIssued issued = MakeCertificate({.CommonName = name}, {.Serial = serial}, &Authority);
    WriteCertificate(issued, File("store/" + name + ".pem"));
    WriteKey(issued.Key.get(), File("keys/" + name + ".key"), "");
    return issued;
  }

  // openssl's verdict on a detached signature of content: "" when it holds.
  std::string VerifyDetached(const std::string& signature, const std::string& content) {
    WriteAll(File("check/sig"), signature);
    WriteAll(File("check/content"), content);
    std::string output;
    const int code = RunOpenSsl({"cms", "-verify", "-binary", "-inform", "DER", "-in",
                                 File("check/sig"), "-content", File("check/content"), "-CAfile",
                                 File("store/ca/root.pem"), "-out", "/dev/null"},
                                File("check/output"), &output);
    return code == 0 ? "" : output + " (exit " + std::to_string(code) + ")";
  }
  // The encrypted file as the recipient's key opens it, or "<failed ...>".
  std::string Decrypt(const std::string& encrypted, const std::string& recipient) {
    fs::create_directories(File("out"));
    std::string output;
    const int code = RunOpenSsl({"cms", "-decrypt", "-binary", "-inform", "DER", "-in", encrypted,
                                 "-recip", File("store/" + recipient + ".pem"), "-inkey",
                                 File("keys/" + recipient + ".key"), "-out", File("out/plain")},
                                File("out/output"), &output);
    return code == 0 ? ReadAll(File("out/plain")) : "<failed " + output + ">";
  }

  TIssued Authority;
  std::vector<TShownMessage> Messages;
  int Answer = kIdYes;
  std::vector<std::vector<std::string>> Launched;

 private:
  std::string folder_;
  std::string oldProgram_;
  std::optional<std::string> oldConfig_;
  TMessageHook oldHook_;
  TProgramLauncher oldLauncher_;
};

}  // namespace tarq::test
