// A spreadsheet workbook in memory, as the .xls and .xlsx readers give it and
// as much as importing forms needs of one: sheets with their names, cell
// values, the formats cells point to (fonts, fills, locks, number formats,
// alignment, borders), merged areas, column widths and row heights with their
// hidden flags. Rows and columns are 0-based throughout. Colours are RGB
// values 0..FFFFFF, already resolved from palettes and themes.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/exceptions.h"

namespace tarq {

// The most rows and columns a workbook may have (the .xlsx limits; .xls
// allows 65,536 x 256). A reference beyond them refuses the workbook.
constexpr uint32_t kXlsMaxRows = 1048576;
constexpr uint32_t kXlsMaxColumns = 16384;
constexpr uint32_t kBiff8MaxRows = 65536;
constexpr uint32_t kBiff8MaxColumns = 256;

// The 56 colours of the BIFF8 default palette, in order: entry i is colour
// index 8 + i of a .xls file and indexed colour 8 + i of a .xlsx file.
extern const std::array<uint32_t, 56> kXlsDefaultPalette;

enum class TXlsValueKind : uint8_t { Empty, Number, Date, Text, Boolean, Error };

// Number: Number. Date: Number holds the TDateTime (days since 30.12.1899,
// the 1904 date system already converted), for a number whose format shows
// a date or time. Text: Text (UTF-8). Boolean: Number 0 or 1. Error: Text
// is the error's name ("#DIV/0!").
struct TXlsValue {
  TXlsValueKind Kind = TXlsValueKind::Empty;
  double Number = 0;
  std::string Text;
};

struct TXlsFont {
  std::string Name = "Arial";
  double Size = 10;  // points
  uint32_t Color = 0;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
  uint8_t Charset = 0;  // the Windows character set (204 Cyrillic)
};

// BIFF8 line styles: 0 none, 1 thin, 2 medium, 3 dashed, 4 dotted, 5 thick,
// 6 double, 7 hair, 8..13 the medium dashed kinds.
struct TXlsBorder {
  uint8_t Style = 0;
  uint32_t Color = 0;
};

// The format of a cell (an XF record of .xls, a cellXfs entry of .xlsx).
struct TXlsFormat {
  TXlsFont Font;
  std::string NumberFormat = "General";
  // BIFF8 codes: horizontal 0 general, 1 left, 2 centre, 3 right, 4 fill,
  // 5 justify; vertical 0 top, 1 centre, 2 bottom, 3 justify.
  uint8_t HorzAlign = 0;
  uint8_t VertAlign = 2;
  uint8_t Indent = 0;
  bool WrapText = false;
  uint8_t Rotation = 0;  // degrees 0..180 as BIFF8 keeps them, 255 stacked
  std::optional<uint32_t> FillColor;  // none: the cell has no fill
  bool Locked = true;
  TXlsBorder Left, Right, Top, Bottom;
};

struct TXlsCell {
  uint32_t Row = 0;
  uint32_t Column = 0;
  uint32_t Format = 0;  // index into TXlsBook::Formats
  TXlsValue Value;
};

// Inclusive, 0-based.
struct TXlsRect {
  uint32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool Contains(uint32_t row, uint32_t column) const {
    return row >= Top && row <= Bottom && column >= Left && column <= Right;
  }
  bool operator==(const TXlsRect&) const = default;
};

struct TXlsColumn {
  double Width = 0;  // in characters of the default font's digit width
  bool Hidden = false;
};

// Columns First..Last (0-based, inclusive) described alike.
struct TXlsColumnRange {
  uint32_t First = 0, Last = 0;
  TXlsColumn Info;
};

struct TXlsRow {
  double Height = 0;  // points
  bool Hidden = false;
};

class TXlsSheet {
 public:
  std::string Name;
  bool Visible = true;
  double DefaultColumnWidth = 8.43;  // characters
  double DefaultRowHeight = 12.75;   // points
  // Only the rows that the file describes.
  std::map<uint32_t, TXlsRow> Rows;
  std::vector<TXlsRect> Merges;

  // Describes the columns first..last; a later description of a column
  // replaces an earlier one. Files describe columns as ranges (often to the
  // sheet's last column), so they are kept as ranges, not one by one.
  void SetColumns(uint32_t first, uint32_t last, const TXlsColumn& info);
  // The description of the column, or nullptr for one the file leaves alone.
  const TXlsColumn* Column(uint32_t column) const;
  // The described columns in order, none overlapping another.
  std::vector<TXlsColumnRange> ColumnRanges() const;

  // Adds or replaces the cell at its row and column. Cells may come in any
  // order; Seal() sorts them before the lookups below are used. Seal() also
  // keeps one of merged areas given more than once, and raises EFormatError
  // for areas that overlap, which leave it open which cell a value belongs
  // to.
  void AddCell(TXlsCell cell);
  void Seal();
  const std::vector<TXlsCell>& Cells() const { return cells_; }

