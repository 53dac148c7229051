/*
 * Implements the shared helpers: memory streams filled from and read back as bytes, and one
 * scratch folder per process. ScratchFolder makes the folder at its first call through a
 * function-local static, whose destructor removes it when the process ends; ClearScratch empties
 * it between inputs, and WriteScratchFile puts files into it.
 */
#include "fuzz/fuzzinput.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace tarq::fuzz {

void Fill(TMemoryStream& stream, const uint8_t* data, size_t size) {
  stream.Clear();
  // An empty input writes nothing. The position goes back to 0 so readers start at the first byte.
  if (size > 0) stream.WriteBuffer(data, static_cast<int64_t>(size));
  stream.SetPosition(0);
}

std::string Bytes(TMemoryStream& stream) {
  return std::string(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

namespace {

struct TScratch {
  std::string path;
  TScratch() {
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                          "/tarq-fuzz-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp rewrites the six X's in place, so it needs a writable, nul-terminated buffer.
    if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("no scratch folder");
    path = buffer.data();
  }
  ~TScratch() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing.
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

const std::string& ScratchFolder() {
  static TScratch scratch;
  return scratch.path;
}

void ClearScratch() {
  const std::filesystem::path folder = ScratchFolder();
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // Owner rights are added first so that entries left without them can still be removed.
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
    std::filesystem::remove_all(entry.path());
  }
}

std::string WriteScratchFile(const std::string& name, std::string_view bytes) {
  const std::string path = ScratchFolder() + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
  return path;
}

}  // namespace tarq::fuzz
