// Detached signatures and envelope encryption of files in CMS (DER), the
// forms `openssl cms` and other CMS tools read. Every output is written to a
// temporary file beside it and renamed into place once complete, so a
// failure never leaves a part of one.
#pragma once

#include <openssl/bio.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/httpclient.h"
#include "plugins/certstore.h"

namespace tarq {

// Writes what write puts into the BIO to path, whole or not at all. write
// returns false on failure; raises Exception with the user's text then, or
// when the file cannot be written.
void WriteFileWhole(const std::string& path, const std::function<bool(BIO*)>& write);

// The signature of file by the certificate and its key (SHA-256), with the
// certificates of chain besides the signer's own. With a time-stamp server
// address the signature carries its RFC 3161 stamp over the signature value
// (CAdES-T), asked for within timeStampLimits (a stamp is a few kilobytes).
// Raises Exception with the user's text.
inline constexpr THttpLimits kTimeStampLimits{THttpLimits().Total, int64_t{1} << 20};
void SignFileDetached(const std::string& file, const std::string& signature, X509* certificate,
                      EVP_PKEY* key, const std::vector<TX509Ptr>& chain,
                      const std::string& timeStampServer,
                      const THttpLimits& timeStampLimits = kTimeStampLimits);

// file encrypted with AES-256-CBC for each recipient certificate. Raises
// Exception with the user's text.
void EncryptFileFor(const std::string& file, const std::string& target,
                    const std::vector<TX509Ptr>& recipients);

}  // namespace tarq
