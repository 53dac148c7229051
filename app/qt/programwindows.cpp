#include "app/qt/programwindows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QMessageBox>
#include <QSessionManager>
#include <QThread>
#include <QTimer>

#include <cstdio>

#include "app/package/preparepackage.h"
#include "app/import/qt/adjustxmlimportview.h"
#include "app/qt/dataform.h"
#include "app/output/qt/formswindows.h"
#include "app/import/qt/importtaskview.h"
#include "app/import/qt/dataimportwindow.h"
#include "app/qt/logeventswindow.h"
#include "app/package/qt/preparewindow.h"
#include "app/services/qt/registercheckview.h"
#include "app/qt/vercheckform.h"
#include "app/services/riskmodule.h"
#include "editor/groups/qt/transferoptionsview.h"
#include "editor/groups/transferdata.h"
#include "app/import/qt/selectmodelwindow.h"
#include "app/qt/settingsform.h"
#include "app/qt/stopsignal.h"
#include "browser/emailobject.h"
#include "browser/filesystemobject.h"
#include "browser/plugins.h"
#include "browser/web/pagescript.h"
#include "browser/web/securitymanager.h"
#include "browser/windowsobject.h"
#include "dicts/qt/dictformview.h"
#include "dicts/web/htmldictpages.h"
#include "editor/qt/editordialogs.h"
#include "editor/qt/editformview.h"
#include "platform/qt/eventpump.h"
#include "editor/dialogs/qt/helpview.h"
#include "editor/dialogs/qt/logformview.h"
#include "editor/dialogs/qt/taxisdupview.h"
#include "editor/dialogs/taxisdupform.h"
#include "editor/validation/qt/protocolwindow.h"
#include "editor/validation/qt/validationparamswindow.h"
#include "editor/reportforms.h"
#include "grid/qt/intervaleditorform.h"
#include "grid/qt/qtscreencanvas.h"
#include "platform/qt/qtuitimers.h"
#include "printing/fastprinting.h"
#include "printing/qt/previewform.h"
#include "runtime/facade.h"
#include "runtime/messagehook.h"
#include "runtime/runtimeproxyexchange.h"
#include "runtime/structure.h"
#include "xmls/qtmessagebox.h"

