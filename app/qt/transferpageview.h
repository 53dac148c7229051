// The page "Перенос данных" of the data operations window on Qt Widgets,
// over the page's model (app/transferpage.h). Each row has its own folder
// box, where the user picks the folder of the transfer disk, and its button
// "Выполнить"; the last row loads XBRL data of another period or of a file.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "app/dataoptions.h"
#include "app/transferpage.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace tarq {

class TProxy;
class TStructure;

class TTransferPageView : public QWidget {
 public:
  explicit TTransferPageView(QWidget* parent = nullptr);
  ~TTransferPageView() override;

  // Makes the page of this opening and fills the transfer list.
  void Open(TStructure& configuration, TProxy& proxy);
  // Lets go of the page at the end of an opening.
  void Close();
  TTransferPage* Page() const { return page_.get(); }

  // The folder boxes keep the chosen folder for the rest of the run.
  QLineEdit* destDisk = nullptr;
  QLineEdit* srcDisk = nullptr;
  QLineEdit* destDiskCfg = nullptr;
  QLineEdit* srcDiskCfg = nullptr;
  QLineEdit* destDiskDicts = nullptr;
  QLineEdit* srcDiskDicts = nullptr;
  QComboBox* cbTransfer = nullptr;
  QPushButton* btnFromDB = nullptr;
  QPushButton* btnToDB = nullptr;
  QPushButton* btnCfgFromDB = nullptr;
  QPushButton* btnCfgToDB = nullptr;
  QPushButton* btnDictsFromDB = nullptr;
  QPushButton* btnDictsToDB = nullptr;
  QPushButton* btnTransfer = nullptr;

  // Asks for the XBRL file of "Из внешнего XBRL-файла"; tests replace it.
  std::function<std::string()> ChooseXbrlFile;
  // Where its file dialog was left; the window keeps it.
  TFileDialogPlace XbrlDialog;

 private:
  // A row's command with the folder of its box; errors are shown.
  void Run(QLineEdit* disk, void (TTransferPage::*command)(const std::string&));

  std::unique_ptr<TTransferPage> page_;
};

}  // namespace tarq
