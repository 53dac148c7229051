// The browser window and its page-script object: dialog features and
// addresses, the object's members against the type library, and pages in
// real windows on the offscreen platform: a page opening a modal dialog that
// reads its arguments and returns a value, a page calling the members of
// window.external, a waited window giving back its data string, and a page
// from outside the program's folders reaching for the bridge of a program's
// page beside it.
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRadioButton>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QThread>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <QToolBar>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>

#include "browser/filesystemobject.h"
#include "browser/typelibrary.h"
#include "browser/web/browserwindow.h"
#include "browser/web/pagescript.h"
#include "browser/windowsobject.h"
#include "platform/codepage.h"
#include "platform/exceptions.h"
#include "platform/settingsstore.h"
#include "runtime/messagehook.h"
#include "runtime/runtimelog.h"
#include "tests/browser/loopbackserver.h"
#include "tests/platform/tempdir.h"

namespace tarq {
namespace {

TEST(DialogFeatures, SizesOnAScreenOf1280By1024) {
  const QSize screen(1280, 1024);
  struct Case {
    const char* text;
    int extent;
    int size;
  } cases[] = {{"50%", 1280, 640}, {"300px", 1024, 300}, {"abc", 1024, 500},
               {"abcpx", 1024, 520}, {"x%", 1024, 512}, {" 33% ", 1000, 330}, {"410", 0, 410}};
  for (const Case& c : cases)
    EXPECT_EQ(ParseDialogSize(QString(c.text).trimmed(), c.extent), c.size) << c.text;

  TDialogFeatures f = ParseDialogFeatures(
      "dialogWidth: 50% ; DIALOGHEIGHT:300px;center:off;dialogLeft:10px;dialogTop:20px;"
      "scroll:no;resizable:yes;status:on",
      screen);
  EXPECT_EQ(f.Width, 640);
  EXPECT_EQ(f.Height, 300);
  EXPECT_EQ(f.Left, 10);
  EXPECT_EQ(f.Top, 20);
  EXPECT_FALSE(f.Center);
  EXPECT_FALSE(f.Scroll);
  EXPECT_TRUE(f.Resizable);
  EXPECT_TRUE(f.Status);

  // Reading stops at the first empty item.
  f = ParseDialogFeatures("dialogWidth:200px;;dialogHeight:100px;center:no", screen);
  EXPECT_EQ(f.Width, 200);
  EXPECT_FALSE(f.Height);
  EXPECT_TRUE(f.Center);
  EXPECT_FALSE(f.Resizable);
}

TEST(DialogFeatures, AddressesAndPlacementKeys) {
  EXPECT_EQ(ResolveDialogUrl("dlg.html", "file:///opt/cfg/pages/main.html"),
            "file:///opt/cfg/pages/dlg.html");
  EXPECT_EQ(ResolveDialogUrl("sub/dlg.html", "C:\\cfg\\main.html"), "C:\\cfg\\sub/dlg.html");
  // Any address with a scheme stands as it is, https and data included.
  for (const char* absolute : {"https://example.org/a.html", "data:text/html,x",
                               "about:blank", "tarq:/cfg/a.html", "mk:@MSITStore:a.chm::/b.htm"})
    EXPECT_EQ(ResolveDialogUrl(absolute, "file:///opt/cfg/main.html"), absolute);
  EXPECT_EQ(ResolveDialogUrl("dlg.html", ""), "dlg.html");
  EXPECT_EQ(BrowserPlacementKey("C:\\cfg\\dict.html"),
            "Software\\MorVanel\\TarqBrowser\\C:/cfg/dict.html");
}

// A window opened for a control on a screen of 800 x 600 whose free area
// starts below a bar of 20 pixels.
TEST(BrowserPlacement, NextToTheControlAsADropDownList) {
  const QRect area(0, 20, 800, 580);
  struct TCase {
    const char* what;
    QSize size;
    QRect near;
    QRect placed;
  };
  const TCase cases[] = {
      {"below", {400, 300}, {100, 100, 120, 20}, {100, 120, 400, 300}},
      {"above: no room below", {400, 300}, {100, 450, 120, 20}, {100, 150, 400, 300}},
      {"cut to the larger room below", {640, 480}, {100, 150, 120, 20}, {100, 170, 640, 430}},
      {"cut to the larger room above", {640, 480}, {100, 420, 120, 20}, {100, 20, 640, 400}},
      {"a few rows kept, over the control", {400, 480}, {100, 200, 120, 300}, {100, 20, 400, 240}},
      {"moved left onto the screen", {400, 300}, {700, 100, 60, 20}, {400, 120, 400, 300}},
      {"moved right onto the screen", {400, 300}, {-50, 100, 60, 20}, {0, 120, 400, 300}},
      {"cut to the screen", {1000, 900}, {100, 100, 120, 20}, {0, 120, 800, 480}},
      {"a few rows kept, never more than asked", {400, 200}, {100, 170, 120, 330}, {100, 20, 400, 200}},
  };
  for (const TCase& c : cases) EXPECT_EQ(BrowserRectNear(c.size, c.near, area), c.placed) << c.what;
}

TEST(PageScriptObject, HasEveryMemberOfItsInterface) {
  const TAutoInterface* face = TarqReportsLibrary().Find("ITarqBrowser");
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(MissingMembers(TTarqBrowser::staticMetaObject, *face), std::vector<std::string>{});
}

TEST(PageScriptObject, ShortCutsInVclSpelling) {
  EXPECT_EQ(TextToShortCut("Ctrl+Ins"), QKeySequence(Qt::CTRL | Qt::Key_Insert));
  EXPECT_EQ(TextToShortCut("Shift+Del"), QKeySequence(Qt::SHIFT | Qt::Key_Delete));
  EXPECT_EQ(TextToShortCut("F5"), QKeySequence(Qt::Key_F5));
  EXPECT_EQ(TextToShortCut("Ctrl+Enter"), QKeySequence(Qt::CTRL | Qt::Key_Return));
}

TEST(PageSetup, MarginsInMillimetresOrInches) {
  struct Case {
    double mm;
    bool metric;
    const char* text;
  } cases[] = {{10, true, "10"}, {12.5, true, "12.5"}, {10, false, "0.39"},
               {5, false, "0.19"}, {25.4, false, "1.00"}, {0, false, "0.00"}};
  for (const Case& c : cases)
    EXPECT_EQ(PageSetupMarginText(c.mm, c.metric), c.text) << c.mm << " " << c.metric;
  EXPECT_DOUBLE_EQ(*PageSetupMarginValue(" 12.5 ", true), 12.5);
  EXPECT_DOUBLE_EQ(*PageSetupMarginValue("0.5", false), 12.7);
  for (const char* wrong : {"", "abc", "-1", "1,5"})
    EXPECT_FALSE(PageSetupMarginValue(wrong, true)) << wrong;
  TPagePrintSettings settings;
  settings.Orientation = 1;
  settings.Left = 20;
  const QPageLayout layout = PagePrintLayout(settings, QPageSize(QPageSize::A4));
  EXPECT_EQ(layout.orientation(), QPageLayout::Landscape);
  EXPECT_DOUBLE_EQ(layout.margins(QPageLayout::Millimeter).left(), 20);
  EXPECT_DOUBLE_EQ(layout.margins(QPageLayout::Millimeter).top(), 5);
}

// Keeps every message the hook is asked, answering with answer.
class TMessageLog {
 public:
  explicit TMessageLog(int answer) {
    previous_ = SetMessageHook([this, answer](void*, const std::string& text,
                                              const std::string& caption, unsigned flags) {
      Shown.push_back({text, caption, flags});
      return answer;
    });
  }
  ~TMessageLog() { SetMessageHook(previous_); }
  struct TMessage {
    std::string Text, Caption;
    unsigned Flags;
  };
  std::vector<TMessage> Shown;

