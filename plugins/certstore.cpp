/*
 * Treats one folder of files as the user's certificate store: it lists the certificates with their
 * key files, finds one by thumbprint, loads and matches a private key, verifies a chain with
 * revocation, and builds the chain for a signature. Nothing is cached. Each call reads the folder
 * again through FilesOf and ReadCertificates. Verify and Chain each build a fresh trust set with
 * LoadTrust, where self-signed certificates in "ca" become roots and all others become possible
 * intermediates. The remaining functions turn certificate fields into the texts users see.
 */
#include "plugins/certstore.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "core/appfolders.h"
#include "core/password.h"
#include "platform/codepage.h"
#include "platform/datetime.h"
#include "platform/exceptions.h"
#include "platform/settingsstore.h"

namespace tarq {

// Settings key whose values, named by a certificate's uid, hold the stored password that LoadKey
// decodes into the key's passphrase.
const char* const kCertificateKeysKey = "Software\\Morvanel\\xbrlReports\\Certificates\\Keys";

namespace {

namespace fs = std::filesystem;


// Wipes a secret when it goes out of scope.
class TSecret {
 public:
  std::string& Text() { return text_; }
  // OPENSSL_cleanse overwrites the characters in a way the compiler may not optimise away, so a
  // passphrase placed in Text does not linger in this string's buffer.
  ~TSecret() {
    if (!text_.empty()) OPENSSL_cleanse(text_.data(), text_.size());
  }

 private:
  std::string text_;
};

// The extension, dot included, is compared with each candidate through AnsiSameText; a file
// without an extension gives "".
bool HasExtension(const fs::path& path, std::initializer_list<const char*> extensions) {
  const std::string ext = path.extension().string();
  return std::any_of(extensions.begin(), extensions.end(),
                     [&](const char* e) { return AnsiSameText(ext, e); });
}

bool IsCertificateFile(const fs::path& path) {
  return HasExtension(path, {".pem", ".crt", ".cer"});
}

// The files of a folder in name order; nothing when it is missing.
std::vector<fs::path> FilesOf(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  // The error_code forms keep a missing folder from throwing: the loop stops at the first error
  // and returns what it has, which is nothing when the folder is missing.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) files.push_back(it->path());
  // Sorting full paths of one folder gives file-name order, which is the order List offers
  // certificates in.
  std::sort(files.begin(), files.end());
  return files;
}

// Every certificate of a PEM file, or the one of a DER file.
std::vector<TX509Ptr> ReadCertificates(const fs::path& file) {
  std::vector<TX509Ptr> found;
  TBioPtr bio(BIO_new_file(file.c_str(), "rb"));
  if (!bio) return found;
  while (X509* c = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) found.emplace_back(c);
  // A DER file yields no PEM certificate, so the same BIO is rewound and read once as a single DER
  // certificate.
  if (found.empty()) {
    BIO_reset(bio.get());
    if (X509* c = d2i_X509_bio(bio.get(), nullptr)) found.emplace_back(c);
  }
  // The failed PEM or DER attempts leave errors on OpenSSL's queue; clearing them keeps those
  // errors from being read as the reason of a later failure.
  ERR_clear_error();
  return found;
}

std::vector<TCrlPtr> ReadCrls(const fs::path& file) {
  std::vector<TCrlPtr> found;
  TBioPtr bio(BIO_new_file(file.c_str(), "rb"));
  if (!bio) return found;
  while (X509_CRL* c = PEM_read_bio_X509_CRL(bio.get(), nullptr, nullptr, nullptr))
    found.emplace_back(c);
  if (found.empty()) {
    BIO_reset(bio.get());
    if (X509_CRL* c = d2i_X509_CRL_bio(bio.get(), nullptr)) found.emplace_back(c);
  }
  ERR_clear_error();
  return found;
}

std::string EntryText(X509_NAME* name, int at) {
  if (at < 0) return {};
  unsigned char* utf8 = nullptr;
  // ASN1_STRING_to_UTF8 allocates the UTF-8 copy and returns its length, or a negative value when
  // it fails.
  const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at)));
  if (length < 0) return {};
  std::string text(reinterpret_cast<char*>(utf8), static_cast<size_t>(length));
  OPENSSL_free(utf8);
  return text;
}

