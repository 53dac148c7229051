// Stored passwords: the text a settings file keeps in place of a password
// (the login of the backup share). The password itself goes to the desktop
// secret service when one answers, and the text only names it there;
// otherwise the text holds the password encrypted (AES-256-GCM) with a
// random key of the user's own, kept in a file that only this user can read.
// Texts written by earlier versions (the password xor-ed with the key kept
// in password.key) still read back while that key file is there and
// private; they are stored in the new form the next time they are saved.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace tarq {

// Where passwords go when a desktop secret service answers. Calls must come
// back within a short time whatever the service does.
class ISecretStore {
 public:
  virtual ~ISecretStore() = default;
  // False when no service answers or it did not take the secret.
  virtual bool Store(const std::string& id, const std::string& secret) = 0;
  // Nothing when no service answers or it holds nothing under id.
  virtual std::optional<std::string> Lookup(const std::string& id) = 0;
};

// Puts a secret store in place; nullptr restores the desktop secret
// service. Returns the old one.
std::unique_ptr<ISecretStore> SetSecretStore(std::unique_ptr<ISecretStore> store);

// GetUserConfigFolder()/morvanel/secrets.key: 32 random bytes as
// hexadecimal text, made on first use with mode 0600. Raises when the user
// has no configuration folder.
std::string PasswordKeyFileName();
// GetUserConfigFolder()/morvanel/password.key: the key earlier versions
// scrambled with, read only to read what they stored.
std::string LegacyPasswordKeyFileName();

// The text to store for password: empty for the empty password. Passwords
// are at most 255 bytes; longer ones, and a key file that is missing and
// cannot be made or is not safe to use, raise Exception.
std::string EncodePassword(const std::string& password);
// The password back from a stored text; the empty text gives the empty
// text. Raises Exception when the text cannot be read back: a password the
// secret service no longer holds or cannot give now, a damaged text, a key
// file that is missing or not safe to use.
std::string DecodePassword(const std::string& stored);

}  // namespace tarq
