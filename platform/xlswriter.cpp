/*
 * Builds an Excel 97 (BIFF8) workbook in memory and stores it as the "Workbook" stream of a
 * compound file. Callers add sheets, register number formats and cell formats, and write text,
 * numbers or blanks into the most recently added sheet; each cell takes the currently selected
 * format. Each distinct text is kept once in a shared string list, and cells refer to it by index.
 * SaveToBytes writes the globals substream (fonts, formats, XF records, palette, BOUNDSHEET
 * entries, the SST), appends one substream per sheet from SheetStream, and patches each BOUNDSHEET
 * with the offset where its sheet begins.
 */
#include "platform/xlswriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/codepage.h"
#include "platform/compoundfile.h"
#include "platform/endian.h"
#include "platform/exceptions.h"
#include "platform/streams.h"

namespace tarq {

namespace {

// The largest payload one BIFF8 record may carry; the SST writer measures the room left in its
// open record against it.
constexpr size_t kMaxRecordData = 8224;
// Style formats 0..14 and the default cell format 15 come first; the cell
// formats added by the caller follow.
constexpr uint16_t kFirstCellXf = 16;
// Four fonts precede those of the cell formats; BIFF has no font 4.
constexpr uint16_t kFirstCellFont = 5;
// Caller-registered format indices start here. If every held index is below this, the next new
// text gets 176; otherwise it gets one above the highest index held.
constexpr uint16_t kFirstRegisteredFormat = 176;

// The constructor loads these into numberFormats_, so they are written as FORMAT records and
// matched by RegisterNumberFormat before any new index is handed out.
const std::pair<uint16_t, const char*> kPredefinedFormats[] = {
    {TExcelFileWriter::kFormatThousands, "#,##0;(#,##0);-"},
    {TExcelFileWriter::kFormatOneDecimal, "(##,#);(-##,#);-"},
    {TExcelFileWriter::kFormatTwoDecimals, "#,##0.00;(#,##0.00);-"},
    {TExcelFileWriter::kFormatFiveDecimals, "#,##0.00000;(#,##0.00000);-"},
    {TExcelFileWriter::kFormatFiveDecimalsAlt, "#,##0.00000;(#,##0.00000);-"},
};

// A growing BIFF stream.
class TBiff {
 public:
  // Writes a 4-byte header (id, then payload length as 16 bits) followed by the payload, so
  // callers keep a payload within kMaxRecordData.
  void Record(uint16_t id, const std::string& data) {
    Header(id, data.size());
    out_ += data;
  }
  void Header(uint16_t id, size_t size) {
    char h[4];
    PutLE16(h, id);
    PutLE16(h + 2, static_cast<uint16_t>(size));
    out_.append(h, 4);
  }
  size_t Size() const { return out_.size(); }
  std::string& Bytes() { return out_; }

