#include "core/password.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "core/appfolders.h"
#include "core/folders.h"
#include "platform/exceptions.h"
#include "platform/sysutils.h"

namespace tarq {
namespace {

constexpr size_t kScrambledMinBytes = 32;
constexpr size_t kPasswordMaxBytes = 255;

std::mutex sourceMutex;
std::unique_ptr<IPasswordKeySource> currentSource;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Empty when the text is not whole bytes of hexadecimal digits.
std::string HexToBytes(const std::string& text) {
  std::string bytes;
  if (text.size() % 2 != 0) return "";
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = HexDigit(text[i]);
    const int low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return "";
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}

std::string ReadWholeFile(int fd) {
  std::string text;
  char buffer[512];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

// Writes the default key beside the target and renames it into place, so a
// reader never sees half a key.
void WriteDefaultKey(const std::string& fileName) {
  ForceDirs(ExtractFilePath(fileName), 0700);
  const std::string temporary = fileName + ".new" + std::to_string(getpid());
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw EInOutError("Cannot create \"" + temporary + "\"", errno);
  const std::string text = DefaultPasswordKeyText() + "\n";
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const int error = errno;
  close(fd);
  if (!written || rename(temporary.c_str(), fileName.c_str()) != 0) {
    const int renameError = written ? errno : error;
    unlink(temporary.c_str());
    throw EInOutError("Cannot write \"" + fileName + "\"", renameError);
  }
}

std::string CurrentKey() {
  std::lock_guard<std::mutex> lock(sourceMutex);
  if (!currentSource) currentSource = std::make_unique<TPasswordKeyFile>(DefaultPasswordKeyFileName());
  const std::string key = currentSource->ReadKey();
  if (key.size() < kPasswordKeyMinBytes) throw Exception("The password key is too short");
  return key;
}

// Byte i pairs with key byte (i + 1) / 5, so the same pass scrambles and
// unscrambles.
void Scramble(std::string& text, const std::string& key) {
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(text[i] ^ key[(i + 1) / 5]);
}

}  // namespace

std::string TPasswordKeyFile::ReadKey() {
  int fd = open(fileName_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    WriteDefaultKey(fileName_);
    fd = open(fileName_.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) throw EInOutError("Cannot read the password key \"" + fileName_ + "\"", errno);
  const std::string text = Trim(ReadWholeFile(fd));
  close(fd);
  const std::string key = HexToBytes(text);
  if (key.size() < kPasswordKeyMinBytes) {
    throw Exception("The password key in \"" + fileName_ + "\" is not " +
                    std::to_string(kPasswordKeyMinBytes) + " or more hexadecimal bytes");
  }
  return key;
}

const std::string& DefaultPasswordKeyText() {
  static const std::string text =
      "ac79938c367242680492d27b0e02bc08fb74938a8a2ceff3175d23e28c3e454b"
      "fe1bdb5a6b637b7f7fd99e74a58bf5d1818611973d8a2872a7ec2dfde8bcc224";
  return text;
}

std::string DefaultPasswordKeyFileName() {
  std::string folder = GetUserConfigFolder();
  if (folder.empty()) folder = GetSystemTempFolder();
  return folder + "/morvanel/password.key";
}

std::unique_ptr<IPasswordKeySource> SetPasswordKeySource(
    std::unique_ptr<IPasswordKeySource> source) {
  std::lock_guard<std::mutex> lock(sourceMutex);
  std::swap(currentSource, source);
  return source;
}

std::string EncodePassword(const std::string& password) {
  if (password.empty()) return "";
  if (password.size() > kPasswordMaxBytes) {
    throw Exception("A password is at most " + std::to_string(kPasswordMaxBytes) + " bytes long");
  }
  std::string text(1, static_cast<char>(password.size()));
  text += password;
  while (text.size() < kScrambledMinBytes) text += password;
  // The repeats only fill the text up to its minimum; what runs past it carries
  // nothing, so a short password always gives 32 bytes.
  if (password.size() + 1 < kScrambledMinBytes) text.resize(kScrambledMinBytes);
  Scramble(text, CurrentKey());
  return text;
}

std::string DecodePassword(const std::string& scrambled) {
  if (scrambled.empty()) return "";
  // Only the length byte and the longest password can matter.
  std::string text = scrambled.substr(0, kPasswordMaxBytes + 1);
  Scramble(text, CurrentKey());
  const size_t length = static_cast<uint8_t>(text[0]);
  return text.substr(1, length);
}

}  // namespace tarq
