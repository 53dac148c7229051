/*
 * Builds and runs the dialog that edits one import task element. Its controls are bound to XML
 * attributes: path, means, model, listProcessing, linenumbers, encoding, format and cells. Options
 * go round in a loop: ReadControls copies the controls into options_, options_.UpdateOptions
 * recomputes them for the file path, and ShowOptions writes them back and enables or disables
 * whole groups of controls. The loop runs after LoadXML and on every change of the path text. A
 * click on a "means" radio button runs a narrower step that only touches the model field.
 * InstallImportTaskForm registers a factory for the dialog under its form class name.
 */
#include "app/import/qt/importtaskview.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/import/selectmodel.h"
#include "browser/windowsobject.h"
#include "editor/qt/dialogparts.h"
#include "platform/qt/standardbuttons.h"
#include "xmls/xmlcontrols.h"

namespace tarq {

namespace {

// Tooltip texts for the page-name and instruction choices; lines are separated by CR LF.
const char kMeansPageHint[] =
    "Название листа может совпадать с\r\nидентификатора модели, либо начинаться с него,\r\nа далее, после "
    "запятой, содержать произвольную\r\nинформацию.\r\nИдентификатор модели можно увидеть в правом верхнем\r\n"
    "угле на форме редактирования той или\r\nиной части отчета.";
const char kMeansInstructionHint[] =
    "Инструкция имеет вид: \r\nmodel=xxx.xxx\r\n, где xxx.xxx - идентификатор модели.\r\nОн отображается в "
    "правом верхнем\r\nугле на форме редактирования той или\r\nиной части отчета.";

// Makes a radio button bound to the attribute, with the value it stands for. Radio buttons with
// the same parent exclude each other in Qt, so each set of choices is grouped by its parent
// widget.
TXMLRadioButton* Choice(QWidget* parent, const char* caption, const char* attribute, const char* value) {
  auto* button = new TXMLRadioButton(parent);
  button->setText(caption);
  button->SetXMLAttribute(attribute);
  button->SetCheckValue(value);
  return button;
}

// Makes a combo box bound to the attribute and filled with the lines as given.
TXMLComboBox* Combo(QWidget* parent, const char* attribute, std::vector<std::string> lines) {
  auto* box = new TXMLComboBox(parent);
  box->SetXMLAttribute(attribute);
  box->SetItems(lines);
  return box;
}

// Returns the check value of the first checked button, in the order passed, or an empty string
// when none is checked.
std::string CheckedValue(std::initializer_list<TXMLRadioButton*> buttons) {
  for (TXMLRadioButton* button : buttons)
    if (button->isChecked()) return button->CheckValue();
  return "";
}

// Checks each button whose value matches; a value matching no button leaves the current checks
// unchanged. Because the buttons share a parent, checking one unchecks the others.
void CheckValue(std::initializer_list<TXMLRadioButton*> buttons, const std::string& value) {
  for (TXMLRadioButton* button : buttons)
    if (button->CheckValue() == value) button->setChecked(true);
}

}  // namespace

TimportTaskFrm::TimportTaskFrm(QWidget* parent) : TXMLListEditForm(parent) {
  setWindowTitle("Задание для импорта");
  auto* pathLabel = new QLabel("Маршрут к файлу-источнику", this);
  filePath = new TXMLEdit(this);
  filePath->SetXMLAttribute("path");
  SpeedButton1 = new QToolButton(this);
  SpeedButton1->setText("...");

  auto* meansBox = new QWidget(this);
  XMLRadioButton1 = Choice(meansBox, "Все данные в файле относятся к указанной ниже модели", "means", "model");
  XMLRadioButton2 = Choice(meansBox, "В файле идентификатор модели указан в названии листа", "means", "page");
  XMLRadioButton3 = Choice(meansBox, "В файле идентификатор модели указан с помощью инструкции", "means", "instruction");
  // Defaults before any XML is loaded: all data belongs to the given model, and cells are picked
  // by colour.
  XMLRadioButton1->setChecked(true);
  XMLRadioButton2->setToolTip(kMeansPageHint);
  XMLRadioButton3->setToolTip(kMeansInstructionHint);
  auto* meansLayout = new QVBoxLayout(meansBox);
  meansLayout->setContentsMargins(0, 0, 0, 0);
  // No margins, so the radio buttons line up with the other rows of the dialog.
  for (QWidget* w : {XMLRadioButton1, XMLRadioButton2, XMLRadioButton3}) meansLayout->addWidget(w);

  mLabel = new QLabel("Модель", this);
  model = new TXMLEdit(this);
  model->SetXMLAttribute("model");
  SpeedButton2 = new QToolButton(this);
  SpeedButton2->setText("...");

  auto* listLabel = new QLabel("Перечисляемые показатели", this);
  cbListsProcessing = Combo(this, "listProcessing",
                            {"text=Задаются как на визуальных формах заполнения",
                             "import=Настраиваются перед импортом или соответствуют таксономии",
                             "native=Явно задаются в виде XBRL-элементов измерений"});
  // The attribute gets "true" when the box is checked.
  cbLineNumbers = new TXMLCheckBox(this);
  cbLineNumbers->setText("Первая колонка в файле заполнена номерами строк модели");
  cbLineNumbers->SetXMLAttribute("linenumbers");
  cbLineNumbers->SetCheckValue("true");

  // A framed group for text-file settings; ShowOptions enables or disables its label and combo
  // boxes together through TextEnabled.
  auto* textGroup = new QFrame(this);
  textGroup->setFrameShape(QFrame::StyledPanel);
  lText = new QLabel("При обработке текстового файла используются:", textGroup);
  lEncoding = new QLabel("Кодировка", textGroup);
  encoding = Combo(textGroup, "encoding", {"win1251=Windows-1251", "utf8=UTF-8"});
  lFormat = new QLabel("Формат файла", textGroup);
  format = Combo(textGroup, "format",
                 {"tab=Колонки разделены табуляцией", "csv=CSV (колонки разделены запятыми, значения в кавычках)"});
  auto* textFields = new QFormLayout;
  textFields->addRow(lEncoding, encoding);
  textFields->addRow(lFormat, format);
  auto* textLayout = new QVBoxLayout(textGroup);
  textLayout->addWidget(lText);
  textLayout->addLayout(textFields);

  // A framed group for the cell rule on sheets; ShowOptions enables or disables it through
  // WorkbookEnabled.
  auto* cellsGroup = new QFrame(this);
  cellsGroup->setFrameShape(QFrame::StyledPanel);
  lCells = new QLabel("На листах обрабатываются клетки", cellsGroup);
  rbColor = Choice(cellsGroup, "У которых цветом выделен текст или фон", "cells", "color");
  rbLocked = Choice(cellsGroup, "Которые не защищены на защищенном листе", "cells", "locked");
  rbSpaces = Choice(cellsGroup, "Значения в которых не начинаются с пробела", "cells", "space");
  rbColor->setChecked(true);
  auto* cellsLayout = new QVBoxLayout(cellsGroup);
  for (QWidget* w : {static_cast<QWidget*>(lCells), static_cast<QWidget*>(rbColor),
                     static_cast<QWidget*>(rbLocked), static_cast<QWidget*>(rbSpaces)})
    cellsLayout->addWidget(w);

  auto* ok = NewStandardButton(QDialogButtonBox::Ok, this);
  ok->setDefault(true);
  auto* cancel = NewStandardButton(QDialogButtonBox::Cancel, this);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Any change of the path, typed or set by SpeedButton1Click through setText, recomputes the
  // options for the new file.
  connect(filePath, &QLineEdit::textChanged, this, [this] { UpdateOptions(); });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
  // All three "means" buttons share one handler, which is named after the first of them.
  for (TXMLRadioButton* button : {XMLRadioButton1, XMLRadioButton2, XMLRadioButton3})
    connect(button, &QRadioButton::clicked, this, [this] { XMLRadioButton1Click(); });

  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(filePath, 1);
  pathRow->addWidget(SpeedButton1);
  auto* modelRow = new QHBoxLayout;
  modelRow->addWidget(mLabel);
  modelRow->addWidget(model, 1);
  modelRow->addWidget(SpeedButton2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pathLabel);
  layout->addLayout(pathRow);
  layout->addWidget(meansBox);
  layout->addLayout(modelRow);
  layout->addWidget(listLabel);
  layout->addWidget(cbListsProcessing);
  layout->addWidget(cbLineNumbers);
  layout->addWidget(textGroup);
  layout->addWidget(cellsGroup);
  layout->addStretch(1);
  layout->addLayout(ButtonRow({ok, cancel}));
  // The width is fixed and the height follows the layout's size hint.
  resize(560, sizeHint().height());
}

// The base class fills the controls from the node first. Options are computed only after that, so
// they start from the loaded values and not from the constructor's defaults.
void TimportTaskFrm::LoadXML(const TXmlNode& node, const std::string& data) {
  TXMLListEditForm::LoadXML(node, data);
  UpdateOptions();
}

// Copies the current state of every option control into options_; this must run before options_ is
// recomputed.
void TimportTaskFrm::ReadControls() {
  options_.Means = CheckedValue({XMLRadioButton1, XMLRadioButton2, XMLRadioButton3});
  options_.Cells = CheckedValue({rbColor, rbLocked, rbSpaces});
  options_.ListProcessing = cbListsProcessing->GetValue();
  options_.Format = format->GetValue();
  options_.Encoding = encoding->GetValue();
  options_.LineNumbers = cbLineNumbers->isChecked();
}

// Writes the values options_ now holds back into the controls, then sets which controls are
// enabled.
void TimportTaskFrm::ShowOptions() {
  CheckValue({XMLRadioButton1, XMLRadioButton2, XMLRadioButton3}, options_.Means);
  CheckValue({rbColor, rbLocked, rbSpaces}, options_.Cells);
  cbListsProcessing->SetValue(options_.ListProcessing);
  format->SetValue(options_.Format);
  encoding->SetValue(options_.Encoding);
  cbLineNumbers->setChecked(options_.LineNumbers);
  // The instruction choice goes with the text-file controls; the sheet-name choice goes with the
  // workbook cell controls.
  for (QWidget* w : std::initializer_list<QWidget*>{XMLRadioButton3, lText, lEncoding, lFormat, encoding, format})
    w->setEnabled(options_.TextEnabled);
  for (QWidget* w : std::initializer_list<QWidget*>{XMLRadioButton2, lCells, rbColor, rbLocked, rbSpaces})
    w->setEnabled(options_.WorkbookEnabled);
  model->setEnabled(options_.ModelEnabled);
  mLabel->setEnabled(options_.ModelEnabled);
  cbLineNumbers->setEnabled(options_.LineNumbersEnabled);
  XMLRadioButton1->setEnabled(options_.ModelMeansEnabled);
  SpeedButton2->setEnabled(options_.PickModelEnabled);
}

// The user's current settings are read first, so the recompute for the path starts from them.
void TimportTaskFrm::UpdateOptions() {
  ReadControls();
  options_.UpdateOptions(StdText(filePath->text()));
  ShowOptions();
}

// Opens a file picker in the folder of the current path, with the current file preselected. Only
// existing files can be picked. The path is replaced only when the dialog is accepted with a file.
void TimportTaskFrm::SpeedButton1Click() {
  QFileDialog dialog(this, "Выберите файл для импорта", QFileInfo(filePath->text()).path());
  dialog.setNameFilter(QtFileFilter(kImportTaskFileFilter));
  dialog.setDefaultSuffix("txt");
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setSizeGripEnabled(true);
  if (!filePath->text().isEmpty()) dialog.selectFile(filePath->text());
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
    filePath->setText(dialog.selectedFiles().first());
}

// The current text is passed as the starting key; the field changes only when the picker returns
// true.
void TimportTaskFrm::SpeedButton2Click() {
  std::string key = StdText(model->text());
  if (SelectModel(key)) model->setText(QString::fromStdString(key));
}

// Narrower than UpdateOptions: only the "means" choice is re-read, and only the model field and
// its label change their enabled state.
void TimportTaskFrm::XMLRadioButton1Click() {
  ReadControls();
  options_.MeansChanged();
  model->setEnabled(options_.ModelEnabled);
  mLabel->setEnabled(options_.ModelEnabled);
}

// Each dialog is parented to whatever window is active when the factory is called.
void InstallImportTaskForm() {
  RegisterXMLEditForm(kImportTaskFormClass,
                      [] { return std::make_unique<TimportTaskFrm>(QApplication::activeWindow()); });
}

}  // namespace tarq
