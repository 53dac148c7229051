#include "repgrid/clipboard.h"

#include <functional>
#include <vector>

#include "grid/cellhtml.h"
#include "grid/gridclipboard.h"
#include "platform/clipboard.h"
#include "platform/codepage.h"
#include "platform/sysutils.h"
#include "repgrid/repgrid.h"
#include "repgrid/reprange.h"
#include "runtime/messagehook.h"
#include "runtime/questionservice.h"

namespace tarq {

namespace {

constexpr const char* kCRLF = "\r\n";

bool IsCaptionValue(std::string_view value) {
  return value == "x" || value == "X" || value.starts_with(' ') || value.starts_with("\xC2\xA0");
}

TPasteToken RawToken(std::string_view text, size_t& pos) {
  if (pos >= text.size()) return {};
  const char c = text[pos];
  if (c == '\t') {
    ++pos;
    return {ptTab, {}};
  }
  if (c == '\r' || c == '\n') {
    ++pos;
    const char pair = c == '\r' ? '\n' : '\r';
    if (pos < text.size() && text[pos] == pair) ++pos;
    return {ptLineBreak, {}};
  }
  const size_t end = text.find_first_of("\t\r\n", pos);
  const size_t stop = end == std::string_view::npos ? text.size() : end;
  TPasteToken token{ptValue, std::string(text.substr(pos, stop - pos))};
  pos = stop;
  return token;
}

// A cell position; X is 0 for none.
bool IsCell(TPoint cell) { return cell.X != 0; }

// The cursor of a paste and how it moves over value cells and open-axis
// items.
class TPasteCursor {
 public:
  TPasteCursor(TXBRLRepGrid& grid, int startCol) : grid_(grid), startCol_(startCol) {}

  bool IsValueAt(int col, int row) {
    if (!grid_.IsColVisible(col)) return false;
    TXBRLRepRange* range = grid_.RangeAt(TPoint{col, row}, true);
    return range && range->IsValueCell();
  }
  // The next value cell to the right of (col, row), or none.
  TPoint Right(int col, int row) {
    for (int c = col + 1; c <= grid_.GetMaxCol(); ++c)
      if (IsValueAt(c, row)) return TPoint{c, row};
    return {};
  }
  // In the first visible row after row that has one, the first value cell
  // at or right of the paste's start column; or none.
  TPoint Down(int row) {
    for (int r = row + 1; r <= grid_.GetMaxRow(); ++r) {
      if (!grid_.IsRowVisible(r)) continue;
      for (int c = startCol_; c <= grid_.GetMaxCol(); ++c)
        if (IsValueAt(c, r)) return TPoint{c, r};
    }
    return {};
  }

  // Past the item of index (of its owner item in a nested list) to the next
  // cell in the axis' direction, adding an item after it when that cell is
  // not in it. next gives the cell after an index.
  TPoint StepOverItem(TXBRLAxis& axis, int index, const std::function<TPoint(int)>& next) {
    int item = index;
    if (axis.Level(index) >= 2) {
      if (const int owner = axis.OwnerItem(index)) item = owner;
    }
    if (axis.Level(item) == 0) return next(index);
    const TPoint cell = next(axis.ItemLast(item));
    if (IsCell(cell) && axis.IsSameItem(item, At(axis, cell), false)) return cell;
    axis.ExecuteItemCommand(item, TXBRLAxis::icAddAfter);
    return next(axis.ItemLast(item));
  }

  // The next cell of the same item kind as index in the axis' direction,
  // adding one item after index's when there is none; none when the added
  // item does not bring one either (the item cannot be added, or its cells
  // do not match), so that a paste never adds items without end.
  TPoint StepToMatch(TXBRLAxis& axis, int index, const std::function<TPoint(int)>& next) {
    const auto matches = [&](TPoint cell) {
      if (!IsCell(cell)) return false;
      const int at = At(axis, cell);
      if (!axis.IsSameItem(index, at, false)) return false;
      if (axis.IsColumns()) return true;
      return axis.RowZIndex(at) == axis.RowZIndex(index) || axis.DisplayPrefix(at) == axis.DisplayPrefix(index);
    };
    TPoint cell = next(index);
    if (matches(cell)) return cell;
    if (axis.ExecuteItemCommand(index, TXBRLAxis::icAddAfter) <= 0) return {};
    cell = next(index);
    return matches(cell) ? cell : TPoint{};
  }

 private:
  static int At(const TXBRLAxis& axis, TPoint cell) { return axis.IsColumns() ? cell.X : cell.Y; }