 private:
  std::string out_;
};

// These helpers append little-endian integers, and the raw bits of an IEEE double, to a record
// payload.
void Add16(std::string& s, uint16_t v) {
  char b[2];
  PutLE16(b, v);
  s.append(b, 2);
}
void Add32(std::string& s, uint32_t v) {
  char b[4];
  PutLE32(b, v);
  s.append(b, 4);
}
void AddDouble(std::string& s, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  char b[8];
  PutLE64(b, bits);
  s.append(b, 8);
}

// UTF-16 code units of a UTF-8 text.
std::u16string Utf16(const std::string& text) {
  std::u16string units;
  for (char32_t c : Utf8ToU32(text)) {
    // A code point above U+FFFF becomes a surrogate pair. For example, U+1F600 minus 0x10000 is
    // 0xF600, which gives 0xD800+0x3D = 0xD83D and 0xDC00+0x200 = 0xDE00.
    if (c > 0xFFFF) {
      c -= 0x10000;
      units.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(c));
    }
  }
  return units;
}

// BOF of a BIFF8 substream: 5 the workbook globals, 0x10 a worksheet.
std::string BofRecord(uint16_t type) {
  std::string s;
  // The BIFF8 version word comes first, then the substream type.
  Add16(s, 0x0600);
  Add16(s, type);
  Add16(s, 0x0DBB);  // build
  Add16(s, 0x07CC);  // year
  Add32(s, 0);
  Add32(s, 0x06);
  return s;
}

// True when every unit is below 0x100, so the text can be stored one byte per character; an empty
// text also counts as compressible.
bool Compressible(const std::u16string& units) {
  return std::all_of(units.begin(), units.end(), [](char16_t u) { return u < 0x100; });
}

// The one-byte form keeps only the low byte, so callers pass compressed=true only after
// Compressible has approved the units.
void AddChars(std::string& s, const std::u16string& units, bool compressed) {
  for (char16_t u : units) {
    if (compressed)
      s.push_back(static_cast<char>(u));
    else
      Add16(s, u);
  }
}

// A string with a 16-bit (long) or 8-bit (short) character count.
std::string UnicodeString(const std::string& text, bool shortCount) {
  std::u16string units = Utf16(text);
  // A text longer than its count field allows is cut. For example, a 300-unit font name with a
  // short count keeps its first 255 units.
  const size_t limit = shortCount ? 0xFF : 0xFFFF;
  if (units.size() > limit) units.resize(limit);
  const bool compressed = Compressible(units);
  std::string s;
  if (shortCount)
    s.push_back(static_cast<char>(units.size()));
  else
    Add16(s, static_cast<uint16_t>(units.size()));
  // The option byte is 0 for one byte per character and 1 for 16-bit characters.
  s.push_back(compressed ? 0 : 1);
  AddChars(s, units, compressed);
  return s;
}

uint16_t ColorIndex(int paletteIndex) {
  // Palette entries 0..55 map to BIFF colour indices 8..63. Any other value, such as -1, gives
  // 0x40.
  return paletteIndex >= 0 && paletteIndex < 56 ? static_cast<uint16_t>(8 + paletteIndex) : 0x40;
}

std::string FontRecord(const TXlsWriterFont& font, uint16_t color) {
  std::string d;
  // Height is in twentieths of a point, clamped to 20..8191. For example, 10 points gives 200, and
  // 0.5 points gives 10, which rises to 20.
  Add16(d, static_cast<uint16_t>(std::clamp(std::lround(font.Size * 20), 20L, 8191L)));
  Add16(d, static_cast<uint16_t>((font.Italic ? 0x02 : 0) | (font.StrikeOut ? 0x08 : 0)));
  Add16(d, color);
  Add16(d, font.Bold ? 700 : 400);
  Add16(d, 0);                              // neither super- nor subscript
  d.push_back(font.Underline ? 1 : 0);
  d.push_back(0);                           // family
  d.push_back(static_cast<char>(font.Charset));
  d.push_back(0);
  d += UnicodeString(font.Name, true);
  return d;
}

std::string XfRecord(uint16_t font, uint16_t numberFormat, bool style, const TXlsCellFormat& f) {
  std::string d;
  Add16(d, font);
  Add16(d, numberFormat);
  // Locked; a style format is its own parent (0xFFF), a cell's is Normal.
  Add16(d, style ? 0xFFF5 : 0x0001);
  // Horizontal alignment goes in bits 0-2, wrap in bit 3 and vertical alignment in bits 4-6;
  // values wider than 3 bits are masked off.
  d.push_back(static_cast<char>((f.HorzAlign & 0x07) | (f.WrapText ? 0x08 : 0) |
                                ((f.VertAlign & 0x07) << 4)));
  d.push_back(static_cast<char>(f.Rotation));
  d.push_back(static_cast<char>(f.Indent & 0x0F));
  // A cell format states every attribute itself rather than taking its
  // style's.
  d.push_back(static_cast<char>(style ? 0 : 0xFC));
  // Four 4-bit line styles, in the order left, right, top, bottom.
  Add16(d, static_cast<uint16_t>((f.Left.Style & 0x0F) | ((f.Right.Style & 0x0F) << 4) |
                                 ((f.Top.Style & 0x0F) << 8) | ((f.Bottom.Style & 0x0F) << 12)));
  Add16(d, static_cast<uint16_t>((ColorIndex(f.Left.Color) & 0x7F) |
                                 ((ColorIndex(f.Right.Color) & 0x7F) << 7)));
  // A fill exists only for a palette index 0..55. It sets bit 26 of the following word and uses
  // that colour as the pattern colour; otherwise the pattern colour is 0x40.
  const bool fill = f.FillColor >= 0 && f.FillColor < 56;
  Add32(d, (ColorIndex(f.Top.Color) & 0x7Fu) | ((ColorIndex(f.Bottom.Color) & 0x7Fu) << 7) |
               (fill ? 1u << 26 : 0u));
  Add16(d, static_cast<uint16_t>((fill ? ColorIndex(f.FillColor) : 0x40) | (0x41 << 7)));
  return d;
}

}  // namespace

