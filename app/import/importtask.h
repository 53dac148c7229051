// The import task dialog "Задание для импорта" as a model: the options it
// offers follow the kind of the chosen file (text, workbook or XML), and
// the choices a new task starts with. TimportTaskFrm (app/import/qt/) binds its
// controls to a task element of the import sources list and keeps them as
// this model says.
#pragma once

#include <string>

namespace tarq {

constexpr char kImportTaskFormClass[] = "TimportTaskFrm";
// The choice of the source file, as "description|masks" pairs.
constexpr char kImportTaskFileFilter[] =
    "Текстовые файлы|*.txt;*.csv|Файлы Microsoft Excel|*.xls;*.xlsx|Файлы XML|*.xml|Все файлы (*.*)|*.*";

class TimportTaskOptions {
 public:
  // The controls' values: the means and cells buttons checked ("" when none
  // is), the list processing, format and encoding boxes ("" without a
  // choice) and the line numbers box.
  std::string Means;
  std::string Cells;
  std::string ListProcessing;
  std::string Format;
  std::string Encoding;
  bool LineNumbers = false;

  // Enabled: the instruction button with the text group (its labels, the
  // encoding and format boxes), the sheet-name button with the cells group,
  // the model field with its label, the line numbers box; the "model"
  // means button and the model picker button go off for good once an XML
  // file was chosen.
  bool TextEnabled = true;
  bool WorkbookEnabled = true;
  bool ModelEnabled = true;
  bool LineNumbersEnabled = true;
  bool ModelMeansEnabled = true;
  bool PickModelEnabled = true;

  // The path changed, or the task was loaded.
  void UpdateOptions(const std::string& path);
  // A means button was clicked.
  void MeansChanged() { ModelEnabled = Means == "model"; }
};

}  // namespace tarq
