// The writer of the grid's XML documents ("fastgrid"): a rectangle of a grid
// with its geometry, the distinct styles of its cells, its columns, rows,
// cells and zones, then the sections of a derived grid. Documents are
// windows-1251 on disk with CR LF line ends; a character that windows-1251
// cannot hold is written as a character reference.
#pragma once

#include <string>
#include <string_view>

#include "grid/rect.h"

namespace tarq {

class IFastGridXMLHost;
class TStream;

// The grid's SaveFragment: writes the document of rect (which lies inside
// the grid) to stream. With all, every column, row and value is written;
// without it the columns and rows the grid does not save are left out and
// the rest numbered without gaps, and a cell's text is only what its range
// writes.
void SaveGridFragment(IFastGridXMLHost& grid, TStream& stream, const TRect& rect, bool all);

// UTF-8 markup as the document's bytes: windows-1251, "&#N;" for a character
// without a windows-1251 form, control characters other than tab, CR and LF
// (which no XML document may hold) dropped.
std::string EncodeGridXML(std::string_view utf8);
// Writes EncodeGridXML(utf8); for the sections of derived grids.
void WriteGridXML(TStream& stream, std::string_view utf8);

}  // namespace tarq