// Loading the predefined formats here means their indices are already taken before any caller
// registers a format.
TExcelFileWriter::TExcelFileWriter() : palette_(kXlsDefaultPalette) {
  for (const auto& [index, text] : kPredefinedFormats) numberFormats_[index] = text;
}

void TExcelFileWriter::SetPixelsPerInch(int ppi) {
  // Zero or negative values are ignored, so ColumnUnits and RowTwips never divide by a
  // non-positive resolution.
  if (ppi > 0) ppi_ = ppi;
}

TExcelFileWriter::TSheet& TExcelFileWriter::Current() {
  // Every per-sheet setter works on the last added sheet and throws until AddSheet has been
  // called.
  if (sheets_.empty()) throw Exception("The workbook has no sheet yet");
  return sheets_.back();
}

int TExcelFileWriter::AddSheet(const std::string& name) {
  std::u32string chars = Utf8ToU32(name);
  // Characters that sheet names cannot hold become underscores, and the name is then cut to 31
  // code points.
  for (char32_t& c : chars)
    if (c == '[' || c == ']' || c == ':' || c == '*' || c == '?' || c == '/' || c == '\\') c = '_';
  if (chars.size() > 31) chars.resize(31);
  std::string base = U32ToUtf8(chars);
  if (base.empty()) base = "Sheet" + std::to_string(sheets_.size() + 1);
  auto taken = [this](const std::string& candidate) {
    return std::any_of(sheets_.begin(), sheets_.end(),
                       [&](const TSheet& s) { return AnsiSameText(s.Name, candidate); });
  };
  std::string unique = base;
  // The suffix grows until no sheet matches under AnsiSameText. A second "Data" becomes "Data
  // (2)", a third "Data (3)", and a 31-character base is cut to 27 characters before " (2)".
  for (int n = 2; taken(unique); ++n) {
    const std::string suffix = " (" + std::to_string(n) + ")";
    std::u32string trimmed = Utf8ToU32(base);
    if (trimmed.size() + suffix.size() > 31) trimmed.resize(31 - suffix.size());
    unique = U32ToUtf8(trimmed) + suffix;
  }
  TSheet sheet;
  sheet.Name = unique;
  sheets_.push_back(std::move(sheet));
  return static_cast<int>(sheets_.size()) - 1;
}

// Returns the width in 1/256 of a digit width. At 96 ppi a digit is 7 pixels, so 70 pixels gives
// 70*256/7 = 2560, ten digits. At 120 ppi a digit is round(8.75) = 9 pixels.
uint16_t TExcelFileWriter::ColumnUnits(int pixels) const {
  // Widths count the width of a digit of the default font: 7 pixels of
  // 10-point Arial at 96 per inch.
  const double digit = std::max(1.0, std::round(7.0 * ppi_ / 96));
  return static_cast<uint16_t>(std::clamp(std::lround(std::max(pixels, 0) * 256 / digit), 0L, 65535L));
}

uint16_t TExcelFileWriter::RowTwips(int pixels) const {
  // Converts pixels to twips at 1440 per inch. For example, 20 pixels at 96 ppi gives 300.
  // Negative input counts as 0, and results clamp to 8191.
  return static_cast<uint16_t>(std::clamp(std::lround(std::max(pixels, 0) * 1440.0 / ppi_), 0L, 8191L));
}

void TExcelFileWriter::SetDefaultColumnWidth(int pixels) { Current().DefaultWidth = ColumnUnits(pixels); }

void TExcelFileWriter::SetDefaultRowHeight(int pixels) { Current().DefaultHeight = RowTwips(pixels); }

void TExcelFileWriter::SetColumn(int column, int widthPixels, bool hidden) {
  if (column < 0 || column >= static_cast<int>(kBiff8MaxColumns))
    throw Exception("An Excel 97 workbook has no column " + std::to_string(column + 1));
  // A hidden column is stored with width 0. Setting the same column again replaces its entry.
  Current().Columns[static_cast<uint16_t>(column)] = {hidden ? uint16_t{0} : ColumnUnits(widthPixels), hidden};
}

