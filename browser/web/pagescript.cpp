/*
 * Provides the object a browser window's pages call as window.external, and the proxies through
 * which a page reaches other browser windows. TTarqBrowser holds its window and either changes its
 * fields directly or calls into it. Calls that need the page's renderer (printing, preview,
 * background scripts) are deferred until the page's own call returns. The window's menu bar is
 * built from page calls, and each item keeps its URL and script for MenuClick. A single-shot timer
 * closes the registered main window and may start the program again. File-level state shared by
 * all windows includes the main window with its may-close predicate, the menu command counter and
 * the generator counter.
 */
#include "browser/web/pagescript.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFileDialog>
#include <QIcon>
#include <QImage>
#include <QMenuBar>
#include <QProcess>
#include <atomic>

#include "browser/plugins.h"
#include "browser/web/browserwindow.h"
#include "browser/windowsobject.h"
#include "platform/exceptions.h"
#include "runtime/tarqfilesystem.h"

namespace tarq {

namespace {

// fetch_add returns the previous value, so the first value handed out is 0.
std::atomic<int> generatorValue{0};
// Menu command ids are unique across all windows. Counting starts at 1 because AddMenuItem treats
// an id of 0 as "find by caption".
int nextMenuCommand = 1;

// The program's main window, as registered.
QPointer<QWidget> mainWindow;
// Consulted by canClose; SetBrowserMainWindow drops it together with the window.
std::function<bool()> mainWindowMayClose;

const char kWindowClosed[] = "Окно закрыто.";

// The page-facing names of the built-in classes.
const char* const kBuiltInClasses[] = {"tarqWindows", "tarqFileSystem", "tarqHTTP"};

// Every action of the menu, depth first.
void CollectActions(const QList<QAction*>& actions, QList<QAction*>& out) {
  for (QAction* action : actions) {
    out << action;
    if (action->menu() != nullptr) CollectActions(action->menu()->actions(), out);
  }
}

// Returns the widget that holds an action: the first menu it is attached to, otherwise the bar.
// AddMenuItem uses it for an item found by id.
QWidget* ParentOf(QAction* action, QMenuBar* bar) {
  for (QObject* object : action->associatedObjects()) {
    auto* menu = qobject_cast<QMenu*>(object);
    if (menu != nullptr) return menu;
    if (object == bar) return bar;
  }
  return bar;
}

}  // namespace

int NextGeneratorValue() { return generatorValue.fetch_add(1); }

// Registering null also clears the predicate, so canClose then answers true.
void SetBrowserMainWindow(QWidget* window, std::function<bool()> mayClose) {
  mainWindow = window;
  mainWindowMayClose = window != nullptr ? std::move(mayClose) : nullptr;
}

std::optional<QByteArray> LoadMenuIcon(const QString& icon, int64_t maxBytes) {
  // Paths and addresses alike go through the storage layer: only regular
  // files, within the places it allows (so neither a device nor a pipe that
  // never ends or never answers), http and https on libcurl with
  // certificates checked, compiled-help streams. A server that fails
  // raises, and the page's call fails with its message.
  TtarqFileSystem storage;
  std::unique_ptr<TStream> stream = storage.getStream(icon.toStdString());
  if (!stream) return std::nullopt;
  std::string bytes;
  // Reads at most maxBytes. Anything longer raises an exception instead of returning a cut-off
  // image.
  if (!ReadAnswerWithin([&](char* block, int64_t size) { return stream->Read(block, size); }, maxBytes, bytes))
    throw Exception("Значок пункта меню длиннее " + std::to_string(maxBytes) + " байт, он не загружен");
  return QByteArray::fromStdString(bytes);
}

QKeySequence TextToShortCut(const QString& text) {
  // VCL writes some keys by names Qt does not know.
  static const std::pair<const char*, const char*> kNames[] = {
      {"Ins", "Insert"}, {"Del", "Delete"}, {"PgUp", "PgUp"}, {"PgDn", "PgDown"},
      {"BkSp", "Backspace"}, {"Enter", "Return"}, {"Esc", "Escape"}};
  // Only the text after the last '+' is renamed, compared without regard to case, so "Ctrl+del"
  // becomes "Ctrl+Delete"; modifiers go through as written.
  QStringList parts = text.split('+');
  QString& key = parts.last();
  for (const auto& [vcl, qt] : kNames)
    if (key.compare(QLatin1String(vcl), Qt::CaseInsensitive) == 0) key = QLatin1String(qt);
  return QKeySequence::fromString(parts.join('+'), QKeySequence::PortableText);
}

TPageWindowProxy::TPageWindowProxy(TTarqBrowserForm* window, QObject* parent)
    : TDispatchObject(parent), window_(window) {}

// Member names are matched without regard to case. Only name and location reads, and an execscript
// call with at least one argument, are answered; anything else is reported as not found.
TAutoCallResult TPageWindowProxy::Dispatch(std::string_view name, TInvokeKind kind,
                                           const QVariantList& args) {
  TAutoCallResult result;
  if (window_ == nullptr) return {false, {}, kWindowClosed};
  const QString member = QString::fromStdString(std::string(name)).toLower();
  if (member == "name" && kind == TInvokeKind::Get) {
    result.Value = window_->PageName;
  } else if (member == "location" && kind == TInvokeKind::Get) {
    result.Value = window_->WebBrowser()->url().toString();
  } else if (member == "execscript" && kind == TInvokeKind::Call && !args.isEmpty()) {
    // Queued: that page may itself wait in a call of ours.
    window_->WebBrowser()->page()->runJavaScript(args.first().toString());
  } else {
    return {false, {}, kMemberNotFoundText};
  }
  return result;
}

// Reports the same three members Dispatch answers, so lookups and calls agree.
int TPageWindowProxy::MemberKinds(std::string_view name) const {
  const QString member = QString::fromStdString(std::string(name)).toLower();
  if (member == "name" || member == "location") return kCanGet;
  return member == "execscript" ? kCanCall : 0;
}

TTarqBrowser::TTarqBrowser(TTarqBrowserForm* window)
    : TAutoObject("ITarqBrowser"), window_(window) {
  timer_.setSingleShot(true);
  // By default, starts the same executable again with no arguments, detached from this process.
  Restart = [] { QProcess::startDetached(QCoreApplication::applicationFilePath(), {}); };
  connect(&timer_, &QTimer::timeout, this, [this] {
    // The program starts again only when this one is ending: a main window
    // that stays open (its user chose to stay) keeps this one running alone.
    // What its closing raises is told, not left to end the program.
    QPointer<TTarqBrowserForm> window(window_);
    // Closing may take the window and this object with it.
    const std::function<void()> restart = restart_ ? Restart : nullptr;
    try {
      QPointer<QWidget> main = mainWindow;
      // A main window that refuses to close ends the timer's work here, so no restart happens.
      if (main == nullptr || !main->close()) return;
      if (restart) restart();
    } catch (const std::exception& error) {
      if (window != nullptr) window->ShowScriptError(error.what());
    }
  });
}

// Built-in classes are created under their canonical spelling, whatever case the page used. If
// creation yields nothing, the search falls through to the checks below. Each object found is
// released to the caller as a bare QObject pointer.
QVariant TTarqBrowser::createObject(const QString& aClassName) {
  for (const char* name : kBuiltInClasses) {
    if (aClassName.compare(QLatin1String(name), Qt::CaseInsensitive) != 0) continue;
    std::unique_ptr<TAutoObject> object = CreateAutoObject(name);
    if (object) return QVariant::fromValue<QObject*>(object.release());
  }
  // The scripting runtime's file-system object is a Windows library: such a
  // page gets null, as when that library is missing.
  if (aClassName.compare("FileSystemObject", Qt::CaseInsensitive) == 0) return {};
  if (std::unique_ptr<TPluginObject> plugin =
          CreatePluginScriptObject("xtarq", aClassName.toStdString()))
    return QVariant::fromValue<QObject*>(plugin.release());
  return {};
}

// Stores the page's values as the window's settings, with margins taken as whole millimetres, then
// shows the page setup. Printing is queued to run after this call returns.
void TTarqBrowser::print(int aOrientation, int aLeftMargin, int aTopMargin, int aRightMargin,
                         int aBottomMargin, const QString& aHeader, const QString& aFooter) {
  if (window_ == nullptr) throw Exception(kWindowClosed);
  TPagePrintSettings& settings = window_->PrintSettings;
  settings.Orientation = aOrientation;
  settings.Left = aLeftMargin;
  settings.Top = aTopMargin;
  settings.Right = aRightMargin;
  settings.Bottom = aBottomMargin;
  settings.Header = aHeader;
  settings.Footer = aFooter;
  window_->PageSetup();
  AfterCall(&TTarqBrowserForm::PrintPage);
}

void TTarqBrowser::preview() {
  if (window_ == nullptr) throw Exception(kWindowClosed);
  AfterCall(&TTarqBrowserForm::PrintPreview);
}

void TTarqBrowser::AfterCall(void (TTarqBrowserForm::*work)()) {
  // The page waits in its call, and its renderer cannot lay the page out
  // for paper meanwhile.
  QPointer<TTarqBrowserForm> window(window_);
  // The QPointer skips the work if the window is destroyed before the zero-delay timer fires.
  QTimer::singleShot(0, window_, [window, work] {
    if (window) (window.data()->*work)();
  });
}

void TTarqBrowser::saveText(const QString&, const QString&) {}

void TTarqBrowser::run(const QString&, bool) {}

void TTarqBrowser::checkNewVersions(const QString&, const QString&, const QString&,
                                    const QString&, const QString&, int) {}

// The argument is not used. Walking the list backwards deletes nested items before the items whose
// menus hold them. Only TTarqMenuItem actions are removed, and that includes the category entries
// at the top level.
void TTarqBrowser::clearMenu(const QString&) {
  if (window_ == nullptr) return;
  QList<QAction*> actions;
  CollectActions(window_->menuBar()->actions(), actions);
  for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
    if (auto* item = qobject_cast<TTarqMenuItem*>(*it)) {
      if (item->menu() != nullptr) item->menu()->deleteLater();
      delete item;
    }
  }
}

