// Storage URLs from pages and settings: split into their parts, checked for
// paths that leave their place, redacted for messages, given another path and
// turned into local paths. Percent-encoding decodes back to what was encoded;
// a redacted URL names the same host and path without user and password; the
// path of a URL with a host that passes the check never climbs above the
// server's root.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

#include "fuzz/fuzzinput.h"
#include "platform/exceptions.h"
#include "runtime/storageurl.h"

namespace {

// Whether the path, taken part by part, ever climbs above where it starts.
bool ClimbsAbove(const std::string& path) {
  int depth = 0;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t end = std::min(path.find_first_of("/\\", start), path.size());
    const std::string part = path.substr(start, end - start);
    if (part == "..") {
      if (--depth < 0) return true;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    start = end + 1;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarq;
  const fuzz::TSplitInput input = fuzz::SplitAtMark(fuzz::Text(data, size));
  const std::string url(input.First);
  const TStorageUrl parts = ParseStorageUrl(url);
  (void)parts.IsLocal();

  if (DecodeUrl(PercentEncode(url)) != url) std::abort();

  // Without its user and password a URL whose scheme is a word names the same
  // place; one whose remaining text holds another "@" is left alone, since
  // that one would be taken for the end of a user part in its turn. (A text
  // without a scheme is a local path whatever it holds.)
  const std::string redacted = RedactStorageUrl(url);
  const size_t slashes = redacted.find("://");
  const bool word = !parts.Scheme.empty() && parts.Scheme != "its" &&
                    std::all_of(parts.Scheme.begin(), parts.Scheme.end(),
                                [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
  if ((!parts.User.empty() || !parts.Password.empty()) && word && slashes != std::string::npos &&
      redacted.find('@', slashes + 3) == std::string::npos) {
    const TStorageUrl shown = ParseStorageUrl(redacted);
    if (!shown.User.empty() || !shown.Password.empty() || shown.Host != parts.Host ||
        shown.Path != parts.Path)
      std::abort();
  }

  if (StoragePathAllowed(url) && !parts.IsLocal() && parts.Scheme != "its" &&
      (ClimbsAbove(parts.Path) || ClimbsAbove(DecodeUrl(parts.Path))))
    std::abort();
  if (parts.IsLocal()) (void)LocalStoragePath(parts);

  if (input.Second) {
    const std::string changed = ChangeStoragePath(url, std::string(*input.Second));
    const TStorageUrl again = ParseStorageUrl(changed);
    (void)again;
    (void)StoragePathAllowed(changed);
  }
  return 0;
}
