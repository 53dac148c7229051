// Digests of stored files as lowercase hex, the form in which servers and
// versions files give them.
#pragma once

#include <string>

#include "platform/streams.h"

namespace tarq {

enum class TDigestKind { Md5, Sha256 };

// Reads stream to its end. Raises when a read fails or the digest is not
// available.
std::string StreamDigest(TStream& stream, TDigestKind kind);

}  // namespace tarq
