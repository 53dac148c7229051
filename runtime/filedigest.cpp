/*
 * Hashes a stream from its current position to its end with OpenSSL's EVP interface, using MD5
 * when kind says so and SHA-256 otherwise. Returns the digest as lowercase hex: 32 characters for
 * MD5, 64 for SHA-256.
 */
#include "runtime/filedigest.h"

#include <openssl/evp.h>

#include <cstdint>
#include <memory>

#include "platform/exceptions.h"

namespace tarq {

std::string StreamDigest(TStream& stream, TDigestKind kind) {
  const bool md5 = kind == TDigestKind::Md5;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                   EVP_MD_CTX_free);
  if (!context ||
      EVP_DigestInit_ex(context.get(), md5 ? EVP_md5() : EVP_sha256(), nullptr) != 1)
    throw Exception(md5 ? "MD5 is not available" : "SHA-256 is not available");
  uint8_t block[65536];
  for (int64_t got; (got = stream.Read(block, sizeof block)) > 0;)
    EVP_DigestUpdate(context.get(), block, static_cast<size_t>(got));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(context.get(), digest, &size);
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < size; ++i) {
    // High nibble first, so a byte of 0x3f becomes "3f".
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 15];
  }
  return text;
}

}  // namespace tarq
