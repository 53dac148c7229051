// The windows of the open-axis editors (editor/dialogs/taxiseditors.h): the list
// "Настройка редакторов открытых  осей", a tree list of the entries bound
// through an XML saver to the file's document, and the entry dialog
// "Настройка справочника открытой оси", which the tree list creates by its
// registered class name.
#pragma once

#include <QDialog>

#include "editor/dialogs/taxiseditors.h"
#include "xmls/xmllisteditform.h"

class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace tarq {

class TVXMLTreeListWidget;
class TXMLComboBox;
class TXMLEdit;
class TXMLListBox;
class TXMLSaver;

class TadjustTaxisDictsFrmView : public QDialog {
  Q_OBJECT

 public:
  TadjustTaxisDictsFrmView(TadjustTaxisDictsFrm& model, QWidget* parent = nullptr);

  // Reads the file into the list; raises (and the window is not shown) for
  // a damaged file.
  void LoadFile();
  // OK: the list's document written as the file.
  void StoreFile();

  TVXMLTreeListWidget* dicts = nullptr;
  TXMLSaver* XMLSaver1 = nullptr;
  QPushButton* BtnOk = nullptr;
  QPushButton* BtnCancel = nullptr;

 private:
  TadjustTaxisDictsFrm& model_;
};

class TadjustTaxisDictFrm : public TXMLListEditForm {
  Q_OBJECT

 public:
  explicit TadjustTaxisDictFrm(QWidget* parent = nullptr);

  void LoadXML(const TXmlNode& node, const std::string& data) override;

  TXMLComboBox* cbTaxis = nullptr;
  QListWidget* ListBox1 = nullptr;
  QLabel* Label2 = nullptr;
  TXMLEdit* XMLEdit1 = nullptr;
  QTabWidget* PageControl1 = nullptr;
  TXMLListBox* XMLListBoxes[kTaxisMapColumns] = {};
  QToolButton* SpeedButton1 = nullptr;
  QToolButton* SpeedButton2 = nullptr;
  QToolButton* SpeedButton3 = nullptr;

  // The concepts of the chosen axis in the current period.
  void cbTaxisChange();
  // "+": the concept chosen in ListBox1 appended to the active tab's list.
  void SpeedButton1Click();

 private:
  TXMLListBox* ActiveList() const;
};

}  // namespace tarq
