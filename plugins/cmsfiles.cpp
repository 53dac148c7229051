/*
 * Produces CMS files with OpenSSL: a detached SHA-256 signature of a file, optionally with an RFC
 * 3161 time stamp fetched over HTTP, and an AES-256-CBC envelope for recipient certificates. Both
 * build the CMS structure in memory. They then hand its DER encoding to WriteFileWhole, which
 * writes a temporary file beside the target and renames it into place once the output is flushed.
 */
#include "plugins/cmsfiles.h"

#include <openssl/cms.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <openssl/ts.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/exceptions.h"
#include "platform/httpclient.h"

namespace tarq {
namespace {

using TTsReqPtr = std::unique_ptr<TS_REQ, TOpenSslFree<TS_REQ, TS_REQ_free>>;
using TTsRespPtr = std::unique_ptr<TS_RESP, TOpenSslFree<TS_RESP, TS_RESP_free>>;
using TTsVerifyPtr = std::unique_ptr<TS_VERIFY_CTX, TOpenSslFree<TS_VERIFY_CTX, TS_VERIFY_CTX_free>>;

// OpenSSL's reason for the last failure, for the end of a message.
std::string OpenSslReason() {
  // ERR_get_error takes the earliest queued error and the rest are cleared. An empty queue gives
  // "", so the message then ends without a colon.
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return {};
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return std::string(": ") + text;
}

TBioPtr OpenInput(const std::string& file) {
  TBioPtr in(BIO_new_file(file.c_str(), "rb"));
  if (!in) {
    ERR_clear_error();
    throw Exception("Не удалось открыть файл " + file);
  }
  return in;
}

// A stack that borrows the certificates.
TBorrowedStackPtr StackOf(const std::vector<TX509Ptr>& certificates) {
  // The stack only lists the pointers; certificates remains their owner and must outlive the
  // stack's use.
  TBorrowedStackPtr stack(sk_X509_new_null());
  for (const TX509Ptr& c : certificates) sk_X509_push(stack.get(), c.get());
  return stack;
}

// Asks the time-stamp server for a stamp over the signature value and adds
// the token to the signer's unsigned attributes.
void AddTimeStamp(CMS_ContentInfo* cms, const std::string& server, const THttpLimits& limits) {
  // Index 0 is the single signer that SignFileDetached added.
  CMS_SignerInfo* signer = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(cms), 0);
  ASN1_OCTET_STRING* value = CMS_SignerInfo_get0_signature(signer);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  // The stamp covers the SHA-256 digest of the signature value, not of the file.
  SHA256(ASN1_STRING_get0_data(value), static_cast<size_t>(ASN1_STRING_length(value)), digest);

  TTsReqPtr request(TS_REQ_new());
  TS_MSG_IMPRINT* imprint = TS_MSG_IMPRINT_new();
  X509_ALGOR* algorithm = X509_ALGOR_new();
  X509_ALGOR_set0(algorithm, OBJ_nid2obj(NID_sha256), V_ASN1_NULL, nullptr);
  TS_MSG_IMPRINT_set_algo(imprint, algorithm);
  TS_MSG_IMPRINT_set_msg(imprint, digest, sizeof digest);
  TS_REQ_set_version(request.get(), 1);
  TS_REQ_set_msg_imprint(request.get(), imprint);
  // The set calls keep copies, so the local imprint, algorithm and, below, nonce are freed here.
  TS_MSG_IMPRINT_free(imprint);
  X509_ALGOR_free(algorithm);
  unsigned char nonceBytes[8];
  RAND_bytes(nonceBytes, sizeof nonceBytes);
  // Clearing the top bit keeps the 64-bit nonce below 2^63.
  nonceBytes[0] &= 0x7F;
  BIGNUM* nonceNumber = BN_bin2bn(nonceBytes, sizeof nonceBytes, nullptr);
  ASN1_INTEGER* nonce = BN_to_ASN1_INTEGER(nonceNumber, nullptr);
  TS_REQ_set_nonce(request.get(), nonce);
  ASN1_INTEGER_free(nonce);
  BN_free(nonceNumber);
  TS_REQ_set_cert_req(request.get(), 1);

  unsigned char* der = nullptr;
  const int derLength = i2d_TS_REQ(request.get(), &der);
  if (derLength <= 0) throw Exception("Не удалось составить запрос штампа времени" + OpenSslReason());
  THttpRequest http;
  http.Verb = "POST";
  http.Url = server;
  http.Headers = "Content-Type: application/timestamp-query";
  http.Body.assign(reinterpret_cast<char*>(der), static_cast<size_t>(derLength));
  http.Limits = limits;
  OPENSSL_free(der);
  std::string body;
  http.OnData = [&](const char* data, size_t size) {
    body.append(data, size);
    return true;
  };
  const THttpResponse response = PerformHttpRequest(http);
  if (response.Failure != THttpFailure::None)
    throw Exception("Сервер штампов времени " + server +
                    " недоступен: " + HttpFailureText(response, server, limits));
  if (response.Status != 200)
    throw Exception("Сервер штампов времени " + server + " ответил кодом " +
                    std::to_string(response.Status));

