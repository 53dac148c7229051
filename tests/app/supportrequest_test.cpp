// The support page's model over files on disk: what a topic enables and
// proposes, and the package a send makes, read back by libzip.
#include "app/services/supportrequest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/showfile.h"
#include "platform/codepage.h"
#include "platform/exceptions.h"
#include "runtime/messagehook.h"
#include "tests/app/supportfixture.h"
#include "tests/core/launcherspy.h"
#include "tests/core/scratchfolder.h"
#include "tests/plugins/packagefiles.h"

namespace tarq {
namespace {

using test::MemberNames;
using test::Names;
using test::ReadAll;
using test::WriteAll;
using test::ZipMembers;

// Looks a member up by name in the (name, content) pairs that ZipMembers returns. A missing member
// yields a marker naming it rather than an empty string, so an expectation on it fails with the
// name shown instead of matching an empty member by chance.
std::string Member(const std::vector<std::pair<std::string, std::string>>& members,
                   const std::string& name) {
  for (const auto& member : members) {
    if (member.first == name) return member.second;
  }
  return "<missing " + name + ">";
}

// One call the fake SendEmail recorded. Attachments stays the single comma-joined string the
// service was given, so tests can compare it against the page's own file paths.
struct TSentEmail {
  bool Outlook;
  std::string To, Subject, Body, Attachments;
};

// Each test gets a scratch folder laid out as the demo organisation's data place for the period.
// It holds preference files, two import sources and an import settings file that also names a
// source never written. There are four topics: a server-and-data one, an import one, an XML import
// one and a bare question with no addresses.
class SupportPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string root = scratch_.Path();
    // The suffix starts with "/" because ScratchSupportContext appends it straight to root. It
    // ends with "/" because the data file name is appended without a separator.
    context_ = testing::ScratchSupportContext(root, "/data/1027700000001/2025-03-31/BAL/");
    WriteAll(context_.DataFile, "SQLite data");
    WriteAll(context_.DataFolder + "protocol.html", "<html/>");
    WriteAll(context_.PreferencesFolder + "/demo.ini", "[forms]");
    // Left empty on purpose, so a send can show it listed in files.txt but not packed into the
    // archive.
    WriteAll(context_.PreferencesFolder + "/demo.fdicts", "");  // empty
    WriteAll(context_.PreferencesFolder + "/demo.dicts", "dicts");
    WriteAll(context_.PreferencesFolder + "/demo.xmlp", "xmlp");
    WriteAll(root + "/in/sales.xls", "xls");
    WriteAll(root + "/in/sales.XML", "<x/>");
    // Task paths are absolute under root; gone.csv is never written, so a topic proposing import
    // sources has to skip the ones that are not on disk.
    WriteAll(context_.DataFolder + "dataImport.xml",
             "<import><tasks><task path=\"" + root + "/in/sales.xls\"/><task path=\"" + root +
                 "/in/sales.XML\"/><task path=\"" + root + "/in/gone.csv\"/></tasks></import>");
    // The four flags choose which file groups a topic proposes, as the ChooseTopic expectations
    // below trace. Only the first topic has a server folder, and the last has neither server nor
    // e-mail.
    context_.Topics = {
        {"Данные", "data", root + "/server/", "help@support.example", true, true, false, false},
        {"Импорт", "imp", "", "help@support.example", false, false, true, false},
        {"Импорт XML", "xml", "", "help@support.example", false, false, false, true},
        {"Вопрос", "ask", "", "", false, false, false, false},
    };
    // The working folder exists beforehand, so tests can check that a send or a failure leaves
    // nothing new in it.
    std::filesystem::create_directories(root + "/support");
  }
  // The message hook is process-wide; resetting it keeps a recorder that captured this fixture's
  // this from outliving the test.
  void TearDown() override { SetMessageHook({}); }

