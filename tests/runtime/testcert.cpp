/*
 * Builds a self-signed P-256 certificate with OpenSSL and writes the certificate and its private
 * key to two PEM files. Check turns every failed OpenSSL step into a std::runtime_error naming
 * that step, and AddExtension attaches one v3 extension given in its text form. The certificate's
 * fields and extensions are all set before it is signed, so the signature covers them, and the
 * files are written only after signing succeeds.
 */
#include "testcert.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace tarq::test {

namespace {

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

void AddExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The certificate is passed as both issuer and subject, because it signs itself.
  X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  Check(extension != nullptr && X509_add_ext(cert, extension, -1) == 1, "extension");
  X509_EXTENSION_free(extension);
}

}  // namespace

void MakeLoopbackCertificate(const std::string& certFile, const std::string& keyFile) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  Check(key != nullptr, "key");
  std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
  Check(cert != nullptr, "certificate");
  // Version numbers start at zero, so 2 makes an X.509 v3 certificate, the version that can carry
  // the extensions added below.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  // The certificate is valid from an hour in the past until a day ahead, so a small clock
  // difference does not make it not yet valid.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // The issuer is the subject name itself, which makes the certificate self-signed.
  X509_set_issuer_name(cert.get(), name);
  // With CA:TRUE, a client that trusts this certificate as a root can verify the same certificate
  // when the server presents it.
  AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  // The IP entry in the subject alternative name is what lets a client match the certificate
  // against the address 127.0.0.1.
  AddExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1");
  Check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "signature");

  std::unique_ptr<FILE, decltype(&std::fclose)> certOut(std::fopen(certFile.c_str(), "w"),
                                                        std::fclose);
  std::unique_ptr<FILE, decltype(&std::fclose)> keyOut(std::fopen(keyFile.c_str(), "w"),
                                                       std::fclose);
  // Either file may have failed to open; the unique_ptr closes whichever one did open when Check
  // throws.
  Check(certOut && keyOut, "files");
  Check(PEM_write_X509(certOut.get(), cert.get()) == 1, "certificate file");
  // The null cipher and password arguments write the key unencrypted.
  Check(PEM_write_PrivateKey(keyOut.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "key file");
}

}  // namespace tarq::test
