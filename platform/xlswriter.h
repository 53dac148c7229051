// The writer of Excel 97 workbooks (.xls: BIFF8 records in the "Workbook"
// stream of a compound file), in the shape the grid export drives it: a
// palette, sheets with default and per-column and per-row sizes, number
// formats registered by text, cell formats added and selected, cells written
// one by one in any order, merged areas, and the workbook saved to a stream.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/xlsbook.h"

namespace tarq {

class TStream;

// Colours are indexes into the writer's palette of 56 colours.
struct TXlsWriterFont {
  std::string Name = "Arial";
  double Size = 10;  // points
  int Color = 0;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
  uint8_t Charset = 204;

  bool operator==(const TXlsWriterFont&) const = default;
};

struct TXlsWriterBorder {
  uint8_t Style = 0;  // BIFF8 line style, as TXlsBorder
  int Color = 0;
};

// One cell format. FillColor outside 0..55 means no fill.
struct TXlsCellFormat {
  uint16_t NumberFormat = 0;  // an index RegisterNumberFormat gave, or a built-in one
  uint8_t HorzAlign = 0;      // BIFF8 codes, as TXlsFormat
  uint8_t VertAlign = 2;
  uint8_t Indent = 0;         // 0..15
  bool WrapText = false;
  uint8_t Rotation = 0;       // 0..180, or 255 for stacked letters
  int FillColor = -1;
  TXlsWriterFont Font;
  TXlsWriterBorder Left, Right, Top, Bottom;
};

class TExcelFileWriter {
 public:
  // The number formats every workbook of this writer holds, by index.
  static constexpr uint16_t kFormatThousands = 166;       // "#,##0;(#,##0);-"
  static constexpr uint16_t kFormatOneDecimal = 167;      // "(##,#);(-##,#);-"
  static constexpr uint16_t kFormatTwoDecimals = 169;     // "#,##0.00;(#,##0.00);-"
  static constexpr uint16_t kFormatFiveDecimals = 174;    // "#,##0.00000;(#,##0.00000);-"
  static constexpr uint16_t kFormatFiveDecimalsAlt = 175; // the same text

  TExcelFileWriter();
  TExcelFileWriter(const TExcelFileWriter&) = delete;
  TExcelFileWriter& operator=(const TExcelFileWriter&) = delete;

  // Starts as the BIFF8 default palette.
  void SetPalette(const std::array<uint32_t, 56>& colors) { palette_ = colors; }
  // Sizes below are given in pixels of this many per inch (96 unless set).
  void SetPixelsPerInch(int ppi);

  // Adds a sheet and makes it the current one; returns its index. A name is
  // made one a workbook can hold: at most 31 characters, none of []:*?/\,
  // not empty and not that of an earlier sheet (compared without case).
  int AddSheet(const std::string& name);
  const std::string& SheetName(int index) const { return sheets_.at(index).Name; }
  void SetDefaultColumnWidth(int pixels);
  void SetDefaultRowHeight(int pixels);
  // 0-based indexes.
  void SetColumn(int column, int widthPixels, bool hidden);
  void SetRow(int row, int heightPixels, bool hidden);

  // The index of a number format text: 0 for an empty text or "General", the
  // built-in or predefined index of a text that has one, else a new index
  // (the same text always gets the same index).
  uint16_t RegisterNumberFormat(const std::string& text);

  // Adds a cell format and selects it; returns its index.
  int AddCellFormat(const TXlsCellFormat& format);
  // Selects an earlier cell format for the cells written next.
  void SelectCellFormat(int index);

  // Write a cell of the current sheet with the selected format, at a 0-based
  // column and row; a later write to the same cell replaces it. An empty
  // text writes a cell that holds only its format. Cells beyond 256 columns
  // or 65,536 rows raise Exception.
  void WriteText(int column, int row, const std::string& text);
  void WriteNumber(int column, int row, double value);
  // The merged areas of the current sheet (0-based, inclusive).
  void AddMerges(const std::vector<TXlsRect>& areas);

  void SaveToStream(TStream& stream) const;
  // The compound file SaveToStream writes.
  std::string SaveToBytes() const;

 private:
  struct TCell {
    uint32_t Row;
    uint16_t Column;
    uint16_t Xf;
    uint32_t Order;   // writes to one cell: the last one wins
    uint8_t Kind;     // 0 blank, 1 number, 2 text
    double Number;
    uint32_t String;  // index into strings_
  };
  struct TLine {
    uint16_t Size = 0;  // twips or 1/256 characters
    bool Hidden = false;
  };
  struct TSheet {
    std::string Name;
    uint16_t DefaultWidth = 0;   // 1/256 characters; 0: not set
    uint16_t DefaultHeight = 0;  // twips; 0: not set
    std::map<uint16_t, TLine> Columns;
    std::map<uint16_t, TLine> Rows;
    std::vector<TCell> Cells;
    std::vector<TXlsRect> Merges;
  };

  TSheet& Current();
  void Put(int column, int row, TCell cell);
  uint16_t ColumnUnits(int pixels) const;
  uint16_t RowTwips(int pixels) const;
  std::string SheetStream(const TSheet& sheet) const;

  std::array<uint32_t, 56> palette_;
  int ppi_ = 96;
  std::vector<TSheet> sheets_;
  std::vector<TXlsCellFormat> formats_;
  int selected_ = -1;
  std::map<uint16_t, std::string> numberFormats_;
  std::unordered_map<std::string, uint32_t> stringIndex_;
  std::vector<std::string> strings_;
  uint32_t order_ = 0;
};

}  // namespace tarq
