// TTarqBrowserForm: the system's browser window, one browser control and one
// page-script object (window.external of its pages), with its menu, its
// remembered placement per page URL, and the two ways of opening one:
// OpenBrowser (optionally waiting for the page to close the window and
// reading back its data string) and ShowModalBrowserDialog (a modal dialog
// whose page gets dialogArguments and gives back returnValue).
//
// A dialog opened from a page runs while its opener's renderer is blocked in
// the bridge call, so the dialog's page gets a profile apart from its
// opener's: Chromium never shares a renderer between profiles, and the two
// cannot deadlock.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "browser/web/pageprinting.h"
#include "browser/web/webbrowserex.h"

class QActionGroup;
class QPrinter;
class QWebEngineProfile;

namespace tarq {

class TTarqBrowser;

// OpenBrowser's flags.
enum TOpenBrowserFlag : int {
  kOpenWait = 1,
  kOpenVisible = 2,
  kOpenOnTop = 4,
  kOpenRememberPlacement = 8,
};

constexpr char kBrowserPlacementKey[] = "Software\\MorVanel\\TarqBrowser\\";

// The settings-store key of a page's window placement.
std::string BrowserPlacementKey(const QString& url);

// Where a window of size opens for the control at near on a screen whose
// free area is area: below the control, left-aligned with it, as a
// drop-down list opens; above it when there is no room below; else on the
// side with more room, cut to that room but keeping a few rows of its page,
// and on the screen whatever it then covers.
QRect BrowserRectNear(const QSize& size, const QRect& near, const QRect& area);

// A dialog size: "<n>px" is n (520 when not a number), "<n>%" that share of
// extent (50 % when not a number), anything else a number (500 when not one).
int ParseDialogSize(const QString& text, int extent);

struct TDialogFeatures {
  std::optional<int> Width, Height, Left, Top;
  bool Center = true;
  bool Scroll = true;
  bool Resizable = false;
  bool Status = false;
};

// The third argument of ShowModalBrowserDialog: "name:value" items separated
// by ";", read up to the first empty item.
TDialogFeatures ParseDialogFeatures(const QString& features, const QSize& screen);

// A dialog's address against its opener's document: an address with a
// scheme stands as it is; any other is taken relative to the folder of the
// opener's address (up to its last "/" or "\").
QString ResolveDialogUrl(const QString& url, const QString& openerUrl);

class TTarqBrowserForm : public QMainWindow {
  Q_OBJECT

 public:
  // profile: the pages' profile (the default one when null); must outlive
  // the window.
  explicit TTarqBrowserForm(QWebEngineProfile* profile = nullptr, QWidget* parent = nullptr);
  ~TTarqBrowserForm() override;

  TWebBrowserEx* WebBrowser() const { return webBrowser_; }
  TTarqBrowser* PageObject() const { return pageObject_; }

  QString DataString;
  bool Done = false;
  bool IsDialog = false;
  QVariant DialogArguments;
  QPointer<TWebBrowserEx> Opener;
  QString PopUpProc;
  QString MinimizeProc;
  QString CloseProc;
  QStringList PopUpItems;
  std::string PlacementKey;
  bool ScrollAllowed = true;
  bool ResizeForbidden = false;
  // The page's window.name as of its last load.
  QString PageName;
  // What the next print of the page takes; the page's print call sets it.
  TPagePrintSettings PrintSettings;

  // Runs code in the page; "BGSCRIPT" (any case) queues it without waiting,
  // anything else waits for the page to complete and for the script.
  // Raises Exception when the script cannot run.
  void RunScript(const QString& code, const QString& language);
  // What a page's script raised while it ran from an event of the window (a
  // menu item, a timer, the page's own procedures, a callback of one of its
  // objects): shown through the message hook, captioned after the window;
  // the program goes on.
  void ShowScriptError(const std::string& text);
  // Runs a procedure the page set (its close, minimize or popup procedure)
  // without waiting; what it raises is shown as ShowScriptError shows it.
  void RunPageProc(const QString& code);
  // Whether a saved placement was applied.
  bool RestorePlacement();
  void SavePlacement();
  // Closes without asking the page's close procedure, saves the placement
  // and marks the window done.
  void CloseWindow();
  // Every browser window of the process, in creation order.
  static QList<TTarqBrowserForm*> Windows();

