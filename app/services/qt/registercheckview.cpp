/*
 * Drives the two register-check windows. TtestEgrulFrm is made once and kept in a static QPointer.
 * Each Execute builds a fresh TEgrulCheck from the configuration and fills a checkable XML tree
 * from it. On the check button, the tree's marks are written back so the model can collect the
 * chosen keys and check them. The model's ShowProtocol hook opens TtestEgrulProtocolFrm modally,
 * which fills a read-only report grid from the protocol rows, lays it out again on resize, and
 * offers saving and a corrections menu.
 */
#include "app/services/qt/registercheckview.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "app/mainform.h"
#include "app/qt/dataform.h"
#include "core/showfile.h"
#include "grid/fastgrid.h"
#include "grid/qt/fastgridwidget.h"
#include "platform/exceptions.h"
#include "platform/qt/qtext.h"
#include "repgrid/repgrid.h"
#include "runtime/messagehook.h"
#include "runtime/structure.h"
#include "xmls/xmltreelistwidget.h"

namespace tarq {
namespace {

// A tree rule holds the tag, the tags allowed beneath it and the attribute that keeps its check
// mark.
TVTagItem Rule(const char* tag, std::vector<std::string> children) {
  TVTagItem rule;
  rule.TagName = tag;
  rule.Tags = std::move(children);
  rule.CheckAttribute = "checked";
  return rule;
}

// QPointer turns null when the window is deleted, so the next ShowEgrulCheck makes a new window
// instead of reaching a deleted one.
QPointer<TtestEgrulFrm>& CheckWindowSlot() {
  static QPointer<TtestEgrulFrm> window;
  return window;
}

}  // namespace

// ---- The check window --------------------------------------------------------------

TtestEgrulFrm::TtestEgrulFrm(TStructure& configuration, QWidget* parent)
    : QWidget(parent, Qt::Window), configuration_(configuration) {
  setWindowTitle(QStringLiteral("Проверка по ЕГРЮЛ"));
  auto* layout = new QVBoxLayout(this);
  Tree = new TVXMLTreeListWidget(this);
  TVXMLTreeList& tree = Tree->Model();
  // An item may hold items and forms, a form holds pages, and a page holds nothing; only items and
  // forms stand at the top.
  tree.AllTags = {Rule("item", {"item", "form"}), Rule("form", {"page"}), Rule("page", {})};
  tree.RootTags = {"item", "form"};
  tree.XMLTag = "menu";
  tree.EnableChecks = true;
  // Editing by double click or Enter is off, so the tree serves only for marking parts.
  tree.EditDblClick = false;
  tree.EditEnterKey = false;
  tree.Columns = {MakeXMLColumn("@caption", "", 224), MakeXMLColumn("@description", "", 531)};
  tree.Columns[0].HideTagCaption = true;
  tree.Loaded();
  Tree->Loaded();
  layout->addWidget(Tree, 1);

  WaitPanel = new QWidget(this);
  auto* wait = new QVBoxLayout(WaitPanel);
  auto* waitText = new QLabel(
      QStringLiteral("Построение списка юридических лиц,  ИНН которых присутствуют в отчете"),
      WaitPanel);
  waitText->setAlignment(Qt::AlignCenter);
  StatusLabel = new QLabel(WaitPanel);
  StatusLabel->setAlignment(Qt::AlignCenter);
  Progress = new QProgressBar(WaitPanel);
  wait->addWidget(waitText);
  wait->addWidget(StatusLabel);
  wait->addWidget(Progress);
  WaitPanel->hide();
  layout->addWidget(WaitPanel);

  auto* buttons = new QHBoxLayout;
  btnSelectAll = new QPushButton(QStringLiteral("Выбрать / Снять все"), this);
  BitBtn1 = new QPushButton(QStringLiteral("Проверить по ЕГРЮЛ данные отмеченных разделов"), this);
  buttons->addWidget(btnSelectAll);
  buttons->addStretch(1);
  buttons->addWidget(BitBtn1);
  layout->addLayout(buttons);
  connect(btnSelectAll, &QPushButton::clicked, this, [this] { SelectAllClick(); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  resize(800, 520);
}

TtestEgrulFrm::~TtestEgrulFrm() = default;

void TtestEgrulFrm::Execute(const std::string& searchUrl) {
  TEgrulServices services = DefaultEgrulServices();
  services.ProcessMessages = [] { QCoreApplication::processEvents(); };
  // A new model replaces the previous one on each call, so the tree and maps always come from the
  // current data and period.
  check_ = std::make_unique<TEgrulCheck>(ReadEgrulConcepts(configuration_.Document().DocumentElement()),
                                         configuration_.GetMenuSet(), configuration_.GetPeriodValue(),
                                         searchUrl, services);
  check_->Owner = this;
  check_->OnProgress = [this](const std::string& status, int done, int total) {
    if (!status.empty()) StatusLabel->setText(Qs(status));
    // With a total of zero the range would be 0 to 0, which QProgressBar shows as a busy
    // indicator; max(total, 1) keeps a plain bar.
    Progress->setMaximum(std::max(total, 1));
    Progress->setValue(done);
  };
  // services is captured by value, because the local copy ends with Execute while the hook runs
  // later, during a check.
  check_->ShowProtocol = [this, services](TEgrulMaps& maps) {
    protocolShown_ = true;
    ShowEgrulProtocol(maps, services, this);
  };
  show();
  raise();
  Rebuild();
}

// The check button stays disabled while the model builds. processEvents lets the wait panel paint
// before the long call starts.
void TtestEgrulFrm::Rebuild() {
  BitBtn1->setEnabled(false);
  WaitPanel->show();
  StatusLabel->clear();
  QCoreApplication::processEvents();
  RunDataCommand(this, [this] { check_->Execute(); });
  LoadTree();
  WaitPanel->hide();
  BitBtn1->setEnabled(true);
}

void TtestEgrulFrm::LoadTree() {
  Tree->Model().LoadXML(check_->Tree.DocumentElement());
  Tree->expandAll();
}

// Unchecks all only when there is at least one top-level item and every one is Checked; otherwise
// it checks all. With three top items of which two are checked, CheckAll runs. An empty tree also
// takes CheckAll, which touches nothing.
void TtestEgrulFrm::SelectAllClick() {
  TVXMLTreeList& tree = Tree->Model();
  bool all = tree.TopLevelCount() > 0;
  for (int i = 0; i < tree.TopLevelCount(); ++i)
    all = all && tree.TopLevel(i)->CheckState() == TVCheckState::Checked;
  if (all) {
    tree.UncheckAll();
  } else {
    tree.CheckAll();
  }
}

// check_ is null until Execute has run. SaveXML must come first: it writes the tree's marks into
// the model's document, and CollectChecked reads the keys from there.
void TtestEgrulFrm::BitBtn1Click() {
  if (check_ == nullptr) return;
  Tree->Model().SaveXML(check_->Tree.DocumentElement());
  const std::vector<std::string> keys = check_->CollectChecked();
  StatusLabel->clear();
  WaitPanel->show();
  BitBtn1->setEnabled(false);
  // Cleared here so that only a protocol shown during this Check reloads the tree below.
  protocolShown_ = false;
  RunDataCommand(this, [&] { check_->Check(keys); });
  WaitPanel->hide();
  BitBtn1->setEnabled(true);
  // The maps were built anew after the protocol: the tree follows them.
  if (protocolShown_) LoadTree();
}

// A missing address throws an error that names the settings value to fill in. An existing window
// is reused as it is, so owner matters only when the window is first made.
void ShowEgrulCheck(TStructure& configuration, QWidget* owner) {
  const std::string url = EgrulSearchUrl();
  if (url.empty())
    throw Exception(std::string("Не задан адрес сервиса проверки по ЕГРЮЛ: значение ") +
                    kEgrulSearchUrlValue + " раздела " + kEgrulSettingsKey + " настроек");
  QPointer<TtestEgrulFrm>& window = CheckWindowSlot();
  if (window == nullptr) window = new TtestEgrulFrm(configuration, owner);
  window->Execute(url);
}

void InstallEgrulCheckWindow(TStructure& configuration) {
  // configuration is captured by reference, so it must outlive the registration.
  SetShellWindow(TShellWindow::EgrulCheck, [&configuration](void* owner) {
    ShowEgrulCheck(configuration, static_cast<QWidget*>(owner));
  });
}

// Null before the first window is made, and again after it is deleted.
TtestEgrulFrm* EgrulCheckWindow() { return CheckWindowSlot(); }

// ---- The protocol window -----------------------------------------------------------

TtestEgrulProtocolFrm::TtestEgrulProtocolFrm(TEgrulMaps& maps, TEgrulServices services,
                                             QWidget* parent)
    : QDialog(parent),
      protocol_(std::make_unique<TEgrulProtocol>(maps, std::move(services))),
      grid_(std::make_unique<TXBRLRepGrid>()) {
  setWindowTitle(QStringLiteral("Результаты проверки по ЕГРЮЛ"));
  protocol_->Owner = this;
  grid_->SetWorkMode(wmWork);
  // The protocol has no open axes: the headers would only be an empty margin.
  grid_->SetHeaderSize(TPoint{5, 5});
  grid_->ReadOnly = true;
  grid_->SetDefaultColWidth(100);
  auto* layout = new QVBoxLayout(this);
  GridWidget = new TFastGridWidget(*grid_, this);
  layout->addWidget(GridWidget, 1);
  auto* buttons = new QHBoxLayout;
  BtnExcel = new QPushButton(QStringLiteral("Excel"), this);
  btnWord = new QPushButton(QStringLiteral("Word"), this);
  btnCorrect = new QPushButton(QStringLiteral("Исправить данные в отчете"), this);
  // The corrections are a drop-down menu on the button; Prepare fills it.
  CorrectMenu = new QMenu(btnCorrect);
  btnCorrect->setMenu(CorrectMenu);
  btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
  buttons->addWidget(BtnExcel);
  buttons->addWidget(btnWord);
  buttons->addWidget(btnCorrect);
  buttons->addStretch(1);
  buttons->addWidget(btnClose);
  layout->addLayout(buttons);
  connect(BtnExcel, &QPushButton::clicked, this, [this] { BtnExcelClick(); });
  connect(btnWord, &QPushButton::clicked, this, [this] { btnWordClick(); });
  connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
  resize(960, 600);
}

// Members are destroyed before the QWidget base deletes the children. Without this delete, the
// grid widget would outlive grid_, which it was built over.
TtestEgrulProtocolFrm::~TtestEgrulProtocolFrm() {
  // The widget lets go of the grid before the grid goes.
  delete GridWidget;
}

// Order matters here. The protocol is computed first, then the grid is filled from its Rows. The
// loading guard ends with its scope, and only after that is the grid laid out and the menu built.
void TtestEgrulProtocolFrm::Prepare() {
  protocol_->Execute();
  {
    // A read-only report grid takes texts only while it is being loaded.
    TXBRLRepGrid::TLoadingGuard loading(*grid_);
    FillEgrulProtocolGrid(*grid_, protocol_->Rows);
  }
  FormResize();
  btnCorrect->setEnabled(protocol_->CorrectEnabled);
  CorrectMenu->clear();
  for (const TEgrulProtocol::TCorrection& item : protocol_->Corrections) {
    QAction* action = CorrectMenu->addAction(QString::fromUtf8(item.Caption));
    action->setEnabled(item.Enabled);
    const int flags = item.Flags;
    // Each action keeps its own flags by value, so a correction applies the flags of the item that
    // was chosen.
    connect(action, &QAction::triggered, this, [this, flags] { N2Click(flags); });
  }
  if (!CorrectMenu->actions().isEmpty()) CorrectMenu->setDefaultAction(CorrectMenu->actions().first());
}

int TtestEgrulProtocolFrm::Execute() {
  Prepare();
  return exec();
}

void TtestEgrulProtocolFrm::FormResize() {
  const int width = this->width();
  const QScreen* screen = this->screen();
  // Column widths follow the window width and the screen's logical DPI, with 96 used when the
  // window has no screen. Rows are fitted to the new widths afterwards.
  const int ppi = screen != nullptr ? static_cast<int>(screen->logicalDotsPerInch()) : 96;
  LayoutEgrulProtocolGrid(*grid_, width, ppi);
  FitEgrulProtocolRows(*grid_);
  GridWidget->viewport()->update();
}

void TtestEgrulProtocolFrm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Lays out only once the grid has TEgrulProtocol::kColumns columns; before that, a resize has
  // nothing to arrange.
  if (grid_->GetMaxCol() == TEgrulProtocol::kColumns) FormResize();
}

void TtestEgrulProtocolFrm::N2Click(int flags) {
  RunDataCommand(this, [&] { protocol_->Correct(flags); });
}

void TtestEgrulProtocolFrm::BtnExcelClick() {
  // The viewer has its copy after a while; the file is not kept.
  RunDataCommand(this, [this] { ShowFile(SaveEgrulProtocolWorkbook(*grid_), "", true); });
}

void TtestEgrulProtocolFrm::btnWordClick() {
  RunDataCommand(this, [this] { ShowFile(SaveEgrulProtocolDocument(*grid_), "", false); });
}

void ShowEgrulProtocol(TEgrulMaps& maps, TEgrulServices services, QWidget* owner) {
  // The dialog lives on the stack and runs modally, so maps must stay valid until exec returns.
  TtestEgrulProtocolFrm window(maps, std::move(services), owner);
  window.Execute();
}

}  // namespace tarq
