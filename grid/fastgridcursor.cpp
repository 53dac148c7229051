// The grid control: the cursor, the selection, and the mouse and keys that
// move them. Mouse coordinates arrive in window pixels and are divided by
// the zoom first.
#include <algorithm>
#include <array>

#include "grid/cellrect.h"
#include "grid/fastgrid.h"
#include "grid/range.h"
#include "platform/sysutils.h"
#include "platform/codepage.h"

namespace tarq {

namespace {

// The timer that extends a selection while the mouse is outside the cells.
constexpr int kSelectTimer = 1;
constexpr int kSelectTimerPeriod = 50;
// Rows a sideways search for an editable cell looks up and down.
constexpr int kSideSearchRows = 10;

}  // namespace

// ---- Cursor ---------------------------------------------------------------------

void TFastGrid::SetCursorCell(TPoint cell) {
  const TRect bounds{1, 1, GetMaxCol(), GetMaxRow()};
  if (bounds.Right < 1 || bounds.Bottom < 1) return;
  TPoint target = ClampPoint(cell, bounds);
  // Past hidden rows and columns, in the direction of the move.
  if (target.Y > cursor_.Y)
    while (target.Y < bounds.Bottom && !IsRowVisible(target.Y)) ++target.Y;
  if (target.Y < cursor_.Y)
    while (target.Y > 1 && !IsRowVisible(target.Y)) --target.Y;
  if (target.X > cursor_.X)
    while (target.X < bounds.Right && !IsColVisible(target.X)) ++target.X;
  if (target.X < cursor_.X)
    while (target.X > 1 && !IsColVisible(target.X)) --target.X;
  if (!IsRowVisible(target.Y) || !IsColVisible(target.X)) return;
  if (target == cursor_) return;
  HideEditor();
  TRect from;
  TRect to;
  GetMergedRect(cursor_, from);
  GetMergedRect(target, to);
  if (to == from) {
    // A move inside the range the cursor is in leaves it.
    if (target.X > cursor_.X) target.X = to.Right + 1;
    if (target.X < cursor_.X) target.X = to.Left - 1;
    if (target.Y > cursor_.Y) target.Y = to.Bottom + 1;
    if (target.Y < cursor_.Y) target.Y = to.Top - 1;
    target = ClampPoint(target, bounds);
    if (target == cursor_) return;
  }
  target = FindEditableCell(target, cursor_);
  GetMergedRect(target, to);
  if (to == from) return;
  FlushUntakenInput();
  MoveCursorTo(target);
}

void TFastGrid::PlaceCursor(TPoint cell) {
  const TRect bounds{1, 1, GetMaxCol(), GetMaxRow()};
  if (cell.X < 1 || cell.Y < 1 || cell.X > bounds.Right || cell.Y > bounds.Bottom) return;
  if (!IsRowVisible(cell.Y) || !IsColVisible(cell.X)) return;
  if (cell == cursor_ && !cursorLost_) return;
  HideEditor();
  // An entry no cell takes, typed on the cursor's cell, goes on on that cell
  // wherever it now stands (a click ends it before it places the cursor);
  // one typed while the cursor was lost ends here.
  if (UntakenOnCursor())
    untakenAt_ = cell;
  else
    FlushUntakenInput();
  MoveCursorTo(cell);
}

void TFastGrid::MoveCursorTo(TPoint target) {
  TRect to;
  GetMergedRect(target, to);
  cursorLost_ = false;
  InvalidateCursorFrame();
  cursor_ = target;
  // A selection the keys extend starts from where the cursor is.
  anchor_ = corner_ = cursor_;
  InvalidateCursorFrame();
  ScrollIntoView(to);
  SelectionChanged(selection_, cursor_);
}

void TFastGrid::InvalidateCursorFrame() {
  if (!viewport_) return;
  // The outline of the frame reaches 3 pixels beyond its cells.
  const TPixelRect frame = view_.RangeRectToClient(GetCursorFrame());
  InvalidateArea(TPixelRect{frame.Left - 3, frame.Top - 3, frame.Right + 3, frame.Bottom + 3}, false);
}

void TFastGrid::LoseCursor() {
  HideEditor();
  // An entry typed on the cell that went is one entry of the user's: it
  // goes on, to be said whole as it ends, by the name its cell had when it
  // began, not in two pieces.
  if (!UntakenOnCursor()) FlushUntakenInput();
  if (cursorLost_) return;
  cursorLost_ = true;
  // The frame and the selection go from the screen, and the commands find
  // no cell.
  Invalidate();
  SelectionChanged(kNoCells, cursor_);
}

void TFastGrid::FindCursorAgain() {
  cursorLost_ = false;
  selection_ = GetCursorFrame();
  anchor_ = corner_ = cursor_;
  Invalidate();
  SelectionChanged(selection_, cursor_);
}

void TFastGrid::FlushUntakenInput() {
  if (untaken_.empty()) return;
  const std::string typed = U32ToUtf8(untaken_);
  untaken_.clear();
  const std::string name = std::move(untakenName_);
  untakenName_.clear();
  if (OnInputNotTaken && !destroying_) OnInputNotTaken(*this, untakenAt_, name, typed);
}

void TFastGrid::BeginUntakenInput(char32_t ch, TPoint at) {
  untaken_ = ch;
  untakenAt_ = at;
  untakenName_ = OnNameCell && !destroying_ ? OnNameCell(*this, at) : std::string();
}

bool TFastGrid::UntakenInputKey(uint16_t key, TShiftState /*shift*/) {
  if (!cursorLost_ && untaken_.empty()) return false;
  switch (key) {
    case VK_RETURN:
      // The entry ends where no cell takes it: said. With the cursor lost
      // the next keys find no cell either, rather than the one below a row
      // that went; on a read-only grid the cursor moves on as on any grid.
      FlushUntakenInput();
      return cursorLost_;
    case VK_ESCAPE:
      untaken_.clear();
      return true;
    case VK_BACK:
      if (!untaken_.empty()) {
        untaken_.pop_back();
        return true;
      }
      return cursorLost_;
    case VK_DELETE:
      return cursorLost_;
    case VK_TAB: case VK_PRIOR: case VK_NEXT: case VK_HOME: case VK_END:
    case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN:
      // The user moves: the cursor comes back where it stood and moves on.
      FlushUntakenInput();
      if (cursorLost_) FindCursorAgain();
      return false;
    default:
      return false;
  }
}

void TFastGrid::GoToCell(int row, int col) { SetCursorCell(TPoint{col, row}); }

void TFastGrid::GoToRow(int row) { GoToCell(row, cursor_.X); }

TPoint TFastGrid::FindEditableCell(TPoint target, TPoint current) {
  if (TakesInput(target)) return target;
  const int maxCol = GetMaxCol();
  const int maxRow = GetMaxRow();
  const auto editable = [this](int col, int row) { return TakesInput(TPoint{col, row}); };
  if (current.Y < target.Y) {
    for (int row = target.Y; row <= maxRow; ++row) {
      for (int col = target.X; col <= maxCol; ++col)
        if (editable(col, row)) return TPoint{col, row};
      for (int col = target.X - 1; col >= 1; --col)
        if (editable(col, row)) return TPoint{col, row};
    }
  } else if (target.Y < current.Y && target.Y >= 1) {
    for (int row = target.Y; row >= 1; --row) {
      for (int col = target.X; col >= 1; --col)
        if (editable(col, row)) return TPoint{col, row};
      for (int col = target.X + 1; col <= maxCol; ++col)
        if (editable(col, row)) return TPoint{col, row};
    }
  }
  if (current.X < target.X) {
    for (int col = target.X; col <= maxCol; ++col) {
      for (int row = target.Y; row <= std::min(maxRow, target.Y + kSideSearchRows); ++row)
        if (editable(col, row)) return TPoint{col, row};
      for (int row = target.Y - 1; row >= std::max(1, target.Y - kSideSearchRows); --row)
        if (editable(col, row)) return TPoint{col, row};
    }
    return current;
  }
  if (current.X == target.X) return target;
  for (int col = target.X; col >= 1; --col) {
    for (int row = target.Y; row >= std::max(1, target.Y - kSideSearchRows); --row)
      if (editable(col, row)) return TPoint{col, row};
    for (int row = target.Y + 1; row <= std::min(maxRow, target.Y + kSideSearchRows); ++row)
      if (editable(col, row)) return TPoint{col, row};
  }
  return current;
}

void TFastGrid::MoveCursor(int code) {
  const TPoint at = cursor_;
  switch (code) {
    case 1: GoToCell(at.Y - 1, at.X); break;
    case 2: GoToCell(at.Y + 1, at.X); break;
    case 3: GoToCell(at.Y, at.X - 1); break;
    case 4: GoToCell(at.Y, at.X + 1); break;
    case 5:
      for (int col = 1; col <= at.X; ++col)
        if (TakesInput(TPoint{col, at.Y})) return SetCursorCell(TPoint{col, at.Y});
      break;
    case 6:
      for (int col = GetMaxCol(); col >= at.X; --col)
        if (TakesInput(TPoint{col, at.Y})) return SetCursorCell(TPoint{col, at.Y});
      break;
    case 7: {
      const int first = view_.FirstScrollRow();
      if (first <= 1) return MoveCursor(9);
      ScrollToLastRow(first - 1);
      if (view_.LastScrollRow() <= first) return GoToCell(view_.FirstScrollRow(), at.X);
      SetTopRow(1);
      return MoveCursor(9);
    }
    case 8: {
      const int last = view_.LastScrollRow();
      if (last >= GetMaxRow()) return MoveCursor(10);
      SetTopRow(last + 1);
      if (view_.FirstScrollRow() <= last) return GoToCell(view_.LastScrollRow(), at.X);
      ScrollToLastRow(GetMaxRow());
      return MoveCursor(10);
    }
    case 9:
      for (int row = 1; row <= at.Y; ++row)
        if (TakesInput(TPoint{at.X, row})) return SetCursorCell(TPoint{at.X, row});
      break;
    case 10:
      for (int row = GetMaxRow(); row >= at.Y; --row)
        if (TakesInput(TPoint{at.X, row})) return SetCursorCell(TPoint{at.X, row});
      break;
    case 11:
      MoveCursor(4);
      if (cursor_ == at) MoveCursor(2);
      if (cursor_.Y > at.Y) MoveCursor(5);
      break;
    case 12:
      MoveCursor(3);
      if (cursor_ == at) MoveCursor(1);
      if (cursor_.Y < at.Y) MoveCursor(6);
      break;
    default: break;
  }
}

void TFastGrid::ScrollIntoView(const TRect& rect) {
  if (!viewport_) return;
  if (!view_.IsCellInView(rect)) {
    if (rect.Left < view_.FirstScrollCol()) ScrollToCol(rect.Left);
    if (rect.Top < view_.FirstScrollRow()) SetTopRow(rect.Top);
    if (view_.LastScrollCol() < rect.Left) ScrollToLastCol(rect.Left);
    if (view_.LastScrollRow() < rect.Top) ScrollToLastRow(rect.Top);
  }
  SetSelection(rect, false);
}

TPoint TFastGrid::MouseToCell(int x, int y) const {
  return PointToCell(TPoint{MulDiv(x, 100, zoom_), MulDiv(y, 100, zoom_)});
}

TPoint TFastGrid::PointToCell(TPoint point) const { return view_.CellAt(point); }

TRect TFastGrid::ClientRectToCells(const TPixelRect& rect) const {
  const TPoint topLeft = PointToCell(TPoint{rect.Left, rect.Top});
  const TPoint bottomRight = PointToCell(TPoint{rect.Right, rect.Bottom});
  return TRect{topLeft.X, topLeft.Y, bottomRight.X, bottomRight.Y};
}

TPixelRect TFastGrid::CellClientRect(TPoint cell, int flags) {
  return CellRectToClient(TRect{cell.X, cell.Y, cell.X, cell.Y}, flags);
}

TPixelRect TFastGrid::CellRectToClient(const TRect& cells, int flags) {
  TPixelRect rect = view_.RangeRectToClient(cells);
  if (flags & 1) rect.Left = 0;
  if (flags & 4) rect.Right = view_.ClientWidth;
  if (flags & 2) rect.Top = 0;
  if (flags & 8) rect.Bottom = view_.ClientHeight;
  return rect;
}

// ---- Selection ------------------------------------------------------------------

void TFastGrid::SetSelection(const TRect& rect, bool exact) {
  const TRect bounds{1, 1, GetMaxCol(), GetMaxRow()};
  const TRect normal = NormalizeRect(rect);
  const TPoint topLeft = ClampPoint(TPoint{normal.Left, normal.Top}, bounds);
  const TPoint bottomRight = ClampPoint(TPoint{normal.Right, normal.Bottom}, bounds);
  TRect next{topLeft.X, topLeft.Y, bottomRight.X, bottomRight.Y};
  const bool wholeCols = next.Left == 1 && next.Right == bounds.Right;
  const bool wholeRows = next.Top == 1 && next.Bottom == bounds.Bottom;
  if (!wholeCols && !wholeRows && !exact) next = ExpandToRanges(next);
  // The selection holds the cursor: a selection set elsewhere takes the
  // cursor to its corner, so that the frame and the keys stay on one cell.
  const bool holdsCursor = PointInRect(cursor_, next);
  if (!holdsCursor || cursorLost_) {
    // An editor stays over the cell it edits.
    if (!holdsCursor) HideEditor();
    FlushUntakenInput();
    const bool wasLost = cursorLost_;
    cursorLost_ = false;
    InvalidateCursorFrame();
    if (!holdsCursor) {
      cursor_ = anchor_ = TPoint{next.Left, next.Top};
      corner_ = TPoint{next.Right, next.Bottom};
    }
    InvalidateCursorFrame();
    if (wasLost) Invalidate();
  }
  if (next == selection_) return;
  const TRect old = selection_;
  selection_ = next;
  if (CanRepaint()) {
    // The outline takes a band from 3 pixels outside to 2 inside each edge.
    const auto bands = [this](const TRect& cells) {
      const TPixelRect r = view_.RangeRectToClient(cells);
      return std::array<TPixelRect, 4>{TPixelRect{r.Left - 3, r.Top - 3, r.Left + 2, r.Bottom + 3},
                                       TPixelRect{r.Left - 3, r.Top - 3, r.Right + 3, r.Top + 2},
                                       TPixelRect{r.Right - 2, r.Top - 3, r.Right + 3, r.Bottom + 3},
                                       TPixelRect{r.Left - 3, r.Bottom - 2, r.Right + 3, r.Bottom + 3}};
    };
    const auto oldBands = bands(old);
    const auto newBands = bands(next);
    TPixelRectParts parts;
    for (size_t i = 0; i < oldBands.size(); ++i) {
      RectDifference(oldBands[i], newBands[i], parts);
      for (const TPixelRect& part : parts) InvalidateArea(part, false);
    }
    RectDifference(view_.RangeRectToClient(old), view_.RangeRectToClient(next), parts);
    for (const TPixelRect& part : parts) InvalidateArea(part, false);
  }
  SelectionChanged(selection_, cursor_);
}

void TFastGrid::ExtendSelection(int dx, int dy) {
  if (dx == 0 && dy == 0) return;
  const int maxRow = GetMaxRow();
  const auto hidden = [&](int row) { return row >= 1 && row <= maxRow && !IsRowVisible(row); };
  if (dy > 0)
    while (corner_.Y + dy < maxRow && hidden(corner_.Y + dy)) ++dy;
  if (dy < 0)
    while (corner_.Y + dy > 1 && hidden(corner_.Y + dy)) --dy;
  corner_ = ClampPoint(TPoint{corner_.X + dx, corner_.Y + dy}, TRect{1, 1, GetMaxCol(), maxRow});
  TRect merged;
  GetMergedRect(corner_, merged);
  if (dx < 0) corner_.X = merged.Left;
  if (dx > 0) corner_.X = merged.Right;
  if (dy < 0) corner_.Y = merged.Top;
  if (dy > 0) corner_.Y = merged.Bottom;
  if (corner_.X >= view_.LastScrollCol()) ScrollToLastCol(corner_.X);
  if (corner_.Y >= view_.LastScrollRow()) ScrollToLastRow(corner_.Y);
  if (corner_.X < view_.FirstScrollCol()) ScrollToCol(corner_.X);
  if (corner_.Y < view_.FirstScrollRow()) SetTopRow(corner_.Y);
  SetSelection(TRect{anchor_.X, anchor_.Y, corner_.X, corner_.Y}, false);
}

// ---- Input ----------------------------------------------------------------------

void TFastGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  x = MulDiv(x, 100, zoom_);
  y = MulDiv(y, 100, zoom_);
  if (button == mbLeft && resizeMode_ != 0) {
    resizedCell_ = view_.CellAt(TPoint{x - 2, y - 2});
    lastPoint_ = TPoint{x, y};
    InvalidateGuide(resizeMode_ == 1 ? x : y, 2);
  } else if (button == mbLeft) {
    const TPoint cell = view_.CellAt(TPoint{x, y});
    // A click ends an entry no cell took, and a lost cursor on the cell
    // clicked.
    FlushUntakenInput();
    if (cursorLost_ && cell.X >= 1 && cell.Y >= 1) PlaceCursor(cell);
    TRect merged;
    GetMergedRect(cell, merged);
    if (TFastRange* range = RangeAt(TPoint{merged.Left, merged.Top})) {
      const TPixelRect client = view_.RangeRectToClient(merged);
      bool handled = false;
      range->MouseDown(x - client.Left, y - client.Top, handled, shift);
      if (handled) return;
    }
    if (shift & ssShift) {
      SetSelection(TRect{anchor_.X, anchor_.Y, cell.X, cell.Y}, false);
    } else if (swallowClick_) {
      swallowClick_ = false;
    } else {
      if (viewport_) viewport_->SetFocus();
      selecting_ = true;
      // The cursor goes to the cell clicked itself, editable or not: the
      // cell framed is the cell the keys edit. One that takes no input
      // (a caption, any cell of a read-only page) takes none of the keys.
      // (Placed first: the cursor's move starts the selection at it.)
      if (cell.X == 0 && cell.Y == 0) {
        PlaceCursor(TPoint{view_.FirstScrollCol(), view_.FirstScrollRow()});
        anchor_ = TPoint{1, 1};
        corner_ = TPoint{GetMaxCol(), GetMaxRow()};
        selecting_ = false;
      } else if (cell.Y == 0) {
        PlaceCursor(TPoint{cell.X, view_.FirstScrollRow()});
        anchor_ = TPoint{cell.X, 1};
        corner_ = TPoint{cell.X, GetMaxRow()};
        colHeaderDrag_ = true;
      } else if (cell.X == 0) {
        PlaceCursor(TPoint{view_.FirstScrollCol(), cell.Y});
        anchor_ = TPoint{1, cell.Y};
        corner_ = TPoint{GetMaxCol(), cell.Y};
        rowHeaderDrag_ = true;
      } else {
        PlaceCursor(cell);
        anchor_ = corner_ = cell;
      }
      SetSelection(TRect{anchor_.X, anchor_.Y, corner_.X, corner_.Y}, false);
      if (viewport_) viewport_->StartTimer(kSelectTimer, kSelectTimerPeriod);
    }
  }
  if (OnMouseDown) OnMouseDown(*this, button, shift, x, y);
}

