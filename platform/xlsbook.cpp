/*
 * Holds the in-memory workbook model and the checks that the readers run while filling it. A sheet
 * collects cells in any order; Seal() then sorts them, collapses repeats and checks the merged
 * areas, after which FindCell searches the sorted cells by binary search. Column descriptions are
 * kept as non-overlapping ranges keyed by their first column. TXlsBudget keeps running totals for
 * one file and raises EXlsLimitError before a reader takes more than its limits. ReadXlsBook picks
 * the .xls or .xlsx reader by the leading bytes, and the number-format helpers let the readers
 * tell dates from plain numbers.
 */
#include "platform/xlsbook.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <tuple>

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

// Row-major order, row first, then column. Two cells at one place compare as neither before the
// other, which AddCell uses to spot repeats.
bool CellBefore(const TXlsCell& a, const TXlsCell& b) {
  return a.Row != b.Row ? a.Row < b.Row : a.Column < b.Column;
}

// The largest workbook file read into memory; larger ones are refused
// before anything is allocated for them.
constexpr int64_t kMaxWorkbookFile = int64_t{1} << 30;

}  // namespace

void TXlsSheet::AddCell(TXlsCell cell) {
  // A cell not strictly after the last one (earlier, or at the same place) marks the cells
  // unsorted until Seal. Cells appended in row-major order keep sorted_ true, and Seal then skips
  // the sort.
  if (!cells_.empty() && !CellBefore(cells_.back(), cell)) sorted_ = false;
  cells_.push_back(std::move(cell));
}

namespace {

// "A1" for row 0, column 0.
std::string CellName(uint32_t row, uint32_t column) {
  // Bijective base 26, built from the last letter. For column 27, c = 28 gives letter (27 % 26) =
  // B, then c = 27 / 26 = 1 gives A, so "AB"; column 25 gives "Z". The 64-bit count keeps column +
  // 1 and row + 1 from wrapping.
  std::string letters;
  for (uint64_t c = uint64_t{column} + 1; c > 0; c = (c - 1) / 26)
    letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  return letters + std::to_string(uint64_t{row} + 1);
}

std::string AreaName(const TXlsRect& area) {
  return CellName(area.Top, area.Left) + ":" + CellName(area.Bottom, area.Right);
}

// Drops the repeats of an area given more than once (the first stays where
// it was) and raises for two areas that overlap. Rows are swept from top to
// bottom with the column spans of the areas that cross the row: they may
// not touch one another, so only the neighbours of a new span need a look.
void CheckMerges(const std::string& sheetName, std::vector<TXlsRect>& merges) {
  // Fewer than two areas can neither repeat nor overlap.
  if (merges.size() < 2) return;
  auto key = [](const TXlsRect& a) { return std::tuple(a.Top, a.Left, a.Bottom, a.Right); };
  // Indices are sorted rather than the areas, so repeat[] and the final compaction still refer to
  // the original positions.
  std::vector<size_t> order(merges.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return key(merges[a]) < key(merges[b]); });
  std::vector<bool> repeat(merges.size(), false);
  // Equal areas sort next to one another, and the stable sort keeps them in their original order.
  // Every one after the first of a run is marked, so the earliest in the vector survives.
  for (size_t i = 1; i < order.size(); ++i)
    if (merges[order[i]] == merges[order[i - 1]]) repeat[order[i]] = true;
  // spans holds the areas that still cross the current row, keyed by left column. ends says when
  // each one stops: an area with bottom row b no longer crosses once Top passes b.
  std::map<uint32_t, const TXlsRect*> spans;  // by left column
  std::multimap<uint32_t, uint32_t> ends;     // bottom row -> left column
  for (size_t i : order) {
    if (repeat[i]) continue;
    const TXlsRect& area = merges[i];
    // Areas arrive by Top, so an area whose bottom lies above this top cannot meet this area or
    // any later one.
    while (!ends.empty() && ends.begin()->first < area.Top) {
      spans.erase(ends.begin()->second);
      ends.erase(ends.begin());
    }
    // Active spans do not overlap, so only two of them can touch area: the first one starting at
    // or right of Left (overlapping if it starts by Right) and the one just before it (overlapping
    // if it reaches Left). Example: with spans 0..2 and 5..6 and an area 3..4, next starts at 5 >
    // 4 and the previous one ends at 2 < 3, so there is no overlap.
    auto next = spans.lower_bound(area.Left);
    const TXlsRect* other = nullptr;
    if (next != spans.end() && next->first <= area.Right) other = next->second;
    if (other == nullptr && next != spans.begin() && std::prev(next)->second->Right >= area.Left)
      other = std::prev(next)->second;
    if (other != nullptr)
      throw EFormatError("на листе \"" + sheetName + "\" объединенные области " + AreaName(*other) +
                         " и " + AreaName(area) + " перекрываются");
    // Keying by Left is sound: an active span with the same left column would have been found as
    // next and raised.
    spans.emplace(area.Left, &area);
    ends.emplace(area.Bottom, area.Left);
  }
  // Keeps the non-repeated areas in their original order.
  size_t kept = 0;
  for (size_t i = 0; i < merges.size(); ++i)
    if (!repeat[i]) merges[kept++] = merges[i];
  merges.resize(kept);
}

}  // namespace

