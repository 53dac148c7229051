/*
 * The package window in Qt: a dialog over a TprepareForm model that holds the options, the enabled
 * states and the run. Each widget signal writes into the model's options or calls one of its
 * actions; most actions go through Do, which stores the options and redraws every widget from the
 * model with ShowModel. The signer and recipient tabs inside the package group are placed by hand,
 * and FormResize splits them into two columns whenever the group resizes. PrepareReportPackage
 * keeps one window for the process, opens the model on the given data, runs Execute, shows the
 * window modally and then closes the model.
 */
#include "app/package/qt/preparewindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/package/qt/selectmodelsdialog.h"
#include "platform/qt/qtext.h"
#include "xmls/xmllistviewwidget.h"

namespace tarq {
namespace {

// The single window of the process: made by the first PrepareReportPackage, reused by later ones,
// and destroyed only by FreePrepareWindows.
std::unique_ptr<TprepareWindow> prepareForm;


// Line breaks of a caption as the label shows them.
QString TextLines(const std::string& text) {
  // CR LF pairs become single line breaks and one trailing break is dropped, so "A\r\nB\r\n" is
  // shown as "A\nB" with no empty last line.
  QString shown = Qs(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  if (shown.endsWith('\n')) shown.chop(1);
  return shown;
}

QLabel* LinkLabel(const QString& text, QWidget* parent) {
  // The caption is HTML-escaped inside an anchor to "#", so the label emits linkActivated when
  // clicked and never opens a real link.
  auto* label = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(text.toHtmlEscaped()), parent);
  label->setTextFormat(Qt::RichText);
  label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  label->setCursor(Qt::PointingHandCursor);
  return label;
}

QLabel* DescriptionLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setWordWrap(true);
  // Keeps room for nine lines of a certificate description plus 4 pixels, so the tab's height does
  // not jump when a description is filled in.
  label->setMinimumHeight(label->fontMetrics().lineSpacing() * 9 + 4);
  return label;
}

// A fixed note shown under the encryption check box; its CR LF breaks are turned into label lines
// by TextLines.
constexpr char kInfo[] =
    "Для того, чтобы зашифрованный пакет в дальнейшем\r\nможно было расшифровать у отправителя, "
    "необходимо\r\nдобавить в качестве одного из Получателей сертификат\r\nподписанта, либо лица, "
    "которое будет расшифровывать\r\nподготовленный пакет.";

// The tabs' places inside the package group.
constexpr int kGroupMargin = 10;
// Top offset of the tabs inside the package group, below the group's title; the signers' tabs also
// sit kGroupMargin from the left edge.
constexpr int kGroupTop = 24;

}  // namespace

// ---- Window -----------------------------------------------------------------------------------