void TExcelFileWriter::SetRow(int row, int heightPixels, bool hidden) {
  if (row < 0 || row >= static_cast<int>(kBiff8MaxRows))
    throw Exception("An Excel 97 workbook has no row " + std::to_string(row + 1));
  // Setting the same row again replaces both its height and its hidden flag.
  Current().Rows[static_cast<uint16_t>(row)] = {RowTwips(heightPixels), hidden};
}

uint16_t TExcelFileWriter::RegisterNumberFormat(const std::string& text) {
  // An empty text maps to format 0. A text equal to a built-in format 0..49 returns that index,
  // and a text already held returns its existing index.
  if (text.empty()) return 0;
  for (uint16_t i = 0; i < 50; ++i)
    if (BuiltinNumberFormat(i) == text) return i;
  for (const auto& [index, known] : numberFormats_)
    if (known == text) return index;
  const uint16_t index = numberFormats_.empty() || numberFormats_.rbegin()->first < kFirstRegisteredFormat
                             ? kFirstRegisteredFormat
                             : static_cast<uint16_t>(numberFormats_.rbegin()->first + 1);
  numberFormats_[index] = text;
  return index;
}

int TExcelFileWriter::AddCellFormat(const TXlsCellFormat& format) {
  // Format i is later written as XF kFirstCellXf + i. Adding a format also selects it for the
  // writes that follow.
  if (formats_.size() >= 4000) throw Exception("An Excel 97 workbook holds at most 4,000 cell formats");
  formats_.push_back(format);
  selected_ = static_cast<int>(formats_.size()) - 1;
  return selected_;
}

void TExcelFileWriter::SelectCellFormat(int index) {
  if (index < 0 || index >= static_cast<int>(formats_.size()))
    throw Exception("There is no cell format " + std::to_string(index));
  selected_ = index;
}

void TExcelFileWriter::Put(int column, int row, TCell cell) {
  if (column < 0 || column >= static_cast<int>(kBiff8MaxColumns) || row < 0 ||
      row >= static_cast<int>(kBiff8MaxRows))
    throw Exception("The cell at row " + std::to_string(row + 1) + ", column " +
                    std::to_string(column + 1) + " does not fit an Excel 97 sheet");
  cell.Row = static_cast<uint32_t>(row);
  cell.Column = static_cast<uint16_t>(column);
  // Before any format is selected, a cell uses XF 15, the default cell format. The running order
  // number lets SheetStream keep the last write to a cell.
  cell.Xf = static_cast<uint16_t>(selected_ >= 0 ? kFirstCellXf + selected_ : 15);
  cell.Order = order_++;
  Current().Cells.push_back(cell);
}

void TExcelFileWriter::WriteText(int column, int row, const std::string& text) {
  TCell cell{};
  // An empty text leaves Kind 0, which is written as a BLANK cell carrying only its XF.
  if (!text.empty()) {
    // A repeated text reuses its existing index into strings_, which is also its position in the
    // SST.
    auto [it, added] = stringIndex_.try_emplace(text, static_cast<uint32_t>(strings_.size()));
    if (added) strings_.push_back(text);
    cell.Kind = 2;
    cell.String = it->second;
  }
  Put(column, row, cell);
}

void TExcelFileWriter::WriteNumber(int column, int row, double value) {
  TCell cell{};
  cell.Kind = 1;
  cell.Number = value;
  Put(column, row, cell);
}

void TExcelFileWriter::AddMerges(const std::vector<TXlsRect>& areas) {
  TSheet& sheet = Current();
  // Each area is checked as it comes, so a bad area throws after the earlier areas of the same
  // call have already been kept.
  for (const TXlsRect& a : areas) {
    if (a.Left > a.Right || a.Top > a.Bottom || a.Right >= kBiff8MaxColumns || a.Bottom >= kBiff8MaxRows)
      throw Exception("A merged area does not fit an Excel 97 sheet");
    sheet.Merges.push_back(a);
  }
}