  // Services over the scratch disk with three seams. PutFile records the remote name before
  // copying, and IsOnline answers online_. SendEmail throws when asked for Outlook, standing for a
  // system without it, and otherwise only records the call.
  TSupportServices Services() {
    TSupportServices services = testing::LocalSupportServices();
    services.PutFile = [this](const std::string& local, const std::string& remote) {
      puts_.push_back(remote);
      std::filesystem::copy_file(local, remote);
      return true;
    };
    services.IsOnline = [this] { return online_; };
    services.SendEmail = [this](bool outlook, const std::string& to, const std::string& subject,
                                const std::string& body, const std::string& attachments) {
      if (outlook) throw Exception("Outlook is not available on this system");
      emails_.push_back({outlook, to, subject, body, attachments});
    };
    return services;
  }
  // Every page works in scratch/support, the folder the tests inspect for leftovers.
  TSupportPage Page() { return TSupportPage(context_, Services(), scratch_ / "support"); }
  // Renders the page's files relative to the scratch root with their descriptions, so root +
  // "/in/own.pdf" described as "мой файл" becomes "/in/own.pdf | мой файл" and expectations do not
  // depend on the scratch path.
  std::vector<std::string> Paths(const TSupportPage& page) {
    std::vector<std::string> paths;
    for (const TSupportFile& file : page.Files) {
      paths.push_back(file.Path.substr(scratch_.Path().size()) + " | " + file.Description);
    }
    return paths;
  }
  // Each dialog is recorded as "caption|text|flags" and gets answer back as the user's choice, so
  // a test can drive a confirmation without a screen.
  void RecordMessages(int answer) {
    SetMessageHook([this, answer](void*, const std::string& text, const std::string& caption,
                                  unsigned flags) {
      messages_.push_back(caption + "|" + text + "|" + std::to_string(flags));
      return answer;
    });
  }

  testing::ScratchFolder scratch_;
  TSupportContext context_;
  bool online_ = true;
  std::vector<std::string> puts_;
  std::vector<TSentEmail> emails_;
  std::vector<std::string> messages_;
};

TEST_F(SupportPageTest, TopicEnablesWhatItsAddressesAllow) {
  struct Case {
    std::string url, email;
    bool online;
    bool server, send, mail;
  };
  // Traced row by row: an empty url disables the server and never asks IsOnline. An offline
  // "/srv/" disables the server, yet with "a@b" sending still works through e-mail. E-mail is
  // enabled exactly when the address is set.
  for (const Case& c : std::vector<Case>{
           {"", "", true, false, false, false},
           {"/srv/", "", true, true, true, false},
           {"/srv/", "", false, false, false, false},
           {"/srv/", "a@b", false, false, true, true},
           {"", "a@b", true, false, true, true},
       }) {
    // The short initializer leaves the four flags false, so these topics propose no files.
    context_.Topics = {{"t", "id", c.url, c.email}};
    bool asked = false;
    TSupportServices services = Services();
    services.IsOnline = [&] {
      asked = true;
      return c.online;
    };
    TSupportPage page(context_, services, scratch_ / "support");
    page.ChooseTopic(0);
    const std::string label = c.url + "," + c.email + "," + std::to_string(c.online);
    EXPECT_EQ(page.ServerEnabled, c.server) << label;
    EXPECT_EQ(page.SendEnabled, c.send) << label;
    EXPECT_EQ(page.EmailEnabled, c.mail) << label;
    // Whether the system is online is asked only for a topic with a server.
    EXPECT_EQ(asked, !c.url.empty()) << label;
  }
}

TEST_F(SupportPageTest, FirstTopicClearsThePromptOnlyOnce) {
  TSupportPage page = Page();
  EXPECT_EQ(page.Message, kSupportPrompt);
  EXPECT_TRUE(page.MessageReadOnly);
  // A negative index chooses no topic, so the prompt stays read-only.
  page.ChooseTopic(-1);
  EXPECT_TRUE(page.MessageReadOnly);
  // The first real choice clears the prompt; a later choice keeps whatever the user typed since.
  page.ChooseTopic(3);
  EXPECT_FALSE(page.MessageReadOnly);
  EXPECT_EQ(page.MessageFontSize, 8);
  EXPECT_EQ(page.Message, "");
  page.Message = "Не открывается форма";
  page.ChooseTopic(0);
  EXPECT_EQ(page.Message, "Не открывается форма");
}

