#include "browser/web/webbrowserex.h"

#include <QChildEvent>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlScheme>
#include <cmath>
#include <unistd.h>

#include "runtime/messagehook.h"
#include "runtime/runtimelog.h"

namespace tarq {

namespace {

// The answer to a request that gives nothing back.
constexpr char kDone[] = R"({"ok":true,"v":null})";

// The zoom each text size stands for.
constexpr double kTextSizeZoom[] = {0.7, 0.85, 1.0, 1.15, 1.3};

// 128 random bits from the system's source, as hex.
QString NewBridgeKey() {
  quint32 words[4];
  QRandomGenerator::system()->fillRange(words);
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
}

}  // namespace

struct TWebBrowserEx::TWindowGroup {
  std::vector<TWebBrowserEx*> Views;
};

void PrepareWebEngine() {
  QWebEngineUrlScheme scheme(kTarqScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                  QWebEngineUrlScheme::LocalAccessAllowed);
  QWebEngineUrlScheme::registerScheme(scheme);
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
          WebEngineFlags(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), geteuid() == 0));
}

QByteArray WebEngineFlags(QByteArray flags, bool root) {
  auto add = [&flags](const char* flag) {
    if (!flags.contains(flag)) flags += flags.isEmpty() ? QByteArray(flag) : " " + QByteArray(flag);
  };
  if (root) add("--no-sandbox");
  // Without the sandbox the zygote has nothing to set up, and it is the one
  // process that starts every renderer and also waits for each ended one:
  // where ending a process costs the system much (a busy machine whose
  // process table others read often), new renderers queued behind the ended
  // ones, and a modal dialog's page, which has a renderer of its own, took
  // minutes to come. Chromium starts each renderer itself instead.
  if (flags.contains("--no-sandbox")) add("--no-zygote");
  // Chromium lowers the priority of the renderer of a page that is not
  // shown: a hidden window's page, a dialog's page before its window shows.
  // The program's hidden pages do work someone waits for, and on a busy
  // machine such a renderer took a minute and more to start.
  add("--disable-renderer-backgrounding");
  return flags;
}

TWebPageEx::TWebPageEx(TWebBrowserEx* browser, QWebEngineProfile* profile)
    : QWebEnginePage(profile, browser), browser_(browser) {
  connect(this, &QWebEnginePage::newWindowRequested, this,
          [this](QWebEngineNewWindowRequest& request) { browser_->NewWindowRequested(request); });
}

void TWebPageEx::javaScriptAlert(const QUrl& origin, const QString& text) {
  QString value;
  if (browser_->OnShowMessage && browser_->OnShowMessage(TPageMessage::Alert, text, value)) return;
  QWebEnginePage::javaScriptAlert(origin, text);
}

bool TWebPageEx::javaScriptConfirm(const QUrl& origin, const QString& text) {
  QString value;
  if (browser_->OnShowMessage) {
    if (const std::optional<int> answer = browser_->OnShowMessage(TPageMessage::Confirm, text, value))
      return *answer == kIdOk || *answer == kIdYes;
  }
  return QWebEnginePage::javaScriptConfirm(origin, text);
}

bool TWebPageEx::javaScriptPrompt(const QUrl& origin, const QString& text, const QString& value,
                                  QString* result) {
  if (text == TScriptBridge::Marker()) {
    *result = browser_->AnswerBridgeCall(origin, value);
    return true;
  }
  if (browser_->OnShowMessage) {
    QString answer = value;
    if (const std::optional<int> handled =
            browser_->OnShowMessage(TPageMessage::Prompt, text, answer)) {
      if (*handled != kIdOk && *handled != kIdYes) return false;
      *result = answer;
      return true;
    }
  }
  return QWebEnginePage::javaScriptPrompt(origin, text, value, result);
}

bool TWebPageEx::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  const bool accepted = QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
  // Told as the engine decides, not when the load's start is heard: the
  // new document may call before that.
  if (accepted) browser_->NavigationAccepted(url, isMainFrame);
  return accepted;
}

TWebBrowserEx::TWebBrowserEx(QWidget* parent, QWebEngineProfile* profile)
    : QWebEngineView(parent), bridgeKey_(NewBridgeKey()), group_(std::make_shared<TWindowGroup>()) {
  group_->Views.push_back(this);
  auto* page = new TWebPageEx(this, profile != nullptr ? profile : QWebEngineProfile::defaultProfile());
  setPage(page);
  bridge_ = new TScriptBridge(
      [this](const QString& script) { this->page()->runJavaScript(script); }, this);

  QWebEngineScript shim;
  shim.setName("tarq-external");
  shim.setSourceCode(TScriptBridge::Shim(bridgeKey_));
  shim.setInjectionPoint(QWebEngineScript::DocumentCreation);
  shim.setWorldId(QWebEngineScript::MainWorld);
  shim.setRunsOnSubFrames(true);
  page->scripts().insert(shim);

  connect(page, &QWebEnginePage::loadStarted, this, [this] { SetReadyState(TReadyState::Loading); });
  connect(page, &QWebEnginePage::loadFinished, this, [this](bool) {
    SetReadyState(TReadyState::Complete);
    if (textSize_ != 2) this->page()->setZoomFactor(kTextSizeZoom[textSize_]);
  });
}