  // nullptr when the sheet has no cell there.
  const TXlsCell* FindCell(uint32_t row, uint32_t column) const;
  // The merged area holding the cell, or nullptr.
  const TXlsRect* MergeAt(uint32_t row, uint32_t column) const;
  bool IsRowHidden(uint32_t row) const;
  bool IsColumnHidden(uint32_t column) const;
  // The smallest rectangle holding every cell with a value and every merged
  // area; nothing for a sheet without either.
  std::optional<TXlsRect> UsedRange() const;

 private:
  std::vector<TXlsCell> cells_;
  bool sorted_ = true;
  // First column -> the range that begins there.
  std::map<uint32_t, TXlsColumnRange> columns_;
};

class TXlsBook {
 public:
  std::vector<TXlsSheet> Sheets;
  // Formats[0] always exists: the format of cells that name none.
  std::vector<TXlsFormat> Formats = std::vector<TXlsFormat>(1);

  // The last sheet of exactly that name (names compare as Unicode text), or
  // nullptr.
  const TXlsSheet* FindSheet(std::string_view name) const;
  const TXlsFormat& FormatOf(const TXlsCell& cell) const;
};

// What one workbook may make the readers take, far above any real workbook:
// a file of a few hundred kilobytes can describe millions of cells (an
// .xlsx part packs a thousandfold, a .xls record lists thousands of blank
// cells), name one long shared string from every cell, or list the same
// merged areas and column ranges over and over, each costing memory and
// time.
struct TXlsLimits {
  // An .xlsx part unpacked, or the workbook stream of a .xls file.
  int64_t PartBytes = int64_t{256} << 20;
  // All parts of an .xlsx workbook unpacked.
  int64_t BookBytes = int64_t{1} << 30;
  size_t Sheets = 1024;
  size_t SheetCells = 1'000'000;
  size_t BookCells = 2'000'000;
  // The text of all cells together, in bytes; a shared string counts once
  // for every cell that names it, as each cell holds its own copy.
  size_t BookText = size_t{128} << 20;
  size_t Strings = 2'000'000;  // shared strings
  size_t Formats = 65'536;     // each of cell formats, fonts, fills, borders, number formats
  size_t Merges = 1'000'000;   // merged areas of all sheets
  // Descriptions of rows and of column ranges (heights, widths, hidden
  // flags) of all sheets.
  size_t Lines = 2'000'000;
};

// Raised when a workbook passes one of its limits: the message names the
// file, what passed and the limit.
class EXlsLimitError : public EFormatError {
 public:
  using EFormatError::EFormatError;
};

// Counts what a reader takes from one file against the limits.
class TXlsBudget {
 public:
  TXlsBudget(std::string sourceName, const TXlsLimits& limits)
      : source_(std::move(sourceName)), limits_(limits) {}
  const TXlsLimits& Limits() const { return limits_; }

  // Before a part of that many bytes is unpacked.
  void CountPart(std::string_view part, uint64_t bytes);
  // Before one more sheet, string or format is taken (count: those taken).
  void CheckSheets(size_t count) const;
  void CheckStrings(size_t count) const;
  void CheckFormats(std::string_view what, size_t count) const;
  // Before one more cell, holding textBytes of text, goes into the sheet
  // (and before its text is copied).
  void CountCell(const TXlsSheet& sheet, size_t textBytes = 0);
  // Before one more merged area, or one more row or column range
  // description, goes into a sheet.
  void CountMerge();
  void CountLine();

 private:
  [[noreturn]] void Refuse(const std::string& what) const;

  std::string source_;
  TXlsLimits limits_;
  uint64_t bytes_ = 0;
  size_t cells_ = 0;
  size_t text_ = 0;
  size_t merges_ = 0;
  size_t lines_ = 0;
};

// Reads a workbook by its content: a compound file is read as a BIFF8 .xls
// workbook, a ZIP archive as an .xlsx workbook. Raises EInOutError when the
// file cannot be read and EFormatError, with a message naming the file and
// the fault, for anything that is neither, damaged or encrypted, and
// EXlsLimitError for one beyond the limits.
TXlsBook LoadXlsBook(const std::string& fileName, const TXlsLimits& limits = {});
TXlsBook ReadXlsBook(std::string_view bytes, const std::string& sourceName,
                     const TXlsLimits& limits = {});

// Whether a number format shows a date or time: a built-in date format, or a
// format text with day, month, year, hour or second codes outside quotes,
// escapes and bracketed parts.
bool IsDateNumberFormat(uint32_t builtinIndex, std::string_view formatText);
// The text of a built-in number format index, or "" for an index with none.
std::string_view BuiltinNumberFormat(uint32_t index);

}  // namespace tarq
