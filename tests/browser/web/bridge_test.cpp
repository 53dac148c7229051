// Pages in a real QtWebEngine view: a page of a trusted folder reaches the
// system's objects through window.external synchronously (objects, property
// reads and writes, omitted arguments, errors with message and description,
// names in any case, a callback of an asynchronous request), while a remote
// page gets no bridge and opens windows only as its user asks; what the
// program refuses it says in few and short lines. Results are read back from
// the page.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>

#include "browser/autoobject.h"
#include "browser/web/webbrowserex.h"
#include "browser/windowsobject.h"
#include "core/appfolders.h"
#include "runtime/runtimelog.h"
#include "tests/browser/loopbackserver.h"
#include "tests/platform/tempdir.h"

namespace tarq {
namespace {

// The part of the page-script object these pages use.
class TTestExternal : public TAutoObject {
  Q_OBJECT
  Q_PROPERTY(int isTarqBrowser READ isTarqBrowser)
  Q_PROPERTY(QString dataString READ dataString WRITE setDataString)

 public:
  TTestExternal() : TAutoObject("ITarqBrowser") {}
  int isTarqBrowser() const { return 1; }
  QString dataString() const { return data_; }
  void setDataString(const QString& value) { data_ = value; }
  Q_INVOKABLE QVariant createObject(const QString& aClassName) {
    std::unique_ptr<TAutoObject> object = CreateAutoObject(aClassName.toStdString());
    return object ? QVariant::fromValue<QObject*>(object.release()) : QVariant();
  }
  Q_INVOKABLE void print(int orientation, int left, int top, int right, int bottom,
                         const QString& header, const QString& footer) {
    printed = QString("%1 %2 %3 %4 %5 [%6] [%7]")
                  .arg(orientation).arg(left).arg(top).arg(right).arg(bottom).arg(header, footer);
  }
  QString printed;

 private:
  QString data_;
};

const char kPage[] = R"HTML(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Мост</title>
<style>body { font-family: sans-serif; } pre { background: #eef; padding: 8px; }</style></head>
<body><h1>Страница системы</h1><pre id="out">...</pre>
<script>
var r = {};
try {
  r.isTarq = external.isTarqBrowser;
  r.isTarqAnyCase = window.external.ISTARQBROWSER;
  r.hasCreate = 'createObject' in external;
  external.dataString = 'данные';
  r.data = external.DATASTRING;
  var w = external.CreateObject('tarqWindows');
  r.windowsKind = typeof w;
  r.tempFolder = w.getTempFolder('bridge');
  w.regSetValue('Bridge', 'Key', 'значение');
  r.reg = w.REGGETVALUE('Bridge', 'Key');
  r.regDefault = w.regGetValue('Bridge', 'Missing', 'нет');
  r.regOmitted = w.regGetValue('Bridge', 'Missing');
  r.verify = w.verifyUser('', '');
  try { w.getTempFolder('../outside'); r.error = 'none'; }
  catch (e) { r.errorMessage = e.message; r.errorDescription = e.description; }
  try { external.isTarqBrowser = 2; } catch (e) { r.putError = e.description; }
  try { w.regGetValue(); } catch (e) { r.countError = e.description; }
  r.unknown = typeof external.noSuchMember;
  external.print(1, undefined, 7);
  r.nothing = external.createObject('tarqReport');
  var http = external.createObject('TARQHTTP');
  http.onData = function (h) { window.asyncData = h.data; window.sameHttp = (h === http); };
  http.getAsync(location.hash.substring(1));
  r.dataBeforeCallback = http.data;
  alert('Готово');
  r.confirmed = confirm('Продолжить?');
  r.asked = prompt('Имя?', 'по умолчанию');
} catch (e) { r.fatal = String(e.message); }
window.results = r;
document.getElementById('out').textContent = JSON.stringify(r, null, 1);
</script></body></html>)HTML";

const char kRemotePage[] = R"HTML(<html><body><script>
var said = [];
console.error = function (text) { said.push(text); };
window.results = { external: typeof window.external, said: said,
  direct: prompt('\u0001tarq\u0001', '{"op":"call","h":0,"name":"isTarqBrowser","kind":"get","args":[]}') };
</script></body></html>)HTML";

// Five windows opened of itself, one at the user's first click anywhere; the
// page counts the clicks it takes.
const char kPopupsPage[] = R"HTML(<html><body style="margin:0">
<button style="position:fixed;left:0;top:0;width:100%;height:100%"
 onclick="if (window.clicks++ === 0) window.open('/remote.html')">Открыть</button>
<script>window.clicks = 0; for (var i = 0; i < 5; i++) window.open('/remote.html');</script></body></html>)HTML";