void TXlsSheet::SetColumns(uint32_t first, uint32_t last, const TXlsColumn& info) {
  // A reversed range changes nothing.
  if (first > last) return;
  // The ranges that the new one covers go, those it cuts keep their rest.
  auto it = columns_.upper_bound(first);
  if (it != columns_.begin() && std::prev(it)->second.Last >= first) {
    const TXlsColumnRange old = std::prev(it)->second;
    columns_.erase(std::prev(it));
    if (old.First < first) columns_[old.First] = TXlsColumnRange{old.First, first - 1, old.Info};
    if (old.Last > last) columns_[last + 1] = TXlsColumnRange{last + 1, old.Last, old.Info};
  }
  // Ranges starting within first..last are removed. The first one running past last keeps last+1
  // onward and ends the loop, since no later range can start within first..last.
  for (it = columns_.lower_bound(first); it != columns_.end() && it->first <= last;) {
    if (it->second.Last > last) {
      TXlsColumnRange rest = it->second;
      rest.First = last + 1;
      columns_.erase(it);
      columns_[rest.First] = rest;
      break;
    }
    it = columns_.erase(it);
  }
  columns_[first] = TXlsColumnRange{first, last, info};
}

// The range starting at or before column is the only one that can hold it.
const TXlsColumn* TXlsSheet::Column(uint32_t column) const {
  auto it = columns_.upper_bound(column);
  if (it == columns_.begin()) return nullptr;
  --it;
  return it->second.Last >= column ? &it->second.Info : nullptr;
}

std::vector<TXlsColumnRange> TXlsSheet::ColumnRanges() const {
  std::vector<TXlsColumnRange> ranges;
  ranges.reserve(columns_.size());
  for (const auto& [first, range] : columns_) ranges.push_back(range);
  return ranges;
}

void TXlsSheet::Seal() {
  CheckMerges(Name, Merges);
  // Merged areas are checked on every Seal. Cells added in row-major order skip the sort and the
  // collapsing of repeats.
  if (sorted_) return;
  // A cell written twice keeps its last value.
  std::stable_sort(cells_.begin(), cells_.end(), CellBefore);
  // After the stable sort, repeats lie together in the order they were added, so each later one
  // overwrites the one kept.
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
  // CellBefore reads only Row and Column. The search gives the right answer only once Seal has
  // sorted the cells.
  TXlsCell key;
  key.Row = row;
  key.Column = column;
  auto it = std::lower_bound(cells_.begin(), cells_.end(), key, CellBefore);
  if (it == cells_.end() || it->Row != row || it->Column != column) return nullptr;
  return &*it;
}

const TXlsRect* TXlsSheet::MergeAt(uint32_t row, uint32_t column) const {
  // A linear scan over all merged areas. After Seal no two areas overlap, so the first match is
  // the only one.
  for (const TXlsRect& area : Merges)
    if (area.Contains(row, column)) return &area;
  return nullptr;
}

bool TXlsSheet::IsRowHidden(uint32_t row) const {
  // Rows that no ROW description names count as shown.
  auto it = Rows.find(row);
  return it != Rows.end() && it->second.Hidden;
}

bool TXlsSheet::IsColumnHidden(uint32_t column) const {
  const TXlsColumn* info = Column(column);
  return info != nullptr && info->Hidden;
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
  // Blank cells, which carry only a format, do not widen the range; every merged area does, even
  // one without values. A cell becomes {Left = Column, Top = Row, Right = Column, Bottom = Row}.
  for (const TXlsCell& cell : cells_)
    if (cell.Value.Kind != TXlsValueKind::Empty) extend({cell.Column, cell.Row, cell.Column, cell.Row});
  for (const TXlsRect& area : Merges) extend(area);
  return used;
}

const TXlsSheet* TXlsBook::FindSheet(std::string_view name) const {
  // Searched from the end, so of two sheets with one name the later one is found.
  for (auto it = Sheets.rbegin(); it != Sheets.rend(); ++it)
    if (it->Name == name) return &*it;
  return nullptr;
}

const TXlsFormat& TXlsBook::FormatOf(const TXlsCell& cell) const {
  // A format index outside Formats falls back to Formats[0], which always exists.
  return cell.Format < Formats.size() ? Formats[cell.Format] : Formats[0];
}

void TXlsBudget::Refuse(const std::string& what) const {
  throw EXlsLimitError("Книга Excel \"" + source_ + "\" не принята: в ней больше " + what);
}