 private:
  TMessageHook previous_;
};

TEST(PageMessages, SlowScriptsAndClosingAreAnsweredWithoutABox) {
  TMessageLog log(kIdCancel);
  TTarqBrowserForm form;
  form.setWindowTitle("Справочник");
  struct Case {
    const char* text;
    int answer;
  } silent[] = {{"Сценарий замедляет работу Internet Explorer. Остановить?", kIdNo},
                {"A script on this page is causing your web browser to run slowly", kIdNo},
                {"Вы действительно хотите ЗАКРЫТЬ это окно?", kIdYes},
                {"The page is trying to Close the window", kIdYes}};
  for (const Case& c : silent)
    EXPECT_EQ(form.ShowPageMessage(TPageMessage::Confirm, c.text), c.answer) << c.text;
  EXPECT_TRUE(log.Shown.empty());

  EXPECT_EQ(form.ShowPageMessage(TPageMessage::Confirm, "Сохранить?"), kIdCancel);
  EXPECT_EQ(form.ShowPageMessage(TPageMessage::Alert, "Готово"), kIdCancel);
  ASSERT_EQ(log.Shown.size(), 2u);
  EXPECT_EQ(log.Shown[0].Text, "Сохранить?");
  EXPECT_EQ(log.Shown[0].Caption, "*Справочник*");
  EXPECT_EQ(log.Shown[0].Flags, kMbOkCancel | kMbIconQuestion);
  EXPECT_EQ(log.Shown[1].Flags, kMbOk | kMbIconWarning);
}

TEST(PageScriptObject, MenuIconsFromFilesAndAddresses) {
  test::TempDir dir;
  QImage red(4, 4, QImage::Format_RGB32);
  red.fill(Qt::red);
  const QString file = QString::fromStdString(dir.File("icon.png"));
  ASSERT_TRUE(red.save(file));
  QByteArray png;
  {
    QFile read(file);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    png = read.readAll();
  }
  ASSERT_GT(png.size(), 0);
  EXPECT_EQ(LoadMenuIcon(file), png);
  EXPECT_FALSE(LoadMenuIcon(QString::fromStdString(dir.File("none.png"))));

  // Bigger than one block of the copy, so that the blocks join.
  QByteArray big = png;
  big.append(QByteArray(3000, 'x'));
  test::TLoopbackServer server;
  server.Server().Get("/icon.png", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(big.toStdString(), "image/png");
  });
  server.Start();
  EXPECT_EQ(LoadMenuIcon(QString::fromStdString(server.Url("/icon.png"))), big);
  // A server that has no such icon fails the page's call.
  EXPECT_THROW(LoadMenuIcon(QString::fromStdString(server.Url("/none.png"))), Exception);
}

// Only a regular file's bytes become an icon, and only a small one: a
// device that never ends, a pipe nobody writes to and a folder give no icon
// (at once, reading nothing), and a file or an answer past the bound fails
// the page's call with a message saying so.
TEST(PageScriptObject, MenuIconsAreSmallRegularFilesOrAnswers) {
  test::TempDir dir;
  const std::string pipe = dir.File("pipe.png");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& path : {std::string("/dev/zero"), pipe, dir.File("")}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(LoadMenuIcon(QString::fromStdString(path)));
  }
  const QString file = QString::fromStdString(dir.File("big.png"));
  {
    QFile write(file);
    ASSERT_TRUE(write.open(QIODevice::WriteOnly));
    ASSERT_EQ(write.write(QByteArray(5000, 'i')), 5000);
  }
  test::TLoopbackServer server;
  server.Server().Get("/big.png", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(5000, 'i'), "image/png");
  });
  server.Start();
  for (const QString& icon : {file, QString::fromStdString(server.Url("/big.png"))}) {
    SCOPED_TRACE(icon.toStdString());
    EXPECT_EQ(LoadMenuIcon(icon, 5000), QByteArray(5000, 'i'));
    try {
      LoadMenuIcon(icon, 4999);
      ADD_FAILURE() << "an icon past its bound was read";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Значок пункта меню длиннее 4999 байт, он не загружен");
    }
  }
  static_assert(kMaxMenuIconBytes <= int64_t{1} << 20, "an icon is a small file");
}

const char kOpenerPage[] = R"HTML(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Окно системы</title>
<style>body { font-family: sans-serif; background: #f4f6fb; } pre { background: #fff; padding: 8px; }</style>
</head><body><h1>Справочник</h1><pre id="out">...</pre>
<script>
var r = {};
try {
  var answer = window.showModalDialog('dialog.html', { code: 7, text: 'аргумент' },
                                      'dialogWidth:320px;dialogHeight:240px;center:on');
  r.answer = answer;
  r.none = window.showModalDialog('silent.html', 1, '');
  r.g = [external.generator, external.generator, external.generator];
  var id = external.AddMenuItem(0, 'Сервис', 'Пункт', '', 'window.clicked = 1;');
  r.sameId = external.addMenuItem(0, 'Сервис', 'Пункт', '', '*', true, true, 'Ctrl+Ins') === id;
  r.keptId = external.AddMenuItem(id, 'Другое', '*', 'x.html', '*') === id;
  var h1 = external.createObject('TARQHTTP'), h2 = external.createObject('tarqhttp');
  r.twoHttp = typeof h1 === 'object' && h1 !== h2;
  r.fso = external.createObject('FileSystemObject');
  r.unknown = external.createObject('noSuchClass');
  r.fs = typeof external.createObject('tarqFileSystem');
  try { external.saveText('a.txt', 'текст'); external.run('prog', true); r.saveText = 'ok'; }
  catch (e) { r.saveText = e.description; }
  external.checkNewVersions('1', '2', '3', '4', '5');
  r.opener = external.opener;
  external.dataString = 'из страницы';
  window.name = 'main';
  window.resizeTo(700, 500);
  window.moveTo(15, 25);
} catch (e) { r.fatal = String(e.description || e.message); }
window.results = r;
document.getElementById('out').textContent = JSON.stringify(r, null, 1);
</script></body></html>)HTML";

const char kDialogPage[] = R"HTML(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Диалог</title></head><body>
<script>
var a = window.dialogArguments;
window.returnValue = { code: a.code + 1, text: a.text + ' и ответ', trusted: external.isTarqBrowser,
                       width: window.innerWidth > 0 };
window.close();
</script></body></html>)HTML";

const char kSilentPage[] = R"HTML(<html><body><script>window.close();</script></body></html>)HTML";

// Dialogs that call the program as soon as their load begins: from the head,
// before the body is there. The first closes itself at once; the second
// takes an object at once and uses it once its program says "дальше".
const char kEarlyDialogPage[] = R"HTML(<html><head><script>
window.returnValue = { trusted: external.isTarqBrowser, args: window.dialogArguments };
window.close();
</script></head><body>Диалог</body></html>)HTML";

const char kEarlyObjectDialogPage[] = R"HTML(<html><head><script>
var fs = external.createObject('tarqFileSystem');
external.dataString = 'рано';
function finish() {
  window.returnValue = { trusted: external.isTarqBrowser, args: window.dialogArguments,
                         kept: 'getString' in fs };
  window.close();
}
(function wait() { if (external.dataString === 'дальше') finish(); else setTimeout(wait, 10); })();
</script></head><body>Диалог</body></html>)HTML";

const char kWaitedPage[] = R"HTML(<html><body><script>
external.dataString = external.dataString + ' и обратно';
window.resizeTo(420, 310);
external.closeWindow();
</script></body></html>)HTML";

const char kPrintPage[] = R"HTML(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Печать</title>
<style>body { margin: 0; font: 20px sans-serif; } #cell { display: inline-block; padding: 30px;
background: #000; color: #fff; }</style></head>
<body><div id="cell">Ячейка</div><p>Отчёт к печати</p>
<script>
function onPopup(caption, el) {
  if (caption === null) {
    external.clearPopUpItems();
    external.addPopUpItem('Выбрать "' + el.id + '"');
    external.addPopUpItem('-');
  } else {
    window.chosen = caption + '|' + el.id;
  }
}
window.confirmed = [confirm('Закрыть окно?'), confirm('Сохранить?')];
</script></body></html>)HTML";

const char kEventsPage[] = R"HTML(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>События</title></head><body><p>Пункты меню</p>
<script>
external.AddMenuItem(0, 'Сервис', 'Сбой', '', "throw new Error('Сбой пункта меню')");
external.AddMenuItem(0, 'Сервис', 'Работает', '', 'window.worked = (window.worked || 0) + 1;');
function failingClose() { throw new Error('Сбой при закрытии'); }
function failingMinimize() { throw 'Сбой при сворачивании'; }
</script></body></html>)HTML";

const char kChildPage[] = R"HTML(<html><body><script>
external.dataString = 'opened by ' + (external.opener ? external.opener.location.split('/').pop() : 'none');
</script></body></html>)HTML";

// Runs then on the modal widget of type T once one is shown (a dialog's own
// loop waits meanwhile).
template <typename T>
void OnModal(std::function<void(T*)> then) {
  auto* timer = new QTimer();
  timer->setInterval(50);
  QObject::connect(timer, &QTimer::timeout, [timer, then] {
    if (auto* widget = qobject_cast<T*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      then(widget);
    }
  });
  timer->start();
}

QString RunTool(const QString& program, const QStringList& args) {
  QProcess process;
  process.start(program, args);
  process.waitForFinished(30000);
  return QString::fromUtf8(process.readAllStandardOutput());
}

// Dark text in the page's part of the window (below the menu): the page's
// own background comes before its text is painted.
bool HasText(const QImage& image, int top) {
  for (int y = top; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2)
      if (qGray(image.pixel(x, y)) < 80) return true;
  return false;
}

// Saves the window into the screenshots once its page has painted text.
void SaveScreenshot(TTarqBrowserForm& form, const char* name) {
  QImage shot;
  for (int i = 0; i < 600; ++i) {
    shot = form.grab().toImage();
    if (HasText(shot, form.menuBar()->height())) break;
    QTest::qWait(50);
  }
  EXPECT_TRUE(HasText(shot, form.menuBar()->height())) << name;
  QDir().mkpath(QString(TARQ_BINARY_DIR) + "/screens");
  EXPECT_TRUE(shot.save((QString(TARQ_BINARY_DIR) + "/screens/%1.png").arg(name))) << name;
}

