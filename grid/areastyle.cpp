#include "grid/areastyle.h"

#include <utility>

#include "grid/rangehost.h"
#include "grid/style.h"

namespace tarq {

void TAreaStyle::Replace(TFastStyle* style) {
  if (style == style_) return;
  if (style_) {
    if (!style_->Shared)
      delete style_;
    else if (listening_)
      style_->OnChange = nullptr;
  }
  listening_ = false;
  style_ = style;
}

void TAreaStyle::Set(TFastStyle* style) {
  Replace(style);
  if (style_ && style_->Shared) base_ = style_;
}

void TAreaStyle::ListenTo(TFastStyle& style, std::function<void()> changed) {
  style.OnChange = [changed = std::move(changed)](TFastStyle&) { changed(); };
  listening_ = true;
}

TFastStyle* TAreaStyle::Own(IFastRangeHost& grid, std::function<void()> changed) {
  if (style_ && !style_->Shared) return style_;
  // The look the copy starts from is the one its changes are compared with.
  if (style_) base_ = style_;
  std::unique_ptr<TFastStyle> copy = grid.CreateStyle();
  if (style_) copy->AssignDiff(*style_, nullptr);
  Replace(copy.release());
  ListenTo(*style_, std::move(changed));
  return style_;
}

TFastStyle& TAreaStyle::Ensure(IFastRangeHost& grid) {
  if (!style_) style_ = grid.CreateStyle().release();
  return *style_;
}

void TAreaStyle::Assign(IFastRangeHost& grid, TFastStyle* source) {
  if (source && source->Shared) {
    Set(source);
    return;
  }
  TFastStyle* copy = nullptr;
  if (source) {
    // Copied before the old style goes: source may be the style in use.
    std::unique_ptr<TFastStyle> made = grid.CreateStyle();
    made->AssignDiff(*source, nullptr);
    copy = made.release();
  }
  Replace(copy);
}

void TAreaStyle::Changed(IFastRangeHost& grid, const TRect& rect, bool log) {
  if (style_->SameAs(base_, 100)) return;
  if (log) {
    // The record reads the look through the area: the base for the moment.
    TFastStyle* changed = std::exchange(style_, base_);
    grid.LogUndo(rect, "RC", rect);
    style_ = changed;
  }
  TFastStyleList& styles = grid.GetStyles();
  base_ = styles[styles.AddUniqueStyle(style_, false)];
  // When no equal look was listed, the style in use itself joined the list
  // and is shared now; the next Own copies it again.
  base_->Shared = true;
}

void TAreaStyle::TakeOver(TAreaStyle& from, std::function<void()> changed) {
  Replace(nullptr);
  style_ = std::exchange(from.style_, nullptr);
  base_ = std::exchange(from.base_, nullptr);
  if (std::exchange(from.listening_, false)) ListenTo(*style_, std::move(changed));
}

}  // namespace tarq
