// Report grids as Excel 97 workbooks (.xls), one sheet per grid. The
// exporter keeps one workbook open across calls, so a caller adds sheet
// after sheet and writes the file with the last one. Captions and text
// values go out as text, integers and decimals as numbers in the cell's
// number format, empty value cells as "-"; merges, sizes, fonts, fills,
// borders and alignments follow the grid.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/xlswriter.h"

namespace tarq {

class TXBRLRepGrid;

class TFastGridExcel {
 public:
  TFastGridExcel();
  ~TFastGridExcel();
  TFastGridExcel(const TFastGridExcel&) = delete;
  TFastGridExcel& operator=(const TFastGridExcel&) = delete;

  // The grid a sheet is made of when ExportSheet is given none; not owned.
  TXBRLRepGrid* Grid = nullptr;

  // Adds the sheet sheetName for grid (Grid when null; none at all only
  // saves), with the cells' background colours when useColors. With finish
  // the workbook is written to fileName (replacing it) and closed, also
  // when writing the sheet failed; file errors raise.
  void ExportSheet(const std::string& fileName, const std::string& sheetName, bool useColors, bool finish,
                   TXBRLRepGrid* grid = nullptr);

  // The palette index of a Windows colour: the highest entry of exactly that
  // colour, 0 when there is none.
  int PaletteIndex(uint32_t color) const;

 private:
  void WriteSheet(TXBRLRepGrid& grid, const std::string& sheetName, bool useColors);

  std::unique_ptr<TExcelFileWriter> writer_;
  std::array<uint32_t, 56> palette_;
};

}  // namespace tarq
