// The grid control: scrolling, its scroll bars, and the input its window
// passes on.
#include <algorithm>
#include <cstdlib>

#include "grid/fastgrid.h"

namespace tarq {

namespace {

bool HasBar(TScrollStyle style, TScrollBarKind bar) {
  return style == ssBoth || (bar == sbHorizontal ? style == ssHorizontal : style == ssVertical);
}

}  // namespace

// ---- Scrolling ------------------------------------------------------------------

namespace {

// The first number from target on, up to last, that visible holds (last
// when none does); or, backward, the last from target (at most last) down
// to 1 (0 when none).
template <class TVisible>
int NearestVisible(int target, bool backward, int last, TVisible visible) {
  int n = target;
  if (backward) {
    n = std::min(n, last);
    while (n >= 1 && !visible(n)) --n;
    return std::max(n, 0);
  }
  n = std::max(n, 1);
  while (n < last && !visible(n)) ++n;
  return n;
}

}  // namespace

int TFastGrid::NearestVisibleCol(int target, bool backward) {
  return NearestVisible(target, backward, GetMaxCol(), [this](int col) { return IsColVisible(col); });
}

int TFastGrid::NearestVisibleRow(int target, bool backward) {
  return NearestVisible(target, backward, GetMaxRow(), [this](int row) { return IsRowVisible(row); });
}

void TFastGrid::ScrollToCol(int col) {
  view_.ScrollToCol(NearestVisibleCol(col, col < view_.FirstScrollCol()));
  SyncScrollBars();
  Invalidate();
}

void TFastGrid::SetTopRow(int row) {
  view_.ScrollToRow(NearestVisibleRow(row, row < view_.FirstScrollRow()));
  SyncScrollBars();
  Invalidate();
}

void TFastGrid::ScrollToLastCol(int col) {
  view_.ScrollToLastCol(NearestVisibleCol(col, col < view_.LastScrollCol()));
  SyncScrollBars();
  Invalidate();
}

void TFastGrid::ScrollToLastRow(int row) {
  view_.ScrollToLastRow(NearestVisibleRow(row, row < view_.LastScrollRow()));
  SyncScrollBars();
  Invalidate();
}

void TFastGrid::SyncScrollBars() {
  if (viewport_) SetScrollPositions(view_.GetScrollPos());
  if (OnScroll) OnScroll(*this);
}

TPoint TFastGrid::GetScrollPosition() const {
  TPoint position = view_.GetScrollPos();
  if (viewport_ && HasBar(scrollBars_, sbHorizontal))
    position.X = viewport_->GetScrollTrackPosition(sbHorizontal);
  if (viewport_ && HasBar(scrollBars_, sbVertical))
    position.Y = viewport_->GetScrollTrackPosition(sbVertical);
  return position;
}

void TFastGrid::SetScrollPositions(TPoint position) {
  if (!viewport_) return;
  if (HasBar(scrollBars_, sbHorizontal)) viewport_->SetScrollPosition(sbHorizontal, position.X);
  if (HasBar(scrollBars_, sbVertical)) viewport_->SetScrollPosition(sbVertical, position.Y);
}

void TFastGrid::SetScrollRanges(const TRect& ranges) {
  if (!viewport_) return;
  if (HasBar(scrollBars_, sbHorizontal)) viewport_->SetScrollRange(sbHorizontal, ranges.Left, ranges.Right);
  if (HasBar(scrollBars_, sbVertical)) viewport_->SetScrollRange(sbVertical, ranges.Top, ranges.Bottom);
}

void TFastGrid::UpdateScrollRanges() {
  if (!viewport_ || scrollBars_ == ssNone || printing_) return;
  // The view is scrolled to its end and back to learn where the end is;
  // that is no change anyone is told about.
  auto onChange = std::move(view_.OnChange);
  view_.OnChange = nullptr;
  const TPoint position = view_.GetScrollPos();
  view_.ScrollToLastRow(GetMaxRow());
  view_.ScrollToLastCol(GetMaxCol());
  const TPoint end = view_.GetScrollPos();
  view_.ScrollToRow(position.Y);
  view_.ScrollToCol(position.X);
  view_.OnChange = std::move(onChange);
  SetScrollRanges(TRect{1, 1, end.X, end.Y});
}

void TFastGrid::ViewChanged(TFastView& /*sender*/) {
  if (printing_) return;
  auto onChange = std::move(view_.OnChange);
  view_.OnChange = nullptr;
  try {
    view_.ForEachCell(nullptr, [this](int col, int row, const TPixelRect& rect, uint16_t flags) {
      VisitCell(col, row, flags, rect);
    });
    // The open editor stays over its cell.
    if (editor_) {
      TRect merged;
      GetMergedRect(cursor_, merged);
      editor_->SetEditRect(GetEditorRect(merged));
    }
    UpdateScrollRanges();
  } catch (...) {
    view_.OnChange = std::move(onChange);
    throw;
  }
  view_.OnChange = std::move(onChange);
}

// ---- Input --------------------------------------------------------------------------

void TFastGrid::ScrollMessage(TScrollBarKind bar, TScrollCode code, int position) {
  const TPoint first = view_.GetScrollPos();
  if (bar == sbHorizontal) {
    switch (code) {
      case SB_LINEUP: ScrollToCol(first.X - 1); break;
      case SB_LINEDOWN: ScrollToCol(first.X + 1); break;
      case SB_PAGEUP: ScrollToLastCol(first.X - 1); break;
      case SB_PAGEDOWN: ScrollToCol(view_.LastScrollCol() + 1); break;
      case SB_THUMBPOSITION: ScrollToCol(position); break;
      case SB_TOP: ScrollToCol(1); break;
      case SB_BOTTOM: ScrollToCol(GetMaxCol()); break;
      default: break;
    }
    return;
  }
  switch (code) {
    case SB_LINEUP: SetTopRow(first.Y - 1); break;
    case SB_LINEDOWN: SetTopRow(first.Y + 1); break;
    case SB_PAGEUP: ScrollToLastRow(first.Y - 1); break;
    case SB_PAGEDOWN: SetTopRow(view_.LastScrollRow() + 1); break;
    case SB_THUMBPOSITION: SetTopRow(GetScrollPosition().Y); break;
    case SB_TOP: SetTopRow(1); break;
    case SB_BOTTOM: SetTopRow(GetMaxRow()); break;
    default: break;
  }
}

bool TFastGrid::MouseWheel(TShiftState /*shift*/, int delta, int /*x*/, int /*y*/) {
  if (delta == 0) return false;
  // Fine-grained wheels send parts of a notch; rows move by whole notches.
  wheelDelta_ += delta;
  while (std::abs(wheelDelta_) >= WHEEL_DELTA) {
    const int step = wheelDelta_ > 0 ? 1 : -1;
    wheelDelta_ -= step * WHEEL_DELTA;
    // A notch away from the user scrolls up.
    SetTopRow(view_.FirstScrollRow() - step);
  }
  return true;
}


}  // namespace tarq
