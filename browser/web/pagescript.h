// TTarqBrowser: the object the pages of a browser window reach as
// window.external. Through it a page creates the system's other automation
// objects and plug-in objects, builds menus and popup items in its window,
// runs scripts, opens further windows and modal dialogs, and exchanges a
// data string with the code that opened the window.
#pragma once

#include <QAction>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <optional>

#include "browser/autoobject.h"

class QMenu;
class QMenuBar;

namespace tarq {

class TTarqBrowserForm;

// A menu item a page added: besides the usual action, the URL to open and
// the script to run when it is clicked.
class TTarqMenuItem : public QAction {
  Q_OBJECT

 public:
  using QAction::QAction;
  QString URL;
  QString Script;
  int Command = 0;
};

// A key in the platform's text form ("Ctrl+Ins", "Shift+F5") as a key
// sequence; VCL's key names are understood as well. Empty when unknown.
QKeySequence TextToShortCut(const QString& text);

// Another page's window, as far as it can be reached from a page: its name
// and address, and scripts queued into it. Its page runs in a renderer of its
// own, so no live object of it can cross.
class TPageWindowProxy : public TDispatchObject {
  Q_OBJECT

 public:
  TPageWindowProxy(TTarqBrowserForm* window, QObject* parent = nullptr);
  TAutoCallResult Dispatch(std::string_view name, TInvokeKind kind,
                           const QVariantList& args) override;
  int MemberKinds(std::string_view name) const override;

 private:
  QPointer<TTarqBrowserForm> window_;
};

class TTarqBrowser : public TAutoObject {
  Q_OBJECT
  Q_PROPERTY(int isTarqBrowser READ isTarqBrowser)
  Q_PROPERTY(QVariant opener READ opener)
  Q_PROPERTY(int generator READ generator)
  Q_PROPERTY(QString dataString READ dataString WRITE setDataString)

 public:
  explicit TTarqBrowser(TTarqBrowserForm* window);

  Q_INVOKABLE QVariant createObject(const QString& aClassName);
  Q_INVOKABLE void print(int aOrientation, int aLeftMargin, int aTopMargin, int aRightMargin,
                         int aBottomMargin, const QString& aHeader, const QString& aFooter);
  Q_INVOKABLE void saveText(const QString& AFileName, const QString& AText);
  Q_INVOKABLE void clearMenu(const QString& aCategory);
  Q_INVOKABLE int AddMenuItem(int AId, const QString& aCategory, const QString& ACaption,
                              const QString& AURL, const QString& aScript, bool AEnabled,
                              bool aVisible, const QString& aShortCut, const QString& aIcon);
  Q_INVOKABLE void closeBrowser(int aDelay);
  Q_INVOKABLE void restartBrowser(int aDelay);
  int isTarqBrowser() const { return 1; }
  Q_INVOKABLE void setPopUpProc(const QString& AProcName);
  Q_INVOKABLE void clearPopUpItems();
  Q_INVOKABLE void addPopUpItem(const QString& ACaption);
  Q_INVOKABLE QString getClipboardText();
  Q_INVOKABLE QVariant findWindow(const QString& AName);
  Q_INVOKABLE void executeScript(const QString& aScript, const QString& ALanguage);
  Q_INVOKABLE void checkNewVersions(const QString& ACurrentVersion, const QString& ACurrentDate,
                                    const QString& AVersionsURL, const QString& ADownloadURL,
                                    const QString& ALocalName, int ATestNow);
  Q_INVOKABLE void preview();
  Q_INVOKABLE void processMessages();
  Q_INVOKABLE bool restoreWindow(bool ARestore);
  Q_INVOKABLE void setMinimizeProc(const QString& AProc);
  Q_INVOKABLE void setCloseProc(const QString& AProc);
  Q_INVOKABLE void fixDrawingBug();
  Q_INVOKABLE QString selectFile(const QString& ACaption, const QString& AMasks,
                                 const QString& ADefault, bool ASaveDlg);
  QVariant opener();
  Q_INVOKABLE void run(const QString& AURL, bool AHidden);
  int generator();
  QString dataString() const;
  void setDataString(const QString& value);
  Q_INVOKABLE void closeWindow();
  Q_INVOKABLE bool canClose();
  Q_INVOKABLE void openHidden(const QString& AURL, const QString& AData);
  Q_INVOKABLE QVariant showModalDialog(const QString& AURL, const QVariant& AParams,
                                       const QString& AArgs);

  // How restartBrowser starts the program again once its main window has
  // closed. Tests put their own in place.
  std::function<void()> Restart;

 private:
  void MenuClick(TTarqMenuItem* item);
  void ArmTimer(int delay, bool restart);
  // Runs work on the window once the page's call has returned.
  void AfterCall(void (TTarqBrowserForm::*work)());

  QPointer<TTarqBrowserForm> window_;
  QTimer timer_;
  bool restart_ = false;
};

// The program's main window as pages reach it: closeBrowser and
// restartBrowser close it, and canClose asks mayClose whether it could close,
// without closing anything. The program registers it when the window is made
// and unregisters it (null) before the window goes; while none is
// registered, those members close nothing and canClose answers true.
void SetBrowserMainWindow(QWidget* window, std::function<bool()> mayClose);

// The process-wide counter behind generator.
int NextGeneratorValue();

// The bytes of a menu item's icon: a local file when the text holds neither
// "://" nor "::", else the address fetched. Nothing when there is no such
// file (or the path names no regular file) or the address gives no stream;
// a failing server, and an icon longer than maxBytes, raise.
inline constexpr int64_t kMaxMenuIconBytes = 1 << 20;
std::optional<QByteArray> LoadMenuIcon(const QString& icon, int64_t maxBytes = kMaxMenuIconBytes);

}  // namespace tarq