TEST_F(SupportPageTest, TopicsProposeTheirFilesAndKeepTheUsersOwn) {
  // Files the user adds survive every topic change, while the proposed files are replaced per
  // topic. AddSupportFile refuses a path already listed and a file that does not exist.
  TSupportPage page = Page();
  WriteAll(scratch_ / "in/own.pdf", "pdf");
  ASSERT_TRUE(page.AddSupportFile(scratch_ / "in/own.pdf", "мой файл"));
  EXPECT_FALSE(page.AddSupportFile(scratch_ / "in/own.pdf", "again"));
  EXPECT_FALSE(page.AddSupportFile(scratch_ / "in/none.pdf", ""));

  page.ChooseTopic(0);  // data files and protocol
  const std::string place = "/data/1027700000001/2025-03-31/BAL/";
  EXPECT_EQ(Paths(page), (std::vector<std::string>{
                             "/in/own.pdf | мой файл",
                             place + "data.xbrldb | База данных",
                             "/data/preferences/demo.ini | Настройки форм",
                             "/data/preferences/demo.fdicts | Настройки справочников форм",
                             place + "protocol.html | Протокол проверки"}));

  // Both sales files exist, yet only the .xls one is proposed here while topic 2 takes
  // "sales.XML". The XML split therefore ignores the extension's case. gone.csv is left out
  // because it is missing.
  page.ChooseTopic(1);  // import files: the sources that exist, not the ".xml" one
  EXPECT_EQ(Paths(page), (std::vector<std::string>{
                             "/in/own.pdf | мой файл",
                             "/data/preferences/demo.dicts | Настройки справочников импорта",
                             place + "dataImport.xml | Настройки импорта",
                             "/in/sales.xls | Файл для импорта"}));

  page.ChooseTopic(2);  // XML import
  EXPECT_EQ(Paths(page), (std::vector<std::string>{
                             "/in/own.pdf | мой файл",
                             "/data/preferences/demo.dicts | Настройки справочников импорта",
                             place + "dataImport.xml | Настройки импорта",
                             "/data/preferences/demo.xmlp | Настройки XML-импорта",
                             "/in/sales.XML | Файл для импорта"}));

  page.ChooseTopic(3);
  EXPECT_EQ(Paths(page), std::vector<std::string>{"/in/own.pdf | мой файл"});
}

// Expected behaviour: the id keeps the input's length (13 and 15 here), contains no digit, and is
// stable for the same input. It depends on each digit's position, and the empty string maps to
// itself.
TEST_F(SupportPageTest, ClientIdReplacesEveryDigitByItsPlace) {
  const std::string id = MakeClientId("1027700000001");
  EXPECT_EQ(id.size(), 13u);
  EXPECT_EQ(id.find_first_of("0123456789") == std::string::npos, true) << id;
  EXPECT_EQ(MakeClientId("1027700000001"), id);
  // The same digit at different places stands for different characters.
  EXPECT_NE(id[3], id[4]);
  EXPECT_NE(MakeClientId("1027700000002"), id);
  EXPECT_EQ(MakeClientId("102770000000112").size(), 15u);
  EXPECT_EQ(MakeClientId(""), "");
}

