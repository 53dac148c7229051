// Calls to automation objects by name and number: omitted arguments filled
// from the library, properties read and written, every error a failed call
// with its message; and the class factories, which take only classes that
// implement their whole interface.
#include "browser/autoobject.h"

#include <gtest/gtest.h>

#include "platform/exceptions.h"

namespace tarq {
namespace {

// Implements a part of the browser object, recording what reaches it.
class TFakeBrowser : public TAutoObject {
  Q_OBJECT
  Q_PROPERTY(int isTarqBrowser READ isTarqBrowser)
  Q_PROPERTY(QString dataString READ dataString WRITE setDataString)

 public:
  // The interface name passed here selects the library interface whose member names, numbers and
  // defaults Invoke uses.
  TFakeBrowser() : TAutoObject("ITarqBrowser") {}
  int isTarqBrowser() const { return 1; }
  QString dataString() const { return data_; }
  void setDataString(const QString& value) { data_ = value; }

  // Records every argument, so tests see which values Invoke filled in from defaults.
  Q_INVOKABLE void print(int orientation, int left, int top, int right, int bottom,
                         const QString& header, const QString& footer) {
    calls << QString("print %1 %2 %3 %4 %5 [%6] [%7]")
                 .arg(orientation).arg(left).arg(top).arg(right).arg(bottom).arg(header, footer);
  }
  Q_INVOKABLE QString selectFile(const QString& caption, const QString& masks,
                                 const QString& defaultName, bool save) {
    // Two kinds of throw, the library Exception and a plain std::runtime_error; both must come
    // back as a failed call carrying the message.
    if (caption == "boom") throw Exception("Файл не выбран");
    if (caption == "std") throw std::runtime_error("plain failure");
    calls << QString("selectFile [%1] [%2] [%3] %4").arg(caption, masks, defaultName).arg(save);
    return "chosen";
  }
  // An invalid params is printed as "<missing>", telling an omitted optional argument apart from a
  // filled one.
  Q_INVOKABLE QVariant showModalDialog(const QString& url, const QVariant& params,
                                       const QString& args) {
    calls << QString("showModalDialog %1 %2 [%3]")
                 .arg(url, params.isValid() ? params.toString() : "<missing>", args);
    return QVariant();
  }
  // Only testNow is recorded; a call with five strings shows that testNow received 0.
  Q_INVOKABLE void checkNewVersions(const QString&, const QString&, const QString&,
                                    const QString&, const QString&, int testNow) {
    calls << QString("checkNewVersions %1").arg(testNow);
  }
  // Returns before it sets anything: the caller sees an empty result.
  Q_INVOKABLE QString getClipboardText() { return {}; }

  QStringList calls;

 private:
  QString data_;
};

// Declares a member for each name the email interface lists, so MissingMembers finds none and
// registration succeeds.
class TFakeEmail : public TAutoObject {
  Q_OBJECT