namespace tarq {

TMainWindowActions ProgramActions(TStructure& configuration, TmainFormWindow& window,
                                  std::function<bool()> ending) {
  QWidget* owner = &window;
  TMainWindowActions actions;
  actions.Settings = [&configuration, &window, owner, ending] {
    TSettingsEnvironment environment;
    environment.RuntimeProxyAvailable = [] { return RuntimeProxyAvailable(TRuntimeProxyOptions()); };
    environment.Owner = owner;
    environment.CloseReportWindows = [ending] {
      TEditorReportForms* forms = EditorReportForms();
      const bool closed = forms == nullptr || forms->CloseEveryPart();
      // Told to end while its windows were asked to close, the program
      // ends on the settings it has: a change the user never saw through
      // is not taken.
      return closed && !(ending && ending());
    };
    TsettingsFrm dialog(configuration, environment, owner);
    const bool proxy = configuration.UseRuntimeProxy();
    // The choice is stored as soon as it is made: a program ended by the
    // system never reaches the close that stores it too.
    if (dialog.Execute()) window.Model().SaveStoredSettings();
    if (configuration.UseRuntimeProxy() == proxy) return;
    // Only a new process takes the storage process switch: the program
    // closes as the user closes it and starts again.
    SetRestartRequested(true);
    if (!owner->close()) SetRestartRequested(false);
  };
  actions.StorageLog = [] { ShowStorageLog(); };
  actions.Versions = [&window] { RunVersionCheck(window.Model().Versions(), false, &window); };
  actions.VersionsAtStart = [&window] {
    RunVersionCheck(window.Model().Versions(), true, &window);
  };
  actions.LogicalControl = [] {
    if (TProxy* facade = Proxy()) ShowValidationParams(*facade);
  };
  actions.EgrulCheck = [owner] { ShowShellWindow(TShellWindow::EgrulCheck, owner); };
  actions.DataOperations = [&configuration, owner] { ShowDataOperations(configuration, owner); };
  actions.Export = [&configuration, owner] {
    if (configuration.GetMenuSet()) ShowShellWindow(TShellWindow::Export, owner);
  };
  actions.Print = [owner] { ShowShellWindow(TShellWindow::Print, owner); };
  actions.Prepare = [&window] {
    TProxy* facade = Proxy();
    TPackageRequest request;
    if (facade == nullptr || !window.Model().PreparePackage(request)) return;
    TProxyPackageData data(*facade);
    PrepareReportPackage(data, request.XbrlFile, request.PacketFile, &request.Attached);
  };
  return actions;
}

TProgramWindows::TProgramWindows(TStructure& configuration, TSettingsStore* store)
    : configuration_(configuration) {
  InstallQtMessageBox();
  InstallQtScreenCanvas();
  InstallQtIntervalEditor();
  timers_ = std::make_unique<TQtUiTimers>();
  SetUiTimers(timers_.get());
  RegisterFileSystemClass();
  RegisterEmailClass();
  RegisterWindowServiceClasses();
  SetOpenPreviewForm(ShowPreviewForm);
  InstallDictFormView();
  InstallHtmlDictPages();
  InstallEditorDialogViews();
  InstallTransferOptionsView();
  SetTransferDataToModels(TransferDataToModels);
  InstallLogEventsWindow();
  InstallSelectModelWindow();
  InstallEgrulCheckWindow(configuration);
  InstallImportTaskForm();
  InstallXMLImportSettingsWindow(configuration);
  InstallFormsWindows(configuration);
  InstallDataImportWindow();
  // A form of the tree opens in its editing window.
  oldPartFactory_ = InstallEditFormViews();
  SetOpenReportPart([](const std::string& key) {
    if (TEditorReportForms* forms = EditorReportForms()) forms->OpenForm(key, nullptr);
  });
  // Dictionary pages of the configuration are the system's own pages.
  AddProcessTrustedFolder(configuration.Folder());

  TStructureHooks hooks = configuration.Hooks();
  hooks.AskYesNo = [](const std::string& caption, const std::string& text) {
    return MessageHook(nullptr, text, caption, kMbYesNo | kMbIconQuestion) == kIdYes;
  };
  hooks.ProcessMessages = [] { ProcessPendingEvents(); };
  hooks.Terminate = [this] {
    if (mainWindow_) mainWindow_->close();
  };
  hooks.Pause = [](int milliseconds) {
    ProcessPendingEvents();
    QThread::msleep(static_cast<unsigned long>(milliseconds));
  };
  configuration.SetHooks(hooks);

  TMainFormEnvironment environment;
  environment.ProcessMessages = [] { ProcessPendingEvents(); };
  environment.Store = store;
  environment.CloseQueryAll = [] {
    TEditorReportForms* forms = EditorReportForms();
    return forms == nullptr || forms->CloseQueryAll();
  };
  environment.CloseAll = [] {
    if (TEditorReportForms* forms = EditorReportForms()) forms->CloseParts();
  };
  environment.CloseWindow = [this] {
    QTimer::singleShot(0, mainWindow_.get(), [this] { mainWindow_->close(); });
  };
  environment.Pause = [](int milliseconds) {
    ProcessPendingEvents();
    QThread::msleep(static_cast<unsigned long>(milliseconds));
  };
  // The main window is the first window made; the others follow on first use.
  mainWindow_ = std::make_unique<TmainFormWindow>(configuration, std::move(environment),
                                                  TMainWindowActions());
  mainWindow_->SetActions(ProgramActions(configuration, *mainWindow_, [this] { return ending_; }));
  // Pages close or restart the program through its main window, and ask it
  // whether the program could close.
  SetBrowserMainWindow(mainWindow_.get(), [this] { return mainWindow_->Model().MayClose(); });
  QObject::connect(mainWindow_.get(), &TmainFormWindow::Closed, [this] { closed_ = true; });
  stopSignal_ = std::make_unique<TStopSignal>([this] { EndSession(); });
  // The desktop session ends the program as SIGTERM does.
  if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    QObject::connect(application, &QGuiApplication::commitDataRequest, stopSignal_.get(),
                     [this](QSessionManager&) { EndSession(); });
}

TProgramWindows::~TProgramWindows() {
  TStructureHooks hooks = configuration_.Hooks();
  hooks.AskYesNo = nullptr;
  hooks.ProcessMessages = nullptr;
  hooks.Terminate = nullptr;
  hooks.Pause = nullptr;
  configuration_.SetHooks(hooks);

  stopSignal_.reset();
  // Report windows go while the user interface still runs; those still open
  // (the program was not closed through its main window) close first.
  SetOpenReportPart(nullptr);
  if (TEditorReportForms* forms = EditorReportForms()) {
    forms->CloseParts();
    forms->FreeParts();
  }
  FreeDataImportWindow();
  SetReportPartFactory(std::move(oldPartFactory_));
  FreePrepareWindows();
  SetShellWindow(TShellWindow::EgrulCheck, nullptr);
  FreeFormsWindows();
  FreeSelectModelWindow();
  FreeLogEventsWindow();
  delete xbrlHTMLProtocolForm;
  FreeValidationParams();
  delete HelpWindow();
  delete LogWindow();
  SetTransferDataToModels(nullptr);
  FreeTransferOptions();
  SetTransferViewMaker(nullptr);
  SetBrowserMainWindow(nullptr, nullptr);
  mainWindow_.reset();

  SetOpenPreviewForm(nullptr);
  UnregisterWindowServiceClasses();
  UnregisterEmailClass();
  UnregisterFileSystemClass();
  UnloadPlugins();
  SetUiTimers(nullptr);
  timers_.reset();
  SetPlatformMessageBox(nullptr);
}

int TProgramWindows::Run() {
  QEventLoop loop;
  QObject::connect(mainWindow_.get(), &TmainFormWindow::Closed, &loop, &QEventLoop::quit);
  const int code = loop.exec();
  if (!closed_) {
    ending_ = true;
    TryEnd();
  }
  return code;
}

int ShowStartFailure(const std::string& reason) {
  std::fprintf(stderr, "tarqReports: %s\n", reason.c_str());
  // The message hook is put in place by the start that failed: the box is
  // shown directly.
  ShowQtMessageBox(nullptr, reason, "Ошибка", kMbOk | kMbIconError);
  return 2;
}

// ---- The end the system asks for ------------------------------------------------------

int TProgramWindows::UnattendedAnswer(const std::string& text, const std::string& caption,
                                      unsigned flags) {
  return unattended_.Answer(text, caption, flags);
}

void TProgramWindows::EndSession() {
  ending_ = true;
  if (closed_ || TryEnd()) return;
  QTimer::singleShot(200, mainWindow_.get(), [this] { EndSession(); });
}

bool TProgramWindows::TryEnd() {
  unattended_.Begin();
  const auto answer = [this](void*, const std::string& text, const std::string& caption,
                             unsigned flags) { return UnattendedAnswer(text, caption, flags); };
  const TMessageHook hook = SetMessageHook(answer);
  const TMessageHook platformBox = SetPlatformMessageBox(answer);
  // Repeated open-axis value sets stop the closing save of their page, as
  // the report's default does: nothing stored is written over with rows
  // lost, and the other pages still save.
  const TTaxisDupRunner duplicates = SetTaxisDupRunner([](TtaxisDupForm& form) {
    std::fprintf(stderr, "tarqReports: %s: %s\n", form.Caption.c_str(), kTaxisDupCancel);
    form.Continue = false;
  });
  if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  // A modal window runs an event loop of its own: the main window closes
  // once that loop has returned, at the next try.
  QWidget* modal = QApplication::activeModalWidget();
  if (modal != nullptr) {
    // A question already on screen is answered as the end answers its own:
    // a save question saves what can be kept.
    const auto unattended = [this](const std::string& text, const std::string& caption, unsigned flags) {
      return UnattendedAnswer(text, caption, flags);
    };
    if (!AnswerQtMessageBox(modal, unattended)) {
      if (auto* message = qobject_cast<QMessageBox*>(modal)) {
        QAbstractButton* button = message->escapeButton();
        if (button == nullptr) button = message->button(QMessageBox::No);
        if (button == nullptr) button = message->button(QMessageBox::Ok);
        if (button != nullptr)
          button->click();
        else
          message->reject();
      } else if (auto* report = qobject_cast<TtaxisDupView*>(modal)) {
        // The report on screen is answered with its default, whatever the
        // user had chosen without confirming it.
        report->RbCancel->setChecked(true);
        report->accept();
      } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        dialog->reject();
      } else {
        modal->close();
      }
    }
  } else {
    mainWindow_->close();
  }
  SetTaxisDupRunner(duplicates);
  SetPlatformMessageBox(platformBox);
  SetMessageHook(hook);
  return closed_;
}

}  // namespace tarq
