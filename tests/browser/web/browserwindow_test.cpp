// The browser window and its page-script object: dialog features and
// addresses, the object's members against the type library, and pages in
// real windows on the offscreen platform: a page opening a modal dialog that
// reads its arguments and returns a value, a page calling the members of
// window.external, and a waited window giving back its data string.
#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <fstream>

#include "browser/filesystemobject.h"
#include "browser/typelibrary.h"
#include "browser/web/browserwindow.h"
#include "browser/web/pagescript.h"
#include "browser/windowsobject.h"
#include "platform/settingsstore.h"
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
  try { external.saveText('a.txt', 'текст'); r.saveText = 'ok'; } catch (e) { r.saveText = e.description; }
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

const char kWaitedPage[] = R"HTML(<html><body><script>
external.dataString = external.dataString + ' и обратно';
window.resizeTo(420, 310);
external.closeWindow();
</script></body></html>)HTML";

// Dark text in the page's part of the window (below the menu): the page's
// own background comes before its text is painted.
bool HasText(const QImage& image, int top) {
  for (int y = top; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2)
      if (qGray(image.pixel(x, y)) < 80) return true;
  return false;
}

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
    Write("waited.html", kWaitedPage);
  }
  void TearDown() override {
    UnregisterWindowServiceClasses();
    UnregisterFileSystemClass();
    QDir(pages_).removeRecursively();
  }
  void Write(const char* name, const char* text) {
    std::ofstream((pages_ + "/" + name).toStdString()) << text;
  }
  QString Url(const char* name) { return QUrl::fromLocalFile(pages_ + "/" + name).toString(); }

  test::TempDir dir_;
  QString pages_;
};

TEST_F(BrowserWindow, APageOpensAModalDialogAndCallsItsExternalObject) {
  auto* form = new TTarqBrowserForm();
  std::unique_ptr<TTarqBrowserForm> owner(form);
  form->resize(640, 480);
  form->show();
  form->WebBrowser()->Navigate(QUrl(Url("opener.html")));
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
  EXPECT_EQ(r["saveText"].toString(), "saveText не поддерживается");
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
  for (int i = 0; i < 50 && form->PageName.isEmpty(); ++i) QTest::qWait(20);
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

  QImage shot;
  for (int i = 0; i < 100; ++i) {
    shot = form->grab().toImage();
    if (HasText(shot, form->menuBar()->height())) break;
    QTest::qWait(50);
  }
  EXPECT_TRUE(HasText(shot, form->menuBar()->height()));
  QDir().mkpath(TARQ_BINARY_DIR "/screens");
  EXPECT_TRUE(shot.save(TARQ_BINARY_DIR "/screens/browser_window_page.png"));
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

}  // namespace
}  // namespace tarq
