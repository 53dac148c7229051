#include "runtime/mailfile.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/codepage.h"
#include "platform/exceptions.h"
#include "platform/settingsstore.h"

namespace tarq {
namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (const char c : bytes) {
    text += digits[static_cast<uint8_t>(c) >> 4];
    text += digits[static_cast<uint8_t>(c) & 15];
  }
  return text;
}

class MailFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/mailfileXXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    folder_ = name;
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

TEST(MailFile, Koi8AndBase64Lines) {
  EXPECT_EQ(ConvertToKoi8(Utf8ToCp1251("Отчет")), Utf8ToKoi8r("Отчет"));
  // Ё and ё keep their Windows-1251 bytes; Latin text stays.
  EXPECT_EQ(ConvertToKoi8(Utf8ToCp1251("Ёё a")), "\xA8\xB8 a");

  EXPECT_EQ(EncodeBase64Lines(""), "\r\n");
  const std::string line45 = EncodeBase64Lines(std::string(45, 'x'));
  EXPECT_EQ(line45.size(), 62u);
  EXPECT_EQ(line45.substr(60), "\r\n");
  const std::string line46 = EncodeBase64Lines(std::string(46, 'x'));
  EXPECT_EQ(line46.substr(62), "eA==\r\n");
  EXPECT_EQ(EncodeBase64Lines("\xff\xfe"), "//4=\r\n");
}

TEST(MailFile, HeaderLinesAsTheMailProgramExpects) {
  TEmailMessage message;
  message.ToAddress = "a@x.ru,b@y.ru";
  message.Subject = "Отчет Ё";
  // 2020-02-01 10:05:07 UTC, a Saturday.
  const auto moment = std::chrono::system_clock::from_time_t(1580551507);
  const std::string text = MakeEmailText(message, moment);
  const std::string boundary = LastEmailBoundary();
  // The prefix, then 32 random hexadecimal digits in groups joined by dashes.
  ASSERT_EQ(boundary.size(), std::string("= Multipart Boundary ").size() + 36);
  EXPECT_EQ(boundary.rfind("= Multipart Boundary ", 0), 0u);
  EXPECT_EQ(boundary.find_first_not_of("0123456789ABCDEF-", 21), std::string::npos);
  // Another message of the same moment has a boundary of its own.
  MakeEmailText(message, moment);
  EXPECT_NE(LastEmailBoundary(), boundary);
  const std::string expected =
      "To: a@x.ru,\r\n b@y.ru\r\nSubject: =?koi8-r?B?79TexdQgqA==?=\r\nMime-Version: 1.0\r\nDate: Sat, 1 Feb 2020 10:05:07 GMT\r\n"
      "X-Mailer: TarqTests e-mail\r\nX-Unsent: 1\r\nContent-Type: multipart/mixed;\r\n"
      "\tboundary=\"" + boundary + "\"\r\n\r\nThis is a multipart MIME message.\r\n\r\n--" +
      boundary + "--";
  // No From line, no text part and no file part: only the closing delimiter.
  EXPECT_EQ(text, expected);
}