TprepareWindow::TprepareWindow(IPackageData& data, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromUtf8(kPrepareFormCaption));

  Panel1 = new QLabel(this);
  Panel1->setFrameShape(QFrame::Panel);
  Panel1->setFrameShadow(QFrame::Raised);
  Panel1->setMargin(6);
  Panel1->setStyleSheet(QStringLiteral("color: blue"));

  rbXBRL = new QRadioButton(QStringLiteral("Подготовить одиночный XBRL-файл"), this);
  rbArchive = new QRadioButton(QStringLiteral("Подготовить архив "), this);
  rbPacket = new QRadioButton(QStringLiteral("Подготовить пакет для отправки"), this);
  lXBRLFile = new QLabel(this);
  lArchive = new QLabel(this);
  lPacket = new QLabel(this);
  auto* modes = new QGridLayout;
  modes->addWidget(rbXBRL, 0, 0);
  modes->addWidget(lXBRLFile, 0, 1);
  modes->addWidget(rbArchive, 1, 0);
  modes->addWidget(lArchive, 1, 1);
  modes->addWidget(rbPacket, 2, 0);
  modes->addWidget(lPacket, 2, 1);
  modes->setColumnStretch(1, 1);

  cbValidate = new QCheckBox(QStringLiteral("Проводить валидацию данных перед подготовкой"), this);

  // The scope radios are a group of their own, apart from the modes.
  auto* scope = new QWidget(this);
  // Auto-exclusive radio buttons group by parent, so giving these their own parent widget keeps
  // the scope choice independent of the three mode radios.
  rbAllModels = new QRadioButton(QStringLiteral("Всех моделей"), scope);
  rbSelectedModels = new QRadioButton(QStringLiteral("Выбранных моделей"), scope);
  btnChooseModels = new QPushButton(QStringLiteral("Выбрать модели"), scope);
  auto* scopeRow = new QHBoxLayout(scope);
  scopeRow->setContentsMargins(0, 0, 0, 0);
  scopeRow->addWidget(new QLabel(QStringLiteral("Включить в XBRL-файл показатели"), scope));
  scopeRow->addWidget(rbAllModels);
  scopeRow->addWidget(rbSelectedModels);
  scopeRow->addWidget(btnChooseModels);
  scopeRow->addStretch();

  eDestDir = new QLineEdit(this);
  eDestDirButton = new QToolButton(this);
  eDestDirButton->setText(QStringLiteral("..."));
  auto* destRow = new QHBoxLayout;
  destRow->addWidget(eDestDir, 1);
  destRow->addWidget(eDestDirButton);
  cbOpenInExplorer = new QCheckBox(QStringLiteral("Открывать папку в проводнике"), this);

  gbPacket = new QGroupBox(QStringLiteral("Подготовка пакета"), this);
  pSigners = new QTabWidget(gbPacket);
  pSigners->addTab(SignerPage(0), QStringLiteral("Подписант 1"));
  pSigners->addTab(SignerPage(1), QStringLiteral("Подписант 2"));
  pDests = new QTabWidget(gbPacket);
  for (int k = 0; k < 3; ++k)
    pDests->addTab(DestPage(k), QStringLiteral("Получатель %1").arg(k + 1));
  cbEncode = new QCheckBox(QStringLiteral("Шифровать пакет для выбранных получателей"), gbPacket);
  infoLabel = new QLabel(TextLines(kInfo), gbPacket);
  infoLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The children of gbPacket have no layout and are placed by hand; the recipients' column starts
  // at x 0 here and gets its real left edge and width from FormResize.
  pSigners->setGeometry(kGroupMargin, kGroupTop, 300, pSigners->sizeHint().height());
  const int destsHeight = pDests->sizeHint().height();
  pDests->setGeometry(0, kGroupTop, 300, destsHeight);
  cbEncode->setGeometry(0, kGroupTop + destsHeight + 6, 300, cbEncode->sizeHint().height());
  infoLabel->setGeometry(0, cbEncode->geometry().bottom() + 4, 300,
                         infoLabel->fontMetrics().lineSpacing() * 5 + 4);
  // The group's minimum height covers the lower of the two columns plus a bottom margin.
  gbPacket->setMinimumHeight(std::max(pSigners->geometry().bottom(), infoLabel->geometry().bottom()) +
                             kGroupMargin);
  // Minimum width: two columns each as wide as the wider of the signer tabs' minimum and the note,
  // plus a 24-pixel gap and both side margins.
  gbPacket->setMinimumWidth(2 * std::max(pSigners->minimumSizeHint().width(),
                                         infoLabel->sizeHint().width()) +
                            24 + 2 * kGroupMargin);
  // Because the tabs are placed by hand, every resize of the group must pass through FormResize to
  // re-split the columns.
  gbPacket->installEventFilter(this);

  BitBtn1 = new QPushButton(QStringLiteral("Выполнить"), this);
  BitBtn1->setDefault(true);
  BitBtn2 = new QPushButton(QStringLiteral("Закрыть"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BitBtn1);
  buttons->addWidget(BitBtn2);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Panel1);
  layout->addLayout(modes);
  layout->addWidget(cbValidate);
  layout->addWidget(scope);
  layout->addLayout(destRow);
  layout->addWidget(cbOpenInExplorer);
  layout->addWidget(gbPacket);
  layout->addStretch();
  layout->addLayout(buttons);

  model_ = std::make_unique<TprepareForm>(data, log_);
  // The model asks for the chooser through this: the process's model-selection dialog's model, or
  // null when that dialog does not exist.
  model_->Report().Chooser = [] {
    TselectPrepareModelsDialog* chooser = SelectPrepareModelsDialog();
    return chooser != nullptr ? &chooser->Model() : nullptr;
  };

  const std::pair<QRadioButton*, TPrepareMode> radios[] = {
      {rbXBRL, TPrepareMode::Xbrl}, {rbArchive, TPrepareMode::Archive}, {rbPacket, TPrepareMode::Packet}};
  // Structured bindings cannot be captured by a lambda before C++20, so mode is copied by an
  // init-capture.
  for (const auto& [radio, mode] : radios)
    connect(radio, &QRadioButton::clicked, this, [this, mode = mode] { Do([&] { model_->ModeClick(mode); }); });
  // Plain option changes skip Do: they only store the options and need no redraw.
  connect(cbValidate, &QCheckBox::clicked, this, [this](bool on) {
    model_->Options().Validate = on;
    model_->SaveOptions();
  });
  connect(rbAllModels, &QRadioButton::clicked, this, [this] { Do([&] { model_->ScopeClick(true); }); });
  connect(rbSelectedModels, &QRadioButton::clicked, this,
          [this] { Do([&] { model_->ScopeClick(false); }); });
  connect(btnChooseModels, &QPushButton::clicked, this, [this] { SelectPrepareModels(model_->Data()); });
  // textEdited fires only on user typing, not on setText from ShowModel, so redrawing does not
  // echo back here; the options are stored once, when editing finishes.
  connect(eDestDir, &QLineEdit::textEdited, this,
          [this](const QString& text) { model_->Options().DestDir = text.toStdString(); });
  connect(eDestDir, &QLineEdit::editingFinished, this, [this] { model_->SaveOptions(); });
  connect(eDestDirButton, &QToolButton::clicked, this, [this] { ChooseDestDir(); });
  connect(cbOpenInExplorer, &QCheckBox::clicked, this, [this](bool on) {
    model_->Options().OpenInExplorer = on;
    model_->SaveOptions();
  });
  connect(cbEncode, &QCheckBox::clicked, this,
          [this](bool on) { Do([&] { model_->Options().Encode = on; }); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

  // The dialog opens at least 760 pixels wide, or wider if its contents need it.
  resize(std::max(760, minimumSizeHint().width()), sizeHint().height());
  FormResize();
}

TprepareWindow::~TprepareWindow() = default;

QWidget* TprepareWindow::SignerPage(int k) {
  auto* page = new QWidget;
  lSelectSigner[k] = LinkLabel(QStringLiteral("Нажмите, чтобы выбрать сертификат подписанта"), page);
  lSigner[k] = DescriptionLabel(page);
  cbSignCRL[k] =
      new QCheckBox(QStringLiteral("Проверять действительность сертификатов при подписании"), page);
  cbSignChain[k] = new QCheckBox(QStringLiteral("Влючать в подпись всю цепочку сертификатов"), page);
  cbTimeStamp[k] = new QCheckBox(QStringLiteral("Добавлять к подписи штамп времени CADES-T"), page);
  lTimeServer[k] = new QLabel(QStringLiteral("URL сервера штампов времени:"), page);
  eTimeStampServer[k] = new QLineEdit(page);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(lSelectSigner[k]);
  layout->addWidget(lSigner[k]);
  layout->addWidget(cbSignCRL[k]);
  layout->addWidget(cbSignChain[k]);
  layout->addWidget(cbTimeStamp[k]);
  layout->addWidget(lTimeServer[k]);
  layout->addWidget(eTimeStampServer[k]);
  layout->addStretch();

  connect(lSelectSigner[k], &QLabel::linkActivated, this,
          [this, k] { Do([&] { model_->ChooseSigner(k); }); });
  connect(cbSignCRL[k], &QCheckBox::clicked, this, [this, k](bool on) {
    model_->Options().Signers[k].CheckCrl = on;
    model_->SaveOptions();
  });
  connect(cbSignChain[k], &QCheckBox::clicked, this, [this, k](bool on) {
    model_->Options().Signers[k].SignChain = on;
    model_->SaveOptions();
  });
  connect(cbTimeStamp[k], &QCheckBox::clicked, this,
          [this, k](bool on) { Do([&] { model_->TimeStampClick(k, on); }); });
  connect(eTimeStampServer[k], &QLineEdit::textEdited, this, [this, k](const QString& text) {
    model_->Options().Signers[k].TimeStampServer = text.toStdString();
  });
  connect(eTimeStampServer[k], &QLineEdit::editingFinished, this, [this] { model_->SaveOptions(); });
  return page;
}

QWidget* TprepareWindow::DestPage(int k) {
  auto* page = new QWidget;
  lSelectDest[k] = LinkLabel(QStringLiteral("Нажмите, чтобы выбрать сертификат получателя"), page);
  lCryptor[k] = DescriptionLabel(page);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(lSelectDest[k]);
  layout->addWidget(lCryptor[k]);
  layout->addStretch();
  connect(lSelectDest[k], &QLabel::linkActivated, this,
          [this, k] { Do([&] { model_->ChooseRecipient(k); }); });
  return page;
}

// Every change of the options is stored at once: a program ended by the
// system never reaches the window's close, which stores them too.
// What a run the store refused did not do.
constexpr char kPackageNotMade[] = "формирование пакета";

// Hands the call and notDone to RunShowingErrors, then, however the call ended, stores the options
// and redraws the whole window from the model.
template <typename Call>
void TprepareWindow::Do(Call call, const std::string& notDone) {
  RunShowingErrors(this, call, notDone);
  model_->SaveOptions();
  ShowModel();
}

void TprepareWindow::ShowModel() {
  const TprepareForm& model = *model_;
  const TPrepareOptions& options = model.Options();
  const TPrepareEnabled& enabled = model.Enabled();
  Panel1->setText(Qs(model.Header()));
  rbXBRL->setChecked(options.Mode == TPrepareMode::Xbrl);
  rbArchive->setChecked(options.Mode == TPrepareMode::Archive);
  rbPacket->setChecked(options.Mode == TPrepareMode::Packet);
  lXBRLFile->setText(Qs(model.XbrlFileLabel()));
  lArchive->setText(Qs(model.ArchiveLabel()));
  lPacket->setText(Qs(model.PacketLabel()));
  cbValidate->setChecked(options.Validate);
  rbAllModels->setChecked(options.AllModels);
  rbSelectedModels->setChecked(!options.AllModels);
  btnChooseModels->setEnabled(enabled.ChooseModels);
  // setText is skipped when the text is unchanged, so a redraw does not move the cursor or reset
  // the editing state of a field being typed in.
  if (eDestDir->text() != Qs(options.DestDir)) eDestDir->setText(Qs(options.DestDir));
  cbOpenInExplorer->setChecked(options.OpenInExplorer);
  gbPacket->setEnabled(enabled.Packet);
  for (int k = 0; k < 2; ++k) {
    const TPrepareSigner& signer = options.Signers[k];
    lSigner[k]->setText(TextLines(signer.Description));
    cbSignCRL[k]->setChecked(signer.CheckCrl);
    cbSignChain[k]->setChecked(signer.SignChain);
    cbTimeStamp[k]->setChecked(signer.TimeStamp);
    lTimeServer[k]->setEnabled(enabled.TimeServer[k]);
    eTimeStampServer[k]->setEnabled(enabled.TimeServer[k]);
    if (eTimeStampServer[k]->text() != Qs(signer.TimeStampServer))
      eTimeStampServer[k]->setText(Qs(signer.TimeStampServer));
  }
  // The second signer's tab is shown only when the model says so; its options stay in Signers[1]
  // either way.
  pSigners->setTabVisible(1, model.SecondSignerVisible());
  for (int k = 0; k < 3; ++k) lCryptor[k]->setText(TextLines(options.Recipients[k].Description));
  cbEncode->setChecked(options.Encode);
  cbEncode->setEnabled(enabled.Encode);
}

bool TprepareWindow::eventFilter(QObject* watched, QEvent* event) {
  // The event is still passed to the base filter, so the group gets its resize as usual.
  if (watched == gbPacket && event->type() == QEvent::Resize) FormResize();
  return QDialog::eventFilter(watched, event);
}

void TprepareWindow::FormResize() {
  // PacketLayout, given the group's inner width and the signers' left edge, returns the column
  // width Half and the recipients' left edge DestsLeft.
  const TPacketLayout columns =
      TprepareForm::PacketLayout(gbPacket->contentsRect().width(), pSigners->x());
  pSigners->resize(columns.Half, pSigners->height());
  pDests->setGeometry(columns.DestsLeft, pDests->y(), columns.Half, pDests->height());
  cbEncode->setGeometry(columns.DestsLeft, cbEncode->y(), columns.Half, cbEncode->height());
  infoLabel->setGeometry(columns.DestsLeft, infoLabel->y(), columns.Half, infoLabel->height());
}

void TprepareWindow::ChooseDestDir() {
  const QString folder = QFileDialog::getExistingDirectory(
      this, QStringLiteral("Выберите маршрут к папке для записи"), eDestDir->text());
  // A cancelled folder dialog returns an empty string, leaving the destination unchanged.
  if (folder.isEmpty()) return;
  model_->Options().DestDir = folder.toStdString();
  model_->SaveOptions();
  ShowModel();
}

void TprepareWindow::BitBtn1Click() {
  // The log lets clicks through while the run goes on: neither a second
  // run nor closing the window may start before it ends.
  BitBtn1->setEnabled(false);
  BitBtn2->setEnabled(false);
  Do([&] { model_->Run(); }, kPackageNotMade);
  // The buttons are enabled again only after Do has returned, that is, after the run, the store
  // and the redraw.
  BitBtn1->setEnabled(true);
  BitBtn2->setEnabled(true);
}

void TprepareWindow::closeEvent(QCloseEvent* event) {
  // While a run is going on, the close request is ignored and the window stays open.
  if (model_->Running()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TprepareWindow::reject() {
  // Escape and the close button both come here, so neither can end the dialog during a run.
  if (!model_->Running()) QDialog::reject();
}

// ---- Entry ------------------------------------------------------------------------------------

void PrepareReportPackage(IPackageData& data, const std::string& xbrlFileName,
                          const std::string& packageName, const THashTree* attachedFiles) {
  // The data passed here is used only when the window is first made; later calls pass their data
  // to the model through Open.
  if (!prepareForm) prepareForm = std::make_unique<TprepareWindow>(data);
  TprepareWindow& window = *prepareForm;
  window.Model().Open(data, xbrlFileName, packageName, attachedFiles);
  // Each opening starts on the first signer and the first recipient tab.
  window.pSigners->setCurrentIndex(0);
  window.pDests->setCurrentIndex(0);
  // The model's Execute runs before the window is drawn and shown, with any error reported against
  // the window.
  RunShowingErrors(&window, [&] { window.Model().Execute(); });
  window.ShowModel();
  // exec blocks until the dialog ends, and only then is the model closed.
  window.exec();
  window.Model().Close();
}

TprepareWindow* PrepareWindow() { return prepareForm.get(); }

void FreePrepareWindows() {
  // The window goes first, then the model chooser dialogs it may have used.
  prepareForm.reset();
  FreeSelectPrepareModels();
}

}  // namespace tarq