std::string NameEntry(X509_NAME* name, int nid) {
  return EntryText(name, X509_NAME_get_index_by_NID(name, nid, -1));
}

// By dotted number, for the attributes OpenSSL may not know by name.
std::string NameEntry(X509_NAME* name, const char* oid) {
  // With no_name set to 1, only the dotted numeric form is accepted.
  ASN1_OBJECT* object = OBJ_txt2obj(oid, 1);
  if (object == nullptr) return {};
  const int at = X509_NAME_get_index_by_OBJ(name, object, -1);
  ASN1_OBJECT_free(object);
  return EntryText(name, at);
}

std::string Serial(X509* certificate) {
  BIGNUM* number = ASN1_INTEGER_to_BN(X509_get0_serialNumber(certificate), nullptr);
  if (number == nullptr) return {};
  char* hex = BN_bn2hex(number);
  std::string text = hex != nullptr ? hex : "";
  OPENSSL_free(hex);
  BN_free(number);
  return text;
}

// "DD.MM.YYYY H:MM:SS" in local time.
std::string LocalTimeText(const ASN1_TIME* time) {
  struct tm utc {};
  // The UTC broken-down time becomes seconds since the epoch through timegm, then local calendar
  // time through localtime_r.
  if (ASN1_TIME_to_tm(time, &utc) != 1) return {};
  const time_t when = timegm(&utc);
  struct tm local {};
  localtime_r(&when, &local);
  TDateTime value = 0;
  TDateTime clock = 0;
  // tm_year counts from 1900 and tm_mon from 0, so both are shifted before encoding; a tm_mon of 0
  // is passed as month 1.
  if (!TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, value) ||
      !TryEncodeTime(local.tm_hour, local.tm_min, local.tm_sec, 0, clock))
    return {};
  return DateTimeToStr(ComposeDateTime(value, clock));
}

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  return text;
}

// The store's trusted roots and the other certificates a chain may pass
// through, with the issuers' revocation lists when crls is set.
struct TTrust {
  TX509StorePtr store{X509_STORE_new()};
  TCertificatesPtr untrusted{sk_X509_new_null()};
};

TTrust LoadTrust(const std::string& folder, bool crls) {
  TTrust trust;
  // The system's default locations are added first, so roots the system knows are trusted beside
  // those in "ca".
  X509_STORE_set_default_paths(trust.store.get());
  const fs::path ca = fs::path(folder) / "ca";
  for (const fs::path& file : FilesOf(ca)) {
    if (HasExtension(file, {".crl"})) {
      // Revocation lists are loaded only for Verify; Chain passes false. A .crl file is never read
      // as a certificate either way.
      if (crls)
        for (auto& crl : ReadCrls(file)) X509_STORE_add_crl(trust.store.get(), crl.get());
      continue;
    }
    if (!IsCertificateFile(file)) continue;
    for (TX509Ptr& c : ReadCertificates(file)) {
      // A certificate that issued itself becomes a trusted root; X509_STORE_add_cert takes its own
      // reference, so the local pointer still frees its copy. Any other certificate is released
      // into the untrusted stack.
      if (X509_check_issued(c.get(), c.get()) == X509_V_OK)
        X509_STORE_add_cert(trust.store.get(), c.get());
      else
        sk_X509_push(trust.untrusted.get(), c.release());
    }
  }
  // Certificates of the store folder itself are offered only as intermediates, never as roots,
  // even when self-signed.
  for (const fs::path& file : FilesOf(folder))
    if (IsCertificateFile(file))
      for (TX509Ptr& c : ReadCertificates(file)) sk_X509_push(trust.untrusted.get(), c.release());
  ERR_clear_error();
  return trust;
}

// A verify callback returning 1 makes OpenSSL continue past every error, so X509_verify_cert
// builds the chain as far as the certificates reach.
int AcceptAll(int, X509_STORE_CTX*) { return 1; }