TEST_F(MailFileTest, MessageFileParsesWithItsAttachmentsIntact) {
  std::string everyByte;
  for (int i = 0; i < 256; ++i) everyByte += static_cast<char>(i);
  WriteBytes(folder_ / "all.bin", everyByte);
  WriteBytes(folder_ / "odd.txt", std::string(46, 'q'));
  WriteBytes(folder_ / "empty.dat", "");

  TEmailMessage message;
  message.ToAddress = "one@test.invalid,two@test.invalid";
  message.FromAddress = "me@test.invalid";
  message.Subject = "Отчет";
  message.Body = "Привет, мир";
  message.Attachments = (folder_ / "all.bin").string() + "," + (folder_ / "odd.txt").string() +
                        "," + (folder_ / "empty.dat").string();
  const fs::path eml = folder_ / "message.eml";
  WriteBytes(eml, "old content that must go");
  MakeEmailFile(message, eml.string());

  // Python's email package, started with an argument vector, reads it back.
  const char* script = R"(
import binascii, email, sys
with open(sys.argv[1], 'rb') as f:
    m = email.message_from_binary_file(f)
out = ['multipart=%s' % m.is_multipart(), 'from=%s' % m['From'],
       'to=' + ' '.join(str(m['To']).split())]
defects = len(m.defects)
for p in m.walk():
    defects += len(p.defects)
    if p.is_multipart():
        continue
    data = p.get_payload(decode=True)
    out.append('%s|%s|%s|%s' % (p.get_content_type(), p.get_content_charset() or '',
                                p.get_filename() or '', binascii.hexlify(data).decode()))
out.append('defects=%d' % defects)
open(sys.argv[2], 'w').write('\n'.join(out) + '\n')
)";
  const fs::path result = folder_ / "parsed.txt";
  ASSERT_TRUE(RunHidden({"python3", "-c", script, eml.string(), result.string()}, 60));
  const std::string expected =
      "multipart=True\nfrom=me@test.invalid\nto=one@test.invalid, two@test.invalid\n"
      "text/plain|koi8-r||" + Hex(Utf8ToKoi8r("Привет, мир")) + "\n"
      "application/octet-stream||all.bin|" + Hex(everyByte) + "\n"
      "application/octet-stream||odd.txt|" + Hex(std::string(46, 'q')) + "\n"
      "application/octet-stream||empty.dat|\n"
      "defects=0\n";
  EXPECT_EQ(ReadBytes(result), expected);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 5);
}

TEST_F(MailFileTest, GnuPGHomeComesFromTheMachineSettingsFirst) {
  const char* old = std::getenv("GNUPGHOME");
  const std::string oldHome = old ? old : "";
  ::setenv("GNUPGHOME", "/from/environment", 1);
  TSettingsStore machine((folder_ / "registry.ini").string());
  EXPECT_EQ(GetGnuPGHome(machine), "/from/environment");
  machine.WriteValue("Software\\GNU\\GnuPG", "HomeDir", "/opt/gnupg home");
  EXPECT_EQ(GetGnuPGHome(machine), "/opt/gnupg home");
  machine.WriteValue("Software\\GNU\\GnuPG", "HomeDir", "");
  EXPECT_EQ(GetGnuPGHome(machine), "/from/environment");
  ::unsetenv("GNUPGHOME");
  const char* home = std::getenv("HOME");
  EXPECT_EQ(GetGnuPGHome(machine), std::string(home ? home : "") + "/.gnupg");
  if (old != nullptr) ::setenv("GNUPGHOME", oldHome.c_str(), 1);
}

TEST_F(MailFileTest, MissingAttachmentFailsAndLeavesTheFileAlone) {
  TEmailMessage message;
  message.ToAddress = "one@test.invalid";
  message.Attachments = (folder_ / "missing.bin").string();
  const fs::path eml = folder_ / "message.eml";
  WriteBytes(eml, "kept");
  EXPECT_THROW(MakeEmailFile(message, eml.string()), EInOutError);
  EXPECT_EQ(ReadBytes(eml), "kept");
}

// Line breaks in an address would start header lines of the caller's own
// ("Bcc:"): such a message is refused whole, by both ways of sending.
TEST_F(MailFileTest, ControlCharactersInAddressesRefuseTheMessage) {
  const std::string injected = "Bcc: hidden@test.invalid";
  const struct {
    std::string Field;
    TEmailMessage Message;
  } cases[] = {
      {"адресе To", {"one@test.invalid\r\n" + injected, "me@test.invalid", "s", "", "", ""}},
      {"адресе To", {"one@test.invalid,two@test.invalid\n" + injected, "", "s", "", "", ""}},
      {"адресе From", {"one@test.invalid", "me@test.invalid\r" + injected, "s", "", "", ""}},
      {"адресе From", {"one@test.invalid", "Me <me@test.invalid>\t", "s", "", "", ""}},
      {"адресе Cc", {"one@test.invalid", "", "s", "", "", "cc@test.invalid\r\n" + injected}},
      {"имени вложения", {"one@test.invalid", "", "s", "", (folder_ / "a\r\nb.txt").string(), ""}},
  };
  WriteBytes(folder_ / "a\r\nb.txt", "data");
  const fs::path eml = folder_ / "message.eml";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Field);
    WriteBytes(eml, "kept");
    try {
      MakeEmailFile(c.Message, eml.string());
      ADD_FAILURE() << "the message was made";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), "В " + c.Field + " есть управляющий символ, письмо не составлено");
    }
    EXPECT_EQ(ReadBytes(eml), "kept");
    // Refused before any connection: nothing listens on the port given.
    const std::string sent = SendEmailSmtp(c.Message, {"127.0.0.1", "1", "", ""});
    EXPECT_EQ(sent, "В " + c.Field + " есть управляющий символ, письмо не составлено");
  }
}