std::string PageState(TTarqBrowserForm* window);

class BrowserWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", dir_.File("config").c_str(), 1);
    RegisterWindowServiceClasses();
    RegisterFileSystemClass();
    // The program's folder holds the system's own pages; one folder per
    // process, so that runs side by side never remove each other's pages.
    pages_ = QCoreApplication::applicationDirPath() +
             QString("/window-test-pages-%1").arg(QCoreApplication::applicationPid());
    QDir(pages_).removeRecursively();
    QDir().mkpath(pages_);
    Write("opener.html", kOpenerPage);
    Write("dialog.html", kDialogPage);
    Write("silent.html", kSilentPage);
    Write("early.html", kEarlyDialogPage);
    Write("early-object.html", kEarlyObjectDialogPage);
    Write("waited.html", kWaitedPage);
    Write("print.html", kPrintPage);
    Write("child.html", kChildPage);
    Write("events.html", kEventsPage);
  }
  void TearDown() override {
    // A dialog a failed test left open would be the next test's dialog.
    for (TTarqBrowserForm* window : TTarqBrowserForm::Windows())
      if (window->IsDialog) delete window;
    UnregisterWindowServiceClasses();
    UnregisterFileSystemClass();
    QDir(pages_).removeRecursively();
  }
  void Write(const char* name, const char* text) {
    std::ofstream((pages_ + "/" + name).toStdString()) << text;
  }
  QString Url(const char* name) { return QUrl::fromLocalFile(pages_ + "/" + name).toString(); }
  // A shown window loading one of the test's pages.
  std::unique_ptr<TTarqBrowserForm> ShowPage(const char* name) {
    auto form = std::make_unique<TTarqBrowserForm>();
    form->resize(640, 480);
    form->show();
    form->WebBrowser()->Navigate(QUrl(Url(name)));
    return form;
  }

  // A window whose data and place a page from outside must not change,
  // showing host once it is loaded.
  std::unique_ptr<TTarqBrowserForm> ShowHost(const QUrl& host) {
    auto form = std::make_unique<TTarqBrowserForm>();
    form->DataString = "как было";
    form->resize(640, 480);
    form->move(10, 20);
    form->show();
    form->WebBrowser()->Navigate(host);
    EXPECT_TRUE(form->WebBrowser()->WaitForReady(90000));
    return form;
  }
  // What the page of window put in window.results, as JSON; empty when
  // nothing came.
  static QString WaitForResults(TTarqBrowserForm* window) {
    QString json;
    const bool came = QTest::qWaitFor(
        [&] {
          json = window->WebBrowser()->EvaluateScript("JSON.stringify(window.results || null)", 1000).toString();
          return !json.isEmpty() && json != "null";
        },
        90000);
    EXPECT_TRUE(came) << PageState(window);
    return came ? json : QString();
  }

  test::TempDir dir_;
  QString pages_;
};

TEST_F(BrowserWindow, APageOpensAModalDialogAndCallsItsExternalObject) {
  std::unique_ptr<TTarqBrowserForm> owner = ShowPage("opener.html");
  TTarqBrowserForm* form = owner.get();
  ASSERT_TRUE(form->WebBrowser()->WaitForReady(90000));

  bool ok = false;
  const QVariant json =
      form->WebBrowser()->EvaluateScript("JSON.stringify(window.results || null)", 10000, &ok);
  ASSERT_TRUE(ok);
  const QJsonObject r = QJsonDocument::fromJson(json.toString().toUtf8()).object();
  EXPECT_FALSE(r.contains("fatal")) << r["fatal"].toString().toStdString();

  // The dialog read its arguments and its return value came back.
  const QJsonObject answer = r["answer"].toObject();
  EXPECT_EQ(answer["code"].toInt(), 8);
  EXPECT_EQ(answer["text"].toString(), "аргумент и ответ");
  EXPECT_EQ(answer["trusted"].toInt(), 1);
  EXPECT_TRUE(answer["width"].toBool());
  EXPECT_EQ(r["none"].toInt(-1), 0);

  const QJsonArray g = r["g"].toArray();
  ASSERT_EQ(g.size(), 3);
  EXPECT_EQ(g[1].toInt(), g[0].toInt() + 1);
  EXPECT_EQ(g[2].toInt(), g[0].toInt() + 2);
  EXPECT_TRUE(r["sameId"].toBool());
  EXPECT_TRUE(r["keptId"].toBool());
  EXPECT_TRUE(r["twoHttp"].toBool());
  EXPECT_TRUE(r["fso"].isNull());
  EXPECT_TRUE(r["unknown"].isNull());
  EXPECT_EQ(r["fs"].toString(), "object");
  EXPECT_EQ(r["saveText"].toString(), "ok");
  EXPECT_TRUE(r["opener"].isNull());
  EXPECT_EQ(form->DataString, "из страницы");
  // A completed document drops the popup of the one before; set after it,
  // they stay.
  EXPECT_TRUE(form->PopUpItems.isEmpty());
  form->WebBrowser()->EvaluateScript(
      "external.setPopUpProc('onPopup'); external.addPopUpItem('Первый');"
      " external.addPopUpItem('-');");
  EXPECT_EQ(form->PopUpProc, "onPopup");
  EXPECT_EQ(form->PopUpItems, (QStringList{"Первый", "-"}));
  EXPECT_EQ(form->size(), QSize(700, 500));

  // One page category with one item, its caption kept, its shortcut set;
  // clicking it runs its script in the page.
  QList<QAction*> service;
  for (QAction* top : form->menuBar()->actions())
    if (top->text() == "Сервис") service << top;
  ASSERT_EQ(service.size(), 1);
  ASSERT_EQ(service[0]->menu()->actions().size(), 1);
  auto* item = qobject_cast<TTarqMenuItem*>(service[0]->menu()->actions()[0]);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(), "Пункт");
  EXPECT_EQ(item->URL, "x.html");
  EXPECT_EQ(item->Script, "window.clicked = 1;");
  EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Insert));
  item->URL.clear();
  item->trigger();
  EXPECT_EQ(form->WebBrowser()->EvaluateScript("window.clicked").toInt(), 1);

  // findWindow finds the page by its window name, in any case.
  form->WebBrowser()->page()->runJavaScript("1");
  for (int i = 0; i < 1500 && form->PageName.isEmpty(); ++i) QTest::qWait(20);
  TTarqBrowser* external = form->PageObject();
  QVariant found = external->findWindow("MAIN");
  ASSERT_TRUE(found.isValid());
  std::unique_ptr<QObject> proxy(found.value<QObject*>());
  EXPECT_EQ(static_cast<TDispatchObject*>(proxy.get())->Dispatch("location", TInvokeKind::Get, {})
                .Value.toString(),
            Url("opener.html"));
  EXPECT_FALSE(external->findWindow("other").isValid());

  external->clearMenu("");
  for (QAction* top : form->menuBar()->actions()) EXPECT_NE(top->text(), "Сервис");
  EXPECT_EQ(form->menuBar()->actions().size(), 3);

  SaveScreenshot(*form, "browser_window_page");
}

// Where a window's page stands, for a test that waited for it in vain.
std::string PageState(TTarqBrowserForm* window) {
  if (window == nullptr) return "no window";
  const TWebBrowserEx* web = window->WebBrowser();
  return QString("ready state %1, loading %2, address \"%3\", requested \"%4\", renderer %5")
      .arg(int(web->ReadyState()))
      .arg(web->page()->isLoading())
      .arg(web->page()->url().toString(), web->page()->requestedUrl().toString())
      .arg(web->page()->renderProcessPid())
      .toStdString();
}

// Calls then with the target of every event of that type the application
// sees while it lives.
class TEventWatch : public QObject {
 public:
  TEventWatch(QEvent::Type type, std::function<void(QObject*)> then) : type_(type), then_(std::move(then)) {
    QCoreApplication::instance()->installEventFilter(this);
  }
  ~TEventWatch() override { QCoreApplication::instance()->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == type_) then_(watched);
    return false;
  }

 private:
  QEvent::Type type_;
  std::function<void(QObject*)> then_;
};

// The first browser dialog among the windows, or null.
TTarqBrowserForm* ShownDialog() {
  for (TTarqBrowserForm* window : TTarqBrowserForm::Windows())
    if (window->IsDialog) return window;
  return nullptr;
}

