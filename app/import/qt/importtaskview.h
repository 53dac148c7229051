// The import task dialog "Задание для импорта": one task element of the
// import sources list, its controls bound to the element's attributes, the
// options kept as TimportTaskOptions (app/import/importtask.h) says. The list view
// of the import sources creates it by its class name.
#pragma once

#include "app/import/importtask.h"
#include "xmls/xmllisteditform.h"

class QLabel;
class QToolButton;

namespace tarq {

class TXMLCheckBox;
class TXMLComboBox;
class TXMLEdit;
class TXMLRadioButton;

class TimportTaskFrm : public TXMLListEditForm {
  Q_OBJECT

 public:
  explicit TimportTaskFrm(QWidget* parent = nullptr);

  void LoadXML(const TXmlNode& node, const std::string& data) override;

  TXMLEdit* filePath = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  TXMLRadioButton* XMLRadioButton1 = nullptr;
  TXMLRadioButton* XMLRadioButton2 = nullptr;
  TXMLRadioButton* XMLRadioButton3 = nullptr;
  QLabel* mLabel = nullptr;
  TXMLEdit* model = nullptr;
  QToolButton* SpeedButton2 = nullptr;
  TXMLComboBox* cbListsProcessing = nullptr;
  TXMLCheckBox* cbLineNumbers = nullptr;
  QLabel* lText = nullptr;
  QLabel* lEncoding = nullptr;
  TXMLComboBox* encoding = nullptr;
  QLabel* lFormat = nullptr;
  TXMLComboBox* format = nullptr;
  QLabel* lCells = nullptr;
  TXMLRadioButton* rbColor = nullptr;
  TXMLRadioButton* rbLocked = nullptr;
  TXMLRadioButton* rbSpaces = nullptr;

  // Reads the controls into the options, updates them for the path and
  // shows the result.
  void UpdateOptions();
  void SpeedButton1Click();
  void SpeedButton2Click();
  void XMLRadioButton1Click();

  const TimportTaskOptions& Options() const { return options_; }

 private:
  void ReadControls();
  void ShowOptions();

  TimportTaskOptions options_;
};

// Registers the dialog's class for the list views that edit import tasks.
void InstallImportTaskForm();

}  // namespace tarq
