// A support request end to end on the demo configuration: the data file
// read through the real runtime, the package put into a folder address by
// the file-system object and read back by libzip.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/services/supportrequest.h"
#include "platform/codepage.h"
#include "platform/sysutils.h"
#include "runtime/tarqfilesystem.h"
#include "tests/app/shellfixture.h"
#include "tests/plugins/packagefiles.h"

namespace tarq {
namespace {

using namespace testing;

class SupportEndToEnd : public ShellEndToEnd {
 protected:
  void SetUp() override {
    ShellEndToEnd::SetUp();
    CreateFileSystem();
  }
  void TearDown() override {
    FreeFileSystem();
    ShellEndToEnd::TearDown();
  }

  // The support page of context on its first topic, ready to send to the
  // server (a build machine may have no network).
  TSupportPage PageOnFirstTopic(const TSupportContext& context) {
    TSupportServices services = DefaultSupportServices(*Proxy());
    services.IsOnline = [] { return true; };
    TSupportPage page(context, services, folders_ / "support");
    page.ChooseTopic(0);
    EXPECT_TRUE(page.SendEnabled);
    EXPECT_TRUE(page.ServerEnabled);
    return page;
  }
};

TEST_F(SupportEndToEnd, DemoRequestIsPackedIntoTheServerFolder) {
  const std::string server = folders_ / "support-server";
  std::filesystem::create_directories(server);
  TSupportContext context = SupportContextOf(Structure());
  EXPECT_EQ(context.Ogrn, kOgrn);
  ASSERT_TRUE(Proxy()->FileExists(context.DataFile)) << context.DataFile;
  context.Topics = {{"Ошибка в данных", "data", server + "/", "", true, true, false, false}};
  TSupportPage page = PageOnFirstTopic(context);
  ASSERT_EQ(page.Files.size(), 1u);  // the data place holds its data file only
  page.Message = "Не сходится баланс";
  page.ReplyTo = "buh@client.example";
  ASSERT_TRUE(page.Send());
  EXPECT_EQ(messages_, std::vector<std::string>{"Информация|Запрос в техподдержку отправлен"});

  const std::vector<std::string> stored = test::Names(server);
  ASSERT_EQ(stored.size(), 1u);
  const std::string package = server + "/" + stored[0];
  EXPECT_EQ(test::MemberNames(package), (std::vector<std::string>{"topic", "body", "files.zip"}));
  const auto members = test::ZipMembers(package);
  EXPECT_EQ(members[0].second, "MVRQ data," + context.Prefix + "," + kOgrn + "," +
                                   context.PeriodValue + ",buh@client.example," +
                                   MakeClientId(kOgrn) + "," + context.Version + "\r\n");
  const std::string filesZip = folders_ / "files.zip";
  test::WriteAll(filesZip, members[2].second);
  EXPECT_EQ(test::MemberNames(filesZip),
            (std::vector<std::string>{"files.txt", "structure.xml", "data.xbrl"}));
  const auto files = test::ZipMembers(filesZip);
  EXPECT_EQ(Cp1251ToUtf8(files[0].second),
            "structure.xml=Активный файл структуры программы\r\ndata.xbrl=База данных \r\n");
  EXPECT_EQ(files[1].second, test::ReadAll(context.StructureFile));
  // The runtime hands the data place out as an XBRL instance, hence the name.
  EXPECT_NE(files[2].second.find("xbrl"), std::string::npos);
  EXPECT_NE(files[2].second.find(">310<"), std::string::npos) << files[2].second.substr(0, 2000);
  EXPECT_EQ(test::Names(folders_ / "support"), std::vector<std::string>{});
}

TEST_F(SupportEndToEnd, TheDemoTopicStoresTheRequestInAFolderOfTheDataPlace) {
  const TSupportContext context = SupportContextOf(Structure());
  ASSERT_EQ(context.Topics.size(), 1u);
  const std::string folder = IncludeTrailingPathDelimiter(Structure().DataPath()) + "support";
  EXPECT_EQ(context.Topics[0].Url, folder + "/");
  TSupportPage page = PageOnFirstTopic(context);
  page.Message = "Как заполнить расшифровку?";
  page.ReplyTo = "buh@client.example";
  ASSERT_TRUE(page.Send());
  EXPECT_EQ(messages_, std::vector<std::string>{"Информация|Запрос в техподдержку отправлен"});
  const std::vector<std::string> stored = test::Names(folder);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_TRUE(stored[0].ends_with(".tsupport")) << stored[0];
  EXPECT_EQ(test::MemberNames(folder + "/" + stored[0]),
            (std::vector<std::string>{"topic", "body", "files.zip"}));
}

}  // namespace
}  // namespace tarq
