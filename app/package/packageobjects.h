// The plug-in objects that build a submission package, created by class
// name from the plug-in libraries of the program's folder ("zipfile",
// "signer", "cryptor") and called by their table places. Each is made for
// one use and released after it. A call whose status is a failure raises
// Exception with the object's text for it.
#pragma once

#include <memory>
#include <string>

#include "plugins/packageabi.h"

namespace tarq {

// The prefix of the libraries that offer them.
extern const char* const kPackagePluginPrefix;

// Holds one reference to a plug-in object.
class TPackageObject {
 public:
  TPackageObject(const TPackageObject&) = delete;
  TPackageObject& operator=(const TPackageObject&) = delete;
  ~TPackageObject();

 protected:
  // Empty when no library offers the class.
  TPackageObject(const char* className, const tarq_guid& iid);
  template <typename Vtbl>
  const Vtbl& Table() const {
    return *reinterpret_cast<const Vtbl*>(object_->vtbl);
  }
  tarq_object* Self() const { return object_; }
  // Raises for a failure status; the text the call gave otherwise.
  static std::string Checked(tarq_result status, const char* text);

 public:
  explicit operator bool() const { return object_ != nullptr; }

 private:
  tarq_object* object_ = nullptr;
};

class TZipFileObject : public TPackageObject {
 public:
  TZipFileObject();
  void ZipFiles(const std::string& baseFolder, const std::string& files, const std::string& archive);
};

class TSignerObject : public TPackageObject {
 public:
  TSignerObject();
  // The description lines; empty when the user cancelled.
  std::string ChooseCertificate(const std::string& caption, const std::string& prompt);
  // The error text, empty on success.
  std::string OpenSigner(const std::string& certificate, bool checkValidity, bool includeChain,
                         const std::string& timeStampServer);
  void CloseSigner(const std::string& certificate);
  std::string SignFile(const std::string& certificate, const std::string& file,
                       const std::string& signature);
};

class TCryptorObject : public TPackageObject {
 public:
  TCryptorObject();
  std::string EncryptFile(const std::string& file, const std::string& target,
                          const std::string& recipients);
  std::string ChooseCertificate(const std::string& caption, const std::string& prompt);
};

}  // namespace tarq
