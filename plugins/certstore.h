// The user's certificate store for signing and encryption: a folder whose
// certificate files (".pem", ".crt", ".cer"; PEM or DER) are the
// certificates the user may choose, each signer's private key beside its
// certificate under the same name with ".key" (PEM, usually encrypted).
// Its subfolder "ca" holds the certificates of issuing authorities (the
// self-signed ones are trusted roots, beside the system's) and their
// revocation lists (".crl").
//
// The folder is the value "Folder" of the settings key
// "Software\Morvanel\xbrlReports\Certificates", by default
// <local data folder>/Morvanel/certificates. A key's passphrase may be kept
// under the key "...\Certificates\Keys", in a value named by the
// certificate's uid, as a stored password (core/password.h); it is never
// kept in the clear.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/appfolders.h"
#include "plugins/opensslptr.h"

namespace tarq {

extern const char* const kCertificateKeysKey;

struct TStoredCertificate {
  std::string File;
  // Empty when the store holds no key for it.
  std::string KeyFile;
  std::string Uid;
  TX509Ptr Certificate;
};

// Asks the user for the passphrase of a key; false when nobody can answer.
using TPassphrasePrompt = std::function<bool(const TStoredCertificate&, std::string& passphrase)>;

class TCertificateStore {
 public:
  explicit TCertificateStore(std::string folder);
  // The store the user's settings name.
  static TCertificateStore FromSettings();

  const std::string& Folder() const { return folder_; }

  // The store's certificates in file-name order; unreadable files are
  // skipped. With withKeyOnly, only those the store holds a key for.
  std::vector<TStoredCertificate> List(bool withKeyOnly) const;
  // The certificate a reference "#uid" names. Raises Exception with the
  // user's text when the reference is malformed or names nothing.
  TStoredCertificate Find(const std::string& reference) const;

  // The certificate's private key, matching it. The passphrase comes from
  // the settings when stored there, else from prompt. Raises Exception with
  // the user's text when there is no key, the passphrase is missing or
  // wrong, or the key belongs to another certificate.
  TKeyPtr LoadKey(const TStoredCertificate& certificate, const TPassphrasePrompt& prompt) const;

  // Checks that the certificate is in force now, chains to a trusted root
  // and is not revoked by its issuer's list (which must be in "ca"); raises
  // Exception with the user's text otherwise.
  void Verify(X509* certificate) const;
  // The issuers above the certificate as far as the store and the system
  // know them, nearest first, without the certificate itself.
  std::vector<TX509Ptr> Chain(X509* certificate) const;

 private:
  std::string folder_;
};

// SHA-1 thumbprint, upper-case hexadecimal.
std::string CertificateUid(X509* certificate);
// The certificate as lines "name", TAB, "value", CR LF: uid, serial,
// commonName, cn, org, title, ogrn, inn, notBefore, notAfter.
std::string DescribeCertificate(X509* certificate);
// One line for a chooser: the owner, the serial number and the last day.
std::string CertificateTitle(X509* certificate);
// Raises Exception with the user's text when the certificate is not in
// force now.
void CheckInForce(X509* certificate);

}  // namespace tarq
