#include "platform/xlsbook.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/exceptions.h"
#include "platform/streams.h"
#include "platform/xlsreader.h"
#include "platform/xlsxreader.h"

namespace tarq {

const std::array<uint32_t, 56> kXlsDefaultPalette = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

namespace {

bool CellBefore(const TXlsCell& a, const TXlsCell& b) {
  return a.Row != b.Row ? a.Row < b.Row : a.Column < b.Column;
}

// The largest workbook file read into memory; larger ones are refused
// before anything is allocated for them.
constexpr int64_t kMaxWorkbookFile = int64_t{1} << 30;

}  // namespace

void TXlsSheet::AddCell(TXlsCell cell) {
  if (!cells_.empty() && !CellBefore(cells_.back(), cell)) sorted_ = false;
  cells_.push_back(std::move(cell));
}

void TXlsSheet::Seal() {
  if (sorted_) return;
  // A cell written twice keeps its last value.
  std::stable_sort(cells_.begin(), cells_.end(), CellBefore);
  std::vector<TXlsCell> unique;
  unique.reserve(cells_.size());
  for (auto& cell : cells_) {
    if (!unique.empty() && unique.back().Row == cell.Row && unique.back().Column == cell.Column)
      unique.back() = std::move(cell);
    else
      unique.push_back(std::move(cell));
  }
  cells_ = std::move(unique);
  sorted_ = true;
}

const TXlsCell* TXlsSheet::FindCell(uint32_t row, uint32_t column) const {
  TXlsCell key;
  key.Row = row;
  key.Column = column;
  auto it = std::lower_bound(cells_.begin(), cells_.end(), key, CellBefore);
  if (it == cells_.end() || it->Row != row || it->Column != column) return nullptr;
  return &*it;
}

const TXlsRect* TXlsSheet::MergeAt(uint32_t row, uint32_t column) const {
  for (const TXlsRect& area : Merges)
    if (area.Contains(row, column)) return &area;
  return nullptr;
}

bool TXlsSheet::IsRowHidden(uint32_t row) const {
  auto it = Rows.find(row);
  return it != Rows.end() && it->second.Hidden;
}

bool TXlsSheet::IsColumnHidden(uint32_t column) const {
  auto it = Columns.find(column);
  return it != Columns.end() && it->second.Hidden;
}

std::optional<TXlsRect> TXlsSheet::UsedRange() const {
  std::optional<TXlsRect> used;
  auto extend = [&used](const TXlsRect& r) {
    if (!used) {
      used = r;
      return;
    }
    used->Left = std::min(used->Left, r.Left);
    used->Top = std::min(used->Top, r.Top);
    used->Right = std::max(used->Right, r.Right);
    used->Bottom = std::max(used->Bottom, r.Bottom);
  };
  for (const TXlsCell& cell : cells_)
    if (cell.Value.Kind != TXlsValueKind::Empty) extend({cell.Column, cell.Row, cell.Column, cell.Row});
  for (const TXlsRect& area : Merges) extend(area);
  return used;
}

const TXlsSheet* TXlsBook::FindSheet(std::string_view name) const {
  for (auto it = Sheets.rbegin(); it != Sheets.rend(); ++it)
    if (it->Name == name) return &*it;
  return nullptr;
}

const TXlsFormat& TXlsBook::FormatOf(const TXlsCell& cell) const {
  return cell.Format < Formats.size() ? Formats[cell.Format] : Formats[0];
}

void TXlsBudget::Refuse(const std::string& what) const {
  throw EXlsLimitError("Workbook \"" + source_ + "\" is refused: it holds more than " + what);
}

void TXlsBudget::CheckPart(std::string_view part, uint64_t bytes) const {
  if (bytes > static_cast<uint64_t>(limits_.PartBytes))
    Refuse(std::to_string(limits_.PartBytes) + " bytes in its part \"" + std::string(part) + "\"");
}

void TXlsBudget::CheckSheets(size_t count) const {
  if (count >= limits_.Sheets) Refuse(std::to_string(limits_.Sheets) + " sheets");
}

void TXlsBudget::CheckStrings(size_t count) const {
  if (count >= limits_.Strings) Refuse(std::to_string(limits_.Strings) + " shared strings");
}

void TXlsBudget::CheckFormats(std::string_view what, size_t count) const {
  if (count >= limits_.Formats) Refuse(std::to_string(limits_.Formats) + " " + std::string(what));
}

void TXlsBudget::CountCell(const TXlsSheet& sheet) {
  if (sheet.Cells().size() >= limits_.SheetCells)
    Refuse(std::to_string(limits_.SheetCells) + " cells in sheet \"" + sheet.Name + "\"");
  if (cells_ >= limits_.BookCells) Refuse(std::to_string(limits_.BookCells) + " cells");
  ++cells_;
}

TXlsBook LoadXlsBook(const std::string& fileName, const TXlsLimits& limits) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  const int64_t size = file.Size();
  if (size > kMaxWorkbookFile)
    throw EFormatError("Workbook \"" + fileName + "\" is larger than 1 GB");
  std::string bytes(static_cast<size_t>(size), '\0');
  file.ReadBuffer(bytes.data(), size);
  return ReadXlsBook(bytes, fileName, limits);
}

