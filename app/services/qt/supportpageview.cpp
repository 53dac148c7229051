/*
 * Builds the support page's controls in code and keeps them in step with a TSupportPage model.
 * Every handler first copies the editable controls into the model with TakeControls, then lets the
 * model change, then rewrites all controls from it with ShowModel, so the model is the only store
 * of state. The file tree is rebuilt from Files each time, so tree rows match indexes into Files,
 * and removal and description editing rely on that. Sending and its errors belong to the model;
 * the view only shows an Exception in a message box.
 */
#include "app/services/qt/supportpageview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "app/qt/filedialogplace.h"
#include "editor/dialogs/commform.h"
#include "platform/exceptions.h"
#include "platform/qt/qtext.h"
#include "platform/sysutils.h"
#include "runtime/messagehook.h"

namespace tarq {
namespace {

// Cuts the text at its first CR or LF. With neither, find_first_of gives npos and substr keeps the
// whole text. For "a\r\nb" the result is "a", so a multi-line description shows only its first
// line in the tree.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); }

// Filters for the "+" file dialog; the first entry accepts every file.
const QStringList kFileFilters = {
    QStringLiteral("Все файлы (*.*)"), QStringLiteral("PDF-файлы (*.pdf)"),
    QStringLiteral("Документы MS-Word (*.doc *.docx)"),
    QStringLiteral("Документы MS-Excel (*.xls *.xlsx)"),
    QStringLiteral("Изображения (*.jpg *.jpeg *.png *.bmp)"),
    QStringLiteral("Текстовые файлы (*.txt *.csv)")};

}  // namespace

TSupportPageView::TSupportPageView(std::unique_ptr<TSupportPage> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
  // The model gets this view as its Owner before anything else runs, including the FillTopics call
  // at the end.
  model_->Owner = this;
  auto* layout = new QVBoxLayout(this);

  auto* topicRow = new QHBoxLayout;
  topicRow->addWidget(new QLabel("Тема:"));
  emailTopic = new QComboBox;
  topicRow->addWidget(emailTopic, 1);
  layout->addLayout(topicRow);

  tabs = new QTabWidget;
  emaiMessage = new QPlainTextEdit;
  tabs->addTab(emaiMessage, "Описание проблемы");
  auto* filesPage = new QWidget;
  auto* filesLayout = new QHBoxLayout(filesPage);
  emailFiles = new QTreeWidget;
  emailFiles->setRootIsDecorated(false);
  emailFiles->setHeaderLabels({"Файл", "Описание"});
  emailFiles->setColumnWidth(0, 350);
  emailFiles->header()->setStretchLastSection(true);
  filesLayout->addWidget(emailFiles, 1);
  auto* fileButtons = new QVBoxLayout;
  addFile = new QToolButton;
  addFile->setText("+");
  addFile->setToolTip("Добавить файл");
  removeFile = new QToolButton;
  removeFile->setText("-");
  removeFile->setToolTip("Удалить файл");
  editDescription = new QToolButton;
  editDescription->setText("...");
  editDescription->setToolTip("Редактировать описание");
  for (QToolButton* button : {addFile, removeFile, editDescription}) fileButtons->addWidget(button);
  fileButtons->addStretch();
  filesLayout->addLayout(fileButtons);
  tabs->addTab(filesPage, "Дополнительные файлы");
  layout->addWidget(tabs, 1);

  auto* options = new QGridLayout;
  lEmail = new QLabel("e-mail для оповещения:");
  eReplyTo = new QLineEdit;
  options->addWidget(lEmail, 0, 0);
  options->addWidget(eReplyTo, 0, 1, 1, 2);
  cbSupport = new QCheckBox("Создать запрос  на сервере технической поддержки");
  options->addWidget(cbSupport, 1, 0, 1, 3);
  cbEmail = new QCheckBox("Отправить в виде письма");
  rbOutlook = new QRadioButton("MS Outlook");
  rbOther = new QRadioButton("Другой почтовый клиент");
  options->addWidget(cbEmail, 2, 0);
  options->addWidget(rbOutlook, 2, 1);
  options->addWidget(rbOther, 2, 2);
  options->setColumnStretch(2, 1);
  layout->addLayout(options);

  auto* bottom = new QHBoxLayout;
  supportLink = new QLabel("<a href=\"#\">Посмотреть запросы на сервере</a>");
  bottom->addWidget(supportLink);
  bottom->addStretch();
  btnSend = new QPushButton("Отправить запрос в техническую поддержку");
  bottom->addWidget(btnSend);
  layout->addLayout(bottom);

  // QComboBox::activated fires only on a choice made by the user, so the setCurrentIndex(-1) in
  // FillTopics does not reach emailTopicChange.
  connect(emailTopic, &QComboBox::activated, this, [this](int index) { emailTopicChange(index); });
  connect(addFile, &QToolButton::clicked, this, [this] { SpeedButton4Click(); });
  connect(removeFile, &QToolButton::clicked, this, [this] { SpeedButton5Click(); });
  connect(editDescription, &QToolButton::clicked, this, [this] { SpeedButton6Click(); });
  connect(btnSend, &QPushButton::clicked, this, [this] { btnSendClick(); });
  connect(supportLink, &QLabel::linkActivated, this, [this] { supportLinkClick(); });
  // FillTopics also calls ShowModel, so the controls show the model's state as soon as the view is
  // built.
  FillTopics();
}

void TSupportPageView::FillTopics() {
  emailTopic->clear();
  for (const TSupportTopic& topic : model_->Context().Topics)
    emailTopic->addItem(Qs(topic.Caption));
  // No topic is chosen after refilling; the index stays -1 until the user picks one.
  emailTopic->setCurrentIndex(-1);
  ShowModel();
}

void TSupportPageView::ShowModel() {
  const TSupportPage& m = *model_;
  // The text is rewritten only when it differs, because setPlainText would reset the editor's
  // cursor and undo history on every refresh.
  if (emaiMessage->toPlainText().toStdString() != m.Message)
    emaiMessage->setPlainText(Qs(m.Message));
  emaiMessage->setReadOnly(m.MessageReadOnly);
  QFont font = emaiMessage->font();
  font.setPointSize(m.MessageFontSize);
  emaiMessage->setFont(font);

  // The tree is cleared and rebuilt in Files order, which keeps each tree row equal to its index
  // in Files for the remove and edit handlers.
  emailFiles->clear();
  for (const TSupportFile& file : m.Files) {
    emailFiles->addTopLevelItem(
        new QTreeWidgetItem({Qs(file.Path), Qs(FirstLine(file.Description))}));
  }
  eReplyTo->setText(Qs(m.ReplyTo));
  lEmail->setEnabled(m.ServerEnabled);
  eReplyTo->setEnabled(m.ServerEnabled);
  cbSupport->setEnabled(m.ServerEnabled);
  cbSupport->setChecked(m.Support);
  cbEmail->setEnabled(m.EmailEnabled);
  cbEmail->setChecked(m.Email);
  rbOutlook->setEnabled(m.EmailEnabled);
  rbOther->setEnabled(m.EmailEnabled);
  // Both radio buttons are set from the one Outlook flag; TakeControls reads back only rbOutlook.
  rbOutlook->setChecked(m.Outlook);
  rbOther->setChecked(!m.Outlook);
  supportLink->setVisible(m.SupportLinkVisible());
  btnSend->setEnabled(m.SendEnabled);
}

// Copies only the user-editable values back; Files, the topic and the enabled states change only
// through the model's own calls. Each handler runs this before changing the model, so text typed
// since the last ShowModel survives the rewrite.
void TSupportPageView::TakeControls() {
  model_->Message = emaiMessage->toPlainText().toStdString();
  model_->ReplyTo = eReplyTo->text().toStdString();
  model_->Support = cbSupport->isChecked();
  model_->Email = cbEmail->isChecked();
  model_->Outlook = rbOutlook->isChecked();
}

void TSupportPageView::emailTopicChange(int index) {
  TakeControls();
  // The topic choice may rewrite the message, files and flags; ShowModel then shows the result.
  model_->ChooseTopic(index);
  ShowModel();
}

void TSupportPageView::SpeedButton4Click() {
  const QString file = ChooseOpenFile(this, QString(), kFileFilters, FilesDialog);
  // An empty result means the dialog was cancelled, and nothing is added.
  if (!file.isEmpty()) AddFile(file.toStdString());
}

void TSupportPageView::AddFile(const std::string& path) {
  TakeControls();
  // The new file gets an empty description.
  model_->AddSupportFile(path, "");
  ShowModel();
}

void TSupportPageView::SpeedButton5Click() {
  // indexOfTopLevelItem returns -1 when no item is current. The range check also rejects a row
  // outside Files.
  const int row = emailFiles->indexOfTopLevelItem(emailFiles->currentItem());
  if (row < 0 || row >= static_cast<int>(model_->Files.size())) return;
  TakeControls();
  model_->Files.erase(model_->Files.begin() + row);
  ShowModel();
}

void TSupportPageView::SpeedButton6Click() {
  const int row = emailFiles->indexOfTopLevelItem(emailFiles->currentItem());
  if (row < 0 || row >= static_cast<int>(model_->Files.size())) return;
  // The reference into Files stays valid across TakeControls, which does not touch Files.
  TSupportFile& file = model_->Files[row];
  std::string text = file.Description;
  // The description is edited on a copy, so a cancelled dialog leaves the model untouched.
  if (!EditText("Описание файла " + ExtractFileName(file.Path), text)) return;
  TakeControls();
  file.Description = text;
  ShowModel();
  // ShowModel rebuilt the tree and lost the selection, so the edited row is selected again.
  emailFiles->setCurrentItem(emailFiles->topLevelItem(row));
}

void TSupportPageView::btnSendClick() {
  TakeControls();
  try {
    model_->Send();
  } catch (const Exception& error) {
    MessageHook(this, error.Message(), "Ошибка", kMbOk | kMbIconError);
  }
}

void TSupportPageView::supportLinkClick() {
  // The link's href "#" is not used; the address comes from the model each time.
  QDesktopServices::openUrl(QUrl(Qs(model_->RequestsPageUrl())));
}

}  // namespace tarq
