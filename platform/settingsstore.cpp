/*
 * Keeps settings in an INI-style text file of bracketed sections and name=value lines: a per-user
 * read-write file and a machine-wide read-only one. Every read opens and parses the whole file
 * afresh, and a read that fails counts as no value. Every change goes through Modify. Modify locks
 * a companion file, reads and parses the file under that lock, edits the parsed lines, and renames
 * a fully written temporary file over the original. Keys, names and values are percent-escaped
 * wherever a character would break the line format.
 */
#include "platform/settingsstore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "platform/codepage.h"
#include "platform/exceptions.h"
#include "platform/filelock.h"
#include "platform/xdgfolders.h"

namespace tarq {
namespace {

constexpr char kUserSubPath[] = "/morvanel/registry.ini";
constexpr char kMachineFile[] = "/etc/morvanel/registry.ini";

// ---- Escapes ---------------------------------------------------------------

enum class TPart { Key, Name, Value };

bool NeedsEscape(TPart part, std::string_view text, size_t i) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  // Controls, DEL and '%' itself are always escaped, so unescaping cannot misread a literal
  // percent sign.
  if (c < 0x20 || c == 0x7F || c == '%') return true;
  // A leading or trailing space would be lost to TrimBlanks on reading; for example, the name " x"
  // is written as "%20x".
  if ((i == 0 || i + 1 == text.size()) && c == ' ') return true;
  switch (part) {
    case TPart::Key:
      // A ']' inside a key would end the header early when the line is parsed.
      return c == ']';
    case TPart::Name:
      // '=' would split the name from the value, and a leading '[' or ';' would make the line read
      // as a header or a comment.
      return c == '=' || (i == 0 && (c == '[' || c == ';'));
    case TPart::Value:
      return false;
  }
  return false;
}

std::string Escape(TPart part, std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (NeedsEscape(part, text, i)) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      out += '%';
      // Two uppercase hex digits per byte: '=' becomes "%3D".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += text[i];
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A "%" not followed by two hexadecimal digits stands for itself, so a hand
// edit never loses text.
std::string UnescapeValue(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // The check needs two more characters after '%', so a '%' among the last two characters is
    // copied as it is.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = HexDigit(text[i + 1]);
      const int low = HexDigit(text[i + 2]);
      if (high >= 0 && low >= 0) {
        // Example: "a%3Db" becomes "a=b", and i skips the two digits.
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // A trailing '\r' is trimmed too, so lines with Windows endings still compare equal.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// ---- Files -----------------------------------------------------------------

// The whole file; nullopt when it does not exist. Raises for any other
// failure, so that a change never replaces a file it could not read.
std::optional<std::string> ReadWholeFile(const std::string& fileName) {
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file, or a missing folder on its path, means nothing is stored yet rather than an
    // error.
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    throw EInOutError("Cannot open settings file \"" + fileName + "\"", errno);
  }
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      // errno is saved before close, which may overwrite it.
      const int error = errno;
      ::close(fd);
      throw EInOutError("Cannot read settings file \"" + fileName + "\"", error);
    }
    if (got == 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return text;
}

std::string FolderOf(const std::string& fileName) {
  const size_t slash = fileName.rfind('/');
  // Examples: "/a/b.ini" gives "/a", "/x" gives "/", and "x" gives ".".
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : fileName.substr(0, slash);
}

// The settings folder is the user's own: made with mode 0700.
void MakeFolder(const std::string& folder) {
  std::error_code error;
  // Parents are made with the default mode and any error is ignored here; only the last folder is
  // made with mkdir.
  std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), error);
  // EEXIST is accepted, so a folder that already exists passes whatever its mode.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    throw EInOutError("Cannot create folder \"" + folder + "\"", errno);
}

void WriteAll(int fd, std::string_view text, const std::string& fileName) {
  while (!text.empty()) {
    // write may put fewer bytes than asked; the loop continues with the rest.
    const ssize_t put = ::write(fd, text.data(), text.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      throw EInOutError("Cannot write settings file \"" + fileName + "\"", errno);
    }
    text.remove_prefix(static_cast<size_t>(put));
  }
}

// Writes text to a new file in the target's folder and renames it over the
// target: readers see the old file or the new one, never a part.
void ReplaceFile(const std::string& fileName, std::string_view text) {
  std::string temp = fileName + ".XXXXXX";
  // The temporary file sits beside the target, so the rename stays within one file system.
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) throw EInOutError("Cannot create a file beside \"" + fileName + "\"", errno);
  try {
    WriteAll(fd, text, temp);
    // Flushed before the rename, so the new name never points at content not yet on disk.
    if (::fsync(fd) != 0) throw EInOutError("Cannot write settings file \"" + temp + "\"", errno);
  } catch (...) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
  ::close(fd);
  // On success rename replaces the target in one step; on failure the temporary file is removed
  // and the old file stays.
  if (::rename(temp.c_str(), fileName.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    throw EInOutError("Cannot replace settings file \"" + fileName + "\"", error);
  }
}

// An exclusive flock on "<file>.lock", held for the object's life.
class TFileLock {
 public:
  TFileLock(const std::string& fileName, std::chrono::milliseconds timeout) {
    // The lock lives on a separate file because ReplaceFile gives the settings file a new inode on
    // each change, so a lock taken on the settings file itself would not be held by later writers.
    const std::string lockName = fileName + ".lock";
    fd_ = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) throw EInOutError("Cannot open lock file \"" + lockName + "\"", errno);
    const int error = FlockWithin(fd_, LOCK_EX, timeout, std::chrono::milliseconds(2));
    if (error != 0) {
      ::close(fd_);
      // EWOULDBLOCK means the timeout ran out while another holder kept the lock.
      if (error == EWOULDBLOCK) throw EInOutError("Settings file \"" + fileName + "\" stays locked by another process");
      throw EInOutError("Cannot lock \"" + lockName + "\"", error);
    }
  }
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;
  ~TFileLock() { ::close(fd_); }  // closing the descriptor releases the lock

