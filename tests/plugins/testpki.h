// Keys, certificates and revocation lists made by the tests themselves: a
// root authority and the certificates it issues, written as PEM files.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

#include "plugins/certstore.h"

namespace tarq::test {

enum class TKeyKind { Ec, Rsa };

struct TSubject {
  std::string CommonName{};
  std::string Surname{};
  std::string GivenName{};
  std::string Organization{};
  std::string Title{};
  std::string Ogrn{};
  std::string Inn{};
};

struct TCertificateOptions {
  TKeyKind Kind = TKeyKind::Ec;
  // Days from now; a certificate in force by default.
  int NotBeforeDays = -1;
  int NotAfterDays = 365;
  bool Authority = false;
  // Marks the certificate for time-stamping only.
  bool TimeStamping = false;
  long Serial = 1;
};

struct TIssued {
  TX509Ptr Certificate;
  TKeyPtr Key;
  std::string Uid() const { return CertificateUid(Certificate.get()); }
  std::string Reference() const { return "#" + Uid(); }
};

TKeyPtr MakeKey(TKeyKind kind);
// Issued by issuer, or self-signed when issuer is null.
TIssued MakeCertificate(const TSubject& subject, const TCertificateOptions& options,
                        const TIssued* issuer);

void WriteCertificate(const TIssued& issued, const std::string& file);
// PKCS#8 PEM, encrypted when passphrase is not empty.
void WriteKey(EVP_PKEY* key, const std::string& file, const std::string& passphrase);
// The authority's revocation list naming the revoked serial numbers.
void WriteCrl(const TIssued& authority, const std::vector<long>& revoked, const std::string& file);

}  // namespace tarq::test
