// The model picker "Выберите модель" on Qt Widgets over TselectModelFrm
// (app/import/selectmodel.h): the tree of the menu set, OK and Cancel.
#pragma once

#include <QDialog>
#include <memory>

#include "app/import/selectmodel.h"

class QPushButton;

namespace tarq {

class TVXMLTreeListWidget;

class TselectModelWindow : public QDialog {
 public:
  explicit TselectModelWindow(QWidget* parent = nullptr);
  ~TselectModelWindow() override;

  // Shows the window modally over the menu set; true for OK with key set.
  bool Execute(const TXmlNode& menuSet, std::string& key);

  TselectModelFrm& Model() { return *model_; }
  TVXMLTreeListWidget* Tree = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;

 private:
  std::unique_ptr<TselectModelFrm> model_;
};

// Makes SelectModel show this window (made once, then reused).
void InstallSelectModelWindow();
void FreeSelectModelWindow();

}  // namespace tarq
