// The plug-in libraries of the submission package, loaded from a program
// folder of the test's own through the program's plug-in loader and called
// by their table places, with certificates the test makes. What they write
// is checked by independent readers: libzip's reader for archives and the
// openssl command for signatures and encrypted files.
#include <openssl/cms.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/ts.h>

#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "browser/plugins.h"
#include "core/password.h"
#include "core/programfile.h"
#include "platform/exceptions.h"
#include "platform/settingsstore.h"
#include "plugins/certchooser.h"
#include "plugins/cmsfiles.h"
#include "plugins/packageabi.h"
#include "tests/browser/loopbackserver.h"
#include "tests/platform/tempdir.h"
#include "tests/plugins/packagefiles.h"
#include "tests/plugins/testpki.h"

namespace tarq {
namespace {

namespace fs = std::filesystem;
using test::TIssued;
using test::TSubject;
using test::Names;
using test::ReadAll;
using test::WriteAll;
using test::ZipMembers;

// The interface identifiers each plug-in object is asked for, both by CreatePluginObject and by
// QueryInterface in the last test.
const tarq_guid kZipIid = TARQ_IID_ZIPFILEOBJECT;
const tarq_guid kSignerIid = TARQ_IID_SIGNEROBJECT;
const tarq_guid kCryptorIid = TARQ_IID_CRYPTOROBJECT;

struct TToolRun {
  // Code stays -1 when the program does not finish in time or does not exit normally, so a test
  // expecting 0 fails.
  int Code = -1;
  std::string Output;
};

// Runs a program with its arguments (no shell), both outputs together.
TToolRun RunTool(const std::string& program, const QStringList& args) {
  QProcess process;
  // Both channels are merged, so openssl's or unzip's complaints land in Output, which the tests
  // stream into their failure messages.
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(QString::fromStdString(program), args);
  TToolRun run;
  // Waits up to 120000 ms, two minutes. A run that does not finish returns with Code -1 and an
  // empty Output.
  if (!process.waitForFinished(120000)) return run;
  run.Code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.Output = process.readAll().toStdString();
  return run;
}

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Answers the next modal input dialog once it shows: answer gets it and
// says whether to accept it.
void AnswerNextDialog(std::function<bool(QInputDialog&)> answer) {
  // The dialog's exec runs a nested event loop and blocks the caller, so the answer has to come
  // from a timer polling every 10 ms inside that loop. Call this before the call that opens the
  // dialog. The timer lives on the heap, because it must outlive this function.
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, answer] {
    // Ticks before a QInputDialog is the active modal widget do nothing, and so do ticks while
    // some other kind of modal window is up.
    auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    // Stopping before answering makes one call answer exactly one dialog. deleteLater frees the
    // timer once control is back in the event loop.
    timer->stop();
    timer->deleteLater();
    if (answer(*dialog))
      dialog->accept();
    else
      dialog->reject();
  });
  timer->start(10);
}

// Closes the next message box that shows while it lives, keeping its text.
class TMessageBoxCloser {
 public:
  TMessageBoxCloser() {
    // Works like AnswerNextDialog, but the timer is a member, so it stops polling when the closer
    // is destroyed. Text stays empty if no message box showed while the closer lived.
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      timer_.stop();
      // The text is copied before accept, because the box may be gone once it is accepted.
      Text = box->text().toStdString();
      box->accept();
    });
    timer_.start(10);
  }
  std::string Text;

 private:
  QTimer timer_;
};

// A secret store that keeps nothing and finds nothing. Passphrases then come only from the
// settings, where AddSigner writes them encoded, or from the input dialog.
struct TNoSecretService : ISecretStore {
  bool Store(const std::string&, const std::string&) override { return false; }
  std::optional<std::string> Lookup(const std::string&) override { return std::nullopt; }
};

// A plug-in object with the table its interface has.
template <typename Vtbl>
class TPlugin {
 public:
  TPlugin(const char* className, const tarq_guid& iid) {
    void* raw = nullptr;
    // On failure object_ stays null and the object tests false. Tests assert it before calling
    // Table, which dereferences object_ without a check.
    if (CreatePluginObject("xTarq", className, iid, &raw)) object_ = static_cast<tarq_object*>(raw);
  }
  ~TPlugin() {
    // Drops the reference CreatePluginObject handed over.
    if (object_ != nullptr) object_->vtbl->Release(object_);
  }
  TPlugin(const TPlugin&) = delete;
  TPlugin& operator=(const TPlugin&) = delete;
  explicit operator bool() const { return object_ != nullptr; }
  tarq_object* Self() const { return object_; }
  // The object's table is read as the interface's full table. This holds only for an object
  // created for the matching interface identifier, which each subclass passes.
  const Vtbl& Table() const { return *reinterpret_cast<const Vtbl*>(object_->vtbl); }

 private:
  tarq_object* object_ = nullptr;
};

class Zipper : public TPlugin<IZipFileObjectVtbl> {
 public:
  Zipper() : TPlugin("zipfile", kZipIid) {}
  // The status and the output text.
  std::pair<tarq_result, std::string> Zip(const std::string& base, const std::string& files,
                                          const std::string& archive) {
    const char* output = nullptr;
    const tarq_result status =
        Table().ZipFiles(Self(), base.c_str(), files.c_str(), archive.c_str(), &output);
    // A null output pointer becomes "<null>", so a test expecting "" tells a missing answer from
    // an empty one.
    return {status, output != nullptr ? output : "<null>"};
  }
};