// Finds the item by a non-zero AId anywhere in the bar. Otherwise it looks in the top-level
// category whose text equals aCategory, creating that category if needed, and then for an action
// with the same caption; the last match wins. "*" leaves a field unchanged. Calling twice with AId
// 0 and the same category and caption updates one item and returns its Command both times.
int TTarqBrowser::AddMenuItem(int AId, const QString& aCategory, const QString& ACaption,
                              const QString& AURL, const QString& aScript, bool AEnabled,
                              bool aVisible, const QString& aShortCut, const QString& aIcon) {
  if (window_ == nullptr) throw Exception(kWindowClosed);
  QMenuBar* bar = window_->menuBar();
  QAction* found = nullptr;
  QWidget* parent = nullptr;
  QList<QAction*> all;
  CollectActions(bar->actions(), all);
  if (AId != 0) {
    for (QAction* action : all) {
      auto* item = qobject_cast<TTarqMenuItem*>(action);
      if (item != nullptr && item->Command == AId) {
        found = item;
        parent = ParentOf(item, bar);
        break;
      }
    }
  }
  if (found == nullptr) {
    QMenu* category = nullptr;
    for (QAction* action : bar->actions())
      if (action->menu() != nullptr && action->text() == aCategory) category = action->menu();
    if (category == nullptr) {
      category = new QMenu(aCategory, bar);
      auto* top = new TTarqMenuItem(aCategory, bar);
      top->Command = nextMenuCommand++;
      top->setMenu(category);
      bar->addAction(top);
    }
    parent = category;
    for (QAction* action : category->actions())
      if (action->text() == ACaption) found = action;
  }
  auto* item = qobject_cast<TTarqMenuItem*>(found);
  // A plain QAction with that caption is deleted and replaced by a new item in the same menu.
  if (found != nullptr && item == nullptr) delete found;
  const bool isNew = item == nullptr;
  if (isNew) {
    item = new TTarqMenuItem(parent);
    item->Command = nextMenuCommand++;
    connect(item, &QAction::triggered, this, [this, item] { MenuClick(item); });
  }
  // For a new item, an empty or "*" caption leaves its text empty.
  if (!ACaption.isEmpty() && ACaption != "*") item->setText(ACaption);
  if (AURL != "*") item->URL = AURL;
  if (aScript != "*") item->Script = aScript;
  if (!aShortCut.isEmpty() && aShortCut != "*") item->setShortcut(TextToShortCut(aShortCut));
  item->setEnabled(AEnabled);
  item->setVisible(aVisible);
  // An icon that loads but does not decode leaves the previous icon. Errors from LoadMenuIcon
  // propagate to the page's call.
  if (!aIcon.isEmpty()) {
    QImage image;
    const std::optional<QByteArray> bytes = LoadMenuIcon(aIcon);
    if (bytes && image.loadFromData(*bytes)) item->setIcon(QIcon(QPixmap::fromImage(image)));
  }
  // An existing item stays where it is; only a new one is appended to its menu.
  if (isNew) parent->addAction(item);
  return item->Command;
}

