// Which pages are the system's own, the host flags of the options, and the
// URL-action policy table.
#include "browser/web/securitymanager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/platform/tempdir.h"

namespace tarq {
namespace {

TEST(SecurityManager, OnlyFilesOfTrustedFoldersAndOurSchemeAreTrusted) {
  test::TempDir dir;
  std::filesystem::create_directories(dir.File("config/forms"));
  std::filesystem::create_directories(dir.File("other"));
  std::ofstream(dir.File("config/forms/page.html")) << "<p>";
  std::ofstream(dir.File("other/page.html")) << "<p>";
  std::filesystem::create_symlink(dir.File("other"), dir.File("config/link"));
  TSecurityManager security;
  security.AddTrustedFolder(dir.File("config"));
  const auto file = [&](const std::string& path) {
    return QUrl::fromLocalFile(QString::fromStdString(dir.File(path)));
  };
  EXPECT_TRUE(security.IsTrusted(file("config/forms/page.html")));
  EXPECT_TRUE(security.IsTrusted(QUrl("tarq:/help/index.html")));
  EXPECT_FALSE(security.IsTrusted(file("other/page.html")));
  EXPECT_FALSE(security.IsTrusted(file("config/../other/page.html")));
  EXPECT_FALSE(security.IsTrusted(file("config/link/page.html")));
  EXPECT_FALSE(security.IsTrusted(file("config/missing.html")));
  EXPECT_FALSE(security.IsTrusted(QUrl("http://127.0.0.1/config/forms/page.html")));
  EXPECT_FALSE(security.IsTrusted(QUrl("https://example.invalid/")));
  // A folder whose name only begins like the trusted one.
  std::filesystem::create_directories(dir.File("config2"));
  std::ofstream(dir.File("config2/page.html")) << "<p>";
  EXPECT_FALSE(security.IsTrusted(file("config2/page.html")));
}

// The file judged is the one the engine opens: the bytes its address's
// escapes stand for. Decoded as text, an escape that is no UTF-8 becomes a
// replacement character and so names another file: here a link to the
// trusted folder beside the attacker's own.
TEST(SecurityManager, APageIsJudgedByTheBytesItsAddressNames) {
  test::TempDir dir;
  std::filesystem::create_directories(dir.File("config/Папка с пробелом"));
  std::filesystem::create_directories(dir.File("config/forms"));
  std::ofstream(dir.File("config/inner.html")) << "<p>";
  std::ofstream(dir.File("config/forms/page.html")) << "<p>";
  std::ofstream(dir.File("config/Папка с пробелом/page.html")) << "<p>";
  for (const char* name : {"\xff", "\x80", "\xc0\xae"}) {
    std::filesystem::create_directories(dir.File("evil/") + name);
    std::ofstream(dir.File("evil/") + name + "/inner.html") << "<script>";
  }
  for (const char* replaced : {"\xef\xbf\xbd", "\xef\xbf\xbd\xef\xbf\xbd"})
    std::filesystem::create_directory_symlink(dir.File("config"), dir.File("evil/") + replaced);
  std::filesystem::create_directory_symlink(dir.File("evil"), dir.File("config/link"));
  TSecurityManager security;
  security.AddTrustedFolder(dir.File("config"));
  const QString root = QUrl::fromLocalFile(QString::fromStdString(dir.File(""))).toString(QUrl::FullyEncoded);
  const struct {
    QString address;
    bool trusted;
  } cases[] = {
      {root + "evil/%FF/inner.html", false},
      {root + "evil/%80/inner.html", false},
      {root + "evil/%C0%AE/inner.html", false},
      {root + "evil/%EF%BF%BD/inner.html", true},
      {root + "config/forms/page.html", true},
      {QUrl::fromLocalFile(QString::fromStdString(dir.File("config/Папка с пробелом/page.html"))).toString(), true},
      {root + "config/%D0%9F%D0%B0%D0%BF%D0%BA%D0%B0%20%D1%81%20%D0%BF%D1%80%D0%BE%D0%B1%D0%B5%D0%BB%D0%BE%D0%BC/page.html",
       true},
      // Dot segments go by their text before any link, as in the engine.
      {root + "config/link/%2E%2E/forms/page.html", true},
      {root + "config/link/../forms/page.html", true},
      {root + "evil/%FF/%2E%2E/%EF%BF%BD/inner.html", true},
      // An escaped "/" or NUL names no file.
      {root + "config%2Fforms/page.html", false},
      {root + "config/forms/page.html%00.txt", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(security.IsTrusted(QUrl(c.address)), c.trusted) << c.address.toStdString();
}

// A page of a trusted folder and a file beside that folder.
class SecurityManagerPages : public ::testing::Test {
 protected:
  SecurityManagerPages() {
    std::filesystem::create_directories(dir_.File("config"));
    std::ofstream(dir_.File("config/page.html")) << "<p>";
    std::ofstream(dir_.File("page.html")) << "<p>";
    security.AddTrustedFolder(dir_.File("config"));
  }
  QUrl File(const char* path) const { return QUrl::fromLocalFile(QString::fromStdString(dir_.File(path))); }

  test::TempDir dir_;
  TSecurityManager security;
  const QUrl trusted = File("config/page.html");
  const QUrl other = File("page.html");
};

// A call is judged by the document it comes from, in the frame whose origin
// the browser gives (empty for an opaque one).
TEST_F(SecurityManagerPages, ACallerIsATrustedDocumentInAFrameOfItsOwnKind) {
  const struct {
    QUrl document, origin;
    bool caller;
  } cases[] = {
      {trusted, QUrl("file:///"), true},
      {trusted, QUrl(), true},
      {QUrl("tarq:/help/index.html"), QUrl("tarq:"), true},
      {trusted, QUrl("http://127.0.0.1/"), false},
      {other, QUrl("file:///"), false},
      {QUrl(), QUrl("file:///"), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(security.IsTrustedCaller(c.document, c.origin), c.caller)
        << c.document.toString().toStdString() << " " << c.origin.toString().toStdString();
}

// Documents that share the origin of the system's pages without being one:
// local files from elsewhere and what they made, whatever they are.
TEST_F(SecurityManagerPages, AFileFromElsewhereCanScriptTheTrustedOnes) {
  const QUrl file("file:///");
  const struct {
    QUrl document, origin;
    bool can;
  } cases[] = {
      {other, file, true},
      {File("missing.html"), file, true},
      {QUrl("blob:file:///5d7e"), file, true},
      {trusted, file, false},
      {QUrl("about:blank"), file, false},
      {QUrl("about:srcdoc"), file, false},
      {other, QUrl(), false},
      {QUrl("http://127.0.0.1/a.html"), QUrl("http://127.0.0.1/"), false},
      {QUrl("data:text/html,<p>"), QUrl(), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(security.CanScriptTrusted(c.document, c.origin), c.can)
        << c.document.toString().toStdString() << " " << c.origin.toString().toStdString();
}

TEST(SecurityManager, HostFlagsAreTheSumOfTheOptions) {
  using O = TUserInterfaceOption;
  EXPECT_EQ(HostFlags({O::EnableDomWindlessControls, O::EnableWindowedControls}), 0x18000000u);
  EXPECT_EQ(HostFlag(O::DisableTextSelect), 0x1u);
  EXPECT_EQ(HostFlag(O::EnablesFormsAutoComplete), 0x4000u);
  EXPECT_EQ(HostFlag(O::ForceSameWindowNavigation), 0x10000u);
  EXPECT_EQ(HostFlag(O::ForceUserActivationOnActiveXJava), 0x20000000u);
  EXPECT_EQ(HostFlags({}), 0u);
}

TEST(SecurityManager, UrlActionsFollowThePolicy) {
  TSecurityManager security;
  security.UrlPolicy.Scripts = TAllowDisAllowPolicyOption::Disallow;
  security.UrlPolicy.JavaPermissions = TJavaPolicyOption::Custom;
  const struct {
    uint32_t action;
    TUrlActionAnswer answer;
    uint32_t policy;
  } cases[] = {
      {0x1200, TUrlActionAnswer::Ok, 0},        {0x13FF, TUrlActionAnswer::Ok, 0},
      {0x1406, TUrlActionAnswer::Ok, 0},        {0x1400, TUrlActionAnswer::Ok, 3},
      {0x15FF, TUrlActionAnswer::Ok, 3},        {0x1602, TUrlActionAnswer::Ok, 0},
      {0x1605, TUrlActionAnswer::Ok, 0x800000}, {0x1C42, TUrlActionAnswer::Ok, 0x800000},
      {0x1100, TUrlActionAnswer::DefaultAction, 77}, {0x1604, TUrlActionAnswer::DefaultAction, 77},
  };
  for (const auto& c : cases) {
    uint32_t policy = 77;
    EXPECT_EQ(security.ProcessUrlAction(c.action, 4, policy), c.answer) << std::hex << c.action;
    EXPECT_EQ(policy, c.policy) << std::hex << c.action;
  }
  uint32_t policy = 77;
  EXPECT_EQ(security.ProcessUrlAction(0x1400, 3, policy), TUrlActionAnswer::False);
  EXPECT_EQ(policy, 77u);
  EXPECT_EQ(TSecurityManager().UrlPolicy.JavaPermissions, TJavaPolicyOption::Low);
}

}  // namespace
}  // namespace tarq
