// The highlight mark of a report cell: the find dialog sets it on the cells
// that match and clears it on all of them; while it is set the report grid
// paints an input cell's background green. Report cells implement it; the
// find dialog reaches it by dynamic_cast and highlights nothing on grids
// and cells without it.
#pragma once

#include "grid/colors.h"

namespace tarq {

// The background of a highlighted input cell.
constexpr TColor clHighlightMark = clLime;

class IXBRLHighlightMark {
 public:
  // False for a new cell.
  virtual bool GetHighlighted() const = 0;
  virtual void SetHighlighted(bool value) = 0;

 protected:
  ~IXBRLHighlightMark() = default;
};

}  // namespace tarq