class Signer : public TPlugin<ISignerObjectVtbl> {
 public:
  Signer() : TPlugin("signer", kSignerIid) {}
  std::string Open(const std::string& certificate, bool check, bool chain,
                   const std::string& timeStampServer = {}) {
    const char* error = nullptr;
    // Passes -1 for a true flag and 0 for a false one. The status is expected to be TARQ_S_OK even
    // when opening fails: the signer reports failures through the error text, which callers check
    // instead. The zipfile object, in contrast, answers TARQ_E_FAIL.
    EXPECT_EQ(Table().OpenSigner(Self(), certificate.c_str(), check ? -1 : 0, chain ? -1 : 0,
                                 timeStampServer.c_str(), &error),
              TARQ_S_OK);
    return error != nullptr ? error : "<null>";
  }
  std::string Sign(const std::string& certificate, const std::string& file,
                   const std::string& signature) {
    const char* error = nullptr;
    EXPECT_EQ(Table().SignFile(Self(), certificate.c_str(), file.c_str(), signature.c_str(), &error),
              TARQ_S_OK);
    return error != nullptr ? error : "<null>";
  }
  void Close(const std::string& certificate) {
    EXPECT_EQ(Table().CloseSigner(Self(), certificate.c_str()), TARQ_S_OK);
  }
  std::string Choose() {
    const char* description = nullptr;
    // The signer's ChooseCertificate takes one more argument than the cryptor's, passed here as 0.
    EXPECT_EQ(Table().ChooseCertificate(Self(), "Выбор сертификата",
                                        "Выберите сертификат подписанта", 0, &description),
              TARQ_S_OK);
    return description != nullptr ? description : "<null>";
  }
};

class Cryptor : public TPlugin<ICryptorObjectVtbl> {
 public:
  Cryptor() : TPlugin("cryptor", kCryptorIid) {}
  std::string Encrypt(const std::string& file, const std::string& target,
                      const std::string& recipients) {
    const char* error = nullptr;
    EXPECT_EQ(Table().EncryptFile(Self(), file.c_str(), target.c_str(), recipients.c_str(), &error),
              TARQ_S_OK);
    return error != nullptr ? error : "<null>";
  }
  std::string Choose() {
    const char* description = nullptr;
    EXPECT_EQ(Table().ChooseCertificate(Self(), "Выбор сертификата",
                                        "Выберите сертификат получателя", &description),
              TARQ_S_OK);
    return description != nullptr ? description : "<null>";
  }
};

class PackagePlugins : public ::testing::Test {
 protected:
  void SetUp() override {
    // Gives the test its own program folder and work folder under the temporary directory.
    fs::create_directories(dir_.File("program"));
    fs::create_directories(dir_.File("work"));
    // PACKAGE_PLUGIN_FILES is a comma-separated list of the built plug-in libraries. They are
    // copied beside the program file name set next, which is where the loader looks.
    for (const QString& file : QString(PACKAGE_PLUGIN_FILES).split(',')) {
      const fs::path from = file.toStdString();
      fs::copy_file(from, dir_.File("program/" + from.filename().string()));
    }
    // The program file name is changed and the plug-ins are unloaded before any object is made.
    // The next CreatePluginObject then loads the copies rather than libraries an earlier test
    // loaded.
    oldProgram_ = SetProgramFileName(dir_.File("program/tarqReports"));
    UnloadPlugins();
    const char* config = std::getenv("XDG_CONFIG_HOME");
    oldConfig_ = config != nullptr ? std::optional<std::string>(config) : std::nullopt;
    // Settings are redirected into the test's config folder. That keeps the user's own settings
    // untouched, and lets the passphrase test scan every settings file written.
    setenv("XDG_CONFIG_HOME", dir_.File("config").c_str(), 1);
    oldSecrets_ = SetSecretStore(std::make_unique<TNoSecretService>());
    // Points the plug-ins at the test's certificate folder through the user settings, which now
    // live in the test's config folder.
    TSettingsStore::User().WriteValue(kCertificatesKey, "Folder", Store());

    // A self-signed authority, since its issuer is null. Its certificate and an empty revocation
    // list go into store/ca, where the check looks for both; the BadCertificates test shows the
    // check failing without the list.
    authority_ = test::MakeCertificate({.CommonName = "Тестовый УЦ"}, {.Authority = true}, nullptr);
    test::WriteCertificate(authority_, Store("ca/root.pem"));
    test::WriteCrl(authority_, {}, Store("ca/root.crl"));
  }
  void TearDown() override {
    // Plug-ins are unloaded before the program file name is put back, so no library from the
    // temporary folder stays loaded for the next test.
    UnloadPlugins();
    SetProgramFileName(oldProgram_);
    SetSecretStore(std::move(oldSecrets_));
    if (oldConfig_)
      setenv("XDG_CONFIG_HOME", oldConfig_->c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
  }

  std::string Store(const std::string& name = "") const {
    // With no name this is the store folder itself, which is what the settings and the empty-store
    // texts name.
    return dir_.File(name.empty() ? "store" : "store/" + name);
  }
  std::string Work(const std::string& name) const { return dir_.File("work/" + name); }
  // Recipients' keys are kept outside the store, so the plug-ins find no key for them and treat
  // them as certificates to encrypt to, not to sign with.
  std::string KeyFile(const std::string& name) const { return dir_.File("keys/" + name + ".key"); }

  // A certificate of the store issued by the test's authority, with its key
  // beside it; the passphrase goes to the settings when stored is set.
  TIssued AddSigner(const std::string& name, const TSubject& subject,
                    test::TCertificateOptions options = {}, const std::string& passphrase = "секрет",
                    bool stored = true) {
    // The key is written encrypted with the passphrase. The passphrase is written to the settings,
    // encoded, under the certificate's Uid only when stored is set and it is not empty; an empty
    // one leaves the key in the clear and nothing stored.
    TIssued issued = test::MakeCertificate(subject, options, &authority_);
    test::WriteCertificate(issued, Store(name + ".pem"));
    test::WriteKey(issued.Key.get(), Store(name + ".key"), passphrase);
    if (stored && !passphrase.empty())
      TSettingsStore::User().WriteValue(kCertificateKeysKey, issued.Uid(),
                                        EncodePassword(passphrase));
    return issued;
  }
  // A certificate of the store without its key, whose key the test keeps
  // (in the clear, outside the store) for openssl to decrypt with.
  TIssued AddRecipient(const std::string& name, const TSubject& subject,
                       test::TCertificateOptions options = {}) {
    TIssued issued = test::MakeCertificate(subject, options, &authority_);
    test::WriteCertificate(issued, Store(name + ".pem"));
    // An empty passphrase writes the key in the clear, so openssl can decrypt without a prompt.
    test::WriteKey(issued.Key.get(), KeyFile(name), "");
    return issued;
  }

  test::TempDir dir_;
  TIssued authority_;

 private:
  std::string oldProgram_;
  std::optional<std::string> oldConfig_;
  std::unique_ptr<ISecretStore> oldSecrets_;
};

// --- zipfile ---------------------------------------------------------------


TEST_F(PackagePlugins, ZipFilesPacksTheListedFilesUnderNamesBelowTheBaseFolder) {
  // Two files below the base folder, one outside it, and an older non-archive at the target, which
  // the plug-in must replace.
  WriteAll(Work("w/report XBRL.xml"), "<xbrl/>");
  WriteAll(Work("w/sub/Приложение.txt"), "текст");
  WriteAll(Work("elsewhere/note.txt"), "note");
  fs::create_directories(Work("dest"));
  WriteAll(Work("dest/arch_p.zip"), "an older file that is not an archive");

  Zipper zipper;
  ASSERT_TRUE(zipper);
  // The list is separated by ";". The empty entry between ";;" is skipped. Files below the base
  // keep their relative path, such as "sub/Приложение.txt", while the file outside the base goes
  // in under its bare name.
  const auto [status, output] =
      zipper.Zip(Work("w"),
                 Work("w/report XBRL.xml") + ";" + Work("w/sub/Приложение.txt") + ";;" +
                     Work("elsewhere/note.txt"),
                 Work("dest/arch_p.zip"));
  EXPECT_EQ(status, TARQ_S_OK);
  EXPECT_EQ(output, "");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"report XBRL.xml", "<xbrl/>"}, {"sub/Приложение.txt", "текст"}, {"note.txt", "note"}};
  EXPECT_EQ(ZipMembers(Work("dest/arch_p.zip")), expected);
  // Only the archive is in the target folder: no temporary file is left beside it.
  EXPECT_EQ(Names(Work("dest")), std::vector<std::string>{"arch_p.zip"});

  // An independent reader lists the same members.
  const TToolRun listed = RunTool("unzip", {"-l", Q(Work("dest/arch_p.zip"))});
  EXPECT_EQ(listed.Code, 0) << listed.Output;
  EXPECT_NE(listed.Output.find("sub/Приложение.txt"), std::string::npos) << listed.Output;
  // "3 files" is taken from unzip's listing, so unzip counts the same members that libzip reads.
  EXPECT_NE(listed.Output.find("3 files"), std::string::npos) << listed.Output;
}

