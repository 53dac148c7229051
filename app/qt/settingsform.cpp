/*
 * Hosts the settings dialog, the chooser of a stored ОГРН and period, and the window that copies
 * data to a new data place; each window hands the work to its model and only moves values.
 * TsettingsFrm::Execute loads the model, copies it into the controls with ShowModel, runs the
 * dialog modally and applies the model on OK. The radio clicks, the check and list buttons and OK
 * first call TakeControls, so the model sees what is on screen. The chooser and the copy window
 * each live in a function-local QPointer: made on the first call, then reused until Qt destroys
 * them.
 */
#include "app/qt/settingsform.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/datetime.h"
#include "platform/qt/qtext.h"
#include "platform/qt/standardbuttons.h"
#include "runtime/facade.h"
#include "runtime/structure.h"

namespace tarq {

namespace {

// Goes through year, month and day so that the picker's QDate and the model's TDateTime can be
// exchanged; TakeControls uses the inverse below.
QDate ToQDate(TDateTime date) {
  int year = 0, month = 0, day = 0;
  DecodeDate(date, year, month, day);
  return QDate(year, month, day);
}

TDateTime FromQDate(const QDate& date) { return EncodeDate(date.year(), date.month(), date.day()); }

// Lets only digits and backspace reach the ОГРН edit; whatever else arrives
// (a paste) is cleaned after the change.
class TOgrnKeys : public QObject {
 public:
  using QObject::QObject;

 protected:
  // Returning true swallows the event and false lets the edit handle it; only key presses are
  // judged, and every other event goes to the base filter.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    // Keys without text (arrows, delete, shortcuts) edit as usual.
    if (text.isEmpty() || key->key() == Qt::Key_Backspace) return false;
    // The paste shortcut passes so that the pasted text arrives; the textChanged handler in the
    // constructor then strips it.
    if (key->matches(QKeySequence::Paste)) return false;
    // Only the first code point of the key's text is tested; the text is not empty here, because
    // that case returned above.
    const char32_t code = text.toUcs4().value(0);
    // A character the model rejects is swallowed and never reaches the edit.
    return !TProgramSettings::OgrnKeyAccepted(code);
  }
};

}  // namespace

// ---- The settings dialog --------------------------------------------------------