std::string TExcelFileWriter::SheetStream(const TSheet& sheet) const {
  TBiff b;
  std::string d;
  b.Record(0x0809, BofRecord(0x0010));

  // Cells in row order, the last write to a cell winning.
  std::vector<TCell> cells = sheet.Cells;
  // Sorting by row, then column, then write order puts duplicates together with the latest one
  // last. For example, two writes to A1 leave only the second.
  std::sort(cells.begin(), cells.end(), [](const TCell& x, const TCell& y) {
    return x.Row != y.Row ? x.Row < y.Row : x.Column != y.Column ? x.Column < y.Column : x.Order < y.Order;
  });
  std::vector<TCell> unique;
  unique.reserve(cells.size());
  for (const TCell& c : cells) {
    if (!unique.empty() && unique.back().Row == c.Row && unique.back().Column == c.Column)
      unique.back() = c;
    else
      unique.push_back(c);
  }

  // DIMENSION holds the first row, last row + 1, first column and last column + 1. Cells spanning
  // rows 2..5 and columns 1..3 give 2, 6, 1, 4; an empty sheet writes all zeros.
  uint32_t firstRow = 0, lastRow = 0;
  uint16_t firstCol = 0, lastCol = 0;
  if (!unique.empty()) {
    firstRow = unique.front().Row;
    lastRow = unique.back().Row + 1;
    firstCol = 0xFFFF;
    for (const TCell& c : unique) {
      firstCol = std::min(firstCol, c.Column);
      lastCol = std::max<uint16_t>(lastCol, c.Column + 1);
    }
  }
  d.clear();
  Add32(d, firstRow);
  Add32(d, lastRow);
  Add16(d, firstCol);
  Add16(d, lastCol);
  Add16(d, 0);
  b.Record(0x0200, d);  // DIMENSION

  if (sheet.DefaultWidth != 0) {
    d.clear();
    // DEFCOLWIDTH takes whole characters, rounded: 2560 units gives (2560+128)/256 = 10.
    // STANDARDWIDTH keeps the exact 1/256 units. Both are written only when a default width was
    // set.
    Add16(d, static_cast<uint16_t>((sheet.DefaultWidth + 128) / 256));
    b.Record(0x0055, d);  // DEFCOLWIDTH
    d.clear();
    Add16(d, sheet.DefaultWidth);
    b.Record(0x0099, d);  // STANDARDWIDTH
  }
  // Without a set height, 255 twips is used and the option word is 0; with one, option bit 0 is
  // set.
  const uint16_t defaultHeight = sheet.DefaultHeight != 0 ? sheet.DefaultHeight : 255;
  d.clear();
  Add16(d, sheet.DefaultHeight != 0 ? 0x0001 : 0);
  Add16(d, defaultHeight);
  b.Record(0x0225, d);  // DEFAULTROWHEIGHT
  // One COLINFO record per column, each covering only that column, with XF 15 and the hidden flag
  // in bit 0.
  for (const auto& [column, line] : sheet.Columns) {
    d.clear();
    Add16(d, column);
    Add16(d, column);
    Add16(d, line.Size);
    Add16(d, 15);
    Add16(d, line.Hidden ? 0x0001 : 0);
    Add16(d, 0);
    b.Record(0x007D, d);  // COLINFO
  }

  // A ROW record for every row that has cells or a size of its own.
  std::map<uint32_t, std::pair<uint16_t, uint16_t>> rowSpans;  // row -> first, last + 1 column
  // A row's span runs from its first cell's column to its last cell's column + 1. Rows that only
  // have a size get the span 0..0.
  for (const TCell& c : unique) {
    auto [it, added] = rowSpans.try_emplace(c.Row, c.Column, c.Column + 1);
    if (!added) it->second.second = std::max<uint16_t>(it->second.second, c.Column + 1);
  }
  for (const auto& [row, line] : sheet.Rows) rowSpans.try_emplace(row, 0, 0);
  for (const auto& [row, span] : rowSpans) {
    auto own = sheet.Rows.find(static_cast<uint16_t>(row));
    const bool custom = own != sheet.Rows.end();
    d.clear();
    Add16(d, static_cast<uint16_t>(row));
    Add16(d, span.first);
    Add16(d, span.second);
    Add16(d, custom ? own->second.Size : defaultHeight);
    Add16(d, 0);
    Add16(d, 0);
    // A row with its own entry uses its own height and sets 0x40, plus 0x20 when hidden. Every
    // other row uses the sheet's default height.
    Add32(d, 0x000F0100u | (custom && own->second.Hidden ? 0x20u : 0) | (custom ? 0x40u : 0));
    b.Record(0x0208, d);  // ROW
  }

  // Cell records follow the ROW records in row order. NUMBER carries the double, LABELSST carries
  // the string's SST index, and Kind 0 becomes a BLANK.
  for (const TCell& c : unique) {
    d.clear();
    Add16(d, static_cast<uint16_t>(c.Row));
    Add16(d, c.Column);
    Add16(d, c.Xf);
    if (c.Kind == 1) {
      AddDouble(d, c.Number);
      b.Record(0x0203, d);  // NUMBER
    } else if (c.Kind == 2) {
      Add32(d, c.String);
      b.Record(0x00FD, d);  // LABELSST
    } else {
      b.Record(0x0201, d);  // BLANK
    }
  }

  d.clear();
  // Only the first sheet gets the extra option bits 0x0600.
  Add16(d, &sheet == &sheets_.front() ? 0x06B6 : 0x00B6);
  Add16(d, 0);
  Add16(d, 0);
  Add16(d, 0x40);
  Add16(d, 0);
  Add16(d, 0);
  Add16(d, 0);
  Add32(d, 0);
  b.Record(0x023E, d);  // WINDOW2

  // Merged areas go out in chunks of at most 1026; each record holds a count plus 8 bytes per
  // area, so 2 + 1026*8 = 8210 bytes fits kMaxRecordData. For example, 2500 areas make records of
  // 1026, 1026 and 448.
  for (size_t i = 0; i < sheet.Merges.size(); i += 1026) {
    const size_t n = std::min<size_t>(1026, sheet.Merges.size() - i);
    d.clear();
    Add16(d, static_cast<uint16_t>(n));
    for (size_t j = i; j < i + n; ++j) {
      const TXlsRect& a = sheet.Merges[j];
      Add16(d, static_cast<uint16_t>(a.Top));
      Add16(d, static_cast<uint16_t>(a.Bottom));
      Add16(d, static_cast<uint16_t>(a.Left));
      Add16(d, static_cast<uint16_t>(a.Right));
    }
    b.Record(0x00E5, d);  // MERGEDCELLS
  }
  // An empty EOF record ends the substream.
  b.Record(0x000A, {});
  return std::move(b.Bytes());
}

