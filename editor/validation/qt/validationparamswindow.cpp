/*
 * Builds the validation parameters window and its exclusion-list dialog as Qt views over their
 * models. Widget signals copy the new value into the matching model field and, for most widgets,
 * call the model's handler; ModelChanged and ShowModel copy the model back into the widgets. While
 * ModelChanged runs, showing_ is set, so the signals that setting a widget raises are not written
 * back into the model. Model errors reach a message box through Guard or ShowError, and EAbort
 * ends a handler without a message. The process keeps one window in theWindow:
 * ShowValidationParams creates it or replaces it for a new proxy, and closing the window only
 * hides it.
 */
#include "editor/validation/qt/validationparamswindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "editor/validation/qt/validationwindow.h"
#include "platform/exceptions.h"
#include "platform/qt/qtext.h"
#include "platform/qt/windowrect.h"
#include "platform/settingsstore.h"
#include "runtime/facade.h"
#include "runtime/messagehook.h"
#include "runtime/structure.h"

namespace tarq {

namespace {

// The single parameters window. ShowValidationParams sets it, the destructor clears it, and
// xbrlTstForm reads it.
TxbrlTstWindow* theWindow = nullptr;

QWidget* Panel(QWidget* parent, QLayout* layout) {
  auto* panel = new QWidget(parent);
  panel->setLayout(layout);
  layout->setContentsMargins(6, 4, 6, 4);
  return panel;
}

// The message box has no owner window and shows the exception's own text, so a model's message
// reaches the user unchanged.
void ShowError(const std::exception& e) {
  MessageHook(nullptr, e.what(), "Ошибка", kMbIconError);
}

}  // namespace

// ---- The exclusion list ------------------------------------------------------------

TexcludeAssertionsDialog::TexcludeAssertionsDialog(TProxy& proxy, QWidget* parent)
    : QDialog(parent), model_(proxy) {
  setWindowTitle(Qs(kExclusionsCaption));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(
      Qs("Список контрольных соотношений, которые должны быть исключены из проверки"), this));
  memExclusions = new QPlainTextEdit(this);
  memExclusions->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memExclusions->setLineWrapMode(QPlainTextEdit::NoWrap);
  layout->addWidget(memExclusions, 1);
  bottomLabel = new QLabel(
      Qs("Перечислите идентификаторы исключаемых из проверки соотношений по одному в строке"),
      this);
  layout->addWidget(bottomLabel);
  auto* bottom = new QHBoxLayout();
  rbIds = new QRadioButton(Qs("Идентификаторы"), this);
  rbTexts = new QRadioButton(Qs("Тексты"), this);
  rbIds->setChecked(true);
  BitBtn1 = new QPushButton(Qs("OK"), this);
  bottom->addWidget(rbIds);
  bottom->addWidget(rbTexts);
  bottom->addStretch();
  bottom->addWidget(BitBtn1);
  layout->addLayout(bottom);
  resize(520, 380);

  // A toggle that agrees with the model's current mode changes nothing and is skipped.
  connect(rbTexts, &QRadioButton::toggled, this, [this](bool texts) {
    if (texts == !model_.rbIds) return;
    // When leaving ids mode, the memo's edits go into the model first so the switch works on what
    // the user typed. TakeMemo ignores the memo in texts mode.
    if (texts) TakeMemo();
    try {
      model_.rbTextsClick(texts);
    } catch (const std::exception& e) {
      ShowError(e);
    }
    // ShowModel also runs after an error, so the radios and memo go back to whatever mode the
    // model ended in.
    ShowModel();
  });
  // On an error the dialog stays open with the user's text still in the memo. Only a successful
  // Accept closes it.
  connect(BitBtn1, &QPushButton::clicked, this, [this] {
    TakeMemo();
    try {
      model_.Accept();
    } catch (const std::exception& e) {
      ShowError(e);
      return;
    }
    accept();
  });
}

