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

namespace {

// A page that never gets there must not hold the run for ever.
constexpr int kPageWaitMs = 60000;

}  // namespace

void TProtocolWindowView::WaitForDocument() {
  window_.Flush();
  QDeadlineTimer deadline(kPageWaitMs);
  while (!window_.PageCurrent() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    window_.Flush();
  }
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
  timeout.start(kPageWaitMs);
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
