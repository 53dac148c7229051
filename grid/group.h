// An outline group: an area of a grid whose cells take one style at once,
// remembering the style it applied last so that a new one changes only what
// the group itself set.
#pragma once

#include <memory>

#include "grid/rect.h"
#include "grid/style.h"

namespace tarq {

class IFastCellModelHost;

class TFastGroup {
 public:
  // Joins the grid's group list; AppliedStyle comes from the grid's
  // CreateStyle. The grid clips area to its cells before.
  TFastGroup(IFastCellModelHost& grid, const TRect& area);
  // Leaves the grid's group list.
  virtual ~TFastGroup();
  TFastGroup(const TFastGroup&) = delete;
  TFastGroup& operator=(const TFastGroup&) = delete;

  // Gives every cell of Area what Style changes against AppliedStyle, with a
  // "PR" undo record first; cells without a range get one only when Style is
  // not the grid's default look. Then AppliedStyle becomes Style and the
  // area is repainted. Does nothing while Style is unset.
  virtual void Apply();

  IFastCellModelHost* const Grid;
  TRect Area;
  // The style to apply, set by the group's user.
  std::unique_ptr<TFastStyle> Style;
  // The style applied last.
  std::unique_ptr<TFastStyle> AppliedStyle;
};

}  // namespace tarq
