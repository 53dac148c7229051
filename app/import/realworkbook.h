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

// A stretch of a row as the import's walk meets it, stepping from column to
// column by each cell's merge width: a cell of its own (with a record of the
// sheet or as the first cell of a merged area), or a run of plain empty
// cells (no record, no merged area) that read alike.
struct TWorkbookRowItem {
  int Column = 0;  // 1-based, where the stretch begins
  int Cells = 1;   // the cells of a run; 1 for a cell of its own
  // Cells of a run whose column is shown; for a cell of its own 1 unless
  // every column of its merge area is hidden.
  int Visible = 1;
  bool Run = false;
  TWorkbookCell Cell;  // the cell met; for a run, each of its cells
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

  // The row's stretches from column left to right in column order, up to
  // its last cell record (the cells beyond it are all plain empty ones);
  // none for a row without records. Left lies at or before every merged
  // area the row crosses (the used range's left column does). A merged
  // area that the row crosses below its first row and that has no record
  // where the walk meets it holds no value and is left out, as are the
  // records that the walk steps over inside merged areas. The work follows
  // the records and merged areas of the row, not its width: rows are best
  // asked from the top down, as each sheet's areas are swept by row.
  void GetRowItems(const std::string& sheetName, int row, int left, int right,
                   std::vector<TWorkbookRowItem>& items) const;
  // The first row from row on that holds a cell record; 0 for none.
  int NextRowWithCells(const std::string& sheetName, int row) const;
  // How many of the rows first..last are not hidden.
  int VisibleRows(const std::string& sheetName, int first, int last) const;
  // The rows and stretches the walks have met so far: what reading the
  // rows cost, which follows what the sheets hold and not their extent.
  int64_t WalkSteps() const { return steps_; }

 private:
  struct TSheetIndex;
  class TMergeSweep;
  const TSheetIndex* Find(const std::string& sheetName) const;
  void Index();

  TXlsBook book_;
  std::vector<std::unique_ptr<TSheetIndex>> index_;
  mutable const TSheetIndex* found_ = nullptr;
  mutable std::unique_ptr<TMergeSweep> sweep_;
  mutable int64_t steps_ = 0;
};

// The text the import takes of a cell's value: "-" for a number or date
// equal to 0, the number as FloatToStr writes it, a date as DateTimeToStr
// writes it, "True" or "False", the text itself; "" for an empty cell and
// for an error value, which has no text.
std::string WorkbookValueText(const TXlsValue& value);

}  // namespace tarq