TEST_F(PackagePlugins, ZipFilesFailsWholeWithAReason) {
  WriteAll(Work("w/a.xml"), "a");
  WriteAll(Work("other/a.xml"), "other a");
  fs::create_directories(Work("dest"));
  // Failing cases: a listed file that is missing; two files that would both be named "a.xml" in
  // the archive (one below the base, one outside it under its bare name); a list of empty entries
  // only; and a target folder that does not exist. The reason each time names the file at fault.
  const struct {
    std::string files;
    std::string archive;
    std::string reason;
  } cases[] = {
      {Work("w/a.xml") + ";" + Work("w/missing.xml"), Work("dest/x.zip"), "missing.xml"},
      {Work("w/a.xml") + ";" + Work("other/a.xml"), Work("dest/x.zip"), "a.xml"},
      {";", Work("dest/x.zip"), "x.zip"},
      {Work("w/a.xml"), Work("no/such/folder/x.zip"), "x.zip"},
  };
  for (const auto& c : cases) {
    // A fresh object for each case, so no state carries over from the failure before.
    Zipper zipper;
    const auto [status, output] = zipper.Zip(Work("w"), c.files, c.archive);
    EXPECT_EQ(status, TARQ_E_FAIL) << c.files;
    EXPECT_NE(output.find(c.reason), std::string::npos) << output;
    // The target folder stays empty after every failure, so no partial archive or temporary file
    // is left.
    EXPECT_TRUE(Names(Work("dest")).empty()) << c.files;
  }
}

// --- signer ----------------------------------------------------------------

// openssl's verdict on a detached signature, trusting the test's authority.
TToolRun VerifyWithOpenSsl(const std::string& signature, const std::string& content,
                           const std::string& caFile) {
  // -binary keeps the content's bytes unconverted and -content supplies the detached data. The
  // recovered content is thrown away; only the exit code and the message count.
  return RunTool("openssl", {"cms", "-verify", "-binary", "-inform", "DER", "-in", Q(signature),
                             "-content", Q(content), "-CAfile", Q(caFile), "-out", "/dev/null"});
}

struct TCmsFree {
  // Lets TCmsPtr free a parsed CMS structure however the test leaves the scope.
  void operator()(CMS_ContentInfo* c) const { CMS_ContentInfo_free(c); }
};
using TCmsPtr = std::unique_ptr<CMS_ContentInfo, TCmsFree>;

TCmsPtr ReadCms(const std::string& file) {
  const std::string der = ReadAll(file);
  // d2i advances at past what it parsed. An unreadable or missing file gives empty bytes, and the
  // result is then null.
  const unsigned char* at = reinterpret_cast<const unsigned char*>(der.data());
  return TCmsPtr(d2i_CMS_ContentInfo(nullptr, &at, static_cast<long>(der.size())));
}

