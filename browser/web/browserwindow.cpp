#include "browser/web/browserwindow.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QMenuBar>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <algorithm>
#include <map>
#include <memory>

#include "browser/web/pagescript.h"
#include "platform/exceptions.h"
#include "platform/qt/windowplacement.h"
#include "platform/settingsstore.h"
#include "runtime/messagehook.h"

namespace tarq {

namespace {

QList<TTarqBrowserForm*>& AllWindows() {
  static QList<TTarqBrowserForm*> windows;
  return windows;
}

const char kModalDialogScript[] =
    "window.showModalDialog=function(a,b,c){ return window.external.showModalDialog(a,b,c); };";

// The page's own window requests go to the window hosting it, through the
// bridge's script, which signs them as every call of the page.
QString WindowRequestScript() {
  QString script = "(function(){";
  for (const char* op : {"close", "moveTo", "moveBy", "resizeTo", "resizeBy"})
    script += QString("window.%1=function(){window.__tarqWindow('%1',"
                      "Array.prototype.slice.call(arguments));};")
                  .arg(op);
  return script + "})();";
}

void AddScript(QWebEnginePage* page, const QString& name, const QString& source) {
  QWebEngineScript script;
  script.setName(name);
  script.setSourceCode(source);
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  page->scripts().insert(script);
}

QString ToJsonText(const QVariant& value) {
  const QByteArray array =
      QJsonDocument(QJsonArray{QJsonValue::fromVariant(value)}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(array.mid(1, array.size() - 2));
}

bool IsOn(const QString& value) { return value == "1" || value == "on" || value == "yes"; }
bool IsOff(const QString& value) { return value == "0" || value == "off" || value == "no"; }

QSize ScreenSize() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry().size() : QSize(1024, 768);
}

// A window opened from a page trusts what its opener trusts, so that the
// system's pages keep their bridge in the windows they open.
void TrustAsOpener(TTarqBrowserForm* form, TWebBrowserEx* opener) {
  if (opener == nullptr) return;
  for (const std::string& folder : opener->SecurityManager().TrustedFolders())
    form->WebBrowser()->SecurityManager().AddTrustedFolder(folder);
}

void CenterOnScreen(QWidget* window) {
  const QSize screen = ScreenSize();
  window->move((screen.width() - window->width()) / 2, (screen.height() - window->height()) / 2);
}

// A shown window's size until its page or a remembered placement gives
// another: room for a page of a dozen rows and a menu, on the screen.
void ResizeForPage(QWidget* window) {
  QSize size(640, 480);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    size = size.boundedTo(screen->availableGeometry().size());
  window->resize(size);
}

// On the screen of the control at near.
void PlaceNear(QWidget* window, const QRect& near) {
  const QScreen* screen = QGuiApplication::screenAt(near.center());
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QMargins margins = FrameMargins(window);
  const QRect placed = BrowserRectNear(window->frameGeometry().size(), near, screen->availableGeometry());
  window->resize(placed.size().shrunkBy(margins));
  window->move(placed.topLeft());
}

// A profile other than the default one lives while a window shows a page of
// it (windows its page opens share it); the dialogs' profiles are kept for
// the program's life.
void HoldProfile(TTarqBrowserForm* form, QWebEngineProfile* profile) {
  if (profile == nullptr || profile == QWebEngineProfile::defaultProfile()) return;
  profile->setProperty("tarqWindows", profile->property("tarqWindows").toInt() + 1);
  QObject::connect(form, &QObject::destroyed, profile, [profile] {
    const int windows = profile->property("tarqWindows").toInt() - 1;
    profile->setProperty("tarqWindows", windows);
    if (windows == 0 && !profile->property("tarqKept").toBool()) profile->deleteLater();
  });
}

// Dialog profiles by the profile of their openers' pages.
std::map<QWebEngineProfile*, QWebEngineProfile*>& DialogProfiles() {
  static std::map<QWebEngineProfile*, QWebEngineProfile*> profiles;
  return profiles;
}

// Runs as the application object goes, before the browser engine does.
void ReleaseDialogProfiles() {
  for (auto& [opener, profile] : DialogProfiles())
    // One still showing a page stays: the engine warns of a page left
    // without its profile, and the process is ending anyway.
    if (profile->property("tarqWindows").toInt() == 0) delete profile;
  DialogProfiles().clear();
}

// The profile of the dialogs that pages of the opener's profile open. A
// dialog runs while its opener's renderer waits in the bridge call, so its
// page must never share that renderer: Chromium never shares a renderer
// between profiles. All such dialogs share the one profile, which starts
// once: a dialog opened from a dialog's page gets the next one.
QWebEngineProfile* DialogProfile(TWebBrowserEx* opener) {
  QWebEngineProfile* openerProfile =
      opener != nullptr ? opener->page()->profile() : QWebEngineProfile::defaultProfile();
  QWebEngineProfile*& profile = DialogProfiles()[openerProfile];
  if (profile == nullptr) {
    if (DialogProfiles().size() == 1) qAddPostRoutine(ReleaseDialogProfiles);
    profile = new QWebEngineProfile();
    profile->setProperty("tarqKept", true);
  }
  return profile;
}

// Escape gives the window up as the user's close does.
void CloseOnEscape(QWidget* window) {
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
  QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
}

// The answer to a page message that is given without showing it.
std::optional<int> SilentAnswer(const QString& text) {
  if (text.contains("работу Internet Explorer") || text.contains("to run slowly")) return kIdNo;
  if (text.contains("закрыть", Qt::CaseInsensitive) || text.contains("close", Qt::CaseInsensitive))
    return kIdYes;
  return std::nullopt;
}

// code run in the page's global scope, as the page's own scripts run, so
// that what it raises comes back as the value's text (null when it ran):
// the renderer keeps a script's exceptions to itself.
QString CatchingScript(const QString& code) {
  return "(function () { try { (0, eval)(" +
         QString::fromUtf8(QJsonDocument(QJsonArray{code}).toJson(QJsonDocument::Compact)) +
         "[0]); return null; } catch (e) {"
         " return String(e && e.message !== undefined ? e.message : e); } })()";
}

// A procedure name set by the page runs as a call; a script text as it is.
QString ProcCall(const QString& proc) {
  static const QRegularExpression name("^[A-Za-z_$][\\w$.]*$");
  return name.match(proc.trimmed()).hasMatch() ? proc.trimmed() + "()" : proc;
}

}  // namespace

QRect BrowserRectNear(const QSize& size, const QRect& near, const QRect& area) {
  constexpr int kLeastHeight = 240;
  QSize fitted = size.boundedTo(area.size());
  const int below = area.bottom() - near.bottom();
  const int above = near.top() - area.top();
  int top = near.bottom() + 1;
  if (fitted.height() > below) {
    if (fitted.height() <= above) {
      top = near.top() - fitted.height();
    } else if (below >= above) {
      fitted.setHeight(std::min(std::max(below, kLeastHeight), fitted.height()));
    } else {
      fitted.setHeight(std::min(std::max(above, kLeastHeight), fitted.height()));
      top = near.top() - fitted.height();
    }
  }
  top = std::clamp(top, area.top(), area.bottom() + 1 - fitted.height());
  const int left = std::clamp(near.left(), area.left(), area.right() + 1 - fitted.width());
  return QRect(QPoint(left, top), fitted);
}

std::string BrowserPlacementKey(const QString& url) {
  return kBrowserPlacementKey + QString(url).replace('\\', '/').toStdString();
}

int ParseDialogSize(const QString& text, int extent) {
  bool ok = false;
  if (text.endsWith("px")) {
    const int value = text.chopped(2).trimmed().toInt(&ok);
    return ok ? value : 520;
  }
  if (text.endsWith("%")) {
    int percent = text.chopped(1).trimmed().toInt(&ok);
    if (!ok) percent = 50;
    return static_cast<int>(std::lround(extent * static_cast<double>(percent) / 100.0));
  }
  const int value = text.trimmed().toInt(&ok);
  return ok ? value : 500;
}

TDialogFeatures ParseDialogFeatures(const QString& features, const QSize& screen) {
  TDialogFeatures result;
  for (const QString& raw : features.split(';')) {
    const QString item = raw.trimmed().toLower();
    if (item.isEmpty()) break;
    const int colon = item.indexOf(':');
    const QString name = item.left(colon < 0 ? item.size() : colon).trimmed();
    const QString value = colon < 0 ? QString() : item.mid(colon + 1).trimmed();
    if (name == "dialogheight") result.Height = ParseDialogSize(value, screen.height());
    else if (name == "dialogwidth") result.Width = ParseDialogSize(value, screen.width());
    else if (name == "dialogleft") result.Left = ParseDialogSize(value, screen.width());
    else if (name == "dialogtop") result.Top = ParseDialogSize(value, screen.height());
    else if (name == "center") result.Center = !IsOff(value);
    else if (name == "scroll") result.Scroll = !IsOff(value);
    else if (name == "resizable") result.Resizable = IsOn(value);
    else if (name == "status") result.Status = IsOn(value);
  }
  return result;
}

QString ResolveDialogUrl(const QString& url, const QString& openerUrl) {
  // Any scheme of two letters or more makes the address absolute (a single
  // letter is a drive, not a scheme).
  static const QRegularExpression scheme("^[A-Za-z][A-Za-z0-9+.-]+:");
  if (scheme.match(url).hasMatch()) return url;
  const qsizetype slash = std::max(openerUrl.lastIndexOf('/'), openerUrl.lastIndexOf('\\'));
  if (slash < 0) return url;
  return openerUrl.left(slash + 1) + url;
}

TTarqBrowserForm::TTarqBrowserForm(QWebEngineProfile* profile, QWidget* parent)
    : QMainWindow(parent) {
  setWindowTitle("Программа подготовки отчетности");
  QFont font("Arial");
  font.setPointSize(8);
  setFont(font);
  webBrowser_ = new TWebBrowserEx(this, profile);
  setCentralWidget(webBrowser_);
  statusBar()->hide();
  pageObject_ = new TTarqBrowser(this);
  pageObject_->setParent(this);
  webBrowser_->OnGetExternal = [this] { return pageObject_; };
  webBrowser_->Bridge().OnScriptError = [this](const QString& text) { ShowScriptErrorLater(text); };
  webBrowser_->OnWindowRequest = [this](const QString& op, const QVariantList& args) {
    WindowRequest(op, args);
  };
  webBrowser_->OnShowMessage = [this](TPageMessage kind, const QString& text,
                                     QString&) -> std::optional<int> {
    // A prompt asks for a text: the control's own box does that.
    if (kind == TPageMessage::Prompt) return std::nullopt;
    return ShowPageMessage(kind, text);
  };
  webBrowser_->OnShowContextMenu = [this](const QPoint& at) { return ShowContextMenu(at); };
  webBrowser_->OnNewWindow = [this] { return OpenPageWindow(); };
  webBrowser_->OnCtrlKey = [this](int key) {
    const QKeySequence pressed(Qt::ControlModifier | key);
    for (QAction* action : menuBar()->findChildren<QAction*>()) {
      if (action->isEnabled() && action->shortcut() == pressed) {
        action->trigger();
        return true;
      }
    }
    return false;
  };
  AddScript(webBrowser_->page(), "tarq-window", WindowRequestScript() + kModalDialogScript);
  connect(webBrowser_->page(), &QWebEnginePage::loadFinished, this,
          &TTarqBrowserForm::DocumentComplete);
  // The page's status text: the browser gives none but the address of the
  // link under the mouse.
  connect(webBrowser_->page(), &QWebEnginePage::linkHovered, this,
          [this](const QString& url) { statusBar()->showMessage(url); });
  connect(webBrowser_->page(), &QWebEnginePage::titleChanged, this, [this](const QString& title) {
    if (webBrowser_->ReadyState() == TReadyState::Complete || !title.isEmpty())
      setWindowTitle(title);
  });
  BuildMenu();
  AllWindows() << this;
}

TTarqBrowserForm::~TTarqBrowserForm() {
  AllWindows().removeAll(this);
  // The page answers the scripts still waiting as it goes, and the answers
  // reach this window: the browser goes first, while the window is whole.
  delete webBrowser_;
}

TWebBrowserEx* TTarqBrowserForm::OpenPageWindow() {
  QWebEngineProfile* profile = webBrowser_->page()->profile();
  auto* form = new TTarqBrowserForm(profile, parentWidget());
  HoldProfile(form, profile);
  form->setAttribute(Qt::WA_DeleteOnClose);
  form->Opener = webBrowser_;
  TrustAsOpener(form, webBrowser_);
  form->show();
  return form->WebBrowser();
}

int TTarqBrowserForm::ShowPageMessage(TPageMessage kind, const QString& text) {
  if (const std::optional<int> answer = SilentAnswer(text)) return *answer;
  const unsigned flags =
      kind == TPageMessage::Confirm ? kMbOkCancel | kMbIconQuestion : kMbOk | kMbIconWarning;
  const std::string title = windowTitle().toStdString();
  return MessageHook(static_cast<QWidget*>(this), text.toStdString(), "*" + title + "*", flags);
}

bool TTarqBrowserForm::ShowContextMenu(const QPoint& at) {
  // The element under the point, by its place among all the document's
  // elements (the page reaches it as document.all[n]); -1 on the page's
  // background.
  const QPointF point = QPointF(webBrowser_->mapFromGlobal(at)) / webBrowser_->zoomFactor();
  bool ok = false;
  const QVariant found = webBrowser_->EvaluateScript(
      QString("(function(x,y){var e=document.elementFromPoint(x,y);"
              "if(!e||e===document.body||e===document.documentElement)return -1;"
              "return Array.prototype.indexOf.call(document.getElementsByTagName('*'),e);})"
              "(%1,%2)")
          .arg(point.x())
          .arg(point.y()),
      10000, &ok);
  if (!ok) return false;
  const int index = found.toInt();
  if (index < 0) return true;
  if (PopUpProc.isEmpty()) return false;

  const QString element = QString("document.all[%1]").arg(index);
  // The page fills its popup items for that element before the menu shows.
  const QVariant error =
      webBrowser_->EvaluateScript(CatchingScript(PopUpProc.trimmed() + "(null," + element + ")"), 10000);
  if (error.typeId() == QMetaType::QString) ShowScriptError(error.toString().toStdString());
  QMenu menu(this);
  const QStringList items = PopUpItems;
  for (int i = 0; i < items.size(); ++i) {
    if (items[i] == "-") {
      menu.addSeparator();
      continue;
    }
    menu.addAction(items[i])->setData(i);
  }
  if (!items.isEmpty()) menu.addSeparator();
  QWebEnginePage* page = webBrowser_->page();
  for (QWebEnginePage::WebAction action :
       {QWebEnginePage::Back, QWebEnginePage::Forward, QWebEnginePage::Reload,
        QWebEnginePage::Copy, QWebEnginePage::Paste, QWebEnginePage::SelectAll})
    menu.addAction(page->action(action));
  QAction* chosen = menu.exec(at);
  // As many page items answer as the old menu had commands for them.
  if (chosen == nullptr || !chosen->data().isValid() || chosen->data().toInt() >= 20) return true;
  const QString caption =
      QString::fromUtf8(QJsonDocument(QJsonArray{chosen->text()}).toJson(QJsonDocument::Compact))
          .mid(1)
          .chopped(1);
  RunPageProc(PopUpProc.trimmed() + "(" + caption + "," + element + " )");
  return true;
}

QPrinter& TTarqBrowserForm::Printer() {
  if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  return *printer_;
}

bool TTarqBrowserForm::PageSetup() {
  TPageSetupDialog dialog(UserMeasuresInMillimetres(), this);
  dialog.Fill(PrintSettings);
  if (dialog.exec() != QDialog::Accepted) return false;
  dialog.Read(PrintSettings);
  return true;
}

void TTarqBrowserForm::RenderPdf(std::function<void(const QByteArray&)> done) {
  webBrowser_->page()->printToPdf(
      [done = std::move(done)](const QByteArray& pdf) { done(pdf); },
      PagePrintLayout(PrintSettings, Printer().pageLayout().pageSize()));
}

void TTarqBrowserForm::PrintPage() {
  QPointer<TTarqBrowserForm> self(this);
  RenderPdf([self](const QByteArray& pdf) {
    if (!self) return;
    const bool ok = PrintPdfPages(pdf, self->PrintSettings, self->Printer());
    if (!ok)
      MessageHook(static_cast<QWidget*>(self.data()), "Страницу не удалось напечатать.",
                  self->windowTitle().toStdString(), kMbOk | kMbIconError);
    emit self->PrintFinished(ok);
  });
}

void TTarqBrowserForm::PrintPreview() {
  QPointer<TTarqBrowserForm> self(this);
  RenderPdf([self](const QByteArray& pdf) {
    if (!self) return;
    // The dialog runs its own loop: it waits for the renderer's answer to
    // have returned first.
    QTimer::singleShot(0, self.data(), [self, pdf] {
      if (!self) return;
      QPrintPreviewDialog preview(&self->Printer(), self.data());
      preview.setWindowTitle("Предварительный просмотр");
      // Wide enough for its whole tool bar, where the screen allows: at Qt's
      // own size the page setup and print buttons hide behind the bar's
      // extension arrow.
      if (auto* bar = preview.findChild<QToolBar*>()) {
        int width = std::max(preview.sizeHint().width(), bar->sizeHint().width() + 32);
        if (const QScreen* screen = self->screen()) width = std::min(width, screen->availableGeometry().width());
        preview.resize(width, std::max(preview.sizeHint().height(), width * 3 / 4));
      }
      const TPagePrintSettings settings = self->PrintSettings;
      QObject::connect(&preview, &QPrintPreviewDialog::paintRequested,
                       [pdf, settings](QPrinter* printer) { PrintPdfPages(pdf, settings, *printer); });
      preview.exec();
    });
  });
}

QList<TTarqBrowserForm*> TTarqBrowserForm::Windows() { return AllWindows(); }

void TTarqBrowserForm::BuildMenu() {
  TWebBrowserEx* web = webBrowser_;
  QMenu* file = menuBar()->addMenu("Файл");
  file->addAction("Настройки страницы", this, &TTarqBrowserForm::PageSetup);
  file->addAction("Печать...", QKeySequence("Ctrl+P"), this, &TTarqBrowserForm::PrintPage);
  file->addAction("Предварительный просмотр..", this, &TTarqBrowserForm::PrintPreview);
  file->addSeparator();
  file->addAction("Закрыть", this, &QWidget::close);

  QMenu* edit = menuBar()->addMenu("Правка");
  edit->addAction("Копировать", QKeySequence("Ctrl+C"), web, &TWebBrowserEx::Copy);
  edit->addAction("Вставить", QKeySequence("Ctrl+V"), web, &TWebBrowserEx::Paste);
  edit->addSeparator();
  edit->addAction("Выделить все", QKeySequence("Ctrl+A"), web, &TWebBrowserEx::SelectAll);
  edit->addSeparator();
  edit->addAction("Найти на этой странице ...", QKeySequence("Ctrl+F"), this, [this] {
    bool ok = false;
    const QString text = QInputDialog::getText(this, windowTitle(), QString(),
                                               QLineEdit::Normal, QString(), &ok);
    if (ok) webBrowser_->findText(text);
  });

  QMenu* view = menuBar()->addMenu("Вид");
  view->addAction("Остановить", web, &QWebEngineView::stop);
  view->addAction("Обновить", QKeySequence("F5"), web, &QWebEngineView::reload);
  view->addSeparator();
  QMenu* zoom = view->addMenu("Масштаб");
  auto* zooms = new QActionGroup(this);
  zoom->addAction("Увеличить", this, [web] { web->SetZoom(web->GetZoom() + 10); });
  zoom->addAction("Уменьшить", this, [web] { web->SetZoom(std::max(10, web->GetZoom() - 10)); });
  zoom->addSeparator();
  for (int percent : {500, 400, 300, 200, 150, 100, 90, 80, 70, 60, 50}) {
    QAction* item = zoom->addAction(QString("%1%").arg(percent), this,
                                    [web, percent] { web->SetZoom(percent); });
    item->setCheckable(true);
    item->setChecked(percent == 100);
    zooms->addAction(item);
  }
  QMenu* sizes = view->addMenu("Размер шрифта");
  textSizes_ = new QActionGroup(this);
  const char* names[] = {"Самый крупный", "Крупный", "Средний", "Мелкий", "Самый мелкий"};
  for (int i = 0; i < 5; ++i) {
    const int size = 4 - i;
    QAction* item = sizes->addAction(names[i], this, [web, size] { web->SetTextSize(size); });
    item->setCheckable(true);
    item->setChecked(size == 2);
    item->setData(size);
    textSizes_->addAction(item);
  }
}

void TTarqBrowserForm::DocumentComplete(bool) {
  PlacementKey = BrowserPlacementKey(webBrowser_->url().toString());
  if (firstDocument_) RestorePlacement();
  PopUpProc.clear();
  MinimizeProc.clear();
  CloseProc.clear();
  PopUpItems.clear();
  if (firstDocument_) {
    raise();
    firstDocument_ = false;
  }
  for (QAction* item : textSizes_->actions())
    item->setChecked(item->data().toInt() == webBrowser_->GetTextSize());
  if (!ScrollAllowed)
    webBrowser_->page()->runJavaScript(
        "if (document.body) { document.body.style.overflowX = 'hidden';"
        " document.body.style.overflowY = 'hidden'; }");
  QPointer<TTarqBrowserForm> self(this);
  webBrowser_->page()->runJavaScript("window.name", [self](const QVariant& name) {
    if (self) self->PageName = name.toString();
  });
}

void TTarqBrowserForm::WindowRequest(const QString& op, const QVariantList& args) {
  const int a = args.value(0).toInt();
  const int b = args.value(1).toInt();
  if (op == "close") {
    // The page waits in this call: its window closes after it returns.
    QTimer::singleShot(0, this, &QWidget::close);
  } else if (op == "moveTo") {
    move(a, b);
  } else if (op == "moveBy") {
    move(x() + a, y() + b);
  } else if (op == "resizeTo" || op == "resizeBy") {
    const QSize size = op == "resizeTo" ? QSize(a, b) : QSize(width() + a, height() + b);
    if (ResizeForbidden) setFixedSize(size);
    else resize(size);
  }
}

void TTarqBrowserForm::RunScript(const QString& code, const QString& language) {
  if (language.compare("BGSCRIPT", Qt::CaseInsensitive) == 0) {
    webBrowser_->page()->runJavaScript(code);
    return;
  }
  if (!webBrowser_->WaitForReady(60000)) throw Exception("Страница не загружена.");
  bool ok = false;
  const QVariant error = webBrowser_->EvaluateScript(CatchingScript(code), 60000, &ok);
  if (!ok) throw Exception("Сценарий не выполнен.");
  if (error.typeId() == QMetaType::QString) throw Exception(error.toString().toStdString());
}

void TTarqBrowserForm::ShowScriptError(const std::string& text) {
  MessageHook(static_cast<QWidget*>(this), text, windowTitle().toStdString(),
              kMbOk | kMbIconError);
}

void TTarqBrowserForm::ShowScriptErrorLater(const QString& text) {
  // The box waits for its answer in a loop of its own, which neither the
  // renderer's answer nor the page's call must be held in.
  QPointer<TTarqBrowserForm> self(this);
  QTimer::singleShot(0, this, [self, text] {
    if (self) self->ShowScriptError(text.toStdString());
  });
}

void TTarqBrowserForm::RunPageProc(const QString& code) {
  QPointer<TTarqBrowserForm> self(this);
  webBrowser_->page()->runJavaScript(CatchingScript(code), [self](const QVariant& error) {
    if (self && error.typeId() == QMetaType::QString) self->ShowScriptErrorLater(error.toString());
  });
}

bool TTarqBrowserForm::RestorePlacement() {
  if (PlacementKey.empty()) return false;
  try {
    const TSettingsStore store = TSettingsStore::User();
    if (!store.KeyExists(PlacementKey)) return false;
    auto value = [&](const char* name, int fallback) {
      int number = 0;
      return ReadPlacementValue(store, PlacementKey, name, number) ? number : fallback;
    };
    const TScreenRect stored{value("Left", x()), value("Top", y()), value("Width", width()), value("Height", height())};
    PlaceRestoredWindow(this, stored, TStoredCorner::Frame);
    switch (value("State", 0)) {
      case 1: setWindowState(Qt::WindowMinimized); break;
      case 2: setWindowState(Qt::WindowMaximized); break;
      default: break;
    }
    return true;
  } catch (const std::exception&) {
    // A placement that cannot be read leaves the window where it is.
    return false;
  }
}

void TTarqBrowserForm::SavePlacement() {
  if (PlacementKey.empty()) return;
  try {
    TSettingsStore store = TSettingsStore::User();
    const int state = isMaximized() ? 2 : isMinimized() ? 1 : 0;
    if (state != 2) {
      store.WriteValue(PlacementKey, "Left", std::to_string(x()));
      store.WriteValue(PlacementKey, "Top", std::to_string(y()));
      store.WriteValue(PlacementKey, "Width", std::to_string(width()));
      store.WriteValue(PlacementKey, "Height", std::to_string(height()));
    }
    store.WriteValue(PlacementKey, "State", std::to_string(state));
  } catch (const std::exception&) {
    // The placement is a convenience: a store that cannot be written is
    // no reason to keep the window open.
  }
}

void TTarqBrowserForm::CloseWindow() {
  closeQueryDetached_ = true;
  Done = true;
  // The page waits in this call: its window closes after it returns.
  QTimer::singleShot(0, this, &QWidget::close);
}

void TTarqBrowserForm::closeEvent(QCloseEvent* event) {
  if (!closeQueryDetached_ && !CloseProc.isEmpty()) {
    RunPageProc(ProcCall(CloseProc));
    event->ignore();
    return;
  }
  SavePlacement();
  event->accept();
  emit Closed();
}

void TTarqBrowserForm::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Given as the window's activation gives it: the window that had the
  // focus keeps its focused control, and a cell's editor that opened this
  // window stays open.
  if (event->type() == QEvent::ActivationChange && isActiveWindow())
    webBrowser_->setFocus(Qt::ActiveWindowFocusReason);
  if (event->type() == QEvent::WindowStateChange && isMinimized() && !MinimizeProc.isEmpty()) {
    const QString proc = MinimizeProc;
    QPointer<TTarqBrowserForm> self(this);
    QTimer::singleShot(100, this, [self, proc] {
      if (self && self->isMinimized()) self->RunPageProc(ProcCall(proc));
    });
  }
}