class TLoopbackServer : public test::TLoopbackServer {
 public:
  TLoopbackServer() {
    // The answer waits until the test has read what the page saw before it,
    // so that "no data before the callback" does not depend on timing.
    Server().Get("/data", [gate = gate_](const httplib::Request&, httplib::Response& response) {
      std::unique_lock lock(gate->mutex);
      gate->released.wait_for(lock, std::chrono::seconds(20), [&] { return gate->open; });
      response.set_content("\xee\xf2\xe2\xe5\xf2", "text/plain");  // windows-1251
    });
    Server().Get("/remote.html", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(kRemotePage, "text/html");
    });
    Server().Get("/popups.html", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(kPopupsPage, "text/html");
    });
    Start();
  }
  ~TLoopbackServer() { Release(); }
  void Release() {
    std::lock_guard lock(gate_->mutex);
    gate_->open = true;
    gate_->released.notify_all();
  }

 private:
  // Shared with the handler, which may still be leaving it while the server
  // stops.
  struct TGate {
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
  };
  std::shared_ptr<TGate> gate_ = std::make_shared<TGate>();
};

// Anything but the blank white of a page not painted yet.
bool HasInk(const QImage& image) {
  for (int y = 0; y < image.height(); y += 4)
    for (int x = 0; x < image.width(); x += 4)
      if (image.pixel(x, y) != qRgb(255, 255, 255)) return true;
  return false;
}

class BrowserBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    TFolderRoots roots;
    roots.LocalAppData = [this] { return dir_.File("data"); };
    oldRoots_ = SetFolderRoots(roots);
    setenv("XDG_CONFIG_HOME", dir_.File("config").c_str(), 1);
    RegisterWindowServiceClasses();
    view_.OnGetExternal = [this] { return &external_; };
    view_.OnShowMessage = [this](TPageMessage kind, const QString& text, QString& value) {
      messages_ << text;
      if (kind == TPageMessage::Prompt) value += " и ответ";
      return std::optional<int>(1);
    };
    view_.SecurityManager().AddTrustedFolder(dir_.File(""));
    view_.resize(640, 480);
    view_.show();
  }
  void TearDown() override {
    UnregisterWindowServiceClasses();
    SetFolderRoots(oldRoots_);
  }

  QJsonObject Results() {
    bool ok = false;
    const QVariant json = view_.EvaluateScript("JSON.stringify(window.results || null)", 10000, &ok);
    EXPECT_TRUE(ok);
    return QJsonDocument::fromJson(json.toString().toUtf8()).object();
  }

  test::TempDir dir_;
  TFolderRoots oldRoots_;
  TTestExternal external_;
  QStringList messages_;
  TWebBrowserEx view_;
};