// In texts mode the memo does not hold the ids, so it is not read back. The text splits on
// newlines and trailing empty lines are dropped: "a\n\nb\n\n" gives {"a", "", "b"}, so blank lines
// in the middle are kept.
void TexcludeAssertionsDialog::TakeMemo() {
  if (!model_.rbIds) return;
  model_.memExclusions.clear();
  const QStringList lines = memExclusions->toPlainText().split('\n');
  for (const QString& line : lines) model_.memExclusions.push_back(line.toStdString());
  while (!model_.memExclusions.empty() && model_.memExclusions.back().empty()) model_.memExclusions.pop_back();
}

void TexcludeAssertionsDialog::ShowModel() {
  QStringList lines;
  for (const std::string& line : model_.memExclusions) lines << Qs(line);
  memExclusions->setPlainText(lines.join('\n'));
  memExclusions->setReadOnly(model_.MemoReadOnly());
  bottomLabel->setVisible(model_.bottomLabelVisible());
  BitBtn1->setEnabled(model_.BitBtn1Enabled());
  // Blocking rbTexts keeps both setChecked calls from re-entering the toggled handler, including
  // the uncheck that the exclusive radio group sends to rbTexts.
  QSignalBlocker block(rbTexts);
  rbTexts->setChecked(!model_.rbIds);
  rbIds->setChecked(model_.rbIds);
}

void TexcludeAssertionsDialog::Edit() {
  model_.Load();
  // The mode stays as it was left; the memo shows ids again.
  if (!model_.rbIds) {
    // The freshly loaded list is kept as the saved ids. rbIds is set first so that
    // rbTextsClick(true) runs as a switch out of ids mode, the way a user's click would.
    model_.SavedIds = model_.memExclusions;
    model_.rbIds = true;
    model_.rbTextsClick(true);
  }
  ShowModel();
  // Modal: Edit returns only after OK or after the dialog is closed.
  exec();
}

// ---- The parameters window -----------------------------------------------------------

