// One workbook opened for import: the sheets of an .xls or .xlsx file as the
// import reads them, with 1-based rows and columns, sheets addressed by name
// and each cell's value, merge area, colours, lock and column visibility in
// one record. The file itself is read whole by the platform's readers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/xlsbook.h"

namespace tarq {

class TStringList;

// One cell of a sheet. Open-coded defaults are those of a cell that the
// sheet lacks; GetCell leaves the fields marked "unchanged" alone when the
// sheet itself is not found.
struct TWorkbookCell {
  TXlsValue Value;  // Kind Empty stands for the null value
  int MergeColumns = 1;
  int MergeRows = 1;
  bool IsMergeOrigin = true;
  uint32_t FontColor = 0;  // unchanged for a missing sheet
  uint32_t FillColor = 0;  // 0 without a fill; unchanged for a missing sheet
  bool Locked = false;     // unchanged for a missing sheet
  bool ColumnHidden = false;  // unchanged for a missing sheet
};

// Inclusive, 1-based; all 0 for a sheet that is not found.
struct TWorkbookRange {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TWorkbookRange&) const = default;
};

class TRealWorkbook {
 public:
  TRealWorkbook();
  ~TRealWorkbook();
  TRealWorkbook(const TRealWorkbook&) = delete;
  TRealWorkbook& operator=(const TRealWorkbook&) = delete;

  // Reads the whole file; raises EInOutError for a file that cannot be read
  // and EFormatError for a damaged or unsupported one.
  void Open(const std::string& fileName);
  // The workbook already in memory (bytes of either format).
  void OpenBytes(std::string_view bytes, const std::string& sourceName);

  // The sheet names in workbook order.
  void GetSheetNames(TStringList& list) const;
  TWorkbookRange GetUsedRange(const std::string& sheetName) const;
  bool IsRowHidden(const std::string& sheetName, int row) const;
  void GetCell(const std::string& sheetName, int row, int column, TWorkbookCell& cell) const;

  // The last column of the row that holds a cell record or a merged area,
  // 0 for none: every cell to its right is a plain empty cell.
  int RowContentEnd(const std::string& sheetName, int row) const;

 private:
  struct TSheetIndex;
  const TSheetIndex* Find(const std::string& sheetName) const;
  void Index();

  TXlsBook book_;
  std::vector<std::unique_ptr<TSheetIndex>> index_;
};

// The text the import takes of a cell's value: "-" for a number or date
// equal to 0, the number as FloatToStr writes it, a date as DateTimeToStr
// writes it, "True" or "False", the text itself; "" for an empty cell and
// for an error value, which has no text.
std::string WorkbookValueText(const TXlsValue& value);

}  // namespace tarq
