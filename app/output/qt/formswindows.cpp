/*
 * Qt dialogs around the export and print models: each window builds its controls, makes its model
 * over the tree widget's model and names itself owner of the model's messages. Options are copied
 * both ways. Prepare runs the model's Execute, then ShowOptions fills the controls; TakeOptions
 * copies the controls back before each command and in done, where the model stores them. The
 * export window also asks its model which controls to enable whenever the kind or the thousands
 * choice changes. Each window is made once and kept in a static QPointer slot; InstallFormsWindows
 * gives the shell both entry points, and FreeFormsWindows withdraws them and deletes the windows.
 */
#include "app/output/qt/formswindows.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/mainform.h"
#include "app/qt/dataform.h"
#include "platform/qt/qtcanvas.h"
#include "platform/qt/qtext.h"
#include "runtime/structure.h"
#include "xmls/xmltreelistwidget.h"

namespace tarq {

namespace {

// The tree of the menu set with the check box that checks it all.
TVXMLTreeListWidget* MakeTree(QDialog& window, QVBoxLayout& layout, QCheckBox*& all) {
  auto* tree = new TVXMLTreeListWidget(&window);
  // Stretch 1 gives the tree the window's spare height, while the check box below keeps its
  // natural size.
  layout.addWidget(tree, 1);
  all = new QCheckBox(QStringLiteral("Выбрать / Снять все"), &window);
  layout.addWidget(all);
  return tree;
}

QCheckBox* AddBox(QWidget* parent, QLayout& layout, const char* caption) {
  auto* box = new QCheckBox(QString::fromUtf8(caption), parent);
  layout.addWidget(box);
  return box;
}

TFormsOutputServices WindowServices(TFormsOutputServices services, QWidget* owner) {
  // Only empty members are filled: messages are pumped through Qt's event queue, and they belong
  // to this window unless the caller named an owner.
  if (!services.ProcessMessages) services.ProcessMessages = [] { QCoreApplication::processEvents(); };
  if (services.Owner == nullptr) services.Owner = owner;
  return services;
}

QPointer<TexportWindow>& ExportSlot() {
  // The QPointer turns null when the window is destroyed, so the next ShowExportForm builds a
  // fresh one.
  static QPointer<TexportWindow> window;
  return window;
}

QPointer<TprintXBRLWindow>& PrintSlot() {
  static QPointer<TprintXBRLWindow> window;
  return window;
}

}  // namespace

// ---- "Экспорт" ------------------------------------------------------------------------

TexportWindow::TexportWindow(TStructure& configuration, TFormsOutputServices services, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(QString::fromUtf8(kExportCaption));
  auto* layout = new QVBoxLayout(this);
  Tree = MakeTree(*this, *layout, cbAll);
  model_ = std::make_unique<TexportFrm>(configuration, Tree->Model(), WindowServices(std::move(services), this));
  Tree->Loaded();

  auto* kinds = new QGroupBox(this);
  auto* kindsLayout = new QVBoxLayout(kinds);
  rbSingleFile = new QRadioButton(QStringLiteral("Экспортировать в виде файла MS Word"), kinds);
  rbFileSetWord = new QRadioButton(QStringLiteral("Экспортировать в виде набора файлов MS Word"), kinds);
  rbFileSetExcel = new QRadioButton(QStringLiteral("Экспортировать в виде набора файлов MS Excel"), kinds);
  for (QRadioButton* radio : {rbSingleFile, rbFileSetWord, rbFileSetExcel}) {
    kindsLayout->addWidget(radio);
    // toggled fires both for the button losing the check and for the one gaining it, so the
    // enabling follows every change of kind.
    connect(radio, &QRadioButton::toggled, this, [this] { UpdateEnabling(); });
  }
  auto* folderRow = new QHBoxLayout;
  eDestDir = new QLineEdit(kinds);
  DestDirButton = new QToolButton(kinds);
  DestDirButton->setText(QStringLiteral("..."));
  folderRow->addSpacing(20);
  folderRow->addWidget(eDestDir, 1);
  folderRow->addWidget(DestDirButton);
  kindsLayout->addLayout(folderRow);
  auto* setRow = new QHBoxLayout;
  setRow->addSpacing(20);
  cbClear = AddBox(kinds, *setRow, "Очищать папку перед экспортом");
  cbOpenInExplorer = AddBox(kinds, *setRow, "Открывать папку в проводнике");
  setRow->addStretch(1);
  kindsLayout->addLayout(setRow);
  auto* groupRow = new QHBoxLayout;
  groupRow->addSpacing(20);
  // All five radios share the parent kinds, where auto-exclusivity would tie them together. A
  // button group takes over exclusivity for its members, so file-per-model and file-per-form
  // exclude only each other.
  auto* grouping = new QButtonGroup(this);
  rbFileModel = new QRadioButton(QStringLiteral("Файл на модель"), kinds);
  rbFileForm = new QRadioButton(QStringLiteral("Файл на форму"), kinds);
  grouping->addButton(rbFileModel);
  grouping->addButton(rbFileForm);
  groupRow->addWidget(rbFileModel);
  groupRow->addWidget(rbFileForm);
  groupRow->addStretch(1);
  kindsLayout->addLayout(groupRow);
  layout->addWidget(kinds);
  connect(DestDirButton, &QToolButton::clicked, this, [this] {
    const QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Выберите пакпку для экспорта"), eDestDir->text());
    if (!folder.isEmpty()) eDestDir->setText(folder);
  });

  auto* options = new QHBoxLayout;
  auto* boxes = new QVBoxLayout;
  cbHeaders = AddBox(this, *boxes, "Отображать \"шапки\" форм");
  cbPrintEmpty = AddBox(this, *boxes, "Выгружать незаполненные разделы");
  cbPageBreaks = AddBox(this, *boxes, "Начинать подразделы с новой страницы");
  cbRubThousands = AddBox(this, *boxes, "Монетарные  показатели в тысячах");
  cbRound1000 = AddBox(this, *boxes, "Округлять до тыс. рублей");
  cbHideEmpty = AddBox(this, *boxes, "Пропускать пустые строки");
  connect(cbRubThousands, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
  options->addLayout(boxes);
  auto* lists = new QGroupBox(QStringLiteral("При экспорте перечисляемые показатели"), this);
  auto* listsLayout = new QVBoxLayout(lists);
  cbLists = new QButtonGroup(this);
  // Ids 0, 1 and 2 follow the order of the items and are the values options.Lists stores.
  int id = 0;
  for (const char* item : {"Выгружаются как на формах заполнения", "Выгружаются как описания, предусмотренные таксономией",
                           "Выгружаются в виде XBRL-элементов измерений"}) {
    auto* radio = new QRadioButton(QString::fromUtf8(item), lists);
    cbLists->addButton(radio, id++);
    listsLayout->addWidget(radio);
  }
  options->addWidget(lists, 1);
  layout->addLayout(options);

  auto* buttons = new QHBoxLayout;
  Progress = new QProgressBar(this);
  Progress->setValue(0);
  BitBtn1 = new QPushButton(QStringLiteral("Экспорт"), this);
  buttons->addWidget(Progress, 1);
  buttons->addWidget(BitBtn1);
  layout->addLayout(buttons);
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  // clicked fires only on the user's own clicks, not on setChecked, and it passes the box's new
  // state.
  connect(cbAll, &QCheckBox::clicked, this, [this](bool checked) { model_->CheckAllClick(checked); });
  model_->OnProgress = [this](int done, int total) {
    // A maximum of 0 would turn the bar into a busy indicator, so an empty run shows 0 of 1
    // instead.
    Progress->setMaximum(std::max(total, 1));
    Progress->setValue(done);
  };
  resize(800, 640);
}

TexportWindow::~TexportWindow() = default;

void TexportWindow::Prepare() {
  // ShowOptions has to follow the model's Execute, which reads the stored options the controls
  // must show.
  model_->Execute();
  Tree->expandAll();
  ShowOptions();
}

void TexportWindow::Execute() {
  Prepare();
  exec();
}

void TexportWindow::done(int result) {
  // Every close, whether accepted or rejected, passes through done, so the controls' choices are
  // stored either way.
  TakeOptions();
  model_->SaveOptions();
  QDialog::done(result);
}

void TexportWindow::ShowOptions() {
  // The controls are set one by one: none may take the options back
  // before all show them.
  showing_ = true;
  const TExportOptions& options = model_->Options();
  rbSingleFile->setChecked(options.Kind == TExportKind::SingleWord);
  rbFileSetWord->setChecked(options.Kind == TExportKind::WordSet);
  rbFileSetExcel->setChecked(options.Kind == TExportKind::ExcelSet);
  eDestDir->setText(Qs(options.DestDir));
  cbClear->setChecked(options.Clear);
  cbOpenInExplorer->setChecked(options.OpenInExplorer);
  rbFileModel->setChecked(options.FilePerModel);
  rbFileForm->setChecked(!options.FilePerModel);
  cbHeaders->setChecked(options.Headers);
  cbPrintEmpty->setChecked(options.PrintEmpty);
  cbPageBreaks->setChecked(options.PageBreaks);
  cbRubThousands->setChecked(options.RubThousands);
  cbRound1000->setChecked(options.Round1000);
  cbHideEmpty->setChecked(options.HideEmpty);
  // A stored id with no button, such as a negative one, leaves the group's check as it is.
  if (QAbstractButton* item = cbLists->button(options.Lists)) item->setChecked(true);
  showing_ = false;
  // The enabling is set in one pass once every control shows the options, instead of once per
  // toggled signal raised while filling them.
  UpdateEnabling();
}

void TexportWindow::TakeOptions() {
  TExportOptions& options = model_->Options();
  // The Excel set wins over the Word set; when no kind radio is checked, the single Word file is
  // taken.
  options.Kind = rbFileSetExcel->isChecked()  ? TExportKind::ExcelSet
                 : rbFileSetWord->isChecked() ? TExportKind::WordSet
                                              : TExportKind::SingleWord;
  options.DestDir = eDestDir->text().toStdString();
  options.Clear = cbClear->isChecked();
  options.OpenInExplorer = cbOpenInExplorer->isChecked();
  // Per model unless the per-form button is checked, so with neither checked the choice counts as
  // per model.
  options.FilePerModel = !rbFileForm->isChecked();
  options.Headers = cbHeaders->isChecked();
  options.PrintEmpty = cbPrintEmpty->isChecked();
  options.PageBreaks = cbPageBreaks->isChecked();
  options.RubThousands = cbRubThousands->isChecked();
  options.Round1000 = cbRound1000->isChecked();
  options.HideEmpty = cbHideEmpty->isChecked();
  // checkedId is -1 when no button is checked, and that is stored as 0, the first choice.
  options.Lists = std::max(cbLists->checkedId(), 0);
}

void TexportWindow::UpdateEnabling() {
  if (showing_) return;
  // The model decides from the controls' current choices, so those are copied into its options
  // first.
  TakeOptions();
  const TExportEnabling enabling = model_->Enabling();
  for (QWidget* control : std::initializer_list<QWidget*>{eDestDir, DestDirButton, cbClear, cbOpenInExplorer,
                                                          rbFileModel, rbFileForm})
    control->setEnabled(enabling.SetControls);
  cbRound1000->setEnabled(enabling.Round1000);
}

void TexportWindow::BitBtn1Click() {
  TakeOptions();
  // The button stays disabled and the wait cursor stays on for the whole export, and both are
  // undone once it returns.
  BitBtn1->setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  RunDataCommand(this, [this] { model_->BitBtn1Click(); });
  QApplication::restoreOverrideCursor();
  BitBtn1->setEnabled(true);
}

// ---- "Печать отчета" ------------------------------------------------------------------

TprintXBRLWindow::TprintXBRLWindow(TStructure& configuration, TFormsOutputServices services, QWidget* parent,
                                   std::string pageFolder)
    : QDialog(parent), measure_(std::make_unique<TQtImageCanvas>(1, 1)) {
  setWindowTitle(QString::fromUtf8(kPrintCaption));
  auto* layout = new QVBoxLayout(this);
  Tree = MakeTree(*this, *layout, cbAll);
  // The model walks Tree->Model() for ticked forms, so the ticks made in the widget are what gets
  // printed. Its constructor has also set up the tree's rules and columns before Loaded is called.
  model_ = std::make_unique<TprintXBRLForm>(configuration, Tree->Model(), *measure_,
                                            WindowServices(std::move(services), this), std::move(pageFolder));
  Tree->Loaded();

  auto* boxes = new QVBoxLayout;
  cbHeaders = AddBox(this, *boxes, "Отображать \"шапки\" форм");
  cbPrintEmpty = AddBox(this, *boxes, "Печатать незаполненные разделы");
  cbRubThousands = AddBox(this, *boxes, "Монетарные показатели в тысячах");
  cbRound1000 = AddBox(this, *boxes, "Округлять до тыс. рублей");
  cbHideEmpty = AddBox(this, *boxes, "Пропускать пустые строки");
  // cbRound1000 is enabled only while cbRubThousands is checked.
  connect(cbRubThousands, &QCheckBox::toggled, this, [this](bool on) { cbRound1000->setEnabled(on); });
  layout->addLayout(boxes);
  auto* numbering = new QHBoxLayout;
  numbering->addWidget(new QLabel(QStringLiteral("Начать нумерацию со страницы:"), this));
  eStartNumber = new QSpinBox(this);
  // The lower bound matches the model's rule that numbering starts at page 1 or later.
  eStartNumber->setRange(1, 99999);
  numbering->addWidget(eStartNumber);
  numbering->addStretch(1);
  BitBtn1 = new QPushButton(QStringLiteral("Печать"), this);
  numbering->addWidget(BitBtn1);
  layout->addLayout(numbering);
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(cbAll, &QCheckBox::clicked, this, [this](bool checked) { model_->CheckAllClick(checked); });
  // The preview opens beside the window while it is shown: only the window
  // it belongs to waits, so that the preview takes input.
  if (parent != nullptr) setWindowModality(Qt::WindowModal);
  resize(800, 560);
}

TprintXBRLWindow::~TprintXBRLWindow() = default;

void TprintXBRLWindow::Prepare() {
  model_->Execute();
  Tree->expandAll();
  ShowOptions();
}

void TprintXBRLWindow::Execute() {
  Prepare();
  exec();
}

void TprintXBRLWindow::done(int result) {
  TakeOptions();
  model_->SaveOptions();
  QDialog::done(result);
}

void TprintXBRLWindow::ShowOptions() {
  const TPrintFormsOptions& options = model_->Options();
  cbHeaders->setChecked(options.Headers);
  cbPrintEmpty->setChecked(options.PrintEmpty);
  cbRubThousands->setChecked(options.RubThousands);
  cbRound1000->setChecked(options.Round1000);
  // setChecked above emits toggled only when the state changes, so the enabling is set here for
  // the case it did not.
  cbRound1000->setEnabled(model_->Round1000Enabled());
  cbHideEmpty->setChecked(options.HideEmpty);
  eStartNumber->setValue(options.StartNumber);
}

void TprintXBRLWindow::TakeOptions() {
  TPrintFormsOptions& options = model_->Options();
  options.Headers = cbHeaders->isChecked();
  options.PrintEmpty = cbPrintEmpty->isChecked();
  options.RubThousands = cbRubThousands->isChecked();
  options.Round1000 = cbRound1000->isChecked();
  options.HideEmpty = cbHideEmpty->isChecked();
  options.StartNumber = eStartNumber->value();
}

void TprintXBRLWindow::BitBtn1Click() {
  // The model prints from options_, not from the controls, so the controls are copied in first.
  TakeOptions();
  RunDataCommand(this, [this] { model_->BitBtn1Click(); });
}

// ---- The shell's windows ------------------------------------------------------------------

void ShowExportForm(TStructure& configuration, QWidget* owner) {
  QPointer<TexportWindow>& window = ExportSlot();
  // The owner counts only when the window is first made; later calls reuse that window with its
  // first owner and the default services.
  if (window == nullptr) window = new TexportWindow(configuration, {}, owner);
  window->Execute();
}

void ShowPrintForm(TStructure& configuration, QWidget* owner) {
  QPointer<TprintXBRLWindow>& window = PrintSlot();
  if (window == nullptr) window = new TprintXBRLWindow(configuration, {}, owner);
  window->Execute();
}

void InstallFormsWindows(TStructure& configuration) {
  // The lambdas keep a reference to configuration, which must live until FreeFormsWindows
  // withdraws them.
  SetShellWindow(TShellWindow::Export, [&configuration](void* owner) {
    ShowExportForm(configuration, static_cast<QWidget*>(owner));
  });
  SetShellWindow(TShellWindow::Print, [&configuration](void* owner) {
    ShowPrintForm(configuration, static_cast<QWidget*>(owner));
  });
}

void FreeFormsWindows() {
  // The shell entries go first so that neither can reach a window being deleted. Deleting a slot
  // that is already null does nothing, and a deleted window turns its QPointer null.
  SetShellWindow(TShellWindow::Export, nullptr);
  SetShellWindow(TShellWindow::Print, nullptr);
  delete ExportSlot().data();
  delete PrintSlot().data();
}

}  // namespace tarq