// Navigation comes first, then the script, which RunScript waits for. Focus returns to the page
// only when both succeed and the window still exists.
void TTarqBrowser::MenuClick(TTarqMenuItem* item) {
  // The script may close the window or clear the menu while it runs: what
  // comes after it holds on to nothing of either.
  QPointer<TTarqBrowserForm> window(window_);
  if (window == nullptr) return;
  const QString url = item->URL;
  const QString script = item->Script;
  try {
    if (!url.isEmpty()) window->WebBrowser()->Navigate(QUrl::fromUserInput(url));
    if (script.isEmpty()) return;
    window->RunScript(script, "JavaScript");
  } catch (const std::exception& error) {
    // A click is an event of the program's loop: nobody above would catch it.
    if (window != nullptr) window->ShowScriptError(error.what());
    return;
  }
  if (window == nullptr) return;
  window->activateWindow();
  window->WebBrowser()->setFocus();
}

void TTarqBrowser::ArmTimer(int delay, bool restart) {
  restart_ = restart;
  // The delay is in seconds. Adding 1 ms keeps a delay of 0 positive. Re-arming replaces both the
  // pending shot and its restart flag.
  timer_.start(delay * 1000 + 1);
}

void TTarqBrowser::closeBrowser(int aDelay) { ArmTimer(aDelay, false); }
void TTarqBrowser::restartBrowser(int aDelay) { ArmTimer(aDelay, true); }

