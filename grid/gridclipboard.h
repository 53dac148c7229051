// A rectangle of a grid's cells in the forms the clipboard takes: HTML
// tables (for word processors and spreadsheets) and tab-separated text.
// Only visible rows take part in the tables, and only printed columns;
// merged ranges are written once, at the first place of theirs in the
// rectangle, with their spans cut to it.
#pragma once

#include <string>

#include "grid/rect.h"

namespace tarq {

class TFastGrid;
class TFastStyles;

// The tables of rect: a new table starts at a header row (the row's IsHat)
// that follows body rows; a table without any cell of its own is left out.
// Each table opens with a sizing row that gives every printed column its
// share of the total width. Cells carry their style as a class of styles
// when given, inline otherwise; zoom scales the font sizes. Lines end with
// CR LF.
//
// repeatedCols (first and last, or (0, -1) for none) come first in every
// row, clipped to their own columns; a range of theirs that reaches into
// rect gives way to a filler cell there, so it is written once. Without
// withRepeatedRows the body rows repeated on every printed page (header
// level 1) are left out.
std::string GridHtmlTables(TFastGrid& grid, const TRect& rect, TFastStyles* styles, int zoom,
                           TPoint repeatedCols = TPoint{0, -1}, bool withRepeatedRows = true);

// The text of rect: the rows in which a range starts, each a line of the
// visible columns' texts separated by tabs where a range starts in the
// column; lines end with CR LF, the last one without. A range that shows
// its value gives its display text ("-" when blank); any other range a
// blank and its display text, each of its line breaks followed by a blank.
std::string GridClipboardText(TFastGrid& grid, const TRect& rect);

// What a copy of rect puts on the clipboard: Html, a UTF-8 HTML document
// of the rectangle's tables at zoom 100 with inline styles, and Text.
// A UTF-8 HTML document around tables, as the clipboard's text/html.
std::string ClipboardHtmlDocument(const std::string& tables);

struct TGridClipboardData {
  std::string Html;
  std::string Text;
};
TGridClipboardData GridClipboardData(TFastGrid& grid, const TRect& rect);

}  // namespace tarq
