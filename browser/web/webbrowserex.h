// TWebBrowserEx: the browser control of the system's windows, a
// QWebEngineView whose page hands the system's own pages their external
// object through the script bridge, asks the host about message boxes,
// context menus and Ctrl keys, and keeps the text size and zoom the menus
// set. Which pages are the system's own is the security manager's answer,
// asked for the document that makes each call; and since the engine puts
// every local file in one origin, no page is answered while a local file
// from elsewhere could script it (in its window, or in a window opened from
// it or that opened it).
//
// PrepareWebEngine must run before the application object is made.
#pragma once

#include <QPointer>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <functional>
#include <memory>
#include <optional>

#include "browser/dispatchobject.h"
#include "browser/web/scriptbridge.h"
#include "browser/web/securitymanager.h"

namespace tarq {

// Registers the system's scheme, turns Chromium's sandbox off when the
// program runs as root, the one case in which Chromium cannot start it (and
// without the sandbox, its zygote), and keeps the renderers of pages not
// shown at the priority of those shown.
void PrepareWebEngine();
// The engine's command line as PrepareWebEngine makes it from the one given
// (QTWEBENGINE_CHROMIUM_FLAGS), for a program run by root or not.
QByteArray WebEngineFlags(QByteArray given, bool root);

enum class TReadyState { Uninitialized = 0, Loading = 1, Loaded = 2, Interactive = 3, Complete = 4 };

// The kind of box a page asks for.
enum class TPageMessage { Alert, Confirm, Prompt };

class TWebBrowserEx;

class TWebPageEx : public QWebEnginePage {
  Q_OBJECT

 public:
  TWebPageEx(TWebBrowserEx* browser, QWebEngineProfile* profile);

 protected:
  void javaScriptAlert(const QUrl& origin, const QString& text) override;
  bool javaScriptConfirm(const QUrl& origin, const QString& text) override;
  bool javaScriptPrompt(const QUrl& origin, const QString& text, const QString& value,
                        QString* result) override;
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

 private:
  TWebBrowserEx* browser_;
};

class TWebBrowserEx : public QWebEngineView {
  Q_OBJECT

 public:
  // The profile is the default one unless given; it must outlive the view.
  explicit TWebBrowserEx(QWidget* parent = nullptr, QWebEngineProfile* profile = nullptr);
  ~TWebBrowserEx() override;

  // A box the page asks for: the text, and for a prompt its default value.
  // An answer (IDOK 1 or IDYES 6 accept, any other declines; for a prompt,
  // the text in value) means handled; nullopt leaves the box to the control.
  std::function<std::optional<int>(TPageMessage kind, const QString& text, QString& value)>
      OnShowMessage;
  // True when the host showed its own menu at that point.
  std::function<bool(const QPoint& at)> OnShowContextMenu;
  // The page's external object; none without a handler.
  std::function<TDispatchObject*()> OnGetExternal;
  // A key pressed with Ctrl held; true consumes it.
  std::function<bool(int key)> OnCtrlKey;
  // The page's own window asked to close, move or resize (window.close,
  // moveTo, moveBy, resizeTo, resizeBy, with their arguments). Chromium
  // honours these only for windows a script opened, so the window's script
  // hands them here through window.__tarqWindow(op, args), which the bridge
  // defines; only the system's own pages are heard.
  std::function<void(const QString& op, const QVariantList& args)> OnWindowRequest;
  // The page asked for a new window: the control that is to show it (of the
  // same profile), or null to refuse. Asked only for the system's own pages
  // and for a window the user's action asked for.
  std::function<TWebBrowserEx*()> OnNewWindow;

  TUserInterfaceOptions UserInterfaceOptions() const { return options_; }
  void SetUserInterfaceOptions(const TUserInterfaceOptions& options);
  uint32_t HostFlags() const { return hostFlags_; }
  TSecurityManager& SecurityManager() { return security_; }
  TScriptBridge& Bridge() { return *bridge_; }

  // A "javascript:" or "jscript:" address runs its script in the current
  // page, which stays; any other is loaded.
  void Navigate(const QUrl& url);
  TReadyState ReadyState() const { return readyState_; }
  // Processes events until the page is complete or timeoutMs have passed;
  // true when it completed.
  bool WaitForReady(int timeoutMs);
  // Runs a script in the current document and waits for its value, at most
  // timeoutMs; ok tells whether it came. Never from a member a page of this
  // control has called: that page waits for the member.
  QVariant EvaluateScript(const QString& script, int timeoutMs = 5000, bool* ok = nullptr);
  // The current document as HTML (empty without one).
  QString DocumentHtml(int timeoutMs = 5000);

  void Copy();
  void Paste();
  void SelectAll();
  // 0 (smallest) to 4 (largest), 2 the normal size; out-of-range sizes are
  // clamped.
  void SetTextSize(int size);
  int GetTextSize() const { return textSize_; }
  // The document body's zoom in percent, as its style holds it now (100
  // when it holds none); GetZoom waits for the page's answer, so never from
  // a member a page of this control has called.
  void SetZoom(int percent);
  int GetZoom();

 signals:
  void ReadyStateChanged(TReadyState state);
  // A script of the page called the bridge (answered or refused): its
  // renderer runs.
  void BridgeCalled();

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  friend class TWebPageEx;
  struct TWindowGroup;

  // A request of the bridge's script, judged by the document that sends it
  // (the address it gives, under the view's key) and by the origin Chromium
  // gives for the frame. A refusal is an empty answer, which the program's
  // log says.
  QString AnswerBridgeCall(const QUrl& origin, const QString& envelope);
  void RefuseBridgeCall(const QUrl& origin, const QUrl& document, const char* why);
  // The bridge's script of a new document tells of it before any script of
  // the document runs: in the main frame (top) or in a frame of it.
  void DocumentCreated(const QUrl& document, const QUrl& origin, bool top);
  // A document that can script the system's pages has come to a window of
  // the group: no page of the group is answered until it is gone.
  void Shut(const QUrl& document);
  bool GroupShutBeyondThis() const;
  void JoinGroupOf(TWebBrowserEx* opener);
  void NewWindowRequested(QWebEngineNewWindowRequest& request);
  // One line of the refusals the log takes from this view.
  void LogRefusal(const std::string& line);
  // The engine is to load url in the page's main frame or in a frame of it.
  void NavigationAccepted(const QUrl& url, bool mainFrame);
  // The page's main frame is to show a new document.
  void NewDocument();
  void SetReadyState(TReadyState state);

  // Signs the bridge's requests; known to the view and its script only.
  const QString bridgeKey_;
  TSecurityManager security_;
  TUserInterfaceOptions options_;
  uint32_t hostFlags_ = 0;
  TScriptBridge* bridge_;
  TReadyState readyState_ = TReadyState::Uninitialized;
  // The views whose pages can reach each other: a window and those its
  // pages opened, and so on.
  std::shared_ptr<TWindowGroup> group_;
  // Since this view's main document came, a document that is not the
  // system's own could script its pages (in the view or in its group): the
  // bridge answers none of them.
  bool shut_ = false;
  // Since the main frame's last navigation, a frame of the view was to load
  // a local file from elsewhere: the main document's own word, which may
  // come after that, does not open the view again.
  bool foreignLoaded_ = false;
  // The main document, as its bridge script told it.
  QUrl mainDocument_;
  int refusalsLogged_ = 0;
  int textSize_ = 2;
  QPointer<QWidget> filtered_;
};

}  // namespace tarq