// What is allowed to hold anything (subjects, display names) is read back by
// Python's email package exactly as written, in the header lines it belongs
// to, and no header line is longer than 78 characters.
TEST_F(MailFileTest, SubjectsAndDisplayNamesReadBackAsTheirOwnHeaders) {
  std::string longWords;
  for (int i = 0; i < 40; ++i) longWords += "quarter" + std::to_string(i) + " ";
  longWords += "end";
  std::string longCyrillic;
  for (int i = 0; i < 30; ++i) longCyrillic += "Отчетность ";
  const struct {
    const char* Name;
    TEmailMessage Message;
    std::string Expected;  // what the reader sees of the addresses and the subject
  } cases[] = {
      {"line break in the subject",
       {"one@test.invalid", "me@test.invalid", "Отчет\r\nBcc: hidden@test.invalid", "", "",
        "cc@test.invalid"},
       "to=|one@test.invalid\nfrom=|me@test.invalid\ncc=|cc@test.invalid\n"
       "subject='Отчет\\r\\nBcc: hidden@test.invalid'\n"},
      {"plain subject that looks encoded",
       {"one@test.invalid", "", "Report =?utf-8?q?Bcc:_x?= ready", "", "", ""},
       "to=|one@test.invalid\nsubject='Report =?utf-8?q?Bcc:_x?= ready'\n"},
      {"long plain subject",
       {"one@test.invalid", "", longWords, "", "", ""},
       "to=|one@test.invalid\nsubject='" + longWords + "'\n"},
      {"long Cyrillic subject",
       {"one@test.invalid", "", longCyrillic, "", "", ""},
       "to=|one@test.invalid\nsubject='" + longCyrillic + "'\n"},
      {"display names",
       {"Иван Петров <ivan@test.invalid>,plain@test.invalid,\"Анна\" <anna@test.invalid>",
        "Отдел отчетности <report@test.invalid>", "s", "", "", "Пётр <petr@test.invalid>"},
       "to=Иван Петров|ivan@test.invalid;|plain@test.invalid;Анна|anna@test.invalid\n"
       "from=Отдел отчетности|report@test.invalid\ncc=Пётр|petr@test.invalid\nsubject='s'\n"},
      {"names outside angle brackets",
       {"Иван Петров ivan@test.invalid,plain@test.invalid", "report@test.invalid (Отдел)", "s", "",
        "", "\"Пётр\" petr@test.invalid"},
       "to=Иван Петров|ivan@test.invalid;|plain@test.invalid\n"
       "from=(Отдел)|report@test.invalid\ncc=Пётр|petr@test.invalid\nsubject='s'\n"},
      {"blanks before a word of the subject",
       {"one@test.invalid", "", "a" + std::string(1000, ' ') + "b", "", "", ""},
       "to=|one@test.invalid\nsubject='a" + std::string(1000, ' ') + "b'\n"},
      {"domains beyond ASCII",
       {"ivan@пример.рф,Иван <ivan@Пример.РФ>", "Отдел <report@отчет.рф>", "s", "", "", ""},
       "to=|ivan@xn--e1afmkfd.xn--p1ai;Иван|ivan@xn--e1afmkfd.xn--p1ai\n"
       "from=Отдел|report@xn--e1armbx.xn--p1ai\nsubject='s'\n"},
  };
  // Python's email package reads every message in one run; what it sees of
  // each goes to a file of the same name with ".txt" added.
  const char* script = R"(
import email, email.policy, sys
for name in sys.argv[1:]:
    raw = open(name, 'rb').read()
    m = email.message_from_bytes(raw, policy=email.policy.default)
    out = ['keys=' + ','.join(m.keys())]
    for field in ('to', 'from', 'cc'):
        if m[field] is not None:
            out.append(field + '=' + ';'.join(a.display_name + '|' + a.addr_spec
                                              for a in m[field].addresses))
    out.append('subject=' + repr(str(m['subject'])))
    head = raw.split(b'\r\n\r\n', 1)[0].split(b'\r\n')
    out.append('longest=%d' % max(len(line) for line in head))
    out.append('defects=%d' % sum(len(p.defects) for p in m.walk()))
    out.append('eightbit=%d' % sum(1 for line in head for byte in line if byte >= 0x80))
    open(name + '.txt', 'w', encoding='utf-8').write('\n'.join(out) + '\n')
)";
  std::vector<std::string> arguments = {"python3", "-c", script};
  for (size_t i = 0; i < std::size(cases); ++i) {
    TEmailMessage message = cases[i].Message;
    message.Body = "Текст";
    arguments.push_back((folder_ / ("message" + std::to_string(i) + ".eml")).string());
    MakeEmailFile(message, arguments.back());
  }
  ASSERT_TRUE(RunHidden(arguments, 60));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.Name);
    std::string keys = "keys=";
    if (!c.Message.FromAddress.empty()) keys += "From,";
    keys += "To,";
    if (!c.Message.Cc.empty()) keys += "Cc,";
    keys += "Subject,Mime-Version,Date,X-Mailer,X-Unsent,Content-Type\n";
    const std::string parsed = ReadBytes(arguments[3 + i] + ".txt");
    const size_t longest = parsed.find("longest=");
    ASSERT_NE(longest, std::string::npos) << parsed;
    EXPECT_EQ(parsed.substr(0, longest), keys + c.Expected);
    EXPECT_LE(std::stoi(parsed.substr(longest + 8)), 78) << parsed;
    EXPECT_NE(parsed.find("defects=0\n"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("eightbit=0\n"), std::string::npos) << parsed;
  }
}