TsettingsFrm::TsettingsFrm(TStructure& configuration, TSettingsEnvironment environment,
                           QWidget* parent)
    : QDialog(parent), model_(configuration, [&] {
        // This immediately invoked lambda fills in the by-value environment before model_ is
        // built; model_ is declared before configuration_, so it is initialised first and uses the
        // parameter. Owner becomes the dialog under construction.
        environment.Owner = this;
        // The copy offered in the copy window, over the façade of the moment.
        if (!environment.ChangeDataPlace)
          environment.ChangeDataPlace = [&configuration, this](const std::string& oldRoot,
                                                               const std::string& newRoot) {
            // The default copy runs through the shared copy window with no log shower, parented to
            // this dialog; it captures this, so it must not outlive the dialog.
            return ChangeDataPlaceWithWindow(configuration, oldRoot, newRoot, {}, this);
          };
        return environment;
      }()),
      configuration_(configuration) {
  setWindowTitle(Qs(TProgramSettings::kCaption));
  auto* layout = new QVBoxLayout(this);

  auto* top = new QGridLayout;
  top->addWidget(new QLabel(QStringLiteral("ОГРН/ОГРНИП:"), this), 0, 0);
  OgrnEdit = new QLineEdit(this);
  // The filter is parented to the edit, so it is deleted together with it.
  OgrnEdit->installEventFilter(new TOgrnKeys(OgrnEdit));
  ListButton = new QPushButton(QStringLiteral("V"), this);
  // Room for two "V" glyphs plus 16 pixels of button margin.
  ListButton->setFixedWidth(ListButton->fontMetrics().horizontalAdvance("VV") + 16);
  auto* ogrnRow = new QHBoxLayout;
  ogrnRow->addWidget(OgrnEdit, 1);
  ogrnRow->addWidget(ListButton);
  top->addLayout(ogrnRow, 0, 1);
  top->addWidget(new QLabel(QStringLiteral("Отчетный период:"), this), 1, 0);
  PeriodList = new QComboBox(this);
  PeriodPicker = new QDateEdit(this);
  PeriodPicker->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  PeriodPicker->setCalendarPopup(true);
  auto* periodRow = new QHBoxLayout;
  periodRow->addWidget(PeriodList, 1);
  periodRow->addWidget(PeriodPicker, 1);
  top->addLayout(periodRow, 1, 1);
  top->setColumnStretch(1, 1);
  layout->addLayout(top);

  auto* place = new QGroupBox(QStringLiteral("Местоположение базы данных"), this);
  auto* placeLayout = new QGridLayout(place);
  LocalRadio = new QRadioButton(QStringLiteral("База данных находится на локальном  диске"), place);
  NetworkRadio = new QRadioButton(QStringLiteral("База данных находится на сетевом диске"), place);
  LockServerRadio =
      new QRadioButton(QStringLiteral("База данных доступна через сервер блокировок"), place);
  FolderEdit = new QLineEdit(place);
  AddressEdit = new QLineEdit(place);
  CheckButton = new QPushButton(QStringLiteral("Проверить"), place);
  HelpButton = new QToolButton(place);
  HelpButton->setText(QStringLiteral("?"));
  HelpButton->setToolTip(QStringLiteral("Подробнее"));
  // The group makes the three radios exclusive among themselves.
  auto* radios = new QButtonGroup(this);
  radios->addButton(LocalRadio);
  radios->addButton(NetworkRadio);
  radios->addButton(LockServerRadio);
  placeLayout->addWidget(LocalRadio, 0, 0, 1, 3);
  placeLayout->addWidget(NetworkRadio, 1, 0, 1, 3);
  placeLayout->addWidget(FolderEdit, 2, 0, 1, 3);
  placeLayout->addWidget(LockServerRadio, 3, 0, 1, 3);
  placeLayout->addWidget(AddressEdit, 4, 0);
  placeLayout->addWidget(CheckButton, 4, 1);
  placeLayout->addWidget(HelpButton, 4, 2);
  placeLayout->setColumnStretch(0, 1);
  layout->addWidget(place);

  auto* work = new QGroupBox(QStringLiteral("Организация работы"), this);
  auto* workLayout = new QGridLayout(work);
  NoPagesBox =
      new QCheckBox(QStringLiteral("Не использовать страницы для подразделов отчетных форм"), work);
  ProxyBox = new QCheckBox(QStringLiteral("Использовать отдельный процесс для хранилища"), work);
  ProxyNote = new QLabel(QStringLiteral("при работе в локальном режиме"), work);
  workLayout->addWidget(NoPagesBox, 0, 0, 1, 2);
  workLayout->addWidget(ProxyBox, 1, 0);
  workLayout->addWidget(ProxyNote, 1, 1);
  workLayout->setColumnStretch(1, 1);
  layout->addWidget(work);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  // Being the default, OK also answers Enter, which runs the overridden accept below.
  OkButton = NewStandardButton(QDialogButtonBox::Ok, this);
  OkButton->setDefault(true);
  CancelButton = NewStandardButton(QDialogButtonBox::Cancel, this);
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  layout->addLayout(buttons);

  // This is the overridden accept, so OK passes through CloseQuery before the dialog can close.
  connect(OkButton, &QPushButton::clicked, this, &TsettingsFrm::accept);
  connect(CancelButton, &QPushButton::clicked, this, &TsettingsFrm::reject);
  connect(LocalRadio, &QRadioButton::clicked, this,
          [this] { ChoiceClicked(TDataPlaceChoice::Local); });
  connect(NetworkRadio, &QRadioButton::clicked, this,
          [this] { ChoiceClicked(TDataPlaceChoice::NetworkFolder); });
  connect(LockServerRadio, &QRadioButton::clicked, this,
          [this] { ChoiceClicked(TDataPlaceChoice::LockServer); });
  // Replaces the text with its OgrnDigits form and puts the cursor at the end. The early return
  // when nothing changed stops the loop that setText would otherwise start, since setText emits
  // textChanged again with text that is already clean.
  connect(OgrnEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
    const QString digits = Qs(TProgramSettings::OgrnDigits(Ss(text)));
    if (digits == text) return;
    OgrnEdit->setText(digits);
    OgrnEdit->setCursorPosition(static_cast<int>(digits.size()));
  });
  // The check reads the address from the model, so the controls are taken first.
  connect(CheckButton, &QPushButton::clicked, this, [this] {
    TakeControls();
    model_.CheckLockServerButton();
  });
  connect(HelpButton, &QToolButton::clicked, this, [this] { model_.OpenHelp(); });
  connect(ListButton, &QPushButton::clicked, this, &TsettingsFrm::ChooseOgrnPeriod);
  setMinimumWidth(520);
}