TPixelRect TFastGrid::DataArea() const {
  return TPixelRect{rowHeaderDrag_ ? 0 : view_.LeadWidth, colHeaderDrag_ ? 0 : view_.LeadHeight, view_.ClientWidth,
                    view_.ClientHeight};
}

void TFastGrid::MouseMove(TShiftState shift, int x, int y) {
  x = MulDiv(x, 100, zoom_);
  y = MulDiv(y, 100, zoom_);
  const TPixelRect area = DataArea();
  if (selecting_) {
    if (x >= area.Left && x < area.Right && y >= area.Top && y < area.Bottom) {
      TPoint cell = view_.CellAt(TPoint{x, y});
      if (colHeaderDrag_) cell.Y = GetMaxRow();
      if (rowHeaderDrag_) cell.X = GetMaxCol();
      if (cell.X >= 1 && cell.Y >= 1) {
        corner_ = cell;
        SetSelection(TRect{anchor_.X, anchor_.Y, corner_.X, corner_.Y}, false);
      }
    }
  } else if (resizedCell_.X == -1) {
    // A border within 2 pixels of the pointer in a header strip; with whole
    // rows selected only the boundaries shown for them.
    resizeMode_ = 0;
    const int lead = view_.LeadWidth;
    const int top = view_.LeadHeight;
    if (y < top && x > lead + 1) {
      const TPoint left = view_.CellAt(TPoint{x - 2, y + top});
      if (left != view_.CellAt(TPoint{x + 2, y + top}) && (!colBreaks_ || colBreaks_->IndexOf(left.X) >= 0))
        resizeMode_ = 1;
    } else if (x < lead && y > top + 1) {
      if (view_.CellAt(TPoint{x + lead, y - 2}) != view_.CellAt(TPoint{x + lead, y + 2})) resizeMode_ = 2;
    }
  } else {
    InvalidateGuide(resizeMode_ == 1 ? lastPoint_.X : lastPoint_.Y, 2);
    lastPoint_ = TPoint{x, y};
    InvalidateGuide(resizeMode_ == 1 ? x : y, 2);
    // The size hint's number follows.
    const TPixelRect cell = GuideCell();
    InvalidateArea(TPixelRect{cell.Left + 10, cell.Top + 10, cell.Left + 85, cell.Top + 30}, false);
  }
  if (OnMouseMove) OnMouseMove(*this, shift, x, y);
}

