#include "editor/validation/qt/validationwindow.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>

#include "browser/web/webbrowserex.h"
#include "editor/validation/qt/protocolwindow.h"
#include "platform/exceptions.h"
#include "runtime/facade.h"
#include "runtime/messagehook.h"

namespace tarq {

void TProtocolWindowView::WaitForDocument() {
  // A page that never gets there must not hold the run for ever: the window
  // goes on bringing it up to the document meanwhile.
  window_.Flush();
  QDeadlineTimer deadline(pageWait_);
  while (!window_.PageCurrent() && !deadline.hasExpired()) {
    // Waits for events rather than spinning: on a busy machine the page's
    // own processes need the time. The window's flush timer wakes it.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    window_.Flush();
  }
  if (window_.PageCurrent() || pageBehindNoted_) return;
  pageBehindNoted_ = true;
  TxbrlHTMLProtocolForm& model = window_.Model();
  AddTextElement(model.Document(), model.MainBlock != nullptr ? model.MainBlock : model.Document().Body(),
                 kProtocolPageBehind, "center", 9, "bold", "red");
}

void TProtocolWindowView::ShowFile(const std::string& file) {
  // The page first settles on the model's document, so that the stored
  // file's load is the last one and nothing replays over it.
  WaitForDocument();
  QEventLoop loop;
  QTimer timeout;
  timeout.setSingleShot(true);
  QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
  QObject::connect(window_.Protocol(), &QWebEngineView::loadFinished, &loop, &QEventLoop::quit);
  window_.Protocol()->load(QUrl::fromLocalFile(QString::fromStdString(file)));
  timeout.start(pageWait_);
  loop.exec();
}

void ShowValidationProtocol(TProxy& proxy, const TValidationRequest& request,
                            std::chrono::milliseconds pollInterval) {
  // A run that checks nothing would end in a clean protocol.
  if (!request.DataFile.empty() && !SelectionHasChecks(request.Selection)) {
    MessageHook(nullptr, kNoChecksChosen, "Информация", kMbIconError);
    return;
  }
  if (xbrlHTMLProtocolForm == nullptr) xbrlHTMLProtocolForm = new TxbrlHTMLProtocolWindow();
  TxbrlHTMLProtocolWindow* window = xbrlHTMLProtocolForm;
  window->show();
  window->raise();
  window->activateWindow();
  TxbrlHTMLProtocolForm& model = window->Model();
  if (!model.Idle) return;
  model.ProtocolFileExists = [&proxy](const std::string& file) { return proxy.FileExists(file); };
  model.OpenProtocolFile = [&proxy](const std::string& file) { proxy.OpenFile(file); };
  TProtocolWindowView view(*window);
  try {
    RunValidation(model, proxy, request, &view, pollInterval);
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    MessageHook(nullptr, e.what(), "Ошибка", kMbIconError);
  }
  if (xbrlHTMLProtocolForm == window) window->Flush();
}

}  // namespace tarq
