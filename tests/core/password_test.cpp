#include "core/password.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "core/folders.h"
#include "platform/codepage.h"
#include "platform/exceptions.h"
#include "tests/core/scratchfolder.h"

namespace tarq {
namespace {

using testing::EnvGuard;
using testing::ReadFile;
using testing::ScratchFolder;
using testing::WriteFile;

// A secret service in memory that answers while Answers is true.
struct TFakeSecrets {
  bool Answers = true;
  std::map<std::string, std::string> Items;
};

class TFakeSecretStore : public ISecretStore {
 public:
  explicit TFakeSecretStore(std::shared_ptr<TFakeSecrets> secrets) : secrets_(std::move(secrets)) {}
  bool Store(const std::string& id, const std::string& secret) override {
    if (!secrets_->Answers) return false;
    secrets_->Items[id] = secret;
    return true;
  }
  std::optional<std::string> Lookup(const std::string& id) override {
    const auto found = secrets_->Items.find(id);
    if (!secrets_->Answers || found == secrets_->Items.end()) return std::nullopt;
    return found->second;
  }

 private:
  std::shared_ptr<TFakeSecrets> secrets_;
};

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The scrambling earlier versions stored, written out apart from the code
// that reads it: a length byte and the password repeated to 32 bytes, each
// byte xor-ed with key byte (i + 1) / 5.
std::string LegacyScramble(const std::string& password, const std::string& key) {
  std::string text(1, static_cast<char>(password.size()));
  while (text.size() < 32) text += password;
  if (password.size() + 1 < 32) text.resize(32);
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(text[i] ^ key[(i + 1) / 5]);
  return text;
}

std::string FromHexText(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// Every test keeps its settings in a scratch folder, whatever the desktop
// offers, and sets whether a secret service answers.
class PasswordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = SetSecretStore(std::make_unique<TFakeSecretStore>(secrets_));
  }
  void TearDown() override { SetSecretStore(std::move(old_)); }

  std::string Config() const { return scratch_ / "config"; }
  std::string Folder() const { return Config() + "/morvanel"; }
  std::string KeyFile() const { return Folder() + "/secrets.key"; }
  std::string LegacyKeyFile() const { return Folder() + "/password.key"; }

