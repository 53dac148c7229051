// The window a grid is shown in, as the grid sees it: the size of its client
// area, repaint requests, scroll bars, timers, focus and the window's border.
// The grid draws and decides; the window only does what it is told and
// passes its events on (grid/gridinput.h). A grid without a viewport has no
// window: it neither repaints nor scrolls, which is how hidden grids run.
#pragma once

#include <cstdint>
#include <memory>

#include "grid/editorhost.h"
#include "grid/gridinput.h"
#include "grid/rect.h"
#include "platform/pixelrect.h"

namespace tarq {

enum TScrollBarKind { sbHorizontal, sbVertical };
// Which scroll bars the window has.
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
enum TBorderStyle { bsNone, bsSingle };
// Mouse pointers the grid asks for.
enum TCursorShape { crDefault, crHSplit, crVSplit };

class IFastViewport {
 public:
  // The client area in window pixels (zoomed).
  virtual int ClientWidth() const = 0;
  virtual int ClientHeight() const = 0;
  // The window is shown: it has a parent (or is a window of its own) and is
  // visible. Repaint requests are dropped while it is not.
  virtual bool IsShowing() const = 0;
  // Marks rect (window pixels) to be painted again, erasing the background
  // first when erase is set.
  virtual void InvalidateRect(const TPixelRect& rect, bool erase) = 0;
  // Marks the whole client area.
  virtual void InvalidateAll() = 0;

  // The window's scroll bars and border; the window may be recreated.
  virtual void SetScrollBars(TScrollStyle style) = 0;
  virtual void SetBorderStyle(TBorderStyle style) = 0;
  // Range and position of one bar, in column or row numbers.
  virtual void SetScrollRange(TScrollBarKind bar, int min, int max) = 0;
  virtual void SetScrollPosition(TScrollBarKind bar, int position) = 0;
  // Where the bar's thumb is, also while it is being dragged.
  virtual int GetScrollTrackPosition(TScrollBarKind bar) const = 0;

  // (Re)starts timer id, which then calls the grid's TimerTick every
  // milliseconds until stopped.
  virtual void StartTimer(int id, int milliseconds) = 0;
  virtual void StopTimer(int id) = 0;
  // The mouse position in client window pixels.
  virtual TPoint CursorPos() const = 0;
  // Keyboard focus to the grid's window.
  virtual void SetFocus() = 0;
  // Delivers key to the grid's KeyDown once the window's current event has
  // been handled.
  virtual void PostKey(uint16_t key, TShiftState shift) = 0;
  // A new edit control of kind in the window, hidden until placed, for an
  // in-place editor, which owns it.
  virtual std::unique_ptr<IFastEditControl> CreateEditControl(TEditControlKind kind) = 0;

 protected:
  ~IFastViewport() = default;
};

}  // namespace tarq