QString OpenBrowser(const QString& url, const QString& data, int flags, TWebBrowserEx* opener,
                    int timeoutMs, const QRect& near) {
  auto* form = new TTarqBrowserForm();
  if (flags & kOpenVisible) ResizeForPage(form);
  bool placed = false;
  if ((flags & kOpenRememberPlacement) && (flags & kOpenVisible)) {
    form->PlacementKey = BrowserPlacementKey(url);
    placed = form->RestorePlacement();
  }
  // Placed again once shown, when the window has its frame.
  const bool nearControl = !placed && near.isValid() && (flags & kOpenVisible);
  if (nearControl)
    PlaceNear(form, near);
  else if (!placed)
    CenterOnScreen(form);
  if (flags & kOpenOnTop) form->setWindowFlag(Qt::WindowStaysOnTopHint);
  form->Done = false;
  form->DataString = data;
  form->Opener = opener;
  TrustAsOpener(form, opener);
  form->WebBrowser()->Navigate(QUrl::fromUserInput(url));
  if (!(flags & kOpenWait)) {
    form->setAttribute(Qt::WA_DeleteOnClose);
    if (flags & kOpenVisible) form->show();
    if (nearControl) PlaceNear(form, near);
    return {};
  }
  std::unique_ptr<TTarqBrowserForm> owner(form);
  QEventLoop loop;
  QObject::connect(form, &TTarqBrowserForm::Closed, &loop, &QEventLoop::quit);
  QObject::connect(form->WebBrowser()->page(), &QWebEnginePage::renderProcessTerminated, &loop,
                   &QEventLoop::quit);
  if (flags & kOpenVisible) {
    form->setWindowModality(Qt::ApplicationModal);
    // A shown window that is waited for is a pick, which Escape gives up
    // as it does a dialog: the window closes as its close button closes it.
    CloseOnEscape(form);
    form->show();
    if (nearControl) PlaceNear(form, near);
  } else {
    QObject::connect(form->WebBrowser()->page(), &QWebEnginePage::loadFinished, &loop,
                     [&loop](bool ok) {
                       if (!ok) loop.quit();
                     });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  }
  if (!form->Done) loop.exec();
  return form->DataString;
}

