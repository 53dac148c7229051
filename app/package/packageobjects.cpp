/*
 * Wraps the plug-in objects that build a package. Each wrapper's constructor asks
 * CreatePluginObject for its class under the "xTarq" prefix and its interface id, holds the one
 * reference it gets, and releases it in the destructor. A call goes through the object's function
 * table, cast to that interface's table type by Table, with Self as its first argument. Its status
 * then passes through Checked, which turns a failure into Exception and otherwise hands back the
 * text the plug-in wrote.
 */
#include "app/package/packageobjects.h"

#include "browser/plugins.h"
#include "platform/exceptions.h"

namespace tarq {

const char* const kPackagePluginPrefix = "xTarq";

namespace {

const tarq_guid kZipFileIid = TARQ_IID_ZIPFILEOBJECT;
const tarq_guid kSignerIid = TARQ_IID_SIGNEROBJECT;
const tarq_guid kCryptorIid = TARQ_IID_CRYPTOROBJECT;

// Maps true to -1 and false to 0, the values passed for the plug-in's yes/no arguments.
int32_t Flag(bool value) { return value ? -1 : 0; }

}  // namespace

TPackageObject::TPackageObject(const char* className, const tarq_guid& iid) {
  // When creation fails, object_ stays null and operator bool reports it. Table dereferences
  // object_ unchecked, so the wrapper methods may be called only on a non-empty object.
  void* raw = nullptr;
  if (CreatePluginObject(kPackagePluginPrefix, className, iid, &raw))
    object_ = static_cast<tarq_object*>(raw);
}

TPackageObject::~TPackageObject() {
  // An object that was never made has nothing to release.
  if (object_ != nullptr) object_->vtbl->Release(object_);
}

std::string TPackageObject::Checked(tarq_result status, const char* text) {
  // A failure with no text, or with an empty one, still raises, using the general message. On
  // success a null text becomes "", so callers can test empty() for "no error" or "nothing
  // chosen".
  if (status != TARQ_S_OK)
    throw Exception(text != nullptr && *text != 0 ? text : "Модуль расширения сообщил об ошибке");
  return text != nullptr ? text : "";
}

TZipFileObject::TZipFileObject() : TPackageObject("zipfile", kZipFileIid) {}

// Each call runs before its output text is read: an argument list would be
// free to read the text first.
void TZipFileObject::ZipFiles(const std::string& baseFolder, const std::string& files,
                              const std::string& archive) {
  // Stays null if the plug-in writes nothing; Checked then turns it into "".
  const char* output = nullptr;
  const tarq_result status = Table<IZipFileObjectVtbl>().ZipFiles(
      Self(), baseFolder.c_str(), files.c_str(), archive.c_str(), &output);
  Checked(status, output);
}

TSignerObject::TSignerObject() : TPackageObject("signer", kSignerIid) {}

std::string TSignerObject::ChooseCertificate(const std::string& caption, const std::string& prompt) {
  const char* description = nullptr;
  const tarq_result status = Table<ISignerObjectVtbl>().ChooseCertificate(
      Self(), caption.c_str(), prompt.c_str(), 0, &description);
  return Checked(status, description);
}

std::string TSignerObject::OpenSigner(const std::string& certificate, bool checkValidity,
                                      bool includeChain, const std::string& timeStampServer) {
  const char* error = nullptr;
  const tarq_result status = Table<ISignerObjectVtbl>().OpenSigner(
      Self(), certificate.c_str(), Flag(checkValidity), Flag(includeChain),
      timeStampServer.c_str(), &error);
  return Checked(status, error);
}

void TSignerObject::CloseSigner(const std::string& certificate) {
  // CloseSigner hands back no text, so a failure raises with the general message.
  Checked(Table<ISignerObjectVtbl>().CloseSigner(Self(), certificate.c_str()), nullptr);
}

std::string TSignerObject::SignFile(const std::string& certificate, const std::string& file,
                                    const std::string& signature) {
  const char* error = nullptr;
  const tarq_result status = Table<ISignerObjectVtbl>().SignFile(
      Self(), certificate.c_str(), file.c_str(), signature.c_str(), &error);
  return Checked(status, error);
}

TCryptorObject::TCryptorObject() : TPackageObject("cryptor", kCryptorIid) {}

std::string TCryptorObject::EncryptFile(const std::string& file, const std::string& target,
                                        const std::string& recipients) {
  const char* error = nullptr;
  const tarq_result status = Table<ICryptorObjectVtbl>().EncryptFile(
      Self(), file.c_str(), target.c_str(), recipients.c_str(), &error);
  return Checked(status, error);
}

std::string TCryptorObject::ChooseCertificate(const std::string& caption,
                                              const std::string& prompt) {
  const char* description = nullptr;
  const tarq_result status = Table<ICryptorObjectVtbl>().ChooseCertificate(
      Self(), caption.c_str(), prompt.c_str(), &description);
  return Checked(status, description);
}

}  // namespace tarq