TxbrlTstWindow::TxbrlTstWindow(TProxy& proxy, QWidget* parent)
    : QWidget(parent, Qt::Window), proxy_(proxy), model_(proxy, pump_) {
  // Lets the model call ModelChanged and the other window methods back. The destructor clears it.
  model_.Window = this;
  setWindowTitle(Qs(kValidationParamsCaption));
  exclusions_ = std::make_unique<TexcludeAssertionsDialog>(proxy, this);

  auto* loading = new QHBoxLayout();
  auto* loadingLabel = new QLabel(Qs("Загрузка библиотеки проверки. Подождите."));
  QFont bold = loadingLabel->font();
  bold.setBold(true);
  loadingLabel->setFont(bold);
  loading->addWidget(loadingLabel);
  panLoading = Panel(this, loading);
  loadingLabel->setParent(panLoading);

  auto* info = new QHBoxLayout();
  panInfo = Panel(this, info);
  info->addWidget(new QLabel(Qs("Используется библиотека проверки:"), panInfo));
  labInfo = new QLabel(panInfo);
  labInfo->setFont(bold);
  info->addWidget(labInfo);
  info->addStretch();

  auto* rolesLayout = new QVBoxLayout();
  panRoles = Panel(this, rolesLayout);
  auto* Panel1 = new QHBoxLayout();
  checkAll = new QCheckBox(Qs("Все проверки"), panRoles);
  cbRoleSets = new QComboBox(panRoles);
  cbRoleSets->addItems({Qs("Набор ролей таксономии"), Qs("Набор ролей Морванел")});
  checkWWW = new QCheckBox(
      Qs("Использовать общую базу данных в интернете для просмотра статистики "), panRoles);
  Panel1->addWidget(checkAll);
  Panel1->addWidget(cbRoleSets);
  Panel1->addWidget(checkWWW);
  Panel1->addStretch();
  rolesLayout->addLayout(Panel1);
  roles = new QListWidget(panRoles);
  roles->setWordWrap(true);
  roles->setSelectionMode(QAbstractItemView::ExtendedSelection);
  roles->setAlternatingRowColors(true);
  QPalette palette = roles->palette();
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::AlternateBase, QColor(0xE0, 0xE0, 0xE0));
  roles->setPalette(palette);
  roles->setStyleSheet("QListWidget::item { padding: 5px 0px 5px 4px; }");
  rolesLayout->addWidget(roles, 1);

  auto* limits = new QGridLayout();
  panLimits = Panel(this, limits);
  cbAmount = new QComboBox(panLimits);
  for (const std::string& item : AmountItems()) cbAmount->addItem(Qs(item));
  cbTimeout = new QComboBox(panLimits);
  for (const std::string& item : TimeoutItems()) cbTimeout->addItem(Qs(item));
  cbUseExclusions = new QCheckBox(Qs("Не проверять соотношения из списка"), panLimits);
  btnExclude = new QPushButton(Qs("Настроить список исключений"), panLimits);
  limits->addWidget(cbAmount, 0, 0, 1, 2);
  limits->addWidget(cbTimeout, 1, 0, 1, 2);
  limits->addWidget(cbUseExclusions, 2, 0);
  limits->addWidget(btnExclude, 2, 1, Qt::AlignRight);

  auto* run = new QGridLayout();
  panRun = Panel(this, run);
  testExternal = new QRadioButton(Qs(kExternalFileCaption), panRun);
  FilenameEdit = new QLineEdit(panRun);
  FilenameBrowse = new QToolButton(panRun);
  FilenameBrowse->setText("...");
  testCurrent = new QRadioButton(Qs("Проверить текущие данные"), panRun);
  cbThreads = new QComboBox(panRun);
  for (const std::string& item : ThreadItems()) cbThreads->addItem(Qs(item));
  btnShowProtocol = new QPushButton(Qs("Показать предыдущий протокол"), panRun);
  btnRun = new QPushButton(Qs("Запустить проверку"), panRun);
  btnCancel = new QPushButton(Qs("Закрыть"), panRun);
  auto* file = new QHBoxLayout();
  file->addWidget(FilenameEdit, 1);
  file->addWidget(FilenameBrowse);
  run->addWidget(testExternal, 0, 0);
  run->addLayout(file, 0, 1, 1, 3);
  run->addWidget(testCurrent, 1, 0);
  run->addWidget(cbThreads, 1, 1);
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(btnShowProtocol);
  buttons->addStretch();
  buttons->addWidget(btnRun);
  buttons->addWidget(btnCancel);
  run->addLayout(buttons, 2, 0, 1, 4);
  run->setColumnStretch(2, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(panLoading);
  layout->addWidget(panInfo);
  layout->addWidget(panRoles, 1);
  layout->addWidget(panLimits);
  layout->addWidget(panRun);
  resize(760, 560);

  // The model hands over a run request and the protocol window is opened for it with this window's
  // proxy.
  model_.StartRun = [this](const TValidationRequest& request) { ShowValidationProtocol(proxy_, request); };
  // The id is read and written in place. On cancel it stays unchanged and false tells the model to
  // stop.
  model_.AskAssertionId = [this](std::string& id) {
    bool ok = false;
    const QString text = QInputDialog::getText(this, Qs(kSingleAssertionCaption), QString(),
                                               QLineEdit::Normal, Qs(id), &ok);
    if (ok) id = text.toStdString();
    return ok;
  };

  // Setting a row's text or check state in ModelChanged also raises itemChanged, so showing_
  // guards against that. The row check stops items outside the model's list from indexing it.
  connect(roles, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (showing_) return;
    const int row = roles->row(item);
    if (row >= 0 && row < static_cast<int>(model_.roles.size()))
      model_.roles[static_cast<size_t>(row)].Checked = item->checkState() == Qt::Checked;
  });
  connect(checkAll, &QCheckBox::toggled, this, [this](bool on) {
    if (showing_) return;
    model_.checkAll = on;
    model_.checkAllClick();
  });
  connect(cbRoleSets, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (showing_) return;
    model_.cbRoleSetsIndex = index;
    // A role-set change can fail while the model loads the set, so Guard turns an error into a
    // message.
    Guard([this] { model_.cbRoleSetsChange(); });
  });
  connect(checkWWW, &QCheckBox::toggled, this, [this](bool on) {
    if (!showing_) model_.checkWWWChecked = on;
  });
  connect(cbAmount, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!showing_) model_.cbAmountIndex = index;
  });
  connect(cbTimeout, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!showing_) model_.cbTimeoutIndex = index;
  });
  connect(cbThreads, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!showing_) model_.cbThreadsIndex = index;
  });
  connect(cbUseExclusions, &QCheckBox::toggled, this, [this](bool on) {
    if (showing_) return;
    model_.cbUseExclusions = on;
    model_.cbUseExclusionsClick();
  });
  connect(btnExclude, &QPushButton::clicked, this, [this] { Guard([this] { exclusions_->Edit(); }); });
  // Connected only to testCurrent. Because toggled fires on unchecking as well, a click on
  // testExternal reaches the model too, through testCurrent turning off.
  auto radio = [this] {
    if (showing_) return;
    model_.testCurrent = testCurrent->isChecked();
    model_.testCurrentClick();
  };
  connect(testCurrent, &QRadioButton::toggled, this, radio);
  connect(FilenameEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (showing_) return;
    model_.FilenameEditFileName = text.toStdString();
    model_.FilenameEditChange();
  });
  connect(FilenameBrowse, &QToolButton::clicked, this, [this] {
    QFileDialog dialog(this, Qs("Выберите XBRL-экземпляр для проверки"), FilenameEdit->text());
    dialog.setNameFilters(
        {Qs("XML файлы (*.xml)"), Qs("XBRL файлы (*.xbrl)"), Qs("Все файлы (*.*)")});
    dialog.setDefaultSuffix("xml");
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Setting the text raises textChanged, so the model receives the chosen file through the
    // handler above.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
      FilenameEdit->setText(dialog.selectedFiles().first());
  });
  connect(btnShowProtocol, &QPushButton::clicked, this, [this] { Guard([this] { model_.btnShowProtocolClick(); }); });
  connect(btnRun, &QPushButton::clicked, this, [this] { Guard([this] { model_.btnRunClick(); }); });
  // Closing only hides the window. hideEvent then saves its placement and settings.
  connect(btnCancel, &QPushButton::clicked, this, &QWidget::hide);

  // Only widgets that exist at this point get the filter, so the form's keys are seen whichever of
  // them has focus.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
  installEventFilter(this);
  RestorePlacement();
  ModelChanged();
}