  // The printer pages go to: the default one, until set otherwise.
  QPrinter& Printer();
  // Shows the page setup filled with PrintSettings; true and the new
  // settings when the user confirms.
  bool PageSetup();
  // The page with PrintSettings on Printer(), without a print dialog; ends
  // with PrintFinished. A failure is told the user.
  void PrintPage();
  // The page as PrintPage would print it, in a preview dialog.
  void PrintPreview();

  // A page message, as the window answers it: texts about slow scripts are
  // answered No and texts about closing Yes, both without a box; any other
  // goes to the message hook captioned "*" + the window's caption + "*".
  int ShowPageMessage(TPageMessage kind, const QString& text);
  // The context menu at a point of the view (global coordinates): none on
  // the page's background; the control's own without a popup procedure;
  // else the page's popup items above the standard commands. True when the
  // window handled it.
  bool ShowContextMenu(const QPoint& at);

 signals:
  void Closed();
  void PrintFinished(bool ok);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void ShowScriptErrorLater(const QString& text);
  void BuildMenu();
  void DocumentComplete(bool ok);
  void WindowRequest(const QString& op, const QVariantList& args);
  TWebBrowserEx* OpenPageWindow();
  // The PDF of the page as the settings lay it out, handed to done (empty
  // when the renderer gave none).
  void RenderPdf(std::function<void(const QByteArray&)> done);

  TWebBrowserEx* webBrowser_;
  TTarqBrowser* pageObject_;
  QActionGroup* textSizes_ = nullptr;
  bool firstDocument_ = true;
  bool closeQueryDetached_ = false;
  std::unique_ptr<QPrinter> printer_;
};

constexpr int kOpenBrowserTimeoutMs = 120000;

// Opens url in a new window whose data string is data. With kOpenWait the
// call returns when the window is done, with its data string; a hidden
// waited window also ends when its page fails to load, its renderer ends,
// or timeoutMs pass (its page never closing it would wait for ever). A shown
// window without a remembered placement opens next to near (the control it
// was opened for, in screen coordinates), or at the screen's centre when
// near is empty. A shown waited window is modal, and Escape closes it.
QString OpenBrowser(const QString& url, const QString& data, int flags,
                    TWebBrowserEx* opener = nullptr, int timeoutMs = kOpenBrowserTimeoutMs,
                    const QRect& near = QRect());

// Shows url as a modal dialog; arguments become its window.dialogArguments.
// The result is its window.returnValue, or 0 when it set none.
// StartModalBrowserDialog returns at once (the caller owns the pending
// result, finished when the dialog closes): pages use it, since their
// renderer waits in the call while the dialog's page must run.
//
// A dialog always ends: by its page (window.close, a page's close call), the
// user's close or Escape, its page not coming (its load failing, stopped or
// answered with no document) or its renderer ending, and when its page has
// neither loaded nor called the program within startTimeoutMs; a failure is
// told the user. Its page gets a profile apart from its opener's
// (the opener's renderer waits in the call), shared by the program's
// dialogs opened from pages of that profile.
constexpr int kDialogStartTimeoutMs = 120000;
// How long a closed dialog's page has to give its return value.
constexpr int kDialogAnswerTimeoutMs = 10000;
TPendingResult* StartModalBrowserDialog(const QString& url, const QVariant& arguments,
                                        const QString& features, TWebBrowserEx* opener,
                                        int startTimeoutMs = kDialogStartTimeoutMs);
QVariant ShowModalBrowserDialog(const QString& url, const QVariant& arguments,
                                const QString& features, TWebBrowserEx* opener = nullptr);

}  // namespace tarq
