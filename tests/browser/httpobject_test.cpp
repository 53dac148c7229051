// The HTTP object against a real HTTP server in the process, on loopback:
// headers and referrer as sent, windows-1251 bodies both ways, responses
// returned whatever their status, redirections not followed, bodies saved to
// files, the failure texts, a cancelled download, and asynchronous requests
// whose result arrives on the user-interface thread.
#include "browser/httpobject.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "tests/browser/loopbackserver.h"
#include "tests/platform/tempdir.h"

namespace tarq {
namespace {

namespace fs = std::filesystem;

const char kHelloCp1251[] = "\xcf\xf0\xe8\xe2\xe5\xf2";  // "Привет"

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "browser_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app =
      QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
  return *static_cast<QCoreApplication*>(app);
}

class TLoopbackServer : public test::TLoopbackServer {
 public:
  TLoopbackServer() {
    httplib::Server& server = Server();
    server.Get("/hello", [this](const httplib::Request& request, httplib::Response& response) {
      Record(request);
      response.set_content(kHelloCp1251, "text/plain; charset=windows-1251");
    });
    server.Post("/echo", [this](const httplib::Request& request, httplib::Response& response) {
      Record(request);
      response.set_content("got " + request.body, "text/plain");
    });
    server.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
      response.status = 404;
      response.set_content("no such page", "text/html");
    });
    server.Get("/moved", [](const httplib::Request&, httplib::Response& response) {
      response.status = 302;
      response.set_header("Location", "/hello");
      response.set_content("moved away", "text/html");
    });
    server.Get("/endless", test::EndlessAnswer);
    server.Get("/drip", test::DripAnswer);
    server.Get("/big", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(std::string(256 * 1024, 'x'), "application/octet-stream");
    });
    Start();
  }
  httplib::Request Last() {
    std::lock_guard lock(mutex_);
    return last_;
  }

 private:
  void Record(const httplib::Request& request) {
    std::lock_guard lock(mutex_);
    last_ = request;
  }
  std::mutex mutex_;
  httplib::Request last_;
};

// Progress services whose window the user cancels at once.
TProgressServices CancellingProgress(int& windows) {
  TProgressServices services;
  struct TDialog : IProgressDialog {
    void SetTitle(const std::string&) override {}
    void SetLine(const std::string&) override {}
    void SetProgress(int, int) override {}
    bool CancelPressed() override { return true; }
  };
  services.CreateDialog = [&windows] {
    ++windows;
    return std::make_unique<TDialog>();
  };
  services.Clock = [] { return 0u; };
  services.Wait = [](int) {};
  services.ConfirmCancel = [] { return true; };
  return services;
}

class TRecordingFunction : public TScriptFunction {
 public:
  void Call(const QVariantList& args) override {
    ++calls;
    onUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    argument = args.value(0).value<QObject*>();
  }
  int calls = 0;
  bool onUiThread = false;
  QObject* argument = nullptr;
};

bool WaitFinished(TtarqHTTP& http) {
  for (int i = 0; i < 200 && http.Busy(); ++i) {
    QEventLoop loop;
    QObject::connect(&http, &TtarqHTTP::AsyncFinished, &loop, &QEventLoop::quit);
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return !http.Busy();
}

TEST(HttpObject, GetAndPostAsTheServerSeesThem) {
  TLoopbackServer server;
  TtarqHTTP http;
  http.AddHeader("X-Form", "риски");
  http.AddHeader("REFERER", "http://example.invalid/from");
  http.AddHeader("X-Second", "2");
  EXPECT_EQ(http.get(QString::fromStdString(server.Url("/hello")), ""), "Привет");
  EXPECT_EQ(http.data(), "Привет");
  httplib::Request seen = server.Last();
  EXPECT_EQ(seen.get_header_value("Referer"), "http://example.invalid/from");
  EXPECT_EQ(seen.get_header_value("X-Form"), "\xf0\xe8\xf1\xea\xe8");  // windows-1251
  EXPECT_EQ(seen.get_header_value("X-Second"), "2");
  EXPECT_EQ(seen.get_header_value("Pragma"), "no-cache");
  EXPECT_FALSE(seen.has_header("referer: http"));

  // The header's name as the response spells it, and only so.
  EXPECT_EQ(http.getResponseHeader("Content-Type"), "text/plain; charset=windows-1251");
  EXPECT_EQ(http.getResponseHeader("content-type"), "");
  EXPECT_TRUE(http.getResponseHeaders().startsWith("HTTP/1."));

  http.clearHeaders();
  const TAutoCallResult posted = http.Invoke(
      "POST", TInvokeKind::Call, {QString::fromStdString(server.Url("/echo")), "данные"});
  ASSERT_TRUE(posted.Ok) << posted.Error;
  EXPECT_EQ(posted.Value.toString(), "got данные");
  seen = server.Last();
  EXPECT_EQ(seen.body, "\xe4\xe0\xed\xed\xfb\xe5");
  EXPECT_FALSE(seen.has_header("Referer"));
  EXPECT_FALSE(seen.has_header("X-Form"));
}

TEST(HttpObject, EveryStatusIsDataAndRedirectionsAreNotFollowed) {
  TLoopbackServer server;
  TtarqHTTP http;
  EXPECT_EQ(http.get(QString::fromStdString(server.Url("/missing")), ""), "no such page");
  EXPECT_EQ(http.error(), "");
  EXPECT_EQ(http.get(QString::fromStdString(server.Url("/moved")), ""), "moved away");
  EXPECT_EQ(http.getResponseHeader("Location"), "/hello");
}

// A body saved to a file goes there as it arrives and is not kept besides:
// the request gives no data, synchronous or not.
TEST(HttpObject, TheBodyGoesToAFileInANewFolderInsteadOfTheData) {
  App();
  TLoopbackServer server;
  test::TempDir dir;
  TtarqHTTP http;
  const std::string file = dir.File("new/deeper/page.txt");
  EXPECT_EQ(http.get(QString::fromStdString(server.Url("/hello")), QString::fromStdString(file)),
            "");
  EXPECT_EQ(http.data(), "");
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kHelloCp1251);

  const std::string big = dir.File("big.bin");
  http.getAsync(QString::fromStdString(server.Url("/big")), QString::fromStdString(big));
  ASSERT_TRUE(WaitFinished(http));
  EXPECT_EQ(http.error(), "");
  EXPECT_EQ(http.data(), "");
  EXPECT_EQ(fs::file_size(big), 256u * 1024);
}

