// Report grids as one HTML document that Word opens as paginated pages: a
// page kind (portrait or landscape A4) per section, each grid a run of
// tables cut at its page breaks and into chunks as wide as the page, the
// repeated columns shown again left of every further chunk. The caller
// collects the bodies of several grids in one stream and writes the file
// once all of them are in, since the head names every cell style used.
//
// Texts are UTF-8.
#pragma once

#include <string>

namespace tarq {

class TFastStyles;
class TStream;
class TXBRLRepGrid;

// The body of grid: its blocks between page breaks (blocks without a filled
// value cell left out unless includeEmpty), each as chunks of tables at
// printScale percent with their cells' styles added to styles. Blocks are
// separated by a page break with newSection, else by a line break.
void RenderGridHtml(TXBRLRepGrid& grid, int printScale, bool newSection, TFastStyles& styles, bool includeEmpty,
                    std::string& text);

// Appends the body of grid to stream, preceded by the marker of its page
// kind when that differs from orientation (0 portrait, 1 landscape; the
// kind of the previous grid) or newSection is set, with a section break
// unless first. The kind is the one of orientationGrid's page, of grid's
// when null. An empty body writes nothing and changes nothing.
void WriteGridHtml(TStream& stream, TXBRLRepGrid& grid, bool& first, int& orientation, TFastStyles& styles,
                   bool newSection, bool includeEmpty, TXBRLRepGrid* orientationGrid);

// Creates fileName (replacing it) with the head, the whole of body and the
// tail. File errors raise.
void SaveHtmlFile(TStream& body, const std::string& fileName, TFastStyles& styles);

}  // namespace tarq
