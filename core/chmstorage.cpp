/*
 * Decodes percent-escaped storage and path names and opens objects inside compiled-help files
 * through chmlib as read-only streams. It resolves a storage and path pair to a compiled-help
 * object, a file in a folder or a plain file. GetStorageStream decodes both names, turns them into
 * UTF-8 with forward slashes, then chooses by what storage names; lookup failures give a null
 * stream instead of an exception. Each TChmStream opens its own chmlib handle and closes it when
 * destroyed.
 */
#include "core/chmstorage.h"

#include <chm_lib.h>

#include <algorithm>
#include <filesystem>

#include "platform/codepage.h"
#include "platform/exceptions.h"
#include "platform/sysutils.h"

namespace tarq {

namespace {

// -1 for anything that is not a hex digit; both letter cases count.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Names from configuration and addresses may use either separator.
std::string Slashed(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// A relative path that stays inside the folder it is joined to.
bool StaysInside(const std::string& path) {
  // Rejects an empty or absolute path, then walks the parts between "/" and rejects any part that
  // is exactly "..": "a/../b" and "../x" fail, "a..b" passes.
  if (path.empty() || path.front() == '/') return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

std::unique_ptr<TStream> OpenPlainFile(const std::string& path) {
  return std::make_unique<TFileStream>(path, fmOpenRead | fmShareDenyNone);
}

}  // namespace

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    char c = text[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    // Example: "ab%4" decodes to "ab", and "ab%" also gives "ab".
    if (i + 2 >= n) break;  // a "%" among the last two characters ends the text
    char next = text[i + 1];
    // "%" followed by CR LF skips all three characters, while "%" followed by LF skips two.
    if (next == '\r' || next == '\n') {
      i += 2;
      char other = next == '\r' ? '\n' : '\r';
      if (i < n && text[i] == other) ++i;
      continue;
    }
    int high = HexValue(next);
    int low = HexValue(text[i + 2]);
    if (high >= 0 && low >= 0) {
      out += static_cast<char>(high * 16 + low);
      i += 3;
      continue;
    }
    // "%zz" keeps the "%" and goes on with "zz" as plain text.
    out += '%';
    ++i;
  }
  return out;
}

std::string DecodedNameToUtf8(std::string_view bytes) {
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t at = pos;
    char32_t ch = Utf8Next(bytes, pos);
    // Utf8Next gives '?' and one byte for anything that is not UTF-8.
    if (ch == U'?' && bytes[at] != '?') return Cp1251ToUtf8(bytes);
  }
  return std::string(bytes);
}

// ---- TChmStream ----

TChmStream::TChmStream(chmFile* file, std::unique_ptr<chmUnitInfo> unit)
    : file_(file), unit_(std::move(unit)), size_(static_cast<int64_t>(unit_->length)) {}

TChmStream::~TChmStream() { chm_close(file_); }

std::unique_ptr<TChmStream> TChmStream::Open(const std::string& storageFile, std::string path) {
  path = Slashed(std::move(path));
  // chmlib resolves paths from the root, so "a\b.htm" becomes "/a/b.htm".
  if (path.empty() || path.front() != '/') path.insert(0, 1, '/');
  chmFile* file = chm_open(storageFile.c_str());
  if (file == nullptr) return nullptr;
  auto unit = std::make_unique<chmUnitInfo>();
  if (chm_resolve_object(file, path.c_str(), unit.get()) != CHM_RESOLVE_SUCCESS) {
    // No TChmStream owns the handle yet, so it is closed here.
    chm_close(file);
    return nullptr;
  }
  return std::unique_ptr<TChmStream>(new TChmStream(file, std::move(unit)));
}

int64_t TChmStream::Read(void* buffer, int64_t count) {
  // A position past the end, which Seek allows, reads nothing.
  if (count <= 0 || position_ >= size_) return 0;
  int64_t wanted = std::min(count, size_ - position_);
  LONGINT64 done = chm_retrieve_object(file_, unit_.get(), static_cast<unsigned char*>(buffer),
                                       static_cast<LONGUINT64>(position_), wanted);
  // A short positive result is returned as it is; zero or less, with bytes wanted, means chmlib
  // failed.
  if (done <= 0) {
    throw EStreamError("Cannot read \"" + std::string(unit_->path) +
                       "\" from the compiled-help file");
  }
  position_ += done;
  return done;
}

int64_t TChmStream::Write(const void*, int64_t) {
  throw EStreamError("A stream inside a compiled-help file cannot be written");
}

int64_t TChmStream::Seek(int64_t offset, TSeekOrigin origin) {
  // Seeking past the end is allowed; only a negative target raises.
  int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? position_ : size_;
  int64_t target = base + offset;
  if (target < 0) throw EStreamError("Seek before the start of a stream");
  position_ = target;
  return position_;
}

// ---- lookup ----

bool OpenStorageStream(const std::string& storageFile, const std::string& path,
                       std::unique_ptr<TStream>& stream) {
  // Open returns null on failure; the catch also turns any exception it raises into false.
  try {
    stream = TChmStream::Open(storageFile, path);
  } catch (...) {
    stream.reset();
  }
  return stream != nullptr;
}

std::unique_ptr<TStream> GetStorageStream(const std::string& storage, const std::string& path) {
  try {
    std::string folder = Slashed(DecodedNameToUtf8(PercentDecode(storage)));
    std::string name = Slashed(DecodedNameToUtf8(PercentDecode(path)));
    // With no storage, the name stands alone as a path.
    if (folder.empty()) return IsRegularFile(name) ? OpenPlainFile(name) : nullptr;
    // A storage that is not a file as given is taken from the root, so "docs" becomes "/docs", and
    // then it is tested again as a file.
    if (!IsRegularFile(folder) && folder.front() != '/') folder.insert(0, 1, '/');
    if (IsRegularFile(folder)) {
      std::unique_ptr<TStream> stream;
      OpenStorageStream(folder, name, stream);
      return stream;
    }
    // The ".." check applies only to the folder case; a name inside compiled help is resolved by
    // chmlib.
    if (!StaysInside(name)) return nullptr;
    std::string file = IncludeTrailingPathDelimiter(folder) + name;
    return IsRegularFile(file) ? OpenPlainFile(file) : nullptr;
  } catch (...) {
    return nullptr;
  }
}

bool GetStorageIStream(const std::string& storage, const std::string& path,
                       std::unique_ptr<TStream>& stream) {
  stream = GetStorageStream(storage, path);
  return stream != nullptr;
}

}  // namespace tarq
