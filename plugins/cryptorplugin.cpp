// The "cryptor" plug-in library: CMS envelope encryption of a file for the
// certificates of the user's certificate store.
#include <vector>

#include "plugins/certchooser.h"
#include "plugins/certstore.h"
#include "plugins/cmsfiles.h"
#include "plugins/packageabi.h"
#include "plugins/pluginbase.h"

namespace tarq {
namespace {

tarq_result EncryptEntry(tarq_object*, const char*, const char*, const char*, const char**);
tarq_result ChooseEntry(tarq_object*, const char*, const char*, const char**);

// TCryptorState describes the one class of this library to the shared factory code. kClassId must
// match the class id in the TARQ_PLUGIN_ENTRIES line, and answer holds the text last returned to
// the program.
struct TCryptorState {
  // {F37A07A9-9513-45FE-AAC6-C9557C37FF95}
  static constexpr tarq_guid kClassId = {
      0xF37A07A9, 0x9513, 0x45FE, {0xAA, 0xC6, 0xC9, 0x55, 0x7C, 0x37, 0xFF, 0x95}};
  static constexpr tarq_guid kInterface = TARQ_IID_CRYPTOROBJECT;
  static const ICryptorObjectVtbl kVtbl;
  std::string answer;
};

// The order follows the table's fixed places: 7 EncryptFile, 8 unused, 9 ChooseCertificate.
const ICryptorObjectVtbl TCryptorState::kVtbl = {plugin::BaseVtbl<TCryptorState>(), EncryptEntry,
                                                 plugin::Unused, ChooseEntry};

std::string& Answer(tarq_object* self) { return plugin::StateOf<TCryptorState>(self).answer; }

// A null text from the program becomes an empty string, so null recipients give an empty list and
// no certificates.
std::string Text(const char* text) { return text != nullptr ? text : ""; }

tarq_result EncryptEntry(tarq_object* self, const char* file, const char* target,
                         const char* recipients, const char** error) {
  std::string failure;
  try {
    const TCertificateStore store = TCertificateStore::FromSettings();
    std::vector<TX509Ptr> certificates;
    // Each reference is looked up and checked before the file is touched, so an unknown or expired
    // recipient raises before EncryptFileFor runs.
    for (const std::string& reference : plugin::SplitList(Text(recipients))) {
      TStoredCertificate found = store.Find(reference);
      CheckInForce(found.Certificate.get());
      certificates.push_back(std::move(found.Certificate));
    }
    EncryptFileFor(Text(file), Text(target), certificates);
  } catch (const std::exception& e) {
    failure = e.what();
    // An empty reason would read as success, so a fixed failure text stands in for it.
    if (failure.empty()) failure = "Ошибка шифрования";
  }
  *error = plugin::Answer(Answer(self), failure);
  // The call reports success even when encryption fails; the program learns of failure only from a
  // non-empty *error.
  return TARQ_S_OK;
}

tarq_result ChooseEntry(tarq_object* self, const char* caption, const char* prompt,
                        const char** description) {
  *description =
      plugin::Answer(Answer(self), ChooseStoredCertificate(false, Text(caption), Text(prompt)));
  return TARQ_S_OK;
}

}  // namespace
}  // namespace tarq

TARQ_PLUGIN_ENTRIES(tarq::TCryptorState, "cryptor={F37A07A9-9513-45FE-AAC6-C9557C37FF95}\r\n")
