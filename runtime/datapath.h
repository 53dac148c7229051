// The data root: where the organisations' data places live. A root that
// begins with three backslashes ("\\\host[:port]\path") names a lock server;
// any other root is a local folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarq {

// The root a fresh installation uses and "local mode" falls back to: the
// folder "xbrl-reps" in the user's home folder. Worked out once per process,
// so that every comparison with the default sees the same text.
const std::string& DefaultDataPath();

// Does the root begin with the three backslashes of a lock server?
bool IsLockServerPath(std::string_view dataPath);

// The store of a data place on a local root: the file "data.xbrldb" in the
// folders of the organisation, the period's value and its kind.
std::string PlaceDataFile(const std::string& dataPath, const std::string& ogrn, const std::string& period,
                          const std::string& kind);

// The most nodes a document of a place under this root may build: a lock
// server's files come from outside, as answers do, and are held to a bound
// that no list or template of a place comes near; a local folder's own
// files are read as they stand (no bound).
inline constexpr int64_t kLockServerDocumentMaxNodes = 4'000'000;
int64_t PlaceDocumentNodes(std::string_view dataPath);

}  // namespace tarq