// Python's email package reads the message file back: its parts (type and
// payload) and the header lines as raw bytes.
std::string ParsedParts(const fs::path& eml, const fs::path& result) {
  const char* script = R"(
import email, email.policy, sys
raw = open(sys.argv[1], 'rb').read()
m = email.message_from_bytes(raw, policy=email.policy.default)
out = []
for p in m.walk():
    if not p.is_multipart():
        out.append('%s|%r' % (p.get_content_type(), p.get_payload(decode=True)))
open(sys.argv[2], 'w', encoding='utf-8').write('\n'.join(out) + '\n')
)";
  if (!RunHidden({"python3", "-c", script, eml.string(), result.string()}, 60)) return "failed";
  return ReadBytes(result);
}

// The boundary cannot be foreseen: a body line made to match what the clock
// would give stays text of the body and opens no part of its own.
TEST_F(MailFileTest, BodyLineCannotOpenAPartOfItsOwn) {
  const auto moment = std::chrono::system_clock::from_time_t(1580551507);
  const std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
  std::tm local{};
  localtime_r(&seconds, &local);
  char clock[64];
  std::snprintf(clock, sizeof clock, "%02d%02d%02d%02d%02d", local.tm_mon + 1, local.tm_mday,
                local.tm_year % 100, local.tm_hour, local.tm_min);
  const std::string forged = "--= Multipart Boundary " + std::string(clock);
  TEmailMessage message;
  message.ToAddress = "one@test.invalid";
  message.Subject = "s";
  message.Body = "before\r\n" + forged + "\r\nContent-Type: text/html\r\n\r\n<b>forged</b>";
  const fs::path eml = folder_ / "message.eml";
  WriteBytes(eml, MakeEmailText(message, moment));
  EXPECT_EQ(ParsedParts(eml, folder_ / "parts.txt"),
            "text/plain|b'before\\r\\n" + forged +
                "\\r\\nContent-Type: text/html\\r\\n\\r\\n<b>forged</b>'\n");
}

