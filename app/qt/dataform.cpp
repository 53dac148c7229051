/*
 * Builds the "Операции с данными" dialog and binds its backups tab to a TBackupsPage model that
 * exists only while Execute runs. Execute makes the model over the current proxy and loads it,
 * rebuilds the support tab, opens the transfer and import tabs, copies the model into the controls
 * and decides whether the risk tab is shown. Only then does it run the dialog modally; afterwards
 * it saves the support choices, closes the tabs and drops the model. Page commands go through Run,
 * which skips them without a model and turns their exceptions into messages, and the buttons
 * refresh the list afterwards because a command can change Backups and Selected.
 */
#include "app/qt/dataform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "app/dataoptions.h"
#include "app/import/qt/importpageview.h"
#include "app/qt/transferpageview.h"
#include "app/services/qt/riskpageview.h"
#include "app/services/qt/supportpageview.h"
#include "app/services/supportrequest.h"
#include "platform/exceptions.h"
#include "platform/qt/qtext.h"
#include "platform/settingsstore.h"
#include "runtime/facade.h"
#include "runtime/messagehook.h"
#include "runtime/storecutshort.h"
#include "runtime/structure.h"

namespace tarq {

namespace {

// The list shows its names in three columns.
constexpr int kBackupColumns = 3;

}  // namespace

// The backups tab is a four-column grid: the login pair takes columns 0 and 1, the password pair
// columns 2 and 3, and the other rows span all four. The handlers reach the model only through
// Run, ShowBackups, ShowSelection or a null check, so a click before Execute does nothing.
TfrmData::TfrmData(TStructure& configuration, QWidget* parent)
    : QDialog(parent), configuration_(configuration) {
  setWindowTitle(QStringLiteral("Операции с данными"));
  auto* layout = new QVBoxLayout(this);
  Pages = new QTabWidget(this);
  layout->addWidget(Pages, 1);

  BackupsTab = new QWidget(Pages);
  auto* page = new QGridLayout(BackupsTab);
  lLocksServer = new QLabel(
      QStringLiteral("Резервное копирование настраивается на сервере блокировок"), BackupsTab);
  Button1 = new QPushButton(QStringLiteral("Запуск"), BackupsTab);
  backupPeriod = new QComboBox(BackupsTab);
  // The combo's rows follow kBackupIntervals in order, so the model's IntervalIndex is an index
  // into that table in both directions (ShowPage and TakeControls).
  for (const TBackupInterval& interval : kBackupIntervals) backupPeriod->addItem(interval.Text);
  auto* periodRow = new QHBoxLayout;
  periodRow->addWidget(new QLabel(QStringLiteral("Резервные копии создаются"), BackupsTab));
  periodRow->addWidget(backupPeriod, 1);
  periodRow->addWidget(Button1);
  page->addWidget(lLocksServer, 0, 0, 1, 4);
  page->addLayout(periodRow, 1, 0, 1, 4);
  page->addWidget(new QLabel(QStringLiteral("Маршрут для создания резервных копий (локальный "
                                            "каталог или сетевой маршрут):"),
                             BackupsTab),
                  2, 0, 1, 4);
  eExternalDir = new QLineEdit(BackupsTab);
  page->addWidget(eExternalDir, 3, 0, 1, 4);
  lLogin = new QLabel(QStringLiteral("Login:"), BackupsTab);
  eLogin = new QLineEdit(BackupsTab);
  lPassword = new QLabel(QStringLiteral("Password:"), BackupsTab);
  ePassword = new QLineEdit(BackupsTab);
  ePassword->setEchoMode(QLineEdit::Password);
  page->addWidget(lLogin, 4, 0);
  page->addWidget(eLogin, 4, 1);
  page->addWidget(lPassword, 4, 2);
  page->addWidget(ePassword, 4, 3);
  applyBackups = new QPushButton(QStringLiteral("Активировать настройки"), BackupsTab);
  auto* applyRow = new QHBoxLayout;
  applyRow->addStretch(1);
  applyRow->addWidget(applyBackups);
  page->addLayout(applyRow, 5, 0, 1, 4);
  page->addWidget(new QLabel(QStringLiteral("Доступные резервные копии:"), BackupsTab), 6, 0, 1, 4);
  lbBackups = new QListWidget(BackupsTab);
  // Names flow top to bottom and wrap into columns; the cell width set in eventFilter makes three
  // columns fit.
  lbBackups->setFlow(QListView::TopToBottom);
  lbBackups->setWrapping(true);
  lbBackups->setResizeMode(QListView::Adjust);
  lbBackups->setUniformItemSizes(true);
  // The filter sits on the viewport because the viewport's width, without frame or scroll bar, is
  // the width the columns share.
  lbBackups->viewport()->installEventFilter(this);
  page->addWidget(lbBackups, 7, 0, 1, 4);
  page->setRowStretch(7, 1);
  btnRestore = new QPushButton(QStringLiteral("Восстановить данные из резервной копии"), BackupsTab);
  btnExplore = new QPushButton(QStringLiteral("Посмотреть архив"), BackupsTab);
  auto* backupButtons = new QHBoxLayout;
  backupButtons->addWidget(btnRestore);
  backupButtons->addWidget(btnExplore);
  backupButtons->addStretch(1);
  page->addLayout(backupButtons, 8, 0, 1, 4);
  page->setColumnStretch(1, 1);
  page->setColumnStretch(3, 1);
  Pages->addTab(BackupsTab, QStringLiteral("Резервное копирование"));
  TransferTab = new TTransferPageView(Pages);
  // Inserted before the backups tab. OpenSupportPage later puts "Техподдержка" at 0, so the order
  // becomes support, transfer, backups, import, group and then "710-П" when it is present.
  Pages->insertTab(Pages->indexOf(BackupsTab), TransferTab, QStringLiteral("Перенос данных"));
  ImportTab = new TImportPageView(Pages);
  Pages->addTab(ImportTab, QStringLiteral("Импорт данных"));
  GroupTab = new TGroupPageView(Pages);
  Pages->addTab(GroupTab, QStringLiteral("Групповые операции"));

  RiskTab = new TRiskPageView(Pages);
  // Until ShowRiskPage adds it as a tab it is a plain child of Pages, and hiding it keeps it from
  // being drawn over the tabs.
  RiskTab->hide();

  CloseButton = new QPushButton(QStringLiteral("Закончить операции с данными"), this);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(CloseButton);
  layout->addLayout(bottom);

  connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
  // The list is refreshed even when the backup failed, since the command may have changed the
  // model's list.
  connect(Button1, &QPushButton::clicked, this, [this] {
    Run([this] { page_->MakeBackup(); });
    ShowBackups();
  });
  connect(lbBackups, &QListWidget::currentRowChanged, this, [this](int row) {
    if (page_ != nullptr) page_->Selected = row;
    ShowSelection();
  });
  connect(btnRestore, &QPushButton::clicked, this, [this] {
    Run([this] { page_->RestoreBackup(); });
    ShowBackups();
  });
  connect(btnExplore, &QPushButton::clicked, this, [this] { Run([this] { page_->ExploreBackup(); }); });
  // The edits are copied into the model before ApplySettings reads them. The focus moves only when
  // ApplySettings returns false; if it throws, applied stays true.
  connect(applyBackups, &QPushButton::clicked, this, [this] {
    TakeControls();
    bool applied = true;
    Run([&] { applied = page_->ApplySettings(); });
    if (!applied) eExternalDir->setFocus();
    ShowBackups();
  });
  // Whether the login fields show depends on the folder text, so they follow every edit.
  connect(eExternalDir, &QLineEdit::textChanged, this, [this] { ShowLogin(); });
  // Only a visit the user makes counts, not the filling of the pages.
  connect(Pages, &QTabWidget::currentChanged, this, [this] {
    if (isVisible() && Pages->currentWidget() == RiskTab) RiskTab->PageShown();
  });
  resize(640, 460);
}

TfrmData::~TfrmData() = default;

// Without a proxy the window is not shown at all. ShowPage needs the model loaded, and SaveOptions
// must run before the tabs close.
void TfrmData::Execute() {
  TProxy* proxy = Proxy();
  if (proxy == nullptr) return;
  page_ = std::make_unique<TBackupsPage>(configuration_, *proxy);
  page_->Owner = this;
  Run([this] { page_->Load(); });
  OpenSupportPage(*proxy);
  TransferTab->Open(configuration_, *proxy);
  ImportTab->Open(configuration_, *proxy);
  ShowPage();
  ShowRiskPage();
  // Only the first opening selects tab 0, which is the support tab inserted at 0. Later openings
  // keep the tab the user left, restored by OpenSupportPage.
  if (!opened_) Pages->setCurrentIndex(0);
  opened_ = true;
  exec();
  SaveOptions();
  TransferTab->Close();
  ImportTab->Close();
  page_.reset();
}

// The tab is added or removed at each opening to follow the configuration of the moment. When
// RiskFoldersOf throws, folders keeps its default value and Valid() decides on that.
void TfrmData::ShowRiskPage() {
  TRiskFolders folders;
  try {
    folders = RiskFoldersOf(configuration_);
  } catch (const std::exception& error) {
    MessageHook(this, error.what(), "Ошибка", kMbOk | kMbIconError);
  }
  const int index = Pages->indexOf(RiskTab);
  if (!folders.Valid()) {
    if (index >= 0) Pages->removeTab(index);
    return;
  }
  // Added only when missing, so repeated openings never give a second "710-П" tab.
  if (index < 0) Pages->addTab(RiskTab, QStringLiteral("710-П"));
  RiskTab->Open(folders);
}

// Only exceptions derived from std::exception are caught here; any other kind passes to the
// caller.
void RunDataCommand(QWidget* owner, const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception& error) {
    // The store's busy answer is a silent abort of its command: here no
    // status line says it, so the window does.
    if (IsStoreUnavailable(error))
      MessageHook(owner, StoreUnavailableText(error, kCommandNotDone), "Ошибка", kMbOk | kMbIconError);
    else if (dynamic_cast<const EAbort*>(&error) == nullptr)
      MessageHook(owner, error.what(), "Ошибка", kMbOk | kMbIconError);
  }
}