  const unsigned char* at = reinterpret_cast<const unsigned char*>(body.data());
  TTsRespPtr stamp(d2i_TS_RESP(nullptr, &at, static_cast<long>(body.size())));
  if (!stamp) throw Exception("Сервер штампов времени вернул не штамп времени" + OpenSslReason());
  // The answer must be for this request (imprint, nonce); whose stamp it is
  // stays for the reader of the signature to judge.
  TTsVerifyPtr check(TS_REQ_to_TS_VERIFY_CTX(request.get(), nullptr));
  if (!check || TS_RESP_verify_response(check.get(), stamp.get()) != 1)
    throw Exception("Сервер штампов времени отказал в штампе или ответил не на запрос" +
                    OpenSslReason());
  unsigned char* token = nullptr;
  // The token is the PKCS#7 signed data inside the response, added in DER form as the signer's
  // time-stamp-token attribute.
  const int tokenLength = i2d_PKCS7(TS_RESP_get_token(stamp.get()), &token);
  const bool added =
      tokenLength > 0 && CMS_unsigned_add1_attr_by_NID(signer, NID_id_smime_aa_timeStampToken,
                                                        V_ASN1_SEQUENCE, token, tokenLength) == 1;
  OPENSSL_free(token);
  if (!added) throw Exception("Не удалось добавить штамп времени к подписи" + OpenSslReason());
}

}  // namespace

void WriteFileWhole(const std::string& path, const std::function<bool(BIO*)>& write) {
  // mkstemp replaces the six X characters. Because the file sits beside path, rename replaces the
  // target within one folder, and readers see either the old file or the complete new one.
  std::string temporary = path + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) throw Exception("Не удалось создать файл " + path + ": " + std::strerror(errno));
  // mkstemp makes the file private; the output is an ordinary file.
  const mode_t mask = umask(0);
  // umask can only be read by setting it, so it is restored at once; a mask of 022 gives 0644, a
  // mask of 077 gives 0600.
  umask(mask);
  fchmod(fd, 0644 & ~mask);
  bool written = false;
  {
    // BIO_CLOSE closes fd when out is freed at the end of this block, before the file is removed
    // or renamed.
    TBioPtr out(BIO_new_fd(fd, BIO_CLOSE));
    written = out && write(out.get()) && BIO_flush(out.get()) == 1;
  }
  if (!written) {
    std::remove(temporary.c_str());
    throw Exception("Не удалось записать файл " + path + OpenSslReason());
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    // errno is saved first because std::remove may change it.
    const int error = errno;
    std::remove(temporary.c_str());
    throw Exception("Не удалось записать файл " + path + ": " + std::strerror(error));
  }
}

void SignFileDetached(const std::string& file, const std::string& signature, X509* certificate,
                      EVP_PKEY* key, const std::vector<TX509Ptr>& chain,
                      const std::string& timeStampServer, const THttpLimits& timeStampLimits) {
  TBioPtr in = OpenInput(file);
  TBorrowedStackPtr extra = StackOf(chain);
  // CMS_PARTIAL keeps the structure open so the signer can be added before CMS_final digests the
  // file and signs.
  TCmsPtr cms(CMS_sign(nullptr, nullptr, extra.get(), nullptr,
                       CMS_DETACHED | CMS_BINARY | CMS_PARTIAL));
  if (!cms || CMS_add1_signer(cms.get(), certificate, key, EVP_sha256(), CMS_BINARY) == nullptr ||
      CMS_final(cms.get(), in.get(), nullptr, CMS_DETACHED | CMS_BINARY) != 1)
    throw Exception("Не удалось подписать файл " + file + OpenSslReason());
  // The stamp comes after CMS_final because it covers the signature value, which exists only then.
  if (!timeStampServer.empty()) AddTimeStamp(cms.get(), timeStampServer, timeStampLimits);
  WriteFileWhole(signature, [&](BIO* out) { return i2d_CMS_bio(out, cms.get()) == 1; });
}

void EncryptFileFor(const std::string& file, const std::string& target,
                    const std::vector<TX509Ptr>& recipients) {
  if (recipients.empty()) throw Exception("Не выбраны сертификаты получателей");
  TBioPtr in = OpenInput(file);
  TBorrowedStackPtr to = StackOf(recipients);
  TCmsPtr cms(CMS_encrypt(to.get(), in.get(), EVP_aes_256_cbc(), CMS_BINARY));
  if (!cms) throw Exception("Не удалось зашифровать файл " + file + OpenSslReason());
  WriteFileWhole(target, [&](BIO* out) { return i2d_CMS_bio(out, cms.get()) == 1; });
}

}  // namespace tarq