// An address has no blank to fold at: one that would make a header line
// longer than 998 characters (a blank before it, a comma after all but the
// last) refuses the message, in both ways of sending; one that just fits
// is written on a line of its own.
TEST_F(MailFileTest, AddressTooLongForAHeaderLineRefusesTheMessage) {
  const auto box = [](size_t size) { return std::string(size - 13, 'a') + "@test.invalid"; };
  const struct {
    std::string Field;  // "" when the message is made
    TEmailMessage Message;
  } cases[] = {
      {"To", {box(2000), "me@test.invalid", "s", "", "", ""}},
      {"To", {box(998), "", "s", "", "", ""}},
      {"To", {"one@test.invalid," + box(998), "", "s", "", "", ""}},
      {"To", {"Иван <" + box(2000) + ">", "", "s", "", "", ""}},
      {"From", {"one@test.invalid", box(999), "s", "", "", ""}},
      {"Cc", {"one@test.invalid", "", "s", "", "", box(1200)}},
      {"To", {box(997) + ",one@test.invalid", "", "s", "", "", ""}},
      {"", {"one@test.invalid," + box(997), box(997), "s", "", "", ""}},
  };
  const fs::path eml = folder_ / "message.eml";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Field.empty() ? "fits" : c.Field);
    WriteBytes(eml, "kept");
    if (c.Field.empty()) {
      MakeEmailFile(c.Message, eml.string());
      const std::string text = ReadBytes(eml);
      EXPECT_EQ(text.rfind("From:\r\n " + box(997) + "\r\nTo: one@test.invalid,\r\n " +
                               box(997) + "\r\n",
                           0),
                0u);
      continue;
    }
    const std::string expected = "Слишком длинный адрес в поле " + c.Field + ": строка заголовка из ";
    try {
      MakeEmailFile(c.Message, eml.string());
      ADD_FAILURE() << "the message was made";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()).rfind(expected, 0), 0u) << e.what();
      EXPECT_NE(std::string(e.what()).find("допустимо не больше 998"), std::string::npos);
    }
    EXPECT_EQ(ReadBytes(eml), "kept");
    const std::string sent = SendEmailSmtp(c.Message, {"127.0.0.1", "1", "", ""});
    EXPECT_EQ(sent.rfind(expected, 0), 0u) << sent;
  }
}