TWebBrowserEx::~TWebBrowserEx() {
  std::erase(group_->Views, this);
  bridge_->SetRoot(nullptr);
  bridge_->Reset();
}

void TWebBrowserEx::SetUserInterfaceOptions(const TUserInterfaceOptions& options) {
  options_ = options;
  hostFlags_ = tarq::HostFlags(options);
}

QString TWebBrowserEx::AnswerBridgeCall(const QUrl& origin, const QString& envelope) {
  emit BridgeCalled();
  // A refusal is an empty answer: the page's script tells it from the
  // engine's null, which comes when the engine passed nothing on.
  const QString refused;
  // key, the calling document's address and the request, a line apiece.
  const qsizetype keyEnd = envelope.indexOf('\n');
  const qsizetype addressEnd = keyEnd < 0 ? -1 : envelope.indexOf('\n', keyEnd + 1);
  const QUrl document = addressEnd < 0 ? QUrl() : QUrl(envelope.mid(keyEnd + 1, addressEnd - keyEnd - 1));
  if (addressEnd < 0 || QStringView(envelope).left(keyEnd) != bridgeKey_) {
    RefuseBridgeCall(origin, document, "запрос не от сценария программы");
    return refused;
  }
  const QString request = envelope.mid(addressEnd + 1);
  const QJsonObject parsed = QJsonDocument::fromJson(request.toUtf8()).object();
  const QString op = parsed["op"].toString();
  if (op == QLatin1String("document")) {
    DocumentCreated(document, origin, parsed["top"].toBool());
    return QString::fromLatin1(kDone);
  }
  // Any script that can reach this document may be the one calling: said
  // once, as the view shut.
  if (shut_) return refused;
  if (!security_.IsTrustedCaller(document, origin)) {
    RefuseBridgeCall(origin, document, "страница не из папок программы");
    return refused;
  }
  if (op == QLatin1String("window")) {
    if (OnWindowRequest)
      OnWindowRequest(parsed["name"].toString(), parsed["args"].toArray().toVariantList());
    return QString::fromLatin1(kDone);
  }
  // The object may have been given after the page's load began.
  if (bridge_->Root() == nullptr && OnGetExternal) bridge_->SetRoot(OnGetExternal());
  return bridge_->Handle(request);
}

void TWebBrowserEx::RefuseBridgeCall(const QUrl& origin, const QUrl& document, const char* why) {
  LogRefusal("Отклонено обращение страницы к программе (" + std::string(why) + "): заявлен адрес " +
             LoggedAddress(document.toString()).toStdString() + ", источник " +
             LoggedAddress(origin.toString()).toStdString());
}

void TWebBrowserEx::LogRefusal(const std::string& line) {
  if (refusalsLogged_ > kLoggedRefusals) return;
  if (refusalsLogged_++ < kLoggedRefusals)
    LogRuntimeEvent(line);
  else
    LogRuntimeEvent("Дальнейшие отклоненные обращения страниц этого окна не записываются.");
}

void TWebBrowserEx::DocumentCreated(const QUrl& document, const QUrl& origin, bool top) {
  if (top) {
    mainDocument_ = document;
    // The documents of the main one before went with it; what may still
    // reach this view's pages lives in the other windows of its group.
    shut_ = foreignLoaded_ || GroupShutBeyondThis();
  }
  if (security_.CanScriptTrusted(document, origin)) Shut(document);
}

bool TWebBrowserEx::GroupShutBeyondThis() const {
  return std::any_of(group_->Views.begin(), group_->Views.end(),
                     [this](const TWebBrowserEx* view) { return view != this && view->shut_; });
}

void TWebBrowserEx::Shut(const QUrl& document) {
  bool changed = false;
  for (TWebBrowserEx* view : group_->Views) {
    changed = changed || !view->shut_;
    view->shut_ = true;
  }
  // Said once as the group shuts, whatever number of refused calls the log
  // took before: it names what is the matter with the window.
  if (changed)
    LogRuntimeEvent("Отклоняются обращения к программе страниц окна, рядом с которыми открыта страница "
                    "не из папок программы: заявлен адрес " +
                    LoggedAddress(document.toString()).toStdString());
}

void TWebBrowserEx::JoinGroupOf(TWebBrowserEx* opener) {
  std::erase(group_->Views, this);
  group_ = opener->group_;
  group_->Views.push_back(this);
  shut_ = GroupShutBeyondThis();
}

