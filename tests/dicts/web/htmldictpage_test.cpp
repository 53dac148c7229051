// The demo configuration's HTML dictionary page in a real QtWebEngine view:
// the user's choice in the shown page comes back as the cell's value, codes
// are checked by the hidden page, and closing the page cancels.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

#include "browser/web/browserwindow.h"
#include "browser/web/webbrowserex.h"
#include "dicts/htmldict.h"
#include "dicts/web/htmldictpages.h"
#include "platform/stringlist.h"
#include "tests/dicts/stringlines.h"
#include "tests/platform/tempdir.h"

namespace tarq {
namespace {

using test::Strings;

const QString kDemoPage = QString::fromUtf8(TARQ_TEST_DATA) + "/../../demo/dicts/units.html";

// Dark text below the menu: the page's own background comes first.
bool HasText(const QImage& image, int top) {
  for (int y = top; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2)
      if (qGray(image.pixel(x, y)) < 80) return true;
  return false;
}

class HtmlDictPage : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", dir_.File("config").c_str(), 1);
    // Pages reach the system only from its own folders: the program's
    // folder holds a copy of the demo page, one folder per process.
    pages_ = QCoreApplication::applicationDirPath() +
             QString("/htmldict-pages-%1").arg(QCoreApplication::applicationPid());
    QDir(pages_).removeRecursively();
    QDir().mkpath(pages_);
    ASSERT_TRUE(QFile::copy(kDemoPage, pages_ + "/units.html"));
    CreateDictionaryRegistry();
    InstallHtmlDictPages();
    THtmlDictPageRunner browser = SetHtmlDictPageRunner(nullptr);
    SetHtmlDictPageRunner([this, browser](const std::string& uri, const std::string& request,
                                          int flags) {
      requests_.push_back(request);
      return browser(uri, request, flags);
    });
    dict_.URI = QUrl::fromLocalFile(pages_ + "/units.html").toString().toStdString();
    // A page that never closes its window must fail the test, not hang it.
    watchdog_.setSingleShot(true);
    QObject::connect(&watchdog_, &QTimer::timeout, [] {
      ADD_FAILURE() << "a dictionary page did not close";
      for (TTarqBrowserForm* window : TTarqBrowserForm::Windows()) window->CloseWindow();
    });
    watchdog_.start(120000);
  }
  void TearDown() override {
    SetHtmlDictPageRunner(nullptr);
    FreeDictionaryRegistry();
    QDir(pages_).removeRecursively();
  }
  // Runs act on the shown page once it is loaded.
  void WhenShown(std::function<void(TTarqBrowserForm&)> act) {
    QTimer::singleShot(0, [act] {
      const QList<TTarqBrowserForm*> windows = TTarqBrowserForm::Windows();
      if (windows.isEmpty() || !windows.last()->isVisible()) {
        ADD_FAILURE() << "no dictionary page shown";
        return;
      }
      TTarqBrowserForm& form = *windows.last();
      if (!form.WebBrowser()->WaitForReady(90000)) {
        ADD_FAILURE() << "the page did not load";
        form.CloseWindow();
        return;
      }
      act(form);
    });
  }
  static QString Evaluate(TTarqBrowserForm& form, const QString& script) {
    bool ok = false;
    const QVariant value = form.WebBrowser()->EvaluateScript(script, 10000, &ok);
    EXPECT_TRUE(ok) << script.toStdString();
    return value.toString();
  }

  test::TempDir dir_;
  QString pages_;
  QTimer watchdog_;
  std::vector<std::string> requests_;
  TExtHTMLDict dict_;
};

TEST_F(HtmlDictPage, TheUsersChoiceComesBackAndCodesAreCheckedByTheHiddenPage) {
  std::string key = "166";
  WhenShown([](TTarqBrowserForm& form) {
    // The page got the request: it marks the current code.
    EXPECT_EQ(Evaluate(form, "document.querySelector('tr.current').dataset.code"), "166");
    EXPECT_EQ(Evaluate(form, "String(document.querySelectorAll('tr').length)"), "6");
    // The page paints after it has loaded: wait for its dark text.
    QImage shot;
    for (int i = 0; i < 600; ++i) {
      shot = form.grab().toImage();
      if (HasText(shot, form.menuBar()->height())) break;
      QTest::qWait(50);
    }
    EXPECT_TRUE(HasText(shot, form.menuBar()->height()));
    EXPECT_EQ(form.size(), QSize(440, 330));
    const QString folder = QString::fromUtf8(TARQ_BINARY_DIR) + "/screens";
    QDir().mkpath(folder);
    shot.save(folder + "/html_dict_page.png");
    // The click answers and closes the window; it runs after this call returns.
    Evaluate(form, "setTimeout(function () {"
                   "  document.querySelector('tr[data-code=\"112\"]').click(); }, 0); 'ok'");
  });
  EXPECT_TRUE(dict_.SelectValue("units", 1, "Единица", key));
  EXPECT_EQ(key, "112");
  EXPECT_EQ(requests_, (std::vector<std::string>{"edit,166"}));

  // The value just chosen is checked without the page.
  TStringList fields;
  EXPECT_TRUE(dict_.CheckValue("units", 1, true, fields, "112"));
  EXPECT_EQ(Strings(fields), (std::vector<std::string>{"112", "Литр", "л"}));
  EXPECT_EQ(requests_.size(), 1u);

  // Other codes run the page hidden.
  EXPECT_TRUE(dict_.CheckValue("units", 1, true, fields, "796"));
  EXPECT_EQ(Strings(fields), (std::vector<std::string>{"796", "Штука", "шт"}));
  fields.Clear();
  EXPECT_FALSE(dict_.CheckValue("units", 1, true, fields, "999"));
  EXPECT_EQ(fields.Count(), 0);
  EXPECT_EQ(requests_, (std::vector<std::string>{"edit,166", "verify,796", "verify,999"}));
  EXPECT_FALSE(dict_.Cancelled());
}

TEST_F(HtmlDictPage, ClosingThePageCancelsAndLaterChecksPass) {
  std::string key = "006";
  WhenShown([](TTarqBrowserForm& form) {
    Evaluate(form, "setTimeout(function () {"
                   "  document.getElementById('cancel').click(); }, 0); 'ok'");
  });
  EXPECT_FALSE(dict_.SelectValue("units", 1, "", key));
  EXPECT_EQ(key, "006");
  EXPECT_TRUE(dict_.Cancelled());
  TStringList fields;
  EXPECT_TRUE(dict_.CheckValue("units", 1, true, fields, "999"));
  EXPECT_EQ(requests_.size(), 1u);
}

}  // namespace
}  // namespace tarq

int main(int argc, char** argv) {
  tarq::PrepareWebEngine();
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