TEST_F(SupportPageTest, SendPacksTheRequestAndPutsItIntoTheServerFolder) {
  // Answer 1 closes the information box; ReplyTo is filled so no missing-address warning is
  // raised.
  RecordMessages(1);
  TSupportPage page = Page();
  page.ChooseTopic(0);
  page.Message = "Строка 1\nСтрока 2";
  page.ReplyTo = "user@client.example";
  WriteAll(scratch_ / "user/скан.jpg", "jpeg");
  WriteAll(scratch_ / "user/structure.xml", "not the configuration");
  ASSERT_TRUE(page.AddSupportFile(scratch_ / "user/скан.jpg", "первая\r\nвторая"));
  ASSERT_TRUE(page.AddSupportFile(scratch_ / "user/structure.xml", ""));
  // A file already in the working folder before the send; it ends up packed but is neither listed
  // in files.txt nor removed.
  WriteAll(scratch_ / "support/workDirFiles.txt", "work dir");
  // A listed file that is gone by now is left out without a word.
  WriteAll(scratch_ / "user/gone.txt", "x");
  ASSERT_TRUE(page.AddSupportFile(scratch_ / "user/gone.txt", "gone"));
  std::filesystem::remove(scratch_ / "user/gone.txt");

  ASSERT_TRUE(page.Send());
  EXPECT_EQ(messages_, std::vector<std::string>{"Информация|Запрос в техподдержку отправлен|64"});
  ASSERT_EQ(puts_.size(), 1u);
  const std::string sent = puts_[0];
  // The package name starts with the server folder, the client id and "-", and ends with
  // ".tsupport".
  EXPECT_EQ(sent.rfind(scratch_ / "server/" + MakeClientId("1027700000001") + "-", 0), 0u) << sent;
  EXPECT_EQ(sent.substr(sent.size() - 9), ".tsupport");
  EXPECT_TRUE(emails_.empty());  // e-mail not ticked

  const auto package = ZipMembers(sent);
  EXPECT_EQ(MemberNames(sent), (std::vector<std::string>{"topic", "body", "files.zip"}));
  EXPECT_EQ(Member(package, "topic"),
            "MVRQ data,demo,1027700000001,2025-03-31,user@client.example," +
                MakeClientId("1027700000001") + ",3.1\r\n");
  // The line break is sent as CRLF and the text in CP1251, hence the conversion back.
  EXPECT_EQ(Cp1251ToUtf8(Member(package, "body")), "Строка 1\r\nСтрока 2");

  const std::string filesZip = scratch_ / "files.zip";
  WriteAll(filesZip, Member(package, "files.zip"));
  const auto files = ZipMembers(filesZip);
  // The empty form dictionaries are listed but not packed; the user's own
  // "structure.xml" does not replace the configuration's.
  EXPECT_EQ(MemberNames(filesZip),
            (std::vector<std::string>{"files.txt", "workDirFiles.txt", "structure.xml", "data.xbrl",
                                      "demo.ini", "protocol.html", "скан.jpg"}));
  EXPECT_EQ(Member(files, "structure.xml"), "<root/>");
  EXPECT_EQ(Member(files, "data.xbrl"), "SQLite data");
  // Each line is "name=description " with a trailing space, but "name=" when there is no
  // description. The data file appears as data.xbrl, and the description's CRLF becomes a space.
  // The file removed before sending appears nowhere.
  EXPECT_EQ(Cp1251ToUtf8(Member(files, "files.txt")),
            "structure.xml=Активный файл структуры программы\r\n"
            "data.xbrl=База данных \r\n"
            "demo.ini=Настройки форм \r\n"
            "demo.fdicts=Настройки справочников форм \r\n"
            "protocol.html=Протокол проверки \r\n"
            "скан.jpg=первая вторая \r\n"
            "structure.xml=\r\n");
  // The working files are gone; files the support folder had stay.
  EXPECT_EQ(Names(scratch_ / "support"), std::vector<std::string>{"workDirFiles.txt"});
}

// Topic 1 has no server, so only e-mail carries the request. The fake checks, during the call,
// that the package already holds all three members.
TEST_F(SupportPageTest, EmailCarriesSubjectBodyAndBothArchives) {
  RecordMessages(1);
  std::vector<std::string> attachedMembers;
  TSupportServices services = Services();
  services.SendEmail = [&](bool, const std::string& to, const std::string& subject,
                           const std::string& body, const std::string& attachments) {
    emails_.push_back({false, to, subject, body, attachments});
    // The attachments exist while the mail is made.
    const std::string package = attachments.substr(attachments.find(',') + 1);
    for (const std::string& name : MemberNames(package)) attachedMembers.push_back(name);
  };
  TSupportPage mailing(context_, services, scratch_ / "support");
  mailing.ChooseTopic(1);
  mailing.Message = "Помогите";
  mailing.Email = true;
  mailing.Outlook = false;
  ASSERT_TRUE(mailing.Send());
  ASSERT_EQ(emails_.size(), 1u);
  EXPECT_EQ(emails_[0].To, "help@support.example");
  EXPECT_EQ(emails_[0].Subject, "MVRQ imp,demo,1027700000001,2025-03-31,3.1");
  EXPECT_EQ(emails_[0].Body, "Помогите");
  EXPECT_EQ(emails_[0].Attachments, mailing.FilesZipFile() + "," + mailing.PackageFile());
  EXPECT_EQ(attachedMembers, (std::vector<std::string>{"topic", "body", "files.zip"}));
  EXPECT_TRUE(puts_.empty());  // the topic has no server
  EXPECT_EQ(Names(scratch_ / "support"), std::vector<std::string>{});
}

