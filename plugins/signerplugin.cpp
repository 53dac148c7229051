// The "signer" plug-in library: detached CMS signatures by the certificates
// and keys of the user's certificate store.
#include <map>
#include <vector>

#include "plugins/certchooser.h"
#include "plugins/certstore.h"
#include "plugins/cmsfiles.h"
#include "plugins/packageabi.h"
#include "plugins/pluginbase.h"
#include "platform/codepage.h"
#include "platform/exceptions.h"

namespace tarq {
namespace {

// A certificate made ready by OpenSigner, until CloseSigner.
struct TOpenSigner {
  // The store's entry for the reference passed to OpenSigner.
  TStoredCertificate Certificate;
  // The private key that LoadKey gives; it stays loaded until CloseSigner erases the entry.
  TKeyPtr Key;
  // Filled only when OpenSigner was asked for the chain; otherwise empty.
  std::vector<TX509Ptr> Chain;
  // An empty address means the signatures carry no time stamp.
  std::string TimeStampServer;
};

tarq_result ChooseEntry(tarq_object*, const char*, const char*, int32_t, const char**);
tarq_result OpenEntry(tarq_object*, const char*, int32_t, int32_t, const char*, const char**);
tarq_result CloseEntry(tarq_object*, const char*);
tarq_result SignEntry(tarq_object*, const char*, const char*, const char*, const char**);

// The key of open is the reference run through Key, so later calls may use any letter case.
struct TSignerState {
  // {C867028F-9FD8-4CFB-8F36-AC5919F5BDFB}
  static constexpr tarq_guid kClassId = {
      0xC867028F, 0x9FD8, 0x4CFB, {0x8F, 0x36, 0xAC, 0x59, 0x19, 0xF5, 0xBD, 0xFB}};
  static constexpr tarq_guid kInterface = TARQ_IID_SIGNEROBJECT;
  static const ISignerObjectVtbl kVtbl;
  std::string answer;
  // By the certificate's uid in upper case.
  std::map<std::string, TOpenSigner> open;
};

// The entries fill the fixed places in order: 7 to 10 unused, 11 ChooseCertificate, 12 to 15
// unused, 16 OpenSigner, 17 CloseSigner, 18 SignFile.
const ISignerObjectVtbl TSignerState::kVtbl = {
    plugin::BaseVtbl<TSignerState>(),
    plugin::Unused, plugin::Unused, plugin::Unused, plugin::Unused,
    ChooseEntry,
    plugin::Unused, plugin::Unused, plugin::Unused, plugin::Unused,
    OpenEntry, CloseEntry, SignEntry};

TSignerState& State(tarq_object* self) { return plugin::StateOf<TSignerState>(self); }

std::string Text(const char* text) { return text != nullptr ? text : ""; }

// For example, "#ab12" and "#AB12" reach the same open entry.
std::string Key(const std::string& reference) { return AnsiUpperCase(reference); }

// Runs work and gives its failure as the error text.
template <typename Work>
tarq_result Guarded(tarq_object* self, const char** error, Work work) {
  std::string failure;
  try {
    work();
  } catch (const std::exception& e) {
    failure = e.what();
    if (failure.empty()) failure = "Ошибка подписания";
  }
  *error = plugin::Answer(State(self).answer, failure);
  return TARQ_S_OK;
}

// The flags argument is accepted but not used.
tarq_result ChooseEntry(tarq_object* self, const char* caption, const char* prompt, int32_t,
                        const char** description) {
  *description =
      plugin::Answer(State(self).answer, ChooseStoredCertificate(true, Text(caption), Text(prompt)));
  return TARQ_S_OK;
}

tarq_result OpenEntry(tarq_object* self, const char* certificate, int32_t checkValidity,
                      int32_t includeChain, const char* timeStampServer, const char** error) {
  return Guarded(self, error, [&] {
    // The store is built from the settings on each open, not kept between calls.
    const TCertificateStore store = TCertificateStore::FromSettings();
    TOpenSigner signer;
    signer.Certificate = store.Find(Text(certificate));
    // If Verify raises, the lambda ends before the map is touched, and nothing is stored.
    if (checkValidity != 0) store.Verify(signer.Certificate.Certificate.get());
    // The callback asks the user for the key's passphrase, naming the certificate by its title,
    // and p receives what the user types.
    signer.Key = store.LoadKey(signer.Certificate, [](const TStoredCertificate& c, std::string& p) {
      return AskPassphrase("Пароль закрытого ключа",
                           "Введите пароль закрытого ключа сертификата\n" +
                               CertificateTitle(c.Certificate.get()),
                           p);
    });
    if (includeChain != 0) signer.Chain = store.Chain(signer.Certificate.Certificate.get());
    signer.TimeStampServer = Text(timeStampServer);
    // The entry is stored only after every step has succeeded. Opening the same certificate again
    // replaces the earlier entry and frees its key.
    State(self).open[Key(Text(certificate))] = std::move(signer);
  });
}

tarq_result CloseEntry(tarq_object* self, const char* certificate) {
  // Erasing frees the key and the chain. A reference that was never opened is simply ignored.
  State(self).open.erase(Key(Text(certificate)));
  return TARQ_S_OK;
}

tarq_result SignEntry(tarq_object* self, const char* certificate, const char* file,
                      const char* signature, const char** error) {
  return Guarded(self, error, [&] {
    // SignFile needs a prior successful OpenSigner for the same reference; otherwise it raises and
    // the error text names the certificate.
    const auto found = State(self).open.find(Key(Text(certificate)));
    if (found == State(self).open.end())
      throw Exception("Сертификат " + Text(certificate) + " не открыт для подписания");
    // The reference into the map stays valid for this call because nothing here changes open.
    const TOpenSigner& signer = found->second;
    SignFileDetached(Text(file), Text(signature), signer.Certificate.Certificate.get(),
                     signer.Key.get(), signer.Chain, signer.TimeStampServer);
  });
}

}  // namespace
}  // namespace tarq

TARQ_PLUGIN_ENTRIES(tarq::TSignerState, "signer={C867028F-9FD8-4CFB-8F36-AC5919F5BDFB}\r\n")