void TFastGrid::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  x = MulDiv(x, 100, zoom_);
  y = MulDiv(y, 100, zoom_);
  if (button != mbRight) {
    selecting_ = colHeaderDrag_ = rowHeaderDrag_ = false;
    if (resizedCell_.X != -1) {
      // The guide, its line at the start edge and its size hint go.
      Invalidate();
      if (resizeMode_ == 1) EndColResize(x);
      if (resizeMode_ == 2) EndRowResize(y);
    }
    resizeMode_ = 0;
    resizedCell_ = TPoint{-1, -1};
  }
  if (OnMouseUp) OnMouseUp(*this, button, shift, x, y);
}

void TFastGrid::TimerTick(int id) {
  if (id != kSelectTimer || !selecting_ || !viewport_) return;
  const TPoint at = viewport_->CursorPos();
  const int x = MulDiv(at.X, 100, zoom_);
  const int y = MulDiv(at.Y, 100, zoom_);
  const TPixelRect area{view_.LeadWidth, view_.LeadHeight, view_.ClientWidth, view_.ClientHeight};
  int dx = x >= area.Right ? 1 : x < area.Left ? -1 : 0;
  int dy = y >= area.Bottom ? 1 : y < area.Top ? -1 : 0;
  if (rowHeaderDrag_) dx = 0;
  if (colHeaderDrag_) dy = 0;
  ExtendSelection(dx, dy);
}