TEST_F(SupportPageTest, FailuresAndCancelLeaveNoWorkingFiles) {
  // Outlook is not on this system: the send ends with the e-mail object's
  // error and no success message.
  RecordMessages(1);
  TSupportPage page = Page();
  // Email is ticked and Outlook keeps its default, so the fake SendEmail throws and Send lets the
  // exception out.
  page.ChooseTopic(1);
  page.Email = true;
  EXPECT_THROW(page.Send(), Exception);
  EXPECT_EQ(messages_, std::vector<std::string>{});
  EXPECT_EQ(Names(scratch_ / "support"), std::vector<std::string>{});

  // A server request without a notification address asks first; Cancel
  // stops before anything is made.
  RecordMessages(2);
  // Topic 0 has a server but ReplyTo is empty, so a warning is shown first; answer 2 makes Send
  // return false.
  TSupportPage server = Page();
  server.ChooseTopic(0);
  ASSERT_TRUE(server.ServerEnabled);
  EXPECT_FALSE(server.Send());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0],
            "Предупреждение|Вы собираетесь создать запрос на сервере технической поддержки,\r\nно "
            "при этом не указали e-mail для оповещения.\r\nВам придется самостоятельно проверять "
            "состояние запроса\r\nПо ссылке \"Посмотреть запросы на сервере\"|33");
  EXPECT_TRUE(puts_.empty());
  EXPECT_EQ(Names(scratch_ / "support"), std::vector<std::string>{});
}

TEST_F(SupportPageTest, AServerThatRefusesThePackageIsSaidAndNothingIsCalledSent) {
  RecordMessages(1);
  TSupportServices services = Services();
  // Every put fails. With e-mail ticked the mail still goes out, and the single error message says
  // so, which the loop checks for both settings.
  services.PutFile = [](const std::string&, const std::string&) { return false; };
  for (const bool email : {false, true}) {
    SCOPED_TRACE(email);
    messages_.clear();
    TSupportPage page(context_, services, scratch_ / "support");
    page.ChooseTopic(0);
    page.ReplyTo = "user@client.example";
    page.Email = email;
    page.Outlook = false;
    EXPECT_FALSE(page.Send());
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].rfind("Ошибка|Запрос не принят сервером технической поддержки: не удалось "
                                 "записать файл\r\n" + scratch_ / "server/", 0),
              0u)
        << messages_[0];
    EXPECT_EQ(messages_[0].find("Письмо с запросом передано почтовой программе.") != std::string::npos,
              email);
    EXPECT_EQ(Names(scratch_ / "support"), std::vector<std::string>{});
  }
}

// Collects what would have been started; started says whether it was.
class TLaunched {
 public:
  // Calls is declared before old_, so it is constructed before the recording launcher that writes
  // to it is installed. The previous launcher comes back on destruction.
  explicit TLaunched(bool started)
      : old_(SetProgramLauncher(
            testing::ImmediateLauncher([this, started](const std::vector<std::string>& argv) {
              Calls.push_back(argv);
              return started;
            }))) {}
  ~TLaunched() { SetProgramLauncher(old_); }
  std::vector<std::vector<std::string>> Calls;

 private:
  TProgramLauncher old_;
};

// With Outlook chosen, the real SendSupportEmail runs xdg-email with --utf8, the subject, the body
// and two --attach pairs, and puts the address last.
TEST_F(SupportPageTest, MsOutlookHandsTheMessageToTheDesktopMailProgramWithItsAttachments) {
  RecordMessages(1);
  TSupportServices services = Services();
  services.SendEmail = SendSupportEmail;
  TSupportPage page(context_, services, scratch_ / "support");
  page.ChooseTopic(1);
  page.Message = "Помогите";
  page.Email = true;
  ASSERT_TRUE(page.Outlook);  // the default choice
  {
    TLaunched launched(true);
    ASSERT_TRUE(page.Send());
    ASSERT_EQ(launched.Calls.size(), 1u);
    const std::vector<std::string>& argv = launched.Calls[0];
    ASSERT_EQ(argv.size(), 11u);
    EXPECT_EQ(std::vector<std::string>(argv.begin(), argv.begin() + 6),
              (std::vector<std::string>{"xdg-email", "--utf8", "--subject",
                                        "MVRQ imp,demo,1027700000001,2025-03-31,3.1", "--body",
                                        "Помогите"}));
    EXPECT_EQ(argv[6], "--attach");
    EXPECT_EQ(argv[8], "--attach");
    EXPECT_EQ(argv[10], "help@support.example");
    // The mail program reads its attachments later: they outlive the send.
    EXPECT_EQ(std::filesystem::path(argv[7]).filename().string(), "files.zip");
    EXPECT_EQ(MemberNames(argv[9]), (std::vector<std::string>{"topic", "body", "files.zip"}));
    EXPECT_EQ(argv[7].rfind(scratch_ / "support/mail/", 0), 0u) << argv[7];
    EXPECT_EQ(messages_, std::vector<std::string>{"Информация|Запрос в техподдержку отправлен|64"});
  }
  // The kept attachments are cleared by hand so the next send starts from an empty working folder.
  std::filesystem::remove_all(scratch_ / "support/mail");

  // No mail program: said in Russian, nothing kept, nothing called sent.
  messages_.clear();
  // The launcher now reports failure, so Send throws a Russian message, shows no information box
  // and removes its working files.
  TLaunched failing(false);
  try {
    page.Send();
    ADD_FAILURE() << "no error";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message().rfind("Не удалось передать письмо почтовой программе", 0), 0u)
        << error.Message();
  }
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(Names(scratch_ / "support"), std::vector<std::string>{});

  // An address that would pass for an option is refused before anything starts.
  EXPECT_THROW(SendSupportEmail(true, "--help", "s", "b", ""), Exception);
  // The refused "--help" address added no call; the one recorded call is the failed Send's.
  EXPECT_EQ(failing.Calls.size(), 1u);
}