 private:
  int fd_ = -1;
};

}  // namespace

// ---- Content ---------------------------------------------------------------

// The file as sections of raw lines. Lines before the first section header
// form a section without a header. Only lines the store changes are
// rewritten; everything else goes back as it came.
class TSettingsStore::TContent {
 public:
  explicit TContent(std::string_view text) {
    // sections_ therefore always has at least one element, and index 0 never has a header.
    sections_.push_back({});  // the lines before the first header
    while (!text.empty()) {
      const size_t end = text.find('\n');
      std::string_view line = text.substr(0, end);
      text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
      // CRLF lines are kept without '\r'; Text writes them back with '\n' alone.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      const std::string_view trimmed = TrimBlanks(line);
      // A header is recognised only after blanks are trimmed; its name is stored unescaped, and
      // Text rebuilds the header line from that name.
      if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
        sections_.push_back({UnescapeValue(trimmed.substr(1, trimmed.size() - 2)), true, {}});
      } else {
        sections_.back().Lines.emplace_back(line);
      }
    }
  }

  std::string Text() const {
    std::string out;
    for (const TSection& section : sections_) {
      if (section.HasHeader) {
        out += '[';
        out += Escape(TPart::Key, section.Name);
        out += "]\n";
      }
      // Every line gets a '\n', so a file that lacked a final newline gains one on rewrite.
      for (const std::string& line : section.Lines) out += line + "\n";
    }
    return out;
  }

  bool HasKey(std::string_view key) const { return Find(key) != nullptr; }

  bool Read(std::string_view key, std::string_view name, std::string& value) const {
    const TSection* section = Find(key);
    if (section == nullptr) return false;
    for (const std::string& line : section->Lines) {
      std::string lineValue;
      // The first matching line wins; later duplicates of the name are ignored.
      if (Matches(line, name, &lineValue)) {
        value = std::move(lineValue);
        return true;
      }
    }
    return false;
  }

  // The first line of that name gets the new value; a new line goes after
  // the section's last entry, before the blank lines that end it.
  void Write(std::string_view key, std::string_view name, std::string_view value) {
    TSection* section = Find(key);
    if (section == nullptr) {
      // A blank line is put between the previous last line and the new header, unless the file
      // ends blank or empty.
      if (!sections_.back().Lines.empty() && !TrimBlanks(sections_.back().Lines.back()).empty())
        sections_.back().Lines.emplace_back();
      // The key is stored raw here and escaped by Text when written.
      sections_.push_back({std::string(key), true, {}});
      section = &sections_.back();
    }
    const std::string line = Escape(TPart::Name, name) + "=" + Escape(TPart::Value, value);
    for (std::string& existing : section->Lines) {
      // Only the first matching line is replaced; any later duplicates stay as they are.
      if (Matches(existing, name, nullptr)) {
        existing = line;
        return;
      }
    }
    auto at = section->Lines.end();
    while (at != section->Lines.begin() && TrimBlanks(*(at - 1)).empty()) --at;
    section->Lines.insert(at, line);
  }

  // True when a line went.
  bool Delete(std::string_view key, std::string_view name) {
    TSection* section = Find(key);
    if (section == nullptr) return false;
    bool deleted = false;
    // Unlike Write, every line of that name is removed, duplicates included.
    for (auto it = section->Lines.begin(); it != section->Lines.end();) {
      if (Matches(*it, name, nullptr)) {
        it = section->Lines.erase(it);
        deleted = true;
      } else {
        ++it;
      }
    }
    return deleted;
  }

 private:
  struct TSection {
    // Unescaped key, compared with AnsiSameText.
    std::string Name;
    bool HasHeader = false;
    std::vector<std::string> Lines;
  };

  // A "name=value" line of that name; comments and lines without "=" match
  // nothing.
  static bool Matches(std::string_view line, std::string_view name, std::string* value) {
    const std::string_view trimmed = TrimBlanks(line);
    if (trimmed.empty() || trimmed.front() == ';') return false;
    const size_t equals = trimmed.find('=');
    if (equals == std::string_view::npos) return false;
    // Both sides of '=' are trimmed and unescaped before comparing, so " a = 1 " matches the name
    // "a" with the value "1".
    if (!AnsiSameText(UnescapeValue(TrimBlanks(trimmed.substr(0, equals))), name)) return false;
    if (value != nullptr) *value = UnescapeValue(TrimBlanks(trimmed.substr(equals + 1)));
    return true;
  }

  const TSection* Find(std::string_view key) const {
    for (const TSection& section : sections_)
      if (section.HasHeader && AnsiSameText(section.Name, key)) return &section;
    return nullptr;
  }
  TSection* Find(std::string_view key) {
    // One search serves both overloads; the cast is sound because this object is not const.
    return const_cast<TSection*>(static_cast<const TContent&>(*this).Find(key));
  }

  // Kept in file order, so Text reproduces the order of sections and lines.
  std::vector<TSection> sections_;
};