// Blanks around an address and runs of them inside its entry mean nothing:
// they are taken off before the header line is judged, so an address that
// fits a line is written however it was typed.
TEST_F(MailFileTest, BlanksAroundAnAddressDoNotCountTowardItsHeaderLine) {
  const auto box = [](size_t size) { return std::string(size - 13, 'a') + "@test.invalid"; };
  const std::string blanks(20, ' ');
  const struct {
    const char* Name;
    TEmailMessage Message;
    std::string Head;  // the header's first lines
  } cases[] = {
      {"blanks after the sender",
       {"one@test.invalid", box(985) + blanks, "s", "", "", ""},
       "From:\r\n " + box(985) + "\r\nTo: one@test.invalid\r\n"},
      {"blanks around an entry",
       {blanks + box(985) + blanks + "," + blanks + "two@test.invalid" + blanks, "", "s", "", "",
        ""},
       "To:\r\n " + box(985) + ",\r\n two@test.invalid\r\n"},
      {"blanks between a name and its address",
       {"one@test.invalid", "", "s", "", "", "ivan" + blanks + box(985)},
       "To: one@test.invalid\r\nCc: ivan\r\n " + box(985) + "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string text;
    ASSERT_NO_THROW(text = MakeEmailText(c.Message, std::chrono::system_clock::now()));
    EXPECT_EQ(text.substr(0, c.Head.size()), c.Head);
  }
}

// An entry mail cannot reach refuses the message, saying which and why, in
// both ways of sending: no address at all, or a mailbox named beyond ASCII,
// which the headers of this message cannot carry (a domain beyond ASCII
// can be, in its ASCII form).
TEST_F(MailFileTest, AnEntryWithNoDeliverableAddressRefusesTheMessage) {
  // Longer than a name in a domain may be.
  std::string longLabel;
  for (int i = 0; i < 64; ++i) longLabel += "я";
  const struct {
    std::string Field;
    TEmailMessage Message;
    std::string Said;
  } cases[] = {
      {"To",
       {"иван@пример.рф", "", "s", "", "", ""},
       "\"иван@пример.рф\" (имя ящика до \"@\" должно быть записано латиницей)"},
      {"To",
       {"one@test.invalid,Иван Петров иван@тест.рф", "", "s", "", "", ""},
       "\"Иван Петров иван@тест.рф\" (имя ящика до \"@\" должно быть записано латиницей)"},
      {"Cc",
       {"one@test.invalid", "", "s", "", "", "Анна"},
       "\"Анна\" (в записи нет адреса вида ящик@домен)"},
      {"From",
       {"one@test.invalid", "Отдел  <report@>", "s", "", "", ""},
       "\"Отдел <report@>\" (в адресе нет имени ящика или домена)"},
      {"To",
       {"ivan@" + longLabel + ".рф", "", "s", "", "", ""},
       "\"ivan@" + longLabel + ".рф\" (домен \"" + longLabel + ".рф\" записан с ошибкой)"},
  };
  const fs::path eml = folder_ / "message.eml";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Said);
    const std::string expected = "В поле " + c.Field +
                                 " нет адреса, по которому можно доставить письмо: " + c.Said +
                                 ". Письмо не составлено";
    WriteBytes(eml, "kept");
    try {
      MakeEmailFile(c.Message, eml.string());
      ADD_FAILURE() << "the message was made";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), expected);
    }
    EXPECT_EQ(ReadBytes(eml), "kept");
    EXPECT_EQ(SendEmailSmtp(c.Message, {"127.0.0.1", "1", "", ""}), expected);
  }
}

// A scratch GnuPG home with a key made for the test, its agent ended after.
class GpgTest : public MailFileTest {
 protected:
  void SetUp() override {
    MailFileTest::SetUp();
    home_ = (folder_ / "gnupg").string();
    fs::create_directories(home_);
    fs::permissions(home_, fs::perms::owner_all);
    const char* old = std::getenv("GNUPGHOME");
    oldHome_ = old ? old : "";
    hadHome_ = old != nullptr;
    ::setenv("GNUPGHOME", home_.c_str(), 1);
    ASSERT_TRUE(RunHidden({"gpg", "--batch", "--pinentry-mode", "loopback", "--passphrase",
                           "secret", "--quick-gen-key", "Mail Test <mail@test.invalid>",
                           "future-default", "default", "never"},
                          120));
  }
  void TearDown() override {
    RunHidden({"gpgconf", "--homedir", home_, "--kill", "gpg-agent"}, 30);
    if (hadHome_) {
      ::setenv("GNUPGHOME", oldHome_.c_str(), 1);
    } else {
      ::unsetenv("GNUPGHOME");
    }
    MailFileTest::TearDown();
  }
  std::string home_, oldHome_;
  bool hadHome_ = false;
};

TEST_F(GpgTest, EncryptThenDecryptRoundTrips) {
  EXPECT_TRUE(GpgInstalled());
  std::string content = "report data\n";
  for (int i = 0; i < 1000; ++i) content += static_cast<char>(i * 7);
  const fs::path plain = folder_ / "report.xml", sealed = folder_ / "report.gpg",
                 opened = folder_ / "opened.xml";
  WriteBytes(plain, content);

  GpgCryptFor(plain.string(), sealed.string(), "mail@test.invalid");
  ASSERT_TRUE(fs::exists(sealed));
  EXPECT_EQ(ReadBytes(sealed).find("report data"), std::string::npos);

  // The wrong pass phrase first: a right one would stay in the agent's cache.
  WriteBytes(opened, "stale");
  EXPECT_FALSE(GpgDecrypt(sealed.string(), opened.string(), "wrong"));
  EXPECT_FALSE(fs::exists(opened));

  EXPECT_TRUE(GpgDecrypt(sealed.string(), opened.string(), "secret"));
  EXPECT_EQ(ReadBytes(opened), content);

  // Missing input: nothing runs, nothing is made.
  EXPECT_FALSE(GpgDecrypt((folder_ / "none.gpg").string(), opened.string(), "secret"));
  GpgCryptFor((folder_ / "none.xml").string(), (folder_ / "none.gpg").string(),
              "mail@test.invalid");
  EXPECT_FALSE(fs::exists(folder_ / "none.gpg"));
}