TEST(HttpObject, FailuresCarryTheirTextsAndLeaveTheFileAlone) {
  test::TempDir dir;
  const std::string file = dir.File("kept.txt");
  std::ofstream(file) << "old content";
  std::string closedUrl;
  {
    TLoopbackServer gone;
    closedUrl = gone.Url("/hello");
  }
  const struct {
    std::string url;
    std::string error;
  } cases[] = {
      {"not a url", "Ошибка URL. not a url. Код ошибки "},
      {"ftp://127.0.0.1/file", "Ошибка URL. ftp://127.0.0.1/file. Код ошибки "},
      {"http://user:secret@127.0.0.1:9/", "Ошибка URL. http://user:secret@127.0.0.1:9/. Код ошибки "},
      {closedUrl, "Невозможно соединение с сервером "},
  };
  TtarqHTTP http;
  for (const auto& c : cases) {
    const TAutoCallResult result =
        http.Invoke("get", TInvokeKind::Call, {QString::fromStdString(c.url), QString::fromStdString(file)});
    EXPECT_FALSE(result.Ok) << c.url;
    EXPECT_TRUE(result.Error.starts_with(c.error)) << result.Error;
    EXPECT_EQ(http.error().toStdString(), result.Error);
    EXPECT_EQ(http.data(), "");
  }
  std::ifstream in(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old content");
}

// A server that does not stop sending, or sends two bytes at a time: the
// request fails at the object's bound on the body's length (leaving no
// file) or at its time limit, long before the answer would end.
TEST(HttpObject, EndlessAndSlowAnswersEndAtTheObjectsLimits) {
  TLoopbackServer server;
  test::TempDir dir;
  const std::string file = dir.File("endless.bin");
  TtarqHTTP http;
  http.SetLimits({std::chrono::seconds(2), int64_t{1} << 20});
  const auto start = std::chrono::steady_clock::now();
  const struct {
    std::string path;
    std::string fileName;
    std::string error;
  } cases[] = {
      {"/endless", file,
       "Ошибка отправки или получения данных с сервера. . Код ошибки 63 "
       "(ответ сервера длиннее 1048576 байт)"},
      {"/drip", "",
       "Ошибка отправки или получения данных с сервера. . Код ошибки 28 "
       "(запрос не завершён за 2 с)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const TAutoCallResult result = http.Invoke(
        "get", TInvokeKind::Call,
        {QString::fromStdString(server.Url(c.path)), QString::fromStdString(c.fileName)});
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Error, c.error);
    EXPECT_EQ(http.data(), "");
  }
  EXPECT_FALSE(std::filesystem::exists(file));
  // Far from the 30 s the slow answer lasts.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(HttpObject, ACancelledDownloadIsNoFailureAndLeavesNoFile) {
  TLoopbackServer server;
  test::TempDir dir;
  int windows = 0;
  TtarqHTTP http(CancellingProgress(windows));
  http.setProgressCaption("Файл");
  const std::string file = dir.File("big.bin");
  EXPECT_EQ(http.get(QString::fromStdString(server.Url("/big")), QString::fromStdString(file)), "");
  EXPECT_EQ(http.error(), "");
  EXPECT_EQ(windows, 1);
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(HttpObject, AsynchronousResultsArriveOnTheUserInterfaceThread) {
  App();
  TLoopbackServer server;
  TtarqHTTP http;
  TRecordingFunction onData, onError;
  http.setOnData(&onData);
  http.setOnError(&onError);
  EXPECT_TRUE(http.Invoke("onData", TInvokeKind::Put, {QVariant::fromValue<QObject*>(&onData)}).Ok);

  http.getAsync(QString::fromStdString(server.Url("/hello")), "");
  EXPECT_EQ(http.data(), "");
  ASSERT_TRUE(WaitFinished(http));
  EXPECT_EQ(onData.calls, 1);
  EXPECT_TRUE(onData.onUiThread);
  EXPECT_EQ(onData.argument, &http);
  EXPECT_EQ(http.data(), "Привет");
  EXPECT_EQ(onError.calls, 0);

  http.postAsync(QString::fromStdString(server.Url("/echo")), "тело", "");
  ASSERT_TRUE(WaitFinished(http));
  EXPECT_EQ(onData.calls, 2);
  EXPECT_EQ(http.data(), "got тело");

  http.getAsync("bad url", "");
  ASSERT_TRUE(WaitFinished(http));
  EXPECT_EQ(onError.calls, 1);
  EXPECT_TRUE(onError.onUiThread);
  EXPECT_TRUE(http.error().startsWith("Ошибка URL. bad url"));
  EXPECT_EQ(http.data(), "");
}

}  // namespace
}  // namespace tarq
