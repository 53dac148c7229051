/*
 * Holds the find dialog's options and history, stores them in a settings store, and searches a
 * grid's cell ranges for the text or, in any mode, for any line of the memo. Find walks the cells
 * from the selection in the chosen direction and calls Visit on each. Visit matches the range's
 * text and selects the first hit; with highlighting on a report grid it marks each match instead
 * and lets the walk go on. Grid must be set before Find or ClearHighlights, and result texts go
 * through Message when it is set.
 */
#include "grid/findform.h"

#include <algorithm>

#include "grid/fastgrid.h"
#include "grid/highlightmark.h"
#include "grid/range.h"
#include "grid/xbrleditorhost.h"
#include "platform/codepage.h"
#include "platform/settingsstore.h"
#include "platform/sysutils.h"

namespace tarq {

namespace {

// The information icon of a message box.
constexpr unsigned kIconInformation = 0x40;

constexpr const char* kWholeValue = "cbWhole.checked";
constexpr const char* kDirValue = "gDir.ItemIndex";
constexpr const char* kColValue = "cbCol.Checked";
constexpr const char* kCaseValue = "cbCase.Checked";
constexpr const char* kValuesValue = "cbValues.Checked";

// Entries are stored as history0, history1 and so on, up to kHistoryCount - 1.
std::string HistoryValue(int index) { return "history" + std::to_string(index); }

// Booleans are stored as 1 and 0; a value that is no number leaves flag.
void ReadFlag(const TSettingsStore& store, const char* name, bool& flag) {
  std::string value;
  int number = 0;
  if (store.ReadValue(TFindFormModel::kRegistryKey, name, value) && TryStrToInt(value, number))
    flag = number != 0;
}

void WriteFlag(TSettingsStore& store, const char* name, bool flag) {
  store.WriteValue(TFindFormModel::kRegistryKey, name, flag ? "1" : "0");
}

IXBRLHighlightMark* HighlightMarkOf(TFastRangeBase* range) { return dynamic_cast<IXBRLHighlightMark*>(range); }

bool IsReportGrid(TFastGrid& grid) { return dynamic_cast<IXBRLGridHost*>(&grid) != nullptr; }

}  // namespace

void TFindFormModel::LoadOptions(const TSettingsStore& store) {
  ReadFlag(store, kWholeValue, Whole);
  std::string value;
  int number = 0;
  if (store.ReadValue(kRegistryKey, kDirValue, value) && TryStrToInt(value, number) &&
      (number == dirUp || number == dirDown))
    Direction = number;
  ReadFlag(store, kColValue, Col);
  ReadFlag(store, kCaseValue, Case);
  ReadFlag(store, kValuesValue, Values);
  History.clear();
  // Missing entries are skipped, so the history keeps the order of the stored indexes without
  // gaps.
  for (int i = 0; i < kHistoryCount; ++i)
    if (store.ReadValue(kRegistryKey, HistoryValue(i), value)) History.push_back(value);
}

void TFindFormModel::SaveOptions(TSettingsStore& store) const {
  WriteFlag(store, kWholeValue, Whole);
  store.WriteValue(kRegistryKey, kDirValue, std::to_string(Direction));
  WriteFlag(store, kColValue, Col);
  WriteFlag(store, kCaseValue, Case);
  WriteFlag(store, kValuesValue, Values);
  // At most kHistoryCount entries are written, from the front of History.
  const int count = std::min(static_cast<int>(History.size()), kHistoryCount);
  for (int i = 0; i < count; ++i) store.WriteValue(kRegistryKey, HistoryValue(i), History[static_cast<size_t>(i)]);
}

void TFindFormModel::SetAnyMode(bool any) { anyMode_ = any; }

// Trims the whole memo, cuts it at each separator, trims each piece and joins the pieces with
// newlines. With ";", " a; b " becomes "a\nb". An empty separator keeps the memo as one trimmed
// line.
void TFindFormModel::SplitLines(std::string_view separator) {
  const std::string whole = Trim(Memo);
  std::string lines;
  size_t from = 0;
  while (true) {
    const size_t at = separator.empty() ? std::string::npos : whole.find(separator, from);
    // The condition from > 0 still puts a newline before the second piece when the first piece was
    // empty.
    if (!lines.empty() || from > 0) lines += '\n';
    lines += Trim(std::string_view(whole).substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) break;
    from = at + separator.size();
  }
  Memo = lines;
}

std::vector<std::string> TFindFormModel::MemoLines() const {
  std::vector<std::string> lines;
  size_t from = 0;
  // Runs while from <= size, so "a\n" yields "a" and an empty line, and an empty memo yields one
  // empty line.
  while (from <= Memo.size()) {
    size_t at = Memo.find('\n', from);
    if (at == std::string::npos) at = Memo.size();
    std::string line = Memo.substr(from, at - from);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    from = at + 1;
  }
  return lines;
}

void TFindFormModel::SetText(std::string_view text) {
  text_ = std::string(text);
  // New text starts a fresh search, so the button returns from its find-again caption.
  FindButtonCaption = kFindCaption;
}

int TFindFormModel::Match(const std::string& cellText, const std::vector<std::string>& lines) const {
  // Yields the index of the first matching line, or -1.
  const auto prepare = [this](const std::string& text) { return Case ? text : AnsiUpperCase(Trim(text)); };
  const std::string cell = prepare(cellText);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (anyMode_ && Trim(lines[i]).empty()) continue;
    const std::string wanted = prepare(lines[i]);
    // An empty text occurs in no cell; only a whole-cell search finds it.
    const bool matches = Whole ? cell == wanted : !wanted.empty() && cell.find(wanted) != std::string::npos;
    if (matches) return static_cast<int>(i);
  }
  return -1;
}