// Load comes before ShowModel so the controls show the configuration as it is now. A cancel
// returns false without applying anything; after OK the result is whatever Apply returns.
bool TsettingsFrm::Execute() {
  model_.Load();
  ShowModel();
  if (exec() != QDialog::Accepted) return false;
  return model_.Apply();
}

void TsettingsFrm::ShowModel() {
  // The period list is rebuilt on every showing and only then given the model's index.
  PeriodList->clear();
  for (const std::string& caption : model_.Periods) PeriodList->addItem(Qs(caption));
  PeriodList->setCurrentIndex(model_.PeriodIndex);
  // Exactly one of the list and the date picker is visible, as UsesDatePicker decides; the
  // picker's date is set only when it is the one shown.
  PeriodList->setVisible(!model_.UsesDatePicker());
  PeriodPicker->setVisible(model_.UsesDatePicker());
  if (model_.UsesDatePicker()) PeriodPicker->setDate(ToQDate(model_.PickerDate));
  NoPagesBox->setChecked(model_.NoPages);
  OgrnEdit->setText(Qs(model_.Ogrn));
  FolderEdit->setText(Qs(model_.Folder));
  AddressEdit->setText(Qs(model_.Address));
  ProxyBox->setChecked(model_.UseRuntimeProxy);
  ProxyBox->setVisible(model_.ProxyOptionVisible());
  ProxyNote->setVisible(model_.ProxyOptionVisible());
  LocalRadio->setChecked(model_.Choice() == TDataPlaceChoice::Local);
  NetworkRadio->setChecked(model_.Choice() == TDataPlaceChoice::NetworkFolder);
  LockServerRadio->setChecked(model_.Choice() == TDataPlaceChoice::LockServer);
  ShowEnabling();
}

// Both the period index and the picker date are handed over whichever is visible; the model
// decides which one counts.
void TsettingsFrm::TakeControls() {
  model_.Ogrn = Ss(OgrnEdit->text());
  model_.PeriodIndex = PeriodList->currentIndex();
  model_.PickerDate = FromQDate(PeriodPicker->date());
  model_.Folder = Ss(FolderEdit->text());
  model_.Address = Ss(AddressEdit->text());
  model_.NoPages = NoPagesBox->isChecked();
  model_.UseRuntimeProxy = ProxyBox->isChecked();
}

// The help button follows the check button's flag; the list button, the proxy box and its note
// share one flag.
void TsettingsFrm::ShowEnabling() {
  const TDataPlaceEnabling enabling = model_.Enabling();
  FolderEdit->setEnabled(enabling.FolderEdit);
  AddressEdit->setEnabled(enabling.AddressEdit);
  CheckButton->setEnabled(enabling.CheckButtons);
  HelpButton->setEnabled(enabling.CheckButtons);
  ListButton->setEnabled(enabling.ListAndProxy);
  ProxyBox->setEnabled(enabling.ListAndProxy);
  ProxyNote->setEnabled(enabling.ListAndProxy);
}

// The controls are taken first so that text typed so far survives SetChoice; afterwards only the
// folder edit is refreshed from the model.
void TsettingsFrm::ChoiceClicked(TDataPlaceChoice choice) {
  TakeControls();
  model_.SetChoice(choice);
  FolderEdit->setText(Qs(model_.Folder));
  ShowEnabling();
}