void TWebBrowserEx::NewWindowRequested(QWebEngineNewWindowRequest& request) {
  // A page that is not the system's own opens windows only as its user asks.
  if (!request.isUserInitiated() && (shut_ || !security_.IsTrusted(mainDocument_))) {
    LogRefusal("Отклонено окно, которое страница открывала без действия пользователя: адрес " +
               LoggedAddress(mainDocument_.toString()).toStdString() + ", запрошен " +
               LoggedAddress(request.requestedUrl().toString()).toStdString());
    return;
  }
  TWebBrowserEx* view = OnNewWindow ? OnNewWindow() : nullptr;
  if (view == nullptr) return;
  view->JoinGroupOf(this);
  // Its page may come before the new window's bridge script is in place:
  // the window's address says what it is to show.
  const QUrl address = request.requestedUrl();
  if (security_.CanScriptTrusted(address, address)) view->Shut(address);
  request.openIn(view->page());
}

void TWebBrowserEx::NavigationAccepted(const QUrl& url, bool mainFrame) {
  if (mainFrame) {
    NewDocument();
    foreignLoaded_ = false;
  }
  // A local file from elsewhere shuts the group as the engine decides to
  // load it, in any frame: a document of some kinds (SVG, XHTML) runs its
  // own scripts before the bridge's script in it tells of it.
  if (url.isLocalFile() && security_.CanScriptTrusted(url, url)) {
    foreignLoaded_ = true;
    Shut(url);
  }
}

void TWebBrowserEx::NewDocument() {
  // The objects of the old document go with it.
  bridge_->Reset();
  bridge_->SetRoot(OnGetExternal ? OnGetExternal() : nullptr);
}

void TWebBrowserEx::SetReadyState(TReadyState state) {
  readyState_ = state;
  emit ReadyStateChanged(state);
}

void TWebBrowserEx::Navigate(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  if (scheme == "javascript" || scheme == "jscript") {
    // No document comes of it: the ready state stays, so that scripts run
    // later do not wait for one.
    const QString encoded = url.toString(QUrl::FullyEncoded);
    page()->runJavaScript(
        QUrl::fromPercentEncoding(encoded.mid(encoded.indexOf(':') + 1).toUtf8()));
    return;
  }
  SetReadyState(TReadyState::Loading);
  load(url);
}

bool TWebBrowserEx::WaitForReady(int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (readyState_ != TReadyState::Complete && timer.elapsed() < timeoutMs) {
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    connect(this, &TWebBrowserEx::ReadyStateChanged, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return readyState_ == TReadyState::Complete;
}

QVariant TWebBrowserEx::EvaluateScript(const QString& script, int timeoutMs, bool* ok) {
  QEventLoop loop;
  auto done = std::make_shared<bool>(false);
  auto value = std::make_shared<QVariant>();
  QPointer<QEventLoop> guard(&loop);
  page()->runJavaScript(script, [done, value, guard](const QVariant& result) {
    *done = true;
    *value = result;
    if (guard) guard->quit();
  });
  if (!*done) {
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
  }
  if (ok != nullptr) *ok = *done;
  return *value;
}

QString TWebBrowserEx::DocumentHtml(int timeoutMs) {
  return EvaluateScript(
             "document.documentElement ? document.documentElement.outerHTML : ''", timeoutMs)
      .toString();
}

void TWebBrowserEx::Copy() { triggerPageAction(QWebEnginePage::Copy); }
void TWebBrowserEx::Paste() { triggerPageAction(QWebEnginePage::Paste); }
void TWebBrowserEx::SelectAll() { triggerPageAction(QWebEnginePage::SelectAll); }

void TWebBrowserEx::SetTextSize(int size) {
  textSize_ = std::clamp(size, 0, 4);
  page()->setZoomFactor(kTextSizeZoom[textSize_]);
}

int TWebBrowserEx::GetZoom() {
  // The page may have set its own zoom since: the body's style tells.
  bool ok = false;
  const double value =
      EvaluateScript("document.body ? String(document.body.style.zoom) : ''").toString().toDouble(&ok);
  return ok ? static_cast<int>(std::lround(value * 100)) : 100;
}

void TWebBrowserEx::SetZoom(int percent) {
  page()->runJavaScript(
      QString("if (document.body) document.body.style.zoom = %1;").arg(percent / 100.0));
}

void TWebBrowserEx::contextMenuEvent(QContextMenuEvent* event) {
  if (OnShowContextMenu && OnShowContextMenu(event->globalPos())) {
    event->accept();
    return;
  }
  QWebEngineView::contextMenuEvent(event);
}

// Keys go to the view's render widget, which appears as a child once the
// page is shown.
bool TWebBrowserEx::event(QEvent* event) {
  if (event->type() == QEvent::ChildPolished && focusProxy() != nullptr &&
      focusProxy() != filtered_) {
    filtered_ = focusProxy();
    filtered_->installEventFilter(this);
  }
  return QWebEngineView::event(event);
}

bool TWebBrowserEx::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && OnCtrlKey) {
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->modifiers() & Qt::ControlModifier) && OnCtrlKey(key->key())) return true;
  }
  return QWebEngineView::eventFilter(watched, event);
}

}  // namespace tarq
