#include "core/password.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "core/appfolders.h"
#include "core/folders.h"
#include "core/secretservice.h"
#include "platform/codepage.h"
#include "platform/exceptions.h"
#include "platform/sysutils.h"

namespace tarq {
namespace {

constexpr size_t kPasswordMaxBytes = 255;
constexpr size_t kKeyBytes = 32;
constexpr size_t kNonceBytes = 12;
constexpr size_t kTagBytes = 16;
constexpr size_t kIdBytes = 16;
// The smallest key the earlier scrambling used (index (256 - 1) / 5 at most).
constexpr size_t kLegacyKeyMinBytes = 52;
constexpr size_t kLegacyMinBytes = 32;
// A key file is a line of hexadecimal digits; anything longer is not one.
constexpr size_t kKeyFileMaxBytes = 4096;

constexpr std::string_view kServicePrefix = "secret-service:";
constexpr std::string_view kKeyFilePrefix = "key-file:";
// Binds a ciphertext to its use: a text made for something else does not
// decrypt as a stored password.
constexpr std::string_view kAssociatedData = "tarqReports stored password";

std::mutex storeMutex;
std::unique_ptr<ISecretStore> currentStore;

std::string ToHex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (unsigned char c : bytes) {
    text += digits[c >> 4];
    text += digits[c & 15];
  }
  return text;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Nothing when the text is not whole bytes of hexadecimal digits.
std::optional<std::string> FromHex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = HexDigit(text[i]);
    const int low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}

std::string RandomBytes(size_t count) {
  std::string bytes(count, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1)
    throw Exception("No random bytes for a password key");
  return bytes;
}

std::string ReadUpTo(int fd, size_t limit) {
  std::string text;
  char buffer[512];
  while (text.size() <= limit) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

// The folder without a trailing slash, which would make lstat follow a link.
std::string FolderOf(const std::string& fileName) {
  const size_t slash = fileName.rfind('/');
  return slash == std::string::npos || slash == 0 ? fileName.substr(0, slash + 1)
                                                   : fileName.substr(0, slash);
}

// The key's folder must be the user's own, and nobody else may put files
// into it. False when it does not exist.
bool CheckKeyFolder(const std::string& folder) {
  struct stat st {};
  if (lstat(folder.c_str(), &st) != 0) {
    if (errno == ENOENT) return false;
    throw EInOutError("Cannot read the folder \"" + folder + "\"", errno);
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 022) != 0) {
    throw Exception("The folder \"" + folder +
                    "\" is not a folder of this user's own that only this user can change");
  }
  return true;
}

// The key file open for reading; -1 when it does not exist. Refuses a file
// that another user could have put there or can read: a symbolic link, not
// a plain file, owned by someone else, open to others.
int OpenKeyFile(const std::string& fileName) {
  if (!CheckKeyFolder(FolderOf(fileName))) return -1;
  const int fd = open(fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return -1;
    if (errno == ELOOP) throw Exception("The password key \"" + fileName + "\" is a symbolic link");
    throw EInOutError("Cannot read the password key \"" + fileName + "\"", errno);
  }
  struct stat st {};
  std::string fault;
  if (fstat(fd, &st) != 0) {
    fault = "cannot be read";
  } else if (!S_ISREG(st.st_mode)) {
    fault = "is not a file";
  } else if (st.st_uid != geteuid()) {
    fault = "belongs to another user";
  } else if ((st.st_mode & 077) != 0) {
    fault = "is open to other users";
  }
  if (!fault.empty()) {
    close(fd);
    throw Exception("The password key \"" + fileName + "\" " + fault);
  }
  return fd;
}

// The key bytes of the file, at least minBytes of them; nothing when there
// is no file.
std::optional<std::string> ReadKeyFile(const std::string& fileName, size_t minBytes,
                                       size_t maxBytes) {
  const int fd = OpenKeyFile(fileName);
  if (fd < 0) return std::nullopt;
  const std::string text = Trim(ReadUpTo(fd, kKeyFileMaxBytes));
  close(fd);
  const std::optional<std::string> key = FromHex(text);
  if (!key || key->size() < minBytes || key->size() > maxBytes)
    throw Exception("The password key \"" + fileName + "\" is damaged");
  return key;
}

// A new random key, written under a name of its own and linked into place:
// no reader ever sees half a key, and of two processes making it at once
// both use the one that was linked first.
std::string CreateKeyFile(const std::string& fileName) {
  const std::string folder = FolderOf(fileName);
  ForceDirs(folder, 0700);
  if (!CheckKeyFolder(folder)) throw EInOutError("Cannot create folder \"" + folder + "\"", ENOENT);
  const std::string key = RandomBytes(kKeyBytes);
  const std::string text = ToHex(key) + "\n";
  const std::string temporary =
      fileName + ".new-" + std::to_string(getpid()) + "-" + ToHex(RandomBytes(4));
  const int fd =
      open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw EInOutError("Cannot create \"" + temporary + "\"", errno);
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                       fsync(fd) == 0;
  const int writeError = errno;
  close(fd);
  if (!written) {
    unlink(temporary.c_str());
    throw EInOutError("Cannot write \"" + temporary + "\"", writeError);
  }
  const int linked = link(temporary.c_str(), fileName.c_str());
  const int linkError = errno;
  unlink(temporary.c_str());
  if (linked == 0) return key;
  if (linkError != EEXIST) throw EInOutError("Cannot write \"" + fileName + "\"", linkError);
  if (std::optional<std::string> other = ReadKeyFile(fileName, kKeyBytes, kKeyBytes)) return *other;
  throw EInOutError("Cannot write \"" + fileName + "\"", ENOENT);
}

std::string CurrentKey(bool create) {
  const std::string fileName = PasswordKeyFileName();
  if (std::optional<std::string> key = ReadKeyFile(fileName, kKeyBytes, kKeyBytes)) return *key;
  if (!create) throw Exception("The password key \"" + fileName + "\" is missing");
  return CreateKeyFile(fileName);
}

struct TCipherContext {
  TCipherContext() : Context(EVP_CIPHER_CTX_new()) {
    if (Context == nullptr) throw Exception("No memory for the password cipher");
  }
  ~TCipherContext() { EVP_CIPHER_CTX_free(Context); }
  TCipherContext(const TCipherContext&) = delete;
  TCipherContext& operator=(const TCipherContext&) = delete;
  EVP_CIPHER_CTX* Context;
};

const unsigned char* Bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

unsigned char* Bytes(std::string& text) { return reinterpret_cast<unsigned char*>(text.data()); }

// AES-256-GCM one way or the other: encrypting sets tag, decrypting checks
// it. Nothing when decryption finds the text or the tag changed.
std::optional<std::string> RunCipher(bool encrypt, const std::string& key,
                                     const std::string& nonce, const std::string& input,
                                     std::string& tag) {
  std::string output(input.size(), '\0');
  TCipherContext c;
  int n = 0;
  const auto tagControl = encrypt ? EVP_CTRL_GCM_GET_TAG : EVP_CTRL_GCM_SET_TAG;
  const bool done =
      EVP_CipherInit_ex(c.Context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt) == 1 &&
      EVP_CIPHER_CTX_ctrl(c.Context, EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
      EVP_CipherInit_ex(c.Context, nullptr, nullptr, Bytes(key), Bytes(nonce), encrypt) == 1 &&
      EVP_CipherUpdate(c.Context, nullptr, &n, Bytes(kAssociatedData),
                       static_cast<int>(kAssociatedData.size())) == 1 &&
      EVP_CipherUpdate(c.Context, Bytes(output), &n, Bytes(input),
                       static_cast<int>(input.size())) == 1 &&
      (encrypt || EVP_CIPHER_CTX_ctrl(c.Context, tagControl, kTagBytes, Bytes(tag)) == 1) &&
      EVP_CipherFinal_ex(c.Context, Bytes(output) + n, &n) == 1 &&
      (!encrypt || EVP_CIPHER_CTX_ctrl(c.Context, tagControl, kTagBytes, Bytes(tag)) == 1);
  if (!done) return std::nullopt;
  return output;
}

// Nonce, ciphertext and tag.
std::string Encrypt(const std::string& key, const std::string& plain) {
  const std::string nonce = RandomBytes(kNonceBytes);
  std::string tag(kTagBytes, '\0');
  const std::optional<std::string> cipher = RunCipher(true, key, nonce, plain, tag);
  if (!cipher) throw Exception("The password cannot be encrypted");
  return nonce + *cipher + tag;
}

std::optional<std::string> Decrypt(const std::string& key, const std::string& sealed) {
  if (sealed.size() < kNonceBytes + kTagBytes) return std::nullopt;
  std::string tag = sealed.substr(sealed.size() - kTagBytes);
  return RunCipher(false, key, sealed.substr(0, kNonceBytes),
                   sealed.substr(kNonceBytes, sealed.size() - kNonceBytes - kTagBytes), tag);
}

// The scrambled form earlier versions stored: a length byte and the
// password, repeated up to at least 32 bytes, each byte xor-ed with key byte
// (i + 1) / 5. The length byte must agree with the text's size, so that a
// text unscrambled with the wrong key is not taken for a password.
std::optional<std::string> Unscramble(const std::string& scrambled, const std::string& key) {
  if (scrambled.size() < kLegacyMinBytes) return std::nullopt;
  std::string text = scrambled.substr(0, kPasswordMaxBytes + 1);
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(text[i] ^ key[(i + 1) / 5]);
  const size_t length = static_cast<uint8_t>(text[0]);
  const size_t least = std::max(kLegacyMinBytes, length + 1);
  if (length == 0 || scrambled.size() < least || scrambled.size() >= least + length)
    return std::nullopt;
  return text.substr(1, length);
}

std::string DecodeLegacy(const std::string& stored) {
  const std::string fileName = LegacyPasswordKeyFileName();
  const std::optional<std::string> key = ReadKeyFile(fileName, kLegacyKeyMinBytes, SIZE_MAX);
  if (!key) throw Exception("The stored password was kept with the key \"" + fileName +
                            "\", which is missing");
  // A settings file holding scrambled bytes reads as windows-1251 text, so
  // they arrive as its UTF-8 form; scrambled bytes themselves are seldom
  // valid UTF-8, which tells the two apart.
  std::optional<std::string> password;
  if (Utf8Sanitize(stored) == stored) password = Unscramble(Utf8ToCp1251(stored), *key);
  if (!password) password = Unscramble(stored, *key);
  if (password) return *password;
  throw Exception("The stored password is damaged");
}

std::string KeyFileName(std::string_view name) {
  const std::string folder = GetUserConfigFolder();
  if (folder.empty()) throw Exception("The user has no settings folder for the password key");
  return folder + "/morvanel/" + std::string(name);
}

ISecretStore& CurrentStore() {
  if (!currentStore) currentStore = std::make_unique<TSecretServiceStore>();
  return *currentStore;
}

}  // namespace

std::unique_ptr<ISecretStore> SetSecretStore(std::unique_ptr<ISecretStore> store) {
  std::lock_guard<std::mutex> lock(storeMutex);
  std::swap(currentStore, store);
  return store;
}

std::string PasswordKeyFileName() { return KeyFileName("secrets.key"); }

std::string LegacyPasswordKeyFileName() { return KeyFileName("password.key"); }

std::string EncodePassword(const std::string& password) {
  if (password.empty()) return "";
  if (password.size() > kPasswordMaxBytes) {
    throw Exception("A password is at most " + std::to_string(kPasswordMaxBytes) + " bytes long");
  }
  std::lock_guard<std::mutex> lock(storeMutex);
  const std::string id = ToHex(RandomBytes(kIdBytes));
  if (CurrentStore().Store(id, password)) return std::string(kServicePrefix) + id;
  return std::string(kKeyFilePrefix) + ToHex(Encrypt(CurrentKey(true), password));
}

std::string DecodePassword(const std::string& stored) {
  if (stored.empty()) return "";
  std::lock_guard<std::mutex> lock(storeMutex);
  if (stored.starts_with(kServicePrefix)) {
    const std::string id = stored.substr(kServicePrefix.size());
    const std::optional<std::string> bytes = FromHex(id);
    if (!bytes || bytes->size() != kIdBytes) throw Exception("The stored password is damaged");
    if (std::optional<std::string> password = CurrentStore().Lookup(id)) return *password;
    throw Exception("The desktop secret service does not give the stored password");
  }
  if (stored.starts_with(kKeyFilePrefix)) {
    const std::optional<std::string> sealed = FromHex(stored.substr(kKeyFilePrefix.size()));
    if (!sealed) throw Exception("The stored password is damaged");
    if (std::optional<std::string> password = Decrypt(CurrentKey(false), *sealed))
      return *password;
    throw Exception("The stored password does not match the password key");
  }
  return DecodeLegacy(stored);
}

}  // namespace tarq
