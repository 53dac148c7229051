// The window "Настройка импорта из XML-файлов": the configuration's models
// in a tree beside the XML import template of the model chosen, over the
// model TAdjustXMLImportFrm (app/import/xmlimporttemplates.h). Shown modally by
// ShowXMLImportSettings once InstallXMLImportSettingsWindow ran.
#pragma once

#include <QDialog>
#include <memory>

#include "app/import/xmlimporttemplates.h"

class QPlainTextEdit;
class QSplitter;

namespace tarq {

class TLinkLabel;
class TStructure;
class TVXMLTreeListWidget;

class TAdjustXMLImportFrmView : public QDialog {
  Q_OBJECT

 public:
  // prefix: the product prefix that names the window's stored placement.
  TAdjustXMLImportFrmView(IXMLImportOptionsPlace& place, std::string prefix, QWidget* parent = nullptr);
  ~TAdjustXMLImportFrmView() override;

  // Fills the tree from the menu set, shows the window modally and stores
  // the templates.
  void Execute(const TXmlNode& menuSet);

  TVXMLTreeListWidget* VXMLTreeList1 = nullptr;
  QPlainTextEdit* text = nullptr;
  TLinkLabel* LinkLabel1 = nullptr;
  QSplitter* Splitter = nullptr;
  TAdjustXMLImportFrm& Model() { return *model_; }

 protected:
  void done(int result) override;

 private:
  void VXMLTreeList1Change();
  void ShowText();
  void LoadPlacement();
  void StorePlacement();

  std::string prefix_;
  std::unique_ptr<TAdjustXMLImportFrm> model_;
  bool changing_ = false;
};

void InstallXMLImportSettingsWindow(TStructure& configuration);

}  // namespace tarq
