/*
 * Shows the risk-calculation page and its run window over the TRiskPage and TRiskRun models.
 * ShowPage and ShowCalculations copy the model into the controls while showing_ is set, so the
 * signals this fires do not count as user edits. TakeControls copies the controls back before a
 * save. Commands on the model go through Run, which skips them while no page is set and otherwise
 * hands them to RunDataCommand. A calculation opens the single TtarqRisksFrm, kept in a static
 * QPointer; it writes the model's lines into a log and calls back so that the page reloads its
 * list.
 */
#include "app/services/qt/riskpageview.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

#include "app/qt/dataform.h"
#include "app/qt/linklabel.h"
#include "app/qt/vercheckform.h"
#include "browser/web/browserwindow.h"
#include "browser/web/securitymanager.h"
#include "core/showfile.h"
#include "platform/exceptions.h"
#include "platform/qt/qtext.h"
#include "platform/streams.h"
#include "platform/stringlist.h"
#include "runtime/facade.h"
#include "runtime/messagehook.h"

namespace tarq {
namespace {

// Tells the user that the named part is not yet built into the program.
void NotBuilt(QWidget* owner, const char* what) {
  MessageHook(owner, std::string("Раздел \"") + what + "\" еще не встроен в программу.",
              "Информация", kMbOk | kMbIconInformation);
}

// Turns a missing data-store proxy into an exception, so each service below fails with a message
// instead of using a null pointer.
TProxy& CurrentProxy() {
  TProxy* proxy = Proxy();
  if (proxy == nullptr) throw Exception("Нет связи с хранилищем данных");
  return *proxy;
}

// These are the services for the run model. Validate and GetOutXbrl report failure by throwing,
// and Show brings the given window to the front.
TRiskRunServices RunServices(QWidget* window) {
  TRiskRunServices services;
  services.Validate = [](TStringList& errors) {
    if (!CurrentProxy().Validate(errors)) throw Exception("Валидация данных не выполнена");
  };
  services.GetOutXbrl = [](TStream& stream) {
    if (!CurrentProxy().GetOutXbrl(nullptr, true, stream, false))
      throw Exception("Не удалось получить XBRL-файл текущих данных");
  };
  services.Show = [window] {
    window->show();
    window->raise();
  };
  services.ProcessMessages = [] { QCoreApplication::processEvents(); };
  return services;
}

TRiskPageServices PageServices(QWidget* owner) {
  TRiskPageServices services;
  services.OpenFile = [](const std::string& file) { ShowFile(file, "", false); };
  // LoadResults needs the transfer hook; when none is installed, it only tells the user that the
  // part is not built.
  services.LoadResults = [owner](const std::string& file) {
    const TTransferDataToModels transfer = TransferDataToModelsHook();
    if (!transfer) return NotBuilt(owner, "Загрузка данных в отчет");
    transfer(nullptr, file, "", 0);
  };
  return services;
}

// Holds the one run window. QPointer turns null once the window is deleted, so RunRiskCalculation
// then makes a new one.
QPointer<TtarqRisksFrm>& RunWindowSlot() {
  static QPointer<TtarqRisksFrm> window;
  return window;
}

}  // namespace

// ---- The page --------------------------------------------------------------------

TRiskPageView::TRiskPageView(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  auto* versionRow = new QHBoxLayout;
  // This is placeholder text until ShowPage sets the model's VersionText.
  verLabel = new QLabel(QStringLiteral("Версия модуля: 0.0 от 01.01.0001"), this);
  LinkLabel1 = new TLinkLabel(QStringLiteral("Проверка обновлений"), this);
  LinkLabel1->Loaded();
  versionRow->addWidget(verLabel);
  versionRow->addStretch(1);
  versionRow->addWidget(LinkLabel1);
  layout->addLayout(versionRow);

  auto* kinds = new QHBoxLayout;
  rbLife = new QRadioButton(QStringLiteral("Страхование жизни"), this);
  rbOvs = new QRadioButton(QStringLiteral("ОВС"), this);
  rbOtherThenLife = new QRadioButton(QStringLiteral("Страхование иное"), this);
  auto* group = new QButtonGroup(this);
  for (QRadioButton* radio : {rbLife, rbOvs, rbOtherThenLife}) {
    group->addButton(radio);
    kinds->addWidget(radio);
  }
  cbOms = new QCheckBox(QStringLiteral("ОМС"), this);
  kinds->addSpacing(16);
  kinds->addWidget(cbOms);
  kinds->addStretch(1);
  layout->addLayout(kinds);

  auto* risksLabel =
      new QLabel(QStringLiteral("Отметьте галочками риски, которые требуется рассчитать:"), this);
  QFont bold = risksLabel->font();
  bold.setBold(true);
  risksLabel->setFont(bold);
  layout->addWidget(risksLabel);
  auto* risks = new QGridLayout;
  for (size_t i = 0; i < riskBoxes.size(); ++i) {
    riskBoxes[i] = new QCheckBox(QString::fromUtf8(kRiskKeys[i].Caption), this);
    riskBoxes[i]->setObjectName(QString::fromUtf8(kRiskKeys[i].Key));
    // The boxes fill four rows column by column: box i goes to row i % 4, column i / 4. Box 5 sits
    // at row 1, column 1, and box 8 starts the third column.
    risks->addWidget(riskBoxes[i], static_cast<int>(i % 4), static_cast<int>(i / 4));
  }
  layout->addLayout(risks);
  flowsPerSingleBond =
      new QCheckBox(QStringLiteral("Потоки по облигациям показаны на одну облигацию"), this);
  layout->addWidget(flowsPerSingleBond);

  auto* levelRow = new QHBoxLayout;
  levelRow->addWidget(new QLabel(
      QStringLiteral("Уровень значимости для отнесения контрагента к 1 категории"), this));
  cat1level = new QLineEdit(QStringLiteral("0.5"), this);
  cat1level->setMaximumWidth(80);
  levelRow->addWidget(cat1level);
  levelRow->addWidget(new QLabel(QStringLiteral("%"), this));
  levelRow->addSpacing(16);
  levelRow->addWidget(new QLabel(QStringLiteral("Точность расчета YTM"), this));
  comboYTM = new QComboBox(this);
  for (const char* item : kPrecisionItems) comboYTM->addItem(QString::fromUtf8(item));
  // Index 5 is the default until ShowPage sets the model's PrecisionYTM.
  comboYTM->setCurrentIndex(5);
  levelRow->addWidget(comboYTM);
  levelRow->addStretch(1);
  layout->addLayout(levelRow);

  auto* actions = new QHBoxLayout;
  btnSaveTarqRisks = new QPushButton(QStringLiteral("Сохранить"), this);
  tarqRisksSettingsBtn = new QPushButton(QStringLiteral("Дополнительно"), this);
  btnTarqRisksRun = new QPushButton(QStringLiteral("Запустить расчет"), this);
  // Save and settings stay hidden, and the run stays disabled, until ShowPage applies the model's
  // flags.
  btnSaveTarqRisks->hide();
  tarqRisksSettingsBtn->hide();
  btnTarqRisksRun->setEnabled(false);
  actions->addWidget(btnSaveTarqRisks);
  actions->addWidget(tarqRisksSettingsBtn);
  actions->addStretch(1);
  actions->addWidget(btnTarqRisksRun);
  layout->addLayout(actions);

  layout->addWidget(new QLabel(QStringLiteral("Были проведены расчеты:"), this));
  auto* listRow = new QHBoxLayout;
  listTarqRisksProtocols = new QListWidget(this);
  listTarqRisksProtocols->setFlow(QListView::TopToBottom);
  listTarqRisksProtocols->setWrapping(true);
  listTarqRisksProtocols->setResizeMode(QListView::Adjust);
  // A wrapped top-to-bottom flow lays the dates out in columns. Each cell is 190 pixels wide and
  // one text line plus 6 pixels high.
  listTarqRisksProtocols->setGridSize(QSize(190, listTarqRisksProtocols->fontMetrics().height() + 6));
  listRow->addWidget(listTarqRisksProtocols, 1);
  auto* listButtons = new QVBoxLayout;
  btnTarqRisksView = new QPushButton(QStringLiteral("?"), this);
  btnTarqRisksView->setToolTip(QStringLiteral("Посмотреть протокол расчета"));
  btnTarqRisksDelete = new QPushButton(QStringLiteral("X"), this);
  btnTarqRisksDelete->setToolTip(QStringLiteral("Удалить расчет"));
  btnTarqRisksLoad = new QPushButton(QStringLiteral(">"), this);
  btnTarqRisksLoad->setToolTip(QStringLiteral("Загрузить данные расчета\r\nв программу"));
  for (QPushButton* button : {btnTarqRisksView, btnTarqRisksDelete, btnTarqRisksLoad}) {
    button->setFixedWidth(32);
    button->setEnabled(false);
    listButtons->addWidget(button);
  }
  listButtons->addStretch(1);
  listRow->addLayout(listButtons);
  layout->addLayout(listRow, 1);

  // Any change of an option can be saved.
  auto changed = [this] {
    // showing_ keeps the view's own filling of the controls from counting as a change, and with no
    // page there is nothing to mark. A real change tells the model and reveals the save button.
    if (!showing_ && page_ != nullptr) {
      page_->OptionChanged();
      btnSaveTarqRisks->show();
    }
  };
  for (QRadioButton* radio : {rbLife, rbOvs, rbOtherThenLife})
    connect(radio, &QRadioButton::toggled, this, changed);
  for (QCheckBox* box : riskBoxes) connect(box, &QCheckBox::toggled, this, changed);
  connect(cbOms, &QCheckBox::toggled, this, changed);
  connect(flowsPerSingleBond, &QCheckBox::toggled, this, changed);
  connect(cat1level, &QLineEdit::textChanged, this, changed);
  connect(comboYTM, &QComboBox::currentIndexChanged, this, changed);

  connect(btnSaveTarqRisks, &QPushButton::clicked, this, [this] { btnSaveTarqRisksClick(); });
  connect(btnTarqRisksRun, &QPushButton::clicked, this, [this] { btnTarqRisksRunClick(); });
  connect(tarqRisksSettingsBtn, &QPushButton::clicked, this, [this] { tarqRisksSettingsBtnClick(); });
  connect(LinkLabel1, &TLinkLabel::clicked, this, [this] { LinkLabel1Click(); });
  // Rows set by ShowCalculations are ignored while showing_ is set, so only the user's choice
  // moves the model's selection.
  connect(listTarqRisksProtocols, &QListWidget::currentRowChanged, this, [this](int row) {
    if (page_ == nullptr || showing_) return;
    page_->Select(row);
    ShowSelection();
  });
  connect(listTarqRisksProtocols, &QListWidget::itemDoubleClicked, this,
          [this] { Run([this] { page_->ViewSelected(); }); });
  connect(btnTarqRisksView, &QPushButton::clicked, this,
          [this] { Run([this] { page_->ViewSelected(); }); });
  // After a delete, the list is rebuilt from the model so that the removed date disappears.
  connect(btnTarqRisksDelete, &QPushButton::clicked, this, [this] {
    Run([this] { page_->DeleteSelected(); });
    ShowCalculations();
  });
  connect(btnTarqRisksLoad, &QPushButton::clicked, this,
          [this] { Run([this] { page_->LoadSelected(); }); });
}

TRiskPageView::~TRiskPageView() = default;

void TRiskPageView::SetPage(std::unique_ptr<TRiskPage> page) {
  page_ = std::move(page);
  if (page_ != nullptr) page_->Owner = this;
  LoadRiskSettings();
}

void TRiskPageView::Open(const TRiskFolders& folders) {
  SetPage(std::make_unique<TRiskPage>(folders, PageServices(this)));
}

// Every page command passes through here. With no page, commands are skipped, so the lambdas that
// use page_ never run on null.
void TRiskPageView::Run(const std::function<void()>& command) {
  if (page_ != nullptr) RunDataCommand(this, command);
}

// Reads the settings, points tarqRisksVersions at the module's folders and installed version, then
// refreshes every control.
void TRiskPageView::LoadRiskSettings() {
  Run([this] { page_->LoadRiskSettings(); });
  if (page_ != nullptr)
    SetUpRiskVersions(tarqRisksVersions, page_->Folders(), page_->InstalledVersion,
                      page_->InstalledDate);
  ShowPage();
}

// Sets showing_ while the controls are filled, because each setter fires the change signals
// connected in the constructor. showing_ is lowered before ShowCalculations, which raises it again
// by itself.
void TRiskPageView::ShowPage() {
  if (page_ == nullptr) return;
  showing_ = true;
  const TRiskPage& page = *page_;
  verLabel->setVisible(page.VersionVisible);
  LinkLabel1->setVisible(page.VersionVisible);
  verLabel->setText(Qs(page.VersionText));
  tarqRisksSettingsBtn->setVisible(page.SettingsButtonVisible);
  rbLife->setChecked(page.Insurance == TRiskPage::Life);
  rbOvs->setChecked(page.Insurance == TRiskPage::Ovs);
  rbOtherThenLife->setChecked(page.Insurance == TRiskPage::Other);
  cbOms->setChecked(page.Oms);
  for (size_t i = 0; i < riskBoxes.size(); ++i) riskBoxes[i]->setChecked(page.Risks[i]);
  flowsPerSingleBond->setChecked(page.FlowsPerSingleBond);
  cat1level->setText(Qs(page.Cat1Level));
  comboYTM->setCurrentIndex(page.PrecisionYTM);
  btnSaveTarqRisks->setVisible(page.SaveVisible);
  btnTarqRisksRun->setEnabled(page.RunEnabled);
  showing_ = false;
  ShowCalculations();
}

// Rebuilds the list and selects page_->Selected while showing_ is set, then updates the three list
// buttons.
void TRiskPageView::ShowCalculations() {
  if (page_ == nullptr) return;
  showing_ = true;
  listTarqRisksProtocols->clear();
  // Only the date of a calculation is shown.
  for (const TRiskCalculation& calculation : page_->Calculations)
    listTarqRisksProtocols->addItem(Qs(calculation.Date));
  listTarqRisksProtocols->setCurrentRow(page_->Selected);
  showing_ = false;
  ShowSelection();
}

void TRiskPageView::ShowSelection() {
  const bool any = page_ != nullptr;
  btnTarqRisksView->setEnabled(any && page_->ViewEnabled);
  btnTarqRisksDelete->setEnabled(any && page_->DeleteEnabled);
  btnTarqRisksLoad->setEnabled(any && page_->LoadEnabled);
}

// Requires a page. An insurance kind other than Life or Ovs, including none checked, is stored as
// Other.
void TRiskPageView::TakeControls() {
  TRiskPage& page = *page_;
  page.Insurance = rbLife->isChecked() ? TRiskPage::Life
                   : rbOvs->isChecked() ? TRiskPage::Ovs
                                        : TRiskPage::Other;
  page.Oms = cbOms->isChecked();
  for (size_t i = 0; i < riskBoxes.size(); ++i) page.Risks[i] = riskBoxes[i]->isChecked();
  page.FlowsPerSingleBond = flowsPerSingleBond->isChecked();
  page.Cat1Level = Ss(cat1level->text());
  page.PrecisionYTM = comboYTM->currentIndex();
}

void TRiskPageView::btnSaveTarqRisksClick() {
  if (page_ == nullptr) return;
  // The controls go into the model first so that it saves what the user sees. saved stays false
  // unless SaveSettings ran and returned true; in that case focus moves to the field the model
  // names, and the buttons keep their state.
  TakeControls();
  bool saved = false;
  Run([&] { saved = page_->SaveSettings(); });
  if (!saved) {
    if (page_->Focus == TRiskPage::Cat1LevelFocus) cat1level->setFocus();
    if (page_->Focus == TRiskPage::FirstRiskFocus) riskBoxes[0]->setFocus();
    return;
  }
  btnTarqRisksRun->setEnabled(page_->RunEnabled);
  btnSaveTarqRisks->setVisible(page_->SaveVisible);
}

void TRiskPageView::btnTarqRisksRunClick() {
  if (page_ == nullptr) return;
  // The callback can arrive after this view is gone; self is null then, and no list is refreshed.
  QPointer<TRiskPageView> self(this);
  Run([&] {
    RunRiskCalculation(page_->Folders(), [self] {
      if (self != nullptr) self->ListRiskCalculations();
    });
  });
}

void TRiskPageView::ListRiskCalculations() {
  // Re-reads the calculations into the model and shows them.
  Run([this] { page_->ListRiskCalculations(); });
  ShowCalculations();
}

void TRiskPageView::tarqRisksSettingsBtnClick() {
  if (page_ == nullptr) return;
  const TRiskFolders& folders = page_->Folders();
  // The module's own page edits its settings file.
  AddProcessTrustedFolder(folders.Root);
  // The settings editor is the module's own tarqRisks.html in its root folder, shown modally with
  // the settings file. Settings are read again afterwards, since the page may have changed that
  // file.
  ShowModalBrowserDialog(QUrl::fromLocalFile(Qs(folders.Root + "tarqRisks.html")).toString(),
                         Qs(page_->SettingsFile()), QString());
  LoadRiskSettings();
}

void TRiskPageView::LinkLabel1Click() {
  // An empty update address is reported instead of starting a check.
  if (tarqRisksVersions.URL.empty()) {
    MessageHook(this, "Не задан адрес сервера обновлений модуля расчета рисков", "Ошибка",
                kMbOk | kMbIconError);
    return;
  }
  RunVersionCheck(tarqRisksVersions, false, this);
}

void TRiskPageView::PageShown() {
  // Runs only for a page that shows its version, and only when checking at start is on. Active is
  // set so that RunVersionCheck does not return at once, and the check then runs as it does from
  // the link.
  if (page_ == nullptr || !page_->VersionVisible || !tarqRisksVersions.TestEachTime) return;
  tarqRisksVersions.Active = true;
  LinkLabel1Click();
}

// ---- The run window --------------------------------------------------------------

TtarqRisksFrm::TtarqRisksFrm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle(QStringLiteral(
      "Модуль расчета рисков tarqRisks. Интерфейс программы подготовки отчетности"));
  auto* layout = new QVBoxLayout(this);
  logMemo = new QPlainTextEdit(this);
  // The log is read-only and unwrapped, with a vertical scroll bar always shown.
  logMemo->setReadOnly(true);
  logMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  logMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  layout->addWidget(logMemo, 1);
  BitBtn1 = new QPushButton(QStringLiteral("Закрыть"), this);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(BitBtn1);
  layout->addLayout(bottom);
  connect(BitBtn1, &QPushButton::clicked, this, &QWidget::close);
  // The model gets services that show this window, and it calls ShowLines on each change of its
  // lines.
  run_ = std::make_unique<TRiskRun>(RunServices(this));
  run_->Owner = this;
  run_->OnLinesChanged = [this] { ShowLines(); };
  resize(640, 420);
}