// ---- Store -----------------------------------------------------------------

TSettingsStore::TSettingsStore(std::string fileName, bool readOnly)
    : fileName_(std::move(fileName)), readOnly_(readOnly) {}

TSettingsStore TSettingsStore::User() {
  const std::string folder = UserConfigFolder();
  // Without a configuration folder there is no place for the file, so construction raises instead
  // of using a relative path.
  if (folder.empty())
    throw EInOutError("The user has no configuration folder for the settings store");
  return TSettingsStore(folder + kUserSubPath);
}

// Marked read-only, so every Modify on it raises before touching the file.
TSettingsStore TSettingsStore::Machine() { return TSettingsStore(kMachineFile, true); }

namespace {

// Reading never raises: a file that cannot be read holds nothing.
std::optional<std::string> TryReadFile(const std::string& fileName) {
  try {
    // Unlike Modify, which lets ReadWholeFile raise so that a file it could not read is never
    // replaced.
    return ReadWholeFile(fileName);
  } catch (const EInOutError&) {
    return std::nullopt;
  }
}

}  // namespace

bool TSettingsStore::KeyExists(std::string_view key) const {
  const std::optional<std::string> text = TryReadFile(fileName_);
  // The file is read again on every call; nothing is cached between calls.
  return text && TContent(*text).HasKey(key);
}

bool TSettingsStore::ReadValue(std::string_view key, std::string_view name,
                               std::string& value) const {
  const std::optional<std::string> text = TryReadFile(fileName_);
  return text && TContent(*text).Read(key, name, value);
}

std::string TSettingsStore::ReadString(std::string_view key, std::string_view name,
                                       const std::string& defaultValue) const {
  std::string value;
  // The default is returned for a missing file, key or name alike.
  return ReadValue(key, name, value) ? value : defaultValue;
}

template <typename Change>
void TSettingsStore::Modify(Change change) {
  // Checked first, so a read-only store never creates folders or lock files.
  if (readOnly_) throw EInOutError("Settings file \"" + fileName_ + "\" is read-only");
  MakeFolder(FolderOf(fileName_));
  // The lock is taken before reading, so two writers cannot both read the old text and lose one
  // change; it is released when lock leaves scope, after the rename.
  TFileLock lock(fileName_, lockTimeout_);
  const std::optional<std::string> text = ReadWholeFile(fileName_);
  // A missing file is edited as empty text, so the first write creates it.
  TContent content(text ? *text : std::string());
  // The file is rewritten only when change reports an edit; DeleteValue of an absent name leaves
  // the file untouched.
  if (change(content)) ReplaceFile(fileName_, content.Text());
}

void TSettingsStore::WriteValue(std::string_view key, std::string_view name,
                                std::string_view value) {
  Modify([&](TContent& content) {
    content.Write(key, name, value);
    return true;
  });
}

void TSettingsStore::DeleteValue(std::string_view key, std::string_view name) {
  Modify([&](TContent& content) { return content.Delete(key, name); });
}

bool ReadUserSetting(const std::string& key, const std::string& name, std::string& value) {
  const std::string folder = UserConfigFolder();
  // Returns false when there is no configuration folder, where TSettingsStore::User would raise.
  return !folder.empty() && TSettingsStore(folder + kUserSubPath).ReadValue(key, name, value);
}

}  // namespace tarq