// With no model (outside Execute) the command is skipped without a message.
void TfrmData::Run(const std::function<void()>& command) {
  if (page_ != nullptr) RunDataCommand(this, command);
}

// eExternalDir is enabled before ShowLogin runs because ShowLogin reads that state. The explicit
// ShowLogin also covers a folder text equal to the old one, which raises no textChanged.
void TfrmData::ShowPage() {
  const bool enabled = page_->SettingsEnabled();
  eExternalDir->setEnabled(enabled);
  backupPeriod->setEnabled(enabled);
  applyBackups->setEnabled(enabled);
  lLocksServer->setVisible(page_->LockServer());
  eExternalDir->setText(Qs(page_->Folder));
  eLogin->setText(Qs(page_->Login));
  ePassword->setText(Qs(page_->Password));
  backupPeriod->setCurrentIndex(page_->IntervalIndex);
  ShowLogin();
  ShowBackups();
}

void TfrmData::ShowLogin() {
  // The login fields show only for an enabled folder starting with two backslashes:
  // "\\srv\backups" shows them, "D:\backups" hides them.
  const bool visible = eExternalDir->isEnabled() && eExternalDir->text().startsWith("\\\\");
  lLogin->setVisible(visible);
  eLogin->setVisible(visible);
  lPassword->setVisible(visible);
  ePassword->setVisible(visible);
}

