// The grid's own reversals of undo records, by code: structure edits undone
// by the opposite edit, sizes and visibility set back, and areas restored
// from the fragment the record saved.
#pragma once

#include <string_view>

#include "grid/rect.h"

namespace tarq {

class IFastUndoHost;
class TUndoStream;

// The base of the grid's ApplyUndo. Unknown codes do nothing, and so does a
// record that no longer fits the grid (a column, row or area the grid has
// lost since) or whose range has gone.
void ApplyFastUndo(IFastUndoHost& grid, TUndoStream* record, std::string_view code,
                   const TRect& rect);

}  // namespace tarq
