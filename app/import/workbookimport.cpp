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

// The most text one model is given from a workbook. Its rows are the
// book's cells, counted by the readers, with "-" for the empty cells before
// a value and a line break for each empty row after one: a small sheet can
// make far more of those than any form holds.
constexpr size_t kMaxModelText = size_t{128} << 20;

void CheckModelText(size_t size, const std::string& model) {
  if (size > kMaxModelText)
    throw Exception("Данные для модели " + model + " из книги Excel больше " +
                    std::to_string(kMaxModelText) + " байт: книга не загружена");
}

}  // namespace

std::string WorkbookRowText(const TRealWorkbook& book, const std::string& sheet, int row, int left, int right,
                            const std::string& cells, bool& hasValues, bool& empty) {
  // The walk meets the row's cells stepping by their merge widths; runs of
  // plain empty cells come as one item, past the last record there is
  // nothing but plain empty cells, which add nothing.
  std::vector<TWorkbookRowItem> items;
  book.GetRowItems(sheet, row, left, right, items);
  std::vector<std::string> texts(items.size());
  empty = true;
  for (size_t i = 0; i < items.size(); ++i) {
    if (!items[i].Run) texts[i] = WorkbookValueText(items[i].Cell.Value);
    if (!texts[i].empty() && items[i].Cell.IsMergeOrigin) empty = false;
  }
  // Whether a cell from a position on has a text decides whether an empty
  // merged area still keeps its place with "-".
  size_t lastText = items.size();
  for (size_t i = items.size(); i-- > 0;)
    if (!texts[i].empty()) {
      lastText = i;
      break;
    }
  std::string result;
  auto add = [&result](const std::string& item) {
    if (!result.empty()) result += '\t';
    result += item;
  };
  for (size_t i = 0; i < items.size(); ++i) {
    const TWorkbookRowItem& item = items[i];
    // A cell whose columns are all hidden is skipped.
    if (item.Visible == 0) continue;
    const bool restEmpty = lastText == items.size() || i > lastText;
    const TWorkbookCell& cell = item.Cell;
    const std::string& text = texts[i];
    if (!Taken(cell, text, cells)) continue;
    if (!restEmpty && cell.Value.Kind == TXlsValueKind::Empty && cell.IsMergeOrigin) {
      for (int k = 0; k < item.Visible; ++k) add("-");
    } else if (!text.empty()) {
      add(Trim(text).empty() ? "-" : text);
      hasValues = true;
    }
  }
  return result;
}

void AppendSheetText(const TRealWorkbook& book, const std::string& sheet, const std::string& cells,
                     const std::string& model, std::string& text) {
  bool hasValues = false;
  const TWorkbookRange used = book.GetUsedRange(sheet);
  for (int r = used.Top; r <= used.Bottom;) {
    // Rows without a cell record are empty rows: each one shown adds an
    // empty line once the sheet has given a value. They are counted, not
    // walked, however many the used range spans.
    const int withCells = book.NextRowWithCells(sheet, r);
    const int gapEnd = withCells == 0 || withCells > used.Bottom ? used.Bottom + 1 : withCells;
    if (gapEnd > r) {
      if (hasValues) {
        const size_t lines = static_cast<size_t>(book.VisibleRows(sheet, r, gapEnd - 1));
        CheckModelText(text.size() + lines * 2, model);
        for (size_t i = 0; i < lines; ++i) text.append(kLineBreak, 2);
      }
      r = gapEnd;
      continue;
    }
    if (!book.IsRowHidden(sheet, r)) {
      bool empty = true;
      const std::string rowText =
          WorkbookRowText(book, sheet, r, used.Left, used.Right, cells, hasValues, empty);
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
      CheckModelText(text.size(), model);
    }
    ++r;
  }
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
        AppendSheetText(book, sheet, cells, current, text);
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
