#include "browser/emailobject.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "browser/typelibrary.h"
#include "core/showfile.h"
#include "runtime/messagehook.h"
#include "tests/core/launcherspy.h"

namespace tarq {
namespace {

namespace fs = std::filesystem;

TEST(EmailObject, ImplementsItsInterface) {
  EXPECT_TRUE(MissingMembers(TtarqEmail::staticMetaObject, TtarqEmail().Interface()).empty());
}

TEST(EmailObject, SendEmailOpensTheMessageFileInTheMailProgram) {
  std::vector<std::vector<std::string>> started;
  const TProgramLauncher old =
      SetProgramLauncher(testing::ImmediateLauncher([&](const std::vector<std::string>& argv) {
        started.push_back(argv);
        return true;
      }));
  TtarqEmail email;
  const TAutoCallResult sent = email.Invoke(
      "sendEmail", TInvokeKind::Call, {"a@test.invalid", "", "Отчет", "Текст", ""});
  SetProgramLauncher(old);
  ASSERT_TRUE(sent.Ok) << sent.Error;
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].front(), "xdg-open");
  EXPECT_EQ(started[0].back(), SendEmailFileName());
  std::ifstream in(SendEmailFileName(), std::ios::binary);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "To: a@test.invalid\r");
  fs::remove(SendEmailFileName());
}

TEST(EmailObject, OutlookIsAFailedCallThatSaysWhy) {
  TtarqEmail email;
  const TAutoCallResult result =
      email.Invoke("sendEmailOutlook", TInvokeKind::Call, {"a@test.invalid", "", "s", "b", ""});
  EXPECT_FALSE(result.Ok);
  EXPECT_EQ(result.Error,
            "Outlook в этой системе недоступен, письмо не отправлено. Откройте его в почтовой "
            "программе через sendEmail.");
}

TEST(EmailObject, CopyFileCreatesFoldersAndReportsAMissingSource) {
  char name[] = "/tmp/emailcopyXXXXXX";
  ASSERT_NE(::mkdtemp(name), nullptr);
  const fs::path folder = name;
  std::vector<std::string> shown;
  const TMessageHook old = SetMessageHook(
      [&](void*, const std::string& text, const std::string&, unsigned) {
        shown.push_back(text);
        return kIdOk;
      });
  TtarqEmail email;
  const std::string missing = (folder / "missing.txt").string();
  EXPECT_FALSE(email.copyFile(QString::fromStdString(missing), "x"));
  std::ofstream(folder / "source.txt") << "data";
  const fs::path target = folder / "a" / "b" / "copy.txt";
  EXPECT_TRUE(email.copyFile(QString::fromStdString((folder / "source.txt").string()),
                             QString::fromStdString(target.string())));
  SetMessageHook(old);
  EXPECT_EQ(shown, std::vector<std::string>{"Файл не найден " + missing + "."});
  EXPECT_TRUE(fs::exists(target));
  fs::remove_all(folder);
}

}  // namespace
}  // namespace tarq