std::string TExcelFileWriter::SaveToBytes() const {
  if (sheets_.empty()) throw Exception("A workbook needs at least one sheet");
  TBiff b;
  std::string d;
  b.Record(0x0809, BofRecord(0x0005));  // the workbook globals
  Add16(d, 1200);
  b.Record(0x0042, d);  // CODEPAGE: strings are Unicode
  d.clear();
  Add16(d, 0x0168);
  Add16(d, 0x001E);
  Add16(d, 0x3A5C);
  Add16(d, 0x23BE);
  Add16(d, 0x0038);
  Add16(d, 0);
  Add16(d, 0);
  Add16(d, 1);
  Add16(d, 0x0258);
  b.Record(0x003D, d);  // WINDOW1
  d.clear();
  Add16(d, 0);
  b.Record(0x0022, d);  // DATEMODE: 1900

  // Fonts: four defaults, then one per distinct font of the cell formats.
  std::vector<TXlsWriterFont> fonts;
  std::vector<uint16_t> fontOf;
  // Formats with equal fonts share one FONT record. For example, formats whose fonts are A, B, A
  // get font indices 5, 6, 5.
  for (const TXlsCellFormat& f : formats_) {
    auto it = std::find(fonts.begin(), fonts.end(), f.Font);
    if (it == fonts.end()) it = fonts.insert(fonts.end(), f.Font);
    fontOf.push_back(static_cast<uint16_t>(kFirstCellFont + (it - fonts.begin())));
  }
  if (fonts.size() > 0xFFFF - kFirstCellFont) throw Exception("The workbook has too many fonts");
  const TXlsWriterFont defaultFont;
  for (int i = 0; i < 4; ++i) b.Record(0x0031, FontRecord(defaultFont, 0x7FFF));
  for (const TXlsWriterFont& f : fonts) b.Record(0x0031, FontRecord(f, ColorIndex(f.Color)));

  for (const auto& [index, text] : numberFormats_) {
    d.clear();
    Add16(d, index);
    d += UnicodeString(text, false);
    b.Record(0x041E, d);  // FORMAT
  }

  const TXlsCellFormat plain;
  for (int i = 0; i < 15; ++i) b.Record(0x00E0, XfRecord(0, 0, true, plain));
  b.Record(0x00E0, XfRecord(0, 0, false, plain));
  // Exactly 16 XF records precede the caller's formats, so format i lands at XF 16 + i, matching
  // what Put stamped into the cells.
  for (size_t i = 0; i < formats_.size(); ++i)
    b.Record(0x00E0, XfRecord(fontOf[i], formats_[i].NumberFormat, false, formats_[i]));
  d.clear();
  Add16(d, 0x8000);
  d.push_back(0);
  d.push_back(static_cast<char>(0xFF));
  b.Record(0x0293, d);  // STYLE: Normal

  d.clear();
  Add16(d, 56);
  // Each colour is written as red, green and blue bytes plus a zero pad, taken from the packed
  // 0xRRGGBB value.
  for (uint32_t rgb : palette_) {
    d.push_back(static_cast<char>(rgb >> 16));
    d.push_back(static_cast<char>(rgb >> 8));
    d.push_back(static_cast<char>(rgb));
    d.push_back(0);
  }
  b.Record(0x0092, d);  // PALETTE

  std::vector<size_t> sheetOffsets;
  for (const TSheet& sheet : sheets_) {
    // Records the position of each BOUNDSHEET's offset field, just past its 4-byte header, so it
    // can be patched once the sheet substreams are placed.
    sheetOffsets.push_back(b.Size() + 4);
    d.clear();
    Add32(d, 0);  // the sheet's offset, set once it is known
    d.push_back(0);
    d.push_back(0);
    d += UnicodeString(sheet.Name, true);
    b.Record(0x0085, d);  // BOUNDSHEET
  }

  // SST: the strings, continued in CONTINUE records; a string's characters
  // may break across records, where the next record restates their width.
  {
    // The SST is written straight into the stream with a zero length, which close() patches once
    // the record's content is known. room() is what remains of kMaxRecordData in the open record.
    std::string& out = b.Bytes();
    size_t recordStart = out.size();
    auto begin = [&](uint16_t id) {
      recordStart = out.size();
      char h[4];
      PutLE16(h, id);
      PutLE16(h + 2, 0);
      out.append(h, 4);
    };
    auto close = [&]() { PutLE16(out.data() + recordStart + 2, static_cast<uint16_t>(out.size() - recordStart - 4)); };
    auto room = [&]() { return kMaxRecordData - (out.size() - recordStart - 4); };
    begin(0x00FC);
    size_t total = 0;
    // The first count is every text-cell write across all sheets, repeats included; the second is
    // the number of distinct strings.
    for (const TSheet& sheet : sheets_)
      for (const TCell& c : sheet.Cells) total += c.Kind == 2;
    Add32(out, static_cast<uint32_t>(total));
    Add32(out, static_cast<uint32_t>(strings_.size()));
    for (const std::string& text : strings_) {
      std::u16string units = Utf16(text);
      if (units.size() > 0xFFFF) units.resize(0xFFFF);
      const bool compressed = Compressible(units);
      const size_t width = compressed ? 1 : 2;
      // A string's count, flag byte and at least one character must fit in the open record;
      // otherwise a CONTINUE record starts, so that header never splits.
      if (room() < 3 + width) {
        close();
        begin(0x003C);
      }
      Add16(out, static_cast<uint16_t>(units.size()));
      out.push_back(compressed ? 0 : 1);
      size_t done = 0;
      while (done < units.size()) {
        // Characters fill the record as far as it allows. When none fit, a CONTINUE record begins
        // by repeating the flag byte. For example, 10 bytes of room and a 30-unit 16-bit string
        // put 5 units here before continuing.
        const size_t fit = std::min(units.size() - done, room() / width);
        if (fit == 0) {
          close();
          begin(0x003C);
          out.push_back(compressed ? 0 : 1);
          continue;
        }
        AddChars(out, units.substr(done, fit), compressed);
        done += fit;
      }
    }
    close();
  }
  b.Record(0x000A, {});

  std::string stream = std::move(b.Bytes());
  for (size_t i = 0; i < sheets_.size(); ++i) {
    // A sheet's offset is the stream length just before its substream is appended, counted from
    // the start of the Workbook stream.
    PutLE32(stream.data() + sheetOffsets[i], static_cast<uint32_t>(stream.size()));
    stream += SheetStream(sheets_[i]);
  }
  return WriteCompoundFile({{"Workbook", stream}});
}

void TExcelFileWriter::SaveToStream(TStream& stream) const {
  // The whole file is built before anything is written, so if building throws, the stream receives
  // nothing.
  const std::string bytes = SaveToBytes();
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

}  // namespace tarq
