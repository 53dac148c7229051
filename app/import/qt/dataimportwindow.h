// The window "Загрузка данных" of the import runner on Qt Widgets over
// TdataImportFrm (app/import/dataimport.h): the log filling the window, the
// progress bar under it and, in a bottom panel, "Прервать" while a run goes
// on and "OK" after it. Not modal; made once and kept for the run of the
// program.
#pragma once

#include <QWidget>

#include "app/import/dataimport.h"

class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace tarq {

class TdataImportWindow : public QWidget, public IDataImportView {
 public:
  explicit TdataImportWindow(TdataImportFrm& model, QWidget* parent = nullptr);

  void ShowWindow() override;
  void RunningChanged(bool running) override;
  void LogCleared() override;
  void LineLogged(const std::string& line) override;
  void ProgressChanged(int maximum, int position) override;

  QPlainTextEdit* memo = nullptr;
  QProgressBar* progress = nullptr;
  QPushButton* btnStop = nullptr;
  QPushButton* btnClose = nullptr;

 private:
  TdataImportFrm& model_;
};

// Makes the process-wide runner show this window (and let the user
// interface breathe through Qt's event loop); FreeDataImportWindow ends the
// runner and its window.
void InstallDataImportWindow();
void FreeDataImportWindow();

}  // namespace tarq