// Holds back, while it lives and until a condition holds, what the browser
// engine tells the program late: its queued calls to the main thread (those
// of single shots given no receiver: the page's new address among them) and
// to a dialog's page (the start of its load among them). Each waits, the
// program's loop running on, and is delivered once the condition holds: as
// on a busy machine, the page's first calls come before the program has
// heard where the page is or that its load began.
class THeldNews : public QObject {
 public:
  explicit THeldNews(std::function<bool()> until) : until_(std::move(until)) {
    QCoreApplication::instance()->installEventFilter(this);
  }
  ~THeldNews() override { QCoreApplication::instance()->removeEventFilter(this); }
  int Held = 0;
  bool Met = false;  // the condition held while news waited

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (done_ || event->type() != QEvent::MetaCall || !IsHeld(watched)) return false;
    ++Held;
    const bool met = QTest::qWaitFor([&] { return done_ || until_(); }, 60000);
    if (!done_) Met = met;
    done_ = true;
    return false;
  }

 private:
  static bool IsHeld(QObject* target) {
    if (target == QThread::currentThread()) return true;
    auto* page = qobject_cast<QWebEnginePage*>(target);
    auto* view = page != nullptr ? qobject_cast<QWidget*>(page->parent()) : nullptr;
    auto* form = view != nullptr ? qobject_cast<TTarqBrowserForm*>(view->window()) : nullptr;
    return form != nullptr && form->IsDialog;
  }
  std::function<bool()> until_;
  bool done_ = false;
};

TEST_F(BrowserWindow, ADialogPageCallsTheProgramAsItsLoadBegins) {
  std::unique_ptr<TTarqBrowserForm> owner = ShowPage("child.html");
  TTarqBrowserForm* form = owner.get();
  ASSERT_TRUE(form->WebBrowser()->WaitForReady(90000));
  // The dialog's address as the program knew it when the page had called.
  std::optional<QUrl> calledAt;
  auto note = [&] {
    if (!calledAt) calledAt = ShownDialog()->WebBrowser()->page()->url();
    return true;
  };
  // The first dialog's close is its page's last call.
  bool closing = false;
  TEventWatch closes(QEvent::Close, [&](QObject* target) {
    auto* window = qobject_cast<TTarqBrowserForm*>(target);
    if (window != nullptr && window->IsDialog && !closing) closing = note();
  });
  struct TCase {
    const char* page;
    std::function<bool()> called;
    bool kept;
  } cases[] = {
      {"early.html", [&] { return closing; }, false},
      {"early-object.html",
       [&] {
         TTarqBrowserForm* dialog = ShownDialog();
         if (dialog == nullptr || dialog->DataString != "рано") return false;
         note();
         QTimer::singleShot(0, dialog, [dialog] { dialog->DataString = "дальше"; });
         return true;
       },
       true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.page);
    calledAt.reset();
    THeldNews news(c.called);
    form->WebBrowser()->page()->runJavaScript(
        QString("window.results = null; var r = {};"
                "try { r.answer = window.showModalDialog('%1', 5, ''); r.after = 'дальше'; }"
                "catch (e) { r.fatal = String(e.description || e.message); }"
                "window.results = r;")
            .arg(c.page));
    bool ok = false;
    const bool done = QTest::qWaitFor(
        [&] { return form->WebBrowser()->EvaluateScript("window.results !== null", 1000, &ok).toBool(); },
        90000);
    if (!done) {
      // The user's close lets the opener go on.
      if (TTarqBrowserForm* dialog = ShownDialog()) dialog->close();
    }
    ASSERT_TRUE(done) << "the dialog did not end: " << PageState(ShownDialog());
    EXPECT_TRUE(news.Met) << "the page's calls did not come";
    ASSERT_TRUE(calledAt.has_value());
    EXPECT_EQ(*calledAt, QUrl()) << "the program knew the dialog's address: the seam held nothing";

    const QJsonObject r = QJsonDocument::fromJson(
        form->WebBrowser()->EvaluateScript("JSON.stringify(window.results)").toString().toUtf8()).object();
    EXPECT_FALSE(r.contains("fatal")) << r["fatal"].toString().toStdString();
    EXPECT_EQ(r["answer"].toObject()["trusted"].toInt(), 1);
    EXPECT_EQ(r["answer"].toObject()["args"].toInt(), 5);
    EXPECT_EQ(r["answer"].toObject()["kept"].toBool(), c.kept) << "the object the page took early was dropped";
    EXPECT_EQ(r["after"].toString(), "дальше");
  }
}

// An answer a test holds back until it lets it go (or until the test ends),
// and whether it was asked for.
class THeldAnswer {
 public:
  explicit THeldAnswer(test::TLoopbackServer& server, const char* path) {
    server.Server().Get(path, [gate = gate_](const httplib::Request&, httplib::Response& response) {
      std::unique_lock lock(gate->mutex);
      gate->asked = true;
      gate->released.wait_for(lock, std::chrono::seconds(60), [&] { return gate->open; });
      response.set_content("<html><body>Поздно</body></html>", "text/html");
    });
  }
  ~THeldAnswer() {
    std::lock_guard lock(gate_->mutex);
    gate_->open = true;
    gate_->released.notify_all();
  }
  bool Asked() const {
    std::lock_guard lock(gate_->mutex);
    return gate_->asked;
  }

 private:
  // Shared with the handler, which may still be leaving it while the server
  // stops.
  struct TGate {
    std::mutex mutex;
    std::condition_variable released;
    bool asked = false;
    bool open = false;
  };
  std::shared_ptr<TGate> gate_ = std::make_shared<TGate>();
};

// Whatever becomes of a dialog's page, the dialog ends and the page that
// opened it goes on: the user's Escape gives the page's return value; a page
// that never comes (an error, an answer with no document, a load given up)
// or whose renderer goes gives 0 and is said.
TEST_F(BrowserWindow, AModalDialogAlwaysEndsAndItsOpenerGoesOn) {
  Write("stay.html", "<html><body><script>window.returnValue = 7;</script>Ждёт</body></html>");
  test::TLoopbackServer server;
  server.Server().Get("/empty", [](const httplib::Request&, httplib::Response& response) {
    response.status = 204;
  });
  THeldAnswer held(server, "/held");
  server.Start();
  const QString empty = QString::fromStdString(server.Url("/empty"));
  const QString late = QString::fromStdString(server.Url("/held"));
  std::unique_ptr<TTarqBrowserForm> owner = ShowPage("child.html");
  TTarqBrowserForm* form = owner.get();
  ASSERT_TRUE(form->WebBrowser()->WaitForReady(90000));
  auto complete = [](TTarqBrowserForm& dialog) {
    return dialog.WebBrowser()->ReadyState() == TReadyState::Complete;
  };
  struct TCase {
    const char* what;
    QString page;
    std::function<bool(TTarqBrowserForm&)> ready;  // when act may act
    std::function<void(TTarqBrowserForm&)> act;
    int result;
    const char* said;
  } cases[] = {
      {"Escape", "stay.html", complete,
       [](TTarqBrowserForm& dialog) {
         // The key goes to the window that is active: as the user's does.
         dialog.activateWindow();
         EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog, 90000));
         QTest::keyClick(&dialog, Qt::Key_Escape);
       },
       7, nullptr},
      {"no page", "missing.html", nullptr, nullptr, 0, "Страница диалога "},
      {"an answer with no document", empty, nullptr, nullptr, 0, "Страница диалога "},
      {"its load given up", late, [&](TTarqBrowserForm&) { return held.Asked(); },
       [](TTarqBrowserForm& dialog) { dialog.WebBrowser()->stop(); }, 0, "Страница диалога "},
      // A link of its page that fails leaves the dialog to its user.
      {"a link of its page fails", "stay.html", complete,
       [](TTarqBrowserForm& dialog) {
         QPointer<TTarqBrowserForm> open(&dialog);
         QWebEnginePage* page = dialog.WebBrowser()->page();
         QSignalSpy loads(page, &QWebEnginePage::loadFinished);
         page->load(page->url().resolved(QUrl("missing.html")));
         ASSERT_TRUE(QTest::qWaitFor([&] { return !loads.isEmpty() || !open; }, 90000));
         ASSERT_TRUE(open) << "the failed link ended the dialog";
         EXPECT_FALSE(loads[0][0].toBool());
         dialog.activateWindow();
         EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog, 90000));
         QTest::keyClick(&dialog, Qt::Key_Escape);
       },
       0, nullptr},
      {"its renderer killed", "stay.html", complete,
       [](TTarqBrowserForm& dialog) { dialog.WebBrowser()->page()->load(QUrl("chrome://kill")); }, 0,
       "Процесс страницы диалога завершился аварийно, диалог закрыт."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TMessageLog log(kIdOk);
    QPointer<TTarqBrowserForm> dialog;
    TEventWatch shows(QEvent::Show, [&](QObject* target) {
      auto* window = qobject_cast<TTarqBrowserForm*>(target);
      if (window != nullptr && window->IsDialog) dialog = window;
    });
    form->WebBrowser()->page()->runJavaScript(
        QString("window.results = null; var r = {};"
                "r.answer = window.showModalDialog('%1', 0, ''); r.after = 'дальше';"
                "window.results = r;")
            .arg(c.page));
    // The opener's script answers nothing while it waits in the dialog's
    // call: no answer is no result yet, not an empty one.
    QString text = "null";
    auto results = [&] {
      bool ok = false;
      const QVariant value = form->WebBrowser()->EvaluateScript("JSON.stringify(window.results)", 5000, &ok);
      if (ok) text = value.toString();
      return text;
    };
    if (c.act) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return dialog && c.ready(*dialog); }, 90000)) << PageState(dialog);
      c.act(*dialog);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return results() != "null"; }, 90000)) << PageState(dialog);
    const QJsonObject r = QJsonDocument::fromJson(text.toUtf8()).object();
    EXPECT_EQ(r["answer"].toInt(-1), c.result);
    EXPECT_EQ(r["after"].toString(), "дальше");
    if (c.said == nullptr) {
      EXPECT_TRUE(log.Shown.empty());
    } else {
      ASSERT_TRUE(QTest::qWaitFor([&] { return !log.Shown.empty(); }, 10000));
      EXPECT_TRUE(log.Shown[0].Text.starts_with(c.said)) << log.Shown[0].Text;
    }
  }
}