// NewDataRoot reads the folder and address just taken, so the list comes from the data place on
// screen. After a cancel, ogrn and caption are empty and are passed to TakeOgrnPeriod all the
// same.
void TsettingsFrm::ChooseOgrnPeriod() {
  TakeControls();
  std::string ogrn, caption;
  SelectOgrnPeriod(configuration_, model_.NewDataRoot(), ogrn, caption, this);
  model_.TakeOgrnPeriod(ogrn, caption);
  OgrnEdit->setText(Qs(model_.Ogrn));
  PeriodList->setCurrentIndex(model_.PeriodIndex);
}

// The dialog closes only when CloseQuery returns None; for any other answer it stays open, with
// focus moved to the control at fault.
void TsettingsFrm::accept() {
  TakeControls();
  switch (model_.CloseQuery()) {
    case TSettingsFocus::None:
      QDialog::accept();
      return;
    case TSettingsFocus::Ogrn:
      OgrnEdit->setFocus();
      break;
    case TSettingsFocus::Periods:
      PeriodList->setFocus();
      break;
    case TSettingsFocus::DataPath:
      FolderEdit->setFocus();
      break;
    // Stays open without moving the focus.
    case TSettingsFocus::LockServer:
      break;
    case TSettingsFocus::Proxy:
      ProxyBox->setFocus();
      break;
  }
}

// ---- The choice among stored organisations and periods -------------------------

namespace {

// The stored lines in real columns: blanks cannot align them in a
// proportional font.
QTreeWidget* NewOgrnPeriodList(QWidget* parent) {
  auto* list = new QTreeWidget(parent);
  // A flat list needs no branch indentation in its first column.
  list->setRootIsDecorated(false);
  list->setHeaderLabels({QStringLiteral("Период"), QStringLiteral("ОГРН"), QStringLiteral("Изменен")});
  return list;
}

}  // namespace

TSelectOgrnPeriodFrm::TSelectOgrnPeriodFrm(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Выберите  Период и ОГРН из доступных"));
  auto* layout = new QVBoxLayout(this);
  List = NewOgrnPeriodList(this);
  layout->addWidget(List);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  OkButton = NewStandardButton(QDialogButtonBox::Ok, this);
  auto* cancel = NewStandardButton(QDialogButtonBox::Cancel, this);
  buttons->addWidget(OkButton);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(List, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
  resize(460, 300);
}

// The window is reused, so the list is cleared first. Each row keeps its whole original line under
// Qt::UserRole in column 0 and returns it unchanged, so SplitOgrnPeriodLine only affects what is
// displayed.
std::string TSelectOgrnPeriodFrm::Execute(const std::vector<std::string>& lines) {
  List->clear();
  for (const std::string& line : lines) {
    const TOgrnPeriodLine parts = SplitOgrnPeriodLine(line);
    auto* item = new QTreeWidgetItem(List, {Qs(parts.PeriodValue), Qs(parts.Ogrn), Qs(parts.Changed)});
    item->setData(0, Qt::UserRole, Qs(line));
  }
  for (int column = 0; column < List->columnCount(); ++column) List->resizeColumnToContents(column);
  // Empty both when the dialog is cancelled and when OK is pressed with no current row.
  if (exec() != QDialog::Accepted || List->currentItem() == nullptr) return {};
  return Ss(List->currentItem()->data(0, Qt::UserRole).toString());
}

void SelectOgrnPeriod(const TStructure& configuration, const std::string& dataRoot,
                      std::string& ogrn, std::string& periodCaption, QWidget* parent) {
  // The QPointer becomes null once the window is destroyed, and the next call then makes a new
  // one; parent is used only when the window is created.
  static QPointer<TSelectOgrnPeriodFrm> window;
  if (window == nullptr) window = new TSelectOgrnPeriodFrm(parent);
  // Both outputs are cleared first, so a cancel leaves them empty.
  ogrn.clear();
  periodCaption.clear();
  const std::string line = window->Execute(StoredOgrnPeriods(configuration, dataRoot));
  if (!line.empty()) ReadOgrnPeriodLine(configuration, line, ogrn, periodCaption);
}

// ---- The copy to a new data place -----------------------------------------------

TChangeDataPlaceFrm::TChangeDataPlaceFrm(QWidget* parent) : QDialog(parent) {
  setWindowTitle(Qs(TChangeDataPlace::kCaption));
  auto* layout = new QVBoxLayout(this);
  // The explanation's CR LF line ends become plain LF for the label.
  Explanation = new QLabel(Qs(TChangeDataPlace::kExplanation).replace("\r\n", "\n"), this);
  Explanation->setWordWrap(true);
  layout->addWidget(Explanation);
  auto* lists = new QGridLayout;
  OldRootEdit = new QLineEdit(this);
  OldRootEdit->setReadOnly(true);
  NewRootEdit = new QLineEdit(this);
  NewRootEdit->setReadOnly(true);
  OldList = new QListWidget(this);
  NewList = new QListWidget(this);
  lists->addWidget(OldRootEdit, 0, 0);
  lists->addWidget(NewRootEdit, 0, 1);
  lists->addWidget(OldList, 1, 0);
  lists->addWidget(NewList, 1, 1);
  layout->addLayout(lists, 1);
  auto* buttons = new QHBoxLayout;
  CopyButton = new QPushButton(QStringLiteral("Скопировать данные"), this);
  auto* close = new QPushButton(QStringLiteral("OK"), this);
  buttons->addWidget(CopyButton);
  buttons->addStretch(1);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  connect(CopyButton, &QPushButton::clicked, this, &TChangeDataPlaceFrm::Copy);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  // A changed check box is written back to the model's OldList at the same row. It is ignored
  // while ShowLists fills the list (setCheckState emits itemChanged too), when no model is being
  // shown, and when the row is out of range.
  connect(OldList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    const int row = OldList->row(item);
    if (!filling_ && model_ != nullptr && row >= 0 && row < static_cast<int>(model_->OldList.size()))
      model_->OldList[row].Checked = item->checkState() == Qt::Checked;
  });
  resize(760, 380);
}

