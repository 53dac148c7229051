// The look of an area (the cell a range stands for, with every range that
// shares it), copied on write: the area uses an item of the grid's shared
// style list until its look is changed, then a private copy, which after
// every change is looked up in the list again (AddUniqueStyle) so that equal
// looks are stored once. The base is the shared item the look in use was
// last found equal to: what the next change is compared with, and the look
// that change's undo record keeps. A shared style the area is given (by a
// load, an undo or a copy) is its base from then on, so that taking back a
// change restores the look the cell had, not the grid's default.
//
// One implementation for the areas of plain grids (TARange) and of report
// grids (TXBRLARange).
//
// Ownership: a private style belongs to the area and is freed with it (or
// when replaced); shared styles belong to the grid's list. Used on the
// user-interface thread only.
#pragma once

#include <functional>

#include "grid/rect.h"

namespace tarq {

class IFastRangeHost;
class TFastStyle;

class TAreaStyle {
 public:
  // Starts on style (the grid's default style) as style in use and base.
  explicit TAreaStyle(TFastStyle* style) : style_(style), base_(style) {}
  // Frees a private style; a shared one no longer reports to the area.
  ~TAreaStyle() { Replace(nullptr); }
  TAreaStyle(const TAreaStyle&) = delete;
  TAreaStyle& operator=(const TAreaStyle&) = delete;

  // The style in use: a shared item of the grid's list or a private style;
  // nullptr only after Replace(nullptr).
  TFastStyle* InUse() const { return style_; }
  TFastStyle* Base() const { return base_; }

  // style becomes the style in use (a private one is owned from now on); a
  // shared one is also the base.
  void Set(TFastStyle* style);
  // The style in use is replaced, the base kept: a private style replaced is
  // freed, a shared one no longer reports to the area.
  void Replace(TFastStyle* style);
  // A style that may be changed: a shared (or absent) style in use becomes
  // the base and is replaced by a private copy made in grid; the copy's
  // changes call changed.
  TFastStyle* Own(IFastRangeHost& grid, std::function<void()> changed);
  // The style in use, made in grid when there is none.
  TFastStyle& Ensure(IFastRangeHost& grid);
  // The look of source's style: a shared one itself (in use and base), a
  // private one copied (base kept), none as none.
  void Assign(IFastRangeHost& grid, TFastStyle* source);
  // What the private style's changes call (through the area, which repaints
  // afterwards): unless the look is the base's, a change record ("RC") of
  // rect keeps the look from before (when log is set), and the new look is
  // found or placed in grid's list, whose item becomes the base.
  void Changed(IFastRangeHost& grid, const TRect& rect, bool log);
  // Takes over the style in use and base of from, which is left with none;
  // a private style's changes call changed from now on.
  void TakeOver(TAreaStyle& from, std::function<void()> changed);

 private:
  void ListenTo(TFastStyle& style, std::function<void()> changed);

  TFastStyle* style_;
  TFastStyle* base_;
  // style_'s OnChange calls the area.
  bool listening_ = false;
};

}  // namespace tarq