TEST(RunHiddenTest, TimeLimitEndsTheProgram) {
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(RunHidden({"sleep", "30"}, 1));
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
  EXPECT_TRUE(RunHidden({"sh", "-c", "exit 4"}, 10));
  EXPECT_FALSE(RunHidden({"sh", "-c", "exit 5"}, 10));
  EXPECT_FALSE(RunHidden({"/nonexistent/program"}, 10));
}

}  // namespace
}  // namespace tarq

namespace tarq {
namespace {

// A minimal SMTP server on a free loopback port for one session: it offers no
// extensions (no STARTTLS, no AUTH) and records the commands and the data.
class TFakeSmtp {
 public:
  TFakeSmtp() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    ::listen(listener_, 1);
    thread_ = std::thread([this] { Serve(); });
  }
  ~TFakeSmtp() {
    ::shutdown(listener_, SHUT_RDWR);
    Join();
    ::close(listener_);
  }
  // Waits for the session to end; what it recorded may be read after.
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  std::string Port() const { return std::to_string(port_); }
  // The MAIL and RCPT commands, in their order.
  std::vector<std::string> Envelope() const {
    std::vector<std::string> envelope;
    for (const std::string& command : commands)
      if (command.rfind("MAIL", 0) == 0 || command.rfind("RCPT", 0) == 0) envelope.push_back(command);
    return envelope;
  }
  std::vector<std::string> commands;
  std::string data;