// model_ is set only while exec runs and cleared afterwards, so later signals find no model.
void TChangeDataPlaceFrm::Execute(TChangeDataPlace& model) {
  model_ = &model;
  model.Owner = this;
  OldRootEdit->setText(Qs(model.OldRoot()));
  NewRootEdit->setText(Qs(model.NewRoot()));
  ShowLists();
  exec();
  model_ = nullptr;
}

// filling_ silences the itemChanged handler during the rebuild; only the old list gets check
// boxes.
void TChangeDataPlaceFrm::ShowLists() {
  filling_ = true;
  OldList->clear();
  NewList->clear();
  for (const TPlacePeriod& period : model_->OldList) {
    auto* item = new QListWidgetItem(Qs(period.Text), OldList);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(period.Checked ? Qt::Checked : Qt::Unchecked);
  }
  for (const TPlacePeriod& period : model_->NewList) NewList->addItem(Qs(period.Text));
  filling_ = false;
}

void TChangeDataPlaceFrm::Copy() {
  if (model_ == nullptr) return;
  // The lists are rebuilt after the copy so they show the model's new state.
  model_->CopyData();
  ShowLists();
}

bool ChangeDataPlaceWithWindow(TStructure& configuration, const std::string& oldRoot,
                               const std::string& newRoot, const TShowLog& showLog,
                               QWidget* parent) {
  // Without a façade, nothing is shown and the result is true.
  TProxy* proxy = Proxy();
  if (proxy == nullptr) return true;
  static QPointer<TChangeDataPlaceFrm> window;
  if (window == nullptr) window = new TChangeDataPlaceFrm(parent);
  // A raw pointer is captured, taken from the QPointer at the moment of the call.
  TChangeDataPlaceFrm* shown = window;
  return ChangeDataPlace(
      configuration, *proxy, oldRoot, newRoot,
      [shown](TChangeDataPlace& copy) { shown->Execute(copy); }, showLog);
}

}  // namespace tarq
