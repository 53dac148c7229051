/*
 * Builds the Qt window of the data transfer dialog and keeps it in step with a
 * TtransferOptionsFrm. The constructor creates every control once and wires the radio buttons,
 * check boxes and buttons to write into model_. Each handler does nothing while no model is
 * attached. Arrange attaches a model the first time a different one arrives and subscribes to its
 * changes. It then shows, hides and checks the controls from the model's flags and sizes the
 * window. ShowModal arranges and runs exec, and Run accepts the dialog when the model's load or
 * update reports done.
 */
#include "editor/groups/qt/transferoptionsview.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "editor/qt/dialogparts.h"
#include "xmls/xmllistviewwidget.h"
#include "xmls/xmltreelistwidget.h"

namespace tarq {

namespace {

// The part of the client height the tree takes when shown.
constexpr int kTreeHeight = 300;

// buttons must have a slot for every item. Button i gets the i-th item, so a button's index is the
// value the toggled handlers store in the model.
QGroupBox* RadioGroup(QWidget* parent, const char* caption, QRadioButton** buttons,
                      std::initializer_list<const char*> items) {
  auto* group = new QGroupBox(QString::fromUtf8(caption), parent);
  auto* layout = new QVBoxLayout(group);
  int i = 0;
  for (const char* item : items) {
    buttons[i] = new QRadioButton(QString::fromUtf8(item), group);
    layout->addWidget(buttons[i++]);
  }
  return group;
}

}  // namespace

TtransferOptionsView::TtransferOptionsView(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromUtf8(kTransferCaption));
  Label1 = new QLabel(this);
  QFont bold = Label1->font();
  bold.setBold(true);
  Label1->setFont(bold);
  cbAll = new QCheckBox(QString::fromUtf8(kCheckAllCaption), this);
  VXMLTreeList1 = new TVXMLTreeListWidget(this);
  // The minimum is 40 pixels below kTreeHeight, the height Arrange removes when the tree is
  // hidden.
  VXMLTreeList1->setMinimumHeight(kTreeHeight - 40);
  rgExisting = RadioGroup(this, kExistingCaption, Existing,
                          {kExistingItems[0], kExistingItems[1], kExistingItems[2]});
  rgPeriods = RadioGroup(this, kPeriodsCaption, Periods, {kPeriodsItems[0], kPeriodsItems[1]});
  infoPanel = new QLabel(QString::fromUtf8(kInfoPanelText), this);
  infoPanel->setWordWrap(true);
  infoPanel->setFrameShape(QFrame::Panel);
  infoPanel->setFrameShadow(QFrame::Sunken);
  infoPanel->setMargin(8);
  cbTaxis = new QCheckBox(QString::fromUtf8(kTaxisCaption), this);
  infoLabel = new QLabel(QString::fromUtf8(kTransferUpdateInfo), this);
  BitBtn1 = new QPushButton(QStringLiteral("Загрузить"), this);
  BitBtn1->setDefault(true);
  BitBtn3 = new QPushButton(QStringLiteral("Обновить"), this);
  BitBtn2 = new QPushButton(QStringLiteral("Отменить"), this);
  progress = new QProgressBar(this);
  progress->setTextVisible(false);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(cbAll);
  layout->addWidget(VXMLTreeList1, 1);
  layout->addWidget(rgExisting);
  layout->addWidget(rgPeriods);
  layout->addWidget(infoPanel);
  layout->addWidget(cbTaxis);
  layout->addWidget(infoLabel);
  // A zero-stretch spacer, so all spare height still goes to the tree, whose stretch is 1.
  layout->addStretch(0);
  layout->addLayout(ButtonRow({BitBtn1, BitBtn3, BitBtn2}));
  layout->addWidget(progress);