void TfrmData::ShowBackups() {
  if (page_ == nullptr) return;
  // Signals stay blocked while the list is cleared and refilled, so the row handler cannot write
  // -1 or a passing row into page_->Selected. Because the signal is blocked, ShowSelection is
  // called by hand afterwards.
  const QSignalBlocker quiet(lbBackups);
  lbBackups->clear();
  for (const std::string& name : page_->Backups) lbBackups->addItem(Qs(name));
  lbBackups->setCurrentRow(page_->Selected);
  ShowSelection();
}

void TfrmData::ShowSelection() {
  // Restore and explore are enabled only when the model says its selected backup can be used;
  // outside Execute both stay off.
  const bool selected = page_ != nullptr && page_->CanUseSelected();
  btnRestore->setEnabled(selected);
  btnExplore->setEnabled(selected);
}

// The reverse of ShowPage's copy: the edits overwrite the model's folder, login, password and
// interval.
void TfrmData::TakeControls() {
  page_->Folder = Ss(eExternalDir->text());
  page_->Login = Ss(eLogin->text());
  page_->Password = Ss(ePassword->text());
  page_->IntervalIndex = backupPeriod->currentIndex();
}

bool TfrmData::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lbBackups->viewport() && event->type() == QEvent::Resize) {
    // For example, a 600-pixel viewport gives 600/3-2 = 198-pixel cells, and a 90-pixel one gives
    // 28, which is raised to 40. Each row is the font height plus 4.
    const int width = lbBackups->viewport()->width() / kBackupColumns - 2;
    lbBackups->setGridSize(QSize(std::max(width, 40), lbBackups->fontMetrics().height() + 4));
  }
  // The event is only watched, never consumed, so the viewport still handles its resize.
  return QDialog::eventFilter(watched, event);
}