void TXlsBudget::CountPart(std::string_view part, uint64_t bytes) {
  // Two checks: this part alone against PartBytes, then the running total. Comparing with
  // BookBytes - bytes_ avoids overflowing bytes_ + bytes, and since bytes_ never passes BookBytes
  // the difference cannot wrap. Example: with BookBytes 1000 and bytes_ 900, a part of 150 exceeds
  // the remaining 100 and is refused.
  if (bytes > static_cast<uint64_t>(limits_.PartBytes))
    Refuse(std::to_string(limits_.PartBytes) + " байт в части \"" + std::string(part) + "\"");
  if (bytes > static_cast<uint64_t>(limits_.BookBytes) - bytes_)
    Refuse(std::to_string(limits_.BookBytes) + " байт во всех частях");
  bytes_ += bytes;
}

void TXlsBudget::CheckSheets(size_t count) const {
  // count is what has already been taken, so with Sheets = 1024 the 1025th sheet is refused.
  if (count >= limits_.Sheets) Refuse(std::to_string(limits_.Sheets) + " листов");
}

void TXlsBudget::CheckStrings(size_t count) const {
  if (count >= limits_.Strings) Refuse(std::to_string(limits_.Strings) + " общих строк");
}

void TXlsBudget::CheckFormats(std::string_view what, size_t count) const {
  if (count >= limits_.Formats) Refuse(std::to_string(limits_.Formats) + " " + std::string(what));
}

void TXlsBudget::CountCell(const TXlsSheet& sheet, size_t textBytes) {
  // Counts the cells added to the sheet so far, repeats included, because Seal has not collapsed
  // them yet.
  if (sheet.Cells().size() >= limits_.SheetCells)
    Refuse(std::to_string(limits_.SheetCells) + " ячеек на листе \"" + sheet.Name + "\"");
  if (cells_ >= limits_.BookCells) Refuse(std::to_string(limits_.BookCells) + " ячеек");
  // As in CountPart, the subtraction keeps text_ + textBytes from wrapping; text_ never passes
  // BookText.
  if (textBytes > limits_.BookText - text_)
    Refuse(std::to_string(limits_.BookText) + " байт текста в ячейках");
  ++cells_;
  text_ += textBytes;
}

void TXlsBudget::CountMerge() {
  if (merges_ >= limits_.Merges) Refuse(std::to_string(limits_.Merges) + " объединенных областей");
  ++merges_;
}

void TXlsBudget::CountLine() {
  if (lines_ >= limits_.Lines) Refuse(std::to_string(limits_.Lines) + " описаний строк и столбцов");
  ++lines_;
}

TXlsBook LoadXlsBook(const std::string& fileName, const TXlsLimits& limits) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  const int64_t size = file.Size();
  // The size is checked before a buffer of that size is allocated. The whole file is then read
  // into memory and parsed from there.
  if (size > kMaxWorkbookFile) throw EFormatError("Книга Excel \"" + fileName + "\" больше 1 ГБ");
  std::string bytes(static_cast<size_t>(size), '\0');
  file.ReadBuffer(bytes.data(), size);
  return ReadXlsBook(bytes, fileName, limits);
}

TXlsBook ReadXlsBook(std::string_view bytes, const std::string& sourceName,
                     const TXlsLimits& limits) {
  // The content, not the file name, picks the reader: the signature of a compound file first, then
  // that of a ZIP archive.
  static constexpr char kCompound[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), kCompound, 8) == 0)
    return ReadXlsWorkbook(bytes, sourceName, limits);
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), "PK\x03\x04", 4) == 0)
    return ReadXlsxWorkbook(bytes, sourceName, limits);
  throw EFormatError("\"" + sourceName + "\" не является книгой Excel");
}

std::string_view BuiltinNumberFormat(uint32_t index) {
  // Indexes 23..36 and 50 onward have no text here and give "", which the .xls reader replaces
  // with "General".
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
  // Built-in date and time formats count by their index alone. An index outside these ranges, such
  // as the 0xFFFF the .xls reader passes for custom formats, leaves the decision to the text.
  if ((builtinIndex >= 14 && builtinIndex <= 22) || (builtinIndex >= 45 && builtinIndex <= 47))
    return true;
  // The East Asian date formats that have no text of their own here.
  if ((builtinIndex >= 27 && builtinIndex <= 36) || (builtinIndex >= 50 && builtinIndex <= 58))
    return true;
  // Letters are compared lowercased, so "DD" counts. Quoted text, escaped or padded characters and
  // colour or condition brackets are skipped, and an unclosed quote or bracket gives false.
  // Examples: "0.00" and "General" give false; "[Red]0" skips the bracket and gives false;
  // "[h]:mm" gives true; "\"days\" 0" skips the quote and gives false.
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