TEST_F(BrowserBridge, ATrustedPageCallsTheSystemSynchronously) {
  TLoopbackServer server;
  const std::string page = dir_.File("page.html");
  std::ofstream(page) << kPage;
  QUrl url = QUrl::fromLocalFile(QString::fromStdString(page));
  url.setFragment(QString::fromStdString(server.Url("/data")));
  view_.Navigate(url);
  ASSERT_TRUE(view_.WaitForReady(60000));
  EXPECT_EQ(view_.ReadyState(), TReadyState::Complete);

  const QJsonObject r = Results();
  EXPECT_FALSE(r.contains("fatal")) << r["fatal"].toString().toStdString();
  EXPECT_EQ(r["isTarq"].toInt(), 1);
  EXPECT_EQ(r["isTarqAnyCase"].toInt(), 1);
  EXPECT_TRUE(r["hasCreate"].toBool());
  EXPECT_EQ(r["data"].toString(), "данные");
  EXPECT_EQ(external_.dataString(), "данные");
  EXPECT_EQ(r["windowsKind"].toString(), "object");
  EXPECT_EQ(r["tempFolder"].toString().toStdString(), dir_.File("data") + "/bridge");
  EXPECT_EQ(r["reg"].toString(), "значение");
  EXPECT_EQ(r["regDefault"].toString(), "нет");
  EXPECT_EQ(r["regOmitted"].toString(), "");
  EXPECT_FALSE(r["verify"].toBool());
  EXPECT_TRUE(r["errorMessage"].toString().startsWith("Недопустимое имя временной папки"));
  EXPECT_EQ(r["errorDescription"], r["errorMessage"]);
  EXPECT_EQ(r["putError"].toString(), "Объект не поддерживает это свойство или метод.");
  EXPECT_EQ(r["countError"].toString(), "Неверное число параметров.");
  EXPECT_EQ(r["unknown"].toString(), "undefined");
  EXPECT_TRUE(r["nothing"].isNull());
  EXPECT_EQ(external_.printed, "1 10 7 5 5 [] []");
  EXPECT_EQ(r["dataBeforeCallback"].toString(), "");
  server.Release();
  // The page's own boxes go to the host beside the bridge's prompts.
  EXPECT_EQ(messages_, (QStringList{"Готово", "Продолжить?", "Имя?"}));
  EXPECT_TRUE(r["confirmed"].toBool());
  EXPECT_EQ(r["asked"].toString(), "по умолчанию и ответ");

  // The request's callback runs in the page once the answer is in.
  QVariant data;
  for (int i = 0; i < 600 && !data.isValid(); ++i) {
    data = view_.EvaluateScript("window.asyncData");
    if (!data.isValid()) QTest::qWait(50);
  }
  EXPECT_EQ(data.toString(), "ответ");
  EXPECT_TRUE(view_.EvaluateScript("window.sameHttp").toBool());

  EXPECT_TRUE(view_.DocumentHtml().contains("Страница системы"));
  EXPECT_EQ(view_.GetZoom(), 100);
  view_.SetZoom(150);
  EXPECT_EQ(view_.GetZoom(), 150);
  EXPECT_EQ(view_.EvaluateScript("document.body.style.zoom").toString(), "1.5");
  // A page that changes its own zoom: the next step starts from there.
  for (const auto& [style, percent] :
       {std::pair{"'0.8'", 80}, std::pair{"'75%'", 100}, std::pair{"''", 100}}) {
    view_.EvaluateScript(QString("document.body.style.zoom = %1").arg(style));
    EXPECT_EQ(view_.GetZoom(), percent) << style;
  }
  view_.EvaluateScript("document.body.style.zoom = '2'");
  view_.SetZoom(view_.GetZoom() + 10);
  EXPECT_EQ(view_.GetZoom(), 210);
  view_.SetTextSize(7);
  EXPECT_EQ(view_.GetTextSize(), 4);
  view_.SetTextSize(-1);
  EXPECT_EQ(view_.GetTextSize(), 0);
  view_.SetTextSize(2);
  // The first frame comes a little after the load.
  QImage shot;
  for (int i = 0; i < 600; ++i) {
    shot = view_.grab().toImage();
    if (HasInk(shot)) break;
    QTest::qWait(50);
  }
  EXPECT_TRUE(HasInk(shot));
  QDir().mkpath(QString(TARQ_BINARY_DIR) + "/screens");
  EXPECT_TRUE(shot.save(QString(TARQ_BINARY_DIR) + "/screens/browser_bridge_page.png"));
}

// A refusal is said: in the page's console and in the program's log.
TEST_F(BrowserBridge, ARemotePageGetsNoBridge) {
  std::vector<std::string> logged;
  const TRuntimeLogSink previous =
      SetRuntimeLogSink([&](const std::string& line) { logged.push_back(line); });
  TLoopbackServer server;
  const QString url = QString::fromStdString(server.Url("/remote.html"));
  view_.Navigate(QUrl(url));
  ASSERT_TRUE(view_.WaitForReady(60000));
  const QJsonObject r = Results();
  SetRuntimeLogSink(previous);
  EXPECT_EQ(r["external"].toString(), "undefined");
  // The program's refusal is an empty answer.
  EXPECT_EQ(r["direct"].toString(), "");
  EXPECT_EQ(external_.dataString(), "");
  EXPECT_EQ(r["said"].toArray(),
            (QJsonArray{"Программа отклонила обращение страницы " + url + " (hello)."}));
  // The shim's request from the page's address, then the page's own prompt,
  // which gives no key.
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0], "Отклонено обращение страницы к программе (страница не из папок программы): "
                       "заявлен адрес " + url.toStdString() + ", источник " + server.Url("/"));
  EXPECT_TRUE(logged[1].starts_with("Отклонено обращение страницы к программе (запрос не от сценария программы)"))
      << logged[1];
}

