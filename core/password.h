// The scrambled form in which settings files keep a stored password: a length
// byte and the password, repeated to fill 32 bytes when shorter, each byte xor-ed with a
// key byte. The key is a setting, read from a key source; the default source
// is a file only its user can read, written with the default key when missing.
#pragma once

#include <memory>
#include <string>

namespace tarq {

// The smallest key that covers the longest scrambled text (256 bytes).
constexpr size_t kPasswordKeyMinBytes = 52;

class IPasswordKeySource {
 public:
  virtual ~IPasswordKeySource() = default;
  // The key bytes; raises Exception when the setting cannot be read or is not
  // a valid key.
  virtual std::string ReadKey() = 0;
};

// The key as hexadecimal text in a file (mode 0600). A missing file is
// created holding the default key.
class TPasswordKeyFile : public IPasswordKeySource {
 public:
  explicit TPasswordKeyFile(std::string fileName) : fileName_(std::move(fileName)) {}
  std::string ReadKey() override;
  const std::string& FileName() const { return fileName_; }

 private:
  std::string fileName_;
};

// The default key as hexadecimal text, the value a new key file receives.
const std::string& DefaultPasswordKeyText();
// GetUserConfigFolder()/morvanel/password.key (the temporary folder's
// morvanel/ when the user has no settings folder).
std::string DefaultPasswordKeyFileName();

// Puts a key source in place; nullptr restores the key file. Returns the old one.
std::unique_ptr<IPasswordKeySource> SetPasswordKeySource(std::unique_ptr<IPasswordKeySource> source);

// The empty password gives the empty text. Passwords are at most 255 bytes;
// longer ones raise Exception.
std::string EncodePassword(const std::string& password);
// The empty text gives the empty text.
std::string DecodePassword(const std::string& scrambled);

}  // namespace tarq