  TXBRLRepGrid& grid_;
  const int startCol_;
};

}  // namespace

TPasteToken NextPasteToken(std::string_view text, size_t& pos) {
  TPasteToken token = RawToken(text, pos);
  bool skipped = false;
  while (token.Kind == ptValue && IsCaptionValue(token.Value)) {
    skipped = true;
    token = RawToken(text, pos);
    while (token.Kind == ptTab) token = RawToken(text, pos);
  }
  if (skipped && token.Kind == ptLineBreak) token.Kind = ptCaptionLineBreak;
  return token;
}

void TXBRLRepGrid::ClipboardText(const TRect& rect, bool native, std::string& text) {
  text.clear();
  std::vector<bool> markedCols(static_cast<size_t>(GetMaxCol()) + 1);
  std::vector<bool> markedRows(static_cast<size_t>(GetMaxRow()) + 1);
  for (int row = rect.Top; row <= rect.Bottom; ++row)
    for (int col = rect.Left; col <= rect.Right; ++col)
      if (RangeAt(TPoint{col, row}, true)) {
        if (IsColVisible(col)) markedCols[static_cast<size_t>(col)] = true;
        if (IsRowVisible(row)) markedRows[static_cast<size_t>(row)] = true;
      }

  for (int row = rect.Top; row <= rect.Bottom; ++row) {
    // An empty line where a list begins or ends, so that a paste moves on
    // to the next item there.
    if (row > rect.Top && !RowAxis().IsSameItem(row - 1, row, false)) text += kCRLF;
    if (!markedRows[static_cast<size_t>(row)]) continue;
    for (int col = rect.Left; col <= rect.Right; ++col) {
      if (!IsColVisible(col)) continue;
      if (col > rect.Left && !ColAxis().IsSameItem(col - 1, col, false)) text += '\t';
      if (TXBRLRepRange* range = RangeAt(TPoint{col, row}, true)) {
        if (range->IsValueCell()) {
          const std::string value = native ? range->GetText() : range->GetDisplayText();
          text += Trim(value).empty() ? std::string("-") : StringReplaceAll(value, "\r\n", "\n");
        } else {
          text += ' ' + StringReplaceAll(range->GetDisplayText(), "\r\n", "\n ");
        }
      }
      if (col != rect.Right && markedCols[static_cast<size_t>(col)]) text += '\t';
    }
    if (row != rect.Bottom) text += kCRLF;
  }
}

void TXBRLRepGrid::RenderHtmlTables(const TRect& rect, TPoint repeatedCols, bool withRepeatedRows,
                                    TFastStyles* styles, int zoom, std::string& text) {
  text = GridHtmlTables(*this, rect, styles, zoom, repeatedCols, withRepeatedRows);
}

void TXBRLRepGrid::CopyToClipboard(const TRect& rect) {
  std::string native;
  std::string display;
  std::string tables;
  ClipboardText(rect, true, native);
  ClipboardText(rect, false, display);
  RenderHtmlTables(rect, TPoint{0, -1}, true, nullptr, 100, tables);
  std::string nativeBytes = Utf8ToCp1251(native);
  nativeBytes += '\0';
  Clipboard().SetFormats({{kMimeXBRLGrid, nativeBytes}, {kMimeText, display}, {kMimeHtml, ClipboardHtmlDocument(tables)}});
}

// With the cursor lost nothing is selected on screen: the keys that copy,
// paste or clear the selection find no cells.
void TXBRLRepGrid::CopySelection() {
  if (!CursorLost()) CopyToClipboard(GetSelectionRect());
}

bool TXBRLRepGrid::CanPaste() {
  if (ReadOnly || CursorLost()) return false;
  IClipboard& clipboard = Clipboard();
  return clipboard.HasFormat(kMimeXBRLGrid) || clipboard.HasFormat(kMimeText);
}

void TXBRLRepGrid::PasteFromClipboard(const TRect& rect) {
  if (!CanPaste()) return;
  IClipboard& clipboard = Clipboard();
  std::string native = clipboard.GetFormat(kMimeXBRLGrid);
  if (const size_t end = native.find('\0'); end != std::string::npos) native.resize(end);
  if (!native.empty()) {
    PasteText(Cp1251ToUtf8(native), TPoint{rect.Left, rect.Top}, pmNative);
    return;
  }
  // Plain text stays Unicode: what a cell cannot hold its own check refuses.
  const std::string text = clipboard.GetFormat(kMimeText);
  if (!text.empty()) PasteText(text, TPoint{rect.Left, rect.Top}, pmText);
}

void TXBRLRepGrid::PasteSelection() { PasteFromClipboard(GetSelectionRect()); }

void TXBRLRepGrid::PasteText(const std::string& text, TPoint start, TPasteMode mode) {
  const bool undoable = Utf8Length(text) <= kMaxUndoablePaste;
  if (!undoable && MessageHook(nullptr, "Из-за большого объема данных операция не может быть отменена CTRL/Z. Продолжить?",
                               "Предупреждение", kMbOkCancel | kMbIconQuestion) != kIdOk)
    return;

  BeginUpdate();
  if (undoable) {
    BeginUndoGroup();
  } else {
    // The records before the paste would be taken back over rows the paste
    // has moved or added: they go, as after a load of facts.
    ClearUndoLog();
    SuspendUndo();
  }
  const auto finish = [&] {
    BulkChange = false;
    if (undoable) EndUndoGroup();
    // The open axes' values are worked out once for the whole grid after a
    // bulk change. After a paste that is not logged neither is this, and
    // the notice comes while logging is still off: the owner counts the
    // change among those undo cannot take back.
    taxisProps.Recalculate(*this, 1, 1, 0, 0);
    DoDataChange(nullptr);
    if (!undoable) ResumeUndo();
    EndUpdate();
  };
  try {
    TLoadingGuard loading(*this);
    BulkChange = true;
    TPasteCursor moves(*this, start.X);
    const auto down = [&](int row) { return moves.Down(row); };
    TPoint cursor = moves.Down(start.Y - 1);
    const auto right = [&](int col) { return moves.Right(col, cursor.Y); };
    int emptyLines = 0;
    int lineChanges = 0;
    bool first = true;
    TPasteTokenKind previous = ptEnd;  // ptEnd: no token yet
    TPasteTokenKind beforePrevious = ptEnd;
    size_t pos = 0;
    for (TPasteToken token = NextPasteToken(text, pos); token.Kind != ptEnd && IsCell(cursor);
         token = NextPasteToken(text, pos)) {
      if (token.Kind == ptTab && (previous == ptLineBreak || previous == ptCaptionLineBreak)) continue;
      if (token.Kind == ptLineBreak) {
        ++emptyLines;
        ++lineChanges;
      } else if (token.Kind == ptCaptionLineBreak) {
        ++lineChanges;
      } else if (token.Kind == ptValue) {
        if (emptyLines > 1 && !first) {
          TXBRLAxis& rows = RowAxis();
          const int level = rows.Level(cursor.Y);
          if (level <= 1 && rows.ItemLast(cursor.Y) == rows.ItemFirst(cursor.Y))
            cursor = moves.Down(cursor.Y);
          else
            cursor = moves.StepOverItem(rows, cursor.Y, down);
        } else if (lineChanges > 0 && emptyLines < 2 && !first) {
          if (RowAxis().Level(cursor.Y) == 0)
            cursor = moves.Down(cursor.Y);
          else
            cursor = moves.StepToMatch(RowAxis(), cursor.Y, down);
        }
        if (!IsCell(cursor)) break;
        first = false;
        emptyLines = 0;
        lineChanges = 0;
        if (previous == ptTab && beforePrevious == ptEnd) {
          cursor = moves.StepOverItem(ColAxis(), cursor.X, right);
        } else if (previous == ptTab) {
          const TPoint next = ColAxis().Level(cursor.X) == 0 ? moves.Right(cursor.X, cursor.Y)
                                                             : moves.StepToMatch(ColAxis(), cursor.X, right);
          if (!IsCell(next)) {
            if (ColAxis().Level(cursor.X) > 0) break;
            continue;  // no cell for it: the token is dropped
          }
          cursor = next;
        }
        if (!IsCell(cursor)) break;
        std::string result;
        RangeAt(cursor, true)->PasteValue(token.Value, mode, result);
      }
      beforePrevious = previous;
      previous = token.Kind;
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

void TXBRLRepGrid::ClearValues(const TRect& rect) {
  BeginUndoGroup();
  BulkChange = true;
  try {
    for (int row = rect.Top; row <= rect.Bottom; ++row)
      for (int col = rect.Left; col <= rect.Right; ++col) {
        TXBRLRepRange* range = RangeAt(TPoint{col, row}, true);
        if (range && range->IsValueCell()) range->Clear();
      }
  } catch (...) {
    BulkChange = false;
    EndUndoGroup();
    throw;
  }
  BulkChange = false;
  EndUndoGroup();
  DoDataChange(nullptr);
}

void TXBRLRepGrid::ClearSelectionValues() {
  if (!CursorLost()) ClearValues(GetSelectionRect());
}

}  // namespace tarq