// Why a chain check failed, for the user, and where the store keeps what
// the check missed; OpenSSL's own words follow as a detail.
std::string VerifyFailureText(int error, const std::string& folder) {
  const std::string ca = (fs::path(folder) / "ca").string();
  const std::string crlHint =
      " Список отзыва сертификатов удостоверяющего центра (файл .crl) помещается в папку " + ca + ".";
  const std::string caHint =
      " Сертификаты удостоверяющих центров (файлы .pem, .crt или .cer) помещаются в папку " + ca + ".";
  std::string text;
  // Codes that files in "ca" could cure get a hint naming that folder. Expiry codes speak of the
  // authority's certificate because Verify has already checked the certificate's own dates.
  switch (error) {
    case X509_V_ERR_CERT_REVOKED: text = "сертификат отозван."; break;
    case X509_V_ERR_UNABLE_TO_GET_CRL:
      text = "не найден список отзыва сертификатов издателя." + crlHint;
      break;
    case X509_V_ERR_CRL_HAS_EXPIRED:
      text = "срок действия списка отзыва сертификатов истек: нужен новый список." + crlHint;
      break;
    case X509_V_ERR_CRL_NOT_YET_VALID:
      text = "список отзыва сертификатов еще не действует." + crlHint;
      break;
    case X509_V_ERR_CRL_SIGNATURE_FAILURE:
    case X509_V_ERR_UNABLE_TO_DECRYPT_CRL_SIGNATURE:
      text = "подпись списка отзыва сертификатов неверна." + crlHint;
      break;
    case X509_V_ERR_UNABLE_TO_GET_CRL_ISSUER:
      text = "не найден издатель списка отзыва сертификатов." + caHint;
      break;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
      text = "не найден сертификат удостоверяющего центра, выдавшего сертификат." + caHint;
      break;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
      text = "корневой сертификат цепочки не входит в число доверенных." + caHint;
      break;
    case X509_V_ERR_CERT_HAS_EXPIRED:
      text = "истек срок действия сертификата удостоверяющего центра.";
      break;
    case X509_V_ERR_CERT_NOT_YET_VALID:
      text = "сертификат удостоверяющего центра еще не действует.";
      break;
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
    case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
      text = "подпись сертификата неверна.";
      break;
    case X509_V_ERR_INVALID_CA:
      text = "издатель сертификата не является удостоверяющим центром.";
      break;
    case X509_V_ERR_INVALID_PURPOSE:
      text = "сертификат не предназначен для этого применения.";
      break;
    case X509_V_ERR_KEYUSAGE_NO_CRL_SIGN:
      text = "ключ удостоверяющего центра не предназначен для подписи списков отзыва." + crlHint;
      break;
    default: text = "цепочка сертификатов не подтверждена."; break;
  }
  return "Сертификат не прошел проверку: " + text + " (OpenSSL: " +
         X509_verify_cert_error_string(error) + ")";
}

// Passes the passphrase to the key reader, noting whether it was asked.
struct TPassphraseRequest {
  const std::string* passphrase = nullptr;
  bool asked = false;
};

// PEM_read_bio_PrivateKey calls this only for an encrypted key, which asked records. With no
// passphrase it returns -1 and the read fails; a passphrase longer than size is refused rather
// than cut short.
int PassphraseCallback(char* buffer, int size, int, void* user) {
  auto* request = static_cast<TPassphraseRequest*>(user);
  request->asked = true;
  if (request->passphrase == nullptr) return -1;
  const size_t length = request->passphrase->size();
  if (length > static_cast<size_t>(size)) return -1;
  std::memcpy(buffer, request->passphrase->data(), length);
  return static_cast<int>(length);
}

TKeyPtr ReadKey(const std::string& file, TPassphraseRequest& request) {
  TBioPtr bio(BIO_new_file(file.c_str(), "rb"));
  if (!bio) return nullptr;
  TKeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, PassphraseCallback, &request));
  ERR_clear_error();
  return key;
}

}  // namespace

TCertificateStore::TCertificateStore(std::string folder) : folder_(std::move(folder)) {}

TCertificateStore TCertificateStore::FromSettings() {
  return TCertificateStore(CertificatesFolder());
}