 public:
  TFakeEmail() : TAutoObject("ItarqEmail") {}
  Q_INVOKABLE bool isOnline() { return true; }
  Q_INVOKABLE void makeEmailFile(QString, QString, QString, QString, QString, QString) {}
  Q_INVOKABLE void sendEmail(QString, QString, QString, QString, QString) {}
  // Joins to and cc with "|", so a caller sees that an omitted cc arrives empty.
  Q_INVOKABLE QString sendEmailManually(QString to, QString, QString, QString, QString, QString,
                                        QString, QString, QString, QString cc) {
    return to + "|" + cc;
  }
  Q_INVOKABLE void sendEmailOutlook(QString, QString, QString, QString, QString) {}
  Q_INVOKABLE bool gpgInstalled() { return false; }
  Q_INVOKABLE void cryptFor(QString, QString, QString) {}
  Q_INVOKABLE bool decrypt(QString, QString, QString) { return false; }
  Q_INVOKABLE bool copyFile(QString, QString) { return true; }
};

TEST(AutoObject, NameInAnyCaseAndNumberReachTheSameMember) {
  TFakeBrowser browser;
  EXPECT_TRUE(browser.Invoke("print", TInvokeKind::Call, {1, 2, 3, 4, 5, "h", "f"}).Ok);
  EXPECT_TRUE(browser.Invoke("PRINT", TInvokeKind::Call, {1, 2, 3, 4, 5, "h", "f"}).Ok);
  // 202 is the dispatch number of print, reaching the same member as its name.
  EXPECT_TRUE(browser.Invoke(202, TInvokeKind::Call, {1, 2, 3, 4, 5, "h", "f"}).Ok);
  EXPECT_EQ(browser.calls, QStringList(3, "print 1 2 3 4 5 [h] [f]"));
}

TEST(AutoObject, OmittedArgumentsTakeTheLibrarysDefaults) {
  TFakeBrowser browser;
  // With no arguments print gets 0 10 5 5 5 and empty strings; with {1, 20} only the first two of
  // these are replaced.
  EXPECT_TRUE(browser.Invoke("print", TInvokeKind::Call).Ok);
  EXPECT_TRUE(browser.Invoke("print", TInvokeKind::Call, {1, 20}).Ok);
  // The lowercase name still matches; masks defaults to "Все файлы|*.*" and save to false.
  const TAutoCallResult chosen = browser.Invoke("selectfile", TInvokeKind::Call, {"Открыть"});
  EXPECT_TRUE(chosen.Ok);
  EXPECT_EQ(chosen.Value.toString(), "chosen");
  // Optional without a default: missing; a default without the mark: filled.
  EXPECT_TRUE(browser.Invoke("showModalDialog", TInvokeKind::Call, {"page.htm"}).Ok);
  EXPECT_TRUE(browser.Invoke("showModalDialog", TInvokeKind::Call, {"page.htm", QVariant(), "w"}).Ok);
  EXPECT_TRUE(browser.Invoke("checkNewVersions", TInvokeKind::Call, {"1", "2", "3", "4", "5"}).Ok);
  EXPECT_EQ(browser.calls,
            (QStringList{"print 0 10 5 5 5 [] []", "print 1 20 5 5 5 [] []",
                         "selectFile [Открыть] [Все файлы|*.*] [] 0",
                         "showModalDialog page.htm <missing> []",
                         "showModalDialog page.htm <missing> [w]", "checkNewVersions 0"}));
}

TEST(AutoObject, PropertiesAreReadAndWritten) {
  TFakeBrowser browser;
  EXPECT_EQ(browser.Invoke("isTarqBrowser", TInvokeKind::Get).Value, QVariant(1));
  // 208 is the number of isTarqBrowser; a Call on a property reads it just like Get.
  EXPECT_EQ(browser.Invoke(208, TInvokeKind::Get).Value, QVariant(1));
  EXPECT_EQ(browser.Invoke("istarqbrowser", TInvokeKind::Call).Value, QVariant(1));
  EXPECT_TRUE(browser.Invoke("DataString", TInvokeKind::Put, {"данные"}).Ok);
  EXPECT_EQ(browser.Invoke("dataString", TInvokeKind::Get).Value.toString(), "данные");
  // A property with no WRITE cannot be put and fails with kMemberNotFoundText; Get on a method
  // fails as well.
  const TAutoCallResult put = browser.Invoke("isTarqBrowser", TInvokeKind::Put, {2});
  EXPECT_FALSE(put.Ok);
  EXPECT_EQ(put.Error, kMemberNotFoundText);
  EXPECT_FALSE(browser.Invoke("print", TInvokeKind::Get).Ok);
  // A member that returns early leaves an empty result.
  const TAutoCallResult text = browser.Invoke("getClipboardText", TInvokeKind::Call);
  EXPECT_TRUE(text.Ok);
  EXPECT_EQ(text.Value, QVariant(QString()));
}

TEST(AutoObject, EveryErrorIsAFailedCallWithItsMessage) {
  TFakeBrowser browser;
  // Every Invoke runs as the array is built, before any check below.
  const struct {
    TAutoCallResult result;
    std::string error;
  } cases[] = {
      {browser.Invoke("selectFile", TInvokeKind::Call, {"boom"}), "Файл не выбран"},
      {browser.Invoke("selectFile", TInvokeKind::Call, {"std"}), "plain failure"},
      {browser.Invoke("selectFile", TInvokeKind::Call), kBadParamCountText},
      {browser.Invoke("executeScript", TInvokeKind::Call, {"x"}), kMemberNotFoundText},
      {browser.Invoke("noSuchMember", TInvokeKind::Call), kUnknownNameText},
      {browser.Invoke(299, TInvokeKind::Call), kMemberNotFoundText},
      {browser.Invoke("print", TInvokeKind::Call, {1, 2, 3, 4, 5, "", "", "extra"}),
       kBadParamCountText},
      {browser.Invoke("print", TInvokeKind::Call, {"not a number"}), kTypeMismatchText},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(c.result.Ok) << c.error;
    EXPECT_EQ(c.result.Error, c.error);
    EXPECT_FALSE(c.result.Value.isValid()) << c.error;
  }
  // Still empty: argument errors stop the call before the member runs, and the throwing members
  // throw before they record.
  EXPECT_TRUE(browser.calls.isEmpty());
  // Both names fail at construction, so no object exists for them.
  EXPECT_THROW(TAutoObject("ItarqReport"), Exception);  // declared only
  EXPECT_THROW(TAutoObject("INothing"), Exception);
}

TEST(AutoClasses, OnlyWholeImplementationsAreEnteredAndCreated) {
  const std::vector<std::string> missing =
      MissingMembers(TFakeBrowser::staticMetaObject, *TarqReportsLibrary().Find("ITarqBrowser"));
  // The interface lists 30 members and TFakeBrowser provides 7 of them; createObject is the first
  // one missing.
  EXPECT_EQ(missing.size(), 30u - 7u);
  EXPECT_EQ(missing.front(), "createObject");
  EXPECT_THROW(RegisterAutoClass("TTarqBrowser", TFakeBrowser::staticMetaObject,
                                 [] { return std::make_unique<TFakeBrowser>(); }),
               Exception);
  // The failed registration enters nothing, so creation by that name gives null.
  EXPECT_EQ(CreateAutoObject("TTarqBrowser"), nullptr);
  // The thirteen declared classes cannot be entered, nor an interface name.
  EXPECT_THROW(RegisterAutoClass("tarqReport", TFakeEmail::staticMetaObject,
                                 [] { return std::make_unique<TFakeEmail>(); }),
               Exception);
  EXPECT_THROW(RegisterAutoClass("ItarqEmail", TFakeEmail::staticMetaObject,
                                 [] { return std::make_unique<TFakeEmail>(); }),
               Exception);

  EXPECT_TRUE(MissingMembers(TFakeEmail::staticMetaObject, *TarqReportsLibrary().Find("tarqEmail"))
                  .empty());
  // Once registered, the class is created by its name in any case or by its braced GUID.
  RegisterAutoClass("tarqEmail", TFakeEmail::staticMetaObject,
                    [] { return std::make_unique<TFakeEmail>(); });
  for (const char* name : {"tarqEmail", "TARQEMAIL", "{6FF2CE0C-7F24-4313-8335-D733CBF90B03}"}) {
    std::unique_ptr<TAutoObject> email = CreateAutoObject(name);
    ASSERT_NE(email, nullptr) << name;
    EXPECT_EQ(email->Interface().Name, "ItarqEmail");
    // cc has a default though it is not marked optional.
    const TAutoCallResult sent = email->Invoke(
        "sendEmailManually", TInvokeKind::Call, {"to", "from", "s", "b", "", "h", "25", "u", "p"});
    EXPECT_TRUE(sent.Ok) << sent.Error;
    EXPECT_EQ(sent.Value.toString(), "to|");
  }
  // Neither an interface name, a class never registered nor a declared class can be created; after
  // UnregisterAutoClass tarqEmail can't either.
  EXPECT_EQ(CreateAutoObject("ItarqEmail"), nullptr);
  EXPECT_EQ(CreateAutoObject("tarqHTTP"), nullptr);
  EXPECT_EQ(CreateAutoObject("tarqReport"), nullptr);
  UnregisterAutoClass("tarqEmail");
  EXPECT_EQ(CreateAutoObject("tarqEmail"), nullptr);
}

}  // namespace
}  // namespace tarq

#include "autoobject_test.moc"