 private:
  void Serve() {
    pollfd wait{listener_, POLLIN, 0};
    if (::poll(&wait, 1, 10000) <= 0) return;
    const int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0) return;
    auto say = [&](const std::string& text) { ::send(fd, text.data(), text.size(), MSG_NOSIGNAL); };
    say("220 test\r\n");
    std::string pending;
    bool inData = false;
    char buffer[4096];
    for (;;) {
      pollfd readable{fd, POLLIN, 0};
      if (::poll(&readable, 1, 10000) <= 0) break;
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      pending.append(buffer, static_cast<size_t>(n));
      if (inData) {
        const size_t end = pending.find("\r\n.\r\n");
        if (end == std::string::npos) continue;
        data = pending.substr(0, end);
        pending.erase(0, end + 5);
        inData = false;
        say("250 queued\r\n");
      }
      for (size_t eol; !inData && (eol = pending.find("\r\n")) != std::string::npos;) {
        const std::string command = pending.substr(0, eol);
        pending.erase(0, eol + 2);
        commands.push_back(command);
        if (command.rfind("EHLO", 0) == 0 || command.rfind("HELO", 0) == 0) {
          say("250 test\r\n");
        } else if (command == "DATA") {
          say("354 go on\r\n");
          inData = true;
        } else if (command == "QUIT") {
          say("221 bye\r\n");
          ::close(fd);
          return;
        } else {
          say("250 ok\r\n");
        }
      }
    }
    ::close(fd);
  }
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

TEST(SmtpTest, SendsTheMessageToEveryRecipient) {
  TFakeSmtp server;
  TEmailMessage message;
  message.ToAddress = "one@test.invalid,two@test.invalid";
  message.Cc = "three@test.invalid";
  message.FromAddress = "me@test.invalid";
  message.Subject = "Отчет";
  message.Body = "Текст";
  EXPECT_EQ(SendEmailSmtp(message, {"127.0.0.1", server.Port(), "", ""}), "");
  server.Join();
  EXPECT_EQ(server.Envelope(), (std::vector<std::string>{
                          "MAIL FROM:<me@test.invalid>", "RCPT TO:<one@test.invalid>",
                          "RCPT TO:<two@test.invalid>", "RCPT TO:<three@test.invalid>"}));
  EXPECT_NE(server.data.find("\r\nCc: three@test.invalid\r\n"), std::string::npos);
  // The subject in KOI8-R, as an encoded word ("Отчет").
  EXPECT_NE(server.data.find("\r\nSubject: =?koi8-r?B?79TexdQ=?=\r\n"), std::string::npos);
  EXPECT_EQ(server.data.find("X-Unsent"), std::string::npos);
}

// The envelope names each address alone, as the header has it: display
// names and blanks stay out of the commands, a domain beyond ASCII goes in
// its ASCII form, and an entry whose address would end its command early
// (and pass what follows as parameters) is refused before anything is sent.
TEST(SmtpTest, TheEnvelopeTakesTheAddressesAlone) {
  {
    TFakeSmtp server;
    TEmailMessage message;
    message.ToAddress = "Иван Петров <ivan@test.invalid> , \"Bob\" <bob@test.invalid>,, ";
    message.Cc = "  Пётр  petr@пример.рф ";
    message.FromAddress = " Отдел отчётности <me@test.invalid>";
    EXPECT_EQ(SendEmailSmtp(message, {"127.0.0.1", server.Port(), "", ""}), "");
    server.Join();
    EXPECT_EQ(server.Envelope(), (std::vector<std::string>{
                            "MAIL FROM:<me@test.invalid>", "RCPT TO:<ivan@test.invalid>",
                            "RCPT TO:<bob@test.invalid>", "RCPT TO:<petr@xn--e1afmkfd.xn--p1ai>"}));
  }
  // Refused before any connection: nothing listens on the port given.
  for (const std::string& to : {std::string("one@test.invalid> NOTIFY=SUCCESS"),
                                std::string("<one@test.invalid> NOTIFY=NEVER"),
                                std::string("Name <one@test.invalid>x@y>")}) {
    SCOPED_TRACE(to);
    TEmailMessage message;
    message.ToAddress = to;
    const std::string sent = SendEmailSmtp(message, {"127.0.0.1", "1", "", ""});
    EXPECT_NE(sent.find("нет адреса, по которому можно доставить письмо"), std::string::npos)
        << sent;
  }
}

// What went wrong is told in the user's words, with libcurl's number and
// the server's reply.
TEST(SmtpTest, FailuresAreToldInRussian) {
  std::string port;
  {
    TFakeSmtp gone;
    port = gone.Port();
  }
  TEmailMessage message;
  message.ToAddress = "one@test.invalid";
  EXPECT_EQ(SendEmailSmtp(message, {"127.0.0.1", port, "", ""}),
            "Невозможно соединение с сервером SMTP 127.0.0.1:" + port + ". Код ошибки 7");
  TFakeSmtp server;
  const std::string refused = SendEmailSmtp(message, {"127.0.0.1", server.Port(), "user", "secret"});
  EXPECT_EQ(refused.rfind("Сервер SMTP не предлагает защищённое соединение, пароль ему не "
                          "отправлен. Код ошибки 64", 0),
            0u)
      << refused;
}

TEST(SmtpTest, PasswordNeverGoesToAServerWithoutTls) {
  TFakeSmtp server;
  TEmailMessage message;
  message.ToAddress = "one@test.invalid";
  message.FromAddress = "me@test.invalid";
  EXPECT_NE(SendEmailSmtp(message, {"127.0.0.1", server.Port(), "user", "secret"}), "");
  server.Join();
  for (const std::string& command : server.commands) {
    EXPECT_EQ(command.find("AUTH"), std::string::npos) << command;
    EXPECT_EQ(command.find("MAIL"), std::string::npos) << command;
  }
}

TEST(SmtpTest, UnreachableServerIsAnErrorText) {
  TEmailMessage message;
  message.ToAddress = "one@test.invalid";
  // A port bound and closed again: nothing listens there.
  std::string port;
  {
    TFakeSmtp gone;
    port = gone.Port();
  }
  EXPECT_NE(SendEmailSmtp(message, {"127.0.0.1", port, "", ""}), "");
}

}  // namespace
}  // namespace tarq