std::vector<TStoredCertificate> TCertificateStore::List(bool withKeyOnly) const {
  std::vector<TStoredCertificate> list;
  // Only the first certificate of each file is listed, and its key is the same path with ".key",
  // so "signer.pem" pairs with "signer.key".
  for (const fs::path& file : FilesOf(folder_)) {
    if (!IsCertificateFile(file)) continue;
    std::vector<TX509Ptr> read = ReadCertificates(file);
    if (read.empty()) continue;
    fs::path key = file;
    key.replace_extension(".key");
    std::error_code ec;
    const bool hasKey = fs::is_regular_file(key, ec);
    if (withKeyOnly && !hasKey) continue;
    TStoredCertificate entry;
    entry.File = file.string();
    entry.KeyFile = hasKey ? key.string() : std::string();
    // The uid is taken before the move, which leaves read.front() empty.
    entry.Uid = CertificateUid(read.front().get());
    entry.Certificate = std::move(read.front());
    list.push_back(std::move(entry));
  }
  return list;
}

TStoredCertificate TCertificateStore::Find(const std::string& reference) const {
  // A reference is "#" followed by a uid, so "" and "#" alone are rejected; the search reads the
  // whole store again through List.
  if (reference.size() < 2 || reference[0] != '#')
    throw Exception("Неверная ссылка на сертификат: \"" + reference + "\"");
  const std::string uid = reference.substr(1);
  for (TStoredCertificate& entry : List(false))
    if (AnsiSameText(entry.Uid, uid)) return std::move(entry);
  throw Exception("Сертификат " + reference + " не найден в хранилище " + folder_);
}

TKeyPtr TCertificateStore::LoadKey(const TStoredCertificate& certificate,
                                   const TPassphrasePrompt& prompt) const {
  if (certificate.KeyFile.empty())
    throw Exception("Закрытый ключ сертификата #" + certificate.Uid + " не найден");
  TSecret passphrase;
  std::string stored;
  // A failure to decode a stored value is reported, not passed over to the prompt.
  if (ReadUserSetting(kCertificateKeysKey, certificate.Uid, stored) && !stored.empty()) {
    try {
      passphrase.Text() = DecodePassword(stored);
    } catch (const Exception& error) {
      throw Exception("Не удалось прочитать сохраненный пароль закрытого ключа: " +
                      error.Message());
    }
  }
  TPassphraseRequest request;
  // Only a stored passphrase is offered on the first read. With none, the callback refuses and
  // sets asked, which shows that the key is encrypted.
  if (!stored.empty()) request.passphrase = &passphrase.Text();
  TKeyPtr key = ReadKey(certificate.KeyFile, request);
  // The prompt is used only for an encrypted key with nothing stored; a wrong stored passphrase
  // leads straight to the wrong-passphrase error below.
  if (!key && request.asked && stored.empty()) {
    if (!prompt || !prompt(certificate, passphrase.Text()))
      throw Exception("Не задан пароль закрытого ключа сертификата #" + certificate.Uid);
    // A fresh request resets asked, so the error below reflects the second read alone.
    request = TPassphraseRequest{&passphrase.Text()};
    key = ReadKey(certificate.KeyFile, request);
  }
  if (!key)
    throw Exception(request.asked
                        ? "Неверный пароль закрытого ключа сертификата #" + certificate.Uid
                        : "Не удалось прочитать закрытый ключ " + certificate.KeyFile);
  if (X509_check_private_key(certificate.Certificate.get(), key.get()) != 1) {
    ERR_clear_error();
    throw Exception("Закрытый ключ " + certificate.KeyFile + " не соответствует сертификату #" +
                    certificate.Uid);
  }
  return key;
}

void TCertificateStore::Verify(X509* certificate) const {
  // Checking the certificate's own dates first gives a message naming its uid.
  CheckInForce(certificate);
  TTrust trust = LoadTrust(folder_, true);
  // X509_V_FLAG_CRL_CHECK checks only the list of the certificate's direct issuer, and fails when
  // that list is missing from "ca".
  X509_STORE_set_flags(trust.store.get(), X509_V_FLAG_CRL_CHECK);
  TX509StoreCtxPtr context(X509_STORE_CTX_new());
  if (!context ||
      X509_STORE_CTX_init(context.get(), trust.store.get(), certificate, trust.untrusted.get()) != 1)
    throw Exception("Не удалось проверить сертификат");
  if (X509_verify_cert(context.get()) != 1) {
    const int error = X509_STORE_CTX_get_error(context.get());
    ERR_clear_error();
    throw Exception(VerifyFailureText(error, folder_));
  }
}