TXlsBook ReadXlsBook(std::string_view bytes, const std::string& sourceName,
                     const TXlsLimits& limits) {
  static constexpr char kCompound[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), kCompound, 8) == 0)
    return ReadXlsWorkbook(bytes, sourceName, limits);
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), "PK\x03\x04", 4) == 0)
    return ReadXlsxWorkbook(bytes, sourceName, limits);
  throw EFormatError("\"" + sourceName + "\" is not an Excel workbook");
}

std::string_view BuiltinNumberFormat(uint32_t index) {
  switch (index) {
    case 0: return "General";
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    case 5: return "\"$\"#,##0_);\\(\"$\"#,##0\\)";
    case 6: return "\"$\"#,##0_);[Red]\\(\"$\"#,##0\\)";
    case 7: return "\"$\"#,##0.00_);\\(\"$\"#,##0.00\\)";
    case 8: return "\"$\"#,##0.00_);[Red]\\(\"$\"#,##0.00\\)";
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    case 12: return "# ?/?";
    case 13: return "# ?\?/??";
    case 14: return "m/d/yy";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "m/d/yy h:mm";
    case 37: return "#,##0_);\\(#,##0\\)";
    case 38: return "#,##0_);[Red]\\(#,##0\\)";
    case 39: return "#,##0.00_);\\(#,##0.00\\)";
    case 40: return "#,##0.00_);[Red]\\(#,##0.00\\)";
    case 41: return "_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)";
    case 42: return "_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)";
    case 43: return "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)";
    case 44: return "_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mm:ss.0";
    case 48: return "##0.0E+0";
    case 49: return "@";
    default: return "";
  }
}

bool IsDateNumberFormat(uint32_t builtinIndex, std::string_view text) {
  if ((builtinIndex >= 14 && builtinIndex <= 22) || (builtinIndex >= 45 && builtinIndex <= 47))
    return true;
  // The East Asian date formats that have no text of their own here.
  if ((builtinIndex >= 27 && builtinIndex <= 36) || (builtinIndex >= 50 && builtinIndex <= 58))
    return true;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    if (c == '"') {
      const size_t close = text.find('"', i + 1);
      if (close == std::string_view::npos) return false;
      i = close;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;  // the next character is shown, padded or repeated as it stands
    } else if (c == '[') {
      const size_t close = text.find(']', i + 1);
      if (close == std::string_view::npos) return false;
      // "[h]", "[mm]", "[ss]" are elapsed times; colours and conditions are not.
      const std::string_view inside = text.substr(i + 1, close - i - 1);
      if (!inside.empty() && inside.find_first_not_of("hHmMsS") == std::string_view::npos)
        return true;
      i = close;
    } else if (c == 'd' || c == 'm' || c == 'y' || c == 'h' || c == 's') {
      return true;
    }
  }
  return false;
}

}  // namespace tarq
