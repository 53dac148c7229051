#include "core/password.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/exceptions.h"
#include "platform/sysutils.h"
#include "tests/core/scratchfolder.h"

namespace tarq {
namespace {

using testing::EnvGuard;
using testing::ReadFile;
using testing::ScratchFolder;
using testing::WriteFile;

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (unsigned char c : bytes) {
    text += digits[c >> 4];
    text += digits[c & 15];
  }
  return text;
}

// Each test reads its key from a file of its own.
class PasswordTest : public ::testing::Test {
 protected:
  void SetUp() override { SetPasswordKeySource(std::make_unique<TPasswordKeyFile>(KeyFile())); }
  void TearDown() override { SetPasswordKeySource(nullptr); }
  std::string KeyFile() const { return scratch / "config/morvanel/password.key"; }

  ScratchFolder scratch;
};

// Scrambled forms with the default key, worked out apart from this code: the stored
// layout must not change, or passwords already stored no longer read back.
TEST_F(PasswordTest, ShortPasswordsFillThirtyTwoBytes) {
  EXPECT_EQ(Hex(EncodePassword("abc")),
            "afcdcecf181b1a181bf0f2f1f0f2eeefedeeef57545557541113101113202123");
  EXPECT_EQ(Hex(EncodePassword("пароль")),
            "a07c137cc9a8f9a9c74328421f43335c3c5d0ce688e68de7fea2cda2c293c292");
  EXPECT_EQ(DecodePassword(EncodePassword("abc")), "abc");
}

TEST_F(PasswordTest, RoundTripsOfEveryLength) {
  for (size_t length : {1u, 2u, 30u, 31u, 32u, 100u, 254u, 255u}) {
    std::string password;
    for (size_t i = 0; i < length; ++i) password += static_cast<char>(i * 37 + 1);
    const std::string scrambled = EncodePassword(password);
    EXPECT_EQ(scrambled.size(), std::max<size_t>(32, length + 1)) << length;
    EXPECT_EQ(DecodePassword(scrambled), password) << length;
  }
  EXPECT_EQ(EncodePassword(""), "");
  EXPECT_EQ(DecodePassword(""), "");
  EXPECT_THROW(EncodePassword(std::string(256, 'x')), Exception);
  // Damaged stored texts give what they hold, never a read past the end.
  EXPECT_EQ(DecodePassword(EncodePassword("abcdef").substr(0, 4)), "abc");
  EXPECT_NO_THROW(DecodePassword(std::string(1000, '\xff')));
}

TEST_F(PasswordTest, MissingKeyIsStoredAsAPrivateSetting) {
  EncodePassword("x");
  EXPECT_EQ(ReadFile(KeyFile()), DefaultPasswordKeyText() + "\n");
  struct stat st {};
  ASSERT_EQ(stat(KeyFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(PasswordTest, TheKeyComesFromTheSetting) {
  const std::string withDefault = EncodePassword("secret");
  WriteFile(KeyFile(), std::string(104, '5') + "\n");
  const std::string withOwnKey = EncodePassword("secret");
  EXPECT_NE(withOwnKey, withDefault);
  EXPECT_EQ(DecodePassword(withOwnKey), "secret");
  EXPECT_NE(DecodePassword(withDefault), "secret");
}

TEST_F(PasswordTest, AnUnusableKeyRaises) {
  std::filesystem::create_directories(ExtractFilePath(KeyFile()));
  for (const std::string& text : {std::string(102, 'a'), std::string(104, 'g'), std::string()}) {
    WriteFile(KeyFile(), text);
    EXPECT_THROW(EncodePassword("x"), Exception) << text;
    EXPECT_THROW(DecodePassword("x"), Exception) << text;
  }
}

TEST(PasswordKeyFileTest, DefaultLivesInTheUserSettingsFolder) {
  EnvGuard config("XDG_CONFIG_HOME", "/home/u/.config");
  EXPECT_EQ(DefaultPasswordKeyFileName(), "/home/u/.config/morvanel/password.key");
}

}  // namespace
}  // namespace tarq