TEST_F(SupportPageTest, AnotherMailProgramThatCannotOpenTheMessageIsSaidInRussian) {
  // TMPDIR points into the scratch folder, so whatever the call writes there stays inside it.
  const testing::EnvGuard tmp("TMPDIR", (scratch_ / "tmp").c_str());
  std::filesystem::create_directories(scratch_ / "tmp");
  WriteAll(scratch_ / "a.zip", "zip");
  TLaunched failing(false);
  try {
    SendSupportEmail(false, "help@support.example", "s", "b", scratch_ / "a.zip");
    ADD_FAILURE() << "no error";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message().rfind("Не удалось открыть письмо в почтовой программе", 0), 0u)
        << error.Message();
  }
  ASSERT_EQ(failing.Calls.size(), 1u);
  // Without Outlook the message is opened with xdg-open rather than composed with xdg-email.
  EXPECT_EQ(failing.Calls[0][0], "xdg-open");
  try {
    // A missing attachment fails with a different message from the one a launch failure gives.
    SendSupportEmail(false, "help@support.example", "s", "b", scratch_ / "missing.zip");
    ADD_FAILURE() << "no error";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message().rfind("Не удалось подготовить файл письма", 0), 0u) << error.Message();
  }
}

// A relative url is joined to the data root, with "/" added when the root lacks one. Absolute,
// home-relative, scheme-bearing and backslash-rooted urls are kept as given, and an empty url
// stays empty. The separators in each result are fixed case by case.
TEST_F(SupportPageTest, ATopicAddressWithoutSchemeOrRootIsAFolderOfTheDataPlace) {
  const struct {
    const char* url;
    const char* root;
    const char* address;
  } cases[] = {
      {"support/", "/home/u/xbrl-reps", "/home/u/xbrl-reps/support/"},
      {"requests\\demo\\", "/home/u/xbrl-reps/", "/home/u/xbrl-reps/requests/demo/"},
      {"support\\", "\\\\\\srv\\reps", "\\\\\\srv\\reps/support\\"},
      {"/srv/support/", "/home/u/xbrl-reps", "/srv/support/"},
      {"~/support/", "/home/u/xbrl-reps", "~/support/"},
      {"https://support.example/put/", "/home/u/xbrl-reps", "https://support.example/put/"},
      {"tarqfs://host/requests/", "/home/u/xbrl-reps", "tarqfs://host/requests/"},
      {"\\\\\\srv\\support\\", "/home/u/xbrl-reps", "\\\\\\srv\\support\\"},
      {"", "/home/u/xbrl-reps", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SupportTopicAddress(c.url, c.root), c.address) << c.url;
}

// Before any topic is chosen, atopic is empty. After topic 1 the url ends with its id:
// "&atopic=imp" is 11 characters, hence the substr.
TEST_F(SupportPageTest, RequestsPageNamesClientAndTopic) {
  TSupportPage page = Page();
  EXPECT_TRUE(page.SupportLinkVisible());
  EXPECT_EQ(page.RequestsPageUrl(), "https://support.example/requests?aprefix=demo&client=" +
                                        MakeClientId("1027700000001") + "&atopic=");
  page.ChooseTopic(1);
  EXPECT_EQ(page.RequestsPageUrl().substr(page.RequestsPageUrl().size() - 11), "&atopic=imp");
}

}  // namespace
}  // namespace tarq
