#include "app/import/realworkbook.h"

#include <algorithm>
#include <limits>

#include "platform/datetime.h"
#include "platform/stringlist.h"
#include "platform/sysutils.h"

namespace tarq {

// What the lookups of one sheet need beyond the sheet itself. Merged areas
// are found through a tree over the areas ordered by their top row that
// keeps the lowest bottom row below each node, so the areas crossing a row
// are listed without visiting the others; the areas of the row last asked
// for are kept, ordered by their left column, as the import asks row after
// row.
struct TRealWorkbook::TSheetIndex {
  const TXlsSheet* Sheet = nullptr;
  std::optional<TXlsRect> Used;
  std::vector<TXlsRect> ByTop;
  std::vector<uint32_t> MaxBottom;  // the tree, 1-based nodes
  mutable int64_t CachedRow = -1;
  mutable std::vector<const TXlsRect*> RowMerges;

  void Build() {
    Used = Sheet->UsedRange();
    ByTop = Sheet->Merges;
    std::sort(ByTop.begin(), ByTop.end(),
              [](const TXlsRect& a, const TXlsRect& b) { return a.Top < b.Top; });
    if (ByTop.empty()) return;
    MaxBottom.assign(ByTop.size() * 4, 0);
    Fill(1, 0, ByTop.size());
  }

  void Fill(size_t node, size_t lo, size_t hi) {
    if (hi - lo == 1) {
      MaxBottom[node] = ByTop[lo].Bottom;
      return;
    }
    const size_t mid = lo + (hi - lo) / 2;
    Fill(node * 2, lo, mid);
    Fill(node * 2 + 1, mid, hi);
    MaxBottom[node] = std::max(MaxBottom[node * 2], MaxBottom[node * 2 + 1]);
  }

  void Collect(size_t node, size_t lo, size_t hi, size_t limit, uint32_t row) const {
    if (lo >= limit || MaxBottom[node] < row) return;
    if (hi - lo == 1) {
      RowMerges.push_back(&ByTop[lo]);
      return;
    }
    const size_t mid = lo + (hi - lo) / 2;
    Collect(node * 2, lo, mid, limit, row);
    Collect(node * 2 + 1, mid, hi, limit, row);
  }

  // The merged areas crossing the 0-based row, by left column.
  const std::vector<const TXlsRect*>& MergesOfRow(uint32_t row) const {
    if (CachedRow == row) return RowMerges;
    CachedRow = row;
    RowMerges.clear();
    if (ByTop.empty()) return RowMerges;
    const auto limit = std::upper_bound(ByTop.begin(), ByTop.end(), row,
                                        [](uint32_t r, const TXlsRect& a) { return r < a.Top; }) -
                       ByTop.begin();
    Collect(1, 0, ByTop.size(), static_cast<size_t>(limit), row);
    std::sort(RowMerges.begin(), RowMerges.end(),
              [](const TXlsRect* a, const TXlsRect* b) { return a->Left < b->Left; });
    return RowMerges;
  }

