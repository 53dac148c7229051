#include "app/import/workbookimport.h"

#include <algorithm>
#include <vector>

#include "app/import/importmapping.h"
#include "app/import/realworkbook.h"
#include "platform/datetime.h"
#include "platform/exceptions.h"
#include "platform/stringlist.h"
#include "platform/sysutils.h"

namespace tarq {

namespace {

const char kLineBreak[] = "\r\n";

bool Coloured(uint32_t color) { return color != 0 && color != 0xFFFFFF; }

bool BeginsWithBlank(const std::string& text) {
  return !text.empty() && (text[0] == ' ' || text.compare(0, 2, "\xC2\xA0") == 0);
}

// Whether the cells rule of the task takes the cell.
bool Taken(const TWorkbookCell& cell, const std::string& text, const std::string& cells) {
  if (cells == "color")
    return (Coloured(cell.FontColor) || Coloured(cell.FillColor)) && cell.FillColor != cell.FontColor;
  if (cells == "locked") return !cell.Locked;
  if (cells == "space") return text.empty() || !BeginsWithBlank(text);
  return true;
}

// The model a sheet name names: the name up to its first comma.
std::string SheetModel(const std::string& sheetName) {
  return Trim(sheetName.substr(0, sheetName.find(',')));
}

struct TMetCell {
  int Column;
  int Width;
  std::string Text;
};

}  // namespace

std::string WorkbookRowText(const TRealWorkbook& book, const std::string& sheet, int row, int left, int right,
                            const std::string& cells, bool& hasValues, bool& empty) {
  // Past the row's last cell or merged area every cell is a plain empty
  // one, which adds nothing: the walk ends there.
  const int last = std::min(right, book.RowContentEnd(sheet, row));
  std::vector<TMetCell> met;
  TWorkbookCell cell;
  empty = true;
  for (int c = left; c <= last;) {
    book.GetCell(sheet, row, c, cell);
    const std::string text = WorkbookValueText(cell.Value);
    if (!text.empty() && cell.IsMergeOrigin) empty = false;
    met.push_back({c, std::max(1, cell.MergeColumns), text});
    c += met.back().Width;
  }
  // Whether a cell from a position on has a text decides whether an empty
  // merged area still keeps its place with "-".
  size_t lastText = met.size();
  for (size_t i = met.size(); i-- > 0;)
    if (!met[i].Text.empty()) {
      lastText = i;
      break;
    }
  std::string result;
  auto add = [&result](const std::string& item) {
    if (!result.empty()) result += '\t';
    result += item;
  };
  TWorkbookCell part;
  for (size_t i = 0; i < met.size(); ++i) {
    const TMetCell& m = met[i];
    bool allHidden = true;
    for (int k = 0; k < m.Width && allHidden; ++k) {
      book.GetCell(sheet, row, m.Column + k, part);
      allHidden = part.ColumnHidden;
    }
    if (allHidden) continue;
    const bool restEmpty = lastText == met.size() || i > lastText;
    book.GetCell(sheet, row, m.Column, cell);
    if (!Taken(cell, m.Text, cells)) continue;
    if (!restEmpty && cell.Value.Kind == TXlsValueKind::Empty && cell.IsMergeOrigin) {
      add("-");
    } else if (!m.Text.empty()) {
      add(Trim(m.Text).empty() ? "-" : m.Text);
      hasValues = true;
    }
  }
  return result;
}

void ImportWorkbook(IWorkbookImportHost& host, const std::string& path, const std::string& means,
                    const std::string& model, const std::string& cells, const std::string& listProcessing,
                    const std::string& lineNumbers) {
  const std::string fileName = ExtractFileName(path);
  try {
    TRealWorkbook book;
    TStringList sheets;
    std::vector<bool> processed;
    book.Open(path);
    book.GetSheetNames(sheets);
    processed.assign(sheets.Count(), false);
    if (sheets.Count() > 0)
      host.Log("Файл открыт: " + fileName);
    else
      host.LogError("Ошибка открытия файла: " + fileName +
               ". Если он открыт в какой-либо программе (например, MS Excel), закройте его и повторите запуск "
               "импорта");
    for (int s = 0; s < sheets.Count(); ++s) {
      if (processed[s]) continue;
      std::string current = model;
      if (means == "page") {
        current = SheetModel(sheets[s]);
        if (host.GetModelFile(current).empty()) {
          host.LogError("Неизвестная модель \"" + current + "\" в названии листа: " + sheets[s]);
          continue;
        }
      }
      std::string text;
      for (int t = s; t < sheets.Count(); ++t) {
        const std::string& sheet = sheets[t];
        if (!(means == "model" || (means == "page" && SheetModel(sheet) == current))) continue;
        processed[t] = true;
        host.Log("Обработка листа: " + sheet + " для модели " + current);
        if (!text.empty() && t != s && text.back() != '\n') text += kLineBreak;
        bool hasValues = false;
        const TWorkbookRange used = book.GetUsedRange(sheet);
        for (int r = used.Top; r <= used.Bottom; ++r) {
          if (book.IsRowHidden(sheet, r)) continue;
          bool empty = true;
          const std::string rowText = WorkbookRowText(book, sheet, r, used.Left, used.Right, cells, hasValues, empty);
          if (!rowText.empty()) {
            if (text.empty())
              text = rowText;
            else if (text == kLineBreak)
              text += rowText;
            else
              text += kLineBreak + rowText;
          } else if (empty && hasValues) {
            text += kLineBreak;
          }
        }
        host.Log("\tданные листа " + sheet + " подготовлены для загрузки в модель " + current);
      }
      if (text.empty()) continue;
      host.Log("\tзагрузка данных для модели " + current + "...");
      const bool saved = host.LoadModelData(text, current, lineNumbers, listProcessing);
      if (host.StopRequested()) {
        host.Log("Загрузка остановлена");
        return;
      }
      host.Pause(1000);
      // Said as it was: a model that was not saved is not reported as loaded.
      if (saved)
        host.Log("Загрузка данных для модели " + current + " завершена");
      else
        host.LogError(kModelNotLoaded + current);
    }
    if (sheets.Count() > 0) host.Log("Загрузка данных файла завершена: " + fileName + " (" + DateTimeToStr(Now()) + ")");
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception& e) {
    host.LogError("Ошибка открытия файла: " + fileName);
    // The reader's own words say what is wrong with the file.
    host.Log(std::string("\t") + e.what());
  }
}

}  // namespace tarq