int CertificateCount(const std::string& signature) {
  TCmsPtr cms = ReadCms(signature);
  // -1 tells an unparsable signature apart from a signature that carries no certificates.
  if (!cms) return -1;
  // CMS_get1_certs returns a new stack holding its own references, so the stack and its
  // certificates are both freed.
  STACK_OF(X509)* certificates = CMS_get1_certs(cms.get());
  const int count = certificates != nullptr ? sk_X509_num(certificates) : 0;
  sk_X509_pop_free(certificates, X509_free);
  return count;
}

TEST_F(PackagePlugins, EachSignerSignsAndOpenSslAcceptsTheSignature) {
  // The first signer has the default key kind and a stored passphrase. The second has an RSA key
  // in the clear with nothing stored, so each key kind signs once.
  const TIssued first = AddSigner("first", {.CommonName = "Первый подписант"}, {.Serial = 10});
  const TIssued second = AddSigner(
      "second", {.CommonName = "Второй подписант"}, {.Kind = test::TKeyKind::Rsa, .Serial = 11}, "",
      false);
  // The bytes include NUL and CRLF. A signature computed over text-converted content would fail
  // openssl's -binary check.
  WriteAll(Work("arch_p.zip"), std::string("PK\x03\x04 archive bytes \0\r\n", 24));

  Signer signer;
  ASSERT_TRUE(signer);
  ASSERT_EQ(signer.Open(first.Reference(), true, false), "");
  EXPECT_EQ(signer.Sign(first.Reference(), Work("arch_p.zip"), Work("arch_p.zip.1.sig")), "");
  signer.Close(first.Reference());
  // A reference in lower case names the same certificate.
  std::string secondReference = second.Reference();
  // Opens by a lower-cased reference, then signs and closes with the original case: the opened
  // signer is found either way.
  for (char& c : secondReference) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ASSERT_EQ(signer.Open(secondReference, true, true), "");
  EXPECT_EQ(signer.Sign(second.Reference(), Work("arch_p.zip"), Work("arch_p.zip.2.sig")), "");
  signer.Close(second.Reference());

  for (const char* sig : {"arch_p.zip.1.sig", "arch_p.zip.2.sig"}) {
    const TToolRun run = VerifyWithOpenSsl(Work(sig), Work("arch_p.zip"), Store("ca/root.pem"));
    EXPECT_EQ(run.Code, 0) << sig << ": " << run.Output;
    EXPECT_NE(run.Output.find("Verification successful"), std::string::npos) << run.Output;
  }
  // The whole chain only where asked for.
  EXPECT_EQ(CertificateCount(Work("arch_p.zip.1.sig")), 1);
  EXPECT_EQ(CertificateCount(Work("arch_p.zip.2.sig")), 2);

  // The signature is of these bytes: a changed file fails.
  WriteAll(Work("arch_p.zip"), "other bytes");
  EXPECT_NE(VerifyWithOpenSsl(Work("arch_p.zip.1.sig"), Work("arch_p.zip"), Store("ca/root.pem")).Code,
            0);
}