void TFastGrid::DblClick() {
  if (ShowEditor(cursor_.X, cursor_.Y)) {
    swallowClick_ = true;
    selecting_ = false;
    editor_->Activate();
  }
  if (OnDblClick) OnDblClick(*this);
}

void TFastGrid::KeyDown(uint16_t& key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(*this, key, shift);
  if (key == 0) return;
  if (UntakenInputKey(key, shift)) {
    key = 0;
    return;
  }
  const bool withShift = shift & ssShift;
  const bool withCtrl = shift & ssCtrl;
  bool handled = true;
  switch (key) {
    case VK_TAB: MoveCursor(withShift ? 12 : 11); break;
    case VK_RETURN:
      if (withShift) return;
      HideEditor();
      MoveCursor(2);
      key = 0;
      break;
    case VK_ESCAPE: HideEditor(); break;
    case VK_PRIOR:
      withShift ? ExtendSelection(0, -10) : MoveCursor(7);
      break;
    case VK_NEXT:
      withShift ? ExtendSelection(0, 10) : MoveCursor(8);
      break;
    case VK_HOME:
      if (!withShift) MoveCursor(withCtrl ? 9 : 5);
      else if (withCtrl) ExtendSelection(0, 1 - corner_.Y);
      else ExtendSelection(1 - corner_.X, 0);
      break;
    case VK_END:
      if (!withShift) MoveCursor(withCtrl ? 10 : 6);
      else if (withCtrl) ExtendSelection(0, GetMaxRow() - corner_.Y);
      else ExtendSelection(GetMaxCol() - corner_.X, 0);
      break;
    case VK_LEFT: withShift ? ExtendSelection(-1, 0) : MoveCursor(3); break;
    case VK_UP: withShift ? ExtendSelection(0, -1) : MoveCursor(1); break;
    case VK_RIGHT: withShift ? ExtendSelection(1, 0) : MoveCursor(4); break;
    case VK_DOWN: withShift ? ExtendSelection(0, 1) : MoveCursor(2); break;
    case VK_DELETE:
      if (withShift) return;
      if (!ReadOnly) ClearContent(selection_);
      key = 0;
      break;
    default: handled = false; break;
  }
  if (handled && !withShift) anchor_ = corner_ = cursor_;
}

void TFastGrid::KeyPress(char32_t ch) {
  if (OnKeyPress) OnKeyPress(*this, ch);
  // An entry no cell takes goes on as an editor would have taken it:
  // opened by the first key, every printable key after it.
  if (!untaken_.empty()) {
    if (ch >= U' ' && ch != U'\x7f') untaken_ += ch;
    return;
  }
  if (!OpensEditor(ch)) return;
  if (cursorLost_) {
    BeginUntakenInput(ch, TPoint{0, 0});
    return;
  }
  if (IFastInplaceEditor* editor = ShowEditor(cursor_.X, cursor_.Y)) {
    editor->StartTyping(ch);
    return;
  }
  // A cell that takes the keys but for the grid being read-only: what is
  // typed there is refused, and said.
  if (ReadOnly && TakesInput(cursor_)) BeginUntakenInput(ch, cursor_);
}

}  // namespace tarq