  ScratchFolder scratch_;
  EnvGuard config_{"XDG_CONFIG_HOME", Config().c_str()};
  std::shared_ptr<TFakeSecrets> secrets_ = std::make_shared<TFakeSecrets>();
  std::unique_ptr<ISecretStore> old_;
};

TEST_F(PasswordTest, WithASecretServiceTheSettingOnlyNamesThePassword) {
  const std::string stored = EncodePassword("секрет");
  EXPECT_TRUE(stored.starts_with("secret-service:")) << stored;
  EXPECT_EQ(stored.find("секрет"), std::string::npos);
  ASSERT_EQ(secrets_->Items.size(), 1u);
  EXPECT_EQ(secrets_->Items.begin()->second, "секрет");
  EXPECT_EQ(DecodePassword(stored), "секрет");
  // Each password is an item of its own; no key file is made.
  EXPECT_NE(EncodePassword("секрет"), stored);
  EXPECT_FALSE(std::filesystem::exists(KeyFile()));

  // A service that is away, or no longer holds it, gives nothing.
  secrets_->Answers = false;
  EXPECT_THROW(DecodePassword(stored), Exception);
  secrets_->Answers = true;
  secrets_->Items.clear();
  EXPECT_THROW(DecodePassword(stored), Exception);
  EXPECT_THROW(DecodePassword("secret-service:../x"), Exception);
}

// Without a service the password is encrypted with a random key that only
// this user can read, made whatever the umask; without that key file the
// text is worth nothing.
TEST_F(PasswordTest, WithoutAServiceARandomPrivateKeyFileEncrypts) {
  secrets_->Answers = false;
  const mode_t oldMask = umask(0);
  const std::string stored = EncodePassword("pw");
  umask(oldMask);
  EXPECT_TRUE(stored.starts_with("key-file:")) << stored;
  EXPECT_EQ(ModeOf(KeyFile()), 0600u);
  EXPECT_EQ(ModeOf(Folder()), 0700u);
  EXPECT_EQ(DecodePassword(stored), "pw");
  EXPECT_NE(EncodePassword("pw"), stored);
  // A stored text always reads back, whatever service answers meanwhile.
  secrets_->Answers = true;
  EXPECT_EQ(DecodePassword(stored), "pw");

  // Another user's key (a new random one) does not open it, and neither does
  // no key at all.
  const std::string key = ReadFile(KeyFile()).value_or("");
  ASSERT_EQ(key.size(), 65u);
  std::filesystem::remove(KeyFile());
  EXPECT_THROW(DecodePassword(stored), Exception);
  secrets_->Answers = false;
  EncodePassword("other");
  EXPECT_NE(ReadFile(KeyFile()).value_or(""), key);
  EXPECT_THROW(DecodePassword(stored), Exception);
}

TEST_F(PasswordTest, EveryLengthRoundTripsAndDamageIsRefused) {
  for (bool service : {true, false}) {
    secrets_->Answers = service;
    for (size_t length : {1u, 2u, 31u, 32u, 100u, 255u}) {
      std::string password;
      for (size_t i = 0; i < length; ++i) password += static_cast<char>(i * 37 + 1);
      EXPECT_EQ(DecodePassword(EncodePassword(password)), password) << length << service;
    }
    EXPECT_EQ(EncodePassword(""), "");
    EXPECT_EQ(DecodePassword(""), "");
    EXPECT_THROW(EncodePassword(std::string(256, 'x')), Exception);
  }
  std::string stored = EncodePassword("secret");
  // One bit changed anywhere, a cut text, and what is not a stored text.
  std::string flipped = stored;
  flipped.back() = flipped.back() == '0' ? '1' : '0';
  const std::string cases[] = {flipped, stored.substr(0, stored.size() - 2), "key-file:zz",
                               "key-file:", "plain text", std::string(1000, '\xff')};
  for (const std::string& text : cases) EXPECT_THROW(DecodePassword(text), Exception) << text;
}

// A key file another user could have placed or can read is not used.
TEST_F(PasswordTest, AKeyFileThatIsNotPrivateIsRefused) {
  secrets_->Answers = false;
  const std::string stored = EncodePassword("pw");
  const std::string key = ReadFile(KeyFile()).value_or("");
  const std::string elsewhere = scratch_ / "elsewhere.key";
  struct TCase {
    const char* Name;
    std::function<bool()> Spoil;  // false when this user cannot set the case up
  };
  const TCase cases[] = {
      {"symbolic link",
       [&] {
         WriteFile(elsewhere, key);
         chmod(elsewhere.c_str(), 0600);
         return symlink(elsewhere.c_str(), KeyFile().c_str()) == 0;
       }},
      {"readable by others",
       [&] {
         WriteFile(KeyFile(), key);
         return chmod(KeyFile().c_str(), 0644) == 0;
       }},
      {"another user's",
       [&] {
         WriteFile(KeyFile(), key);
         chmod(KeyFile().c_str(), 0600);
         return chown(KeyFile().c_str(), 65534, 65534) == 0;
       }},
      {"a folder others may change",
       [&] {
         WriteFile(KeyFile(), key);
         chmod(KeyFile().c_str(), 0600);
         return chmod(Folder().c_str(), 0777) == 0;
       }},
  };
  for (const TCase& c : cases) {
    std::filesystem::remove(KeyFile());
    chmod(Folder().c_str(), 0700);
    if (!c.Spoil()) continue;
    EXPECT_THROW(DecodePassword(stored), Exception) << c.Name;
    EXPECT_THROW(EncodePassword("pw"), Exception) << c.Name;
  }
  // Put right again, the same key reads it.
  std::filesystem::remove(KeyFile());
  chmod(Folder().c_str(), 0700);
  WriteFile(KeyFile(), key);
  chmod(KeyFile().c_str(), 0600);
  EXPECT_EQ(DecodePassword(stored), "pw");
}

// What earlier versions stored reads back with their key file while it is
// private, also when the settings file was read as windows-1251 text.
TEST_F(PasswordTest, TextsOfEarlierVersionsReadWithTheirKeyFile) {
  ForceDirs(Folder());
  chmod(Folder().c_str(), 0700);
  const std::string oldDefault =
      "ac79938c367242680492d27b0e02bc08fb74938a8a2ceff3175d23e28c3e454b"
      "fe1bdb5a6b637b7f7fd99e74a58bf5d1818611973d8a2872a7ec2dfde8bcc224";
  WriteFile(LegacyKeyFile(), oldDefault + "\n");
  chmod(LegacyKeyFile().c_str(), 0600);
  EXPECT_EQ(DecodePassword(FromHexText(
                "afcdcecf181b1a181bf0f2f1f0f2eeefedeeef57545557541113101113202123")),
            "abc");
  const std::string key = FromHexText(oldDefault);
  for (const std::string& password : {std::string("пароль"), std::string(200, 'z')}) {
    const std::string scrambled = LegacyScramble(password, key);
    EXPECT_EQ(DecodePassword(scrambled), password);
    EXPECT_EQ(DecodePassword(Cp1251ToUtf8(scrambled)), password);
  }
  const std::string scrambled = LegacyScramble("pw", key);
  // Unscrambled with another key, the length does not fit: refused.
  WriteFile(LegacyKeyFile(), std::string(128, '5') + "\n");
  EXPECT_THROW(DecodePassword(scrambled), Exception);
  WriteFile(LegacyKeyFile(), oldDefault + "\n");
  chmod(LegacyKeyFile().c_str(), 0644);
  EXPECT_THROW(DecodePassword(scrambled), Exception);
  std::filesystem::remove(LegacyKeyFile());
  EXPECT_THROW(DecodePassword(scrambled), Exception);
  // New passwords are never stored that way.
  WriteFile(LegacyKeyFile(), oldDefault + "\n");
  chmod(LegacyKeyFile().c_str(), 0600);
  EXPECT_TRUE(EncodePassword("abc").starts_with("secret-service:"));
}

TEST(PasswordKeyFileTest, LivesInTheUserSettingsFolder) {
  EnvGuard config("XDG_CONFIG_HOME", "/home/u/.config");
  EXPECT_EQ(PasswordKeyFileName(), "/home/u/.config/morvanel/secrets.key");
  EXPECT_EQ(LegacyPasswordKeyFileName(), "/home/u/.config/morvanel/password.key");
}

}  // namespace
}  // namespace tarq