TEST_F(PackagePlugins, BadCertificatesAndKeysGiveClearErrorsAndNoSignature) {
  WriteAll(Work("data.zip"), "data");
  // One certificate per way of failing. Serial 22 is then listed in a rewritten revocation list,
  // and the wrong passphrase is stored over the right one.
  const TIssued good = AddSigner("good", {.CommonName = "Годный"}, {.Serial = 20});
  const TIssued expired =
      AddSigner("expired", {.CommonName = "Просроченный"}, {.NotBeforeDays = -30, .NotAfterDays = -1, .Serial = 21});
  const TIssued revoked = AddSigner("revoked", {.CommonName = "Отозванный"}, {.Serial = 22});
  test::WriteCrl(authority_, {22}, Store("ca/root.crl"));
  const TIssued recipientOnly = AddRecipient("recipient", {.CommonName = "Без ключа"}, {.Serial = 23});
  const TIssued wrongPass = AddSigner("wrongpass", {.CommonName = "Чужой пароль"}, {.Serial = 24});
  TSettingsStore::User().WriteValue(kCertificateKeysKey, wrongPass.Uid(), EncodePassword("не тот"));
  const TIssued mismatched = AddSigner("mismatched", {.CommonName = "Чужой ключ"}, {.Serial = 25});
  // mismatched's key file is replaced by good's key in the clear, so the key opens but belongs to
  // another certificate.
  test::WriteKey(good.Key.get(), Store("mismatched.key"), "");
  // Issued by an authority the store does not hold.
  const TIssued stranger = test::MakeCertificate({.CommonName = "Чужой УЦ"}, {.Authority = true}, nullptr);
  TIssued untrusted = test::MakeCertificate({.CommonName = "Недоверенный"}, {.Serial = 26}, &stranger);
  test::WriteCertificate(untrusted, Store("untrusted.pem"));
  test::WriteKey(untrusted.Key.get(), Store("untrusted.key"), "");
  // A malformed certificate file lies in the store while every case runs, and none of the cases is
  // about it.
  WriteAll(Store("broken.pem"), "-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n");

  const struct {
    std::string reference;
    bool check;
    std::string error;
  } cases[] = {
      {"#0123456789ABCDEF0123456789ABCDEF01234567", false, "не найден"},
      {"abc", false, "Неверная ссылка на сертификат"},
      {"", false, "Неверная ссылка на сертификат"},
      {expired.Reference(), true, "истек"},
      {revoked.Reference(), true, "Сертификат не прошел проверку: сертификат отозван."},
      {untrusted.Reference(), true,
       "Сертификат не прошел проверку: не найден сертификат удостоверяющего центра, выдавшего "
       "сертификат. Сертификаты удостоверяющих центров (файлы .pem, .crt или .cer) помещаются в "
       "папку " + Store("ca") + "."},
      {recipientOnly.Reference(), false, "Закрытый ключ сертификата"},
      {wrongPass.Reference(), false, "Неверный пароль закрытого ключа"},
      {mismatched.Reference(), false, "не соответствует сертификату"},
  };
  for (const auto& c : cases) {
    Signer signer;
    // Each case opens without the chain. The check is on only where the case is about validity.
    const std::string error = signer.Open(c.reference, c.check, false);
    EXPECT_NE(error.find(c.error), std::string::npos) << c.reference << ": " << error;
    // Nothing was opened: signing is refused and writes nothing.
    EXPECT_NE(signer.Sign(c.reference, Work("data.zip"), Work("data.zip.sig")), "");
    signer.Close(c.reference);
  }
  // Work("") is the work folder itself: no case left a signature or a temporary file there.
  EXPECT_EQ(Names(Work("")), std::vector<std::string>{"data.zip"});

  // Without the check an expired or revoked certificate still signs.
  Signer unchecked;
  // With the check off, the revocation list is not consulted.
  EXPECT_EQ(unchecked.Open(revoked.Reference(), false, false), "");

  // The authority's revocation list missing from the store: the check says
  // where it goes, and OpenSSL's own words follow.
  fs::remove(Store("ca/root.crl"));
  {
    Signer noList;
    // A valid certificate fails the check once the list is gone. The message names the store's ca
    // folder and goes on with OpenSSL's own text, which the test does not fix.
    const std::string error = noList.Open(good.Reference(), true, false);
    EXPECT_NE(error.find("Сертификат не прошел проверку: не найден список отзыва сертификатов "
                         "издателя. Список отзыва сертификатов удостоверяющего центра (файл .crl) "
                         "помещается в папку " + Store("ca") + ". (OpenSSL: "),
              std::string::npos)
        << error;
    noList.Close(good.Reference());
  }
  // The list is written back with serial 22 still revoked, so the good certificate checks again.
  test::WriteCrl(authority_, {22}, Store("ca/root.crl"));

  // A file that cannot be read, or a signature that cannot be written,
  // fails the signing and leaves no file.
  Signer signer;
  ASSERT_EQ(signer.Open(good.Reference(), true, false), "");
  // A missing input names the file in the error.
  EXPECT_NE(signer.Sign(good.Reference(), Work("missing.zip"), Work("missing.zip.sig")).find("missing.zip"),
            std::string::npos);
  // A missing target folder fails the signing too.
  EXPECT_NE(signer.Sign(good.Reference(), Work("data.zip"), Work("no/folder/data.zip.sig")), "");
  signer.Close(good.Reference());
  // After Close the certificate has to be opened again before it can sign.
  EXPECT_NE(signer.Sign(good.Reference(), Work("data.zip"), Work("data.zip.sig")).find("не открыт"),
            std::string::npos);
  EXPECT_EQ(Names(Work("")), std::vector<std::string>{"data.zip"});
}

TEST_F(PackagePlugins, APassphraseNotStoredIsAskedAndNeverWrittenDown) {
  const std::string passphrase = "пароль-не-в-файле";
  // The key is encrypted with a passphrase that is never written to the settings, so opening it
  // has to ask.
  const TIssued asked = AddSigner("asked", {.CommonName = "Спросить пароль"}, {}, passphrase, false);
  WriteAll(Work("data.zip"), "data");

  Signer signer;
  // Cancelling the prompt fails the open with a message that no password was given.
  AnswerNextDialog([](QInputDialog&) { return false; });
  EXPECT_NE(signer.Open(asked.Reference(), true, false).find("Не задан пароль"), std::string::npos);

  std::string prompt;
  // The second prompt has to hide what is typed and name the certificate's holder. Accepting the
  // right passphrase lets opening and signing succeed.
  AnswerNextDialog([&](QInputDialog& dialog) {
    prompt = dialog.labelText().toStdString();
    EXPECT_EQ(dialog.textEchoMode(), QLineEdit::Password);
    dialog.setTextValue(Q(passphrase));
    return true;
  });
  ASSERT_EQ(signer.Open(asked.Reference(), true, false), "");
  EXPECT_NE(prompt.find("Спросить пароль"), std::string::npos) << prompt;
  EXPECT_EQ(signer.Sign(asked.Reference(), Work("data.zip"), Work("data.zip.sig")), "");
  EXPECT_EQ(VerifyWithOpenSsl(Work("data.zip.sig"), Work("data.zip"), Store("ca/root.pem")).Code, 0);

  // Neither this passphrase nor a stored one is in any settings file.
  AddSigner("stored", {.CommonName = "Сохраненный"}, {.Serial = 2}, "сохраненный-пароль", true);
  // Every file under the test's config folder is read, since XDG_CONFIG_HOME points there.
  for (const auto& entry : fs::recursive_directory_iterator(dir_.File("config"))) {
    if (!entry.is_regular_file()) continue;
    const std::string text = ReadAll(entry.path());
    EXPECT_EQ(text.find(passphrase), std::string::npos) << entry.path();
    EXPECT_EQ(text.find("сохраненный-пароль"), std::string::npos) << entry.path();
  }
}

