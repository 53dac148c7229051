/*
 * GridClipboardData builds both clipboard forms of a rectangle. GridHtmlTables walks the visible
 * rows and printed columns, writes each range as an HTML cell once, and splits the output into
 * tables at header rows. ClipboardHtmlDocument wraps those tables in a UTF-8 page.
 * GridClipboardText makes tab-separated lines from the ranges that start inside the rectangle.
 */
#include "grid/gridclipboard.h"

#include <set>
#include <vector>

#include "grid/cellhtml.h"
#include "grid/dimension.h"
#include "grid/fastgrid.h"
#include "grid/range.h"
#include "platform/sysutils.h"

namespace tarq {

namespace {

constexpr const char* kCRLF = "\r\n";

// The column's share of total as hundredths of a percent: "12.05".
std::string ShareText(int width, int total) {
  const int share = MulDiv(width, 10000, total);
  std::string hundredths = std::to_string(share % 100);
  if (hundredths.size() < 2) hundredths.insert(0, 1, '0');
  return std::to_string(share / 100) + "." + hundredths;
}

// HasBody records that body rows were seen, so the next header row starts a new table. HasContent
// records that some body row wrote a fresh cell of an ordinary column; a table without it is
// dropped.
struct TTable {
  std::string HeaderRows;
  std::string BodyRows;
  bool HasBody = false;
  bool HasContent = false;
};

void WriteTable(std::string& out, const TTable& table, const std::vector<int>& widths, int total) {
  out += "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"1\" style=\"border-collapse:collapse;\">";
  out += kCRLF;
  out += "<thead>";
  out += kCRLF;
  out += "<tr height=\"2px\">";
  out += kCRLF;
  for (int width : widths) {
    out += "<td style=\"padding:0px; font-size:1pt\" width=\"" + ShareText(width, total) + "%\">&nbsp;</td>";
    out += kCRLF;
  }
  out += "</tr>";
  out += kCRLF;
  out += table.HeaderRows;
  out += "</thead>";
  out += kCRLF;
  out += "<tbody>";
  out += kCRLF;
  out += table.BodyRows;
  out += "</tbody>";
  out += kCRLF;
  out += "</table>";
  out += kCRLF;
}

// The range starting at (col, row) within rect.
TFastRange* RangeStartingAt(TFastGrid& grid, int col, int row) { return grid.RangeAt(TPoint{col, row}); }

std::string RangeClipboardText(const TFastRange& range) {
  const std::string display = range.GetDisplayText();
  // CR LF inside a cell becomes LF, so that CR LF marks only the ends of rows. For example,
  // "a\r\nb" becomes " a\n b" here.
  if (!range.ShowsValue()) return std::string(" ").append(StringReplaceAll(display, "\r\n", "\n "));
  if (Trim(display).empty()) return "-";
  return StringReplaceAll(display, "\r\n", "\n");
}

}  // namespace

std::string GridHtmlTables(TFastGrid& grid, const TRect& rect, TFastStyles* styles, int zoom, TPoint repeatedCols,
                           bool withRepeatedRows) {
  // Printed columns, the repeated ones first; each with the clipping
  // rectangle its cells are cut to.
  const TRect repeatedRect{repeatedCols.X, rect.Top, repeatedCols.Y, rect.Bottom};
  struct TPrintedCol {
    int Col;
    const TRect* Clip;
  };
  std::vector<TPrintedCol> cols;
  std::vector<int> widths;
  int total = 0;
  const auto addCols = [&](int first, int last, const TRect* clip) {
    for (int col = first; col <= last; ++col) {
      const int width = grid.GetPrintColWidth(col);
      // Columns that print at zero width get no sizing cell and add nothing to total. The default
      // repeatedCols (0, -1) makes the first addCols call empty.
      if (width == 0) continue;
      cols.push_back(TPrintedCol{col, clip});
      widths.push_back(width);
      total += width;
    }
  };
  addCols(repeatedCols.X, repeatedCols.Y, &repeatedRect);
  addCols(rect.Left, rect.Right, &rect);

  std::string out;
  // FindRange returns a merged range at each position it covers. The set makes only the first
  // position met (row by row, left to right) write it.
  std::set<const TFastRange*> written;
  TTable table;
  for (int row = rect.Top; row <= rect.Bottom; ++row) {
    if (!grid.IsRowVisible(row)) continue;
    const TFastRow& fastRow = grid.GetRow(row);
    const bool hat = fastRow.IsHat();
    if (!hat && !withRepeatedRows && fastRow.HeaderLevel == 1) continue;
    std::string cells;
    bool newCell = false;
    for (const TPrintedCol& col : cols) {
      auto* range = dynamic_cast<TFastRange*>(grid.FindRange(TPoint{col.Col, row}, false));
      const bool repeated = col.Clip == &repeatedRect;
      // This test comes before the insert, so a repeated column never marks as written a range
      // that the ordinary columns will write.
      if (!range || (repeated && range->Rect.Right >= rect.Left && range->Rect.Left <= rect.Right)) {
        cells += "<td style=\"font-size:1pt\">&nbsp;</td>";
      } else if (written.insert(range).second) {
        std::string cell;
        RangeToHTMLCell(*range, zoom, col.Clip, cell, styles);
        cells += cell;
        // Only ordinary columns count, so a body row of fillers, repeated cells or already-written
        // ranges adds no content.
        newCell = newCell || !repeated;
      }
    }
    // A header row after body rows closes the table, and consecutive header rows share one thead.
    // For example, rows H B H B give two tables.
    if (hat) {
      if (table.HasBody) {
        if (table.HasContent) WriteTable(out, table, widths, total);
        table = TTable{};
      }
      table.HeaderRows += "<tr>" + cells + "</tr>" + kCRLF;
    } else {
      table.BodyRows += "<tr style=\"padding: 0pt 0pt 0pt 0pt;\">" + cells + "</tr>" + kCRLF;
      table.HasBody = true;
      table.HasContent = table.HasContent || newCell;
    }
  }
  // A rectangle with no body rows yields an empty string, because HasContent is set only by body
  // rows.
  if (table.HasContent) WriteTable(out, table, widths, total);
  return out;
}

std::string GridClipboardText(TFastGrid& grid, const TRect& rect) {
  std::set<int> markedCols;
  std::set<int> markedRows;
  // First pass: collect the visible columns and rows in which some range starts; rows not
  // collected produce no line.
  for (int row = rect.Top; row <= rect.Bottom; ++row)
    for (int col = rect.Left; col <= rect.Right; ++col)
      if (RangeStartingAt(grid, col, row)) {
        if (grid.IsColVisible(col)) markedCols.insert(col);
        if (grid.IsRowVisible(row)) markedRows.insert(row);
      }

  std::string text;
  for (int row = rect.Top; row <= rect.Bottom; ++row) {
    if (!markedRows.count(row)) continue;
    for (int col = rect.Left; col <= rect.Right; ++col) {
      if (!grid.IsColVisible(col)) continue;
      if (const TFastRange* range = RangeStartingAt(grid, col, row)) text += RangeClipboardText(*range);
      // The tab follows every marked column, even where this row has no range, so the columns line
      // up across lines.
      if (col != rect.Right && markedCols.count(col)) text += '\t';
    }
    if (row != rect.Bottom) text += kCRLF;
  }
  return text;
}

std::string ClipboardHtmlDocument(const std::string& tables) {
  // The charset is named in the document: readers of the clipboard's
  // text/html fall back to a code page of their own otherwise.
  return std::string("<html>") + kCRLF + "<head>" + kCRLF +
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"/>" + kCRLF + "</head>" + kCRLF +
         "<body>" + kCRLF + tables + "</body>" + kCRLF + "</html>" + kCRLF;
}

TGridClipboardData GridClipboardData(TFastGrid& grid, const TRect& rect) {
  TGridClipboardData data;
  // nullptr styles gives inline styles; the defaults give no repeated columns and keep the
  // repeated rows.
  data.Html = ClipboardHtmlDocument(GridHtmlTables(grid, rect, nullptr, 100));
  data.Text = GridClipboardText(grid, rect);
  return data;
}

}  // namespace tarq