// Options come from the user's settings store under the configuration's prefix, and a failed read
// leaves their defaults. They also set the risk tab's version check and the transfer tab's file
// dialog place.
void TfrmData::OpenSupportPage(TProxy& proxy) {
  auto model = std::make_unique<TSupportPage>(SupportContextOf(configuration_),
                                              DefaultSupportServices(proxy));
  TDataOptions options;
  try {
    ReadDataOptions(TSettingsStore::User(), configuration_.GetPrefix(), options);
  } catch (const std::exception&) {
    // No settings store: the page opens as designed.
  }
  model->Outlook = options.Outlook;
  model->Support = options.Support;
  model->Email = options.Email;
  model->ReplyTo = options.ReplyTo;
  RiskTab->tarqRisksVersions.TestEachTime = options.RisksTestEachTime;
  TransferTab->XbrlDialog = options.XbrlFiles;
  // The view fills the topics after the options, so none is chosen.
  const int current = Pages->currentIndex();
  // The old view is removed and deleted first, so only one support tab exists after each opening.
  if (SupportPage != nullptr) {
    Pages->removeTab(Pages->indexOf(SupportPage));
    delete SupportPage;
  }
  SupportPage = new TSupportPageView(std::move(model), Pages);
  SupportPage->FilesDialog = options.SupportFiles;
  Pages->insertTab(0, SupportPage, QStringLiteral("Техподдержка"));
  if (opened_) Pages->setCurrentIndex(current);
}

// SupportPage is null only before the first OpenSupportPage. The values are read from the support,
// risk and transfer widgets as the user left them.
void TfrmData::SaveOptions() {
  if (SupportPage == nullptr) return;
  TDataOptions options;
  options.Outlook = SupportPage->rbOutlook->isChecked();
  options.Support = SupportPage->cbSupport->isChecked();
  options.Email = SupportPage->cbEmail->isChecked();
  options.ReplyTo = Ss(SupportPage->eReplyTo->text());
  options.TopicIndex = SupportPage->emailTopic->currentIndex();
  options.RisksTestEachTime = RiskTab->tarqRisksVersions.TestEachTime;
  options.SupportFiles = SupportPage->FilesDialog;
  options.XbrlFiles = TransferTab->XbrlDialog;
  try {
    TSettingsStore store = TSettingsStore::User();
    WriteDataOptions(store, configuration_.GetPrefix(), options);
  } catch (const std::exception&) {
    // The choices are a convenience; losing them is no error.
  }
}

// One window serves the whole program and keeps the configuration and parent of the call that made
// it; later arguments are used only if the QPointer has gone null because the window was deleted.
void ShowDataOperations(TStructure& configuration, QWidget* parent) {
  static QPointer<TfrmData> window;
  if (window == nullptr) window = new TfrmData(configuration, parent);
  window->Execute();
}

}  // namespace tarq
