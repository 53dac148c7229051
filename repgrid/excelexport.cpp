/*
 * Writes a report grid as one sheet of an Excel workbook held by a TExcelFileWriter. It writes the
 * column and row sizes and visibility first, then the cells grouped by distinct style so that each
 * style yields its own cell-format records, and the merged areas last. ExportSheet creates the
 * writer on first use and keeps it in writer_ across calls until a call with finish takes it over
 * and saves it. While a sheet is written the grid is put into export printing mode, and its
 * previous mode is restored on every exit, exceptions included.
 */
#include "repgrid/excelexport.h"

#include <algorithm>
#include <map>
#include <vector>

#include "grid/style.h"
#include "platform/canvas.h"
#include "grid/screenppi.h"
#include "platform/streams.h"
#include "platform/sysutils.h"
#include "repgrid/repgrid.h"
#include "repgrid/reprange.h"

namespace tarq {

namespace {

// Styles with either of these two format texts get two extra records, one with thousands and one
// with five decimals. These are chosen per cell for RUB amounts when the grid's RubThousands is
// set.
constexpr const char* kTwoDecimalsFormat = "#,##0.00;(#,##0.00);-";
constexpr const char* kTwoDecimalsZeroFormat = "#,##0.00;(#,##0.00);0.00";
// The fill index written for styles without a background, and for every style when useColors is
// off.
constexpr int kNoFill = 57;

// The cell's lines as Excel breaks them.
std::string ExcelLines(const std::string& text) {
  // Every CR becomes LF and doubled LFs then collapse, so a CR LF pair ends as a single LF.
  return StringReplaceAll(StringReplaceAll(text, "\r", "\n"), "\n\n", "\n");
}

// A display number as Excel reads it: no group blanks, "(1.5)" for -1.5.
std::string PlainNumber(std::string text) {
  // Drops the no-break and plain blanks between digit groups, so "1 234,5" style texts reach
  // TryStrToFloat as one token.
  text = StringReplaceAll(StringReplaceAll(text, "\xC2\xA0", ""), " ", "");
  // A leading "(" marks a negative: the first and last characters are replaced by "-", so
  // "(1234.5)" becomes "-1234.5". The last character is dropped whether or not it is ")". A lone
  // "(" becomes "-" because the guard makes the length 0.
  if (text.starts_with("(")) text = "-" + text.substr(1, text.size() >= 2 ? text.size() - 2 : 0);
  return text;
}

// Windows colour (0x00BBGGRR) as the palette holds it (0xRRGGBB).
uint32_t PaletteRgb(uint32_t color) {
  const uint32_t c = ColorToRGB(color);
  // Swaps the outer bytes. For example, 0x0080FF becomes 0xFF8000: the low byte moves to bits
  // 16–23, the high byte moves down, and the middle byte stays.
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

}  // namespace

// The default palette is the starting value, and WriteSheet hands this same palette to the writer
// for every sheet.
TFastGridExcel::TFastGridExcel() : palette_(kXlsDefaultPalette) {}
TFastGridExcel::~TFastGridExcel() = default;

int TFastGridExcel::PaletteIndex(uint32_t color) const {
  const uint32_t rgb = PaletteRgb(color);
  // Searches from 55 down, so the highest matching entry wins. A colour that is not found also
  // gives 0, which looks the same as a real match at entry 0; the fill code below checks
  // palette_[0] again for this reason.
  for (int i = 55; i >= 0; --i)
    if (palette_[static_cast<size_t>(i)] == rgb) return i;
  return 0;
}

void TFastGridExcel::ExportSheet(const std::string& fileName, const std::string& sheetName, bool useColors,
                                 bool finish, TXBRLRepGrid* grid) {
  if (!grid) grid = Grid;
  if (grid) {
    // Made only for the first sheet of a workbook; every later call adds its sheet to the same
    // writer.
    if (!writer_) writer_ = std::make_unique<TExcelFileWriter>();
    try {
      WriteSheet(*grid, sheetName, useColors);
    } catch (...) {
      // With finish, the partly built workbook is dropped so the next call starts a new one.
      // Without finish it is kept for further sheets.
      if (finish) writer_.reset();
      throw;
    }
  }
  if (!finish || !writer_) return;
  // writer_ is emptied before the file is opened, so even if creating or writing the file throws,
  // the failed workbook is not reused by a later call.
  std::unique_ptr<TExcelFileWriter> writer = std::move(writer_);
  TFileStream file(fileName, fmCreate);
  writer->SaveToStream(file);
}

void TFastGridExcel::WriteSheet(TXBRLRepGrid& grid, const std::string& sheetName, bool useColors) {
  TExcelFileWriter& writer = *writer_;
  const bool wasPrinting = grid.IsPrinting();
  grid.SetExportPrinting(true);
  // Restores the grid's printing state on every exit path, including an exception from the writer.
  struct TRestore {
    TXBRLRepGrid& grid;
    bool printing;
    ~TRestore() { grid.SetExportPrinting(printing); }
  } restore{grid, wasPrinting};

  writer.SetPalette(palette_);
  writer.SetPixelsPerInch(ScreenPixelsPerInch());
  writer.AddSheet(sheetName);
  writer.SetDefaultColumnWidth(grid.GetDefaultColWidth());
  writer.SetDefaultRowHeight(grid.GetDefaultRowHeight());
  for (int col = 1; col <= grid.GetMaxCol(); ++col) {
    const bool visible = grid.IsColVisible(col);
    const int width = grid.GetColWidth(col);
    // Only hidden columns and columns off the default width are written; hidden ones get width 0.
    // Grid indexes are 1-based and the writer's are 0-based.
    if (visible && width == grid.GetDefaultColWidth()) continue;
    writer.SetColumn(col - 1, visible ? width : 0, !visible);
  }
  for (int row = 1; row <= grid.GetMaxRow(); ++row) {
    const bool visible = grid.IsRowVisible(row);
    writer.SetRow(row - 1, visible ? grid.GetRowHeight(row) : 0, !visible);
  }

  // Every range by the row it starts in, grouped by distinct style.
  std::vector<TFastStyle*> styles;
  // Keys are indexes into styles from AddUniqueStyle. The ordered map makes the format records
  // follow the order of those indexes.
  std::map<int, std::vector<TXBRLRepRange*>> byStyle;
  std::vector<TXlsRect> merges;
  for (int row = 1; row <= grid.GetMaxRow(); ++row)
    for (int col = 1; col <= grid.GetMaxCol(); ++col) {
      TXBRLRepRange* range = grid.RangeAt(TPoint{col, row}, true);
      if (!range) continue;
      byStyle[AddUniqueStyle(styles, &range->GetStyle(), false)].push_back(range);
      const TRect& r = range->Rect;
      // Only ranges wider or taller than one cell become merges, converted to 0-based corners.
      if (r.Right > r.Left || r.Bottom > r.Top)
        merges.push_back(TXlsRect{static_cast<uint32_t>(r.Left - 1), static_cast<uint32_t>(r.Top - 1),
                                  static_cast<uint32_t>(r.Right - 1), static_cast<uint32_t>(r.Bottom - 1)});
    }

  for (const auto& [styleIndex, ranges] : byStyle) {
    const TFastStyle& style = *styles[static_cast<size_t>(styleIndex)];
    std::string formatText;
    style.GetFormat(formatText);
    TXlsCellFormat record;
    record.NumberFormat = writer.RegisterNumberFormat(formatText);
    // When the writer registers no format for the style's text (result 0), value kinds 10, 11, 12
    // and 15 fall back to built-in formats. Other kinds keep 0.
    if (record.NumberFormat == 0) {
      switch (style.GetValueKind()) {
        case 10: record.NumberFormat = TExcelFileWriter::kFormatThousands; break;
        case 11: record.NumberFormat = TExcelFileWriter::kFormatOneDecimal; break;
        case 12: record.NumberFormat = TExcelFileWriter::kFormatTwoDecimals; break;
        case 15: record.NumberFormat = TExcelFileWriter::kFormatFiveDecimalsAlt; break;
        default: break;
      }
    }
    static constexpr uint8_t kHorz[] = {0, 1, 3, 2};
    record.HorzAlign = style.HAlign < 4 ? kHorz[style.HAlign] : 0;
    record.VertAlign = style.VAlign == 2 ? 2 : style.VAlign == 3 ? 1 : 0;
    // Left padding in tenths, clamped to 0–15. Padding 42 gives indent 4, and 200 gives 15.
    record.Indent = static_cast<uint8_t>(std::min(15, std::max(0, style.Padding.Left / 10)));
    record.WrapText = style.WordWrap;
    record.Rotation = style.Vertical ? 90 : 0;
    record.FillColor = kNoFill;
    if (useColors && style.BgColor != clNoBackground && style.BgColor != clNone) {
      const int index = PaletteIndex(style.BgColor);
      // A colour that falls back to index 0 without truly equalling entry 0 is written as index 1
      // instead.
      record.FillColor = index == 0 && PaletteRgb(style.BgColor) != palette_[0] ? 1 : index;
    }
    record.Font.Name = style.Font.Name();
    record.Font.Size = style.Font.Size();
    record.Font.Color = PaletteIndex(style.Font.Color());
    record.Font.Bold = (style.Font.Style() & fsBold) != 0;
    record.Font.Italic = (style.Font.Style() & fsItalic) != 0;
    record.Font.Underline = (style.Font.Style() & fsUnderline) != 0;
    record.Font.StrikeOut = (style.Font.Style() & fsStrikeOut) != 0;
    record.Font.Charset = style.Font.Charset();
    // The order left, top, right, bottom matches indexes 0–3 of style.Borders and
    // style.BorderColors.
    TXlsWriterBorder* borders[] = {&record.Left, &record.Top, &record.Right, &record.Bottom};
    for (int side = 0; side < 4; ++side) {
      borders[side]->Style = style.Borders[static_cast<size_t>(side)];
      borders[side]->Color = PaletteIndex(style.BorderColors[static_cast<size_t>(side)]);
    }

    const bool twoDecimals = formatText == kTwoDecimalsFormat || formatText == kTwoDecimalsZeroFormat;
    int thousandsRecord = -1;
    int fiveDecimalsRecord = -1;
    if (twoDecimals) {
      TXlsCellFormat variant = record;
      variant.NumberFormat = TExcelFileWriter::kFormatThousands;
      thousandsRecord = writer.AddCellFormat(variant);
      variant.NumberFormat = TExcelFileWriter::kFormatFiveDecimals;
      fiveDecimalsRecord = writer.AddCellFormat(variant);
    }
    const int ownRecord = writer.AddCellFormat(record);

    for (TXBRLRepRange* range : ranges) {
      const int col = range->Rect.Left - 1;
      const int row = range->Rect.Top - 1;
      const int type = range->ItemType();
      const std::string display = range->GetDisplayText();
      // Captions other than "x" get a leading blank. An "x" caption and non-numeric value cells go
      // out as plain text, with "-" when the value cell's raw text is blank.
      if (!range->IsValueCell() && display != "x") {
        writer.WriteText(col, row, std::string(" ").append(ExcelLines(display)));
      } else if (!range->IsValueCell() || (type != itInteger && type != itDecimal)) {
        writer.WriteText(col, row, Trim(range->GetText()).empty() ? std::string("-") : ExcelLines(display));
      } else {
        // Which record is selected depends on the cell. Only RUB cells with a two-decimal format
        // switch, to thousands or five decimals by RoundThousands.
        if (twoDecimals && range->StyleUnit() == "RUB" && grid.RubThousands)
          writer.SelectCellFormat(grid.RoundThousands ? thousandsRecord : fiveDecimalsRecord);
        else
          writer.SelectCellFormat(ownRecord);
        const std::string number = PlainNumber(display);
        double value = 0;
        // The blank-text test uses the raw text, not the display. A display that does not parse as
        // a number after PlainNumber is written as text.
        if (Trim(range->GetText()).empty())
          writer.WriteText(col, row, "-");
        else if (TryStrToFloat(number, value))
          writer.WriteNumber(col, row, value);
        else
          writer.WriteText(col, row, number);
      }
      const TRect& r = range->Rect;
      // Empty text goes to the edge cells of a multi-cell range beyond its top-left. For a 2×2
      // range at (1,1) these are writer cells (1,0), (1,1), (0,1) and (1,1) again; the interior of
      // larger ranges is not written.
      for (int c = r.Left + 1; c <= r.Right; ++c) {
        writer.WriteText(c - 1, r.Top - 1, "");
        if (r.Bottom > r.Top) writer.WriteText(c - 1, r.Bottom - 1, "");
      }
      for (int w = r.Top + 1; w <= r.Bottom; ++w) {
        writer.WriteText(r.Left - 1, w - 1, "");
        if (r.Right > r.Left) writer.WriteText(r.Right - 1, w - 1, "");
      }
    }
  }
  // Merges are added once, after every cell of the sheet is written.
  if (!merges.empty()) writer.AddMerges(merges);
}

}  // namespace tarq
