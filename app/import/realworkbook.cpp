#include "app/import/realworkbook.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <map>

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
  std::vector<TXlsRect> ByTop;      // by top row, then left column
  std::vector<uint32_t> MaxBottom;  // the tree, 1-based nodes
  mutable int64_t CachedRow = -1;
  mutable std::vector<const TXlsRect*> RowMerges;
  // The hidden column ranges in order, and the hidden columns before each.
  std::vector<TXlsColumnRange> Hidden;
  std::vector<uint32_t> HiddenBefore;

  void Build() {
    Used = Sheet->UsedRange();
    for (const TXlsColumnRange& range : Sheet->ColumnRanges()) {
      if (!range.Info.Hidden) continue;
      HiddenBefore.push_back(
          Hidden.empty() ? 0 : HiddenBefore.back() + Hidden.back().Last - Hidden.back().First + 1);
      Hidden.push_back(range);
    }
    ByTop = Sheet->Merges;
    std::sort(ByTop.begin(), ByTop.end(), [](const TXlsRect& a, const TXlsRect& b) {
      return a.Top != b.Top ? a.Top < b.Top : a.Left < b.Left;
    });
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

  // Hidden columns before the 0-based column x.
  uint32_t HiddenColumnsBefore(uint32_t x) const {
    const auto after =
        std::lower_bound(Hidden.begin(), Hidden.end(), x,
                         [](const TXlsColumnRange& h, uint32_t c) { return h.First < c; });
    if (after == Hidden.begin()) return 0;
    const size_t i = static_cast<size_t>(after - Hidden.begin()) - 1;
    return HiddenBefore[i] + std::min(x, Hidden[i].Last + 1) - Hidden[i].First;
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

// The merged areas of one sheet that cross the row last walked, swept from
// the top down: areas come in at their top row and go after their bottom
// one. Areas do not overlap (the readers refuse those that do), so those
// crossing a row are disjoint column ranges: the one holding a column is
// its nearest to the left, and what they cover of a stretch of the row
// (all of it and its hidden columns) is kept in sums that each area
// changes once on its way in and once on its way out.
class TRealWorkbook::TMergeSweep {
  // Sums over columns 0..kXlsMaxColumns of a weight (every column, or the
  // hidden ones) covered by column ranges that come and go: a range adds its
  // weight in O(log n), as two Fenwick trees keep the ranges' ends.
  class TCoveredWeight {
   public:
    // weightBefore(x): the weight of the columns before x.
    explicit TCoveredWeight(std::function<uint32_t(uint32_t)> weightBefore)
        : weightBefore_(std::move(weightBefore)), factor_(kSize + 1, 0), constant_(kSize + 1, 0) {}

    // Adds (sign 1) or takes away (sign -1) the columns first..last.
    void Change(uint32_t first, uint32_t last, int64_t sign) {
      Add(factor_, first, sign);
      Add(constant_, first, -sign * weightBefore_(first));
      Add(factor_, last + 1, -sign);
      Add(constant_, last + 1, sign * weightBefore_(last + 1));
    }
    // The covered weight of the columns before x.
    int64_t Before(uint32_t x) const {
      return static_cast<int64_t>(weightBefore_(x)) * Sum(factor_, x) + Sum(constant_, x);
    }

   private:
    static constexpr uint32_t kSize = kXlsMaxColumns + 1;
    static void Add(std::vector<int64_t>& tree, uint32_t at, int64_t value) {
      for (uint32_t i = at + 1; i <= kSize; i += i & (~i + 1)) tree[i] += value;
    }
    // The values at positions before x.
    static int64_t Sum(const std::vector<int64_t>& tree, uint32_t x) {
      int64_t sum = 0;
      for (uint32_t i = x; i > 0; i -= i & (~i + 1)) sum += tree[i];
      return sum;
    }

    std::function<uint32_t(uint32_t)> weightBefore_;
    std::vector<int64_t> factor_, constant_;
  };

 public:
  explicit TMergeSweep(const TSheetIndex& sheet)
      : sheet_(sheet),
        cells_([](uint32_t x) { return x; }),
        hidden_([&sheet](uint32_t x) { return sheet.HiddenColumnsBefore(x); }) {}

  const TSheetIndex& Sheet() const { return sheet_; }

  // Brings the areas to those crossing the row; false when the row lies
  // above the one walked last, which needs a sweep afresh.
  bool MoveTo(uint32_t row) {
    if (row_ > static_cast<int64_t>(row)) return false;
    row_ = row;
    while (!ends_.empty() && ends_.begin()->first < row) {
      const TXlsRect* area = ends_.begin()->second;
      Change(*area, -1);
      crossing_.erase(area->Left);
      ends_.erase(ends_.begin());
    }
    for (; next_ < sheet_.ByTop.size() && sheet_.ByTop[next_].Top <= row; ++next_) {
      const TXlsRect* area = &sheet_.ByTop[next_];
      if (area->Bottom < row) continue;
      Change(*area, 1);
      crossing_.emplace(area->Left, area);
      ends_.emplace(area->Bottom, area);
    }
    return true;
  }
  // The area crossing the row that holds the column, or nullptr.
  const TXlsRect* AreaAt(uint32_t column) const {
    auto it = crossing_.upper_bound(column);
    if (it == crossing_.begin()) return nullptr;
    --it;
    return it->second->Right >= column ? it->second : nullptr;
  }
  // Columns first..end-1 that no area covers, and of those the hidden ones.
  uint32_t Plain(uint32_t first, uint32_t end) const {
    return end - first - static_cast<uint32_t>(cells_.Before(end) - cells_.Before(first));
  }
  uint32_t PlainHidden(uint32_t first, uint32_t end) const {
    const uint32_t hidden = sheet_.HiddenColumnsBefore(end) - sheet_.HiddenColumnsBefore(first);
    return hidden - static_cast<uint32_t>(hidden_.Before(end) - hidden_.Before(first));
  }

 private:
  void Change(const TXlsRect& area, int64_t sign) {
    cells_.Change(area.Left, area.Right, sign);
    hidden_.Change(area.Left, area.Right, sign);
  }

  const TSheetIndex& sheet_;
  int64_t row_ = -1;
  size_t next_ = 0;                                // the first area of ByTop not yet come in
  std::map<uint32_t, const TXlsRect*> crossing_;   // by left column
  std::multimap<uint32_t, const TXlsRect*> ends_;  // by bottom row
  TCoveredWeight cells_, hidden_;
};

TRealWorkbook::TRealWorkbook() = default;
TRealWorkbook::~TRealWorkbook() = default;

void TRealWorkbook::Open(const std::string& fileName) {
  // A file that fails leaves no sheet of an earlier one behind.
  sweep_.reset();
  found_ = nullptr;
  index_.clear();
  book_ = TXlsBook{};
  book_ = LoadXlsBook(fileName);
  Index();
}

void TRealWorkbook::OpenBytes(std::string_view bytes, const std::string& sourceName) {
  sweep_.reset();
  found_ = nullptr;
  index_.clear();
  book_ = TXlsBook{};
  book_ = ReadXlsBook(bytes, sourceName);
  Index();
}

void TRealWorkbook::Index() {
  found_ = nullptr;
  index_.clear();
  for (const TXlsSheet& sheet : book_.Sheets) {
    auto entry = std::make_unique<TSheetIndex>();
    entry->Sheet = &sheet;
    entry->Build();
    index_.push_back(std::move(entry));
  }
}

const TRealWorkbook::TSheetIndex* TRealWorkbook::Find(const std::string& sheetName) const {
  // The import asks about one sheet row after row: the sheet found last is
  // looked at first, not every sheet of a book that may have a thousand.
  if (found_ != nullptr && found_->Sheet->Name == sheetName) return found_;
  for (auto it = index_.rbegin(); it != index_.rend(); ++it)
    if ((*it)->Sheet->Name == sheetName) return found_ = it->get();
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

void TRealWorkbook::GetRowItems(const std::string& sheetName, int row, int left, int right,
                                std::vector<TWorkbookRowItem>& items) const {
  items.clear();
  ++steps_;
  const TSheetIndex* sheet = Find(sheetName);
  uint32_t r = 0, first = 0, ignored = 0, last = 0;
  if (sheet == nullptr || right < left || !OnSheet(row, left, r, first) ||
      !OnSheet(row, right, ignored, last))
    return;
  const std::vector<TXlsCell>& cells = sheet->Sheet->Cells();
  auto before = [](const TXlsCell& a, std::pair<uint32_t, uint32_t> at) {
    return a.Row != at.first ? a.Row < at.first : a.Column < at.second;
  };
  auto record = std::lower_bound(cells.begin(), cells.end(), std::pair{r, first}, before);
  const auto recordsEnd = std::lower_bound(record, cells.end(), std::pair{r, last + 1}, before);
  if (record == recordsEnd) return;
  const uint32_t end = std::prev(recordsEnd)->Column;

  if (sweep_ == nullptr || &sweep_->Sheet() != sheet || !sweep_->MoveTo(r)) {
    sweep_ = std::make_unique<TMergeSweep>(*sheet);
    sweep_->MoveTo(r);
  }
  // The areas whose first row this is, by left column, from the walk's left.
  auto area = std::lower_bound(sheet->ByTop.begin(), sheet->ByTop.end(), std::pair{r, first},
                               [](const TXlsRect& a, std::pair<uint32_t, uint32_t> at) {
                                 return a.Top != at.first ? a.Top < at.first : a.Left < at.second;
                               });

  static const TXlsCell kBlank;
  const TXlsFormat& blankFormat = book_.FormatOf(kBlank);
  auto fill = [&](TWorkbookCell& cell, const TXlsCell& source) {
    const TXlsFormat& format = book_.FormatOf(source);
    cell.Value = source.Value;
    cell.FontColor = format.Font.Color;
    cell.FillColor = format.FillColor.value_or(0);
    cell.Locked = format.Locked;
  };
  uint32_t next = first;  // the first column the walk has not passed
  auto addRun = [&](uint32_t upTo) {
    if (upTo <= next) return;
    const uint32_t plain = sweep_->Plain(next, upTo);
    if (plain > 0) {
      TWorkbookRowItem run;
      run.Column = static_cast<int>(next) + 1;
      run.Cells = static_cast<int>(plain);
      run.Visible = static_cast<int>(plain - sweep_->PlainHidden(next, upTo));
      run.Run = true;
      run.Cell.Value = kBlank.Value;
      run.Cell.FontColor = blankFormat.Font.Color;
      run.Cell.FillColor = blankFormat.FillColor.value_or(0);
      run.Cell.Locked = blankFormat.Locked;
      items.push_back(std::move(run));
    }
    next = upTo;
  };
  for (;;) {
    const bool haveRecord = record != recordsEnd;
    const bool haveArea = area != sheet->ByTop.end() && area->Top == r && area->Left <= end;
    if (!haveRecord && !haveArea) break;
    const uint32_t column =
        !haveArea || (haveRecord && record->Column <= area->Left) ? record->Column : area->Left;
    const TXlsCell* source = haveRecord && record->Column == column ? &*record : nullptr;
    if (source != nullptr) ++record;
    if (haveArea && area->Left == column) ++area;
    const TXlsRect* merge = sweep_->AreaAt(column);
    // A record inside an area the walk steps over as a whole.
    if (merge != nullptr && merge->Left != column) continue;
    // An area crossing from above with no record at its first column.
    if (merge != nullptr && source == nullptr && merge->Top != r) continue;
    addRun(column);
    TWorkbookRowItem item;
    item.Column = static_cast<int>(column) + 1;
    fill(item.Cell, source != nullptr ? *source : kBlank);
    if (merge != nullptr) {
      const uint32_t width = merge->Right - merge->Left + 1;
      item.Cell.MergeColumns = static_cast<int>(width);
      item.Cell.MergeRows = static_cast<int>(merge->Bottom - merge->Top + 1);
      item.Cell.IsMergeOrigin = merge->Top == r;
      item.Visible =
          sheet->HiddenColumnsBefore(merge->Right + 1) - sheet->HiddenColumnsBefore(merge->Left) <
          width;
      next = merge->Right + 1;
    } else {
      item.Visible = !sheet->Sheet->IsColumnHidden(column);
      next = column + 1;
    }
    item.Cell.ColumnHidden = sheet->Sheet->IsColumnHidden(column);
    items.push_back(std::move(item));
  }
  steps_ += static_cast<int64_t>(items.size());
}

int TRealWorkbook::NextRowWithCells(const std::string& sheetName, int row) const {
  const TSheetIndex* sheet = Find(sheetName);
  if (sheet == nullptr) return 0;
  const uint32_t from = row < 1 ? 0 : static_cast<uint32_t>(row - 1);
  if (from >= kXlsMaxRows) return 0;
  const std::vector<TXlsCell>& cells = sheet->Sheet->Cells();
  auto it = std::lower_bound(cells.begin(), cells.end(), from,
                             [](const TXlsCell& a, uint32_t rr) { return a.Row < rr; });
  return it == cells.end() ? 0 : static_cast<int>(it->Row) + 1;
}

int TRealWorkbook::VisibleRows(const std::string& sheetName, int first, int last) const {
  const TSheetIndex* sheet = Find(sheetName);
  first = std::max(first, 1);
  if (last < first) return 0;
  int visible = last - first + 1;
  if (sheet == nullptr) return visible;
  const auto& rows = sheet->Sheet->Rows;
  for (auto it = rows.lower_bound(static_cast<uint32_t>(first - 1));
       it != rows.end() && it->first <= static_cast<uint32_t>(last - 1); ++it)
    if (it->second.Hidden) --visible;
  return visible;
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
