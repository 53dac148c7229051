// Areas of cell ranges: style, levels and sharing.
#include "grid/area.h"

#include "grid/rangehost.h"
#include "grid/style.h"

namespace tarq {

TARange::TARange(IFastRangeHost& grid, const TRect& rect)
    : TFastRange(grid, rect), Grid(&grid), Style(&grid.GetDefaultStyle()), BaseStyle(Style) {
  Area = this;
}

TARange::~TARange() {
  if (!sharers_.empty()) {
    if (Grid->IsDestroying()) {
      // Everything goes; the sharers must not call back into this area.
      for (TFastRange* sharer : sharers_) sharer->Area = nullptr;
    } else {
      HandOver();
    }
  }
  ReplaceStyle(nullptr);
}

void TARange::Remove() {
  // Handed over here rather than in the destructor, where a derived area's
  // own fields are already gone.
  if (!sharers_.empty() && !Grid->IsDestroying()) HandOver();
  delete this;
}

TARange* TARange::CreateSuccessor(const TRect& rect) { return new TARange(*Grid, rect); }

void TARange::HandOver() {
  TARange* successor = CreateSuccessor(TRect{Rect.Left, 1, Rect.Right, 0});
  successor->detached_ = true;
  successor->Level = Level;
  successor->ViewLevel = ViewLevel;
  successor->RefCount = RefCount;
  successor->BaseStyle = BaseStyle;
  successor->Style = Style;
  if (listening_) successor->ListenTo(*Style);
  Style = nullptr;
  listening_ = false;
  successor->sharers_ = std::move(sharers_);
  sharers_.clear();
  for (TFastRange* sharer : successor->sharers_) sharer->Area = successor;
}

void TARange::ReplaceStyle(TFastStyle* style) {
  if (style == Style) return;
  if (Style) {
    if (!Style->Shared)
      delete Style;
    else if (listening_)
      Style->OnChange = nullptr;
  }
  listening_ = false;
  Style = style;
}

void TARange::ListenTo(TFastStyle& style) {
  style.OnChange = [this](TFastStyle&) { StyleChanged(); };
  listening_ = true;
}

TFastStyle* TARange::GetOwnStyle() {
  if (!Style || Style->Shared) {
    TFastStyle* copy = CreateStyle(Style);
    ReplaceStyle(copy);
    ListenTo(*copy);
  }
  return Style;
}

void TARange::AddRef() { ++RefCount; }

void TARange::Release() {
  if (RefCount > 0) --RefCount;
  if (RefCount == 0 && detached_) delete this;
}

IFastRangeHost* TARange::GetGrid() const { return Grid; }
int TARange::GetLevel() const { return Level; }
TFastStyle* TARange::GetStyleRef() const { return Style; }
void TARange::SetGrid(IFastRangeHost* grid) { Grid = grid; }
void TARange::SetLevel(int level) { Level = static_cast<int16_t>(level); }
void TARange::SetStyle(TFastStyle* style) { ReplaceStyle(style); }
int TARange::GetViewLevel() const { return ViewLevel; }
void TARange::SetViewLevel(int level) { ViewLevel = static_cast<int16_t>(level); }

TFastStyle& TARange::GetStyle() {
  if (!Style) Style = CreateStyle(nullptr);
  return *Style;
}

void TARange::Assign(const TFastRange& source) {
  TFastRange::Assign(source);
  TFastStyle* style = source.GetStyleRef();
  if (style && style->Shared) {
    ReplaceStyle(style);
    BaseStyle = style;
  } else {
    // Copied before the old style goes: source may be this area.
    ReplaceStyle(style ? CreateStyle(style) : nullptr);
  }
  SetViewLevel(source.GetViewLevel());
  SetLevel(source.GetLevel());
}

void TARange::StyleChanged() {
  if (!Style->SameAs(BaseStyle, 100)) {
    if (!detached_) {
      // The undo record keeps the look from before the change.
      TFastStyle* changed = Style;
      Style = BaseStyle;
      Grid->LogUndo(Rect, "RC", Rect);
      Style = changed;
    }
    TFastStyleList& styles = Grid->GetStyles();
    BaseStyle = styles[styles.AddUniqueStyle(Style, false)];
    // When no equal look was listed, Style itself joined the list and is
    // shared now; the next GetOwnStyle copies it again.
    BaseStyle->Shared = true;
  }
  Changed(this);
}

}  // namespace tarq