  const TXlsRect* MergeAt(uint32_t row, uint32_t column) const {
    const auto& merges = MergesOfRow(row);
    auto it = std::upper_bound(merges.begin(), merges.end(), column,
                               [](uint32_t c, const TXlsRect* a) { return c < a->Left; });
    // Areas that overlap (which no spreadsheet program writes) are searched
    // back to the first, so the one that starts last to the left wins.
    while (it != merges.begin()) {
      --it;
      if ((*it)->Right >= column) return *it;
    }
    return nullptr;
  }
};

TRealWorkbook::TRealWorkbook() = default;
TRealWorkbook::~TRealWorkbook() = default;

void TRealWorkbook::Open(const std::string& fileName) {
  // A file that fails leaves no sheet of an earlier one behind.
  index_.clear();
  book_ = TXlsBook{};
  book_ = LoadXlsBook(fileName);
  Index();
}

void TRealWorkbook::OpenBytes(std::string_view bytes, const std::string& sourceName) {
  index_.clear();
  book_ = TXlsBook{};
  book_ = ReadXlsBook(bytes, sourceName);
  Index();
}

void TRealWorkbook::Index() {
  index_.clear();
  for (const TXlsSheet& sheet : book_.Sheets) {
    auto entry = std::make_unique<TSheetIndex>();
    entry->Sheet = &sheet;
    entry->Build();
    index_.push_back(std::move(entry));
  }
}

const TRealWorkbook::TSheetIndex* TRealWorkbook::Find(const std::string& sheetName) const {
  for (auto it = index_.rbegin(); it != index_.rend(); ++it)
    if ((*it)->Sheet->Name == sheetName) return it->get();
  return nullptr;
}

void TRealWorkbook::GetSheetNames(TStringList& list) const {
  list.Clear();
  for (const TXlsSheet& sheet : book_.Sheets) list.Add(sheet.Name);
}

TWorkbookRange TRealWorkbook::GetUsedRange(const std::string& sheetName) const {
  const TSheetIndex* sheet = Find(sheetName);
  if (sheet == nullptr) return {};
  // A sheet without values uses its first cell alone, as spreadsheet
  // programs report it.
  if (!sheet->Used) return {1, 1, 1, 1};
  const TXlsRect& used = *sheet->Used;
  return {static_cast<int>(used.Left) + 1, static_cast<int>(used.Top) + 1, static_cast<int>(used.Right) + 1,
          static_cast<int>(used.Bottom) + 1};
}

namespace {

// 1-based coordinates that lie on a sheet, as 0-based ones.
bool OnSheet(int row, int column, uint32_t& r, uint32_t& c) {
  if (row < 1 || column < 1 || static_cast<uint32_t>(row) > kXlsMaxRows ||
      static_cast<uint32_t>(column) > kXlsMaxColumns)
    return false;
  r = static_cast<uint32_t>(row - 1);
  c = static_cast<uint32_t>(column - 1);
  return true;
}

}  // namespace

bool TRealWorkbook::IsRowHidden(const std::string& sheetName, int row) const {
  const TSheetIndex* sheet = Find(sheetName);
  if (sheet == nullptr || row < 1) return false;
  return sheet->Sheet->IsRowHidden(static_cast<uint32_t>(row - 1));
}

void TRealWorkbook::GetCell(const std::string& sheetName, int row, int column, TWorkbookCell& cell) const {
  cell.Value = TXlsValue{};
  cell.MergeColumns = 1;
  cell.MergeRows = 1;
  cell.IsMergeOrigin = true;
  const TSheetIndex* sheet = Find(sheetName);
  if (sheet == nullptr) return;
  uint32_t r = 0, c = 0;
  const bool onSheet = OnSheet(row, column, r, c);
  const TXlsCell* found = onSheet ? sheet->Sheet->FindCell(r, c) : nullptr;
  static const TXlsCell kBlank;
  const TXlsCell& source = found != nullptr ? *found : kBlank;
  cell.Value = source.Value;
  if (const TXlsRect* merge = onSheet ? sheet->MergeAt(r, c) : nullptr) {
    cell.MergeColumns = static_cast<int>(merge->Right - merge->Left + 1);
    cell.MergeRows = static_cast<int>(merge->Bottom - merge->Top + 1);
    cell.IsMergeOrigin = merge->Top == r && merge->Left == c;
  }
  const TXlsFormat& format = book_.FormatOf(source);
  cell.FontColor = format.Font.Color;
  cell.FillColor = format.FillColor.value_or(0);
  cell.Locked = format.Locked;
  cell.ColumnHidden = onSheet && sheet->Sheet->IsColumnHidden(c);
}

int TRealWorkbook::RowContentEnd(const std::string& sheetName, int row) const {
  const TSheetIndex* sheet = Find(sheetName);
  uint32_t r = 0, c = 0;
  if (sheet == nullptr || !OnSheet(row, 1, r, c)) return 0;
  int end = 0;
  const std::vector<TXlsCell>& cells = sheet->Sheet->Cells();
  // The first cell of the next row; the one before it ends this row.
  auto next = std::lower_bound(cells.begin(), cells.end(), r + 1,
                               [](const TXlsCell& a, uint32_t rr) { return a.Row < rr; });
  if (next != cells.begin() && std::prev(next)->Row == r) end = static_cast<int>(std::prev(next)->Column) + 1;
  for (const TXlsRect* merge : sheet->MergesOfRow(r)) end = std::max(end, static_cast<int>(merge->Right) + 1);
  return end;
}

std::string WorkbookValueText(const TXlsValue& value) {
  switch (value.Kind) {
    case TXlsValueKind::Number:
      return value.Number == 0 ? "-" : FloatToStr(value.Number);
    case TXlsValueKind::Date:
      return value.Number == 0 ? "-" : DateTimeToStr(value.Number);
    case TXlsValueKind::Text:
      return value.Text;
    case TXlsValueKind::Boolean:
      return value.Number != 0 ? "True" : "False";
    case TXlsValueKind::Empty:
    case TXlsValueKind::Error:
      break;
  }
  return {};
}

}  // namespace tarq
