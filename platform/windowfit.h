// Where a window restored from a stored placement comes back, as plain
// arithmetic on rectangles of the desktop. The screens change between runs
// (a smaller screen, a monitor no longer attached) and stored values may be
// anything at all; every window that restores a placement is fitted here,
// the Qt windows through platform/qt/windowplacement.h and the editing
// window's model, which knows no window system, directly.
#pragma once

#include <string>
#include <vector>

namespace tarq {

class TSettingsStore;

// A rectangle of the desktop: its top-left corner and its size, in pixels.
struct TScreenRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;

  friend bool operator==(const TScreenRect&, const TScreenRect&) = default;
};

// Where a window stands: its normal rectangle and whether it is maximised;
// empty (Width 0) when nothing is known.
struct TWindowPlacement {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  bool Maximized = false;
};

// A screen of the desktop: the whole of it, and the part that windows may
// take (less the panels).
struct TScreenArea {
  TScreenRect Geometry;
  TScreenRect Available;
};

// The bound of a stored coordinate or size: the largest size a window can
// have at all. Sums and differences of bounded values stay far from the
// limits of int.
inline constexpr int kPlacementLimit = (1 << 24) - 1;

// Each member held to [-kPlacementLimit, kPlacementLimit], sizes not below 0.
TScreenRect BoundedRect(const TScreenRect& rect);

// The stored whole number name under key, held to the bound; false when it
// is missing or not a whole number.
bool ReadPlacementValue(const TSettingsStore& store, const std::string& key, const std::string& name, int& value);

// rect moved so that it lies in area, and cut only where it is larger than
// area, but never below least: a rect that cannot fit stands at area's
// top-left corner. A rect that lies in area comes back as it is.
TScreenRect FitRectInArea(const TScreenRect& rect, const TScreenRect& area, int leastWidth = 0,
                          int leastHeight = 0);

// The index of the screen whose whole rect overlaps most; primary when it
// overlaps none; -1 without screens.
int ScreenOfRect(const TScreenRect& rect, const std::vector<TScreenArea>& screens, int primary = 0);

// rect fitted into the available area of the screen it overlaps most, the
// first of screens being the primary one; rect bounded as it is without
// screens.
TScreenRect FitRectOnScreens(const TScreenRect& rect, const std::vector<TScreenArea>& screens, int leastWidth = 0,
                             int leastHeight = 0);

}  // namespace tarq