// Returns true only when the search should stop on this cell. A highlighted match returns false so
// Find goes on to count every match.
bool TFindFormModel::Visit(int col, int row, const std::vector<std::string>& lines, bool highlight) {
  TFastGrid& grid = *Grid;
  TFastRange* range = grid.RangeAt(TPoint{col, row});
  if (!range) return false;
  if (Values && !range->ShowsValue()) return false;
  const int line = Match(range->GetText(), lines);
  if (line < 0) return false;
  grid.GoToRow(row);
  grid.SetSelection(range->Rect, true);
  FindButtonCaption = kFindAgainCaption;
  IXBRLHighlightMark* mark = HighlightMarkOf(range);
  if (!highlight || !mark || !IsReportGrid(grid)) {
    if (anyMode_) FoundLine = line;
    return true;
  }
  mark->SetHighlighted(true);
  ++HighlightCount;
  return false;
}

void TFindFormModel::PutTextInHistory() {
  if (text_.empty()) return;
  // Moves the text to the front and drops its earlier copies; SaveOptions limits how many are
  // kept.
  History.erase(std::remove(History.begin(), History.end(), text_), History.end());
  History.insert(History.begin(), text_);
}

TFindFormModel::TFindResult TFindFormModel::Find(bool highlight) {
  HighlightCount = 0;
  FoundLine = -1;
  PutTextInHistory();
  TFastGrid& grid = *Grid;
  const TRect selection = grid.GetSelectionRect();
  const int first = Col ? selection.Left : 1;
  const int last = Col ? selection.Right : grid.GetMaxCol();
  const std::vector<std::string> lines = anyMode_ ? MemoLines() : std::vector<std::string>{text_};
  const TPoint start{selection.Left, selection.Top};
  const auto visit = [&](int col, int row) {
    // The start cell is skipped, so a repeated Find moves past the current match.
    return !(col == start.X && row == start.Y) && Visit(col, row, lines, highlight);
  };

  if (Direction == dirDown) {
    // Without Col, the rest of the start row is searched first, from the selection's right edge.
    // With Col, the walk starts at the next row inside the selected columns.
    if (!Col)
      for (int col = selection.Right; col <= last; ++col)
        if (visit(col, selection.Top)) return frFound;
    for (int row = selection.Top + 1; row <= grid.GetMaxRow(); ++row)
      for (int col = first; col <= last; ++col)
        if (visit(col, row)) return frFound;
  } else {
    if (!Col)
      for (int col = selection.Left; col >= first; --col)
        if (visit(col, selection.Top)) return frFound;
    for (int row = selection.Top - 1; row >= 1; --row)
      for (int col = last; col >= first; --col)
        if (visit(col, row)) return frFound;
  }

  // The walk ended without stopping: in highlight mode this reports the number of marked ranges.
  if (highlight) {
    grid.Invalidate();
    ShowMessage(kHighlightedText + std::to_string(HighlightCount));
    return frHighlighted;
  }
  ShowMessage(kNoMoreText);
  return frNotFound;
}

void TFindFormModel::ClearHighlights() {
  TFastGrid& grid = *Grid;
  // Only report grids carry marks; any other grid is just repainted.
  if (IsReportGrid(grid)) {
    for (int row = 1; row <= grid.GetMaxRow(); ++row)
      for (int col = 1; col <= grid.GetMaxCol(); ++col)
        if (IXBRLHighlightMark* mark = HighlightMarkOf(grid.FindRange(TPoint{col, row}, false)))
          mark->SetHighlighted(false);
  }
  grid.Invalidate();
}

void TFindFormModel::ShowMessage(const std::string& text) {
  // Without a Message handler the text is not shown.
  if (Message) Message(text, kMessageCaption, kIconInformation);
}

}  // namespace tarq
