/*
 * Works out which task dialog options fit the chosen file's extension and fills empty choices with
 * their defaults.
 */
#include "app/import/importtask.h"

#include "platform/sysutils.h"

namespace tarq {

void TimportTaskOptions::UpdateOptions(const std::string& path) {
  const std::string ext = LowerCase(ExtractFileExt(path));
  TextEnabled = ext == ".txt" || ext == ".csv";
  WorkbookEnabled = ext == ".xls" || ext == ".xlsx";
  if (TextEnabled && Format.empty()) Format = "tab";
  if (TextEnabled && Encoding.empty()) Encoding = "win1251";
  if (ListProcessing.empty()) ListProcessing = "import";
  if (Means.empty()) Means = "model";
  if (Cells.empty()) Cells = "color";
  // Runs after Means has its default, so a new task starts with the model field enabled.
  MeansChanged();
  LineNumbersEnabled = ext != ".xml";
  // Nothing here turns these back on, so once an XML file was chosen they stay off.
  if (ext == ".xml") {
    LineNumbers = false;
    ModelMeansEnabled = false;
    ModelEnabled = false;
    PickModelEnabled = false;
  }
}

}  // namespace tarq