// A sandboxed frame may not ask anything of its page's host: the engine
// passes its script's requests on to no one, and the console does not say the
// program refused what it never heard.
TEST_F(BrowserBridge, ASandboxedFramesRequestsAreTheEnginesToRefuse) {
  std::vector<std::string> logged;
  const TRuntimeLogSink previous =
      SetRuntimeLogSink([&](const std::string& line) { logged.push_back(line); });
  std::ofstream(dir_.File("sandboxed.html")) << R"HTML(<html><body><script>
var said = [];
console.error = function (text) { said.push(String(text)); };
parent.postMessage({ external: typeof window.external, said: said }, '*');
</script></body></html>)HTML";
  std::ofstream(dir_.File("sandboxing.html")) << R"HTML(<html><body><script>
window.addEventListener('message', function (e) { window.results = e.data; });
</script><iframe sandbox="allow-scripts" src="sandboxed.html"></iframe></body></html>)HTML";
  view_.Navigate(QUrl::fromLocalFile(QString::fromStdString(dir_.File("sandboxing.html"))));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Results().isEmpty(); }, 90000));
  const QJsonObject r = Results();
  SetRuntimeLogSink(previous);
  EXPECT_EQ(r["external"].toString(), "undefined");
  EXPECT_EQ(r["said"].toArray(), QJsonArray());
  EXPECT_TRUE(logged.empty()) << logged[0];
}

// A page that floods the program with forged requests, each claiming an
// address of 100,000 characters: the log takes a bounded number of lines of
// bounded length, and each says the start of the address claimed.
TEST_F(BrowserBridge, AFloodOfRefusalsCostsTheLogABoundedNumberOfShortLines) {
  std::vector<std::string> logged;
  const TRuntimeLogSink previous =
      SetRuntimeLogSink([&](const std::string& line) { logged.push_back(line); });
  constexpr int kForged = 3 * kLoggedRefusals;
  std::ofstream(dir_.File("flood.html")) << QString(R"HTML(<html><body><script>
var claimed = 'file:///' + 'a'.repeat(100000);
var answers = [];
for (var i = 0; i < %1; i++)
  answers.push(prompt('\u0001tarq\u0001', 'forged\n' + claimed + '\n{"op":"hello"}'));
window.results = { answers: answers };
</script></body></html>)HTML").arg(kForged).toStdString();
  view_.Navigate(QUrl::fromLocalFile(QString::fromStdString(dir_.File("flood.html"))));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Results().isEmpty(); }, 90000));
  EXPECT_EQ(Results()["answers"].toArray().size(), kForged);
  ASSERT_EQ(logged.size(), size_t(kLoggedRefusals) + 1);
  for (int i = 0; i < kLoggedRefusals; ++i) {
    EXPECT_LT(logged[i].size(), 1000u);
    EXPECT_NE(logged[i].find("(запрос не от сценария программы): заявлен адрес file:///aaaa"),
              std::string::npos) << logged[i];
    EXPECT_NE(logged[i].find("(100008 знаков)"), std::string::npos) << logged[i];
  }
  EXPECT_EQ(logged.back(), "Дальнейшие отклоненные обращения страниц этого окна не записываются.");

  // However many calls were refused before, a file from elsewhere coming to
  // the window is said.
  test::TempDir elsewhere;
  std::ofstream(elsewhere.File("other.html")) << "<html><body>другая</body></html>";
  view_.Navigate(QUrl::fromLocalFile(QString::fromStdString(elsewhere.File("other.html"))));
  ASSERT_TRUE(view_.WaitForReady(90000));
  SetRuntimeLogSink(previous);
  ASSERT_EQ(logged.size(), size_t(kLoggedRefusals) + 2);
  EXPECT_TRUE(logged.back().starts_with("Отклоняются обращения к программе страниц окна")) << logged.back();
}