  // Only the button turning on writes its index; toggled(false) from the button turning off is
  // skipped.
  for (int i = 0; i < 3; ++i)
    connect(Existing[i], &QRadioButton::toggled, this, [this, i](bool on) {
      if (on && model_ != nullptr) model_->RgExisting = i;
    });
  for (int i = 0; i < 2; ++i)
    connect(Periods[i], &QRadioButton::toggled, this, [this, i](bool on) {
      if (on && model_ != nullptr) model_->RgPeriods = i;
    });
  connect(cbTaxis, &QCheckBox::toggled, this, [this](bool on) {
    if (model_ != nullptr) model_->CbTaxis = on;
  });
  // This uses clicked, so the setChecked in Arrange does not tick or untick the whole tree.
  connect(cbAll, &QCheckBox::clicked, this, [this](bool on) {
    if (model_ != nullptr) model_->CheckAllClick(on);
  });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { Run(false); });
  connect(BitBtn3, &QPushButton::clicked, this, [this] { Run(true); });
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

TtransferOptionsView::~TtransferOptionsView() {
  // The model can outlive this window, so its callback is cleared to stop it calling ShowState on
  // a destroyed view.
  if (model_ != nullptr) model_->OnChanged = nullptr;
}

TVXMLTreeList& TtransferOptionsView::Tree() { return VXMLTreeList1->Model(); }

void TtransferOptionsView::Arrange(TtransferOptionsFrm& model) {
  // Subscribing and calling Loaded happen only when the model changes, so repeated calls with the
  // same model do neither again.
  if (model_ != &model) {
    model_ = &model;
    VXMLTreeList1->Loaded();
    // Each change refreshes the buttons and the bar, then handles pending non-input events. The
    // bar repaints during a run while clicks wait.
    model.OnChanged = [this] {
      ShowState();
      // The run's progress shows while it works.
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
  }
  setWindowTitle(Qs(model.Caption));
  Label1->setText(Qs(model.Label1));
  cbAll->setVisible(model.TreeVisible);
  cbAll->setChecked(model.CbAll);
  VXMLTreeList1->setVisible(model.TreeVisible);
  VXMLTreeList1->expandAll();
  rgExisting->setVisible(model.RgExistingVisible);
  // RgExisting and RgPeriods index the button arrays directly, so they must lie in 0..2 and 0..1.
  Existing[model.RgExisting]->setChecked(true);
  // A load shows the periods group only when a period choice exists and shows the info panel
  // otherwise. An update shows neither.
  const bool periodsShown = model.RgPeriodsVisible && model.LoadVisible;
  rgPeriods->setVisible(periodsShown);
  Periods[model.RgPeriods]->setChecked(true);
  infoPanel->setVisible(!periodsShown && model.LoadVisible);
  cbTaxis->setVisible(model.CbTaxisVisible);
  cbTaxis->setChecked(model.CbTaxis);
  infoLabel->setVisible(model.InfoLabelVisible);
  BitBtn1->setVisible(model.LoadVisible);
  BitBtn3->setVisible(!model.LoadVisible);
  ShowState();
  // A hidden tree takes kTreeHeight off the height, so ClientHeight 600 gives 300. The width is
  // kept, but it is at least 780.
  const int height = model.TreeVisible ? model.ClientHeight : model.ClientHeight - kTreeHeight;
  resize(std::max(width(), 780), height);
}

void TtransferOptionsView::ShowState() {
  if (model_ == nullptr) return;
  BitBtn1->setEnabled(model_->ButtonEnabled);
  BitBtn3->setEnabled(model_->ButtonEnabled);
  // A maximum of at least 1 keeps the bar from switching to its busy indicator when ProgressMax is
  // 0.
  progress->setMaximum(std::max(model_->ProgressMax, 1));
  progress->setValue(model_->ProgressPosition);
}

bool TtransferOptionsView::ShowModal(TtransferOptionsFrm& model) {
  Arrange(model);
  // True only after Run has accepted. Cancel and the frame's close give false.
  return exec() == QDialog::Accepted;
}

void TtransferOptionsView::Run(bool update) {
  if (model_ == nullptr) return;
  bool done = false;
  // done stays false if the call throws, so the dialog is accepted only after a load or update
  // that returned true.
  RunShowingErrors(this, [&] { done = update ? model_->UpdateClick() : model_->LoadClick(); });
  if (done) accept();
}

void InstallTransferOptionsView() {
  SetTransferViewMaker([] { return std::make_unique<TtransferOptionsView>(); });
}

}  // namespace tarq
