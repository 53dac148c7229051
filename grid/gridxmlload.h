// Loading grid XML documents into a grid: a fragment placed at a cell (the
// grid's LoadFragment, which undo and moving areas use) and a whole grid
// from a text or a form file (its LoadFromXMLString). Both read through the
// grid's own reader class and raise EXmlError for a damaged document,
// leaving the grid as it was.
#pragma once

#include <string>
#include <string_view>

#include "grid/rect.h"

namespace tarq {

class IFastGridXMLHost;
class TStream;

// Reads the document from the stream's position with its first cell at
// cell ((-1, -1): where it was saved) and the parts mask parts; rect is the
// loaded rectangle. The grid's loading flag is set meanwhile; unless parts
// is 0 the grid then updates its view and page breaks, runs AfterLoad and
// repaints the loaded area.
void LoadGridFragment(IFastGridXMLHost& grid, TStream& stream, TPoint cell, TRect& rect,
                      int parts);

// Replaces the whole grid by the document, inside one update and with undo
// logging suspended: the grid takes the document's size, styles, columns,
// rows, cells and zones, then updates its view and page breaks and runs
// AfterLoad. text is UTF-8, or the bytes SaveFragment wrote, read as a
// file's are; a file name may also be a compiled-help address.
void LoadGridFromXMLText(IFastGridXMLHost& grid, std::string_view text, TRect& rect);
void LoadGridFromXMLFile(IFastGridXMLHost& grid, const std::string& fileName, TRect& rect);

}  // namespace tarq
