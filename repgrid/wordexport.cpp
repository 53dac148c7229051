/*
 * Renders report grids as HTML for Word: rows are cut into blocks at page breaks, and blocks into
 * column chunks no wider than the printed page, with the nearest repeated columns shown again left
 * of later chunks. WriteGridHtml adds each grid's body to a shared stream. SaveHtmlFile, called
 * last, wraps that stream with a head holding a CSS class for each style that rendering added.
 */
#include "repgrid/wordexport.h"

#include <climits>
#include <utility>
#include <vector>

#include "grid/cellhtml.h"
#include "grid/style.h"
#include "platform/streams.h"
#include "platform/sysutils.h"
#include "repgrid/repcol.h"
#include "repgrid/repgrid.h"
#include "repgrid/reprange.h"

namespace tarq {

namespace {

constexpr const char* kCRLF = "\r\n";

bool BlockHasValues(TXBRLRepGrid& grid, int top, int bottom) {
  for (int row = top; row <= bottom; ++row)
    for (int col = 1; col <= grid.GetMaxCol(); ++col) {
      TXBRLRepRange* range = grid.RangeAt(TPoint{col, row}, true);
      if (range && range->IsValueCell() && !Trim(range->GetText()).empty()) return true;
    }
  return false;
}

bool RangeStartsIn(TXBRLRepGrid& grid, int col, int top, int bottom) {
  for (int row = top; row <= bottom; ++row)
    if (grid.RangeAt(TPoint{col, row}, true)) return true;
  return false;
}

// The run of printed repeated columns nearest left of col; (0, -1) for none.
TPoint RepeatedColsBefore(TXBRLRepGrid& grid, int col) {
  // Walking left, unprinted columns are skipped and columns that are not repeated are passed until
  // a repeated one starts the run; the first non-repeated column after that ends it: with 1 and 2
  // repeated and 3 not, col 5 gives (1, 2).
  TPoint run{0, -1};
  for (int c = col - 1; c >= 1; --c) {
    if (grid.GetPrintColWidth(c) == 0) continue;
    if (grid.RepCol(c)->Repeated) {
      if (run.Y < 0) run.Y = c;
      run.X = c;
    } else if (run.Y >= 0) {
      break;
    }
  }
  return run;
}

std::string RenderBlock(TXBRLRepGrid& grid, int top, int bottom, int printScale, TFastStyles& styles) {
  const int maxCol = grid.GetMaxCol();
  std::string out;
  bool firstChunk = true;
  for (int i = 1; i <= maxCol;) {
    // The first chunk of a block starts at column 1 and repeats nothing; every later chunk carries
    // the run left of its first column.
    const TPoint repeated = i == 1 ? TPoint{0, -1} : RepeatedColsBefore(grid, i);
    // A grid without a page size of its own is not cut into chunks: every
    // column would be wider than a page of width 0.
    int remainder = grid.GetPageWidth() > 0 ? grid.GetPageWidth() * 100 / printScale : INT_MAX;
    // The repeated columns are paid for out of the page first: a page width of 600 at scale 50
    // leaves 1200, and repeated widths of 200 leave 1000 for the chunk.
    if (remainder != INT_MAX)
      for (int c = repeated.X; c <= repeated.Y; ++c) remainder -= grid.GetPrintColWidth(c);
    int last = i - 1;
    // Columns are taken while the width left stays at or above zero: with 1000 left and widths
    // 500, 400 and 300, the chunk takes two.
    for (int c = i; c <= maxCol; ++c) {
      if (remainder != INT_MAX) remainder -= grid.GetPrintColWidth(c);
      if (remainder < 0) break;
      last = c;
    }
    // A column wider than the page ends the block there.
    if (last < i) break;
    // Columns at either edge where no cell starts within the block are trimmed; a chunk with no
    // cell at all ends the rendering of the block.
    int from = i;
    int to = last;
    while (from <= to && !RangeStartsIn(grid, from, top, bottom)) ++from;
    while (to >= from && !RangeStartsIn(grid, to, top, bottom)) --to;
    if (from > to) break;
    std::string tables;
    grid.RenderHtmlTables(TRect{from, top, to, bottom}, repeated, firstChunk, &styles, printScale, tables);
    firstChunk = false;
    if (!tables.empty()) {
      if (!out.empty()) out += "<br/>";
      out += tables;
    }
    i = last + 1;
  }
  return out;
}

}  // namespace

void RenderGridHtml(TXBRLRepGrid& grid, int printScale, bool newSection, TFastStyles& styles, bool includeEmpty,
                    std::string& text) {
  text.clear();
  // A scale of 0 or below becomes 100, which also keeps RenderBlock from dividing by zero.
  if (printScale <= 0) printScale = 100;
  // Blocks end before a manual break, and before every break of kind 4
  // after the first one that a manual break has not disarmed.
  std::vector<std::pair<int, int>> blocks;
  int top = 1;
  bool armed = false;
  const auto cut = [&](int row) {
    if (row > top) blocks.emplace_back(top, row - 1);
    top = row;
  };
  for (int row = 1; row <= grid.GetMaxRow(); ++row) {
    // With kind 4 breaks at rows 10 and 20 the blocks are 1-19 and 20 to the end; a manual break
    // at 15 in between gives 1-14 and 15 to the end instead, as it disarms the next kind 4 break.
    const uint8_t kind = grid.GetRow(row).PageBreak;
    if (kind == pbManual) {
      cut(row);
      armed = false;
    } else if (kind == pbKind4) {
      if (armed) cut(row);
      armed = true;
    }
  }
  if (top <= grid.GetMaxRow()) blocks.emplace_back(top, grid.GetMaxRow());

  const char* separator = newSection ? "<br style=\"page-break-after:always\"/>" : "<br/>";
  for (const auto& [blockTop, blockBottom] : blocks) {
    if (!includeEmpty && !BlockHasValues(grid, blockTop, blockBottom)) continue;
    const std::string part = RenderBlock(grid, blockTop, blockBottom, printScale, styles);
    if (part.empty()) continue;
    if (!text.empty()) text += separator;
    text += part;
  }
}

void WriteGridHtml(TStream& stream, TXBRLRepGrid& grid, bool& first, int& orientation, TFastStyles& styles,
                   bool newSection, bool includeEmpty, TXBRLRepGrid* orientationGrid) {
  std::string body;
  RenderGridHtml(grid, grid.GetPrintScale(), newSection, styles, includeEmpty, body);
  if (body.empty()) return;
  const TXBRLRepGrid& pageGrid = orientationGrid ? *orientationGrid : grid;
  // Landscape (1) only when the page is wider than tall; a square page counts as portrait.
  const int kind = pageGrid.GetPageHeight() < pageGrid.GetPageWidth() ? 1 : 0;
  std::string marker;
  if (newSection || orientation != kind) {
    // The section break is left out before the first grid written, so the document does not open
    // with a break.
    if (!first) marker = "<br clear=\"all\" style=\"page-break-before:always; mso-break-type:section-break\"/>";
    marker += kind == 1 ? "<div class=\"psLandscape\"></div>" : "<div class=\"psPortrait\"></div>";
    orientation = kind;
  }
  stream.WriteBuffer(marker.data(), static_cast<int64_t>(marker.size()));
  stream.WriteBuffer(body.data(), static_cast<int64_t>(body.size()));
  first = false;
}

void SaveHtmlFile(TStream& body, const std::string& fileName, TFastStyles& styles) {
  std::string head;
  for (const char* line :
       {"<html>", "<head>", "<meta http-equiv=\"Content-Language\" content=\"ru\"/>",
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"/>", "<style>", "<!--",
        "@page psPortrait", "{size:595.3pt 841.9pt;}", "div.psPortrait", "{page:psPortrait;}", "@page psLandscape",
        "{size:841.9pt 595.3pt;", "mso-page-orientation:landscape;}", "div.psLandscape", "{page:psLandscape;}"}) {
    head += line;
    head += kCRLF;
  }
  // The classes are named as the cells name them.
  for (int n = 0; n < styles.Count(); ++n)
    head += std::string("td.") + kStyleClassPrefix + std::to_string(n) + "{" + StyleToCSS(styles.GetItem(n), 100) +
            "}" + kCRLF;
  for (const char* line : {"-->", "</style>", "</head>", "<body>"}) {
    head += line;
    head += kCRLF;
  }
  const std::string tail = std::string("</body>") + kCRLF + "</html>" + kCRLF;

  TFileStream file(fileName, fmCreate);
  file.WriteBuffer(head.data(), static_cast<int64_t>(head.size()));
  if (body.Size() > 0) file.CopyFrom(body, 0);
  file.WriteBuffer(tail.data(), static_cast<int64_t>(tail.size()));
}

}  // namespace tarq