TtarqRisksFrm::~TtarqRisksFrm() = default;

void TtarqRisksFrm::Execute(const TRiskFolders& folders, std::function<void()> callback) {
  run_->Execute(folders, std::move(callback));
}

// Replaces the whole text with the model's lines and scrolls to the end so the newest line is in
// view.
void TtarqRisksFrm::ShowLines() {
  QStringList lines;
  for (const std::string& line : run_->Lines()) lines << Qs(line);
  logMemo->setPlainText(lines.join('\n'));
  logMemo->verticalScrollBar()->setValue(logMemo->verticalScrollBar()->maximum());
}

void TtarqRisksFrm::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  // The window is closed first; the model's Close then runs under RunDataCommand.
  RunDataCommand(this, [this] { run_->Close(); });
}

void RunRiskCalculation(const TRiskFolders& folders, std::function<void()> callback) {
  QPointer<TtarqRisksFrm>& window = RunWindowSlot();
  // A window of the modal window it is started from, or it could not be
  // closed while that one is open.
  QWidget* owner = QApplication::activeModalWidget();
  // The window is made on first use with the current modal widget as owner. An existing window
  // moves to a new owner only while no run is going. Passing Qt::Window keeps it a separate
  // window, since setParent replaces the window flags.
  if (window == nullptr) {
    window = new TtarqRisksFrm(owner);
  } else if (window->parentWidget() != owner && !window->Model().Running()) {
    window->setParent(owner, Qt::Window);
  }
  window->Execute(folders, std::move(callback));
}

TtarqRisksFrm* RiskRunWindow() { return RunWindowSlot(); }

// Deleting through the QPointer also clears the slot; with no window it deletes null, which does
// nothing.
void FreeRiskRunWindow() { delete RunWindowSlot(); }

}  // namespace tarq
