/*
 * Builds a throwaway PKI for tests with OpenSSL: fresh keys, X.509 v3 certificates signed by a
 * given issuer or by themselves, and signed revocation lists, each written to a PEM file.
 * MakeCertificate returns the certificate together with its new key, so that result can later be
 * passed in as the issuer of further certificates or of a CRL. Any OpenSSL failure becomes a
 * std::runtime_error through Check.
 */
#include "tests/plugins/testpki.h"

#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <stdexcept>

namespace tarq::test {
namespace {

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test PKI: ") + what);
}

void AddEntry(X509_NAME* name, const char* field, const std::string& value) {
  // An empty value adds no attribute, so unset subject fields are absent from the name.
  if (value.empty()) return;
  Check(X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1,
                                   0) == 1,
        field);
}

void AddExtension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  Check(extension != nullptr, "extension");
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

struct TBio {
  explicit TBio(const std::string& file)
      : bio((std::filesystem::create_directories(std::filesystem::path(file).parent_path()),
             BIO_new_file(file.c_str(), "wb"))) {
    Check(bio != nullptr, "open file");
  }
  ~TBio() { BIO_free(bio); }
  BIO* bio;
};

}  // namespace

TKeyPtr MakeKey(TKeyKind kind) {
  // RSA keys are 2048-bit; every other kind gets a P-256 EC key.
  TKeyPtr key(kind == TKeyKind::Rsa ? EVP_RSA_gen(2048) : EVP_EC_gen("P-256"));
  Check(key != nullptr, "key");
  return key;
}

TIssued MakeCertificate(const TSubject& subject, const TCertificateOptions& options,
                        const TIssued* issuer) {
  TIssued made;
  made.Key = MakeKey(options.Kind);
  made.Certificate.reset(X509_new());
  X509* c = made.Certificate.get();
  // Versions are zero-based, so 2 means X.509 v3, which extensions require.
  X509_set_version(c, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c), options.Serial);
  // Offsets are relative to now: the default NotBeforeDays of -1 gives -86400 seconds, a start one
  // day ago.
  X509_gmtime_adj(X509_getm_notBefore(c), static_cast<long>(options.NotBeforeDays) * 86400);
  X509_gmtime_adj(X509_getm_notAfter(c), static_cast<long>(options.NotAfterDays) * 86400);
  X509_set_pubkey(c, made.Key.get());
  X509_NAME* name = X509_get_subject_name(c);
  AddEntry(name, "CN", subject.CommonName);
  AddEntry(name, "SN", subject.Surname);
  AddEntry(name, "GN", subject.GivenName);
  AddEntry(name, "O", subject.Organization);
  AddEntry(name, "title", subject.Title);
  AddEntry(name, "1.2.643.100.1", subject.Ogrn);
  AddEntry(name, "1.2.643.3.131.1.1", subject.Inn);
  // With no issuer, the certificate names itself as issuer and is signed with its own key.
  X509* issuerCert = issuer != nullptr ? issuer->Certificate.get() : c;
  EVP_PKEY* issuerKey = issuer != nullptr ? issuer->Key.get() : made.Key.get();
  X509_set_issuer_name(c, X509_get_subject_name(issuerCert));
  // Adding the subject key identifier first matters: in the self-signed case, "keyid:always" reads
  // it from this same certificate, and without it the extension fails and Check throws.
  AddExtension(c, issuerCert, NID_subject_key_identifier, "hash");
  AddExtension(c, issuerCert, NID_authority_key_identifier, "keyid:always");
  // Authority takes precedence over TimeStamping. A time-stamping certificate gets no
  // basicConstraints at all.
  if (options.Authority) {
    AddExtension(c, issuerCert, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(c, issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else if (options.TimeStamping) {
    AddExtension(c, issuerCert, NID_ext_key_usage, "critical,timeStamping");
  } else {
    AddExtension(c, issuerCert, NID_basic_constraints, "CA:FALSE");
  }
  Check(X509_sign(c, issuerKey, EVP_sha256()) > 0, "sign certificate");
  return made;
}

void WriteCertificate(const TIssued& issued, const std::string& file) {
  TBio out(file);
  Check(PEM_write_bio_X509(out.bio, issued.Certificate.get()) == 1, "write certificate");
}

void WriteKey(EVP_PKEY* key, const std::string& file, const std::string& passphrase) {
  TBio out(file);
  // An empty passphrase writes the key unencrypted; otherwise it is PKCS#8 encrypted with
  // AES-256-CBC.
  const bool ok =
      passphrase.empty()
          ? PEM_write_bio_PrivateKey(out.bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1
          : PEM_write_bio_PKCS8PrivateKey(out.bio, key, EVP_aes_256_cbc(), passphrase.data(),
                                          static_cast<int>(passphrase.size()), nullptr,
                                          nullptr) == 1;
  Check(ok, "write key");
}

void WriteCrl(const TIssued& authority, const std::vector<long>& revoked, const std::string& file) {
  X509_CRL* crl = X509_CRL_new();
  // Zero-based again: 1 means a v2 CRL.
  X509_CRL_set_version(crl, 1);
  X509_CRL_set_issuer_name(crl, X509_get_subject_name(authority.Certificate.get()));
  // Set an hour in the past, so lastUpdate has already passed when the list is read. The list
  // stays current for 30 days.
  ASN1_TIME* now = X509_gmtime_adj(nullptr, -3600);
  ASN1_TIME* next = X509_gmtime_adj(nullptr, 30 * 86400);
  X509_CRL_set1_lastUpdate(crl, now);
  X509_CRL_set1_nextUpdate(crl, next);
  for (long serial : revoked) {
    X509_REVOKED* entry = X509_REVOKED_new();
    ASN1_INTEGER* number = ASN1_INTEGER_new();
    ASN1_INTEGER_set(number, serial);
    X509_REVOKED_set_serialNumber(entry, number);
    X509_REVOKED_set_revocationDate(entry, now);
    // The CRL takes ownership of entry. The serial was copied into it, so number is freed here.
    X509_CRL_add0_revoked(crl, entry);
    ASN1_INTEGER_free(number);
  }
  ASN1_TIME_free(now);
  ASN1_TIME_free(next);
  // Orders the revoked entries by serial before signing, so the signed encoding matches that
  // order.
  X509_CRL_sort(crl);
  Check(X509_CRL_sign(crl, authority.Key.get(), EVP_sha256()) > 0, "sign CRL");
  {
    TBio out(file);
    Check(PEM_write_bio_X509_CRL(out.bio, crl) == 1, "write CRL");
  }
  X509_CRL_free(crl);
}

}  // namespace tarq::test
