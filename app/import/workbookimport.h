// The import of an Excel workbook (.xls, .xlsx): its sheets are turned into
// tab-separated text, one text per model, in the layout the grid loader
// reads, and each text is handed to the import runner to load and save.
// Which cells are read follows the task's choice: coloured cells, cells left
// unlocked on a protected sheet, or cells whose values do not begin with a
// blank.
#pragma once

#include <string>

namespace tarq {

class TRealWorkbook;

// What the workbook import needs of the import runner.
class IWorkbookImportHost {
 public:
  virtual ~IWorkbookImportHost() = default;
  virtual void Log(const std::string& text) = 0;
  // A line that says the file or a model failed to load.
  virtual void LogError(const std::string& text) { Log(text); }
  // The form file of a model key; "" for a key the configuration lacks.
  virtual std::string GetModelFile(const std::string& model) = 0;
  // Loads the text into the model and saves it; false when the model was
  // not saved (its load or its check failed, or the run stopped).
  virtual bool LoadModelData(const std::string& text, const std::string& model, const std::string& lineNumbers,
                             const std::string& listProcessing) = 0;
  virtual bool StopRequested() = 0;
  // Waits between models, keeping the windows alive.
  virtual void Pause(int milliseconds) = 0;
};

// The task line's fields that apply to a workbook: means "model" (every
// sheet belongs to model) or "page" (the model is the sheet name up to its
// first comma); cells "color", "locked" or "space". Failures are logged,
// never raised.
void ImportWorkbook(IWorkbookImportHost& host, const std::string& path, const std::string& means,
                    const std::string& model, const std::string& cells, const std::string& listProcessing,
                    const std::string& lineNumbers);

// Appends the text of the sheet's rows to the model's text (a line break
// between rows, an empty line for each empty row after the sheet's first
// value, hidden rows left out). The work follows the rows and cells that
// hold something, however far the used range reaches. Raises Exception
// when the text grows beyond what one model may be given.
void AppendSheetText(const TRealWorkbook& book, const std::string& sheet, const std::string& cells,
                     const std::string& model, std::string& text);

// The text of one row of a sheet from column left to column right (1-based)
// under the cells rule; hasValues is set when a value was taken, empty says
// whether the row holds no value in a cell of its own.
std::string WorkbookRowText(const TRealWorkbook& book, const std::string& sheet, int row, int left, int right,
                            const std::string& cells, bool& hasValues, bool& empty);

}  // namespace tarq
