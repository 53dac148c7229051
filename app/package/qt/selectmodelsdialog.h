// The dialog "Выбор моделей для включения в выходной XBRL-файл": the menu
// of the current period as a tree with check boxes, the box that ticks or
// clears all, OK and Cancel. It hosts the model (app/package/preparemodels.h); one
// dialog serves the whole process, so the ticks left in it stay for its
// next showing in the same period.
#pragma once

#include <QDialog>
#include <memory>

#include "app/package/preparemodels.h"

class QCheckBox;
class QPushButton;

namespace tarq {

class IPackageData;
class TVXMLTreeListWidget;

class TselectPrepareModelsDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TselectPrepareModelsDialog(QWidget* parent = nullptr);
  ~TselectPrepareModelsDialog() override;

  TselectPrepareModelsFrm& Model() { return *model_; }
  // Fills the tree (anew after a change of organisation, period or data
  // place) and shows the dialog modally; true when the choice was written.
  bool Execute(IPackageData& data);

  TVXMLTreeListWidget* VXMLTreeList1;
  QCheckBox* cbAll;
  QPushButton* BitBtn1;
  QPushButton* BitBtn2;

 protected:
  void done(int result) override;

 private:
  void BitBtn1Click();

  std::unique_ptr<TselectPrepareModelsFrm> model_;
  IPackageData* data_ = nullptr;
};

// Opens the process's dialog, made on first use; true when the choice was
// written.
bool SelectPrepareModels(IPackageData& data);
// The process's dialog, or null before the first use.
TselectPrepareModelsDialog* SelectPrepareModelsDialog();
// Frees the process's dialog (at the program's end).
void FreeSelectPrepareModels();

}  // namespace tarq