std::vector<TX509Ptr> TCertificateStore::Chain(X509* certificate) const {
  TTrust trust = LoadTrust(folder_, false);
  std::vector<TX509Ptr> chain;
  TX509StoreCtxPtr context(X509_STORE_CTX_new());
  if (!context ||
      X509_STORE_CTX_init(context.get(), trust.store.get(), certificate, trust.untrusted.get()) != 1)
    return chain;
  // Chain only: whatever the certificates' faults, build as far as they go.
  X509_STORE_CTX_set_verify_cb(context.get(), AcceptAll);
  X509_verify_cert(context.get());
  ERR_clear_error();
  STACK_OF(X509)* built = X509_STORE_CTX_get0_chain(context.get());
  // Index 0 is the certificate itself and is skipped. Each issuer gets its own reference, because
  // the context's stack keeps its own.
  for (int i = 1; built != nullptr && i < sk_X509_num(built); ++i) {
    X509* c = sk_X509_value(built, i);
    X509_up_ref(c);
    chain.emplace_back(c);
  }
  return chain;
}

std::string CertificateUid(X509* certificate) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // A SHA-1 digest is 20 bytes, so the uid has 40 characters; the byte 0xA7 gives "A" from its
  // high nibble and "7" from its low one.
  X509_digest(certificate, EVP_sha1(), digest, &length);
  static const char* digits = "0123456789ABCDEF";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text += digits[digest[i] >> 4];
    text += digits[digest[i] & 15];
  }
  return text;
}

std::string DescribeCertificate(X509* certificate) {
  X509_NAME* subject = X509_get_subject_name(certificate);
  const std::string person =
      Trimmed(NameEntry(subject, NID_surname) + " " + NameEntry(subject, NID_givenName));
  // The second dotted identifier is tried for "inn" only when the first gives "".
  std::string inn = NameEntry(subject, "1.2.643.3.131.1.1");
  if (inn.empty()) inn = NameEntry(subject, "1.2.643.100.4");
  const std::pair<const char*, std::string> lines[] = {
      {"uid", CertificateUid(certificate)},
      {"serial", Serial(certificate)},
      {"commonName", NameEntry(subject, NID_commonName)},
      {"cn", person},
      {"org", NameEntry(subject, NID_organizationName)},
      {"title", NameEntry(subject, NID_title)},
      {"ogrn", NameEntry(subject, "1.2.643.100.1")},
      {"inn", inn},
      {"notBefore", LocalTimeText(X509_get0_notBefore(certificate))},
      {"notAfter", LocalTimeText(X509_get0_notAfter(certificate))},
  };
  std::string text;
  // All ten lines are written even with empty values, each as name, tab, value, CR LF.
  for (const auto& [name, value] : lines) text += std::string(name) + "\t" + value + "\r\n";
  return text;
}

std::string CertificateTitle(X509* certificate) {
  X509_NAME* subject = X509_get_subject_name(certificate);
  return NameEntry(subject, NID_commonName) + " (№ " + Serial(certificate) + ", действует до " +
         LocalTimeText(X509_get0_notAfter(certificate)) + ")";
}

void CheckInForce(X509* certificate) {
  // X509_cmp_current_time is positive for a time after now and negative for one before, so a
  // future notBefore or a past notAfter raises.
  if (X509_cmp_current_time(X509_get0_notBefore(certificate)) > 0)
    throw Exception("Сертификат #" + CertificateUid(certificate) + " еще не действует");
  if (X509_cmp_current_time(X509_get0_notAfter(certificate)) < 0)
    throw Exception("Срок действия сертификата #" + CertificateUid(certificate) + " истек");
}

}  // namespace tarq