// Clearing the back pointer keeps the model from calling a window that is gone. theWindow is
// cleared only if it points here.
TxbrlTstWindow::~TxbrlTstWindow() {
  model_.Window = nullptr;
  if (theWindow == this) theWindow = nullptr;
}

// The exception stops here, so a failing handler never unwinds into Qt's signal delivery. EAbort
// ends the handler without a message.
void TxbrlTstWindow::Guard(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    ShowError(e);
  }
}

bool TxbrlTstWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const QString text = static_cast<QKeyEvent*>(event)->text();
    // Only the keys "1" and "t" are passed on. The filter never consumes an event, so typing "1"
    // into FilenameEdit both enters the character and calls FormKeyPress.
    if (text == "1" || text == "t") {
      const char32_t key = text == "1" ? U'1' : U't';
      Guard([this, key] { model_.FormKeyPress(key); });
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TxbrlTstWindow::ModelChanged() {
  showing_ = true;
  panLoading->setVisible(model_.panLoadingVisible);
  panInfo->setVisible(model_.panInfoVisible);
  panRoles->setVisible(model_.panRolesVisible);
  panLimits->setVisible(model_.panLimitsVisible);
  panRun->setVisible(model_.panRunVisible);
  labInfo->setText(Qs(model_.labInfo));
  // The list is rebuilt only when the number of rows changes. Otherwise items are updated in
  // place, which keeps the selection and the scroll position.
  if (roles->count() != static_cast<int>(model_.roles.size())) roles->clear();
  for (size_t i = 0; i < model_.roles.size(); ++i) {
    QListWidgetItem* item = roles->item(static_cast<int>(i));
    if (item == nullptr) {
      item = new QListWidgetItem(roles);
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    }
    item->setText(Qs(model_.roles[i].Text));
    item->setCheckState(model_.roles[i].Checked ? Qt::Checked : Qt::Unchecked);
  }
  checkAll->setChecked(model_.checkAll);
  cbRoleSets->setVisible(model_.cbRoleSetsVisible);
  cbRoleSets->setCurrentIndex(model_.cbRoleSetsIndex);
  checkWWW->setVisible(model_.checkWWWVisible);
  checkWWW->setChecked(model_.checkWWWChecked);
  cbAmount->setCurrentIndex(model_.cbAmountIndex);
  cbTimeout->setCurrentIndex(model_.cbTimeoutIndex);
  cbUseExclusions->setChecked(model_.cbUseExclusions);
  // Checked, the box says so in red and bold; else the window's font.
  QFont font = this->font();
  font.setBold(model_.cbUseExclusions);
  cbUseExclusions->setFont(font);
  cbUseExclusions->setStyleSheet(model_.cbUseExclusions ? "color: red;" : "");
  btnExclude->setVisible(model_.btnExcludeVisible);
  testCurrent->setChecked(model_.testCurrent);
  testExternal->setChecked(!model_.testCurrent);
  testCurrent->setEnabled(model_.testCurrentEnabled);
  // Comparing first avoids resetting the text, and with it the cursor, on every refresh while the
  // user types a path.
  if (FilenameEdit->text().toStdString() != model_.FilenameEditFileName)
    FilenameEdit->setText(Qs(model_.FilenameEditFileName));
  FilenameEdit->setVisible(model_.FilenameEditVisible);
  FilenameBrowse->setVisible(model_.FilenameEditVisible);
  cbThreads->setVisible(model_.cbThreadsVisible);
  cbThreads->setCurrentIndex(model_.cbThreadsIndex);
  btnShowProtocol->setVisible(model_.btnShowProtocolVisible);
  btnRun->setEnabled(model_.btnRunEnabled);
  showing_ = false;
}

void TxbrlTstWindow::BringToFront() {
  show();
  raise();
  activateWindow();
}

// The window rectangle and the model's settings share the model's key. If restoring the rectangle
// throws, the model's settings are not restored either.
void TxbrlTstWindow::RestorePlacement() {
  try {
    const TSettingsStore store = TSettingsStore::User();
    RestoreWindowRect(this, store, model_.SettingsKey());
    model_.RestoreSettings(store);
  } catch (const Exception&) {
    // No configuration folder: the window opens as designed.
  }
}

void TxbrlTstWindow::SavePlacement() {
  try {
    TSettingsStore store = TSettingsStore::User();
    SaveWindowRect(this, store, model_.SettingsKey());
    model_.SaveSettings(store);
  } catch (const Exception&) {
    // The choices are a convenience; losing them is no error.
  }
}

// The window is kept alive and hidden so ShowValidationParams can show it again with its state.
void TxbrlTstWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  hide();
}

// Every hide saves placement and settings: the close box, the Закрыть button, and a failed Prepare
// alike.
void TxbrlTstWindow::hideEvent(QHideEvent* event) {
  SavePlacement();
  QWidget::hideEvent(event);
}

TxbrlTstWindow* xbrlTstForm() { return theWindow; }

void ShowValidationParams(TProxy& proxy) {
  // A window of an earlier façade (the organisation, period or data root
  // changed since) must not reach the freed one.
  if (theWindow != nullptr && &theWindow->Proxy() != &proxy) delete theWindow;
  if (theWindow == nullptr) theWindow = new TxbrlTstWindow(proxy);
  TxbrlTstWindow* window = theWindow;
  // The protocol path is taken fresh from the configuration on every call, because it can change
  // while the window is kept.
  window->Model().ProtocolPath = proxy.Configuration().GetProtocolFileName();
  bool prepared = false;
  try {
    // Prepare's result decides whether the window stays. A false result, an EAbort or any other
    // error leaves it hidden.
    prepared = window->Model().Prepare();
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    ShowError(e);
  }
  if (!prepared) window->hide();
}

// The destructor clears theWindow, so a second call deletes a null pointer, which does nothing.
void FreeValidationParams() { delete theWindow; }

}  // namespace tarq
