// Cells of a grid on the system clipboard: the HTML document and the text of
// a rectangle (grid/gridclipboard.h) as text/html and text/plain.
#pragma once

#include "grid/rect.h"

class QMimeData;

namespace tarq {

class TFastGrid;

// New clipboard data of rect; the caller owns it (the clipboard takes it).
QMimeData* CreateGridMimeData(TFastGrid& grid, const TRect& rect);
// Puts the data of rect on the clipboard.
void CopyGridToClipboard(TFastGrid& grid, const TRect& rect);

}  // namespace tarq