namespace {

// The end of one modal dialog: its result once, then the window goes. Every
// way a dialog can end comes here, so that the code waiting for it always
// hears.
class TDialogEnd : public QObject {
 public:
  TDialogEnd(TTarqBrowserForm* form, TPendingResult* pending)
      : QObject(form), form_(form), pending_(pending) {}

  // Reads the page's window.returnValue (0 when it set none, or when the
  // page cannot answer) and ends with it.
  void WithReturnValue() {
    form_->hide();
    if (!came_) {
      Finish(0);
      return;
    }
    QPointer<TDialogEnd> self(this);
    // A page that ran but hangs now answers nothing: the dialog still ends.
    QTimer::singleShot(kDialogAnswerTimeoutMs, this, [self] {
      if (self) self->Finish(0);
    });
    form_->WebBrowser()->page()->runJavaScript(
        "JSON.stringify(window.returnValue)", [self](const QVariant& json) {
          if (!self) return;
          QVariant result = 0;
          if (json.isValid() && !json.isNull()) {
            const QJsonDocument document =
                QJsonDocument::fromJson(("[" + json.toString() + "]").toUtf8());
            if (document.isArray() && !document.array().isEmpty())
              result = document.array().first().toVariant();
          }
          self->Finish(result);
        });
  }
  // Ends with 0 and tells the user why, once the engine's event that told
  // of the failure has returned: the box waits in a loop of its own.
  void Fail(const QString& text) {
    if (finished_) return;
    form_->hide();
    Finish(0);
    const std::string caption = form_->windowTitle().toStdString();
    QTimer::singleShot(0, QCoreApplication::instance(), [text, caption] {
      MessageHook(nullptr, text.toStdString(), caption, kMbOk | kMbIconError);
    });
  }
  void Finish(const QVariant& value) {
    if (finished_) return;
    finished_ = true;
    if (pending_ && !pending_->Done()) pending_->Finish({true, value, {}});
    form_->deleteLater();
  }
  // The dialog's page is there: it loaded, or it called the program (its
  // renderer runs).
  void PageCame() { came_ = true; }
  bool HasPage() const { return came_; }
  // The window went before the dialog ended (the program is closing): the
  // code waiting for it goes on.
  ~TDialogEnd() override {
    if (!finished_ && pending_ && !pending_->Done()) pending_->Finish({true, 0, {}});
  }