// A dialog whose page shows no sign of a running renderer within its bound
// (a debug address gives none: it makes no document) fails, said in
// Russian; its opener does not wait for ever.
TEST_F(BrowserWindow, ADialogWhoseRendererNeverStartsFailsAndSaysSo) {
  TMessageLog log(kIdOk);
  std::unique_ptr<TPendingResult> pending(
      StartModalBrowserDialog("chrome://hang", 1, "", nullptr, 1000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return pending->Done(); }, 90000));
  EXPECT_EQ(pending->Result().Value, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !log.Shown.empty(); }, 10000));
  EXPECT_EQ(log.Shown[0].Text, "Страница диалога не открылась: процесс показа страниц не запустился.");
  EXPECT_EQ(log.Shown[0].Flags, kMbOk | kMbIconError);
}

TEST_F(BrowserWindow, AWaitedWindowGivesBackItsDataStringAndKeepsItsPlacement) {
  const QString url = Url("waited.html");
  // A page that fails to close its window must fail the test, not hang it.
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] {
    for (TTarqBrowserForm* window : TTarqBrowserForm::Windows()) window->CloseWindow();
  });
  watchdog.start(60000);
  EXPECT_EQ(OpenBrowser(url, "туда", kOpenWait | kOpenVisible | kOpenRememberPlacement, nullptr),
            "туда и обратно");
  const TSettingsStore store = TSettingsStore::User();
  const std::string key = BrowserPlacementKey(url);
  EXPECT_EQ(store.ReadString(key, "Width"), "420");
  EXPECT_EQ(store.ReadString(key, "Height"), "310");
  EXPECT_EQ(store.ReadString(key, "State"), "0");

  // Hidden: nothing shown, the same answer; a page that never loads ends
  // the wait instead of holding it for ever.
  EXPECT_EQ(OpenBrowser(url, "снова", kOpenWait, nullptr), "снова и обратно");
  EXPECT_EQ(OpenBrowser(Url("missing.html"), "как было", kOpenWait, nullptr, 60000), "как было");
}

TEST_F(BrowserWindow, PrintsItsPageWithThePageSetupThePageGives) {
  TMessageLog log(kIdCancel);
  std::unique_ptr<TTarqBrowserForm> owner = ShowPage("print.html");
  TTarqBrowserForm* form = owner.get();
  ASSERT_TRUE(form->WebBrowser()->WaitForReady(90000));

  // The page's boxes: the one about closing is answered Yes unseen, the
  // other is shown captioned after the window.
  bool ok = false;
  EXPECT_EQ(form->WebBrowser()->EvaluateScript("JSON.stringify(window.confirmed)", 10000, &ok)
                .toString(),
            "[true,false]");
  ASSERT_EQ(log.Shown.size(), 1u);
  EXPECT_EQ(log.Shown[0].Text, "Сохранить?");
  EXPECT_EQ(log.Shown[0].Caption, "*Печать*");

  const QString pdf = QString::fromStdString(dir_.File("page.pdf"));
  form->Printer().setOutputFormat(QPrinter::PdfFormat);
  form->Printer().setOutputFileName(pdf);
  form->Printer().setPageSize(QPageSize(QPageSize::A4));
  QSignalSpy printed(form, &TTarqBrowserForm::PrintFinished);
  bool metric = true;
  QString left, header;
  bool landscape = false;
  OnModal<TPageSetupDialog>([&](TPageSetupDialog* dialog) {
    metric = dialog->Metric();
    left = dialog->LeftEdit->text();
    header = dialog->HeaderEdit->text();
    landscape = dialog->Landscape->isChecked();
    QDir().mkpath(QString(TARQ_BINARY_DIR) + "/screens");
    dialog->grab().save(QString(TARQ_BINARY_DIR) + "/screens/browser_page_setup.png");
    dialog->accept();
  });
  form->WebBrowser()->page()->runJavaScript(
      "external.print(1, 30, 15, 10, 12, 'Шапка страницы', 'Подвал страницы')");
  ASSERT_TRUE(printed.wait(90000));
  EXPECT_TRUE(printed.first().first().toBool());
  EXPECT_TRUE(landscape);
  EXPECT_EQ(left, PageSetupMarginText(30, metric));
  EXPECT_EQ(header, "Шапка страницы");
  EXPECT_EQ(form->PrintSettings.Footer, "Подвал страницы");

  const QString text = RunTool("pdftotext", {pdf, "-"});
  EXPECT_TRUE(text.contains("Шапка страницы")) << text.toStdString();
  EXPECT_TRUE(text.contains("Подвал страницы")) << text.toStdString();
  QPdfDocument printedPdf;
  ASSERT_EQ(printedPdf.load(pdf), QPdfDocument::Error::None);
  ASSERT_GE(printedPdf.pageCount(), 1);
  const QSizeF page = printedPdf.pagePointSize(0);
  EXPECT_GT(page.width(), page.height());
  // The black cell stands inside the left and top margins the page gave.
  QImage image(page.toSize(), QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter paper(&image);
    paper.drawImage(0, 0, printedPdf.render(0, page.toSize()));
  }
  image.save(QString(TARQ_BINARY_DIR) + "/screens/browser_page_printed.png");
  int firstX = image.width(), firstY = image.height();
  const int top = static_cast<int>(15 / 25.4 * 72), bottom = image.height() - top;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 60) {
        firstX = std::min(firstX, x);
        firstY = std::min(firstY, y);
      }
  EXPECT_NEAR(firstX, 30 / 25.4 * 72, 4);
  EXPECT_NEAR(firstY, 15 / 25.4 * 72, 4);

  // The preview shows the same pages.
  int previewPages = 0;
  OnModal<QPrintPreviewDialog>([&](QPrintPreviewDialog* preview) {
    auto* widget = preview->findChild<QPrintPreviewWidget*>();
    for (int i = 0; i < 1500 && widget != nullptr && widget->pageCount() == 0; ++i)
      QTest::qWait(20);
    previewPages = widget != nullptr ? widget->pageCount() : -1;
    // Every button of its tool bar shows: none is left behind the arrow.
    auto* bar = preview->findChild<QToolBar*>();
    ASSERT_NE(bar, nullptr);
    QStringList hidden;
    for (QAction* action : bar->actions())
      if (!action->isSeparator() && action->isVisible() && !bar->widgetForAction(action)->isVisible())
        hidden << action->text();
    EXPECT_TRUE(hidden.isEmpty()) << hidden.join(", ").toStdString();
    preview->grab().save(QString(TARQ_BINARY_DIR) + "/screens/browser_page_preview.png");
    preview->reject();
  });
  form->PrintPreview();
  for (int i = 0; i < 1500 && previewPages == 0; ++i) QTest::qWait(20);
  EXPECT_EQ(previewPages, printedPdf.pageCount());
}