// A page from elsewhere opens a window only as its user asks: windows its
// script opens of itself are refused and said; a click opens one.
TEST_F(BrowserBridge, ARemotePageOpensWindowsOnlyAsItsUserAsks) {
  TLoopbackServer server;
  std::vector<std::string> logged;
  const TRuntimeLogSink previous =
      SetRuntimeLogSink([&](const std::string& line) { logged.push_back(line); });
  std::vector<std::unique_ptr<TWebBrowserEx>> opened;
  view_.OnNewWindow = [&] {
    opened.push_back(std::make_unique<TWebBrowserEx>());
    return opened.back().get();
  };
  const QString url = QString::fromStdString(server.Url("/popups.html"));
  view_.Navigate(QUrl(url));
  ASSERT_TRUE(view_.WaitForReady(60000));
  auto refusals = [&] {
    return std::count_if(logged.begin(), logged.end(), [](const std::string& line) {
      return line.starts_with("Отклонено окно, которое страница открывала без действия пользователя");
    });
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return refusals() == 5; }, 90000)) << refusals();
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(logged[0], "Отклонено окно, которое страница открывала без действия пользователя: адрес " +
                           url.toStdString() + ", запрошен " + server.Url("/remote.html"));

  // The user clicks once the button shows, and again while the page has
  // taken no click: on a busy machine the engine may drop input that comes
  // before its page can take it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return HasInk(view_.grab().toImage()); }, 90000));
  auto clicks = [&] { return view_.EvaluateScript("window.clicks", 10000).toInt(); };
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        if (clicks() > 0) return true;
        QWidget* input = view_.focusProxy() != nullptr ? view_.focusProxy() : &view_;
        QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(view_.width() / 2, view_.height() / 2));
        return false;
      },
      90000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.empty(); }, 90000));
  SetRuntimeLogSink(previous);
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_EQ(refusals(), 5);
}

// The engine's command line: without the sandbox (root cannot have it, or
// the user turned it off) no zygote either, so that no renderer waits for
// another's end; with it, the zygote the sandbox needs. What was given stays.
TEST(WebEngineFlags, NoZygoteWhereThereIsNoSandbox) {
  const struct {
    const char* given;
    bool root;
    const char* flags;
  } cases[] = {
      {"", true, "--no-sandbox --no-zygote --disable-renderer-backgrounding"},
      {"", false, "--disable-renderer-backgrounding"},
      {"--no-sandbox --disable-gpu", false,
       "--no-sandbox --disable-gpu --no-zygote --disable-renderer-backgrounding"},
      {"--disable-gpu --no-zygote", true,
       "--disable-gpu --no-zygote --no-sandbox --disable-renderer-backgrounding"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WebEngineFlags(c.given, c.root).toStdString(), c.flags) << c.given << " " << c.root;
}

// An object whose member takes its page away while it runs, as a member
// that closes its window does.
class TPageClosingObject : public TDispatchObject {
 public:
  explicit TPageClosingObject(TScriptBridge* bridge) : bridge_(bridge) {}
  TAutoCallResult Dispatch(std::string_view, TInvokeKind, const QVariantList&) override {
    delete bridge_;
    return {};
  }
  int MemberKinds(std::string_view) const override { return kCanCall; }

 private:
  TScriptBridge* bridge_;
};

TEST(ScriptBridge, ItsOwnFailuresAreSaidInRussian) {
  auto* bridge = new TScriptBridge([](const QString&) {});
  TPageClosingObject root(bridge);
  bridge->SetRoot(&root);
  auto error = [](const QString& reply) {
    const QJsonObject answer = QJsonDocument::fromJson(reply.toUtf8()).object();
    EXPECT_FALSE(answer["ok"].toBool()) << reply.toStdString();
    return answer["e"].toString();
  };
  EXPECT_EQ(error(bridge->Handle(R"({"op":"call","h":7,"name":"write","kind":"call","args":[]})")),
            "Объект больше не доступен странице.");
  EXPECT_EQ(error(bridge->Handle(R"({"op":"poll","p":3})")), "Вызов отменен.");
  EXPECT_EQ(error(bridge->Handle(R"({"op":"call","h":0,"name":"close","kind":"call","args":[]})")),
            "Страница закрыта во время вызова.");
}

}  // namespace
}  // namespace tarq

int main(int argc, char** argv) {
  // Pages of the tests collect their garbage when they mean to (gc()), so
  // that what the program does once a page lets go of an object is seen.
  const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (!flags.contains("--js-flags"))
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + (flags.isEmpty() ? "" : " ") + "--js-flags=--expose-gc");
  tarq::PrepareWebEngine();
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

#include "bridge_test.moc"