// A time-stamp service on loopback: it stamps with its own certificate.
class TTimeStampServer {
 public:
  TTimeStampServer(const TIssued& authority, bool answerGarbage) {
    // The service's certificate is issued by the test's authority and allows time stamping.
    tsa_ = test::MakeCertificate({.CommonName = "Штампы времени"},
                                 {.TimeStamping = true, .Serial = 99}, &authority);
    // The handler captures this. tsa_ is declared before server_, so it is destroyed after the
    // server and outlives every answer.
    server_.Server().Post("/tsa", [this, answerGarbage](const httplib::Request& request,
                                                        httplib::Response& response) {
      // The nonsense answer still carries the time-stamp reply content type, so only its body is
      // wrong.
      if (answerGarbage) {
        response.set_content("not a time-stamp response", "application/timestamp-reply");
        return;
      }
      TS_RESP_CTX* context = TS_RESP_CTX_new();
      TS_RESP_CTX_set_signer_cert(context, tsa_.Certificate.get());
      TS_RESP_CTX_set_signer_key(context, tsa_.Key.get());
      // The policy object is copied into the context, so it is freed at once.
      ASN1_OBJECT* policy = OBJ_txt2obj("1.2.3.4.5", 1);
      TS_RESP_CTX_set_def_policy(context, policy);
      ASN1_OBJECT_free(policy);
      TS_RESP_CTX_add_md(context, EVP_sha256());
      BIO* in = BIO_new_mem_buf(request.body.data(), static_cast<int>(request.body.size()));
      // The request's DER body is read from a memory BIO. If no response can be built, stamp is
      // null and the answer is empty.
      TS_RESP* stamp = TS_RESP_create_response(context, in);
      BIO_free(in);
      unsigned char* der = nullptr;
      const int length = stamp != nullptr ? i2d_TS_RESP(stamp, &der) : 0;
      response.set_content(std::string(reinterpret_cast<char*>(der), static_cast<size_t>(length)),
                           "application/timestamp-reply");
      OPENSSL_free(der);
      TS_RESP_free(stamp);
      TS_RESP_CTX_free(context);
    });
    server_.Start();
  }
  // Url returns the service's address on loopback, ending in "/tsa".
  std::string Url() const { return server_.Url("/tsa"); }

 private:
  TIssued tsa_;
  test::TLoopbackServer server_;
};

TEST_F(PackagePlugins, ATimeStampServerStampsTheSignatureValue) {
  const TIssued signerCert = AddSigner("stamped", {.CommonName = "Со штампом"});
  WriteAll(Work("data.zip"), "data");
  TTimeStampServer stamps(authority_, false);

  Signer signer;
  // The service's address is given when opening, and the time stamp is requested while signing.
  ASSERT_EQ(signer.Open(signerCert.Reference(), true, false, stamps.Url()), "");
  ASSERT_EQ(signer.Sign(signerCert.Reference(), Work("data.zip"), Work("data.zip.sig")), "");
  EXPECT_EQ(VerifyWithOpenSsl(Work("data.zip.sig"), Work("data.zip"), Store("ca/root.pem")).Code, 0);

  // The token in the unsigned attributes stamps the SHA-256 of the
  // signature value.
  TCmsPtr cms = ReadCms(Work("data.zip.sig"));
  ASSERT_TRUE(cms);
  // The stamp lies in the first signer's unsigned attributes as a timeStampToken. Its value is a
  // DER SEQUENCE, parsed as a PKCS7 SignedData and turned into the stamp's content.
  CMS_SignerInfo* info = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(cms.get()), 0);
  const int at = CMS_unsigned_get_attr_by_NID(info, NID_id_smime_aa_timeStampToken, -1);
  ASSERT_GE(at, 0);
  ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(CMS_unsigned_get_attr(info, at), 0);
  ASSERT_EQ(value->type, V_ASN1_SEQUENCE);
  const unsigned char* der = value->value.sequence->data;
  PKCS7* token = d2i_PKCS7(nullptr, &der, value->value.sequence->length);
  ASSERT_NE(token, nullptr);
  TS_TST_INFO* stamp = PKCS7_to_TS_TST_INFO(token);
  ASSERT_NE(stamp, nullptr);
  ASN1_OCTET_STRING* signature = CMS_SignerInfo_get0_signature(info);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  // The imprint has to equal the SHA-256 of the signature value, byte for byte, rather than of the
  // file's content.
  SHA256(signature->data, static_cast<size_t>(signature->length), digest);
  ASN1_OCTET_STRING* imprint = TS_MSG_IMPRINT_get_msg(TS_TST_INFO_get_msg_imprint(stamp));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(imprint->data), static_cast<size_t>(imprint->length)),
            std::string(reinterpret_cast<char*>(digest), sizeof digest));
  // The token and the stamp are freed by hand. cms is freed by TCmsPtr.
  TS_TST_INFO_free(stamp);
  PKCS7_free(token);
  signer.Close(signerCert.Reference());

  // A service that answers nonsense fails the signing; no signature stays.
  TTimeStampServer garbage(authority_, true);
  // Opening succeeds against the nonsense service: it is only contacted when signing, and that is
  // where the failure shows.
  ASSERT_EQ(signer.Open(signerCert.Reference(), true, false, garbage.Url()), "");
  EXPECT_NE(signer.Sign(signerCert.Reference(), Work("data.zip"), Work("other.sig")).find("штамп"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(Work("other.sig")));
}