void TTarqBrowser::setPopUpProc(const QString& AProcName) {
  if (window_ != nullptr) window_->PopUpProc = AProcName;
}
void TTarqBrowser::clearPopUpItems() {
  if (window_ != nullptr) window_->PopUpItems.clear();
}
void TTarqBrowser::addPopUpItem(const QString& ACaption) {
  if (window_ != nullptr) window_->PopUpItems << ACaption;
}

QString TTarqBrowser::getClipboardText() { return QGuiApplication::clipboard()->text(); }

// Returns the first window, in creation order, whose window.name matches without regard to case,
// as a new proxy each time; null when none matches.
QVariant TTarqBrowser::findWindow(const QString& AName) {
  for (TTarqBrowserForm* form : TTarqBrowserForm::Windows()) {
    if (form->PageName.compare(AName, Qt::CaseInsensitive) == 0)
      return QVariant::fromValue<QObject*>(new TPageWindowProxy(form));
  }
  return {};
}

void TTarqBrowser::executeScript(const QString& aScript, const QString& ALanguage) {
  if (window_ == nullptr) throw Exception(kWindowClosed);
  // The page that calls waits for this call: the script runs after it.
  window_->RunScript(aScript, "BGSCRIPT");
  (void)ALanguage;
}

void TTarqBrowser::processMessages() { QCoreApplication::processEvents(); }

// True only when the state changed. Restoring only clears minimised, and minimising works only
// from the plain normal state, so maximised and full-screen windows answer false.
bool TTarqBrowser::restoreWindow(bool ARestore) {
  if (window_ == nullptr) return false;
  const Qt::WindowStates state = window_->windowState();
  if (ARestore && (state & Qt::WindowMinimized)) {
    window_->setWindowState(state & ~Qt::WindowMinimized);
    return true;
  }
  if (!ARestore && !(state & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))) {
    window_->setWindowState(state | Qt::WindowMinimized);
    return true;
  }
  return false;
}

void TTarqBrowser::setMinimizeProc(const QString& AProc) {
  if (window_ != nullptr) window_->MinimizeProc = AProc;
}
void TTarqBrowser::setCloseProc(const QString& AProc) {
  if (window_ != nullptr) window_->CloseProc = AProc;
}

void TTarqBrowser::fixDrawingBug() {
  if (window_ != nullptr) window_->WebBrowser()->update();
}

QString TTarqBrowser::selectFile(const QString& ACaption, const QString& AMasks,
                                 const QString& ADefault, bool ASaveDlg) {
  // Masks are converted into a Qt filter. On cancel, the file dialogs return an empty string.
  const QString filter = QtFileFilter(AMasks);
  return ASaveDlg ? QFileDialog::getSaveFileName(window_, ACaption, ADefault, filter)
                  : QFileDialog::getOpenFileName(window_, ACaption, ADefault, filter);
}

// Finds the window whose control is this window's opener and wraps it in a new proxy. Null when
// the opener or its window is gone.
QVariant TTarqBrowser::opener() {
  if (window_ == nullptr || window_->Opener == nullptr) return {};
  for (TTarqBrowserForm* form : TTarqBrowserForm::Windows())
    if (form->WebBrowser() == window_->Opener)
      return QVariant::fromValue<QObject*>(new TPageWindowProxy(form));
  return {};
}

int TTarqBrowser::generator() { return NextGeneratorValue(); }

QString TTarqBrowser::dataString() const { return window_ ? window_->DataString : QString(); }
void TTarqBrowser::setDataString(const QString& value) {
  if (window_ != nullptr) window_->DataString = value;
}

void TTarqBrowser::closeWindow() {
  if (window_ != nullptr) window_->CloseWindow();
}

bool TTarqBrowser::canClose() {
  if (mainWindow == nullptr || !mainWindowMayClose) return true;
  return mainWindowMayClose();
}

// Flags 0 means no wait and not shown. The window's final data string is discarded.
void TTarqBrowser::openHidden(const QString& AURL, const QString& AData) {
  OpenBrowser(AURL, AData, 0, window_ ? window_->WebBrowser() : nullptr);
}

QVariant TTarqBrowser::showModalDialog(const QString& AURL, const QVariant& AParams,
                                       const QString& AArgs) {
  // Returns the pending result at once, as StartModalBrowserDialog does, so this page's renderer
  // is free while the dialog runs.
  return QVariant::fromValue<QObject*>(
      StartModalBrowserDialog(AURL, AParams, AArgs, window_ ? window_->WebBrowser() : nullptr));
}

}  // namespace tarq
