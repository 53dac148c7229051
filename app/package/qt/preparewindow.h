// The package window "Подготовка отчета к отправке": the mode, validation
// and scope of the XBRL file, the destination folder, and in the group
// "Подготовка пакета" the signers' and recipients' certificates with their
// options. It hosts the model (app/package/prepareform.h): every change of a
// control goes to the model at once, and the controls show the model again
// after each of its calls. One window serves the whole process.
//
// The run's log goes to the process's shared log window "Протокол", which
// the program attaches to the log at its start.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "app/package/prepareform.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;

namespace tarq {

class THashTree;

class TprepareWindow : public QDialog {
  Q_OBJECT

 public:
  explicit TprepareWindow(IPackageData& data, QWidget* parent = nullptr);
  ~TprepareWindow() override;

  TprepareForm& Model() { return *model_; }
  // The model's state into the controls.
  void ShowModel();

  QLabel* Panel1;
  QRadioButton* rbXBRL;
  QRadioButton* rbArchive;
  QRadioButton* rbPacket;
  QLabel* lXBRLFile;
  QLabel* lArchive;
  QLabel* lPacket;
  QCheckBox* cbValidate;
  QRadioButton* rbAllModels;
  QRadioButton* rbSelectedModels;
  QPushButton* btnChooseModels;
  QLineEdit* eDestDir;
  QToolButton* eDestDirButton;
  QCheckBox* cbOpenInExplorer;
  QGroupBox* gbPacket;
  QTabWidget* pSigners;
  QLabel* lSelectSigner[2];
  QLabel* lSigner[2];
  QCheckBox* cbSignCRL[2];
  QCheckBox* cbSignChain[2];
  QCheckBox* cbTimeStamp[2];
  QLabel* lTimeServer[2];
  QLineEdit* eTimeStampServer[2];
  QTabWidget* pDests;
  QLabel* lSelectDest[3];
  QLabel* lCryptor[3];
  QCheckBox* cbEncode;
  QLabel* infoLabel;
  QPushButton* BitBtn1;
  QPushButton* BitBtn2;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  QWidget* SignerPage(int k);
  QWidget* DestPage(int k);
  // Lays out the two columns of the package group for its width.
  void FormResize();
  void ChooseDestDir();
  void BitBtn1Click();
  // Runs a model call that may raise, then shows the model.
  template <typename Call>
  void Do(Call call, const std::string& notDone = {});

  TSharedPrepareLog log_;
  std::unique_ptr<TprepareForm> model_;
  bool showing_ = false;
};

// Opens the process's package window (made on first use) for the data
// place with the two names and the attached files (full path -> title,
// the caller's), and returns when it is closed.
void PrepareReportPackage(IPackageData& data, const std::string& xbrlFileName,
                          const std::string& packageName, const THashTree* attachedFiles);
// The process's window, or null before the first use.
TprepareWindow* PrepareWindow();
// Frees the process's package window and model-choice dialog.
void FreePrepareWindows();

}  // namespace tarq