// A time-stamp service that does not end its answer, or sends two bytes at a
// time: the signing fails at the request's bounds, saying which, and leaves
// no signature.
TEST(TimeStampService, EndlessAndSlowAnswersEndAtTheRequestsBounds) {
  // No fixture and no plug-in: SignFileDetached is called directly with limits of the test's own
  // choosing.
  test::TLoopbackServer server;
  server.Server().Post("/endless", test::EndlessAnswer);
  server.Server().Post("/drip", test::DripAnswer);
  server.Start();
  test::TempDir dir;
  const std::string file = dir.File("data.zip");
  const std::string signature = dir.File("data.zip.sig");
  WriteAll(file, "data");
  // A self-signed certificate is enough, because the signing fails at the stamp before anything is
  // written.
  const TIssued signer = test::MakeCertificate({.CommonName = "Подписант"}, {}, nullptr);
  const struct {
    const char* path;
    THttpLimits limits;
    const char* reason;
  } cases[] = {
      {"/endless", {std::chrono::seconds(60), 64 * 1024},
       "Ошибка отправки или получения данных с сервера. . Код ошибки 63 "
       "(ответ сервера длиннее 65536 байт)"},
      {"/drip", {std::chrono::seconds(1), 64 * 1024},
       "Ошибка отправки или получения данных с сервера. . Код ошибки 28 "
       "(запрос не завершён за 1 с)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string url = server.Url(c.path);
    std::string message;
    // If SignFileDetached does not throw, message stays empty and the comparison below fails.
    try {
      SignFileDetached(file, signature, signer.Certificate.get(), signer.Key.get(), {}, url,
                       c.limits);
    } catch (const Exception& error) {
      message = error.Message();
    }
    // The message names the service's address, followed by the reason for each case.
    EXPECT_EQ(message, "Сервер штампов времени " + url + " недоступен: " + c.reason);
    EXPECT_FALSE(fs::exists(signature));
  }
}

// --- cryptor ---------------------------------------------------------------

TEST_F(PackagePlugins, EncryptionDecryptsWithOpenSslForEachRecipient) {
  // One RSA recipient and two of the default key kind, so both key kinds receive a key-transport
  // entry.
  const TIssued recipients[] = {
      AddRecipient("bank", {.CommonName = "Банк"}, {.Kind = test::TKeyKind::Rsa, .Serial = 30}),
      AddRecipient("sender", {.CommonName = "Отправитель"}, {.Serial = 31}),
      AddRecipient("third", {.CommonName = "Третий"}, {.Serial = 32}),
  };
  // 18 bytes with NUL, CRLF and 0xFF, which any text conversion on the way would change.
  const std::string data = std::string("package bytes\0\r\n\xff", 18);
  WriteAll(Work("p.zip"), data);

  Cryptor cryptor;
  ASSERT_TRUE(cryptor);
  // The recipients' references are joined by ";".
  EXPECT_EQ(cryptor.Encrypt(Work("p.zip"), Work("p.zip.enc"),
                            recipients[0].Reference() + ";" + recipients[1].Reference() + ";" +
                                recipients[2].Reference()),
            "");
  const char* names[] = {"bank", "sender", "third"};
  for (const char* name : names) {
    const std::string out = Work(std::string("out-") + name);
    // Each recipient decrypts with its store certificate and the clear key the test keeps outside
    // the store, getting back exactly the original bytes.
    const TToolRun run = RunTool(
        "openssl", {"cms", "-decrypt", "-binary", "-inform", "DER", "-in", Q(Work("p.zip.enc")),
                    "-recip", Q(Store(std::string(name) + ".pem")), "-inkey",
                    Q(KeyFile(name)), "-out", Q(out)});
    EXPECT_EQ(run.Code, 0) << name << ": " << run.Output;
    EXPECT_EQ(ReadAll(out), data) << name;
  }
  // Someone not among the recipients cannot.
  const TIssued outsider = test::MakeCertificate({.CommonName = "Посторонний"}, {}, &authority_);
  test::WriteCertificate(outsider, Work("outsider.pem"));
  test::WriteKey(outsider.Key.get(), Work("outsider.key"), "");
  EXPECT_NE(RunTool("openssl", {"cms", "-decrypt", "-binary", "-inform", "DER", "-in",
                                Q(Work("p.zip.enc")), "-recip", Q(Work("outsider.pem")), "-inkey",
                                Q(Work("outsider.key")), "-out", Q(Work("out-outsider"))})
                .Code,
            0);
}

TEST_F(PackagePlugins, EncryptionErrorsAreClearAndLeaveNoFile) {
  const TIssued good = AddRecipient("good", {.CommonName = "Годный"}, {.Serial = 40});
  const TIssued expired = AddRecipient("expired", {.CommonName = "Просроченный"},
                                       {.NotBeforeDays = -30, .NotAfterDays = -2, .Serial = 41});
  WriteAll(Work("p.zip"), "data");
  const struct {
    std::string file;
    std::string recipients;
    std::string error;
  } cases[] = {
      {Work("p.zip"), good.Reference() + ";#00FF", "не найден"},
      {Work("p.zip"), expired.Reference(), "истек"},
      {Work("p.zip"), "", "Не выбраны сертификаты получателей"},
      {Work("p.zip"), good.Reference() + ";nohash", "Неверная ссылка"},
      {Work("missing.zip"), good.Reference(), "missing.zip"},
  };
  for (const auto& c : cases) {
    Cryptor cryptor;
    const std::string error = cryptor.Encrypt(c.file, Work("p.zip.enc"), c.recipients);
    EXPECT_NE(error.find(c.error), std::string::npos) << c.recipients << ": " << error;
  }
  // The work folder still holds only the input: no case left a p.zip.enc.
  EXPECT_EQ(Names(Work("")), std::vector<std::string>{"p.zip"});
}

// --- choosing --------------------------------------------------------------

std::map<std::string, std::string> Lines(const std::string& description) {
  // Every line of a description has to end in CRLF. getline splits at LF, so the CR is checked and
  // then dropped. The key is the text before the first tab; a line without a tab maps to "<no
  // tab>".
  std::map<std::string, std::string> lines;
  std::istringstream in(description);
  std::string line;
  while (std::getline(in, line)) {
    EXPECT_TRUE(!line.empty() && line.back() == '\r') << line;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t tab = line.find('\t');
    lines[line.substr(0, tab)] = tab == std::string::npos ? "<no tab>" : line.substr(tab + 1);
  }
  return lines;
}

TEST_F(PackagePlugins, ChoosingOffersTheStoresCertificatesAndDescribesTheChosen) {
  // A second signer to offer, and a recipient that has no key in the store.
  AddSigner("a-signer", {.CommonName = "ООО Ромашка"}, {.Serial = 50});
  const TIssued chosen = AddSigner("b-signer",
                                   {.CommonName = "ООО Лютик",
                                    .Surname = "Иванов",
                                    .GivenName = "Иван Иванович",
                                    .Organization = "ООО \"Лютик\"",
                                    .Title = "Генеральный директор",
                                    .Ogrn = "1027700132195",
                                    .Inn = "007707083893"},
                                   {.Serial = 0x5BCD});
  AddRecipient("c-recipient", {.CommonName = "Банк России"}, {.Serial = 52});

  QStringList offered;
  QString caption;
  // Picks the second offered item. The first is checked below to be the other signer, so the
  // choice is "ООО Лютик".
  AnswerNextDialog([&](QInputDialog& dialog) {
    caption = dialog.windowTitle();
    offered = dialog.comboBoxItems();
    dialog.setTextValue(offered.value(1));
    return true;
  });
  Signer signer;
  const std::map<std::string, std::string> lines = Lines(signer.Choose());
  EXPECT_EQ(caption, "Выбор сертификата");
  // Only certificates with a key can sign.
  ASSERT_EQ(offered.size(), 2);
  EXPECT_TRUE(offered[0].startsWith("ООО Ромашка")) << offered[0].toStdString();
  EXPECT_EQ(lines.at("uid"), chosen.Uid());
  // The serial is written in upper-case hexadecimal without leading zeros: 0x5BCD gives "5BCD".
  EXPECT_EQ(lines.at("serial"), "5BCD");
  EXPECT_EQ(lines.at("commonName"), "ООО Лютик");
  // cn joins the surname and the given names.
  EXPECT_EQ(lines.at("cn"), "Иванов Иван Иванович");
  EXPECT_EQ(lines.at("org"), "ООО \"Лютик\"");
  EXPECT_EQ(lines.at("title"), "Генеральный директор");
  EXPECT_EQ(lines.at("ogrn"), "1027700132195");
  EXPECT_EQ(lines.at("inn"), "007707083893");
  for (const char* date : {"notBefore", "notAfter"})
    EXPECT_TRUE(QRegularExpression("^\\d\\d\\.\\d\\d\\.\\d{4}( \\d{1,2}:\\d\\d:\\d\\d)?$")
                    .match(Q(lines.at(date)))
                    .hasMatch())
        << lines.at(date);
  // Ten keys: uid, serial, commonName, cn, org, title, ogrn, inn, notBefore and notAfter.
  EXPECT_EQ(lines.size(), 10u);

  // Cancelling answers nothing; the recipient's choice offers every certificate.
  AnswerNextDialog([](QInputDialog&) { return false; });
  EXPECT_EQ(signer.Choose(), "");
  // The recipient's list has all three certificates, the keyless one included. Item 2 is the
  // bank's certificate.
  AnswerNextDialog([&](QInputDialog& dialog) {
    offered = dialog.comboBoxItems();
    dialog.setTextValue(offered.value(2));
    return true;
  });
  Cryptor cryptor;
  EXPECT_EQ(Lines(cryptor.Choose()).at("commonName"), "Банк России");
  EXPECT_EQ(offered.size(), 3);
}

TEST_F(PackagePlugins, AChoiceFromAStoreWithNothingToOfferSaysWhereCertificatesGo) {
  // Nothing at all; then a recipient's certificate, which has no key to sign with.
  for (const bool withRecipient : {false, true}) {
    SCOPED_TRACE(withRecipient);
    // The recipient is added only on the second pass. A keyless certificate still leaves the
    // signer nothing to offer.
    if (withRecipient) AddRecipient("recipient", {.CommonName = "Банк"});
    // The closer is made before Choose, because Choose blocks until the message box is closed.
    TMessageBoxCloser box;
    Signer signer;
    EXPECT_EQ(signer.Choose(), "");
    // The signer's text, chosen by true, names the store folder and mentions ".key" files.
    EXPECT_EQ(box.Text, EmptyStoreText(Store(), true));
    EXPECT_NE(box.Text.find(Store()), std::string::npos);
    EXPECT_NE(box.Text.find(".key"), std::string::npos);
  }
  // With the only certificate removed, even the recipient's choice has nothing to offer, and the
  // cryptor's text, chosen by false, is shown. The authority's certificate in the ca folder is
  // never offered.
  fs::remove(Store("recipient.pem"));
  TMessageBoxCloser box;
  Cryptor cryptor;
  EXPECT_EQ(cryptor.Choose(), "");
  EXPECT_EQ(box.Text, EmptyStoreText(Store(), false));
}

TEST_F(PackagePlugins, ObjectsAnswerOnlyTheirInterfaces) {
  void* object = nullptr;
  // Asking the zipfile class for the signer interface fails and leaves the out pointer null.
  EXPECT_FALSE(CreatePluginObject("xTarq", "zipfile", kSignerIid, &object));
  EXPECT_EQ(object, nullptr);
  Signer signer;
  ASSERT_TRUE(signer);
  void* other = nullptr;
  // QueryInterface for an interface the object lacks answers TARQ_E_NOINTERFACE.
  EXPECT_EQ(signer.Self()->vtbl->QueryInterface(signer.Self(), &kCryptorIid, &other),
            TARQ_E_NOINTERFACE);
  EXPECT_EQ(signer.Self()->vtbl->QueryInterface(signer.Self(), &kSignerIid, &other), TARQ_S_OK);
  // A successful query returns the same object with one more reference. The Release that follows
  // balances it, so the destructor's Release is the last.
  EXPECT_EQ(other, signer.Self());
  signer.Self()->vtbl->Release(signer.Self());
  // Places of the table the program never calls answer a failure.
  EXPECT_EQ(signer.Table().unused12(signer.Self()), TARQ_E_FAIL);
  // Three libraries count as loaded here, though only the zipfile and signer classes were asked
  // for in this test after SetUp unloaded the plug-ins.
  EXPECT_EQ(LoadedPluginCount(), 3u);
}

}  // namespace
}  // namespace tarq