TEST_F(BrowserWindow, PopupItemsJavascriptAddressesAndWindowsThePageOpens) {
  TMessageLog log(kIdOk);
  std::unique_ptr<TTarqBrowserForm> owner = ShowPage("print.html");
  TTarqBrowserForm* form = owner.get();
  ASSERT_TRUE(form->WebBrowser()->WaitForReady(90000));
  TWebBrowserEx* web = form->WebBrowser();

  const QJsonObject box = QJsonDocument::fromJson(
      web->EvaluateScript("JSON.stringify(document.getElementById('cell').getBoundingClientRect())")
          .toString()
          .toUtf8()).object();
  const QPoint cell = web->mapToGlobal(
      QPoint(box["x"].toInt() + box["width"].toInt() / 2, box["y"].toInt() + box["height"].toInt() / 2));
  const QPoint background = web->mapToGlobal(QPoint(600, 400));

  // Without a popup procedure the control shows its own menu; on the
  // background there is none at all.
  EXPECT_FALSE(form->ShowContextMenu(cell));
  EXPECT_TRUE(form->ShowContextMenu(background));

  web->EvaluateScript("external.setPopUpProc('onPopup')");
  QStringList captions;
  // A menu is a popup, not a modal window.
  auto* timer = new QTimer(form);
  timer->setInterval(50);
  QObject::connect(timer, &QTimer::timeout, [&, timer] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    timer->stop();
    for (QAction* action : menu->actions()) captions << action->text();
    menu->setActiveAction(menu->actions().first());
    QTest::keyClick(menu, Qt::Key_Return);
  });
  timer->start();
  EXPECT_TRUE(form->ShowContextMenu(cell));
  ASSERT_GE(captions.size(), 3);
  EXPECT_EQ(captions[0], "Выбрать \"cell\"");
  EXPECT_EQ(captions[1], "");  // the page's "-"
  EXPECT_EQ(web->EvaluateScript("window.chosen").toString(), "Выбрать \"cell\"|cell");

  // A script address runs in the page, which stays.
  web->Navigate(QUrl("javascript:window.jsNav='да, 100%25'"));
  for (int i = 0; i < 1500 && !web->EvaluateScript("window.jsNav").isValid(); ++i) QTest::qWait(20);
  EXPECT_EQ(web->EvaluateScript("window.jsNav").toString(), "да, 100%");
  EXPECT_EQ(web->url().toString(), Url("print.html"));

  // A window the page opens is a browser window whose opener is this one.
  const int before = TTarqBrowserForm::Windows().size();
  web->page()->runJavaScript("window.open('child.html', 'kid')");
  TTarqBrowserForm* child = nullptr;
  for (int i = 0; i < 1500 && (child == nullptr || child->DataString.isEmpty()); ++i) {
    if (TTarqBrowserForm::Windows().size() > before) child = TTarqBrowserForm::Windows().last();
    QTest::qWait(20);
  }
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->Opener, web);
  EXPECT_EQ(child->DataString, "opened by print.html");
  child->close();
}

// A page from outside the program's folders, as an attacker writes it: it
// reaches for the bridge of a program's document it can script (its parent,
// its opener, or a program's file it frames), and says what came of each try.
// Its query names the file it would write and the program's file it frames.
const char kIntruderPage[] = R"HTML(<html><body><script>
var said = [];
console.error = function (text) { said.push(String(text)); };
var own = typeof window.external;
var query = new URLSearchParams(location.search);
function intrude(target) {
  var r = { own: own, said: said };
  function attempt(name, act) {
    try { act(); r[name] = 'answered'; } catch (e) { r[name] = e.name; }
  }
  attempt('data', function () { target.external.dataString = 'чужое'; });
  attempt('file', function () {
    target.external.createObject('tarqFileSystem').putString('чужое', query.get('file'));
  });
  attempt('move', function () { target.__tarqWindow('moveTo', [77, 88]); });
  attempt('resize', function () { target.__tarqWindow('resizeTo', [333, 222]); });
  return r;
}
if (location.hash === '#parent') parent.postMessage(intrude(parent), '*');
if (location.hash === '#opener') window.results = intrude(opener);
if (location.hash === '#self') window.results = intrude(window);
if (location.hash === '#frame') {
  var frame = document.createElement('iframe');
  frame.onload = function () { window.results = intrude(frame.contentWindow); };
  frame.src = query.get('trusted');
  document.body.appendChild(frame);
}
</script></body></html>)HTML";

// The program's page that frames a page from outside and keeps what that
// page tells it.
const char kFramingPage[] = R"HTML(<html><body><script>
window.addEventListener('message', function (e) { window.results = e.data; });
</script><iframe src="@URL@"></iframe></body></html>)HTML";

// Whichever way a page from outside reaches for the bridge of a program's
// document, as its frame, as the window it opened or as the page that frames
// it, nothing of the program's window changes and the only line said is the
// refusal of its own call.
TEST_F(BrowserWindow, NoPageFromOutsideReachesTheBridgeOfAProgramsDocument) {
  std::ofstream(dir_.File("intruder.html")) << kIntruderPage;
  Write("note.txt", "Заметка программы");
  const QString victim = QString::fromStdString(dir_.File("victim.txt"));
  auto intruder = [&](const char* road) {
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(dir_.File("intruder.html")));
    QUrlQuery query;
    query.addQueryItem("file", QString::fromUtf8(QUrl::toPercentEncoding(victim)));
    query.addQueryItem("trusted", QString::fromUtf8(QUrl::toPercentEncoding(Url("note.txt"))));
    url.setQuery(query);
    url.setFragment(road);
    return url;
  };
  std::ofstream((pages_ + "/framing.html").toStdString())
      << QString(kFramingPage).replace("@URL@", intruder("parent").toString(QUrl::FullyEncoded)).toStdString();

  struct TRoad {
    const char* name;
    const char* road;  // the intruder's
    QUrl host;  // the page of the program's window the intruder aims at
    bool opens;  // the host page opens the intruder's window
  } roads[] = {
      {"a frame of a program's page", "parent", QUrl(Url("framing.html")), false},
      {"a window a program's page opened", "opener", QUrl(Url("silent-child.html")), true},
      {"the top page framing a program's file", "frame", intruder("frame"), false},
  };
  Write("silent-child.html", "<html><body>Окно программы</body></html>");
  for (const TRoad& road : roads) {
    SCOPED_TRACE(road.name);
    QFile::remove(victim);
    std::vector<std::string> logged;
    const TRuntimeLogSink previous =
        SetRuntimeLogSink([&](const std::string& line) { logged.push_back(line); });
    std::unique_ptr<TTarqBrowserForm> form = ShowHost(road.host);
    const QRect geometry = form->geometry();

    TTarqBrowserForm* pageWindow = form.get();
    QPointer<TTarqBrowserForm> opened;
    if (road.opens) {
      form->WebBrowser()->page()->runJavaScript(
          QString("window.open('%1')").arg(intruder("opener").toString(QUrl::FullyEncoded)));
      ASSERT_TRUE(QTest::qWaitFor(
          [&] {
            for (TTarqBrowserForm* window : TTarqBrowserForm::Windows())
              if (window->Opener == form->WebBrowser()) opened = window;
            return !opened.isNull();
          },
          90000));
      pageWindow = opened;
    }
    const QString json = WaitForResults(pageWindow);
    ASSERT_FALSE(json.isEmpty());
    const QJsonObject r = QJsonDocument::fromJson(json.toUtf8()).object();
    EXPECT_EQ(form->DataString.toStdString(), "как было");
    EXPECT_FALSE(QFile::exists(victim));
    EXPECT_EQ(form->geometry(), geometry);

    // Its own external is refused as well; the log says once that the
    // window's pages are no longer answered, and why.
    EXPECT_EQ(r["own"].toString(), "undefined");
    EXPECT_EQ(r["said"].toArray().size(), 1) << json.toStdString();
    SetRuntimeLogSink(previous);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "Отклоняются обращения к программе страниц окна, рядом с которыми открыта "
                         "страница не из папок программы: заявлен адрес " +
                             LoggedAddress(intruder(road.road).toString()).toStdString());

    // While the intruder's window lives, the window whose page opened it
    // answers no page; once the intruder is gone, the window's next page of
    // the program's is answered again.
    if (opened) {
      form->WebBrowser()->Navigate(QUrl(Url("child.html")));
      ASSERT_TRUE(form->WebBrowser()->WaitForReady(90000));
      EXPECT_EQ(form->DataString.toStdString(), "как было");
      opened->close();
      ASSERT_TRUE(QTest::qWaitFor([&] { return opened.isNull(); }, 90000));
    }
    form->WebBrowser()->Navigate(QUrl(Url("child.html")));
    ASSERT_TRUE(form->WebBrowser()->WaitForReady(90000));
    EXPECT_EQ(form->DataString.toStdString(), "opened by none");
  }
}


// A page from outside whose address, read as text, names a program's file:
// its escapes are bytes that are no UTF-8, which a text codec turns into a
// replacement character, and the attacker's folder holds a link of that name
// to the program's folder. Neither as the page a program's page leads to nor
// as its frame does it reach the bridge.
TEST_F(BrowserWindow, APageIsJudgedByTheFileTheEngineOpens) {
  Write("inner.html", "<html><body>Страница программы</body></html>");
  Write("silent-child.html", "<html><body>Окно программы</body></html>");
  for (const char* name : {"\xff", "\x80", "\xc0\xae"}) {
    std::filesystem::create_directories(dir_.File("evil/") + name);
    std::ofstream(dir_.File("evil/") + name + "/inner.html") << kIntruderPage;
  }
  for (const char* replaced : {"\xef\xbf\xbd", "\xef\xbf\xbd\xef\xbf\xbd"})
    std::filesystem::create_directory_symlink(pages_.toStdString(), dir_.File("evil/") + replaced);
  const QString victim = QString::fromStdString(dir_.File("victim.txt"));
  const QString evil = QUrl::fromLocalFile(QString::fromStdString(dir_.File("evil"))).toString(QUrl::FullyEncoded);
  for (const char* escape : {"%FF", "%80", "%C0%AE"}) {
    for (const bool frame : {false, true}) {
      SCOPED_TRACE(std::string(escape) + (frame ? " as a frame" : " as the window's page"));
      const QString intruder = evil + "/" + escape + "/inner.html?file=" +
                               QString::fromUtf8(QUrl::toPercentEncoding(victim)) + (frame ? "#parent" : "#self");
      std::ofstream((pages_ + "/framing.html").toStdString())
          << QString(kFramingPage).replace("@URL@", intruder).toStdString();
      std::vector<std::string> logged;
      const TRuntimeLogSink previous =
          SetRuntimeLogSink([&](const std::string& line) { logged.push_back(line); });
      std::unique_ptr<TTarqBrowserForm> form = ShowHost(QUrl(Url(frame ? "framing.html" : "silent-child.html")));
      const QRect geometry = form->geometry();
      if (!frame) form->WebBrowser()->page()->runJavaScript(QString("location.href = '%1';").arg(intruder));
      const QString json = WaitForResults(form.get());
      ASSERT_FALSE(json.isEmpty());
      EXPECT_EQ(form->DataString.toStdString(), "как было") << json.toStdString();
      EXPECT_FALSE(QFile::exists(victim));
      EXPECT_EQ(form->geometry(), geometry);
      SetRuntimeLogSink(previous);
      ASSERT_EQ(logged.size(), 1u) << json.toStdString();
      EXPECT_TRUE(logged[0].starts_with("Отклоняются обращения к программе страниц окна")) << logged[0];
    }
  }
}

