// The export window "Экспорт" and the print window "Печать отчета" on Qt
// Widgets, over their models (app/output/exportforms.h, app/output/printforms.h): each
// shows the menu set as a tree with check boxes and the options, and only
// moves values between its controls and the model. Both are made on first
// use and kept for the rest of the run; the main window's links reach them
// through the shell windows that InstallFormsWindows puts in place.
#pragma once

#include <QDialog>
#include <memory>

#include "app/output/exportforms.h"
#include "app/output/printforms.h"

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;

namespace tarq {

class TCanvas;
class TStructure;
class TVXMLTreeListWidget;

class TexportWindow : public QDialog {
 public:
  TexportWindow(TStructure& configuration, TFormsOutputServices services = {}, QWidget* parent = nullptr);
  ~TexportWindow() override;

  TexportFrm& Model() { return *model_; }
  // The options and the tree of the current period, then the window shows
  // modally; the options are kept when it closes.
  void Execute();
  // Loads the model as Execute does, without showing the window.
  void Prepare();

  TVXMLTreeListWidget* Tree = nullptr;
  QCheckBox* cbAll = nullptr;
  QRadioButton* rbSingleFile = nullptr;
  QRadioButton* rbFileSetWord = nullptr;
  QRadioButton* rbFileSetExcel = nullptr;
  QLineEdit* eDestDir = nullptr;
  QToolButton* DestDirButton = nullptr;
  QCheckBox* cbClear = nullptr;
  QCheckBox* cbOpenInExplorer = nullptr;
  QRadioButton* rbFileModel = nullptr;
  QRadioButton* rbFileForm = nullptr;
  QCheckBox* cbHeaders = nullptr;
  QCheckBox* cbPrintEmpty = nullptr;
  QCheckBox* cbPageBreaks = nullptr;
  QCheckBox* cbRubThousands = nullptr;
  QCheckBox* cbRound1000 = nullptr;
  QCheckBox* cbHideEmpty = nullptr;
  QButtonGroup* cbLists = nullptr;
  QProgressBar* Progress = nullptr;
  QPushButton* BitBtn1 = nullptr;

  void BitBtn1Click();

 protected:
  void done(int result) override;

 private:
  void ShowOptions();
  void TakeOptions();
  void UpdateEnabling();

  std::unique_ptr<TexportFrm> model_;
  bool showing_ = false;
};

class TprintXBRLWindow : public QDialog {
 public:
  TprintXBRLWindow(TStructure& configuration, TFormsOutputServices services = {}, QWidget* parent = nullptr,
                   std::string pageFolder = DefaultPageFolder());
  ~TprintXBRLWindow() override;

  TprintXBRLForm& Model() { return *model_; }
  void Execute();
  void Prepare();

  TVXMLTreeListWidget* Tree = nullptr;
  QCheckBox* cbAll = nullptr;
  QCheckBox* cbHeaders = nullptr;
  QCheckBox* cbPrintEmpty = nullptr;
  QCheckBox* cbRubThousands = nullptr;
  QCheckBox* cbRound1000 = nullptr;
  QCheckBox* cbHideEmpty = nullptr;
  QSpinBox* eStartNumber = nullptr;
  QPushButton* BitBtn1 = nullptr;

  void BitBtn1Click();

 protected:
  void done(int result) override;

 private:
  void ShowOptions();
  void TakeOptions();

  std::unique_ptr<TCanvas> measure_;
  std::unique_ptr<TprintXBRLForm> model_;
};

// Shows the window, made on first use (owner: the main window).
void ShowExportForm(TStructure& configuration, QWidget* owner);
void ShowPrintForm(TStructure& configuration, QWidget* owner);
// Installs both as the main window's "Экспорт" and "Печать отчета".
void InstallFormsWindows(TStructure& configuration);
// Takes them back and frees the windows.
void FreeFormsWindows();

}  // namespace tarq
