/*
 * The transfer page builds six folder rows and one XBRL row and runs each button through
 * RunDataCommand on a TTransferPage model. The model exists only between Open and Close, and each
 * handler returns at once while there is none. Open makes a fresh model, loads it, and fills the
 * transfer list with nothing selected.
 */
#include "app/qt/transferpageview.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/mainform.h"
#include "app/qt/dataform.h"
#include "app/qt/filedialogplace.h"
#include "platform/qt/qtext.h"

namespace tarq {

TTransferPageView::TTransferPageView(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  auto* rows = new QGridLayout;
  layout->addLayout(rows);
  layout->addStretch(1);
  int row = 0;
  // Every row's folder box starts at the home folder. Its "..." button opens a folder dialog there
  // and changes the box only when a folder was chosen. The lambda captures layout and row by
  // reference, so each call places the next row below the last.
  const auto addRow = [&](const char* caption, QLineEdit*& disk, QPushButton*& button) {
    rows->addWidget(new QLabel(QString::fromUtf8(caption), this), row, 0);
    disk = new QLineEdit(QDir::homePath(), this);
    disk->setMinimumWidth(220);
    auto* choose = new QToolButton(this);
    choose->setText(QStringLiteral("..."));
    // disk is the pointer that this addRow call has just assigned, captured by value.
    connect(choose, &QToolButton::clicked, this, [this, disk] {
      const QString folder = QFileDialog::getExistingDirectory(this, QString(), disk->text());
      if (!folder.isEmpty()) disk->setText(folder);
    });
    rows->addWidget(disk, row, 1);
    rows->addWidget(choose, row, 2);
    button = new QPushButton(QStringLiteral("Выполнить"), this);
    rows->addWidget(button, row, 3);
    ++row;
  };
  addRow("Перенести рабочие файлы на диск", destDisk, btnFromDB);
  addRow("Заменить рабочие файлы данными с диска", srcDisk, btnToDB);
  addRow("Перенести настройки программы на диск", destDiskCfg, btnCfgFromDB);
  addRow("Заменить настройки программы настройками с диска", srcDiskCfg, btnCfgToDB);
  addRow("Перенести настройки справочников импорта на диск", destDiskDicts, btnDictsFromDB);
  addRow("Перенести настройки справочников импорта с диска", srcDiskDicts, btnDictsToDB);
  rows->addWidget(
      new QLabel(QStringLiteral("Загрузить XBRL-данные другого отчетного\r\nпериода или из файла"),
                 this),
      row, 0);
  cbTransfer = new QComboBox(this);
  rows->addWidget(cbTransfer, row, 1, 1, 2);
  btnTransfer = new QPushButton(QStringLiteral("Выполнить"), this);
  rows->addWidget(btnTransfer, row, 3);
  rows->setColumnStretch(1, 1);

  // The default chooser offers four filters and keeps the dialog's place in XbrlDialog.
  ChooseXbrlFile = [this] {
    return ChooseOpenFile(this, QStringLiteral("Выберите XBRL-экземпляр"),
                          {QStringLiteral("XBRL-файлы (*.xbrl)"), QStringLiteral("XBRL-базы (*.xbrl-db)"),
                           QStringLiteral("XML-файлы (*.xml)"), QStringLiteral("Все файлы (*)")},
                          XbrlDialog)
        .toStdString();
  };

  connect(btnFromDB, &QPushButton::clicked, this,
          [this] { Run(destDisk, &TTransferPage::FilesToDisk); });
  connect(btnToDB, &QPushButton::clicked, this,
          [this] { Run(srcDisk, &TTransferPage::FilesFromDisk); });
  connect(btnCfgFromDB, &QPushButton::clicked, this,
          [this] { Run(destDiskCfg, &TTransferPage::SettingsToDisk); });
  connect(btnCfgToDB, &QPushButton::clicked, this,
          [this] { Run(srcDiskCfg, &TTransferPage::SettingsFromDisk); });
  connect(btnDictsFromDB, &QPushButton::clicked, this,
          [this] { Run(destDiskDicts, &TTransferPage::DictsToDisk); });
  connect(btnDictsToDB, &QPushButton::clicked, this,
          [this] { Run(srcDiskDicts, &TTransferPage::DictsFromDisk); });
  connect(btnTransfer, &QPushButton::clicked, this, [this] {
    if (page_ == nullptr) return;
    // The index is read at click time; -1, which means nothing is selected, is still passed on to
    // Transfer.
    const int item = cbTransfer->currentIndex();
    RunDataCommand(this, [&] { page_->Transfer(item); });
  });
}

TTransferPageView::~TTransferPageView() = default;

void TTransferPageView::Open(TStructure& configuration, TProxy& proxy) {
  TTransferPageServices services;
  // ChooseXbrlFile is read when the service is called, so a replacement set after Open is the one
  // used; with none set, the result is an empty string.
  services.ChooseXbrlFile = [this] { return ChooseXbrlFile ? ChooseXbrlFile() : std::string(); };
  services.SayTransferNotBuilt = [this] { SayNotBuilt("Загрузка XBRL-данных", this); };
  page_ = std::make_unique<TTransferPage>(configuration, proxy, services);
  // The model's Owner is the top-level window, not this page.
  page_->Owner = window();
  RunDataCommand(this, [this] { page_->Load(); });
  cbTransfer->clear();
  for (const std::string& item : page_->TransferItems) cbTransfer->addItem(Qs(item));
  // Index -1 leaves no transfer chosen after every opening.
  cbTransfer->setCurrentIndex(-1);
}

void TTransferPageView::Close() { page_.reset(); }

void TTransferPageView::Run(QLineEdit* disk, void (TTransferPage::*command)(const std::string&)) {
  if (page_ == nullptr) return;
  // The folder is read from the row's box at click time, and the member pointer picks the row's
  // command on the model.
  const std::string folder = disk->text().toStdString();
  RunDataCommand(this, [&] { (page_.get()->*command)(folder); });
}

}  // namespace tarq