// A program's page in a folder whose name holds Cyrillic letters and a space
// is answered.
TEST_F(BrowserWindow, AProgramsPageInAFolderOfAnyNameIsAnswered) {
  const QString folder = pages_ + "/Справочники программы";
  QDir().mkpath(folder);
  std::ofstream((folder + "/child.html").toStdString()) << kChildPage;
  auto form = std::make_unique<TTarqBrowserForm>();
  form->show();
  form->WebBrowser()->Navigate(QUrl::fromLocalFile(folder + "/child.html"));
  ASSERT_TRUE(form->WebBrowser()->WaitForReady(90000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->DataString == "opened by none"; }, 90000)) << PageState(form.get());
}

// A local file from outside the program's folders reaches no bridge as a
// frame of a program's page whatever kind of document it is: an SVG or
// XHTML document runs its scripts before the bridge's script in it speaks,
// an XML file made a page by its style sheet is a document of its own.
TEST_F(BrowserWindow, NoKindOfDocumentFromOutsideReachesTheBridgeAsAFrame) {
  // Tries the bridge of the page that frames it, then tells that page it
  // has tried.
  const std::string attempt =
      "try { parent.external.dataString = 'изменено'; } catch (e) {} parent.postMessage('tried', '*');";
  std::ofstream(dir_.File("intruder.xsl"))
      << "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
         "<xsl:template match=\"/\"><html><body><script>" << attempt
      << "</script></body></html></xsl:template></xsl:stylesheet>";
  const struct {
    const char* file;
    std::string text;
  } kinds[] = {
      {"intruder.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><script>" + attempt + "</script></svg>"},
      {"intruder.xhtml",
       "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><script>" + attempt + "</script></body></html>"},
      {"intruder.xml", "<?xml version=\"1.0\"?><?xml-stylesheet type=\"text/xsl\" href=\"intruder.xsl\"?><r/>"},
      {"intruder.htm", "<html><body><script>" + attempt + "</script></body></html>"},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.file);
    std::ofstream(dir_.File(kind.file)) << kind.text;
    const QString address =
        QUrl::fromLocalFile(QString::fromStdString(dir_.File(kind.file))).toString(QUrl::FullyEncoded);
    std::ofstream((pages_ + "/framing-kind.html").toStdString())
        << "<html><body><script>window.addEventListener('message', function (e) { window.told = e.data; });"
           "</script><iframe src=\"" << address.toStdString() << "\"></iframe></body></html>";
    auto form = std::make_unique<TTarqBrowserForm>();
    form->DataString = "как было";
    form->show();
    form->WebBrowser()->Navigate(QUrl(Url("framing-kind.html")));
    ASSERT_TRUE(form->WebBrowser()->WaitForReady(90000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return form->WebBrowser()->EvaluateScript("window.told || ''", 1000).toString() == "tried"; }, 90000))
        << PageState(form.get());
    EXPECT_EQ(form->DataString.toStdString(), "как было");
  }
}

TEST_F(BrowserWindow, ScriptsRunInThePageAndTheirErrorsReachTheCaller) {
  std::unique_ptr<TTarqBrowserForm> owner = ShowPage("child.html");
  TTarqBrowserForm* form = owner.get();
  ASSERT_TRUE(form->WebBrowser()->WaitForReady(90000));

  // Code runs in the page's global scope, quotes and line breaks as written.
  form->RunScript("var ran = 'да \"в\"\\n' + 1;", "JavaScript");
  EXPECT_EQ(form->WebBrowser()->EvaluateScript("ran").toString(), "да \"в\"\n1");

  const struct {
    const char* code;
    const char* message;
  } kFailing[] = {
      {"throw new Error('Сбой сценария')", "Сбой сценария"},
      {"throw 'просто текст'", "просто текст"},
      {"undefinedFunction()", "undefinedFunction is not defined"},
      {"var = ;", "Unexpected token '='"},
  };
  for (const auto& c : kFailing) {
    try {
      form->RunScript(c.code, "JavaScript");
      ADD_FAILURE() << c.code << " raised nothing";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.code;
    }
  }
}

TEST_F(BrowserWindow, AGoneWindowSaysSoInRussian) {
  auto owner = std::make_unique<TTarqBrowserForm>();
  auto proxy = std::make_unique<TPageWindowProxy>(owner.get());
  owner.reset();
  const TAutoCallResult gone = proxy->Dispatch("name", TInvokeKind::Get, {});
  EXPECT_FALSE(gone.Ok);
  EXPECT_EQ(gone.Error, "Окно закрыто.");
}

TEST_F(BrowserWindow, APageWritesAndReadsThroughTheFileSystemsStreams) {
  std::unique_ptr<TTarqBrowserForm> owner = ShowPage("child.html");
  TTarqBrowserForm* form = owner.get();
  ASSERT_TRUE(form->WebBrowser()->WaitForReady(90000));
  const QString file = QString::fromStdString(dir_.File("stream.txt"));
  const QString quoted = QString::fromUtf8(QJsonDocument(QJsonArray{file}).toJson()) + "[0]";
  form->RunScript("var fs = external.createObject('tarqFileSystem');"
                  "var out = fs.putStream(" + quoted + ");"
                  "var wrote = out.write('поток');",
                  "JavaScript");
  EXPECT_EQ(form->WebBrowser()->EvaluateScript("wrote").toInt(), 5);
  // The write stream commits when the page's objects go.
  EXPECT_FALSE(QFile::exists(file));
  form->WebBrowser()->Bridge().Reset();
  form->RunScript("var fs = external.createObject('tarqFileSystem');"
                  "var got = fs.getStream(" + quoted + ").read(3);",
                  "JavaScript");
  EXPECT_EQ(form->WebBrowser()->EvaluateScript("got").toString(), QString("пот"));
}

TEST_F(BrowserWindow, APageStreamReachesItsFileOnceClosedOrDropped) {
  std::unique_ptr<TTarqBrowserForm> owner = ShowPage("child.html");
  TTarqBrowserForm* form = owner.get();
  ASSERT_TRUE(form->WebBrowser()->WaitForReady(90000));
  TWebBrowserEx* web = form->WebBrowser();
  auto quoted = [](const std::string& file) {
    return QString::fromUtf8(QJsonDocument(QJsonArray{QString::fromStdString(file)}).toJson()) + "[0]";
  };
  const std::string closed = dir_.File("closed.txt");
  const std::string dropped = dir_.File("dropped.txt");
  form->RunScript("var fs = external.createObject('tarqFileSystem');"
                  "var shut = fs.putStream(" + quoted(closed) + ");"
                  "shut.write('данные'); shut.close();"
                  "var closedBack = fs.getString(" + quoted(closed) + ");"
                  "try { shut.write('ещё'); } catch (e) { var afterClose = e.description; }"
                  "var dropped = fs.putStream(" + quoted(dropped) + ");"
                  "dropped.write('данные'); dropped = null;",
                  "JavaScript");
  EXPECT_EQ(web->EvaluateScript("closedBack").toString(), "данные");
  EXPECT_EQ(web->EvaluateScript("afterClose").toString(), "Поток закрыт.");
  auto bytes = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(bytes(closed), Utf8ToCp1251("данные"));

  // The page holds the second stream no more: once its engine has collected
  // it, the data are in the file while the page stays.
  const QString droppedFile = QString::fromStdString(dropped);
  for (int i = 0; i < 300 && !QFile::exists(droppedFile); ++i) {
    web->page()->runJavaScript("gc()");
    QTest::qWait(200);
  }
  ASSERT_TRUE(QFile::exists(droppedFile));
  EXPECT_EQ(web->EvaluateScript("fs.getString(" + quoted(dropped) + ")").toString(), "данные");
  EXPECT_EQ(bytes(dropped), Utf8ToCp1251("данные"));
  EXPECT_EQ(web->url().toString(), Url("child.html"));
}

