// Areas of cell ranges: style, levels and sharing.
#include "grid/area.h"

#include "grid/rangehost.h"
#include "grid/style.h"

namespace tarq {

TARange::TARange(IFastRangeHost& grid, const TRect& rect)
    : TFastRange(grid, rect), Grid(&grid), Look(&grid.GetDefaultStyle()) {
  // Each area is its own Area, so code that reads a range's Area reaches this object directly,
  // just as it does from a sharer.
  Area = this;
}

// After Remove has handed over, sharers_ is empty and nothing is done here.
TARange::~TARange() {
  if (!sharers_.empty()) {
    if (Grid->IsDestroying()) {
      // Everything goes; the sharers must not call back into this area.
      for (TFastRange* sharer : sharers_) sharer->Area = nullptr;
    } else {
      HandOver();
    }
  }
}

void TARange::Remove() {
  // Handed over here rather than in the destructor, where a derived area's
  // own fields are already gone.
  if (!sharers_.empty() && !Grid->IsDestroying()) HandOver();
  // Nothing may use the area after Remove returns.
  delete this;
}

TARange* TARange::CreateSuccessor(const TRect& rect) { return new TARange(*Grid, rect); }

void TARange::HandOver() {
  // Top 1 and Bottom 0 give a rect with no rows: for Left 2 and Right 4 the successor spans
  // columns 2 to 4 of no row.
  TARange* successor = CreateSuccessor(TRect{Rect.Left, 1, Rect.Right, 0});
  successor->detached_ = true;
  successor->Level = Level;
  successor->ViewLevel = ViewLevel;
  // The successor's count stays the number of sharers it inherits, so Release frees it when the
  // last one goes.
  successor->RefCount = RefCount;
  successor->Look.TakeOver(Look, [successor] { successor->StyleChanged(); });
  successor->sharers_ = std::move(sharers_);
  // Cleared explicitly because a moved-from vector need not be empty, and the destructor that
  // follows must find no sharers.
  sharers_.clear();
  for (TFastRange* sharer : successor->sharers_) sharer->Area = successor;
}

TFastStyle* TARange::GetOwnStyle() { return Look.Own(*Grid, [this] { StyleChanged(); }); }

void TARange::AddRef() { ++RefCount; }

void TARange::Release() {
  // The count stops at 0; an area still in the grid is freed by Remove rather than here.
  if (RefCount > 0) --RefCount;
  if (RefCount == 0 && detached_) delete this;
}

IFastRangeHost* TARange::GetGrid() const { return Grid; }
int TARange::GetLevel() const { return Level; }
TFastStyle* TARange::GetStyleRef() const { return Look.InUse(); }
void TARange::SetGrid(IFastRangeHost* grid) { Grid = grid; }
void TARange::SetLevel(int level) { Level = static_cast<int16_t>(level); }
void TARange::SetStyle(TFastStyle* style) { Look.Set(style); }
int TARange::GetViewLevel() const { return ViewLevel; }
void TARange::SetViewLevel(int level) { ViewLevel = static_cast<int16_t>(level); }

TFastStyle& TARange::GetStyle() { return Look.Ensure(*Grid); }

void TARange::Assign(const TFastRange& source) {
  TFastRange::Assign(source);
  Look.Assign(*Grid, source.GetStyleRef());
  SetViewLevel(source.GetViewLevel());
  SetLevel(source.GetLevel());
}

void TARange::StyleChanged() {
  // A detached area is no cell of the grid, so its style changes leave no undo record.
  Look.Changed(*Grid, Rect, !detached_);
  Changed(this);
}

}  // namespace tarq