 private:
  TTarqBrowserForm* form_;
  QPointer<TPendingResult> pending_;
  bool came_ = false;
  bool finished_ = false;
};

}  // namespace

TPendingResult* StartModalBrowserDialog(const QString& url, const QVariant& arguments,
                                        const QString& features, TWebBrowserEx* opener,
                                        int startTimeoutMs) {
  QWebEngineProfile* profile = DialogProfile(opener);
  auto* form = new TTarqBrowserForm(profile);
  HoldProfile(form, profile);
  form->menuBar()->hide();
  form->IsDialog = true;
  form->Opener = opener;
  TrustAsOpener(form, opener);
  form->DialogArguments = arguments;
  AddScript(form->WebBrowser()->page(), "tarq-dialog-arguments",
            "window.dialogArguments=" + ToJsonText(arguments) + ";");

  const QString openerUrl = opener != nullptr ? opener->url().toString() : QString();
  const TDialogFeatures parsed = ParseDialogFeatures(features, ScreenSize());
  QSize size = form->size();
  if (parsed.Width) size.setWidth(*parsed.Width);
  if (parsed.Height) size.setHeight(*parsed.Height);
  form->resize(size);
  if (parsed.Center)
    CenterOnScreen(form);
  else
    form->move(parsed.Left.value_or(form->x()), parsed.Top.value_or(form->y()));
  form->ScrollAllowed = parsed.Scroll;
  form->ResizeForbidden = !parsed.Resizable;
  if (form->ResizeForbidden) form->setFixedSize(size);
  form->statusBar()->setVisible(parsed.Status);

  auto* pending = new TPendingResult();
  auto* end = new TDialogEnd(form, pending);
  TWebBrowserEx* web = form->WebBrowser();
  const QString address = ResolveDialogUrl(url, openerUrl);
  QObject::connect(form, &TTarqBrowserForm::Closed, end, &TDialogEnd::WithReturnValue);
  // Until the page has come, a load that fails shows no error page: the
  // dialog ends on the failure and says it, and the engine tells of it
  // without starting a renderer first, which on a busy machine may take
  // longer than the dialog is given.
  QWebEngineSettings* settings = web->page()->settings();
  settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
  auto came = [end, settings] {
    end->PageCame();
    settings->resetAttribute(QWebEngineSettings::ErrorPageEnabled);
  };
  // A call of the page shows that it is there before its load ends.
  QObject::connect(web, &TWebBrowserEx::BridgeCalled, end, came);
  // The engine tells that loading stopped without the page however it
  // came to nothing: an error, an answer of no document, a load given up.
  // Once the page has come, a link of it that fails is the page's business.
  QObject::connect(web->page(), &QWebEnginePage::loadingChanged, end,
                   [end, came](const QWebEngineLoadingInfo& info) {
                     if (end->HasPage() || info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
                       return;
                     if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus && !info.isErrorPage()) {
                       came();
                       return;
                     }
                     end->Fail(QString("Страница диалога %1 не загружена: %2")
                                   .arg(info.url().toDisplayString(), info.errorString()));
                   });
  QObject::connect(web->page(), &QWebEnginePage::renderProcessTerminated, end,
                   [end](QWebEnginePage::RenderProcessTerminationStatus status) {
                     if (status == QWebEnginePage::NormalTerminationStatus)
                       end->Finish(0);
                     else
                       end->Fail("Процесс страницы диалога завершился аварийно, диалог закрыт.");
                   });
  QTimer::singleShot(startTimeoutMs, end, [end] {
    if (!end->HasPage())
      end->Fail("Страница диалога не открылась: процесс показа страниц не запустился.");
  });
  CloseOnEscape(form);
  web->Navigate(QUrl::fromUserInput(address));
  form->setWindowModality(Qt::ApplicationModal);
  form->show();
  return pending;
}

QVariant ShowModalBrowserDialog(const QString& url, const QVariant& arguments,
                                const QString& features, TWebBrowserEx* opener) {
  std::unique_ptr<TPendingResult> pending(
      StartModalBrowserDialog(url, arguments, features, opener));
  if (!pending->Done()) {
    QEventLoop loop;
    QObject::connect(pending.get(), &TPendingResult::Finished, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return pending->Result().Value;
}

}  // namespace tarq