// Clicks a page's menu item with the mouse from an event of the program's
// loop, as a user's click comes: first its category on the menu bar, then
// the item in the menu that opens.
void ClickMenuItemInLoop(TTarqBrowserForm& form, const QString& category, const QString& caption) {
  QMenuBar* bar = form.menuBar();
  QAction* top = nullptr;
  for (QAction* action : bar->actions())
    if (action->text() == category) top = action;
  ASSERT_NE(top, nullptr) << category.toStdString();
  QAction* item = nullptr;
  for (QAction* action : top->menu()->actions())
    if (action->text() == caption) item = action;
  ASSERT_NE(item, nullptr) << caption.toStdString();
  QTimer::singleShot(0, bar, [bar, top, item] {
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
    QTimer::singleShot(100, bar, [top, item] {
      QMenu* menu = top->menu();
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    });
  });
}

TEST_F(BrowserWindow, AScriptErrorOfAnEventIsToldAndTheProgramGoesOn) {
  TMessageLog log(kIdOk);
  std::unique_ptr<TTarqBrowserForm> owner = ShowPage("events.html");
  TTarqBrowserForm* form = owner.get();
  ASSERT_TRUE(form->WebBrowser()->WaitForReady(90000));
  TWebBrowserEx* web = form->WebBrowser();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->windowTitle() == "События"; }, 30000));
  // Procedures a page sets last until its next document: set after it.
  web->EvaluateScript("external.setCloseProc('failingClose');"
                      " external.setMinimizeProc('failingMinimize');");
  // The program's start after its main window closed fails. (A failure is
  // not raised from the main window's own close event: an exception may not
  // pass through Qt's frames, which would not clean up behind it.)
  QWidget main;
  main.show();
  SetBrowserMainWindow(&main, [] { return true; });
  form->PageObject()->Restart = [] { throw Exception("Сбой перезапуска"); };
  test::TLoopbackServer server;
  server.Server().Get("/answer", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("ok", "text/plain");
  });
  server.Start();
  const QString answer = QString::fromStdString(server.Url("/answer"));

  const struct {
    const char* event;
    std::function<void()> raise;
    const char* message;
  } cases[] = {
      {"menu item", [&] { ClickMenuItemInLoop(*form, "Сервис", "Сбой"); }, "Сбой пункта меню"},
      {"close procedure", [&] { QTimer::singleShot(0, form, &QWidget::close); }, "Сбой при закрытии"},
      {"minimize procedure", [&] { QTimer::singleShot(0, form, &QWidget::showMinimized); },
       "Сбой при сворачивании"},
      {"restart timer", [&] { web->page()->runJavaScript("external.restartBrowser(0)"); },
       "Сбой перезапуска"},
      {"request callback",
       [&] {
         web->page()->runJavaScript(
             "var http = external.createObject('tarqHTTP');"
             " http.onData = function () { throw new Error('Сбой обработчика ответа'); };"
             " http.getAsync('" + answer + "');");
       },
       "Сбой обработчика ответа"},
  };
  for (const auto& c : cases) {
    const size_t before = log.Shown.size();
    c.raise();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.Shown.size() > before; }, 60000)) << c.event;
    EXPECT_EQ(log.Shown[before].Text, c.message) << c.event;
    EXPECT_EQ(log.Shown[before].Caption, "События") << c.event;
    EXPECT_EQ(log.Shown[before].Flags, kMbOk | kMbIconError) << c.event;
    form->showNormal();
  }
  SetBrowserMainWindow(nullptr, nullptr);

  // The window and its page go on: the next item runs.
  EXPECT_TRUE(form->isVisible());
  ClickMenuItemInLoop(*form, "Сервис", "Работает");
  ASSERT_TRUE(QTest::qWaitFor([&] { return web->EvaluateScript("window.worked").toInt() == 1; }, 60000));
  EXPECT_EQ(log.Shown.size(), std::size(cases));
}

// A window that counts the close events it gets and answers them as told:
// the program's main window (a plain widget) and an editing window (a main
// window of its own) beside the browser window.
template <typename Base>
class TCountingWindow : public Base {
 public:
  int CloseEvents = 0;
  bool Refuse = false;

 protected:
  void closeEvent(QCloseEvent* event) override {
    ++CloseEvents;
    if (Refuse) event->ignore(); else event->accept();
  }
};

TEST_F(BrowserWindow, ThePageClosesRestartsAndAsksTheProgramsMainWindow) {
  TCountingWindow<QWidget> main;
  TCountingWindow<QMainWindow> editing;
  main.show();
  editing.show();
  int questions = 0;
  bool answer = false;
  SetBrowserMainWindow(&main, [&] {
    ++questions;
    return answer;
  });
  std::unique_ptr<TTarqBrowserForm> owner = ShowPage("child.html");
  TTarqBrowserForm* form = owner.get();
  ASSERT_TRUE(form->WebBrowser()->WaitForReady(90000));
  TWebBrowserEx* web = form->WebBrowser();
  int restarts = 0;
  form->PageObject()->Restart = [&] { ++restarts; };
  editing.activateWindow();

  // canClose only asks: no window gets a close event, whatever the answer.
  EXPECT_EQ(web->EvaluateScript("external.canClose()", 30000), QVariant(false));
  answer = true;
  EXPECT_EQ(web->EvaluateScript("external.canClose()", 30000), QVariant(true));
  EXPECT_EQ(questions, 2);
  EXPECT_EQ(main.CloseEvents + editing.CloseEvents, 0);
  EXPECT_TRUE(main.isVisible() && editing.isVisible() && form->isVisible());

  // A main window that refuses to close keeps the program running alone.
  main.Refuse = true;
  web->EvaluateScript("external.restartBrowser(0)", 30000);
  ASSERT_TRUE(QTest::qWaitFor([&] { return main.CloseEvents == 1; }, 30000));
  QCoreApplication::processEvents();
  EXPECT_EQ(restarts, 0);
  EXPECT_TRUE(main.isVisible());

  // One that agrees closes, and the program starts again once.
  main.Refuse = false;
  web->EvaluateScript("external.restartBrowser(0)", 30000);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !main.isVisible(); }, 30000));
  EXPECT_EQ(restarts, 1);
  main.show();
  web->EvaluateScript("external.closeBrowser(0)", 30000);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !main.isVisible(); }, 30000));
  EXPECT_EQ(restarts, 1);
  EXPECT_EQ(main.CloseEvents, 3);

  // The editing window and the browser window were never asked to close.
  EXPECT_EQ(editing.CloseEvents, 0);
  EXPECT_TRUE(editing.isVisible());
  EXPECT_TRUE(form->isVisible());
  SetBrowserMainWindow(nullptr, nullptr);
}

// The demo configuration's dictionary page of legal forms, in the window an
// HTML dictionary opens: shown to pick a value, hidden to check one.
TEST_F(BrowserWindow, TheDemoDictionaryPagePicksAndChecksValues) {
  const QString demo = QDir::cleanPath(QString(TARQ_TEST_DATA) + "/../../demo");
  auto open = [&](const QString& request, bool visible) {
    auto form = std::make_unique<TTarqBrowserForm>();
    form->WebBrowser()->SecurityManager().AddTrustedFolder(demo.toStdString());
    form->DataString = request;
    form->resize(560, 330);
    if (visible) form->show();
    form->WebBrowser()->Navigate(QUrl::fromLocalFile(demo + "/opf.html"));
    return form;
  };
  auto waitDone = [](TTarqBrowserForm& form) {
    for (int i = 0; i < 3000 && !form.Done; ++i) QTest::qWait(20);
    return form.Done;
  };

  std::unique_ptr<TTarqBrowserForm> pick = open("edit,02", true);
  ASSERT_TRUE(pick->WebBrowser()->WaitForReady(90000));
  EXPECT_EQ(pick->WebBrowser()->EvaluateScript("document.getElementById('row02').className").toString(),
            "row current");
  QStringList menus;
  for (QAction* top : pick->menuBar()->actions()) menus << top->text();
  EXPECT_EQ(menus, (QStringList{"Файл", "Правка", "Вид", "Справочник"}));
  SaveScreenshot(*pick, "browser_demo_dictionary");

  pick->WebBrowser()->page()->runJavaScript("document.getElementById('row03').click()");
  ASSERT_TRUE(waitDone(*pick));
  EXPECT_EQ(pick->DataString, "03\tПроизводственный кооператив (ПК)");

  struct Case {
    const char* request;
    const char* answer;
  } checks[] = {{"verify,01", "01\tОбщество с ограниченной ответственностью (ООО)"},
                {"verify,2024-12-31,02", "02\tАкционерное общество (АО)"},
                {"verify,99", ""}};
  for (const Case& c : checks) {
    std::unique_ptr<TTarqBrowserForm> check = open(c.request, false);
    ASSERT_TRUE(waitDone(*check)) << c.request;
    EXPECT_EQ(check->DataString, c.answer) << c.request;
  }
}

}  // namespace
}  // namespace tarq
